#pragma once

#include "engine/StepWord.h"
#include "processor/TolmSlot.h"

#include <juce_core/juce_core.h>

#include <vector>

// The pile's bookkeeping on plain slot lists: packed steps, matching, the 24-slot limit and the
// pile text the saved state keeps. Message thread; nothing here knows the processor.
namespace TolmPileRules
{
inline constexpr int maxSlots = 24;
inline constexpr int sliceMask = 0x1FF; // bits 0-8 of a packed step: the slice
inline constexpr int stepWordShift = 9; // bits 9-30: the step word
inline constexpr StepWord stepWordMask = 0x3FFFFF;

int packStep (int slice, StepWord word) noexcept;
int sliceOfStep (int packedStep) noexcept;
StepWord wordOfStep (int packedStep) noexcept;

// Index of the first slot whose steps equal these exactly (same count, same values); -1 for none.
int findSlotWithSteps (const std::vector<TolmSlot>& pile, const std::vector<int>& steps);

// Index of the first slot with this number; -1 for none.
int findSlotNumbered (const std::vector<TolmSlot>& pile, int number);

// Appends a slot, then removes slots while more than maxSlots remain: the oldest unstarred one,
// or the oldest of all when every slot is starred (so a new slot beside 24 starred ones goes at
// once).
void addSlot (std::vector<TolmSlot>& pile, TolmSlot slot);

// The starred slots in pile order, "number:steps|chaos/transpose/seed..." joined by ";".
juce::String writePileText (const std::vector<TolmSlot>& pile);

// Appends the slots of a pile text that have stepCount steps, starred, while the pile holds
// fewer than maxSlots, and raises lastNumber to the highest number read. A text beginning "old:"
// holds steps in the older packing and is converted. Pieces of another step count and malformed
// or non-finite fills are skipped; slice indices and fill values out of range are limited.
void readPileText (const juce::String& text, int stepCount, std::vector<TolmSlot>& pile, int& lastNumber);

// A step of the older packing in the current one.
int convertOldStep (int oldStep) noexcept;
} // namespace TolmPileRules
