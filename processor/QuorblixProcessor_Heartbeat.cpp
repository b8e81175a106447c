/*
 * Runs the periodic upkeep from a timer tick. Each pass compares live values with the copies kept
 * from an earlier pass and acts on a difference: it writes a log line, rolls a new pattern or cuts
 * the loop again. Those copies must be updated along with each action, or the same change would
 * fire at every tick.
 */
#include "processor/LogWriter.h"
#include "processor/ParameterIds.h"
#include "processor/QuorblixProcessor.h"

#include <cmath>

namespace
{
// CHAOS in 0..1 units: smaller moves are a knob settling, not a new setting.
constexpr float chaosRerollDistance = 0.0005f;
constexpr float sensRebuildDistance = 0.25f;
} // namespace

void QuorblixProcessor::timerCallback()
{
    heartbeat();
}

void QuorblixProcessor::heartbeat()
{
    logParameterMoves();
    trackPatternInPile();
    drainFillQueue();
    handInCapture();
    watchCapture();
    updateCaptureBars();
    reportNotANumber();
    reportStatusAndTransport();
    // Runs before pollParameters, so a slice map replaced by this tick's rebuild waits in the
    // retired list until a later tick.
    releaseRetiredObjects();
    pollParameters();
}

void QuorblixProcessor::reportStatusAndTransport()
{
    if (statusText != shownStatus)
    {
        shownStatus = statusText;

        if (statusText.isNotEmpty())
            LogWriter::writeLogLine ("Shown: " + statusText);
    }

    const bool playing = hostPlaying.load();

    if (playing != playingLogged)
    {
        playingLogged = playing;

        if (playing)
            LogWriter::writeLogLine (LogWriter::formatLogText ("Song plays (beat %.2f, %.2f BPM)", hostPosition.load(),
                                                               hostTempo.load()));
        else
            LogWriter::writeLogLine ("Song stopped");
    }

    const bool preview = previewOn.load();

    if (preview != previewLogged)
    {
        previewLogged = preview;
        LogWriter::writeLogLine (preview ? "Play button on" : "Play button off");
    }

    const bool withTrack = mixWithTrack.load();

    if (withTrack != mixShown.load())
    {
        // Followed even while the mix is pinned; the pin holds back only the log line.
        mixShown = withTrack;

        if (! mixWithPinned.load())
            LogWriter::writeLogLine (withTrack ? "Audio comes in on the track: MIX blends WITH TRACK"
                                               : "MIX blends WITH LOOP");
    }

    const bool thru = thruOn.load();

    if (thru != thruLogged)
    {
        thruLogged = thru;
        LogWriter::writeLogLine (thru ? "THRU on" : "THRU off");
    }
}

void QuorblixProcessor::pollParameters()
{
    // SENS is compared with the value of the last build, so slow drift adds up: from 50.0, a move
    // to 50.2 keeps the map and 50.3 rebuilds it. publishSliceMapFor then refreshes both cached
    // values.
    if (getCutIndex() != lastCutIndex || std::abs (getSens() - lastSens) > sensRebuildDistance)
        rebuildSliceMap ({});

    // Each rule that fires rolls once; rollPatternNow itself does nothing while KEEP is on.
    const float chaos = getChaos();

    if (std::abs (chaos - lastChaos) > chaosRerollDistance)
    {
        lastChaos = chaos;
        rollPatternNow();
    }

    const bool keep = isOn (ParameterIds::keep);

    // Only the step from on to off rolls; switching KEEP on just updates lastKeep at the end.
    if (lastKeep && ! keep)
    {
        lastKeep = false;
        rollPatternNow();
    }

    const bool groove = isOn (ParameterIds::groove);

    if (groove != lastGroove)
    {
        lastGroove = groove;
        rollPatternNow();
    }

    const int mask = getEffectMask();

    if (mask != lastEffectMask)
    {
        // -1 means no mask has been seen yet, so the first reading is only stored. DRIVE is not
        // part of the mask and never rolls here.
        const bool firstLook = lastEffectMask == -1;
        lastEffectMask = mask;

        if (! firstLook)
            rollPatternNow();
    }

    lastKeep = keep;
}
