/*
 * Runs one PatternPlayer from three threads at once and passes if the audio stays finite and
 * bounded and the published values stay in range. The audio thread sets the length of the run:
 * after 2500 blocks it raises a flag that ends the loops of the editor and message threads. The
 * threads share the player, two unchanging pairs of loop and map, and a few atomics. Failures are
 * counted during the run and checked after both joins.
 */
#include "PatternPlayerFixtures.h"

#include "engine/DiceWorkspace.h"
#include "engine/FillRoll.h"
#include "engine/PatternRoll.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace PlayerFixtures;

namespace
{
EffectSet allEffects()
{
    EffectSet set;
    set.reverse = set.pitch = set.pan = set.filter = set.stutter = set.volume = set.reverb = set.delay = 1;
    return set;
}

// Meant to run under ThreadSanitizer (and AddressSanitizer): the message thread rolls and edits the
// tables, the audio thread renders, re-rolls fills and resets, an editor reads what is published.
// Tables and maps disagree on purpose: new tables can reach the player before their map does.
TEST (PatternPlayerStress, RollsAndEditsWhileRendering)
{
    constexpr int perBeat = 24000; // 120 BPM at 48 kHz
    // Loops and maps are paired by index and must stay in the same order. The second pair has five
    // slices over two beats, 0.4 beat each, against quarter-beat slices in the first.
    const LoopData loops[] = { makeNoiseLoop (4, perBeat), makeNoiseLoop (2, perBeat, sampleRate, 8) };
    const SliceMap::Ptr maps[] = {
        share (makeGridMap (loops[0], 16, {}, { 1, 3, 2, 3, 1, 3, 2, 3, 1, 3, 2, 3, 1, 0, 2, 0 })),
        share (makeGridMap (loops[1], 5, {}, { 1, 0, 2, 4, 2 })),
    };

    PatternPlayer player;
    player.prepare (sampleRate);
    player.resetPattern (maps[0]->getNumSlices());

    std::atomic<int> installed { 0 }; // the map the message thread rolls for
    std::atomic<bool> finished { false };
    std::atomic<int> badBlocks { 0 };
    std::atomic<int> badPublished { 0 };

    std::thread audio ([&]
                       {
        DiceWorkspace workspace;
        juce::AudioBuffer<float> out (2, 128);
        const double bps = 1.0 / perBeat;
        double songBeat = 0.0;
        juce::Random random (17);

        for (int block = 0; block < 2500; ++block)
        {
            // The renderer takes over a newly installed map only now and then, as a hand-over would.
            const int current = (block / 97) % 2 == 0 ? 0 : installed.load();
            // Blocks 0 to 96 use map 0, blocks 97 to 193 whatever is installed at that moment, and
            // so on in turn. The array outlives the thread, so no map is released here.
            const auto& map = maps[current];

            player.setSwing (block % 300 < 150 ? 0.5 : 0.62);
            player.setSwingUnit (0.25);
            player.getSendEffects().setAmount ((float) (block % 10) / 10.0f);

            if (block % 53 == 0)
                rollFill (player, 3.0, 4.0, 0.0, 0.8, (std::uint32_t) block, map, allEffects(), -7.0f, workspace);

            if (block % 211 == 0)
                player.resetVoices();

            // The jump is up to four beats either way. At block 399 the song is near beat 2.1, so
            // rendering may go on from a negative beat.
            if (block % 400 == 399)
                songBeat += random.nextDouble() * 8.0 - 4.0;   // a song jump

            out.clear();
            player.renderPattern (out, 0, 128, songBeat, bps, loops[current], *map);
            songBeat += 128 * bps;

            if (! allFinite (out) || out.getMagnitude (0, 128) > 20.0f)
                ++badBlocks;
        }

        finished = true; });

    std::thread editor ([&]
                        {
        while (! finished)
        {
            const int step = player.getPublishedStep();
            const int slice = player.getPublishedSlice();
            const double position = player.getPublishedPosition();

            // -1 means nothing is playing and 255 is the last table entry. The three values are
            // read one by one and may come from different blocks, so they are not compared with
            // each other.
            if (step < -1 || step > 255 || slice < -1 || slice > 255 || ! std::isfinite (position))
                ++badPublished;

            (void) player.isInFill();
            (void) player.getOrder (step);
            std::this_thread::yield();
        } });

    // The message thread: rolls, edits, installs maps.
    juce::Random random (23);
    std::uint32_t seed = 1;

    while (! finished)
    {
        const int map = installed.load();

        switch (random.nextInt (12))
        {
            case 0:
            {
                const int next = random.nextInt (2);
                // The map index changes before the tables are reset, so the audio thread can meet
                // the new map with the old tables.
                installed = next;
                player.resetPattern (maps[next]->getNumSlices());
                break;
            }
            case 1:
            case 2:
                // The seed is raised before the multiplication, and the odd factor keeps the
                // products distinct until the counter wraps.
                rollPattern (player, random.nextFloat(), ++seed * 0x9E3779B1u, maps[map], random.nextBool(), allEffects());
                break;
            case 3:
                // The upper bound is exclusive, so index and value both run from -4 to 299 and can
                // miss the table at either end.
                player.setOrder (random.nextInt ({ -4, 300 }), random.nextInt ({ -4, 300 }));
                break;
            case 4:
                player.setStepWord (random.nextInt (256), (StepWord) random.nextInt() & StepBits::used);
                break;
            case 5:
                player.setSliceMuted (random.nextInt (20), random.nextInt (3) == 0);
                break;
            case 6:
                player.setSlicePitch (random.nextInt (20), random.nextInt ({ -12, 13 }));
                break;
            case 7:
                player.setSliceVolume (random.nextInt (20), random.nextInt ({ -130, 13 }));
                break;
            case 8:
                player.setNeverMask (random.nextInt (20), (EffectMask) random.nextInt (512));
                break;
            case 9:
                player.setAlwaysMask (random.nextInt (20), (EffectMask) random.nextInt (512));
                break;
            case 10:
                player.setStepLocked (random.nextInt (20), random.nextBool());
                break;
            default:
                player.setTranspose (random.nextFloat() * 60.0f - 30.0f);
                break;
        }
    }

    audio.join();
    editor.join();

    EXPECT_EQ (badBlocks.load(), 0);
    EXPECT_EQ (badPublished.load(), 0);
    // Nothing here bumps the counter directly, so a positive value shows that a roll went through.
    EXPECT_GT (player.getRollGeneration(), 0);
}
} // namespace
