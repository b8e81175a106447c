/*
 * Paints the loop display in a single pass from one Frame snapshot, which supplies the loop, its
 * slice map and the conversions from beats and samples to pixels. Before anything is drawn, view
 * and selection state left over from an earlier sound or slice map is dropped. The layers then go
 * down from back to front: panel ground, slice lines and waveform, labels and numbers, playhead
 * and step row inside a clip, then region handles, captions, corners and border outside it. While
 * a handle is dragged, the dragged edges replace the loop's stored ones in both the waveform and
 * the handles. The draw helpers rely on the font set by their caller, so the order of the setFont
 * calls matters.
 */
#include "editor/EditorOwner.h"
#include "editor/LoopDisplay.h"
#include "editor/UiLook.h"
#include "processor/QuorblixProcessor.h"

#include <cmath>

namespace
{
constexpr float marginPx = 24.0f;
// One pixel less than the margin, so the clip lets shapes that sit right on the margin keep their
// edge.
constexpr float clipMarginPx = 23.0f;
constexpr float panelCorner = 10.0f;

// The waveform band and its bars.
constexpr float bandTopPx = 56.0f;
constexpr float bandHeightPx = 120.0f;
// The middle of the band: 56 + 120 / 2 = 116. With the half height of 52, the tallest bar stops 8
// px short of the band's top and bottom, so these values have to move together.
constexpr float waveCentrePx = 116.0f;
constexpr float waveHalfHeightPx = 52.0f;
// The number of columns is fixed and their width follows the panel: at a width of 624 px, (624 -
// 48) / 192 gives 3 px each.
constexpr int waveColumns = 192;

// The step row.
constexpr float stepTopPx = 188.0f;
constexpr float stepHeightPx = 28.0f;
// Three pixels below the step boxes, which end at 188 + 28 = 216.
constexpr float stepUnderlinePx = 219.0f;

// The region's handles and top bar.
constexpr float handleTopPx = 42.0f;
// Runs from 42 to 176, which is also the bottom of the waveform band (56 + 120).
constexpr float handleHeightPx = 134.0f;
constexpr float gripWidthPx = 16.0f;
constexpr float gripHeightPx = 18.0f;
// The bar is 2 px thick, so its middle at 51 lines up with the middle of the grips (42 + 18 / 2).
constexpr float regionBarTopPx = 50.0f;

constexpr float captionFontHeight = 11.0f;
constexpr float captionTracking = 1.54f;
constexpr float stripTopPx = 12.0f;
constexpr float stripHeightPx = 26.0f;

// How far the volume box sits above the pitch box of the same slice.
constexpr float volumeBoxRisePx = 19.0f;

// Corner shapes of the round box of the panel: the rectangle around it minus the rounded panel,
// filled even-odd, so the editor's ground shows in the corners.
juce::Path makeCornerPath (float width, float height)
{
    juce::Path corners;
    // Reaches 2 px past the panel on every side so that no soft edge of the panel shows along the
    // border.
    corners.addRectangle (-2.0f, -2.0f, width + 4.0f, height + 4.0f);
    corners.addRoundedRectangle (0.0f, 0.0f, width, height, panelCorner);
    corners.setUsingNonZeroWinding (false);
    return corners;
}

const juce::PathStrokeType roundStroke (float thickness)
{
    return juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
}
} // namespace

//==============================================================================
void LoopDisplay::followSound (const Frame& frame)
{
    // Typed as void so that it can share ownership of either the whole file or the loop; the
    // comparison below looks only at the owner.
    std::shared_ptr<const void> sound;

    if (frame.loop != nullptr)
    {
        // The whole file identifies the sound when there is one. A new loop object cut from the
        // same file then counts as the same sound and keeps the view.
        if (frame.loop->wholeFile != nullptr)
            sound = frame.loop->wholeFile;
        else
            sound = frame.loop;
    }

    // Neither owner ordering before the other means that both pointers share one control block, or
    // that both are empty.
    const bool sameSound = ! shownAudio.owner_before (sound) && ! sound.owner_before (shownAudio);
    bool clearSelection = false;

    if (! sameSound)
    {
        shownAudio = sound;
        // The view is held as fractions of the file: start 0 and width 1 show all of it.
        viewStart = 0.0;
        viewWidth = 1.0;

        // Sample positions of the old file mean nothing on the new one.
        dragMode = 0;
        clearSelection = fxBar->isVisible();
    }

    // A new slice map renumbers the slices: the selection made on the old one goes.
    const bool selected = fxBar->isVisible() || selectedSlice >= 0;

    // A selection is tied to the map version it was made on, so it also goes when there is no map
    // at all.
    if (selected && (frame.map == nullptr || frame.map->version != selectedMapVersion))
        clearSelection = true;

    // The flag holds back further requests while one is queued, since several paints can run
    // before the message is handled.
    if (clearSelection && ! selectionClearPosted)
    {
        // Never from inside the paint: hiding a child here would repaint while painting.
        selectionClearPosted = true;
        // The component may be deleted before the message arrives; the safe pointer is null by
        // then and the call does nothing.
        juce::MessageManager::callAsync ([safeThis = juce::Component::SafePointer<LoopDisplay> (this)]
                                         {
                                             if (safeThis != nullptr)
                                             {
                                                 safeThis->selectionClearPosted = false;
                                                 safeThis->clearSliceSelection();
                                             } });
    }
}

juce::String LoopDisplay::recordingText() const
{
    auto& quorblix = processor();
    return juce::String (quorblix.isThruOn() ? "THRU: " : "CAPTURE: ") + quorblix.getRecordStatusText();
}

void LoopDisplay::paint (juce::Graphics& g)
{
    // Built once and handed to every helper, so that all layers of this paint agree on the same
    // loop, map and scale.
    const Frame frame (*this);
    followSound (frame);

    const auto& colours = palette();
    const auto w = frame.width;
    const auto h = static_cast<float> (getHeight());

    g.setColour (colours[1]);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, panelCorner);

    if (frame.hasSlices())
    {
        const int numSlices = frame.numSlices;
        auto& quorblix = processor();
        auto& diced = player();

        // Limits the layers down to restoreState to the area between the margins, because slices
        // and steps of a zoomed view can reach past both sides. At a width of 600 the clip runs
        // from 23 to 577.
        g.saveState();
        g.reduceClipRegion (static_cast<int> (clipMarginPx), 0, juce::roundToInt (w - 2.0f * clipMarginPx), juce::roundToInt (h));

        const bool running = quorblix.isPlayerRunning();
        int playingStep = -1;
        int playingSlice = -1;

        if (running)
        {
            playingStep = diced.getPublishedStep();
            const int published = diced.getPublishedSlice();
            // The published slice may not exist in the map drawn here. An index past its end
            // becomes -1, which means no highlight.
            playingSlice = published < numSlices ? published : -1;
        }

        g.setColour (colours[2]);

        // Starts at 1 because the start of slice 0 is the start of the loop, which has the region
        // handle. Rounding to a whole pixel keeps the 1 px lines sharp.
        for (int i = 1; i < numSlices; ++i)
        {
            const auto x = juce::roundToInt (frame.beatToX (frame.sliceStartBeat (i)));

            if (x >= clipMarginPx && x <= w - clipMarginPx)
                g.fillRect (static_cast<float> (x), bandTopPx, 1.0f, bandHeightPx);
        }

        // The tint goes down before the waveform so that the bars stay on top of it.
        if (playingSlice >= 0)
        {
            const auto x0 = frame.beatToX (frame.sliceStartBeat (playingSlice));
            const auto x1 = frame.beatToX (frame.sliceEndBeat (playingSlice));
            g.setColour (colours[6].withAlpha (static_cast<juce::uint8> (0x22)));
            g.fillRect (juce::Rectangle<float> (x0, bandTopPx, x1 - x0, bandHeightPx));
        }

        const auto& loop = *frame.loop;
        // During a drag the edges come from the drag state, so the dimming and the handles follow
        // the mouse while the loop itself is still unchanged.
        const double drawnStart = dragMode != 0 ? dragStart : loop.regionStart;
        const double drawnEnd = dragMode != 0 ? dragEnd : loop.regionEnd;

        drawWaveform (g, frame, playingSlice, drawnStart, drawnEnd);

        if (quorblix.isAdvanced())
            drawSliceLabels (g, frame);

        drawHitLetters (g, frame);
        drawSliceNumbers (g, frame);

        const auto position = diced.getPublishedPosition();

        // A negative position means there is no playhead to show.
        if (running && position >= 0.0)
        {
            // Turns beats into a share of the loop, then into a sample of the file. Position 2 of
            // 4 beats, with a region length of 96000 and a stored start of 1000, gives sample
            // 49000.
            const auto x = frame.sampleToX (position / frame.beats * frame.regionLength + frame.storedStart);
            g.setColour (colours[6]);
            g.fillRect (juce::Rectangle<float> (x - 0.75f, bandTopPx, 1.5f, bandHeightPx));
        }

        // drawStep writes its numbers in this font and puts it back after using a smaller one, so
        // that the next step is not affected.
        g.setFont (uiFont (11.0f));

        for (int i = 0; i < numSlices; ++i)
        {
            const auto x0 = frame.beatToX (frame.sliceStartBeat (i));
            const auto x1 = frame.beatToX (frame.sliceEndBeat (i));

            // Steps that are partly in view are still drawn and the clip cuts them. Each gives up
            // 1 px on both sides as a gap, and one with 0.5 px or less remaining is left out.
            if (x1 >= 22.0f && x0 <= w - 22.0f && (x1 - x0) - 2.0f > 0.5f)
                drawStep (g, i, x0 + 1.0f, (x1 - x0) - 2.0f, i == playingStep);
        }

        // The handles, the scroll mark and the captions below are not bound to the clipped area.
        g.restoreState();

        drawRegion (g, frame, drawnStart, drawnEnd);

        // The scroll mark appears only when zoomed in; the tolerance keeps rounding from showing
        // it for a full view. On a 600 px track, a start of 0.25 and a width of 0.5 place it 150
        // px in and 300 px long, and it never shrinks below 4 px.
        if (viewWidth < 0.999)
        {
            const auto trackWidth = w - 2.0f * marginPx;
            g.setColour (colours[2]);
            g.fillRoundedRectangle (marginPx, h - 9.0f, trackWidth, 2.0f, 1.0f);
            g.setColour (colours[5]);
            g.fillRoundedRectangle (marginPx + static_cast<float> (viewStart) * trackWidth, h - 9.5f,
                                    std::max (4.0f, static_cast<float> (viewWidth) * trackWidth), 3.0f, 1.5f);
        }

        drawBarsCaption (g);
        drawTopRightText (g, frame);
    }

    // The corners cover whatever the layers above painted outside the rounded shape, so they come
    // after the content and before the border.
    g.setColour (colours[0]);
    g.fillPath (makeCornerPath (w, h));
    g.setColour (colours[2]);
    g.drawRoundedRectangle (0.5f, 0.5f, w - 1.0f, h - 1.0f, panelCorner, 1.0f);

    if (frame.loop == nullptr)
        drawNoLoop (g);

    if (dropHighlight)
    {
        juce::Path frameShape;
        frameShape.addRoundedRectangle (6.0f, 6.0f, w - 12.0f, h - 12.0f, 6.0f);
        juce::Path dashed;
        const float dashes[] = { 3.0f, 3.0f };
        // createDashedStroke produces the outlines of the dashes, which is why the result is
        // filled and not stroked.
        juce::PathStrokeType (1.0f).createDashedStroke (dashed, frameShape, dashes, 2);
        g.setColour (colours[6]);
        g.fillPath (dashed);
    }
}

// Shows either the recording status or the two lines of invitation. The bars caption is drawn here
// too, since the branch of paint that otherwise draws it needs slices.
void LoopDisplay::drawNoLoop (juce::Graphics& g) const
{
    const auto& colours = palette();
    const auto w = static_cast<float> (getWidth());

    if (processor().isRecording())
    {
        g.setColour (colours[6]);
        drawCaption (g, recordingText(), w / 2.0f, 140.0f, 16.0f);
    }
    else
    {
        g.setColour (colours[4]);
        g.setFont (uiFont (22.0f));
        g.drawText ("Drop a loop or folder here", juce::Rectangle<float> (marginPx, 110.0f, w - 2.0f * marginPx, 30.0f),
                    juce::Justification::centred, false);
        g.setColour (colours[5]);
        drawCaption (g, "or capture what plays on this track", w / 2.0f, 146.0f, 16.0f);
    }

    drawBarsCaption (g);
}

// Placed 8 px to the right of the last bar choice, so it moves along when those controls are laid
// out differently.
void LoopDisplay::drawBarsCaption (juce::Graphics& g) const
{
    const auto font = uiFont (captionFontHeight);
    g.setColour (palette()[5]);
    drawTrackedText (g, font, "BARS", static_cast<float> (lastBarChoiceRight() + 8),
                     centredBaseline (font, stripTopPx, stripHeightPx), captionTracking);
}

// While recording, the status text is aligned to the right edge, so a longer text grows to the
// left; otherwise the loop length starts at the left edge of the label. Reads the frame's loop
// without a check, so it may be called only when there is one.
void LoopDisplay::drawTopRightText (juce::Graphics& g, const Frame& frame) const
{
    const auto& colours = palette();
    const auto font = uiFont (captionFontHeight);
    const auto bounds = lengthLabelBounds();
    const auto baseline = centredBaseline (font, bounds.getY(), bounds.getHeight());

    if (processor().isRecording())
    {
        const auto text = recordingText();
        g.setColour (colours[6]);
        drawTrackedText (g, font, text, bounds.getRight() - trackedTextWidth (font, text, captionTracking), baseline,
                         captionTracking);
    }
    else
    {
        g.setColour (colours[5]);
        drawTrackedText (g, font, loopLengthText (*frame.loop).toUpperCase(), bounds.getX(), baseline, captionTracking);
    }
}

//==============================================================================
void LoopDisplay::drawWaveform (juce::Graphics& g, const Frame& frame, int playingSlice, double regionStartDrawn,
                                double regionEndDrawn) const
{
    const auto& loop = *frame.loop;
    // The overview of the whole file is preferred; the loop's own is used when that one is empty.
    const auto& points = loop.wholeFileOverview.empty() ? loop.overview : loop.wholeFileOverview;
    const int numPoints = static_cast<int> (points.size());

    if (numPoints == 0)
        return;

    const auto& colours = palette();
    const auto& diced = player();
    const auto& map = *frame.map;
    const auto F = frame.fileLength;
    const auto columnWidth = (frame.width - 2.0f * marginPx) / static_cast<float> (waveColumns);
    const auto barOffset = columnWidth * colours.levelBarOffset;
    const auto barWidth = std::max (1.0f, columnWidth * colours.levelBarWidth);

    // An end below the start makes an empty range, so no column counts as playing when there is no
    // playing slice.
    double playingStart = 0.0, playingEnd = -1.0;

    if (playingSlice >= 0)
    {
        playingStart = frame.sliceStartBeat (playingSlice);
        playingEnd = frame.sliceEndBeat (playingSlice);
    }

    // The file fraction a fraction of the file maps to once a slice is read at another speed.
    const auto toBeat = [&frame, F] (double fraction)
    { return (fraction * F - frame.storedStart) / frame.regionLength * frame.beats; };
    // The inverse of toBeat: a beat of the loop back to a fraction of the file.
    const auto toFraction = [&frame, F] (double beat)
    { return (beat / frame.beats * frame.regionLength + frame.storedStart) / F; };

    for (int c = 0; c < waveColumns; ++c)
    {
        auto t0 = frame.viewStart + frame.viewWidth * c / waveColumns;
        auto t1 = frame.viewStart + frame.viewWidth * (c + 1) / waveColumns;
        // The middle of the column decides its slice, its dimming and its colour. It is taken
        // before t0 and t1 are moved for pitch, so these keep following the place on screen and
        // not the audio that is read.
        const auto middle = (t0 + t1) / 2.0 * F;
        const auto beat = (middle - frame.storedStart) / frame.regionLength * frame.beats;
        // Columns outside the loop keep slice -1 and a gain of 1, and show the file as it is.
        const bool inLoop = beat >= 0.0 && beat < frame.beats;

        int slice = -1;
        double gain = 1.0;
        bool empty = false;

        if (inLoop)
        {
            slice = map.sliceIndexAt (beat);
            const int pitch = diced.getSlicePitch (slice);
            const int volume = diced.getSliceVolume (slice);

            if (pitch != 0 && slice >= 0 && slice < frame.numSlices)
            {
                const auto s0 = frame.sliceStartBeat (slice);
                const auto s1 = frame.sliceEndBeat (slice);
                // Pitch changes how fast the slice is read from its own start. At +12 the speed is
                // 2: in a slice from beat 1 to 2, the column at 1.25 shows the audio of beat 1.5,
                // and from the column at 1.5 on the slice has run out. At -12 only its first half
                // is reached.
                const auto speed = std::pow (2.0, pitch / 12.0);
                const auto mapFraction = [&] (double t)
                { return toFraction ((toBeat (t) - s0) * speed + s0); };
                const auto end = toFraction (s1);
                const auto mapped0 = mapFraction (t0);

                if (mapped0 < end)
                {
                    // Stops at the end of the slice so that the last column does not pick up peaks
                    // of the next one. t1 has to be mapped before t0 is overwritten only for
                    // readability; each uses its own value.
                    t1 = std::min (mapFraction (t1), end);
                    t0 = mapped0;
                }
                else
                {
                    empty = true; // a pitched-up slice has ended
                }
            }

            // Volume is in decibels, with -100 and below treated as silence: +6 gives a factor of
            // about 2, and -20 gives 0.1.
            if (volume <= -100)
                gain = 0.0;
            else if (volume != 0)
                gain = std::pow (10.0, volume * 0.05);
        }

        double peak = 0.0;

        if (! empty)
        {
            // The end is at least one past the start, so a column narrower than one point still
            // reads a value. With 1000 points, 0.5001 to 0.5003 reads point 500 alone. The upper
            // limit keeps i0 + 1 within the array.
            const int i0 = juce::jlimit (0, numPoints - 1, static_cast<int> (numPoints * t0));
            const int i1 = juce::jlimit (i0 + 1, numPoints, static_cast<int> (std::ceil (numPoints * t1)));

            for (int i = i0; i < i1; ++i)
                peak = std::max (peak, static_cast<double> (points[static_cast<size_t> (i)]));
        }

        // Gain can lift a peak above full scale, so it is capped before the height is worked out.
        peak = std::min (peak * gain, 1.0);
        // The exponent makes quiet parts smaller against loud ones, and the added 0.02 leaves a
        // thin line in silence. A peak of 0.25 gives 0.125 + 0.02 = 0.145, or about 7.5 px each
        // way from the centre.
        const auto halfHeight = static_cast<float> (std::max (1.0, std::min (std::pow (peak, 1.5) + 0.02, 1.0) * waveHalfHeightPx));

        const bool dim = middle < regionStartDrawn || middle >= regionEndDrawn || (inLoop && diced.isSliceMuted (slice));

        // Dimming wins over the playing colour, so a muted slice stays dim even while it is
        // reported as playing. During a drag the playing colour is not used at all.
        if (dim)
            g.setColour (colours[2]);
        else if (dragMode != 0)
            g.setColour (colours[9]);
        else if (beat >= playingStart && beat < playingEnd)
            g.setColour (colours[6]);
        else
            g.setColour (colours[9]);

        g.fillRect (juce::Rectangle<float> (marginPx + static_cast<float> (c) * columnWidth + barOffset, waveCentrePx - halfHeight,
                                            barWidth, 2.0f * halfHeight));
    }
}

// Outlines the selected slice and marks slices that have a bit set in either effect mask. Called
// only in advanced mode, so the selection outline does not show outside it.
void LoopDisplay::drawSliceLabels (juce::Graphics& g, const Frame& frame) const
{
    const auto& colours = palette();
    const auto& diced = player();
    const auto w = frame.width;
    g.setFont (uiFont (9.0f));

    for (int i = 0; i < frame.numSlices; ++i)
    {
        const auto x0 = frame.beatToX (frame.sliceStartBeat (i));
        const auto x1 = frame.beatToX (frame.sliceEndBeat (i));

        if (x1 < marginPx || x0 > w - marginPx)
            continue;

        // The outline comes before the mask test below, because a selected slice without any mask
        // must still be outlined.
        if (i == selectedSlice)
        {
            g.setColour (colours[6]);
            g.drawRect (juce::Rectangle<float> (x0, bandTopPx, x1 - x0, bandHeightPx), 1.5f);
        }

        const auto neverMask = diced.getNeverMask (i);
        const auto alwaysMask = diced.getAlwaysMask (i);

        if (neverMask == 0 && alwaysMask == 0)
            continue;

        g.setColour (colours[6]);

        // A label too wide for its slice is replaced by a small dot, so the slice still shows that
        // it has a setting.
        if (sliceFxLabelFits (neverMask, alwaysMask, x1 - x0))
            g.drawText (sliceFxLabel (neverMask, alwaysMask), juce::Rectangle<float> (x0 + 3.0f, 57.0f, x1 - x0 - 6.0f, 10.0f),
                        juce::Justification::centredLeft, false);
        else
            g.fillEllipse (x0 + 3.0f, 59.0f, 4.0f, 4.0f);
    }
}

// Writes a letter under the band for slices whose kind is 1, 2 or 3. The list of kinds can be
// shorter than the number of slices, so the loop is bounded by both.
void LoopDisplay::drawHitLetters (juce::Graphics& g, const Frame& frame) const
{
    const auto& colours = palette();
    const auto w = frame.width;
    const auto& kinds = frame.map->kinds;
    g.setFont (uiFont (9.5f));

    for (int i = 0; i < frame.numSlices && i < static_cast<int> (kinds.size()); ++i)
    {
        const int kind = kinds[static_cast<size_t> (i)];

        if (kind < 1 || kind > 3)
            continue;

        const auto x0 = frame.beatToX (frame.sliceStartBeat (i));
        const auto x1 = frame.beatToX (frame.sliceEndBeat (i));
        const auto sliceWidth = x1 - x0;

        if (sliceWidth < 9.0f || x1 < marginPx || x0 > w - marginPx)
            continue;

        // Kind 3 is drawn at 60 percent, so it stands back behind the other two.
        g.setColour (kind == 3 ? colours[5].withAlpha (static_cast<juce::uint8> (juce::roundToInt (0.6 * 255.0))) : colours[5]);
        // The box is at most 16 px wide from the left edge of the slice, which keeps the letter
        // near the start of a wide slice.
        g.drawText (kind == 1 ? "K" : (kind == 2 ? "S" : "H"), juce::Rectangle<float> (x0, 175.0f, std::min (sliceWidth, 16.0f), 12.0f),
                    juce::Justification::centred, false);
    }
}

void LoopDisplay::drawSliceNumbers (juce::Graphics& g, const Frame& frame) const
{
    const auto& diced = player();
    g.setFont (uiFont (10.5f));

    for (int i = 0; i < frame.numSlices; ++i)
    {
        const auto box = frame.sliceNumberBox (i);

        // An empty box means that no number is drawn for this slice, neither pitch nor volume.
        if (box.isEmpty())
            continue;

        // Only the hovered slice opens its boxes, and none does while a handle is being dragged.
        const bool open = i == hoveredSlice && dragMode == 0;
        drawSliceNumber (g, box, diced.getSlicePitch (i), false, open);
        drawSliceNumber (g, box.translated (0.0f, -volumeBoxRisePx), diced.getSliceVolume (i), true, open);
    }
}

// Draws one value in one of two forms: closed, as plain text at the right and only when it is not
// zero, or open, as a framed box that shows zero too.
void LoopDisplay::drawSliceNumber (juce::Graphics& g, juce::Rectangle<float> box, int value, bool isVolume, bool open) const
{
    if (! open && value == 0)
        return;

    const auto& colours = palette();
    juce::String unit;

    // A closed pitch has no unit, a closed volume has one, and an open box drops it below 54 px. A
    // pitch of 3 thus reads "+3" closed and "+3 st" in a wide open box.
    if (! (open && box.getWidth() < 54.0f))
        unit = isVolume ? " dB" : (open ? " st" : "");

    const auto text = (value == 0 ? juce::String ("0") : (value > 0 ? "+" : "-") + juce::String (std::abs (value))) + unit;

    if (! open)
    {
        g.setColour (colours[6]);
        g.drawText (text, juce::Rectangle<float> (box.getX(), box.getY() + 1.0f, std::max (0.0f, box.getWidth() - 2.0f), box.getHeight()),
                    juce::Justification::centredRight, false);
        return;
    }

    g.setColour (colours[1].withAlpha (static_cast<juce::uint8> (0xeb)));
    g.fillRoundedRectangle (box, 4.0f);
    g.setColour (value == 0 ? colours[2] : colours[6]);
    g.drawRoundedRectangle (box.reduced (0.5f), 4.0f, 1.0f);

    // Minus and plus marks at the two ends, given enough room. The plus is two bars crossing 6.5
    // px from the right edge.
    if (box.getWidth() >= 40.0f)
    {
        const auto centreY = box.getCentreY();
        g.setColour (colours[5]);
        g.fillRect (juce::Rectangle<float> (box.getX() + 3.5f, centreY - 0.75f, 6.0f, 1.5f));
        g.fillRect (juce::Rectangle<float> (box.getRight() - 9.5f, centreY - 0.75f, 6.0f, 1.5f));
        g.fillRect (juce::Rectangle<float> (box.getRight() - 7.25f, centreY - 3.0f, 1.5f, 6.0f));
    }

    g.setColour (value == 0 ? colours[4] : colours[6]);
    g.drawText (text, box.withY (box.getY() + 1.0f), juce::Justification::centred, false);
}

//==============================================================================
void LoopDisplay::drawStep (juce::Graphics& g, int step, float x, float stepWidth, bool playing) const
{
    const auto& colours = palette();
    const auto& diced = player();
    const int stepCount = diced.getStepCount();
    const float sw = stepWidth;

    int shownSlice = -1;

    // Shows the slice after muted ones have been passed over, not simply the one in the order.
    // Both the step and the order value are clamped before use, and a count of 0 is kept out
    // because the clamp would get an upper limit of -1.
    if (stepCount > 0)
        shownSlice = diced.nextUnmutedSlice (juce::jlimit (0, stepCount - 1, diced.getOrder (juce::jlimit (0, 255, step))));

    const bool locked = diced.isStepLocked (step);
    // Steps and slices share one index here: step 3 counts as skipped when slice 3 is muted.
    const bool skipped = diced.isSliceMuted (step);
    const bool edited = locked || skipped;
    const float corner = std::min (sw / 2.0f, 4.0f);
    const StepWord word = diced.getStepWord (step);

    // An unedited rest is a faint frame with a short dash and nothing else. A locked or skipped
    // one goes on to the normal drawing, so that its mark and colour remain visible.
    if (isRestStep (word) && ! edited)
    {
        g.setColour (playing ? colours[6] : colours[2].withMultipliedAlpha (0.6f));
        g.drawRoundedRectangle (x + 0.5f, stepTopPx + 0.5f, std::max (0.0f, sw - 1.0f), stepHeightPx - 1.0f, corner, 1.0f);
        g.fillRoundedRectangle (x + sw / 2.0f - std::min (sw / 4.0f, 4.0f), 202.0f, std::min (sw / 2.0f, 8.0f), 1.5f, 0.75f);
        return;
    }

    const juce::Rectangle<float> box (x, stepTopPx, sw, stepHeightPx);
    const juce::Rectangle<float> outline (x + 0.5f, stepTopPx + 0.5f, sw - 1.0f, stepHeightPx - 1.0f);
    // True when the step shows the slice of its own index; such a step gets only an outline, while
    // one that shows another slice is filled.
    const bool ownSlice = shownSlice == step;
    juce::Colour textColour, markColour;

    // The first state that applies sets the look: playing, then skipped, then locked, then own
    // slice. Text and mark colours are chosen along with the fill so that they stand out on it.
    if (playing)
    {
        g.setColour (colours[6]);
        g.fillRoundedRectangle (box, corner);
        textColour = colours[8];
        markColour = colours[8];
    }
    else if (skipped)
    {
        g.setColour (colours[14].withAlpha (static_cast<juce::uint8> (0x29)));
        g.fillRoundedRectangle (box, corner);
        g.setColour (colours[14].withAlpha (static_cast<juce::uint8> (0x80)));
        g.drawRoundedRectangle (outline, corner, 1.0f);
        textColour = colours[14];
        markColour = colours[14];
    }
    else if (locked)
    {
        g.setColour (colours[11]);
        g.fillRoundedRectangle (box, corner);
        textColour = colours[12];
        markColour = colours[12];
    }
    else if (ownSlice)
    {
        g.setColour (colours[2]);
        g.drawRoundedRectangle (outline, corner, 1.0f);
        textColour = colours[9];
        markColour = colours[6];
    }
    else
    {
        g.setColour (colours[9]);
        g.fillRoundedRectangle (box, corner);
        textColour = colours[1];
        markColour = colours[1];
    }

    if (sw > 12.0f)
    {
        // Slices count from 0 but are shown from 1; the limit turns the -1 of an empty order into
        // 1.
        const auto number = juce::String (std::max (0, shownSlice) + 1);
        const juce::Rectangle<float> numberArea (x, stepTopPx + 1.0f, sw, stepHeightPx);

        if (! isSilentStep (word))
        {
            // Each volume step takes 22 percent off the opacity, so step 2 leaves 0.56.
            g.setColour (textColour.withMultipliedAlpha (1.0f - 0.22f * static_cast<float> (stepVolumeStep (word))));
            g.drawText (number, numberArea, juce::Justification::centred, false);
        }
        else
        {
            juce::Path frameShape;
            frameShape.addRoundedRectangle (x + 1.5f, 189.5f, std::max (0.0f, sw - 3.0f), 25.0f, std::max (0.0f, corner - 1.0f));
            juce::Path dashed;
            const float dashes[] = { 2.5f, 2.0f };
            juce::PathStrokeType (1.0f).createDashedStroke (dashed, frameShape, dashes, 2);
            g.setColour (textColour.withMultipliedAlpha (0.7f));
            g.fillPath (dashed);

            // The same placement as drawText, outlined: a silent step shows its number hollow.
            juce::GlyphArrangement glyphs;
            glyphs.addCurtailedLineOfText (g.getCurrentFont(), number, 0.0f, 0.0f, sw, false);
            glyphs.justifyGlyphs (0, glyphs.getNumGlyphs(), numberArea.getX(), numberArea.getY(), numberArea.getWidth(),
                                  numberArea.getHeight(), juce::Justification::centred);
            juce::Path outlineGlyphs;
            glyphs.createPath (outlineGlyphs);
            g.setColour (textColour);
            g.strokePath (outlineGlyphs, juce::PathStrokeType (0.8f));
        }
    }

    // A word of 0 carries no marks, and a box of 8 px or less has no room for them.
    if (word != 0 && sw > 8.0f)
    {
        g.setColour (markColour.withAlpha (static_cast<juce::uint8> (0xe6)));

        // A negative pan puts the dot at the left edge and a positive one at the right, both 2.5
        // px in and at mid-height.
        if (const int pan = stepPan (word); pan != 0)
            g.fillEllipse (pan < 0 ? x + 2.5f : x + sw - 5.5f, 200.5f, 3.0f, 3.0f);

        if (const int kind = stepFilterKind (word); kind != 0)
        {
            // Kinds 2 and 3 are both high-pass: their mark sits at the top.
            const auto length = std::min (4.0f * static_cast<float> (std::max (1, stepFilterSetting (word))) + 4.0f, sw - 6.0f);

            if (length > 0.0f)
                g.fillRoundedRectangle (x + sw / 2.0f - length / 2.0f, kind >= 2 ? 190.0f : 212.5f, length, 1.5f, 0.75f);
        }

        if (const int stutter = stepStutter (word); stutter != 0)
        {
            // Bit 15 of the word chooses four ticks over two.
            const int ticks = (word & (1u << 15)) != 0 ? 4 : 2;

            for (int j = 0; j < ticks; ++j)
                g.fillRect (juce::Rectangle<float> (x + 2.5f + 2.5f * static_cast<float> (j), 190.5f, 1.2f, 3.5f));
        }

        // The right edge for the next mark. The reverb tail moves it 8 px to the left so that the
        // delay dots do not land on top of it.
        auto right = x + sw - 3.0f;

        if (stepReverb (word) && sw > 16.0f)
        {
            juce::Path tail;
            tail.startNewSubPath (right - 6.0f, 190.5f);
            tail.quadraticTo (right - 4.5f, 194.5f, right, 194.5f);
            g.strokePath (tail, roundStroke (1.2f));
            right -= 8.0f;
        }

        if (stepDelay (word) && sw > 20.0f)
        {
            g.fillEllipse (right - 2.0f, 191.0f, 2.0f, 2.0f);
            g.fillEllipse (right - 5.2f, 190.6f, 2.6f, 2.6f);
        }
    }

    const bool reverse = stepReverse (word);
    const int pitch = stepPitch (word);

    if (reverse || pitch != 0)
    {
        // Edited steps have a bar or a cross at the underline, so their pitch and reverse line
        // moves 6 px down to clear it.
        const auto lineTop = edited ? 225.0f : stepUnderlinePx;
        const auto pitchFont = uiFont (9.5f);
        const auto pitchText = pitch != 0 ? (pitch > 0 ? "+" : "-") + juce::String (std::abs (pitch)) : juce::String();
        const auto textWidth = pitch != 0 ? stringWidth (pitchFont, pitchText) : 0.0f;
        const auto arrowWidth = reverse ? 8.0f : 0.0f;
        const auto gap = reverse && pitch != 0 ? 3.0f : 0.0f;
        const auto total = arrowWidth + gap + textWidth;

        g.setColour (colours[6]);

        // When arrow and text together are more than 4 px wider than the step, a single dot stands
        // in for them, as they would run into the neighbours.
        if (total > sw + 4.0f)
        {
            g.fillEllipse (x + sw / 2.0f - 1.5f, lineTop + 3.5f, 3.0f, 3.0f);
        }
        else
        {
            const auto start = x + sw / 2.0f - total / 2.0f;

            if (reverse)
            {
                juce::Path arrow;
                arrow.startNewSubPath (start + 8.0f, lineTop + 5.0f);
                arrow.lineTo (start + 1.0f, lineTop + 5.0f);
                arrow.startNewSubPath (start + 3.5f, lineTop + 2.5f);
                arrow.lineTo (start + 1.0f, lineTop + 5.0f);
                arrow.lineTo (start + 3.5f, lineTop + 7.5f);
                g.strokePath (arrow, roundStroke (1.4f));
            }

            if (pitch != 0)
            {
                // The slice number of the next step is drawn with the current font, so the one in
                // use is put back afterwards.
                const auto savedFont = g.getCurrentFont();
                g.setFont (pitchFont);
                g.drawText (pitchText, juce::Rectangle<float> (start + arrowWidth + gap, lineTop, textWidth + 2.0f, 10.0f),
                            juce::Justification::centredLeft, false);
                g.setFont (savedFont);
            }
        }
    }

    if (locked)
    {
        // The inset shrinks with narrow steps: at 10 px it is 2 on each side, which leaves a bar
        // of 6 px.
        const auto inset = std::min (0.2f * sw, 3.0f);
        g.setColour (colours[6]);
        g.fillRoundedRectangle (x + inset, stepUnderlinePx, std::max (1.0f, sw - 2.0f * inset), 3.0f, 1.5f);
    }

    if (skipped)
    {
        // Half the size of the cross follows the step width within limits: 10 px gives 3, and
        // anything from about 12 px on gives 3.5.
        const auto half = juce::jlimit (1.5f, 3.5f, 0.3f * sw);
        const auto centreX = x + sw / 2.0f;
        juce::Path cross;
        cross.startNewSubPath (centreX - half, stepUnderlinePx);
        cross.lineTo (centreX + half, stepUnderlinePx + 2.0f * half);
        cross.startNewSubPath (centreX + half, stepUnderlinePx);
        cross.lineTo (centreX - half, stepUnderlinePx + 2.0f * half);
        g.setColour (colours[14]);
        g.strokePath (cross, roundStroke (1.5f));
    }
}

//==============================================================================
void LoopDisplay::drawRegion (juce::Graphics& g, const Frame& frame, double start, double end) const
{
    const auto& colours = palette();
    const auto w = frame.width;
    const auto xs = frame.sampleToX (start);
    const auto xe = frame.sampleToX (end);
    // A region that covers the entire file gets the quieter colour and no top bar. A drag always
    // counts as a partial region, so the feedback does not vanish when the edges reach the ends of
    // the file.
    const bool wholeFile = start == 0.0 && end >= frame.fileLength && dragMode == 0;
    const auto handleColour = wholeFile ? colours[5] : colours[6];

    if (! wholeFile)
    {
        // Starts 15 px inside each handle, just past the grip, and stops at the margins when a
        // handle is out of view. With handles too close together nothing is left to draw.
        const auto left = std::max (marginPx, xs + 15.0f);
        const auto right = std::min (xe - 15.0f, w - marginPx);

        if (right > left)
        {
            g.setColour (handleColour.withAlpha (static_cast<juce::uint8> (0x73)));
            g.fillRect (juce::Rectangle<float> (left, regionBarTopPx, right - left, 2.0f));
        }
    }

    for (const bool isStart : { true, false })
    {
        const auto hx = isStart ? xs : xe;

        // A handle scrolled out of view is left out and not pinned to the edge.
        if (hx < 22.0f || hx > w - 22.0f)
            continue;

        // The grips point into the region: the start grip extends to the right of its line, the
        // end grip to the left.
        const auto gripX = isStart ? hx - 1.25f : hx - 14.75f;
        g.setColour (handleColour);
        g.fillRect (juce::Rectangle<float> (hx - 1.25f, handleTopPx, 2.5f, handleHeightPx));
        g.fillRoundedRectangle (gripX, handleTopPx, gripWidthPx, gripHeightPx, 3.0f);
        g.setColour (colours[1].withAlpha (static_cast<juce::uint8> (0xcc)));
        g.fillRect (juce::Rectangle<float> (gripX + 5.5f, 47.0f, 1.0f, 8.0f));
        g.fillRect (juce::Rectangle<float> (gripX + 9.5f, 47.0f, 1.0f, 8.0f));
    }

    // The rest is the length readout, which exists only during a drag.
    if (dragMode == 0)
        return;

    const auto& loop = *frame.loop;
    const auto tempo = getLoopTempo (loop);
    // The divisor is the number of samples in a beat: at 48000 Hz and a tempo of 120 that is
    // 24000, so 96000 samples make 4 beats.
    const auto lengthBeats = (end - start) / (loop.sampleRate * 60.0 / tempo);
    const auto text = dragLengthText (lengthBeats);
    const auto font = uiFont (captionFontHeight);
    const auto textWidth = trackedTextWidth (font, text, captionTracking);
    // Centred on the part of the region that is in view. The next line then keeps it between the
    // margins, where the left one wins if the text is too wide for both.
    auto x = (std::max (xs, marginPx) + std::min (xe, w - marginPx) - textWidth) / 2.0f;
    x = std::max (marginPx, std::min (x, w - marginPx - textWidth));

    // A plate in the panel colour covers the top bar and any grip behind the text, so this has to
    // come after them.
    g.setColour (colours[1]);
    g.fillRect (juce::Rectangle<float> (x - 6.0f, handleTopPx, textWidth + 12.0f, gripHeightPx));
    g.setColour (colours[6]);
    drawTrackedText (g, font, text, x, centredBaseline (font, handleTopPx, gripHeightPx), captionTracking);
}
