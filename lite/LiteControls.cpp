/*
 * Paints the small editor's controls and turns clicks and drags on them into calls on the
 * processor. The paint methods read the processor and the owner afresh, so a handler changes the
 * processor first and then repaints what shows the change. The owner's rollProgress links the die
 * with the status line: from 0 upwards a roll is running, which sets the status text, picks the
 * die's face and makes the die ignore clicks. Whether a loop exists decides if a roll is animated
 * and if a WAV can be dragged out.
 */
#include "lite/LiteControls.h"

#include "editor/UiPlatform.h"
#include "lite/LiteDie.h"
#include "lite/LitePalette.h"
#include "processor/ParameterIds.h"
#include "processor/QuorblixProcessor.h"
#include "processor/TolmSlot.h"

#include <cmath>

namespace
{
// Half strength, for the drag label while there is no loop and for the playing dot while nothing
// plays.
constexpr juce::uint8 dimAlpha = 128;
constexpr juce::uint8 progressAlpha = 71;

juce::Path roundedBox (float x, float y, float width, float height, float corner)
{
    juce::Path box;
    box.addRoundedRectangle (x, y, width, height, corner);
    return box;
}
} // namespace

//==============================================================================
void LiteEditor::KnobLook::fillTextEditorBackground (juce::Graphics&, int, int, juce::TextEditor&)
{
}

// Empty for the same reason: the value is edited without a frame around it.
void LiteEditor::KnobLook::drawTextEditorOutline (juce::Graphics&, int, int, juce::TextEditor&)
{
}

// All sizes are in hundredths of the smaller side, so the knob scales as a whole: at 60 x 80, u is
// 0.6 and the body's radius 20.4. The arc reaches 46.9 + 2.6 = 49.5 units from the centre and so
// stays just inside the 50 available.
void LiteEditor::KnobLook::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float position,
                                             float startAngle, float endAngle, juce::Slider&)
{
    constexpr float arcRadius = 46.9f;
    constexpr float arcThickness = 5.2f;
    constexpr float bodyRadius = 34.0f;
    constexpr float outlineThickness = 1.3f;
    constexpr float pointerThickness = 3.2f;

    const auto& palette = owner.isDarkMode() ? darkPalette() : lightPalette();
    const float u = static_cast<float> (juce::jmin (width, height)) / 100.0f;
    const float cx = static_cast<float> (x) + static_cast<float> (width) / 2.0f;
    const float cy = static_cast<float> (y) + static_cast<float> (height) / 2.0f;
    const float angle = startAngle + position * (endAngle - startAngle);

    g.setColour (palette[4]);

    // At or very near the start there is no arc to draw, only the body and its pointer.
    if (angle - startAngle > 0.01f)
    {
        juce::Path arc;
        arc.addCentredArc (cx, cy, arcRadius * u, arcRadius * u, 0.0f, startAngle, angle, true);
        g.strokePath (arc, juce::PathStrokeType (arcThickness * u, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
    }

    g.setColour (palette[10]);
    g.fillEllipse (cx - bodyRadius * u, cy - bodyRadius * u, 2.0f * bodyRadius * u, 2.0f * bodyRadius * u);

    const float outlineRadius = bodyRadius * u - 0.5f * u;
    g.setColour (palette[4]);
    g.drawEllipse (cx - outlineRadius, cy - outlineRadius, 2.0f * outlineRadius, 2.0f * outlineRadius, outlineThickness * u);
    // The angle runs clockwise from the top, as in addCentredArc, hence sine for x and minus
    // cosine for y: angle 0 points straight up.
    g.drawLine (cx, cy, cx + bodyRadius * u * std::sin (angle), cy - bodyRadius * u * std::cos (angle), pointerThickness * u);
}

//==============================================================================
juce::String LiteEditor::Content::statusLine() const
{
    // The first test that holds decides the text, so the order below is a ranking: a running roll
    // hides the recording messages, and those hide the hints on what to click.
    auto& processor = owner.processor;
    const bool playing = processor.getSongTracking().playing;

    if (owner.rollProgress() >= 0.0)
        return "ROLLING...";

    // The two editions keep their armed state in different places, so the right one has to be
    // asked.
    const bool armed = processor.isLiteEdition() ? processor.isLiteThruOn() : processor.isRecording();

    // Comes before the other recording states, because while the song stands still none of them
    // can be acted on until it plays.
    if (armed && ! playing)
        return "THRU: PLAY THE SONG TO RECORD";

    if (processor.isThruWaitingForSound())
        return "THRU: WAITING FOR SOUND";

    const int bars = processor.getRecordedBars();

    // No bar may be counted yet when the recording is being finished; the line then says bar 1,
    // not bar 0.
    if (processor.isGrabPending() || processor.isFinishingRecording())
        return "THRU: FINISHING BAR " + juce::String (juce::jmax (1, bars)) + "...";

    if (bars >= 1)
        return "THRU: RECORDING BAR " + juce::String (bars) + " - CLICK THRU TO STOP";

    // THRU is on, but the bar count is still 0, so recording hasn't reached its first bar.
    if (processor.isLiteThruOn())
        return "THRU: RECORDS FROM THE NEXT BAR";

    if (! owner.hasLoop())
        return "CLICK THRU TO RECORD";

    // The parameter's raw value is rounded for display: 42.6 reads as 43 %.
    return "CLICK THE DICE TO ROLL  " + juce::String::fromUTF8 ("\xc2\xb7") + "  CHAOS "
           + juce::String (juce::roundToInt (processor.getRawValue (ParameterIds::chaos))) + " %";
}

// A status text from the processor takes precedence over the plain playing or waiting text.
juce::String LiteEditor::Content::playingLine() const
{
    const auto& status = owner.processor.getStatusText();

    if (status.isNotEmpty())
        return status.toUpperCase();

    return owner.processor.getSongTracking().playing ? "PLAYING THE TRACK" : "WAITING FOR AUDIO";
}

// Fills the background, then draws the status, the MIX caption and the playing line at fixed
// positions. When bypassed, the last two are faded and a notice takes the status line's place.
void LiteEditor::Content::paint (juce::Graphics& g)
{
    constexpr float centreX = 220.0f;
    constexpr float statusBaseline = 270.0f;
    constexpr float mixBaseline = 402.0f;
    constexpr float playingLineRight = 422.0f;
    constexpr float playingLineLeftmost = 130.0f;
    constexpr float playingLineCentreY = 416.0f;
    constexpr float playingDotDiameter = 7.0f;
    constexpr float playingDotY = 412.5f;

    const auto& palette = litePalette();
    g.fillAll (palette[0]);

    // Read once, because the layer opened below must be closed exactly when it was opened; two
    // separate reads could disagree.
    const bool bypassed = owner.lastBypassed;

    if (bypassed)
        g.beginTransparencyLayer (bypassedAlpha);
    else
    {
        g.setColour (palette[6]);
        drawTrackedTextCentred (g, uiFont (10.5f), statusLine(), centreX, statusBaseline, 2.1f);
    }

    g.setColour (palette[5]);
    drawTrackedTextCentred (g, uiFont (11.0f), "MIX", centreX, mixBaseline, 1.54f);

    // The playing line ends at the right margin; a long one starts no further left than the
    // die's column and is squeezed to fit instead.
    const auto font = uiFont (10.0f);
    const auto text = playingLine();
    const float tracking = 1.4f;
    const float width = trackedTextWidth (font, text, tracking);
    // A text 200 wide starts at 422 - 200 = 222. One 350 wide would start at 72, so it is held at
    // 130 and squeezed below.
    const float x = juce::jmax (playingLineLeftmost, playingLineRight - width);
    // Repeats the tests of playingLine, so the dot is dimmed just when the line says it is waiting
    // for audio.
    const bool quiet = owner.processor.getStatusText().isEmpty() && ! owner.processor.getSongTracking().playing;

    g.setColour (quiet ? palette[5].withAlpha (dimAlpha) : palette[6]);
    g.fillEllipse (x - 13.0f, playingDotY, playingDotDiameter, playingDotDiameter);

    // With a height of 0 the text is centred on y 416, which is also the middle of the dot: 412.5
    // + 3.5.
    const float baseline = centredBaseline (font, playingLineCentreY, 0.0f);

    if (x + width > playingLineRight && width > 0.0f)
    {
        // For the 350 wide text this is 292 / 350, about 0.83. Scaling around x keeps the left end
        // in place, and the saved state ends the scaling before anything else is drawn.
        const float squeeze = (playingLineRight - x) / width;
        juce::Graphics::ScopedSaveState saved (g);
        g.addTransform (juce::AffineTransform::scale (squeeze, 1.0f, x, 0.0f));
        drawTrackedText (g, font, text, x, baseline, tracking);
    }
    else
    {
        drawTrackedText (g, font, text, x, baseline, tracking);
    }

    if (bypassed)
    {
        // The notice is drawn after the layer has ended, so it keeps its full strength over the
        // faded content.
        g.endTransparencyLayer();
        g.setColour (palette[6]);
        drawTrackedTextCentred (g, uiFont (14.0f), "BYPASSED", centreX, 272.0f, 2.8f);
    }
}

//==============================================================================
void LiteEditor::Stage::paint (juce::Graphics& g)
{
    const double progress = owner.rollProgress();
    // For the first 60 % of a roll the die shows the passing spinFace, then it settles on dieFace.
    // At rest the progress is negative and dieFace shows as well.
    const int face = progress >= 0.0 && progress < 0.6 ? owner.spinFace : owner.dieFace;
    drawDie (g, { dieBoxX, dieBoxY, dieBoxSize, dieBoxSize }, litePalette(), static_cast<float> (progress), face);
}

void LiteEditor::Stage::mouseUp (const juce::MouseEvent& event)
{
    // Releasing outside the die cancels the click; the other buttons here do the same.
    if (! getLocalBounds().contains (event.getPosition()))
        return;

    // A click never cuts a roll short.
    if (owner.rollProgress() >= 0.0)
        return;

    auto& processor = owner.processor;
    // Decided before pressDice, so that it rests on the state at the click and not on what the
    // press changes. Without a loop, or while THRU is on, the dice are still pressed but no roll
    // is animated.
    const bool animate = owner.hasLoop() && ! processor.isLiteThruOn();

    processor.pressDice();
    owner.thruButton->repaint();

    if (animate)
        owner.startRollAnimation();

    owner.content->repaint();
}

//==============================================================================
void LiteEditor::NameButton::paint (juce::Graphics& g)
{
    const auto& palette = litePalette();
    const auto nameFont = uiFont (15.0f);
    const float baseline = centredBaseline (nameFont, 0.0f, static_cast<float> (getHeight()));

    g.setColour (palette[4]);
    drawTrackedText (g, nameFont, "QUORBLIX", 6.0f, baseline, 4.5f);
    const float nameWidth = trackedTextWidth (nameFont, "QUORBLIX", 4.5f);

    if (isMouseOver())
        g.fillRect (6.0f, baseline + 3.0f, nameWidth, 1.0f);

    const auto badgeFont = uiFont (9.5f);
    // The name starts at 6, so its measured end is nameWidth + 6 and the badge follows 7 further
    // on. The same gap of 7 separates the badge from the text after it.
    const float badgeLeft = nameWidth + 10.0f + 3.0f;
    // The 12 extra are the padding, 6 on each side of the label.
    const float badgeWidth = trackedTextWidth (badgeFont, "LITE", 1.9f) + 12.0f;

    g.setColour (palette[6]);
    g.drawRoundedRectangle (badgeLeft, baseline - 11.0f, badgeWidth, 14.0f, 7.0f, 1.0f);
    drawTrackedText (g, badgeFont, "LITE", badgeLeft + 6.0f, centredBaseline (badgeFont, baseline - 11.0f, 14.0f), 1.9f);

    g.setColour (palette[5]);
    drawTrackedText (g, uiFont (10.0f), "by pelmarine", badgeLeft + badgeWidth + 7.0f, baseline, 0.8f);
}

void LiteEditor::NameButton::mouseUp (const juce::MouseEvent& event)
{
    if (! getLocalBounds().contains (event.getPosition()))
        return;

    owner.about->setVisible (true);
    // Passing false brings the overlay to the front without taking the keyboard focus.
    owner.about->toFront (false);
}

//==============================================================================
void LiteEditor::DragWav::paint (juce::Graphics& g)
{
    const auto& palette = litePalette();
    const bool loaded = owner.hasLoop();
    // Half a pixel of inset lets the 1 px outline fall on whole pixels. The limits at 0 keep the
    // box from getting a negative size in a very small component.
    const auto box = roundedBox (0.5f, 0.5f, juce::jmax (static_cast<float> (getWidth()) - 1.0f, 0.0f),
                                 juce::jmax (static_cast<float> (getHeight()) - 1.0f, 0.0f), 6.0f);

    if (isMouseOver() && loaded)
    {
        g.setColour (palette[1]);
        g.fillPath (box);
    }

    g.setColour (palette[2]);
    g.strokePath (box, juce::PathStrokeType (1.0f));

    const auto font = uiFont (10.5f);
    const auto text = juce::String::fromUTF8 ("\xe2\xa4\x93 DRAG WAV");
    g.setColour (loaded ? palette[4] : palette[5].withAlpha (dimAlpha));
    drawTrackedTextCentred (g, font, text, static_cast<float> (getWidth()) / 2.0f,
                            centredBaseline (font, 0.0f, static_cast<float> (getHeight())), 1.47f);
}

void LiteEditor::DragWav::mouseDown (const juce::MouseEvent&)
{
    // Arms the next drag: one press can start at most one.
    dragStarted = false;
}

// Called again and again while the mouse moves. Returns before dragStarted is set leave the press
// armed, so a later movement tries again, for instance once a stable snapshot can be had.
void LiteEditor::DragWav::mouseDrag (const juce::MouseEvent& event)
{
    if (dragStarted || event.getDistanceFromDragStart() < dragStartDistancePx)
        return;

    if (! owner.hasLoop())
        return;

    auto& processor = owner.processor;
    std::vector<int> steps;
    int generation = 0;

    // The audio thread may be re-rolling the tables; only a whole pattern is rendered.
    if (! processor.takeStableSnapshot (steps, generation))
        return;

    // Set before rendering, so further movements of this press neither render nor drag a second
    // time. If rendering gives no file, a new press is needed.
    dragStarted = true;

    int slotNumber = 0;
    const auto& pile = processor.getPile();

    // Searched from the end, so of several entries with equal steps the last one gives its number.
    // The number stays 0 when the pattern isn't in the pile.
    for (int index = static_cast<int> (pile.size()) - 1; index >= 0; --index)
    {
        if (pile[static_cast<size_t> (index)].steps == steps)
        {
            slotNumber = pile[static_cast<size_t> (index)].number;
            break;
        }
    }

    const auto file = processor.renderTolmToWav (steps, slotNumber);

    // An empty File or a directory means there is no rendered file to hand over, so no drag
    // begins.
    if (file != juce::File() && ! file.isDirectory())
        UiPlatform::get().startExternalFileDrag (file, *this);
}

//==============================================================================
void LiteEditor::Original::paint (juce::Graphics& g)
{
    const auto& palette = litePalette();
    auto& processor = owner.processor;
    const bool recording = processor.isLiteThruOn();
    const float w = static_cast<float> (getWidth());
    const float h = static_cast<float> (getHeight());

    juce::Path shaft;
    shaft.startNewSubPath (2.0f, h / 2.0f);
    shaft.lineTo (24.0f, h / 2.0f);
    juce::Path head;
    head.addTriangle (21.0f, h / 2.0f - 4.5f, 29.0f, h / 2.0f, 21.0f, h / 2.0f + 4.5f);

    g.setColour (recording ? palette[6] : palette[5]);
    g.strokePath (shaft, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.fillPath (head);

    // The arrow takes the left 34 pixels and the pill the rest, less 1 for its outline. A
    // component 115 wide gives a pill of 80; the limits stop narrow ones at 0.
    const float pillWidth = juce::jmax (juce::jmax (w - 34.0f, 0.0f) - 1.0f, 0.0f);
    const float pillHeight = juce::jmax (h - 1.0f, 0.0f);
    const auto pill = roundedBox (34.5f, 0.5f, pillWidth, pillHeight, pillHeight / 2.0f);
    juce::Colour textColour;

    if (recording)
    {
        g.setColour (palette[6]);
        g.fillPath (pill);
        // The share of the current bar already passed; at 0 neither the tint nor the marker is
        // drawn.
        const float fraction = processor.getBarFraction();

        if (fraction > 0.0f)
        {
            {
                // The inner braces end this clip before the marker is drawn, which would otherwise
                // be cut off at the edge of the tint. With a pill of 80 and a fraction of 0.25 the
                // tint is clipped to 20 pixels.
                juce::Graphics::ScopedSaveState saved (g);
                g.reduceClipRegion (34, 0, juce::roundToInt (pillWidth * fraction), juce::roundToInt (pillHeight));
                g.setColour (palette[4].withAlpha (progressAlpha));
                g.fillPath (pill);
            }

            juce::Graphics::ScopedSaveState saved (g);
            // Clipping to the pill's outline keeps the straight marker inside the rounded ends.
            // The fraction is capped at 1 below, so the marker can't run past the right end.
            g.reduceClipRegion (pill);
            g.setColour (juce::Colours::white);
            g.fillRect (34.5f + pillWidth * juce::jmin (fraction, 1.0f) - 1.0f, 0.5f, 2.0f, pillHeight);
        }

        textColour = palette[0];
    }
    else
    {
        if (isMouseOver())
        {
            g.setColour (palette[1]);
            g.fillPath (pill);
        }

        g.setColour (palette[2]);
        g.strokePath (pill, juce::PathStrokeType (1.0f));
        textColour = palette[4];
    }

    const auto font = uiFont (10.0f);
    g.setColour (textColour);
    drawTrackedTextCentred (g, font, "THRU", 34.5f + pillWidth / 2.0f, centredBaseline (font, 0.5f, pillHeight), 1.6f);
}

void LiteEditor::Original::mouseUp (const juce::MouseEvent& event)
{
    if (! getLocalBounds().contains (event.getPosition()))
        return;

    auto& processor = owner.processor;

    // The button toggles on the processor's own state, not on a flag kept here, so it also follows
    // changes made elsewhere, such as by a press of the dice.
    if (processor.isLiteThruOn())
        processor.finishRecording();
    else
        processor.startThru();

    repaint();
    owner.content->repaint();
}

//==============================================================================
juce::Rectangle<float> LiteEditor::CutSwitch::cellBounds (int cell) const
{
    // The four cells share what the caption leaves over: 160 pixels make cells of 40, and cell 2
    // starts 80 after the caption. Painting and clicks both rely on this division.
    const float cellWidth = (static_cast<float> (getWidth()) - captionWidth) / 4.0f;
    return { captionWidth + static_cast<float> (cell) * cellWidth, 0.0f, cellWidth, static_cast<float> (getHeight()) };
}

void LiteEditor::CutSwitch::paint (juce::Graphics& g)
{
    static const char* const labels[] = { "HITS", "1/16", "1/8", "1/4" };

    const auto& palette = litePalette();
    const int current = owner.processor.getCutIndex();
    const float height = static_cast<float> (getHeight());
    const float cellWidth = cellBounds (0).getWidth();

    const auto captionFont = uiFont (11.0f);
    g.setColour (palette[5]);
    drawTrackedText (g, captionFont, "CUT", 0.0f, centredBaseline (captionFont, 0.0f, height), 1.54f);

    g.setColour (palette[2]);
    g.strokePath (roundedBox (captionWidth + 0.5f, 0.5f, juce::jmax (4.0f * cellWidth - 1.0f, 0.0f), juce::jmax (height - 1.0f, 0.0f), 6.0f),
                  juce::PathStrokeType (1.0f));

    const auto labelFont = uiFont (10.0f);

    for (int cell = 0; cell < 4; ++cell)
    {
        // Each fill stays 2 inside its cell, so neighbouring cells keep 4 between them and the
        // highlight doesn't touch the frame.
        const auto inner = juce::Rectangle<float> (captionWidth + static_cast<float> (cell) * cellWidth + 2.0f, 2.0f,
                                                   juce::jmax (cellWidth - 4.0f, 0.0f), juce::jmax (height - 4.0f, 0.0f));

        if (cell == current)
        {
            g.setColour (palette[4]);
            g.fillRoundedRectangle (inner, 4.5f);
        }

        // The label of the chosen cell takes the background colour, as it stands on a fill in the
        // usual text colour.
        g.setColour (cell == current ? palette[0] : palette[4]);
        drawTrackedTextCentred (g, labelFont, labels[cell], inner.getCentreX(), centredBaseline (labelFont, inner.getY(), inner.getHeight()),
                                0.6f);
    }
}

void LiteEditor::CutSwitch::mouseUp (const juce::MouseEvent& event)
{
    const auto point = event.position;

    for (int cell = 0; cell < 4; ++cell)
    {
        const auto bounds = cellBounds (cell);

        // The right edge belongs to the next cell, so a point on a border matches one cell only.
        // Releases over the caption or outside the switch match none and change nothing.
        if (point.x >= bounds.getX() && point.x < bounds.getRight() && point.y >= 0.0f && point.y < bounds.getBottom())
        {
            // The cell's number is itself the parameter's value, 0 for HITS up to 3 for 1/4, so
            // the order of the labels in paint has to match the parameter's choices.
            owner.processor.setParameterValue (ParameterIds::cut, static_cast<float> (cell));
            repaint();
            return;
        }
    }
}
