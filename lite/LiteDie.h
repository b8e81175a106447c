#pragma once

#include "editor/UiLook.h"

#include <array>

// The LITE editor's die picture: a die lying on two crossed TOLM shapes, designed in a 200-unit
// box, and the two keyframe tracks of its 950 ms roll (the TOLMs fly apart and come back while
// the die hops and turns once). Message thread.

struct DieKeyframe
{
    float time = 0.0f; // 0..1 of the animation
    float dx = 0.0f;   // design units
    float dy = 0.0f;
    float rotation = 0.0f; // degrees
    float scale = 1.0f;
};

using DieThrowTrack = std::array<DieKeyframe, 4>;
using DieSpinTrack = std::array<DieKeyframe, 7>;

const DieThrowTrack& dieThrowKeys(); // the two TOLMs
const DieSpinTrack& dieSpinKeys();   // the die

// The key values at time t, eased between the two keys around it; clamped to the first and last.
DieKeyframe interpolateKeyframes (const DieKeyframe* keys, size_t numKeys, float t);

template <size_t n>
DieKeyframe interpolateKeyframes (const std::array<DieKeyframe, n>& track, float t)
{
    return interpolateKeyframes (track.data(), n, t);
}

// Rotation and scale about the design box's centre (100, 100), then the move.
juce::AffineTransform keyframeTransform (const DieKeyframe& key);

// The picture in a box at progress t (below 0: at rest) showing a face (clamped to 1..6).
void drawDie (juce::Graphics& g, juce::Rectangle<float> box, const UiPalette& palette, float progress, int face);
