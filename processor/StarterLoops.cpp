/*
 * Supplies starter loops by index, from audio files in a shared folder or, when none are found
 * there, from drum bars synthesised here. Each lookup scans and sorts the folder again, so an
 * index is only a position in the current list; getStarterName and findStarterIndex translate
 * between that position and a file name. buildStarterLoops loads the chosen file and falls back on
 * synthesiseStarter when loading fails. The synthesiser takes the hits of one bar from
 * getStarterHits, mixes them in order through synthDrumHit with one noise generator, then levels
 * the sum and prepares the loop's overview, hits and region.
 */
#include "processor/StarterLoops.h"

#include "engine/HitDetection.h"
#include "engine/LoopLength.h"
#include "processor/LoopFiles.h"
#include "processor/Platform.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace StarterLoops
{
namespace
{
constexpr double twoPi = 2.0 * juce::MathConstants<double>::pi;
constexpr std::uint32_t noiseSeedMultiplier = 0x9E3779B1u;
constexpr int barBeats = 4;
// The ceiling of the tanh curve, not the level reached: the loudest sample ends at 0.75 *
// tanh(1.2), about 0.63.
constexpr double outputPeak = 0.75;
constexpr double outputDrive = 1.2;

// C++ keeps the sign of the left operand in %, so the count is added before a second %: with a
// count of 6, -1 gives 5 and 6 gives 0. The count must not be zero; callers test for an empty list
// first.
int wrapIndex (int i, int count)
{
    return ((i % count) + count) % count;
}

juce::String displayNameForFile (const juce::File& file)
{
    const auto base = file.getFileNameWithoutExtension();
    const auto tempo = tempoFromName (base);
    auto text = LoopFiles::removeTempoTag (base);

    // The tempo is read from the name before its tag is removed, then added back rounded, so 93.6
    // shows as "94 BPM".
    if (tempo > 0.0)
        text += juce::String (juce::CharPointer_UTF8 (" \xc2\xb7 ")) + juce::String (std::lround (tempo)) + " BPM";

    return text;
}

// Length of each voice in samples. It also fixes how many noise values a hit draws, so changing
// one length alters the noise of the hits rendered after it. An unlisted voice gets 0 and stays
// silent.
int getVoiceSamples (DrumVoice voice)
{
    switch (voice)
    {
        case DrumVoice::kick:
            return 28800;
        case DrumVoice::snare:
            return 14400;
        case DrumVoice::ghostSnare:
            return 5760;
        case DrumVoice::closedHat:
            return 5760;
        case DrumVoice::openHat:
            return 16800;
        case DrumVoice::clap:
            return 14400;
        case DrumVoice::rim:
            return 5760;
    }

    return 0;
}

struct StarterHit
{
    DrumVoice voice;
    // Position in the bar counted from 0; fractions are allowed, so 12.25 is a quarter of a
    // sixteenth after step 12.
    double sixteenth;
    double gain;
    double pan;
};

// The bar of each built-in loop, hit by hit in the order they are rendered (the shared noise
// generator makes the order part of the sound).
std::vector<StarterHit> getStarterHits (int k)
{
    std::vector<StarterHit> hits;
    const auto add = [&hits] (DrumVoice voice, std::initializer_list<double> positions, double gain, double pan = 0.0)
    {
        for (const auto s : positions)
            hits.push_back ({ voice, s, gain, pan });
    };

    switch (k)
    {
        case 0:
            add (DrumVoice::kick, { 0, 3, 10 }, 0.9);
            add (DrumVoice::snare, { 4, 12 }, 0.9);
            add (DrumVoice::ghostSnare, { 7, 9, 15 }, 1.0);

            for (int s = 0; s < 16; s += 2)
                add (DrumVoice::closedHat, { static_cast<double> (s) }, s % 4 == 0 ? 0.9 : 0.6, 0.3);

            add (DrumVoice::openHat, { 14 }, 0.6, 0.3);
            break;

        case 1:
            add (DrumVoice::kick, { 0, 7, 10 }, 0.95);
            add (DrumVoice::snare, { 4, 12 }, 1.0);

            for (int s = 0; s < 16; s += 2)
                add (DrumVoice::closedHat, { static_cast<double> (s) }, 0.7, -0.2);

            add (DrumVoice::rim, { 15 }, 0.5);
            break;

        case 2:
            add (DrumVoice::kick, { 0, 4, 8, 12 }, 1.0);
            add (DrumVoice::openHat, { 2, 6, 10, 14 }, 0.7, 0.25);
            add (DrumVoice::clap, { 4, 12 }, 0.7);

            for (int s = 1; s < 16; s += 2)
                add (DrumVoice::closedHat, { static_cast<double> (s) }, 0.35, -0.3);

            break;

        case 3:
            add (DrumVoice::kick, { 0, 10 }, 0.9);
            add (DrumVoice::snare, { 4, 12 }, 1.0);
            // Ghost hits are scaled by 0.35 again in synthDrumHit, so 1.2 here comes out as 0.42.
            add (DrumVoice::ghostSnare, { 7, 9, 14, 15 }, 1.2);

            for (int s = 0; s < 16; ++s)
                add (DrumVoice::closedHat, { static_cast<double> (s) }, s % 2 == 0 ? 0.55 : 0.35, 0.2);

            break;

        case 4:
            add (DrumVoice::kick, { 0, 6, 11 }, 1.0);
            add (DrumVoice::clap, { 8 }, 0.9);

            for (int s = 0; s < 16; ++s)
            {
                // Steps 12 and 13 become a roll of eight hats, four to a sixteenth. Elsewhere hats
                // fall on the even steps and on 15.
                if (s == 12 || s == 13)
                    add (DrumVoice::closedHat, { s + 0.0, s + 0.25, s + 0.5, s + 0.75 }, 0.45, 0.2);
                else if (s % 2 == 0 || s >= 14)
                    add (DrumVoice::closedHat, { static_cast<double> (s) }, 0.6, 0.2);
            }

            break;

        default:
            add (DrumVoice::kick, { 0, 7, 10 }, 0.95);
            add (DrumVoice::snare, { 4, 12 }, 0.9);
            add (DrumVoice::rim, { 3, 11 }, 0.6);

            for (int s = 0; s < 16; ++s)
                add (DrumVoice::closedHat, { static_cast<double> (s) }, s % 2 == 0 ? 0.3 : 0.5, -0.25);

            break;
    }

    return hits;
}

// Built-in loop `content`, tagged as starter `index` (a failed starter file keeps its own index).
LoopData::Ptr synthesiseStarter (int content, int index)
{
    const auto& row = starterBuiltInTable[content];
    auto loop = std::make_shared<LoopData>();
    loop->name = row.name;
    loop->kindText = row.style;
    loop->starterIndex = index;
    loop->sampleRate = synthRateHz;
    loop->beats = loop->detectedBeats = barBeats;

    const auto length = static_cast<int> (std::lround (60.0 / row.tempoBpm * barBeats * synthRateHz));
    loop->audio.setSize (2, length);
    loop->audio.clear();

    // The seed depends only on the content number, so a built-in loop gets the same noise each
    // time it is built. Zero is replaced because a xorshift generator cannot leave that state.
    auto seed = static_cast<std::uint32_t> (content + 1) * noiseSeedMultiplier;
    XorShiftRandom noise (seed == 0 ? 1u : seed);
    const auto sixteenthSeconds = 60.0 / row.tempoBpm / 4.0;

    for (const auto& hit : getStarterHits (content))
    {
        // Swing delays the odd sixteenths by a fraction of a sixteenth. At 120 BPM with a swing of
        // 0.2, step 3 starts at 3.2 * 0.125 = 0.4 s. The position is truncated first, so a roll
        // from 13 to 13.75 moves as a whole.
        const bool odd = static_cast<int> (hit.sixteenth) % 2 == 1;
        const auto start = (hit.sixteenth + (odd ? row.swing : 0.0)) * sixteenthSeconds;
        synthDrumHit (loop->audio, noise, hit.voice, start, hit.gain, hit.pan);
    }

    // One peak serves both channels, so they are scaled alike and panning is not evened out. A
    // silent loop skips the step, which would divide by zero.
    const auto peak = std::max (loop->audio.getMagnitude (0, 0, length), loop->audio.getMagnitude (1, 0, length));

    if (peak > 0.0f)
    {
        for (int channel = 0; channel < 2; ++channel)
        {
            auto* samples = loop->audio.getWritePointer (channel);

            for (int i = 0; i < length; ++i)
                samples[i] = static_cast<float> (outputPeak * std::tanh (outputDrive * samples[i] / peak));
        }
    }

    buildOverview (*loop, LoopData::overviewPoints);
    updateHits (*loop);
    updateHitKinds (*loop);
    resetLoopRegion (*loop);
    return loop;
}
} // namespace

juce::File getStarterLoopsRoot()
{
    return Platform::get().getCommonDataFolder().getChildFile ("Pelmarine").getChildFile ("QUORBLIX").getChildFile ("Starter Loops");
}

juce::Array<juce::File> getStarterLoopsFolder()
{
    auto files = LoopFiles::scanLoopFolder (getStarterLoopsRoot());
    // This order defines every starter index. The stable sort leaves files that compare equal in
    // scan order.
    std::stable_sort (files.begin(), files.end(), LoopFiles::compareStarterLoops);
    return files;
}

int countStarterLoops()
{
    const auto files = getStarterLoopsFolder().size();
    return files > 0 ? files : numBuiltInLoops;
}

juce::String getStarterName (int i)
{
    const auto files = getStarterLoopsFolder();

    if (files.isEmpty())
        return {};

    return files.getReference (wrapIndex (i, files.size())).getFileName();
}

// The match is on the full file name with its extension. With no files in the folder the result is
// -1, even though built-in loops are then on offer.
int findStarterIndex (const juce::String& name)
{
    const auto files = getStarterLoopsFolder();

    for (int k = 0; k < files.size(); ++k)
        if (files.getReference (k).getFileName() == name)
            return k;

    return -1;
}

juce::String getStarterDisplayName (int i)
{
    const auto files = getStarterLoopsFolder();

    if (! files.isEmpty())
        return displayNameForFile (files.getReference (wrapIndex (i, files.size())));

    const auto& row = starterBuiltInTable[wrapIndex (i, numBuiltInLoops)];
    return juce::String (row.name) + "  (" + row.style + ")";
}

LoopData::Ptr buildStarterLoops (int i)
{
    const auto files = getStarterLoopsFolder();

    if (files.isEmpty())
    {
        const auto k = wrapIndex (i, numBuiltInLoops);
        return synthesiseStarter (k, k);
    }

    const auto k = wrapIndex (i, files.size());
    const auto& file = files.getReference (k);
    juce::String error;

    if (auto loop = LoopFiles::loadLoopFile (file, error))
    {
        loop->starterIndex = k;
        loop->name = displayNameForFile (file);
        loop->kindText = classifyLoop (*loop).percussion == 1 ? "Percussion" : "Drums";
        return loop;
    }

    // The replacement bar is chosen by wrapping k into the built-in table, but the loop keeps k as
    // its index, so it still holds the place of the file that failed.
    return synthesiseStarter (wrapIndex (k, numBuiltInLoops), k);
}

// Adds one hit to what the buffer already holds, cutting it off at the buffer's end. Pan must lie
// between -1 (left) and 1 (right), or a square root gets a negative number.
void synthDrumHit (juce::AudioBuffer<float>& buffer, XorShiftRandom& noise, DrumVoice voice, double startSeconds,
                   double gain, double pan)
{
    constexpr double kickClickSeconds = 0.003;
    constexpr double ghostSnareGain = 0.35;
    constexpr double clapBurstSeconds[] = { 0.0, 0.011, 0.022 };
    constexpr double clapBurstLengthSeconds = 0.009;

    const auto first = static_cast<int> (std::lround (startSeconds * synthRateHz));
    const auto end = std::min (buffer.getNumSamples(), first + getVoiceSamples (voice));
    // Equal-power panning: the squares of both gains add up to gain squared. Pan 0 gives about
    // 0.71 on each side, pan 0.3 about 0.59 left and 0.81 right.
    const auto leftGain = gain * std::sqrt ((1.0 - pan) / 2.0);
    const auto rightGain = gain * std::sqrt ((1.0 + pan) / 2.0);
    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (buffer.getNumChannels() > 1 ? 1 : 0);

    double phase = 0.0, band = 0.0, hat = 0.0, previousNoise = 0.0;

    for (int i = std::max (0, first); i < end; ++i)
    {
        const auto t = (i - first) / synthRateHz;
        // Drawn for every sample, even by voices that do not use it, so the generator advances by
        // the number of samples rendered.
        const double n = noise.nextNoise();
        double out = 0.0;

        switch (voice)
        {
            case DrumVoice::kick:
            {
                auto v = std::exp (-t / 0.26) * std::sin (phase);

                if (t < kickClickSeconds)
                    v += (1.0 - t / kickClickSeconds) * 0.4 * n;

                out = std::tanh (1.6 * v);
                // Phase is summed step by step because the pitch moves: it falls from 166 Hz at
                // the start to about 90 Hz after 30 ms and settles towards 46 Hz.
                phase += twoPi * (120.0 * std::exp (-t / 0.03) + 46.0) / synthRateHz;
                break;
            }

            case DrumVoice::snare:
            case DrumVoice::ghostSnare:
            {
                const auto body = std::exp (-t / 0.06) * std::sin (phase) * 0.55;
                // Subtracting the previous noise value thins out the lows, and the 0.45 step then
                // smooths the result. Its slower decay lets this rattle outlast the 190 Hz body.
                band += (n - previousNoise - band) * 0.45;
                out = body + std::exp (-t / 0.13) * band * 0.7;

                if (voice == DrumVoice::ghostSnare)
                    out *= ghostSnareGain;

                phase += twoPi * 190.0 / synthRateHz;
                break;
            }

            case DrumVoice::closedHat:
            case DrumVoice::openHat:
            {
                hat = n - previousNoise - 0.2 * hat;
                out = hat * 0.35 * std::exp (-t / (voice == DrumVoice::closedHat ? 0.03 : 0.16));
                break;
            }

            case DrumVoice::clap:
            {
                band += (n - previousNoise - band) * 0.35;
                auto envelope = 0.6 * std::exp (-t / 0.15);

                // Three 9 ms bursts ride on a longer tail. At 10 ms only the tail sounds, about
                // 0.56; at 12 ms the second burst lifts the envelope to about 1.27.
                for (const auto burst : clapBurstSeconds)
                    if (t >= burst && t < burst + clapBurstLengthSeconds)
                        envelope += std::exp (-(t - burst) / 0.003);

                out = band * envelope;
                break;
            }

            case DrumVoice::rim:
            {
                // The second tone runs at 0.47 of the first, about 822 Hz. Wrapping phase at two
                // pi would make that tone jump, so it is left to grow.
                out = (std::sin (phase) + 0.6 * std::sin (0.47 * phase)) * std::exp (-t / 0.018) * 0.5;
                phase += twoPi * 1750.0 / synthRateHz;
                break;
            }
        }

        previousNoise = n;
        left[i] += static_cast<float> (out * leftGain);

        // In a mono buffer both pointers are the same, and this test keeps the hit from being
        // added twice.
        if (right != left)
            right[i] += static_cast<float> (out * rightGain);
    }
}
} // namespace StarterLoops
