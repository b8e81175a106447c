/*
 * Keeps the pile as a plain vector whose order is its age: addSlot appends at the back and evicts
 * from the front side, and the find functions scan from the front. A step is one int, a slice
 * index in the low bits and a step word above it, taken apart and built by the small bit
 * functions. writePileText turns the starred slots into text by nesting four separators, and
 * readPileText undoes it by splitting in the same nesting, checking and limiting each value before
 * a slot joins the pile.
 */
#include "processor/TolmPileRules.h"

#include <algorithm>
#include <cmath>

namespace TolmPileRules
{
namespace
{
constexpr const char* oldFormPrefix = "old:";
constexpr int chaosDecimals = 4;
constexpr int transposeDecimals = 2;
constexpr float maxFillTransposeSemitones = 24.0f;

// The separator must be one character long, since the scan resumes at end + 1. The result has at
// least one item: an empty text gives one empty string, so callers may read item 0 unchecked.
juce::StringArray splitAt (const juce::String& text, const char* separator)
{
    // Empty items count: "1,,2" has three.
    juce::StringArray items;
    int start = 0;

    for (;;)
    {
        const int end = text.indexOf (start, separator);

        if (end < 0)
        {
            items.add (text.substring (start));
            return items;
        }

        items.add (text.substring (start, end));
        start = end + 1;
    }
}

// Leaves fill untouched when it returns false. Text that is no number reads as 0, so it is the
// field count and the finite test that reject a record. "1.5/-30/7" is accepted and limited to
// chaos 1, transpose -24, seed 7.
bool readFill (const juce::String& part, FillRecord& fill)
{
    const auto fields = splitAt (part, "/");

    if (fields.size() != 3)
        return false;

    const auto chaos = fields[0].getDoubleValue();
    const auto transpose = fields[1].getDoubleValue();

    // "nan" and "inf" read as numbers; clamping would keep a NaN.
    if (! std::isfinite (chaos) || ! std::isfinite (transpose))
        return false;

    fill.chaos = juce::jlimit (0.0f, 1.0f, static_cast<float> (chaos));
    fill.transpose = juce::jlimit (-maxFillTransposeSemitones, maxFillTransposeSemitones, static_cast<float> (transpose));
    fill.seed = static_cast<int> (fields[2].getLargeIntValue());
    return true;
}
} // namespace

int packStep (int slice, StepWord word) noexcept
{
    // Slice 3 with word 5 packs to 3 + 5 * 512 = 2563. The word is masked to 22 bits before the
    // shift, so bit 31 stays clear and the packed step is never negative.
    return (slice & sliceMask) | static_cast<int> ((word & stepWordMask) << stepWordShift);
}

int sliceOfStep (int packedStep) noexcept
{
    return packedStep & sliceMask;
}

StepWord wordOfStep (int packedStep) noexcept
{
    return (static_cast<StepWord> (packedStep) >> stepWordShift) & stepWordMask;
}

int convertOldStep (int oldStep) noexcept
{
    // Moves old bits 16-21 down to bits 9-14, joins them with what bits 0-15 already hold and
    // drops everything higher. 0x10005 becomes 0x0205: slice 5, step word 1.
    return (oldStep | ((oldStep >> 7) & 0x7E00)) & 0xFFFF;
}

int findSlotWithSteps (const std::vector<TolmSlot>& pile, const std::vector<int>& steps)
{
    for (size_t i = 0; i < pile.size(); ++i)
        if (pile[i].steps == steps)
            return static_cast<int> (i);

    return -1;
}

int findSlotNumbered (const std::vector<TolmSlot>& pile, int number)
{
    for (size_t i = 0; i < pile.size(); ++i)
        if (pile[i].number == number)
            return static_cast<int> (i);

    return -1;
}

void addSlot (std::vector<TolmSlot>& pile, TolmSlot slot)
{
    pile.push_back (std::move (slot));

    while (static_cast<int> (pile.size()) > maxSlots)
    {
        // The first unstarred slot from the front is the oldest one, because slots are only ever
        // appended. The new slot is already in the list and can itself be the one removed.
        auto oldestUnstarred = std::find_if (pile.begin(), pile.end(), [] (const TolmSlot& s)
                                             { return ! s.starred; });
        pile.erase (oldestUnstarred != pile.end() ? oldestUnstarred : pile.begin());
    }
}

juce::String writePileText (const std::vector<TolmSlot>& pile)
{
    juce::StringArray slots;

    for (const auto& slot : pile)
    {
        if (! slot.starred)
            continue;

        juce::StringArray steps;

        for (const int step : slot.steps)
            steps.add (juce::String (step));

        // A starred slot 7 with steps 3 and 2563 and one fill gives "7:3,2563|0.5000/-12.00/42".
        // Chaos and transpose are rounded to their fixed decimals here, so a reloaded fill can
        // differ slightly from the one saved.
        auto text = juce::String (slot.number) + ":" + steps.joinIntoString (",");

        for (const auto& fill : slot.fills)
            text << "|" << juce::String (fill.chaos, chaosDecimals) << "/" << juce::String (fill.transpose, transposeDecimals)
                 << "/" << juce::String (fill.seed);

        slots.add (text);
    }

    return slots.joinIntoString (";");
}

void readPileText (const juce::String& text, int stepCount, std::vector<TolmSlot>& pile, int& lastNumber)
{
    auto body = text;
    const bool oldForm = body.startsWith (oldFormPrefix);

    if (oldForm)
        body = body.substring (juce::String (oldFormPrefix).length());

    // A stepCount of 0 has to stop here, or a piece without steps would match it and enter the
    // pile as an empty slot.
    if (body.isEmpty() || stepCount <= 0)
        return;

    for (const auto& piece : splitAt (body, ";"))
    {
        // Starred slots are never evicted, so the reader stops where the pile is full.
        if (static_cast<int> (pile.size()) >= maxSlots)
            return;

        const auto parts = splitAt (piece, "|");
        const auto& head = parts[0];
        const int colon = head.indexOfChar (':');
        const auto stepsText = colon >= 0 ? head.substring (colon + 1) : juce::String();
        // The empty text is handled apart because splitAt would return one empty item for it,
        // which would pass as a step when stepCount is 1.
        const auto stepItems = stepsText.isEmpty() ? juce::StringArray() : splitAt (stepsText, ",");

        if (stepItems.size() != stepCount)
            continue;

        TolmSlot slot;
        slot.starred = true;
        slot.number = colon >= 0 ? head.substring (0, colon).getIntValue() : 0;

        for (const auto& item : stepItems)
        {
            auto step = static_cast<int> (item.getLargeIntValue());

            if (oldForm)
                step = convertOldStep (step);

            // Limits the slice and keeps the step word: with 8 steps, 522 (slice 10, word 1)
            // becomes 519 (slice 7, word 1).
            if (sliceOfStep (step) > stepCount - 1)
                step = (step & ~sliceMask) | (stepCount - 1);

            slot.steps.push_back (step);
        }

        // Item 0 is the head, so fills start at 1. A rejected fill takes up none of the maxFills
        // places.
        for (int k = 1; k < parts.size() && static_cast<int> (slot.fills.size()) < TolmSlot::maxFills; ++k)
        {
            FillRecord fill;

            if (readFill (parts[k], fill))
                slot.fills.push_back (fill);
        }

        lastNumber = std::max (lastNumber, slot.number);
        pile.push_back (std::move (slot));
    }
}
} // namespace TolmPileRules
