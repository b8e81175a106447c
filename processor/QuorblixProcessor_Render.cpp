/*
 * Renders one pile slot to a stereo WAV offline and returns the file, or an empty File when a
 * check, the folder or a write fails. The render takes its own references to the loop and slice
 * map, then sets up a private player and drive from the slot's steps and the current settings.
 * Audio is made in blocks, each split into chunks where bars and fills are decided, then trimmed,
 * driven and written. The player, the drive and the fill generator carry state from block to
 * block, so the blocks must run in order.
 */
#include "engine/FillRoll.h"
#include "processor/DragWavRender.h"
#include "processor/LogWriter.h"
#include "processor/ParameterIds.h"
#include "processor/QuorblixProcessor.h"
#include "processor/TolmPileRules.h"
#include "processor/WavWriter.h"

#include <cmath>

namespace
{
constexpr double fallbackSampleRate = 48000.0;
constexpr int renderDriveChunkSamples = 512;
constexpr int renderBlockSamples = 8192; // rendered and written block by block, however long the loop
constexpr int renderChannels = 2;
// With the offset below this seeds the fill generator from the slot number, so slot 3 starts from
// 3 * 7919 + 17 = 23774 on every render.
constexpr juce::int64 fillSeedPrime = 7919;
constexpr juce::int64 fillSeedOffset = 17;
// Added before flooring, so a position that rounding left a hair under a bar line still counts as
// the new bar.
constexpr double positionEpsilon = 1.0e-9;
constexpr double beatsPerEngineBar = 4.0;
} // namespace

juce::File QuorblixProcessor::renderTolmToWav (const std::vector<int>& slotSteps, int slotNumber)
{
    LogWriter::logMove (LogWriter::formatLogText ("DRAG WAV: tolm %d", slotNumber));

    LoopData::Ptr renderLoop;
    SliceMap::Ptr renderMap;

    {
        // Both pointers are taken under one lock so they belong together; the references then keep
        // them alive while the long render runs unlocked.
        const juce::SpinLock::ScopedLockType lock (handOverLock);
        renderLoop = loop;
        renderMap = sliceMap;
    }

    if (renderLoop == nullptr || renderMap == nullptr || static_cast<int> (slotSteps.size()) != renderMap->getNumSlices())
        return {};

    const double playedTempo = renderTempo.load();
    const double tempo = playedTempo > 0.0 ? playedTempo : getLoopTempo (*renderLoop);
    const double rate = sampleRate > 0.0 ? sampleRate : fallbackSampleRate;
    // Beats per sample: 120 BPM at 48000 Hz gives 2 / 48000, so 4 beats last 96000 frames.
    const double bps = tempo / 60.0 / rate;
    const int fillEvery = getFillEveryBars();

    std::vector<FillRecord> fills;

    for (const auto& slot : pile)
    {
        // The steps must match as well as the number, so fills recorded for a different pattern
        // are not used.
        if (slot.number == slotNumber && slot.steps == slotSteps)
        {
            fills = slot.fills;
            break;
        }
    }

    const double loopBeats = renderMap->lengthBeats;
    const double renderBeats = DragWavRender::renderLengthBeats (loopBeats, fillEvery, static_cast<int> (fills.size()));
    const auto frames = static_cast<juce::int64> (std::llround (renderBeats / bps));

    if (! (bps > 0.0) || frames <= 0)
        return {};

    // The render's own player: the slot's steps with the playing pattern's slice edits and mutes.
    auto player = std::make_unique<PatternPlayer>();
    const int stepCount = static_cast<int> (slotSteps.size());
    player->prepare (rate);
    player->resetPattern (stepCount);

    for (int i = 0; i < std::min (stepCount, PatternPlayer::maxSteps); ++i)
    {
        const int packed = slotSteps[static_cast<size_t> (i)];
        player->setOrder (i, TolmPileRules::sliceOfStep (packed));
        player->setStepWord (i, TolmPileRules::wordOfStep (packed));
        player->setSliceMuted (i, mainPlayer.isSliceMuted (i));
        player->setSlicePitch (i, juce::jlimit (-12, 12, mainPlayer.getSlicePitch (i)));
        player->setSliceVolume (i, juce::jlimit (-24, 12, mainPlayer.getSliceVolume (i)));
        player->setNeverMask (i, mainPlayer.getNeverMask (i) & 0x1FFu);
    }

    player->setSwingUnit (cutIndexAudio.load() < CutMode::eighth ? 0.25 : 0.5);
    player->setSwing (juce::jlimit (0.5, 0.75, getRawValue (ParameterIds::swing) / 100.0));
    player->setTranspose (juce::jlimit (-24.0f, 24.0f, getRawValue (ParameterIds::transpose)));
    // Chaos up to 0.3 sends nothing; 0.65 gives 0.5 and 1.0 gives the full amount.
    player->getSendEffects().setAmount (juce::jlimit (0.0f, 1.0f, (getChaos() - 0.3f) / 0.7f));
    player->getSendEffects().setDelayFeedsReverb (isOn (ParameterIds::reverb));

    auto renderDrive = std::make_unique<DriveProcessor>();
    renderDrive->prepare (rate, renderDriveChunkSamples);
    const float driveAmount = getDriveAmount();
    // With the drive at zero its process call is skipped below, so there is no delay to make up
    // for.
    const int latency = driveAmount > 0.0f ? renderDrive->getLatency() : 0;
    const float trim = getTrimGain();

    auto folder = DragWavRender::getRendersFolder();

    if (! folder.createDirectory())
        return {};

    WavFileWriter writer;

    // Opened only after the checks above, so a refused render leaves no file.
    if (! writer.openUnderFreeName (folder, DragWavRender::renderFileBaseName (renderLoop->name, tempo, slotNumber, fillEvery != 0),
                                    renderChannels, rate))
        return {};

    // Two passes are rendered and the second is kept: it begins with the first pass's send tails
    // and fades, and DRIVE's delay is skipped so it starts on the song beat renderBeats.
    const juce::int64 total = latency + 2 * frames;
    const juce::int64 keepFrom = latency + frames;

    juce::AudioBuffer<float> block (renderChannels, renderBlockSamples);
    juce::Random fillGenerator (static_cast<juce::int64> (slotNumber) * fillSeedPrime + fillSeedOffset);
    auto workspace = std::make_unique<DiceWorkspace>();
    const auto effects = getEffectSet();
    int lastBar = noFillBar;

    for (juce::int64 done = 0; done < total;)
    {
        const int length = static_cast<int> (std::min<juce::int64> (renderBlockSamples, total - done));
        block.clear();

        for (int i = 0; i < length;)
        {
            // Computed from the sample count rather than summed up, so rounding errors don't build
            // up over a long render.
            const double song = static_cast<double> (done + i) * bps;

            if (fillEvery != 0)
            {
                const int bar = static_cast<int> (std::floor (song / beatsPerEngineBar + positionEpsilon));

                // A bar may span several chunks and blocks; its fill is chosen just once.
                if (bar != lastBar)
                {
                    lastBar = bar;
                    const auto plan = pickFill (bar, loopBeats, fillGenerator);

                    if (! plan.valid)
                    {
                        player->clearFill();
                    }
                    else
                    {
                        FillRecord fill { plan.chaos, plan.transpose, plan.seed };

                        if (! fills.empty())
                        {
                            const auto group = beatsPerEngineBar * fillEvery;
                            // The remainder gives both passes the same fills: with 32 beats and a
                            // fill every 4 bars, bars 7 and 15 both fall on beat 28 and take index
                            // 1.
                            const auto index = static_cast<size_t> (std::floor (std::fmod (beatsPerEngineBar * bar, renderBeats) / group + positionEpsilon));
                            fill = fills[index % fills.size()];
                        }

                        rollFill (*player, plan.startBeat, plan.endBeat, plan.barStartBeat, fill.chaos,
                                  static_cast<std::uint32_t> (fill.seed), renderMap, effects, fill.transpose, *workspace);
                    }
                }
            }

            // The loop advances by this length alone, so a chunk must hold at least one sample.
            const auto chunk = nextChunk (song, loopBeats, bps, length - i);
            player->renderPattern (block, i, chunk.length, chunk.positionInLoop, bps, *renderLoop, *renderMap);
            i += chunk.length;
        }

        block.applyGain (0, length, trim);

        // Runs on the unwritten first pass too, so its delay is already filled when the kept part
        // begins.
        if (driveAmount > 0.0f)
            renderDrive->process (block, length, driveAmount);

        // With keepFrom at 96064, the block from 90112 to 98304 skips 5952 samples and writes
        // 2240; earlier blocks write nothing.
        const juce::int64 from = std::max (done, keepFrom);
        const juce::int64 to = done + length;

        if (to > from && ! writer.write (block, static_cast<int> (from - done), static_cast<int> (to - from)))
            return {};

        done += length;
    }

    return writer.finish() ? writer.getFile() : juce::File();
}
