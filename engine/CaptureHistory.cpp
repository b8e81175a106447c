#include "engine/CaptureHistory.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{
    constexpr double historySeconds = 45.0;
    constexpr double maxCaptureSeconds = 43.0;
    constexpr int maxCaptureBarCount = 8;

    // A song that starts this close after a bar line still counts that bar from its line.
    constexpr double startSnapBeats = 0.25;
    // Moves of the song position smaller than this, or this close to whole bars, are no jump.
    constexpr double jumpToleranceBeats = 0.02;

    constexpr double marginSeconds = 0.25;
    constexpr double marginBeats = 0.45;
    constexpr float silencePeak = 1.0e-5f;

    constexpr std::uint64_t barsMask = 0xFFFFFFFFu;

    int barsOf (std::uint64_t word) noexcept { return (int) (word & barsMask); }
    std::uint32_t serialOf (std::uint64_t word) noexcept { return (std::uint32_t) (word >> 32); }

    double sanitisedBeatsPerBar (double beatsPerBar) noexcept
    {
        return beatsPerBar > 0.0 ? beatsPerBar : 4.0;
    }

    /** The song beat of the latest bar line at or before beat. */
    double lastBarLine (double beat, double beatsPerBar) noexcept
    {
        return std::floor (beat / beatsPerBar + 1.0e-6) * beatsPerBar;
    }
}

const char* captureFailureText (CaptureFailure failure) noexcept
{
    switch (failure)
    {
        case CaptureFailure::playTheSong:   return "Play the song, then capture";
        case CaptureFailure::playAWholeBar: return "Play a whole bar, then capture";
        case CaptureFailure::nothingCameIn: return "Nothing came in to capture";
        case CaptureFailure::none:          break;
    }

    return "";
}

int maxCaptureBars (double tempo, double beatsPerBar) noexcept
{
    const auto bpm = tempo > 0.0 ? tempo : 120.0;
    const auto bars = std::floor (bpm * maxCaptureSeconds / 60.0 / sanitisedBeatsPerBar (beatsPerBar));
    return (int) juce::jlimit (1.0, (double) maxCaptureBarCount, bars);
}

juce::AudioBuffer<float> extractClipAudio (const CapturedClip& clip, int shift)
{
    const auto channels = clip.audio.getNumChannels();
    const auto length = std::max (0, clip.length);
    juce::AudioBuffer<float> result (channels, length);
    result.clear();

    // The part of [M + shift, M + shift + L) that lies inside the clip.
    const auto first = (std::int64_t) clip.margin + shift;
    const auto from = std::max ((std::int64_t) 0, first);
    const auto to = std::min ((std::int64_t) clip.audio.getNumSamples(), first + length);

    if (to > from)
        for (int ch = 0; ch < channels; ++ch)
            result.copyFrom (ch, (int) (from - first), clip.audio, ch, (int) from, (int) (to - from));

    return result;
}

//==============================================================================
void CaptureHistory::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    capacity = newSampleRate > 0.0 ? (int) std::ceil (historySeconds * newSampleRate) : 0;

    // The wanted part may hold up to 0.1 % of a bar more than the ring (whole bars are counted
    // with that much slack), so the grab buffer has room for that beyond the ring plus two of the
    // longest margins.
    const auto longestMargin = newSampleRate > 0.0 ? (int) (marginSeconds * newSampleRate) : 0;
    maxGrabLength = capacity > 0 ? capacity + capacity / 512 + 1 : 0;

    ring.setSize (2, capacity);
    ring.clear();
    grabBuffer.setSize (2, maxGrabLength > 0 ? maxGrabLength + 2 * longestMargin : 0);
    grabBuffer.clear();

    live = {};
    atJump = {};
    runStartAtPlanning = 0;
    jumpMarker = -1;
    playing = false;

    grabPlanned = false;
    grabEnd = -1;
    grabLength = 0;
    grabMargin = 0;
    failure = CaptureFailure::none;
    grabReady.store (0, std::memory_order_release);
    barsAvailable.store (0, std::memory_order_relaxed);
}

std::uint32_t CaptureHistory::postRequest (int bars, int barsBack, bool waitForBars, bool fromJump) noexcept
{
    lastSerial = lastSerial == 0xFFFFFFFFu ? 1u : lastSerial + 1u;

    requestFromJump.store (fromJump, std::memory_order_release);
    requestWaitsForBars.store (waitForBars, std::memory_order_release);
    requestBarsBack.store (std::max (0, barsBack), std::memory_order_release);

    const auto word = ((std::uint64_t) lastSerial << 32) | (std::uint64_t) (std::uint32_t) std::max (0, bars);
    requestWord.store (word, std::memory_order_release);
    return lastSerial;
}

void CaptureHistory::withdrawRequest() noexcept
{
    requestWord.store (0, std::memory_order_release);
}

void CaptureHistory::setTrackDelay (int samples) noexcept
{
    trackDelay.store (samples, std::memory_order_relaxed);
}

int CaptureHistory::getBarsAvailable() const noexcept
{
    return barsAvailable.load (std::memory_order_relaxed);
}

//==============================================================================
void CaptureHistory::push (const juce::AudioBuffer<float>& buffer, int channels, bool hostPlaying, double songBeat,
                           double tempo, double beatsPerBar) noexcept
{
    if (capacity <= 0)
        return;

    const auto inputChannels = std::min (channels, buffer.getNumChannels());

    if (hostPlaying)
    {
        if (buffer.getNumSamples() > 0 && inputChannels > 0)
            writeBlock (buffer, inputChannels, songBeat, tempo, beatsPerBar);

        barsAvailable.store (wholeBarsAvailable(), std::memory_order_relaxed);
    }
    else
    {
        playing = false;
        barsAvailable.store (0, std::memory_order_relaxed);
    }

    serveRequest (hostPlaying);

    if (grabPlanned && (live.written - grabEnd >= grabMargin || ! hostPlaying))
        grabBars();
}

void CaptureHistory::writeBlock (const juce::AudioBuffer<float>& buffer, int channels, double songBeat, double tempo,
                                 double beatsPerBar) noexcept
{
    const auto numSamples = buffer.getNumSamples();
    const auto b = sanitisedBeatsPerBar (beatsPerBar);
    const auto beatsPerSample = tempo / 60.0 / sampleRate;

    if (! playing)
    {
        // The song starts: a new run, anchored at the bar line just before when it started a
        // moment after one, so that first bar still counts as whole.
        live.runStart = live.written;
        jumpMarker = -1;

        const auto phase = songBeat - std::floor (songBeat / b + 1.0e-9) * b;

        if (phase > 1.0e-6 && phase < startSnapBeats && beatsPerSample > 0.0)
            live.anchor = live.written - (std::int64_t) std::llround (phase / beatsPerSample);
        else
            live.anchor = live.written;
    }
    else
    {
        // A move by whole bars is a loop coming round and counting goes on; anything else is a
        // jump: a waiting request is served from the bars before it, then the run starts afresh.
        const auto moved = songBeat - live.expectedBeat;
        const auto offWholeBars = std::abs (moved / b - std::round (moved / b)) * b;

        if (std::abs (moved) > jumpToleranceBeats && offWholeBars > jumpToleranceBeats)
        {
            if (grabReady.load (std::memory_order_acquire) == 0 && ! grabPlanned
                && ! requestFromJump.load (std::memory_order_acquire))
            {
                const auto seen = requestWord.load (std::memory_order_acquire);
                TakenRequest taken;

                if (barsOf (seen) > 0 && takeRequest (seen, taken))
                    planGrab (taken.bars, taken.barsBack, taken.serial);
            }

            jumpMarker = live.written;
            atJump = live;
            live.anchor = live.written;
            live.runStart = live.written;
        }
    }

    // A block longer than the ring keeps only its last capacity samples.
    const auto toCopy = std::min (numSamples, capacity);
    const auto skipped = numSamples - toCopy;
    const auto position = (int) ((live.written + skipped) % capacity);
    const auto firstPiece = std::min (toCopy, capacity - position);
    const auto secondPiece = toCopy - firstPiece;

    for (int ch = 0; ch < 2; ++ch)
    {
        const auto source = std::min (ch, channels - 1);
        ring.copyFrom (ch, position, buffer, source, skipped, firstPiece);
        ring.copyFrom (ch, 0, buffer, source, skipped + firstPiece, secondPiece);
    }

    live.written += numSamples;
    live.tempo = tempo;
    live.beatsPerBar = b;
    live.expectedBeat = songBeat + numSamples * beatsPerSample;
    playing = true;
}

std::int64_t CaptureHistory::firstBarStart (int delay) const noexcept
{
    // A track that arrives early (a negative delay) has its first bar begin before the run did:
    // that bar is whole but for what came before the song, which is grabbed as silence. Counting
    // it from the anchor would leave it out and take the bars one bar late.
    return live.anchor + std::min (0, delay);
}

int CaptureHistory::wholeBarsAvailable() const noexcept
{
    if (live.expectedBeat < 0.0 || live.written == live.anchor || live.tempo <= 0.0)
        return 0;

    const auto b = live.beatsPerBar;
    const auto samplesPerBeat = sampleRate * 60.0 / live.tempo;
    const auto barLine = lastBarLine (live.expectedBeat, b);
    const auto sinceBarLine = (std::int64_t) std::llrint ((live.expectedBeat - barLine) * samplesPerBeat);
    const auto delay = trackDelay.load (std::memory_order_relaxed);
    const auto usable = std::min (live.written + delay - sinceBarLine - firstBarStart (delay), (std::int64_t) capacity);
    const auto bars = std::floor ((double) usable / (samplesPerBeat * b) + 0.001);
    return bars > 0.0 ? (int) bars : 0;
}

void CaptureHistory::serveRequest (bool hostPlaying) noexcept
{
    if (grabReady.load (std::memory_order_acquire) != 0 || grabPlanned)
        return;

    const auto seen = requestWord.load (std::memory_order_acquire);
    const auto bars = barsOf (seen);

    if (bars <= 0)
        return;

    TakenRequest taken;

    if (requestFromJump.load (std::memory_order_acquire))
    {
        if (takeRequest (seen, taken))
            planGrabAtBarStart (taken.bars, taken.barsBack, taken.serial);

        return;
    }

    // A waiting request waits only for the bars it will take: more than the longest capture may
    // never fit in the ring. Once the song stops no more bars come: it is taken from what played
    // before the stop rather than left waiting until the song plays again (and then taken from
    // other bars).
    const auto waits = requestWaitsForBars.load (std::memory_order_acquire);
    const auto barsBack = requestBarsBack.load (std::memory_order_acquire);
    const auto barsTaken = std::min (bars, maxCaptureBars (live.tempo, live.beatsPerBar));

    if (! waits || ! hostPlaying || barsBack + barsTaken <= barsAvailable.load (std::memory_order_relaxed))
        if (takeRequest (seen, taken))
            planGrab (taken.bars, taken.barsBack, taken.serial);
}

bool CaptureHistory::takeRequest (std::uint64_t seen, TakenRequest& taken) noexcept
{
    // Only the request that was judged is taken: a request posted or withdrawn meanwhile stays
    // for the next block, and a withdrawn one (0) is never planned.
    if (barsOf (seen) <= 0 || ! requestWord.compare_exchange_strong (seen, 0, std::memory_order_acq_rel))
        return false;

    taken.bars = barsOf (seen);
    taken.serial = serialOf (seen);
    taken.barsBack = requestBarsBack.load (std::memory_order_acquire);
    return true;
}

void CaptureHistory::startPlan (int bars, std::uint32_t serial) noexcept
{
    planRecord.barsAsked = bars;
    planRecord.trackDelay = trackDelay.load (std::memory_order_relaxed);
    planRecord.expectedBeat = live.expectedBeat;
    planRecord.tempo = live.tempo;
    planRecord.beatsPerBar = live.beatsPerBar;
    planRecord.barLine = -1.0;
    planRecord.secondsPlayed = (double) (live.written - live.anchor) / sampleRate;
    planRecord.playing = playing;

    grabSerial = serial;
    grabLength = 0;
    grabMargin = 0;
    grabBeats = 0;
    failure = CaptureFailure::none;
}

void CaptureHistory::failGrab (CaptureFailure why) noexcept
{
    failure = why;
    grabLength = 0;
    grabPlanned = false;
    grabReady.store (1, std::memory_order_release);
}

void CaptureHistory::planGrab (int bars, int barsBack, std::uint32_t serial) noexcept
{
    startPlan (bars, serial);

    if (live.expectedBeat < 0.0 || live.written == live.anchor || live.tempo <= 0.0)
    {
        failGrab (CaptureFailure::playTheSong);
        return;
    }

    const auto b = live.beatsPerBar;
    const auto samplesPerBeat = sampleRate * 60.0 / live.tempo;
    const auto barLength = b * samplesPerBeat;
    const auto barLine = lastBarLine (live.expectedBeat, b);
    const auto sinceBarLine = (std::int64_t) std::llrint ((live.expectedBeat - barLine) * samplesPerBeat);

    // The bar line barsBack bars before the latest one, moved later by the track delay.
    const auto delay = trackDelay.load (std::memory_order_relaxed);
    const auto end = live.written + delay - sinceBarLine - (std::int64_t) std::llrint (barsBack * barLength);
    const auto usable = std::min (end - firstBarStart (delay), (std::int64_t) capacity);
    const auto wholeBars = std::floor ((double) usable / barLength + 0.001);

    runStartAtPlanning = live.runStart;
    planRecord.barLine = barLine - barsBack * b;

    // The same limits as a recording: never more than 8 bars or than fit in 43 seconds.
    auto n = std::min (bars, maxCaptureBars (live.tempo, b));

    if (wholeBars < (double) n)
        n = (int) std::max (0.0, wholeBars);

    if (n < 1)
    {
        failGrab (CaptureFailure::playAWholeBar);
        return;
    }

    grabLength = (int) std::min ((std::int64_t) maxGrabLength, (std::int64_t) std::llrint (n * barLength));
    grabBeats = (int) std::lround (n * b);
    tempoAtPlanning = live.tempo;
    grabEnd = end;
    grabMargin = (int) std::min (marginSeconds * sampleRate, marginBeats * samplesPerBeat);
    grabPlanned = true;
}

void CaptureHistory::planGrabAtBarStart (int bars, int barsBack, std::uint32_t serial) noexcept
{
    if (jumpMarker < 0)
    {
        startPlan (bars, serial);
        failGrab (CaptureFailure::playAWholeBar);
        return;
    }

    // Plan on the state saved at the jump, then put the live state back.
    std::swap (live, atJump);
    planGrab (bars, barsBack, serial);
    std::swap (live, atJump);
}

void CaptureHistory::grabBars() noexcept
{
    grabPlanned = false;
    const auto end = grabEnd;
    grabEnd = -1;

    const auto total = grabLength + 2 * grabMargin;
    const auto first = end - grabLength - grabMargin;

    // Counts the ring still holds, of this run, already written; the rest is silence.
    const auto oldest = std::max ({ (std::int64_t) 0, live.written - capacity, runStartAtPlanning });
    const auto from = std::max (first, oldest);
    const auto to = std::min (first + total, live.written);

    grabBuffer.clear (0, total);

    if (to > from)
    {
        const auto count = (int) (to - from);
        const auto offset = (int) (from - first);
        const auto position = (int) (from % capacity);
        const auto firstPiece = std::min (count, capacity - position);

        for (int ch = 0; ch < 2; ++ch)
        {
            grabBuffer.copyFrom (ch, offset, ring, ch, position, firstPiece);
            grabBuffer.copyFrom (ch, offset + firstPiece, ring, ch, 0, count - firstPiece);
        }
    }

    if (grabBuffer.getMagnitude (0, grabMargin, grabLength) < silencePeak
        && grabBuffer.getMagnitude (1, grabMargin, grabLength) < silencePeak)
    {
        failGrab (CaptureFailure::nothingCameIn);
        return;
    }

    grabReady.store (1, std::memory_order_release);
}

bool CaptureHistory::collectClip (CapturedClip& clip)
{
    if (grabReady.load (std::memory_order_acquire) == 0)
        return false;

    clip = CapturedClip();
    clip.plan = planRecord;
    clip.serial = grabSerial;

    if (failure != CaptureFailure::none)
    {
        clip.message = captureFailureText (failure);
    }
    else
    {
        const auto total = grabLength + 2 * grabMargin;
        clip.audio.setSize (2, total);

        for (int ch = 0; ch < 2; ++ch)
            clip.audio.copyFrom (ch, 0, grabBuffer, ch, 0, total);

        clip.sampleRate = sampleRate;
        clip.tempo = tempoAtPlanning;
        clip.grabBeats = grabBeats;
        clip.margin = grabMargin;
        clip.length = grabLength;
    }

    grabReady.store (0, std::memory_order_release);
    return true;
}
