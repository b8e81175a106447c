#pragma once

#include "engine/LoopData.h"

#include <juce_core/juce_core.h>

// The folder every capture is saved in: "QUORBLIX Captures" in the user's Music folder, or
// "QUORBLIX LITE/Captures" in the maker's folder for the LITE edition. Message thread.
namespace CapturesFolder
{
// The captures folder, whether or not it exists; an empty File when the system names no folder
// to put it in.
juce::File getCapturesFolder();

// Creates the captures folder with its parents when missing, so a capture can be written into
// it. False when it can't be made.
bool createCapturesFolder();

// The sound files lying directly in the captures folder, newest name first; empty when the
// folder doesn't exist.
juce::Array<juce::File> listCaptures();

// True when the loop's file exists and lies inside the captures folder (at any depth).
bool isCaptureFile (const LoopData& loop);

// True when a's file name sorts after b's in the natural order: captures are named by their
// time, so this puts the latest first.
bool compareCaptureNames (const juce::File& a, const juce::File& b);
} // namespace CapturesFolder
