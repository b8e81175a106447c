/*
 * Turns mouse input on the display into edits of the loop and changes of the view. A press picks
 * one gesture and records it in members, drags advance it, and the release finishes it. Step
 * sweeps reach the processor while the mouse moves, whereas a region drag changes only dragStart
 * and dragEnd until the release hands them over. Hovering runs the same hit tests to choose the
 * cursor and tooltip. The wheel and Ctrl-drag touch only viewStart and viewWidth, which are
 * fractions of the file.
 */
#include "editor/EditorOwner.h"
#include "editor/LoopDisplay.h"
#include "processor/QuorblixProcessor.h"

#include <cmath>

namespace
{
constexpr float marginPx = 24.0f;

// Zones, in the display's own pixels.
constexpr float bandTopPx = 56.0f;
constexpr float bandBottomPx = 174.0f;
// The slice tops overlap the sweep zone from y = 62 to 116. A left press there starts a sweep, and
// mouseUp turns it back into a click on the slice if the mouse has not moved.
constexpr float sliceTopsEndPx = 116.0f;
constexpr int stepRowTopPx = 184;
constexpr int stepRowBottomPx = 226;
constexpr float regionTopPx = 39.0f;
constexpr float regionBottomPx = 176.0f;
constexpr float gripBottomPx = 62.0f;
constexpr float sweepTopPx = 62.0f;
constexpr float sweepBottomPx = 172.0f;
constexpr float viewDragTopPx = 60.0f;
constexpr float numberBoxGrowPx = 2.0f;
constexpr float numberZonePx = 13.0f;
constexpr float volumeBoxRisePx = 19.0f;

constexpr double narrowestView = 1.0 / 32.0;
// A view this close to the whole file counts as not zoomed, so Ctrl-drag then does not move it.
constexpr double zoomedBelow = 0.999;

const char* const regionTip = "Drag the handles to choose the part to dice (snaps to beats, Shift = 1/16, Alt = free) "
                              "\xc2\xb7 drag the bar between them to move the part \xc2\xb7 drag across the waveform to "
                              "set both at once \xc2\xb7 double-click a handle for the whole sample";
const char* const stepRowTip = "Click a step to lock it (always plays its slice) \xc2\xb7 right-click to skip its slice (out "
                               "of the loop, the next slice plays instead) \xc2\xb7 hold and drag along the steps to do "
                               "several at once";
const char* const lengthTip = "How long the loop is taken to be, and so its tempo (the diced loop follows the song tempo). "
                              "Click to change: 1, 2, 4, 8 bars, the length it came with, twice that. Twice the length "
                              "plays it at half speed, half the length at double speed";
const char* const simpleTip = "Drag across the waveform (or drag the handles) to use part of the sample (ADVANCED: zoom, "
                              "and each slice's pitch, volume and effects)";
const char* const advancedTip = "Click the top of a slice for its CHAOS effects \xc2\xb7 drag across the waveform to use "
                                "part of the sample \xc2\xb7 scroll up / down to zoom, Ctrl-drag to move along \xc2\xb7 "
                                "double-click to see it all";

int fileLengthOf (const LoopData& loop)
{
    return loop.wholeFile != nullptr ? loop.wholeFile->getNumSamples() : loop.audio.getNumSamples();
}
} // namespace

//==============================================================================
double LoopDisplay::gridTempo (const LoopData& loop)
{
    // The exact comparison serves as the test for an edited length: beats that differ at all from
    // detectedBeats hand over to getLoopTempo.
    if (loop.fileTempo > 0.0 && loop.beats == loop.detectedBeats)
        return loop.fileTempo;

    return getLoopTempo (loop);
}

int LoopDisplay::snapPosition (float x, bool fine) const
{
    const auto loop = processor().getLoop();

    if (loop == nullptr)
        return 0;

    const auto unit = loop->sampleRate * 60.0 / gridTempo (*loop) * (fine ? 0.25 : 1.0);
    const auto snapped = std::round (std::round (xToSample (x) / unit) * unit);
    // Limiting comes after snapping, so the file's end can be reached even off the grid: with
    // units of 22050 in a file of 100000 samples, a point at the end snaps to 110250 and comes
    // back to 100000.
    return static_cast<int> (juce::jlimit (0.0, static_cast<double> (fileLengthOf (*loop)), snapped));
}

int LoopDisplay::regionHitAt (juce::Point<float> point) const
{
    const auto loop = processor().getLoop();

    if (loop == nullptr || point.y < regionTopPx || point.y > regionBottomPx)
        return 0;

    const auto xs = sampleToX (loop->regionStart);
    const auto xe = sampleToX (loop->regionEnd);
    const auto x = point.x;
    const bool onGrips = point.y <= gripBottomPx;

    // Above the waveform the grips are wide and reach inward; beside it only the line counts.
    if (x >= xs - 5.0f && x <= xs + 18.0f && (onGrips || std::abs (x - xs) < 6.0f))
        return 1;

    // The grips of a region narrower than 36 pixels overlap, and the start wins because it is
    // tested first: with lines at 100 and 120, x = 110 is within both and moves the start.
    if (x >= xe - 18.0f && x <= xe + 5.0f && (onGrips || std::abs (x - xe) < 6.0f))
        return 2;

    // A region that covers the whole file has nowhere to move, so its bar is not a target.
    if (onGrips && x > xs && x < xe && ! coversWholeFile (*loop))
        return 3;

    return 0;
}

int LoopDisplay::sliceAtTop (juce::Point<float> point) const
{
    if (! processor().isAdvanced() || point.y < bandTopPx || point.y >= sliceTopsEndPx)
        return -1;

    return sliceIndexAtX (point.x);
}

bool LoopDisplay::isSweepZone (juce::Point<float> point) const
{
    return point.y > sweepTopPx && point.y <= sweepBottomPx && point.x >= marginPx
           && point.x <= static_cast<float> (getWidth()) - marginPx;
}

LoopDisplay::NumberHit LoopDisplay::hitSliceNumber (juce::Point<float> point) const
{
    // Works on the slice last hovered, so mouseMove must update hoveredSlice before it calls this.
    // An empty box means there is nothing to hit.
    const auto pitchBox = sliceNumberBox (hoveredSlice);

    if (pitchBox.isEmpty())
        return {};

    NumberHit hit;
    auto box = pitchBox;

    if (! pitchBox.expanded (numberBoxGrowPx).contains (point))
    {
        box = pitchBox.translated (0.0f, -volumeBoxRisePx);

        if (! box.expanded (numberBoxGrowPx).contains (point))
            return {};

        hit.box = 1;
    }

    hit.slice = hoveredSlice;

    // Narrower boxes have no minus and plus zones, so a click on them changes nothing. In a 40
    // pixel box starting at x = 100, minus lies left of 113, plus right of 127, and the number
    // between them.
    if (box.getWidth() >= 40.0f)
    {
        if (point.x < box.getX() + numberZonePx)
            hit.step = -1;
        else if (point.x > box.getRight() - numberZonePx)
            hit.step = 1;
    }

    return hit;
}

int LoopDisplay::stepAt (juce::Point<float> point) const
{
    const auto y = static_cast<int> (std::floor (point.y));

    if (y < stepRowTopPx || y > stepRowBottomPx)
        return -1;

    // A step occupies the same column as the slice with its index, so the slice mapping also finds
    // the step.
    return sliceIndexAtX (point.x);
}

bool LoopDisplay::isOnLengthLabel (juce::Point<float> point) const
{
    return lengthLabelBounds().contains (point);
}

void LoopDisplay::applyStepGesture (int step)
{
    if (step < 0)
        return;

    // Fast mouse movement can jump over steps, so the gap is filled: going from step 3 to step 6
    // handles 3, 4, 5 and 6. Repeating step 3 does no harm, as the wanted state is passed rather
    // than toggled.
    const int from = lastSweptStep < 0 ? step : std::min (step, lastSweptStep);
    const int to = lastSweptStep < 0 ? step : std::max (step, lastSweptStep);
    auto& quorblix = processor();

    for (int j = from; j <= to; ++j)
        quorblix.dragStep (j, stepGesture == 1 && gestureOn, stepGesture == 2 && gestureOn);

    lastSweptStep = step;
    repaint();
}

void LoopDisplay::showCursor (juce::MouseCursor::StandardCursorType type)
{
    if (type == shownCursor)
        return;

    shownCursor = type;
    auto made = cursors.find (type);

    if (made == cursors.end())
        made = cursors.emplace (type, juce::MouseCursor (type)).first;

    setMouseCursor (made->second);
}

//==============================================================================
void LoopDisplay::mouseMove (const juce::MouseEvent& e)
{
    const auto point = e.position;
    const auto hovered = (dragMode != 0 || point.y < bandTopPx || point.y > bandBottomPx) ? -1 : sliceIndexAtX (point.x);

    if (hovered != hoveredSlice)
    {
        hoveredSlice = hovered;
        repaint();
    }

    // Number boxes are tested before the region handles, as in mouseDown, so the cursor announces
    // what a press would do.
    if (const auto hit = hitSliceNumber (point); hit.slice >= 0)
    {
        showCursor (hit.step != 0 ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
        const auto number = juce::String (hit.slice + 1);
        setTooltip (hit.box == 0 ? "Pitch of slice " + number + juce::String::fromUTF8 (": click - / + \xc2\xb7 double-click the number for 0")
                                 : "Volume of slice " + number
                                       + juce::String::fromUTF8 (": click - / + (1 dB, -24..+12) \xc2\xb7 double-click the number for 0 dB"));
        return;
    }

    if (const auto region = regionHitAt (point); region != 0)
    {
        showCursor (region == 3 ? juce::MouseCursor::DraggingHandCursor : juce::MouseCursor::LeftRightResizeCursor);
        setTooltip (juce::String::fromUTF8 (regionTip));
        return;
    }

    const bool onStepRow = stepAt (point) >= 0;
    const bool onLabel = isOnLengthLabel (point);

    // The slice tops come before the sweep zone they overlap, so the ADVANCED view shows the
    // pointing hand there and the text cursor further down.
    if (onStepRow || onLabel || sliceAtTop (point) >= 0)
        showCursor (juce::MouseCursor::PointingHandCursor);
    else if (isSweepZone (point))
        showCursor (viewWidth < zoomedBelow && e.mods.isCtrlDown() ? juce::MouseCursor::DraggingHandCursor
                                                                   : juce::MouseCursor::IBeamCursor);
    else
        showCursor (juce::MouseCursor::NormalCursor);

    if (onStepRow)
        setTooltip (juce::String::fromUTF8 (stepRowTip));
    else if (onLabel)
        setTooltip (lengthTip);
    else
        setTooltip (juce::String::fromUTF8 (processor().isAdvanced() ? advancedTip : simpleTip));
}

void LoopDisplay::mouseExit (const juce::MouseEvent&)
{
    // The hover stays while a number box is held, even if the mouse leaves the display.
    if (hoveredSlice >= 0 && editedSlice < 0)
    {
        hoveredSlice = -1;
        repaint();
    }
}

void LoopDisplay::mouseDown (const juce::MouseEvent& e)
{
    const auto point = e.position;
    const bool left = e.mods.isLeftButtonDown();
    const bool right = e.mods.isRightButtonDown();
    auto& quorblix = processor();

    // A press on a slice top keeps the selection, as the release may select there.
    if (sliceAtTop (point) < 0)
        clearSliceSelection();

    dragMode = 0;
    stepGesture = 0;
    pressMoved = false;

    const bool onLabel = isOnLengthLabel (point);
    const int step = stepAt (point);

    if (step >= 0 && ! onLabel)
    {
        auto& diced = player();
        const bool locked = diced.isStepLocked (step);
        const bool skipped = diced.isSliceMuted (step);

        stepGesture = right ? 2 : 1;
        // The first step decides for the whole sweep. A left press on a locked or skipped step
        // clears the steps it passes, and on a plain step locks them; a right press on a skipped
        // step clears, and on one that is not skipped it skips.
        gestureOn = stepGesture == 1 ? ! (locked || skipped) : ! skipped;
        lastSweptStep = -1;
        applyStepGesture (step);
        viewDragging = false;
        return;
    }

    editedSlice = -1;

    if (left)
    {
        if (const auto hit = hitSliceNumber (point); hit.slice >= 0)
        {
            // The press only records the hit; the value changes on release, if the mouse has not
            // moved far up or down.
            editedSlice = hit.slice;
            editStep = hit.step;
            editBox = hit.box;
            editMoved = false;
            viewDragging = false;
            return;
        }

        const auto loop = quorblix.getLoop();

        if (const auto region = regionHitAt (point); region != 0 && loop != nullptr)
        {
            dragStart = loop->regionStart;
            dragEnd = loop->regionEnd;
            dragMode = region;

            if (region == 3)
            {
                // Keeping the distance from the region's start to the pointer stops the region
                // from jumping to the mouse. With the start at 22050 and a press at 44100 the
                // offset is 22050, so dragging to 66150 puts the start at 44100.
                const auto p = e.mods.isAltDown() ? juce::roundToInt (xToSample (point.x)) : snapPosition (point.x, e.mods.isShiftDown());
                moveOffset = p - dragStart;
            }

            viewDragging = false;
            return;
        }
    }

    viewDragStart = viewStart;

    // Tested before the sweep, because both begin on the waveform and Ctrl on a zoomed view means
    // moving along it.
    if (viewWidth < zoomedBelow && e.mods.isCtrlDown() && step < 0 && ! onLabel && left && point.y > viewDragTopPx)
    {
        viewDragging = true;
        return;
    }

    viewDragging = false;

    if (right)
        return;

    const auto loop = quorblix.getLoop();

    if (loop != nullptr && isSweepZone (point))
    {
        const auto fileLength = fileLengthOf (*loop);
        // The free position needs its own limits; snapPosition already stays within the file.
        sweepAnchor = e.mods.isAltDown() ? juce::jlimit (0, fileLength, juce::roundToInt (xToSample (point.x)))
                                         : snapPosition (point.x, e.mods.isShiftDown());
        // Starting from the current bounds leaves the region as it was until the sweep has gone
        // far enough.
        dragStart = loop->regionStart;
        dragEnd = loop->regionEnd;
        dragMode = 4;
    }
}

void LoopDisplay::mouseDrag (const juce::MouseEvent& e)
{
    if (e.getDistanceFromDragStart() >= dragThresholdPx)
        pressMoved = true;

    const auto point = e.position;
    const auto w = static_cast<float> (getWidth());

    if (stepGesture != 0)
    {
        // The height is ignored and x is held inside the row, so a sweep that leaves the display
        // at a side goes on at its first or last column.
        const auto step = sliceIndexAtX (juce::jlimit (marginPx, w - marginPx - 1.0f, point.x));

        if (step >= 0 && step != lastSweptStep)
            applyStepGesture (step);

        return;
    }

    if (editedSlice >= 0)
    {
        // More than 3 pixels up or down cancels the click on the number box.
        if (std::abs (juce::roundToInt (point.y - e.mouseDownPosition.y)) > 3)
            editMoved = true;

        repaint();
        return;
    }

    if (dragMode == 0)
    {
        if (viewDragging)
        {
            const auto moved = std::round (point.x - e.mouseDownPosition.x);
            // Measured from the press rather than the last event, so rounding does not add up.
            // With 800 usable pixels and a view of 0.25, dragging 80 to the right lowers the start
            // by 80 / 800 * 0.25 = 0.025. The limits keep the view inside the file.
            viewStart = juce::jlimit (0.0, 1.0 - viewWidth, viewDragStart - moved / (w - 2.0f * marginPx) * viewWidth);
            repaint();
        }

        return;
    }

    const auto loop = processor().getLoop();

    if (loop == nullptr)
        return;

    const int fileLength = fileLengthOf (*loop);
    const bool fine = e.mods.isShiftDown();
    // The same grid unit as in snapPosition, rounded to whole samples because it serves here as
    // the shortest region.
    const int unit = static_cast<int> (std::lround (loop->sampleRate * 60.0 / gridTempo (*loop) * (fine ? 0.25 : 1.0)));
    const int p = e.mods.isAltDown() ? juce::jlimit (0, fileLength, juce::roundToInt (xToSample (point.x))) : snapPosition (point.x, fine);

    switch (dragMode)
    {
        case 4:
        {
            // The second test looks at the present distance: close to the press again, the bounds
            // stay as last set and mouseUp will discard the sweep.
            if (! pressMoved || std::abs (juce::roundToInt (point.x - e.mouseDownPosition.x)) < dragThresholdPx)
                break;

            auto lo = std::min (sweepAnchor, p);
            auto hi = std::max (sweepAnchor, p);

            // A region keeps at least one grid unit, on the side the mouse is on.
            if (hi - lo < unit)
            {
                if (p < sweepAnchor)
                {
                    // With a unit of 22050, sweeping left from 44100 to 40000 gives 22050 to
                    // 44100. From 10000 to 5000 there is no room on the left, so the region
                    // becomes 0 to 22050.
                    if (hi - unit > 0)
                    {
                        lo = hi - unit;
                    }
                    else
                    {
                        lo = 0;
                        hi = unit;
                    }
                }
                else
                {
                    // Near the file's end the region grows backwards: in a file of 100000 samples,
                    // 95000 to 99000 becomes 77950 to 100000.
                    hi = std::min (lo + unit, fileLength);
                    lo = hi - unit;
                }
            }

            // In a file shorter than one unit the steps above can go past either end; these limits
            // then leave the whole file.
            dragStart = juce::jlimit (0, fileLength, lo);
            dragEnd = juce::jlimit (0, fileLength, hi);
            break;
        }

        case 1:
            // The start stays one unit before the end. The inner maximum keeps the range valid
            // when the end itself lies less than a unit into the file.
            dragStart = juce::jlimit (0, std::max (0, dragEnd - unit), p);
            break;

        case 2:
            // The end stays one unit after the start, or at the file's end if that comes first.
            dragEnd = std::max (std::min (dragStart + unit, fileLength), std::min (p, fileLength));
            break;

        case 3:
        {
            const int length = loop->regionEnd - loop->regionStart;
            // The limit leaves room for the unchanged length: a region of 22050 in a file of
            // 100000 can start no later than 77950.
            dragStart = juce::jlimit (0, std::max (0, fileLength - length), p - moveOffset);
            dragEnd = dragStart + length;
            break;
        }

        default:
            break;
    }

    repaint();
}

void LoopDisplay::mouseUp (const juce::MouseEvent& e)
{
    const auto point = e.position;
    auto& quorblix = processor();
    viewDragging = false;

    if (stepGesture != 0)
    {
        // The steps were set during the press and drag, so the release only ends the gesture.
        // Going on would toggle the step a second time.
        stepGesture = 0;
        lastSweptStep = -1;
        return;
    }

    if (editedSlice >= 0)
    {
        if (! editMoved && editStep != 0)
        {
            auto& diced = player();

            if (editBox == 1)
                quorblix.setSliceVolume (editedSlice, diced.getSliceVolume (editedSlice) + editStep);
            else
                quorblix.setSlicePitch (editedSlice, diced.getSlicePitch (editedSlice) + editStep);
        }

        editedSlice = -1;
        repaint();
        return;
    }

    // A sweep that ends near its press changes no region. It falls through to the click handling
    // below, which pressMoved still stops if the mouse had travelled in between.
    const bool sweepWasClick = dragMode == 4 && (! pressMoved || std::abs (juce::roundToInt (point.x - e.mouseDownPosition.x)) < dragThresholdPx);

    if (sweepWasClick)
    {
        dragMode = 0;
    }
    else if (dragMode != 0)
    {
        dragMode = 0;

        // A mere press on a handle or the bar leaves the region untouched.
        if (pressMoved)
        {
            quorblix.setRegion (dragStart, dragEnd);
            owner.repaintEditor();
        }

        repaint();
        return;
    }

    if (pressMoved)
        return;

    // On release the toolkit still reports the button that was held, so it can be told apart here.
    const bool left = e.mods.isLeftButtonDown();

    if (left && isOnLengthLabel (point))
    {
        quorblix.setLoopLength();
        repaint();
        return;
    }

    if (const auto slice = sliceAtTop (point); slice >= 0)
    {
        selectSliceTop (slice);
        return;
    }

    if (const auto step = stepAt (point); step >= 0)
    {
        if (left)
            quorblix.toggleStepLock (step);
        else if (e.mods.isRightButtonDown())
            quorblix.toggleStepMute (step);

        repaint();
    }
}

void LoopDisplay::mouseDoubleClick (const juce::MouseEvent& e)
{
    const auto point = e.position;
    auto& quorblix = processor();
    clearSliceSelection();

    if (const auto hit = hitSliceNumber (point); hit.slice >= 0)
    {
        // On the minus or plus zone the two clicks have done their work already.
        if (hit.step == 0)
        {
            if (hit.box == 1)
                quorblix.setSliceVolume (hit.slice, 0);
            else
                quorblix.setSlicePitch (hit.slice, 0);

            repaint();
        }

        return;
    }

    const auto loop = quorblix.getLoop();

    // A region that already covers the file falls through, so the double-click resets the zoom
    // instead.
    if (regionHitAt (point) != 0 && loop != nullptr && ! coversWholeFile (*loop))
    {
        quorblix.setRegion (0, fileLengthOf (*loop));
        owner.repaintEditor();
        return;
    }

    if (stepAt (point) < 0 && ! isOnLengthLabel (point))
        resetZoom();
}

void LoopDisplay::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // Outside the ADVANCED view the base class gets the event, so that a parent can scroll with
    // it.
    if (! processor().isAdvanced())
    {
        juce::Component::mouseWheelMove (e, wheel);
        return;
    }

    auto dx = static_cast<double> (wheel.deltaX);
    auto dy = static_cast<double> (wheel.deltaY);

    // A delta that is not a number would make the view one.
    if (! std::isfinite (dx) || ! std::isfinite (dy))
        return;

    // Undoing the system's reversed scrolling keeps the zoom direction the same under either
    // setting.
    if (wheel.isReversed)
    {
        dx = -dx;
        dy = -dy;
    }

    // The stronger axis wins, so a slanted movement either shifts the view or zooms it, not both.
    if (std::abs (dx) > std::abs (dy))
    {
        viewStart = juce::jlimit (0.0, 1.0 - viewWidth, viewStart - dx * viewWidth);
    }
    else if (dy != 0.0)
    {
        // The exponential makes equal movements up and down cancel out while no limit is reached:
        // exp(0.3) * exp(-0.3) = 1.
        const auto factor = std::exp (3.0 * dy);
        const auto w = static_cast<double> (getWidth());
        const auto fraction = juce::jlimit (0.0, 1.0, (e.position.x - marginPx) / (w - 2.0 * marginPx));
        const auto newWidth = juce::jlimit (narrowestView, 1.0, viewWidth / factor);
        // Keeps the file position under the mouse in place: zooming from the full view to 0.5 at
        // fraction 0.5 gives 0.5 - 0.25 = 0.25, so the middle stays in the middle. It needs the
        // old viewWidth, which is why that is replaced afterwards.
        viewStart = juce::jlimit (0.0, 1.0 - newWidth, viewWidth * fraction + viewStart - newWidth * fraction);
        viewWidth = newWidth;
    }

    repaint();
}
