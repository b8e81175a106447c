#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// A short stereo drum loop made on the spot (kick, snare, hi-hat on a 4/4 grid), so the harness
// and the tests need no sound files.
juce::AudioBuffer<float> makeDrumLoop (double sampleRate, double tempoBpm, int bars);
