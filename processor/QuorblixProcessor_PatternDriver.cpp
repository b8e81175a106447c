#include "engine/FillRoll.h"
#include "engine/PatternRoll.h"
#include "processor/ParameterIds.h"
#include "processor/QuorblixProcessor.h"

#include <cmath>

namespace
{
constexpr double engineBarBeats = 4.0; // a bar of the pattern engine, whatever the host's metre
constexpr double positionEpsilon = 1.0e-9;
constexpr double minimumLoopBeats = 0.25;
constexpr double msTimesBpmToBeats = 0.001 / 60.0;
constexpr int maxTableSteps = PatternPlayer::maxSteps;
constexpr int fillEveryChoices[] = { 0, 1, 2, 4, 8 };
constexpr double fillLengthBeats[] = { 1.0, 2.0, 4.0 };
constexpr int fillSeedPrime = 7919;
constexpr int fillSeedOffset = 17;
constexpr int maxTransposeDraws = 20;
constexpr float minFillTransposeDistance = 1.5f;
constexpr float maxTransposeSemitones = 24.0f;

// The next automatic re-roll is made this far into the pass before it: late enough that little
// is likely to change before it plays, away from the pass's start and its bar lines and beats.
constexpr double rollAheadShare = 0.5;
constexpr double rollAheadOffsetBeats = 0.125;
constexpr int abandonedRoll = rollPassCount + 1; // neither under way nor ready, until the next pass

// Bars far beyond any song are held here, so bar arithmetic stays in int.
constexpr double maxBarIndex = 1.0e8;

double floorMod (double value, double modulus) noexcept
{
    return value - std::floor (value / modulus) * modulus;
}

int barIndexAt (double beat) noexcept
{
    return static_cast<int> (juce::jlimit (-maxBarIndex, maxBarIndex, std::floor (beat / engineBarBeats + positionEpsilon)));
}

// A sample count from a possibly huge or infinite double, at least 1 and at most limit.
int samplesWithin (double samples, int limit) noexcept
{
    if (! (samples < limit))
        return limit;

    return std::max (1, static_cast<int> (samples));
}

double unitDraw (juce::Random& generator) noexcept
{
    return static_cast<juce::uint32> (generator.nextInt()) / 4294967296.0;
}
} // namespace

//==============================================================================
QuorblixProcessor::Chunk QuorblixProcessor::nextChunk (double position, double loopBeats, double beatsPerSampleNow,
                                                       int remaining) noexcept
{
    Chunk chunk;
    chunk.positionInLoop = std::max (0.0, position - std::floor (position / loopBeats + positionEpsilon) * loopBeats);

    const double toEnd = std::ceil ((loopBeats - chunk.positionInLoop) / beatsPerSampleNow);
    const double nextBar = (std::floor (position / engineBarBeats + positionEpsilon) + 1.0) * engineBarBeats;
    const double toBar = std::max (1.0, std::ceil ((nextBar - position) / beatsPerSampleNow - positionEpsilon));

    chunk.samplesToLoopEnd = samplesWithin (toEnd, std::numeric_limits<int>::max());
    chunk.length = samplesWithin (std::min (toBar, toEnd), std::max (1, remaining));
    return chunk;
}

double QuorblixProcessor::passIndex (double position, double loopBeats) noexcept
{
    return std::floor (position / loopBeats + positionEpsilon);
}

int QuorblixProcessor::passesPerChange (float chaos, double loopBeats) noexcept
{
    // About every 16 beats at low CHAOS, 8 in the middle and 4 at high CHAOS, in whole passes.
    const double barsPerChange = chaos < 0.35f ? 4.0 : chaos < 0.7f ? 2.0
                                                                    : 1.0;
    return std::max (1, static_cast<int> (std::lround (barsPerChange * engineBarBeats / std::max (loopBeats, minimumLoopBeats))));
}

bool QuorblixProcessor::isFillBar (int barIndex, int fillEveryBars) noexcept
{
    if (fillEveryBars <= 0)
        return false;

    // Floor modulo: bars before the song's start count the same way.
    const int inGroup = ((barIndex % fillEveryBars) + fillEveryBars) % fillEveryBars;
    return inGroup + 1 == fillEveryBars;
}

int QuorblixProcessor::getFillEveryBars() const noexcept
{
    const auto index = juce::jlimit (0, 4, static_cast<int> (std::lround (getRawValue (ParameterIds::fillEvery))));
    return fillEveryChoices[index];
}

QuorblixProcessor::FillPlan QuorblixProcessor::pickFill (int barIndex, double loopBeats, juce::Random& generator) const noexcept
{
    FillPlan plan;

    if (! isFillBar (barIndex, getFillEveryBars()) || ! (loopBeats > 0.0))
        return plan;

    const auto lengthIndex = juce::jlimit (0, 2, static_cast<int> (std::lround (getRawValue (ParameterIds::fillLength))));
    const double length = std::min (fillLengthBeats[lengthIndex], loopBeats);

    const double lowest = std::max (0.6, (getChaos() + 1.0) / 2.0);
    plan.chaos = static_cast<float> (lowest + (1.0 - lowest) * unitDraw (generator));

    double end = floorMod ((barIndex + 1.0) * engineBarBeats, loopBeats);

    if (end < positionEpsilon)
        end = loopBeats;

    plan.endBeat = end;
    plan.startBeat = floorMod (end - length + loopBeats, loopBeats);
    plan.barStartBeat = floorMod (barIndex * engineBarBeats, loopBeats);

    // A fill stands out from the loop's pitch by at least 1.5 semitones when the draws allow it.
    const float loopTranspose = getRawValue (ParameterIds::transpose);
    float transpose = loopTranspose;

    if (isOn (ParameterIds::pitch))
    {
        for (int draw = 0; draw < maxTransposeDraws && std::abs (transpose - loopTranspose) < minFillTransposeDistance; ++draw)
        {
            const auto value = static_cast<juce::uint64> (static_cast<juce::uint32> (generator.nextInt()));
            transpose = static_cast<float> (static_cast<int> ((value * 25u) >> 32) - 12);
        }
    }

    plan.transpose = transpose;
    plan.seed = generator.nextInt();
    plan.valid = true;
    return plan;
}

juce::String QuorblixProcessor::getKeepText() const
{
    if (isOn (ParameterIds::keep))
        return "Held";

    const auto map = getSliceMap();

    if (map == nullptr)
        return "New every bar";

    const double beats = passesPerChange (getChaos(), map->lengthBeats) * map->lengthBeats;
    const double bars = beats / engineBarBeats;
    constexpr double wholeTolerance = 1.0e-6;

    if (std::abs (bars - std::round (bars)) < wholeTolerance)
    {
        const auto whole = static_cast<int> (std::lround (bars));
        return whole == 1 ? juce::String ("New every bar") : "New every " + juce::String (whole) + " bars";
    }

    if (std::abs (beats - std::round (beats)) < wholeTolerance)
    {
        const auto whole = static_cast<int> (std::lround (beats));
        return whole == 1 ? juce::String ("New every beat") : "New every " + juce::String (whole) + " beats";
    }

    return "New every pass";
}

//==============================================================================
void QuorblixProcessor::playPatternBlock (juce::AudioBuffer<float>& buffer, int startSample, int numSamples,
                                          const SongTransport& transport) noexcept
{
    if (audioLoop == nullptr || audioSliceMap == nullptr)
        return;

    if (fullyBypassed)
    {
        if (playerRunning.load())
        {
            mainPlayer.resetVoices();
            playerRunning = false;
        }

        lastPosition = restartMarker;
        return;
    }

    const auto& loopData = *audioLoop;
    const auto& map = *audioSliceMap;
    const bool preview = previewOn.load();

    double tempo = transport.tempo;

    // The first tempo the song's moves give corrects a block played at the loop's tempo for want
    // of the host's, without a restart.
    const bool correctsGuess = renderTempoGuessed && transport.tempoFromMoves;
    renderTempoGuessed = transport.playing && tempo <= 0.0;

    if (tempo <= 0.0 || (preview && ! transport.playing))
        tempo = getLoopTempo (loopData);

    renderTempo = tempo;
    const double bps = tempo / 60.0 / sampleRate;

    if (preview != previewWasOn)
    {
        previewWasOn = preview;
        mainPlayer.resetVoices();
        lastPosition = restartMarker;
    }

    // Preview plays the loop in its own order.
    mainPlayer.setPlainMode (preview);
    mainPlayer.setSwingUnit (cutIndexAudio.load() < CutMode::eighth ? 0.25 : 0.5);
    mainPlayer.setSwing (juce::jlimit (0.5, 0.75, getRawValue (ParameterIds::swing) / 100.0));
    mainPlayer.setTranspose (juce::jlimit (-maxTransposeSemitones, maxTransposeSemitones, getRawValue (ParameterIds::transpose)));
    mainPlayer.getSendEffects().setAmount (juce::jlimit (0.0f, 1.0f, (getChaos() - 0.3f) / 0.7f));
    mainPlayer.getSendEffects().setDelayFeedsReverb (isOn (ParameterIds::reverb));

    // DRIVE handles only stereo; in a mono layout it never runs, so nothing is played ahead for it.
    const bool driveRuns = ! preview && buffer.getNumChannels() >= 2;
    double position = 0.0;
    double shift = 0.0;

    if (! transport.playing && ! preview)
    {
        if (playerRunning.load())
        {
            mainPlayer.resetVoices();
            playerRunning = false;
            lastPosition = restartMarker;
        }

        previewClock = 0.0;
        return;
    }

    if (! transport.playing)
    {
        position = previewClock;
        previewClock += numSamples * bps;
    }
    else
    {
        // With no tempo from the host, a position from its seconds is counted at the tempo the
        // pattern plays at, so the two agree from block to block.
        const double songPosition = transport.positionFromSeconds && transport.tempo <= 0.0
                                        ? transport.timeSeconds * tempo / 60.0
                                        : transport.position;

        position = songPosition - getRawValue (ParameterIds::trackDelay) * tempo * msTimesBpmToBeats;

        // Played ahead by DRIVE's delay, so the output lines up with the host.
        if (driveRuns)
        {
            shift = drive.getLatency() * bps;
            position += shift;
        }

        previewClock = 0.0;
    }

    playerRunning = true;
    loopPlayerValid = true;
    loopPlayerPosition = position - shift; // the untouched loop does not go through DRIVE
    beatsPerSample = bps;

    const double loopBeats = map.lengthBeats;

    if (! (loopBeats > 0.0) || ! (bps > 0.0))
        return;

    if (lastPosition == restartMarker || (std::abs (position - lastPosition) > restartToleranceBeats && ! correctsGuess))
    {
        mainPlayer.resetVoices();
        drive.reset();
        lastFillBar = noFillBar;
        pendingFillWaiting = false;
        currentPass = passIndex (position, loopBeats);

        const int latency = drive.getLatency();

        if (driveRuns && latency > 0 && latency <= preRollBuffer.getNumSamples())
            preRollDrive (position, loopBeats, bps, latency);
    }

    const bool autoRolls = ! preview && ! liteEdition;
    double lastChunkInLoop = 0.0;

    for (int done = 0; done < numSamples;)
    {
        const double at = position + done * bps;
        const double pass = passIndex (at, loopBeats);

        if (pass != currentPass)
        {
            currentPass = pass;

            if (autoRolls && ! isOn (ParameterIds::keep))
                rollOnPass (loopBeats);
        }

        if (! preview)
            scheduleFill (at, loopBeats);

        const auto chunk = nextChunk (at, loopBeats, bps, numSamples - done);
        mainPlayer.renderPattern (buffer, startSample + done, chunk.length, chunk.positionInLoop, bps, loopData, map);
        passPlayedFillOn();
        lastChunkInLoop = chunk.positionInLoop;

        done += chunk.length;
    }

    if (autoRolls)
        rollAhead (lastChunkInLoop, loopBeats);

    lastPosition = position + numSamples * bps;
    applyTrim (buffer, startSample, numSamples);

    if (! preview)
        drive.process (buffer, numSamples, getDriveAmount());
}

void QuorblixProcessor::preRollDrive (double position, double loopBeats, double bps, int latency) noexcept
{
    // DRIVE's delay line is filled with the music just before the restart point, so the first
    // output samples are not a delayed silence.
    preRollBuffer.clear();
    const double start = floorMod (position - latency * bps, loopBeats);
    mainPlayer.renderPattern (preRollBuffer, 0, latency, start, bps, *audioLoop, *audioSliceMap);
    preRollBuffer.applyGain (0, latency, trimSmoother.getCurrentValue());
    drive.process (preRollBuffer, latency, getDriveAmount());
}

void QuorblixProcessor::rollOnPass (double loopBeats) noexcept
{
    const int passes = passCounter.fetch_add (1) + 1;

    if (passes < passesPerChange (getChaos(), loopBeats))
        return;

    passCounter = 0;

    if (audioTablesMatchSliceMap())
    {
        rollDiceOnAudioThread();
        bumpChangeCounter();
    }
}

bool QuorblixProcessor::audioTablesMatchSliceMap() const noexcept
{
    // Right after a publication the tables may already be the new map's while this thread still
    // plays the old one; a roll then would mix the two.
    return audioSliceMap != nullptr && mainPlayer.getStepCount() == audioSliceMap->getNumSlices();
}

void QuorblixProcessor::rollDiceOnAudioThread() noexcept
{
    const auto seed = nextRollSeed();
    const float chaos = getChaos();
    const bool groove = isOn (ParameterIds::groove);
    const auto effects = getEffectSet();

    auto& tables = audioDiceWorkspace.tables;
    tables.readFrom (mainPlayer);

    const auto& ahead = aheadRoll;
    const bool aheadHolds = ahead.passesRun == rollPassCount && ahead.seed == seed && ahead.chaos == chaos
                            && ahead.groove == groove && ahead.effects == effects && ahead.map == audioSliceMap.get()
                            && ahead.mapVersion == audioSliceMap->version && tables.sameAs (aheadRollInputs);
    aheadRoll.passesRun = AheadRoll::notUnderWay;

    if (! aheadHolds)
        prepareRoll (tables, chaos, seed, audioSliceMap.get(), groove, effects, audioDiceWorkspace);

    // Odd while the tables are being written: the pile does not file a pattern meanwhile.
    audioRollSequence.fetch_add (1, std::memory_order_acq_rel);
    commitRoll (mainPlayer, aheadHolds ? aheadRollWorkspace.tables : tables);
    audioRollSequence.fetch_add (1, std::memory_order_release);
}

void QuorblixProcessor::rollAhead (double positionInLoop, double loopBeats) noexcept
{
    auto& ahead = aheadRoll;

    if (ahead.passesRun != AheadRoll::notUnderWay && ahead.pass == currentPass)
    {
        // A new slice map meanwhile: the old one may be gone, and the roll is of no use.
        if (ahead.map != audioSliceMap.get() || ahead.mapVersion != audioSliceMap->version)
            ahead.passesRun = abandonedRoll;

        // One pass per block, so no block carries a whole roll.
        if (ahead.passesRun < rollPassCount)
            runRollPass (ahead.passesRun++, ahead.chaos, ahead.seed, ahead.map, ahead.groove, ahead.effects,
                         aheadRollWorkspace);

        return;
    }

    if (positionInLoop < rollAheadShare * loopBeats + std::min (rollAheadOffsetBeats, 0.25 * loopBeats))
        return;

    // Only the pass before a re-roll makes one; the checks at the pass decide whether it plays.
    const float chaos = getChaos();

    if (isOn (ParameterIds::keep) || ! audioTablesMatchSliceMap()
        || passCounter.load() + 1 < passesPerChange (chaos, loopBeats))
        return;

    ahead = { 0, currentPass, peekRollSeed(), chaos, isOn (ParameterIds::groove), getEffectSet(), audioSliceMap.get(),
              audioSliceMap->version };
    aheadRollInputs.readFrom (mainPlayer);
    aheadRollWorkspace.tables = aheadRollInputs;
}

void QuorblixProcessor::scheduleFill (double position, double loopBeats) noexcept
{
    const int bar = barIndexAt (position);

    if (! isFillBar (bar, getFillEveryBars()))
    {
        if (lastFillBar != noFillBar)
        {
            mainPlayer.clearFill();
            lastFillBar = noFillBar;
            fillChaosShown = 0.0f;
            pendingFillWaiting = false;
        }

        return;
    }

    // Tried again at the next chunk once the tables belong to this thread's slice map.
    if (bar == lastFillBar || ! audioTablesMatchSliceMap())
        return;

    lastFillBar = bar;
    const int generation = mainPlayer.getRollGeneration();

    // The LITE edition's fills repeat with their pattern.
    juce::Random patternGenerator (static_cast<juce::int64> (generation) * fillSeedPrime + fillSeedOffset);
    const auto plan = pickFill (bar, loopBeats, liteEdition ? patternGenerator : fillRandom);

    if (! plan.valid)
        return;

    float chaos = plan.chaos;
    float transpose = plan.transpose;
    int seed = plan.seed;

    if (replayRestart.exchange (false))
        replayIndex = 0;

    // Read once: a bring-back may clear it meanwhile.
    const int replayCount = replayFillCount.load (std::memory_order_acquire);

    if (replayCount > 0 && generation == replayPatternId.load (std::memory_order_acquire))
    {
        const auto k = static_cast<size_t> (replayIndex % replayCount);
        chaos = replayChaos[k].load (std::memory_order_relaxed);
        transpose = replayTranspose[k].load (std::memory_order_relaxed);
        seed = replaySeed[k].load (std::memory_order_relaxed);
        replayIndex = static_cast<int> (k) + 1;
    }
    else
    {
        pendingFill = { { chaos, transpose, seed }, generation };
        pendingFillWaiting = true;
    }

    rollFill (mainPlayer, plan.startBeat, plan.endBeat, plan.barStartBeat, chaos, static_cast<std::uint32_t> (seed),
              audioSliceMap, getEffectSet(), transpose, audioDiceWorkspace);

    fillChaosShown = chaos;
    fillTransposeShown = transpose;
}

void QuorblixProcessor::passPlayedFillOn() noexcept
{
    if (! pendingFillWaiting)
        return;

    const int step = mainPlayer.getPublishedStep();

    if (step < 0 || step >= maxTableSteps || ! mainPlayer.isStepInFill (step))
        return;

    pendingFillWaiting = false;

    // A full queue (31 waiting) drops the fill: it is not remembered.
    if (fillFifo.getFreeSpace() < 1)
        return;

    int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
    fillFifo.prepareToWrite (1, start1, size1, start2, size2);

    if (size1 > 0)
        fillSlots[static_cast<size_t> (start1)] = pendingFill;
    else if (size2 > 0)
        fillSlots[static_cast<size_t> (start2)] = pendingFill;

    fillFifo.finishedWrite (size1 + size2);
}

void QuorblixProcessor::applyTrim (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept
{
    trimSmoother.setTargetValue (getTrimGain());

    if (! trimSmoother.isSmoothing())
    {
        buffer.applyGain (startSample, numSamples, trimSmoother.getTargetValue());
        return;
    }

    for (int i = startSample; i < startSample + numSamples; ++i)
    {
        const float gain = trimSmoother.getNextValue();

        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            buffer.getWritePointer (channel)[i] *= gain;
    }
}
