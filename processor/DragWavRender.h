#pragma once

#include <juce_core/juce_core.h>

// The rules of a DRAG WAV render that do not need the processor: where it goes, how long it is
// and what it is called. Message thread.
namespace DragWavRender
{
inline constexpr const char* rendersFolderName = "QUORBLIX Renders";

// Common file systems allow 255 bytes per name; this leaves room for the number that keeps a new
// name apart from an existing one.
inline constexpr int maxFileNameBytes = 240;

// The user's Music folder's "QUORBLIX Renders" (not created here).
juce::File getRendersFolder();

// Beats to render: the loop once without fills; with fills the fewest loop lengths (at most 64)
// that fill whole groups of fillEveryBars bars and hold every remembered fill once.
double renderLengthBeats (double loopBeats, int fillEveryBars, int rememberedFills) noexcept;

// Round to the nearest whole number, ties to the even one (92.5 -> 92, 93.5 -> 94).
double roundHalfToEven (double value) noexcept;

// "<loop name> <tempo> BPM roll <n>[ with fills]" without the extension, the tempo not repeated
// when the loop's name already ends in " <tempo> BPM" (a capture's does); a name that would not
// fit in a file name is shortened, and path separators and control characters are left out.
juce::String renderFileBaseName (const juce::String& loopName, double tempo, int slotNumber, bool withFills);
} // namespace DragWavRender
