/*
 * Turns each host audio block into the plug-in's output: the input is set aside, the pattern is
 * rendered in its place, and MIX blends the pattern with either that input or the untouched loop.
 * The engine runs inside a bypass fade, and the finished block is then checked for NaN and
 * infinity. Before it overwrites the buffer, the engine reads the host's transport, fills in a
 * missing tempo from the song's own movement, updates the song tracking and feeds the capture
 * history. Positions, voices and smoothers carry over from block to block, so prepareToPlay has to
 * set sizes and starting states first. Song tracking and the NaN flag are kept in members for
 * getSongTracking and reportNotANumber to read.
 */
#include "processor/HostCallGuard.h"
#include "processor/LogWriter.h"
#include "processor/ParameterIds.h"
#include "processor/QuorblixProcessor.h"
#include "processor/SliceEditText.h"

#include <cmath>
#include <cstring>
#include <string_view>

namespace
{
constexpr int minBufferSamples = 512;
constexpr double smootherRampSeconds = 0.03;
constexpr double bypassFadeSeconds = 0.02;
constexpr double fallbackTempoBpm = 120.0; // the song-beat count and a position from seconds

// Tempi a song's moves may show; anything else is a jump.
constexpr double lowestMovedTempoBpm = 10.0;
constexpr double highestMovedTempoBpm = 1000.0;
constexpr double defaultBeatsPerBar = 4.0;
constexpr double wrapToleranceBeats = 0.1;
constexpr double jumpToleranceBeats = 0.02;
// Added before taking the floor of a bar count, so a position a rounding error below a bar line
// counts as being on it: 1.9999999999 bars gives 2, not 1.
constexpr double barPhaseEpsilon = 1.0e-9;
constexpr float soundPeak = 0.00316f; // about -50 dBFS: the track is sounding
constexpr double soundGapBeats = 1.0; // a longer silence starts a new run of sound
constexpr float mixSwitchPeak = 0.001f;
constexpr double mixSwitchSeconds = 0.1;
// At or above this mix, with no ramp running, the blend is skipped and the pattern goes out
// untouched.
constexpr float fullMixTarget = 0.9999f;

// True when no sample is infinite or NaN: an all-ones exponent carries into the top bit. Integer
// work in independent lanes with no early exit, so the compiler turns it into vector code.
bool isFiniteBlock (const float* data, int n) noexcept
{
    constexpr int lanes = 8;
    std::uint32_t carries[lanes] = {};
    int i = 0;

    const auto carryOf = [data] (int index) noexcept
    {
        std::uint32_t bits;
        std::memcpy (&bits, data + index, sizeof (bits));
        // The largest finite exponent, 0x7F000000, becomes 0x7F800000 and leaves the top bit
        // clear; the all-ones exponent 0x7F800000 becomes 0x80000000. The mask drops the sign
        // first, so a negative number cannot set that bit.
        return (bits & 0x7F800000u) + 0x00800000u;
    };

    for (; i + lanes <= n; i += lanes)
        for (int lane = 0; lane < lanes; ++lane)
            carries[lane] |= carryOf (i + lane);

    for (; i < n; ++i)
        carries[0] |= carryOf (i);

    std::uint32_t all = 0;

    for (const auto carry : carries)
        all |= carry;

    return (all & 0x80000000u) == 0;
}

// A parameter's place in the host order, found when compiling, so the audio thread's reads on
// every block need no search by name.
constexpr std::size_t parameterIndex (std::string_view id)
{
    for (std::size_t i = 0; i < ParameterIds::all.size(); ++i)
        if (id == ParameterIds::all[i])
            return i;

    // An id that is not in the list gives an index past the end, which rawValueAt reads as 0.
    return ParameterIds::all.size();
}

constexpr auto bypassIndex = parameterIndex (ParameterIds::bypass);
constexpr auto trackDelayIndex = parameterIndex (ParameterIds::trackDelay);
constexpr auto mixIndex = parameterIndex (ParameterIds::mix);

double finiteOr (double value, double fallback) noexcept
{
    return std::isfinite (value) ? value : fallback;
}

// The MIX blend's gains for a mix f (0..1): equal power, sharpened.
void mixGains (float f, float& dryGain, float& wetGain) noexcept
{
    f = juce::jlimit (0.0f, 1.0f, f);
    const auto angle = f * juce::MathConstants<float>::halfPi;
    wetGain = f >= 1.0f ? 1.0f : std::pow (std::max (std::sin (angle), 0.0f), 1.5f);
    dryGain = f <= 0.0f ? 1.0f : f >= 1.0f ? 0.0f
                                           : std::pow (std::max (std::cos (angle), 0.0f), 1.5f);
}
} // namespace

//==============================================================================
void QuorblixProcessor::prepareToPlay (double newSampleRate, int maximumBlockSize)
{
    const HostCallGuard guard (messageLockTimeoutMs);

    LogWriter::writeLogLine (LogWriter::formatLogText ("Audio starts: %.0f Hz, %d-sample blocks, %d in / %d out channels (",
                                                       newSampleRate, maximumBlockSize, getTotalNumInputChannels(),
                                                       getTotalNumOutputChannels())
                             + juce::AudioProcessor::getWrapperTypeDescription (wrapperType) + ")");

    sampleRate = newSampleRate;
    mainPlayer.prepare (newSampleRate);
    loopPlayer.prepare (newSampleRate);
    loopPlayer.setPlainMode (true);
    // The marker stands for "no earlier position", so renderOriginalLoop resets the voices before
    // its first block instead of continuing from a position of the previous run.
    loopPlayerLastPosition = restartMarker;

    drive.prepare (newSampleRate, maximumBlockSize);

    if (preRollBuffer.getNumChannels() != 2 || preRollBuffer.getNumSamples() != preRollSamples)
        preRollBuffer.setSize (2, preRollSamples);

    captureHistory.prepare (newSampleRate);

    // Every buffer the audio thread uses gets its size here, so the first block that needs one
    // (the first bypass, the first MIX blend) does not allocate.
    const int blockSamples = std::max (minBufferSamples, maximumBlockSize);
    // The bypass copy needs room for every channel of the buffer, while the scratch buffer holds
    // only the stereo pair that MIX works on.
    const int channels = std::max ({ 2, getTotalNumInputChannels(), getTotalNumOutputChannels() });
    scratchBuffer.setSize (2, blockSamples);
    dryBuffer.setSize (channels, blockSamples);

    mixSmoother.reset (newSampleRate, smootherRampSeconds);
    trimSmoother.reset (newSampleRate, smootherRampSeconds);
    // Setting current and target together starts both smoothers at the present parameter values;
    // with a target alone, playback would open with a ramp.
    trimSmoother.setCurrentAndTargetValue (getTrimGain());
    mixSmoother.setCurrentAndTargetValue (getRawValue (ParameterIds::mix) / 100.0f);

    lastPosition = restartMarker;
    renderTempoGuessed = false;
    movesFromSamples = 0;
    movedTempo = 0.0;
    heldTempo = 0.0;
    previewClock = 0.0;
}

void QuorblixProcessor::releaseResources()
{
}

void QuorblixProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Output channels with no input behind them hold whatever the host left there, often the
    // previous block: nothing may hear them as the track.
    for (int channel = getTotalNumInputChannels(); channel < buffer.getNumChannels(); ++channel)
        buffer.clear (channel, 0, buffer.getNumSamples());

    processWithBypassFade (buffer);
    // Checked last, so it covers whatever the host is about to receive: engine output, MIX blend
    // or faded dry signal.
    silenceIfNotFinite (buffer);
}

// One bad sample in one channel silences the whole block. The voices and the drive are reset as
// well, because a NaN kept in their state would spoil the following blocks too, and both positions
// go back to the restart marker.
void QuorblixProcessor::silenceIfNotFinite (juce::AudioBuffer<float>& buffer) noexcept
{
    if (buffer.hasBeenCleared())
        return;

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        if (isFiniteBlock (buffer.getReadPointer (channel), buffer.getNumSamples()))
            continue;

        buffer.clear();
        mainPlayer.resetVoices();
        loopPlayer.resetVoices();
        drive.reset();
        lastPosition = restartMarker;
        loopPlayerLastPosition = restartMarker;
        // Only a flag is raised here, and the log line is left to reportNotANumber, so the audio
        // path writes no log.
        nanSeen.exchange (true);
        return;
    }
}

// Moves bypassFade between 0 (engine) and 1 (dry input) at a fixed rate, across as many blocks as
// it takes. The engine is run even in full bypass, which keeps song tracking and the capture
// history going.
void QuorblixProcessor::processWithBypassFade (juce::AudioBuffer<float>& buffer) noexcept
{
    const juce::ScopedNoDenormals noDenormals;
    const float target = rawValueAt (bypassIndex) > 0.5f ? 1.0f : 0.0f;

    // With bypass off and no fade left, the dry copy is not needed. The exact comparison works
    // because the fade is clamped to its target and so lands on exactly 0 or 1.
    if (target == 0.0f && bypassFade == 0.0f)
    {
        fullyBypassed = false;
        processEngineBlock (buffer);
        return;
    }

    const int n = buffer.getNumSamples();
    const int channels = buffer.getNumChannels();

    // Sized by prepareToPlay; grows only for a block larger than the host announced.
    if (dryBuffer.getNumChannels() < channels || dryBuffer.getNumSamples() < n)
        dryBuffer.setSize (std::max (channels, dryBuffer.getNumChannels()), std::max (n, dryBuffer.getNumSamples()), false,
                           false, true);

    // The copy has to come before processEngineBlock, which renders over its input.
    for (int channel = 0; channel < channels; ++channel)
        dryBuffer.copyFrom (channel, 0, buffer, channel, 0, n);

    // True only once the fade has arrived; during the fade the engine's output is still partly
    // heard.
    fullyBypassed = target == 1.0f && bypassFade == 1.0f;
    processEngineBlock (buffer);

    if (bypassFade == target)
    {
        // Fully bypassed: exactly the dry input.
        for (int channel = 0; channel < channels; ++channel)
            buffer.copyFrom (channel, 0, dryBuffer, channel, 0, n);

        return;
    }

    // At 48000 Hz the fade takes 0.02 * 48000 = 960 samples, so each step is 1/960. The lower
    // limit of 1 keeps the divisor above zero and the step no larger than the whole fade.
    const auto step = static_cast<float> (1.0 / std::max (bypassFadeSeconds * sampleRate, 1.0));
    auto* const* out = buffer.getArrayOfWritePointers();

    for (int i = 0; i < n; ++i)
    {
        bypassFade = target > bypassFade ? std::min (target, bypassFade + step) : std::max (target, bypassFade - step);

        for (int channel = 0; channel < channels; ++channel)
        {
            const float dry = dryBuffer.getSample (channel, i);
            // At full bypass the dry sample is taken alone, since an infinite or NaN engine sample
            // multiplied by 0 would still give NaN.
            out[channel][i] = bypassFade >= 1.0f ? dry : (1.0f - bypassFade) * out[channel][i] + bypassFade * dry;
        }
    }
}

void QuorblixProcessor::processEngineBlock (juce::AudioBuffer<float>& buffer) noexcept
{
    const int n = buffer.getNumSamples();

    if (n <= 0)
        return;

    adoptPublishedLoop();

    // Measured while the buffer still holds the track; further down it is cleared for the pattern.
    const float inputPeak = getInputPeak (buffer);
    auto transport = readHostTransport();
    // Must run before the tempo is stored and used, so that hostTempo, followSong, the history and
    // the pattern all work from the same figure.
    takeTempoFromMoves (transport, n);

    blockCounter.fetch_add (1);
    hostPlaying = transport.playing;
    hostPosition = transport.position;
    hostTempo = transport.tempo;
    beatsPerBar = transport.beatsPerBar;

    followSong (transport, n, inputPeak);

    // The history records in THRU and in bypass alike.
    const double songTempo = transport.tempo > 0.0 ? transport.tempo : fallbackTempoBpm;
    // The parameter is in milliseconds: 10 ms at 48000 Hz gives 480 samples.
    captureHistory.setTrackDelay (static_cast<int> (std::lround (rawValueAt (trackDelayIndex) * 0.001 * sampleRate)));
    captureHistory.push (buffer, getTotalNumInputChannels(), transport.playing, transport.position, songTempo,
                         transport.beatsPerBar);

    // In THRU the buffer is left as it came, so the input passes straight through. The voices are
    // reset once, on the first such block, because playerRunning is false afterwards.
    if (thruOn.load())
    {
        previewOn = false;

        if (playerRunning.load())
        {
            mainPlayer.resetVoices();
            playerRunning = false;
        }

        lastPosition = restartMarker;
        return;
    }

    if (scratchBuffer.getNumSamples() < n)
        scratchBuffer.setSize (2, n, false, false, true);

    // Only real input channels are the track.
    const int trackChannels = std::min ({ 2, getTotalNumInputChannels(), buffer.getNumChannels() });

    // The scratch buffer now holds the track, with silence in a missing channel, and stays the dry
    // side of the blend unless the loop replaces it below.
    for (int channel = 0; channel < 2; ++channel)
    {
        if (channel < trackChannels)
            scratchBuffer.copyFrom (channel, 0, buffer, channel, 0, n);
        else
            scratchBuffer.clear (channel, 0, n);
    }

    buffer.clear();
    // Cleared before the pattern is played, so a true value below can only come from this block
    // and not from an earlier one.
    loopPlayerValid = false;
    playPatternBlock (buffer, 0, n, transport);

    const bool liteThru = liteEdition && liteThruOn.load();
    // In the lite edition's THRU the target is 0, all dry signal, and it is reached through the
    // same ramp as a turn of MIX, so switching does not click.
    mixSmoother.setTargetValue (liteThru ? 0.0f : rawValueAt (mixIndex) / 100.0f);
    const bool blending = mixSmoother.isSmoothing() || mixSmoother.getTargetValue() < fullMixTarget;

    if (blending && ! mixWithTrack.load())
    {
        // MIX works against the loop here, so the track copy is dropped. Without a valid loop
        // position the dry side stays silent.
        scratchBuffer.clear (0, n);

        if (loopPlayerValid && audioLoop != nullptr && audioSliceMap != nullptr)
        {
            renderOriginalLoop (n);
            // Where the next block should begin if the song runs on; renderOriginalLoop compares
            // the real position with it to find jumps.
            loopPlayerLastPosition = loopPlayerPosition + n * beatsPerSample;
        }
        else
        {
            if (loopPlayerLastPosition != restartMarker)
                loopPlayer.resetVoices();

            loopPlayerLastPosition = restartMarker;
        }
    }
    else
    {
        // The loop is not being rendered, so its position goes stale. The marker makes its next
        // use start with fresh voices.
        loopPlayerLastPosition = restartMarker;
    }

    if (blending)
        blendWithScratch (buffer, n);
}

// Without a play head or a position the transport keeps its default values. A tempo of 0 means
// that the host gave none, and NaN or infinite figures are replaced by 0 so they cannot reach the
// beat arithmetic.
QuorblixProcessor::SongTransport QuorblixProcessor::readHostTransport() const noexcept
{
    SongTransport transport;
    auto* head = getPlayHead();

    if (head == nullptr)
        return transport;

    const auto position = head->getPosition();

    if (! position.hasValue())
        return transport;

    const auto bpm = finiteOr (position->getBpm().orFallback (0.0), 0.0);
    transport.tempo = bpm > 0.0 ? bpm : 0.0;

    if (const auto ppq = position->getPpqPosition())
    {
        transport.position = finiteOr (*ppq, 0.0);
        transport.positionInBeats = true;
    }
    else if (const auto seconds = position->getTimeInSeconds())
    {
        transport.timeSeconds = finiteOr (*seconds, 0.0);
        transport.positionFromSeconds = true;
        // Seconds become beats through the tempo: 2 seconds at 90 BPM is 90 * 2 / 60 = 3 beats.
        transport.position = (transport.tempo > 0.0 ? transport.tempo : fallbackTempoBpm) * transport.timeSeconds / 60.0;
    }

    transport.playing = position->getIsPlaying();

    if (const auto signature = position->getTimeSignature())
        if (signature->numerator > 0 && signature->denominator > 0)
            transport.beatsPerBar = signature->numerator * 4.0 / signature->denominator;

    return transport;
}

// Measures the tempo from how far the song moved over the previous block, for hosts that give a
// beat position but no tempo. It needs one earlier block, and it forgets everything when the song
// stops or a real tempo arrives.
void QuorblixProcessor::takeTempoFromMoves (SongTransport& transport, int numSamples) noexcept
{
    if (transport.tempo > 0.0 || ! transport.positionInBeats || ! transport.playing)
    {
        movesFromSamples = 0;
        movedTempo = 0.0;
        heldTempo = 0.0;
        return;
    }

    // Played against a tempo of our own, the song would drift from the pattern block by block.
    // A move that doesn't follow from the last one (a jump, the host's loop coming round) tells no
    // tempo: the song keeps the one measured before, and the next block measures afresh. Only the
    // first block after a start has nothing to go by.
    if (movesFromSamples > 0)
    {
        const double moved = transport.position - movesFromPosition;
        // The distance between two block starts belongs to the earlier block's length: 0.02 beats
        // over 480 samples at 48000 Hz is 0.02 * 60 * 48000 / 480 = 120 BPM.
        const double tempo = moved * 60.0 * sampleRate / movesFromSamples;
        // With a measured tempo, the move must match what that tempo predicts. Without one, any
        // tempo within the allowed range is accepted; a jump back gives a negative tempo and
        // fails.
        const bool follows = movedTempo > 0.0 ? std::abs (moved - movesFromSamples * movedTempo / 60.0 / sampleRate) <= restartToleranceBeats
                                              : tempo >= lowestMovedTempoBpm && tempo <= highestMovedTempoBpm;
        movedTempo = follows ? tempo : 0.0;

        if (follows)
            heldTempo = tempo;
    }

    // After a jump movedTempo is 0, but heldTempo still carries the last good measurement and
    // bridges the block.
    if (heldTempo > 0.0)
    {
        transport.tempo = heldTempo;
        transport.tempoFromMoves = true;
    }

    movesFromPosition = transport.position;
    movesFromSamples = numSamples;
}

// Compares this block's position with where the last one should have led, and notes loop wraps,
// jumps and runs of sound. Events are stamped with songBeatCounter, which advances only while
// playing and does not go back when the song does.
void QuorblixProcessor::followSong (const SongTransport& transport, int numSamples, float inputPeak) noexcept
{
    const double tempo = transport.tempo > 0.0 ? transport.tempo : fallbackTempoBpm;
    const double bar = transport.beatsPerBar > 0.0 ? transport.beatsPerBar : defaultBeatsPerBar;
    const double position = transport.position;

    if (transport.playing)
    {
        const double beats = numSamples * tempo / 60.0 / sampleRate;
        const double start = songBeatCounter.load();
        songBeatCounter = start + beats;
        blockEndPosition = position + beats;

        // A negative expected position means there is nothing to compare with, as after a stop.
        const bool followed = wasPlaying && expectedPosition >= 0.0;

        // A move back by whole bars is the host's loop coming round.
        if (followed && position < expectedPosition - wrapToleranceBeats)
        {
            // Expected 16, found 8, in 4/4: back is 8 beats, exactly 2 bars, so it counts as a
            // wrap. Had the song gone back 7 beats, the nearest whole number of bars would be a
            // beat away and it would not.
            const double back = expectedPosition - position;
            const double bars = std::round (back / bar);

            if (bars >= 1.0 && std::abs (back - bars * bar) < wrapToleranceBeats)
            {
                // The place within the bar where the loop starts again. Anything within the
                // tolerance of a bar line, on either side, is taken as the line itself.
                double offset = position - std::floor (position / bar + barPhaseEpsilon) * bar;

                if (offset < wrapToleranceBeats || offset > bar - wrapToleranceBeats)
                    offset = 0.0;

                wrapBars = static_cast<int> (bars);
                wrapBeat = start;
                wrapOffset = offset;
                wrapCount.fetch_add (1);
            }
        }

        if (! wasPlaying)
            playStartBeat = start;

        // Only moves that change the place in the bar count as jumps. In 4/4, going from an
        // expected 10 to 13 is 3 beats, one short of a bar, and counts with a jumpOffset of 2;
        // going from 10 to 18 is two whole bars and does not.
        if (followed && std::abs (position - expectedPosition) > jumpToleranceBeats)
        {
            const double moved = position - expectedPosition;

            if (std::abs (moved / bar - std::round (moved / bar)) * bar > jumpToleranceBeats)
            {
                jumpBeat = start;
                jumpOffset = expectedPosition - std::floor (expectedPosition / bar + barPhaseEpsilon) * bar;
                jumpCount.fetch_add (1);
            }
        }

        // A block counted at a stand-in tempo tells nothing of where the song goes next.
        expectedPosition = transport.positionInBeats && transport.tempo <= 0.0 ? -1.0 : position + beats;

        if (inputPeak > soundPeak)
        {
            // If sound last ended at beat 8, a loud block at 8.5 extends the same run, while one
            // at 9.5 starts a new one.
            if (soundEndBeat.load() < start - soundGapBeats)
                soundStartBeat = start;

            soundEndBeat = start + beats;
        }
    }
    else
    {
        blockEndPosition = position;
        expectedPosition = -1.0;
    }

    // Once the track has been heard, MIX blends with it unless the user chose otherwise.
    if (! mixWithTrack.load() && ! mixWithPinned.load() && getTotalNumInputChannels() > 0)
    {
        // Loud blocks add up even with silence between them; at 48000 Hz, 4800 samples' worth is
        // enough to switch.
        if (inputPeak > mixSwitchPeak)
            soundSeconds += numSamples / sampleRate;

        if (soundSeconds >= mixSwitchSeconds)
            mixWithTrack = true;
    }

    // Stopping the song stops Preview; starting it does not.
    if (wasPlaying && ! transport.playing)
        previewOn = false;

    wasPlaying = transport.playing;
}

// Covers at most two channels that have real input behind them. With no inputs the result is 0, so
// the track never counts as sounding.
float QuorblixProcessor::getInputPeak (const juce::AudioBuffer<float>& buffer) const noexcept
{
    const int channels = std::min ({ getTotalNumInputChannels(), buffer.getNumChannels(), 2 });
    float peak = 0.0f;

    for (int channel = 0; channel < channels; ++channel)
        peak = std::max (peak, buffer.getMagnitude (channel, 0, buffer.getNumSamples()));

    return peak;
}

// Fills the scratch buffer with the loop for MIX to use as its dry side. The caller must have
// checked that audioLoop and audioSliceMap are not null.
void QuorblixProcessor::renderOriginalLoop (int numSamples) noexcept
{
    const auto& loopData = *audioLoop;
    const auto& map = *audioSliceMap;

    // The untouched loop at its own detected length, whatever length the pattern is stretched to.
    const double loopBeats = std::max (1, loopData.detectedBeats);
    const double mapBeats = map.lengthBeats;
    // Converts loop beats to map beats. With a 4-beat loop and an 8-beat map the scale is 2, so
    // song beat 5 is beat 1 of the loop and is rendered from map beat 2.
    const double scale = mapBeats / loopBeats;

    if (loopPlayerLastPosition == restartMarker || std::abs (loopPlayerPosition - loopPlayerLastPosition) > restartToleranceBeats)
        loopPlayer.resetVoices();

    loopPlayer.setTranspose (0.0f);

    for (int done = 0; done < numSamples;)
    {
        const double song = loopPlayerPosition + done * beatsPerSample;
        const double inLoop = song - std::floor (song / loopBeats) * loopBeats;
        // Each piece stops at the loop's end and the next starts again from its beginning. With
        // 0.01 beats left at 120 BPM and 48000 Hz, that is 240 samples. At least one sample is
        // rendered each time, so rounding at the seam cannot stall the loop.
        const double toEnd = std::ceil ((loopBeats - inLoop) / beatsPerSample);
        const int length = toEnd >= numSamples - done ? numSamples - done : std::max (1, static_cast<int> (toEnd));

        loopPlayer.renderPattern (scratchBuffer, done, length, inLoop * scale, beatsPerSample * scale, loopData, map);
        done += length;
    }
}

// The buffer holds the pattern (wet) and the scratch buffer the dry side; the result replaces the
// pattern. Steady gains are worked out once for the block, while a running ramp needs new ones for
// each sample.
void QuorblixProcessor::blendWithScratch (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    const int channels = std::min (2, buffer.getNumChannels());

    if (! mixSmoother.isSmoothing())
    {
        float dryGain = 0.0f;
        float wetGain = 0.0f;
        mixGains (mixSmoother.getTargetValue(), dryGain, wetGain);

        for (int channel = 0; channel < channels; ++channel)
        {
            auto* out = buffer.getWritePointer (channel);
            juce::FloatVectorOperations::multiply (out, wetGain, numSamples);
            juce::FloatVectorOperations::addWithMultiply (out, scratchBuffer.getReadPointer (channel), dryGain, numSamples);
        }

        return;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        float dryGain = 0.0f;
        float wetGain = 0.0f;
        // Taken once per sample, outside the channel loop, so both channels get the same gains and
        // the ramp keeps its length.
        mixGains (mixSmoother.getNextValue(), dryGain, wetGain);

        for (int channel = 0; channel < channels; ++channel)
        {
            auto* out = buffer.getWritePointer (channel);
            out[i] = dryGain * scratchBuffer.getSample (channel, i) + wetGain * out[i];
        }
    }
}

//==============================================================================
void QuorblixProcessor::setMixWithTrack (bool withTrack)
{
    // Pinned before the choice is stored: in the other order, followSong could find it still
    // unpinned and turn a choice of the loop back to the track.
    mixWithPinned = true;
    mixWithTrack = withTrack;
    mixShown = withTrack;
    LogWriter::writeLogLine (withTrack ? "MIX WITH TRACK (set by hand)" : "MIX WITH LOOP (set by hand)");
}

juce::String QuorblixProcessor::getPatternText() const
{
    return SliceEditText::writeSliceEdits (mainPlayer);
}

void QuorblixProcessor::reportNotANumber()
{
    // The exchange returns the old value, so only the first call after a bad block writes the
    // line, however often this is called.
    if (nanSeen.load() && ! nanReported.exchange (true))
        LogWriter::writeLogLine ("Sound was not a number (NaN) - that block was made silent and the loop started clean");
}

// The beat stamps count songBeats, not the host's position. The wrap and jump counts rise with
// each event, so a caller can tell a new one by a changed count.
QuorblixProcessor::SongTracking QuorblixProcessor::getSongTracking() const noexcept
{
    SongTracking tracking;
    tracking.blockCount = blockCounter.load();
    tracking.playing = hostPlaying.load();
    tracking.position = hostPosition.load();
    tracking.tempo = hostTempo.load();
    tracking.beatsPerBar = beatsPerBar.load();
    tracking.songBeats = songBeatCounter.load();
    tracking.blockEndPosition = blockEndPosition.load();
    tracking.playStartBeat = playStartBeat.load();
    tracking.wrapBeat = wrapBeat.load();
    tracking.wrapBars = wrapBars.load();
    tracking.wrapOffset = wrapOffset.load();
    tracking.wrapCount = wrapCount.load();
    tracking.jumpBeat = jumpBeat.load();
    tracking.jumpOffset = jumpOffset.load();
    tracking.jumpCount = jumpCount.load();
    tracking.soundStartBeat = soundStartBeat.load();
    tracking.soundEndBeat = soundEndBeat.load();
    return tracking;
}

float QuorblixProcessor::rawValueAt (std::size_t index) const noexcept
{
    const auto* raw = index < rawValues.size() ? rawValues[index] : nullptr;
    // Relaxed order is enough because the value stands alone and no other data is read on the
    // strength of it.
    return raw != nullptr ? raw->load (std::memory_order_relaxed) : 0.0f;
}
