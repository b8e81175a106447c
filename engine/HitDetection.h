#pragma once

#include "engine/LoopData.h"

/** Hit kinds, everywhere in the engine. */
namespace HitKind
{
    constexpr std::uint8_t kick = 1;
    constexpr std::uint8_t snare = 2;
    constexpr std::uint8_t hat = 3;
    constexpr std::uint8_t other = 4;
}

/** The most hits a loop keeps. */
constexpr int maxLoopHits = 256;

/** The sensitivity at which a loop's stored hits are found. */
constexpr float neutralSensitivity = 50.0f;

/** The verdict of the loop analysis; all zeros when the loop is too short to judge. */
struct LoopClass
{
    float tonal = 0.0f;      // median best short-lag self-similarity of loud windows; high when pitched
    float dynamics = 0.0f;   // median over 95th percentile of the 10 ms level; high when it stays loud
    int hits = 0;            // hits at the neutral sensitivity
    int kicks = 0;
    int snares = 0;
    int hats = 0;
    int percussion = 0;      // 1 = percussion, 0 = drums
};

/** The mean of all channels per sample (the signal every analysis works on). */
std::vector<float> makeMonoMix (const juce::AudioBuffer<float>& buffer);

/** 10 * log10 (power + 1e-12). */
double toDecibels (double power) noexcept;

/** The onsets of the loop's audio for a sensitivity of 0..100 (limited; 50 is neutral, higher finds
    more): strictly ascending sample positions, the first always 0, at most maxLoopHits.
*/
std::vector<int> detectHits (const LoopData& loop, float sensitivity);

/** The kind (HitKind) of each hit of a hit list of that loop, judged against the loop's other hits. */
std::vector<std::uint8_t> classifyHits (const LoopData& loop, const std::vector<int>& hits);

/** The same two over a mono mix already made (makeMonoMix) at the given rate, so that one analysis
    mixes a long loop down only once.
*/
std::vector<int> detectHits (const std::vector<float>& mono, double sampleRate, float sensitivity);
std::vector<std::uint8_t> classifyHits (const std::vector<float>& mono, double sampleRate,
                                        const std::vector<int>& hits);

/** Sets the loop's hits at the neutral sensitivity. */
void updateHits (LoopData& loop);

/** Sets the loop's hit kinds from its hits. */
void updateHitKinds (LoopData& loop);

/** Drums (0) when the loop has a kick pattern and is dynamic, or many kicks over material that
    isn't pitched; percussion (1) otherwise.
*/
int percussionVerdict (int kicks, int snares, float dynamics, float tonal) noexcept;

/** Measures the loop and gives the drums-or-percussion verdict. */
LoopClass classifyLoop (const LoopData& loop);
