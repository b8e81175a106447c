/*
 * Converts between audio samples, beats and pixels for a zoomable loop view, and builds its texts,
 * its control strip and its slice selection. The conversions live in Frame, which takes the loop,
 * the slice map, the width and the zoom once, so a series of conversions works on one consistent
 * state. Beats are placed inside the loop's region, and the resulting sample is placed inside the
 * visible part of the whole file. The selection ties a slice index and a map version to the
 * effects bar, which is shown and hidden along with them.
 */
#include "editor/LoopDisplay.h"

#include "editor/EditorOwner.h"
#include "editor/UiLook.h"
#include "processor/QuorblixProcessor.h"

#include <cmath>

namespace
{
constexpr float marginPx = 24.0f;   // the waveform and the step row keep this much on each side
constexpr float stripTopPx = 12.0f; // the top strip's controls
constexpr float stripHeightPx = 26.0f;
constexpr float captionFontHeight = 11.0f;
constexpr float captionTracking = 1.54f;
// In the order of the buttons in barChoices; 0 stands for AUTO.
constexpr int barCounts[LoopDisplay::numBarChoices] = { 0, 1, 2, 4, 8 };

constexpr float numberBoxTopPx = 156.0f;
constexpr float numberBoxHeightPx = 16.0f;

// The ratios tested come from floating-point division, so an exact comparison could miss a whole
// number.
bool isWhole (double value)
{
    return std::abs (value - std::round (value)) < 1.0e-6;
}

juce::String barChoiceTooltip (int bars)
{
    if (bars == 0)
        return "AUTO: record until the DAW's loop comes round (the whole loop), the track goes silent for a bar, or you "
               "click again (up to 8 bars)";

    return "Record the next " + juce::String (bars) + (bars == 1 ? " bar" : " bars");
}

// Each pass clears the lowest set bit, so the loop runs once per set bit: binary 1011 becomes
// 1010, 1000, then 0, a count of 3.
int countBits (EffectMask mask)
{
    int count = 0;

    for (; mask != 0; mask &= mask - 1)
        ++count;

    return count;
}
} // namespace

//==============================================================================
LoopDisplay::LoopDisplay (EditorOwner& editorOwner)
    : previewButton ("Preview", 4, editorOwner),
      thruButton ("Thru", 0, editorOwner),
      captureButton ("Capture", 10, editorOwner),
      delayBox (editorOwner),
      owner (editorOwner),
      fxBar (std::make_unique<FxBar> (*this))
{
    thruButton.setComponentID ("thru");
    thruButton.setTooltip ("THRU: hear the track as it comes in while its next bars are recorded (from a bar line; AUTO: "
                           "until the DAW's loop comes round, the track goes silent or you click again). Then it turns "
                           "off by itself and the new sound is diced. Click again to finish the bar");
    captureButton.setComponentID ("capture");
    captureButton.secondLabel = "Capture";
    captureButton.setTooltip ("CAPTURE: record the track's next bars while you keep hearing QUORBLIX; then the new sound is "
                              "diced. Click again to finish the bar. Shift-click: grab the bars that have just played, at "
                              "once (saved in Music / QUORBLIX Captures)");

    addAndMakeVisible (previewButton);
    addAndMakeVisible (thruButton);
    addAndMakeVisible (captureButton);
    addAndMakeVisible (delayBox);

    fxBar->setComponentID ("slicefx");
    // Added without being made visible; selectSliceTop shows it when a slice is picked.
    addChildComponent (*fxBar);

    for (size_t k = 0; k < barChoices.size(); ++k)
    {
        const int bars = barCounts[k];
        auto button = std::make_unique<SrButton> (bars == 0 ? juce::String ("Auto") : juce::String (bars), 0, editorOwner);

        // The five read as one strip: round outer corners only.
        button->cornerShape = k == 0 ? 1 : (k == barChoices.size() - 1 ? 3 : 2);
        button->setTooltip (barChoiceTooltip (bars));
        button->setComponentID (bars == 0 ? juce::String ("bars:auto") : "bars:" + juce::String (bars));
        addAndMakeVisible (*button);
        // Moving the pointer leaves the button itself where it is, so the child link made above
        // stays valid.
        barChoices[k] = std::move (button);
    }

    previewButton.setTooltip ("Hear the original loop, not shuffled: with the song while the DAW plays, on its own when it "
                              "is stopped. Press again for the shuffle");
}

LoopDisplay::~LoopDisplay()
{
    // The bar was built with a reference to this display, so it goes first, while the display's
    // other members still exist.
    fxBar.reset();

    for (auto& button : barChoices)
        button.reset();
}

//==============================================================================
LoopDisplay::Frame::Frame (const LoopDisplay& display)
    : loop (display.processor().getLoop()),
      map (display.processor().getSliceMap()),
      width (static_cast<float> (display.getWidth())),
      viewStart (display.viewStart),
      viewWidth (display.viewWidth)
{
    if (loop != nullptr)
    {
        const int regionSamples = loop->audio.getNumSamples();
        // The loop's audio is the region alone, so the file's length comes from wholeFile where
        // there is one. fileLength is held at 1 or more because sampleToX divides by it;
        // fileLengthOrZero keeps a true zero, so xToSample returns 0 for an empty file.
        fileLengthOrZero = loop->wholeFile != nullptr ? loop->wholeFile->getNumSamples() : regionSamples;
        fileLength = std::max (1.0, fileLengthOrZero);
        storedStart = loop->regionStart;
        regionLength = std::max (1, regionSamples);
    }

    if (map != nullptr)
    {
        beats = map->lengthBeats;
        numSlices = map->getNumSlices();
    }
}

float LoopDisplay::Frame::sampleToX (double sample) const
{
    // viewStart and viewWidth are fractions of the file. With 96000 samples, a view from 0.25 that
    // is 0.5 wide and a width of 648 pixels (600 between the margins), sample 48000 lies halfway
    // across the view, at x 324.
    return static_cast<float> (((sample / fileLength - viewStart) / viewWidth) * (width - 2.0f * marginPx) + marginPx);
}

double LoopDisplay::Frame::xToSample (float x) const
{
    // The inverse of sampleToX. The width must be more than both margins together, or the division
    // fails or flips the direction.
    return ((x - marginPx) / (width - 2.0f * marginPx) * viewWidth + viewStart) * fileLengthOrZero;
}

float LoopDisplay::Frame::beatToX (double beat) const
{
    if (loop == nullptr || map == nullptr || beats <= 0.0)
        return 0.0f;

    // With a region of 48000 samples starting at 24000 and 8 beats, beat 2 falls on sample 36000.
    return sampleToX (regionLength * beat / beats + storedStart);
}

int LoopDisplay::Frame::sliceIndexAtX (float x) const
{
    if (loop == nullptr || map == nullptr || x < marginPx || x >= width - marginPx)
        return -1;

    const auto beat = (xToSample (x) - storedStart) / regionLength * beats;

    // The view can show parts of the file outside the region. Those give a beat below 0 or past
    // the end and belong to no slice.
    if (beat < 0.0 || beat >= beats)
        return -1;

    return map->sliceIndexAt (beat);
}

double LoopDisplay::Frame::sliceStartBeat (int slice) const
{
    // Needs a map and an index in range; sliceNumberBox and selectSliceTop check both before they
    // call.
    return map->startBeats[static_cast<size_t> (slice)];
}

double LoopDisplay::Frame::sliceEndBeat (int slice) const
{
    return map->sliceEndBeat (slice);
}

juce::Rectangle<float> LoopDisplay::Frame::sliceNumberBox (int slice) const
{
    if (map == nullptr || slice < 0 || slice >= numSlices)
        return {};

    const auto x0 = beatToX (sliceStartBeat (slice));
    const auto x1 = beatToX (sliceEndBeat (slice));
    const auto sliceWidth = x1 - x0;

    if (sliceWidth < 22.0f)
        return {};

    // The box narrows in steps with the slice: 70 pixels give 56, 55 give 46 and 40 give 28. Below
    // 32 it is the slice less 4, so 25 gives 21.
    const auto boxWidth = sliceWidth >= 62.0f ? 56.0f : (sliceWidth >= 52.0f ? 46.0f : std::min (28.0f, sliceWidth - 4.0f));
    const auto boxX = x1 - boxWidth - 3.0f;

    // A box that would reach into a margin is dropped whole, not cut, as when zooming puts the
    // slice's end out of view.
    if (boxX < marginPx || boxX + boxWidth > width - marginPx)
        return {};

    return { boxX, numberBoxTopPx, boxWidth, numberBoxHeightPx };
}

//==============================================================================
float LoopDisplay::sampleToX (double sample) const { return Frame (*this).sampleToX (sample); }
// Each of these wrappers builds a new Frame. Code that converts several values should hold one
// Frame, as selectSliceTop does.
double LoopDisplay::xToSample (float x) const { return Frame (*this).xToSample (x); }
float LoopDisplay::beatToX (double beat) const { return Frame (*this).beatToX (beat); }
int LoopDisplay::sliceIndexAtX (float x) const { return Frame (*this).sliceIndexAtX (x); }
juce::Rectangle<float> LoopDisplay::sliceNumberBox (int slice) const { return Frame (*this).sliceNumberBox (slice); }

juce::Rectangle<float> LoopDisplay::lengthLabelBounds() const
{
    const auto loop = processor().getLoop();

    if (loop == nullptr)
        return {};

    const auto text = loopLengthText (*loop).toUpperCase();

    // The text is measured again only when it changes; the last text and its width are kept
    // between calls.
    if (text != measuredLabelText)
    {
        measuredLabelText = text;
        measuredLabelWidth = trackedTextWidth (uiFont (captionFontHeight), text, captionTracking);
    }

    const auto textWidth = measuredLabelWidth + captionTracking;
    return { static_cast<float> (getWidth()) - 12.0f - textWidth, stripTopPx, textWidth, stripHeightPx };
}

//==============================================================================
juce::String LoopDisplay::loopLengthText (const LoopData& loop)
{
    const int beats = loop.beats;
    juce::String text;

    // 6 beats read "6 beats", 4 read "1 bar" and 8 read "2 bars".
    if (beats % 4 != 0)
        text = juce::String (beats) + " beats";
    else
        text = juce::String (beats / 4) + (beats == 4 ? " bar" : " bars");

    // Both counts are raised to at least 1, since speedRatioText divides by the second and by the
    // ratio.
    return text + juce::String::fromUTF8 (" \xc2\xb7 ")
           + speedRatioText (std::max (1, loop.detectedBeats), std::max (1, beats));
}

juce::String LoopDisplay::speedRatioText (double detectedBeats, double beats)
{
    // 8 detected beats over 4 give 2, "double speed"; 12 over 4 give a whole 3 and 6 over 4 give
    // 1.50 as factors; 4 over 16 read "1/4 speed". 4 over 6 is no whole fraction, so it falls
    // through to the decimal 0.67. The named speeds are tested first, or the general forms would
    // take them.
    const auto ratio = detectedBeats / beats;
    const auto times = juce::String::fromUTF8 ("\xc3\x97 speed");

    if (isWhole (ratio) && std::round (ratio) == 1.0)
        return "normal speed";

    if (isWhole (ratio) && std::round (ratio) == 2.0)
        return "double speed";

    if (isWhole (1.0 / ratio) && std::round (1.0 / ratio) == 2.0)
        return "half speed";

    if (ratio > 1.0)
        return (isWhole (ratio) ? juce::String (juce::roundToInt (ratio)) : juce::String (ratio, 2)) + times;

    if (isWhole (1.0 / ratio))
        return "1/" + juce::String (juce::roundToInt (1.0 / ratio)) + " speed";

    return juce::String (ratio, 2) + times;
}

juce::String LoopDisplay::sliceFxLabel (EffectMask neverMask, EffectMask alwaysMask)
{
    const int always = countBits (alwaysMask);
    const int never = countBits (neverMask);

    // A slice barred from all effects reads "NO FX" whatever the other mask holds. Otherwise 2
    // always and 1 never give "+2 / -1 FX".
    if (never == EffectBits::count)
        return "NO FX";

    juce::String text;

    if (always > 0)
        text << "+" << always;

    if (always > 0 && never > 0)
        text << " / ";

    if (never > 0)
        text << "-" << never;

    return text + " FX";
}

bool LoopDisplay::sliceFxLabelFits (EffectMask neverMask, EffectMask alwaysMask, float sliceWidth)
{
    const bool both = neverMask != 0 && alwaysMask != 0;
    return sliceWidth >= (both ? 50.0f : 34.0f);
}

juce::String LoopDisplay::dragLengthText (double beats)
{
    // The tolerance is 0.01 of a bar, or 0.04 beats: 8.02 beats read "2 BARS", while 3.98 stay
    // "3.98 BEATS".
    if (beats >= 3.99 && std::abs (beats / 4.0 - std::round (beats / 4.0)) < 0.01)
    {
        const auto bars = juce::roundToInt (beats / 4.0);
        return juce::String (bars) + (bars == 1 ? " BAR" : " BARS");
    }

    auto text = juce::String (beats, 2);

    // Only a whole number loses its decimals: 2.00 becomes "2", but 1.50 stays as it is.
    if (text.endsWith (".00"))
        text = text.dropLastCharacters (3);

    return text + " BEATS";
}

//==============================================================================
void LoopDisplay::clearSliceSelection()
{
    if (fxBar->isVisible() || selectedSlice >= 0)
    {
        fxBar->setVisible (false);
        selectedSlice = -1;
        selectedMapVersion = -1;
        repaint();
    }
}

void LoopDisplay::resetZoom()
{
    viewStart = 0.0;
    viewWidth = 1.0;
    repaint();
}

void LoopDisplay::selectSliceTop (int slice)
{
    const Frame frame (*this);

    if (frame.map == nullptr || slice < 0 || slice >= frame.numSlices)
    {
        clearSliceSelection();
        return;
    }

    selectedSlice = slice;
    // A slice index means something only within one map, so the map's version is kept beside it.
    selectedMapVersion = frame.map->version;

    constexpr int barWidth = 222, barHeight = 24, barTop = 39, halfBar = 111;
    const auto middle = (frame.beatToX (frame.sliceStartBeat (slice)) + frame.beatToX (frame.sliceEndBeat (slice))) / 2.0f;
    auto x = juce::roundToInt (middle - static_cast<float> (halfBar));

    // Keeps the bar inside the 24-pixel margins; 246 is its width of 222 plus one margin. A slice
    // centred at x 60 would put the bar at -51, so it goes to 24.
    if (x < 24)
        x = 24;
    else if (x > getWidth() - 246)
        x = getWidth() - 246;

    fxBar->setBounds (x, barTop, barWidth, barHeight);
    fxBar->setVisible (true);
    // Raises the bar above its siblings; false leaves the keyboard focus where it is.
    fxBar->toFront (false);
    fxBar->repaint();
    repaint();
}

void LoopDisplay::setDropHighlight (bool shouldHighlight)
{
    if (dropHighlight != shouldHighlight)
    {
        dropHighlight = shouldHighlight;
        repaint();
    }
}

//==============================================================================
const UiPalette& LoopDisplay::palette() const
{
    return owner.isDarkMode() ? darkPalette() : lightPalette();
}

QuorblixProcessor& LoopDisplay::processor() const
{
    return owner.getProcessor();
}

PatternPlayer& LoopDisplay::player() const
{
    return processor().getMainPlayer();
}

int LoopDisplay::lastBarChoiceRight() const
{
    return barChoices.back()->getRight();
}

void LoopDisplay::resized()
{
    const int top = static_cast<int> (stripTopPx);
    const int height = static_cast<int> (stripHeightPx);

    // Each control is placed from the right edge of the one before it, so the order of these calls
    // matters.
    previewButton.setBounds (12, top, 26, height);
    thruButton.setBounds (previewButton.getRight() + 16, top, thruButton.getFitWidth() + 8, height);
    captureButton.setBounds (thruButton.getRight() + 8, top, 92, height);

    // Neighbours share their border pixel, so the five read as one strip.
    int x = captureButton.getRight() + 8;

    for (size_t k = 0; k < barChoices.size(); ++k)
    {
        const int width = k == 0 ? 46 : 26;
        barChoices[k]->setBounds (x, top, width, height);
        // In a strip starting at x, AUTO takes 46 pixels and the next button starts at x + 45, on
        // AUTO's last pixel.
        x += width - 1;
    }

    const auto captionWidth = juce::roundToInt (trackedTextWidth (uiFont (captionFontHeight), "BARS", captionTracking));
    // Read after the loop, once the last button has its place. The delay box leaves room for the
    // measured "BARS" caption between the two.
    delayBox.setBounds (lastBarChoiceRight() - 1 + captionWidth + 28, top, 104, height);
}
