#pragma once

#include "engine/HitDetection.h"
#include "engine/LoopData.h"

#include <cmath>
#include <memory>

// Bars of drum-like hits at 120 BPM: low thumps on the beats, bright ticks between, so the loop
// has slices of every kind. Analysed as a load would.
inline LoopData::Ptr makeBenchDrumLoop (double sampleRate, int bars)
{
    auto loop = std::make_shared<LoopData>();
    loop->name = "Bench";
    loop->sampleRate = sampleRate;
    const int barLength = static_cast<int> (sampleRate * 2.0);
    const int length = barLength * bars;
    loop->audio.setSize (2, length);
    loop->audio.clear();
    juce::Random random (3);

    for (int hit = 0; hit < 16 * bars; ++hit)
    {
        const int start = hit * barLength / 16;
        const bool low = hit % 4 == 0;

        for (int i = 0; i < 4000 && start + i < length; ++i)
        {
            const float envelope = std::exp (-static_cast<float> (i) / (low ? 900.0f : 250.0f));
            const float tone = low ? std::sin (0.013f * static_cast<float> (i)) : random.nextFloat() - 0.5f;

            for (int channel = 0; channel < 2; ++channel)
                loop->audio.setSample (channel, start + i, 0.7f * envelope * tone);
        }
    }

    loop->beats = loop->detectedBeats = 4 * bars;
    resetLoopRegion (*loop);
    buildOverview (*loop, LoopData::overviewPoints);
    updateHits (*loop);
    updateHitKinds (*loop);
    return loop;
}
