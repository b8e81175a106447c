/*
 * Turns the edits held by a PatternPlayer into eight fields joined by "|", and applies such a text
 * to a player again. The reader cuts the text at three levels, "|" for fields, "," for items and
 * ":" for the parts of an item, with one splitter that keeps empty pieces so that positions hold.
 * Numbers go through readPlainNumber, which has no error result, so ranges are enforced
 * afterwards, just before a value reaches the player. The field order in the writer and the field
 * numbers in the reader must change together.
 */
#include "processor/SliceEditText.h"

#include "engine/PatternPlayer.h"

#include <limits>

namespace SliceEditText
{
namespace
{
constexpr int tableSize = PatternPlayer::maxSteps;
// The bits kept from the text: the low 22 of a step word and the low 9 of an effect mask. Higher
// bits are dropped, so a mask of 513 is stored as 1.
constexpr int stepWordBits = 0x3FFFFF;
constexpr int effectMaskBits = 0x1FF;

bool isTableIndex (int k)
{
    return k >= 0 && k < tableSize;
}

// Empty text gives no pieces at all, while "a||b" gives three and "a|" gives two, the last one
// empty.
juce::StringArray splitKeepingEmpty (const juce::String& text, juce::juce_wchar separator)
{
    juce::StringArray pieces;

    if (text.isEmpty())
        return pieces;

    int start = 0;

    for (;;)
    {
        const int next = text.indexOfChar (start, separator);

        if (next < 0)
        {
            pieces.add (text.substring (start));
            return pieces;
        }

        pieces.add (text.substring (start, next));
        start = next + 1;
    }
}

juce::String joinNumbers (const juce::StringArray& items)
{
    return items.joinIntoString (",");
}
} // namespace

int readPlainNumber (const juce::String& token)
{
    auto p = token.getCharPointer();

    while (! p.isEmpty() && juce::CharacterFunctions::isWhitespace (*p))
        ++p;

    bool negative = false;

    if (*p == '-' || *p == '+')
    {
        negative = *p == '-';
        ++p;
    }

    // Held at 2147483648 after each digit, so a long run of digits cannot overflow the 64-bit
    // value, yet "-2147483648" still comes out exact. The final clamp brings a positive 2147483648
    // down to 2147483647.
    juce::int64 value = 0;
    constexpr juce::int64 limit = static_cast<juce::int64> (std::numeric_limits<int>::max()) + 1;

    while (! p.isEmpty() && juce::CharacterFunctions::isDigit (*p))
    {
        value = std::min (limit, value * 10 + (*p - '0'));
        ++p;
    }

    const auto signedValue = negative ? -value : value;
    return static_cast<int> (juce::jlimit (static_cast<juce::int64> (std::numeric_limits<int>::min()),
                                           static_cast<juce::int64> (std::numeric_limits<int>::max()),
                                           signedValue));
}

void readEditPairs (const juce::String& list, const std::function<void (int, int)>& store)
{
    for (const auto& item : splitKeepingEmpty (list, ','))
    {
        if (! item.containsChar (':'))
            continue;

        // The ":" test above guarantees two parts. A third is ignored, which is why readSliceEdits
        // splits the mask items itself.
        const auto parts = splitKeepingEmpty (item, ':');
        store (readPlainNumber (parts[0]), readPlainNumber (parts[1]));
    }
}

juce::String writeSliceEdits (const PatternPlayer& player)
{
    const int steps = player.getStepCount();
    juce::StringArray order, locks, mutes, words, pitches, volumes, masks;

    for (int k = 0; k < steps; ++k)
    {
        const juce::String index (k);
        order.add (juce::String (player.getOrder (k)));

        if (player.isStepLocked (k))
            locks.add (index);

        if (player.isSliceMuted (k))
            mutes.add (index);

        if (const auto word = player.getStepWord (k); word != 0)
            words.add (index + ":" + juce::String (static_cast<juce::int64> (word)));

        if (const auto pitch = player.getSlicePitch (k); pitch != 0)
            pitches.add (index + ":" + juce::String (pitch));

        if (const auto volume = player.getSliceVolume (k); volume != 0)
            volumes.add (index + ":" + juce::String (volume));

        const auto never = player.getNeverMask (k);
        const auto always = player.getAlwaysMask (k);

        // A zero in the pair is still written, as in "2:0:64", because the reader tells the two
        // masks apart by position.
        if (never != 0 || always != 0)
            masks.add (index + ":" + juce::String (static_cast<juce::int64> (never)) + ":" + juce::String (static_cast<juce::int64> (always)));
    }

    return juce::String (steps) + "|" + joinNumbers (order) + "|" + joinNumbers (locks) + "|" + joinNumbers (mutes) + "|"
           + joinNumbers (words) + "|" + joinNumbers (pitches) + "|" + joinNumbers (volumes) + "|" + joinNumbers (masks);
}

bool readSliceEdits (const juce::String& text, int sliceCount, PatternPlayer& player)
{
    auto fields = splitKeepingEmpty (text, '|');

    if (fields.size() < 2 || readPlainNumber (fields[0]) != sliceCount)
        return false;

    // A short text such as "4|0,2,1,3" is accepted: the missing fields become empty and their
    // loops run zero times.
    while (fields.size() < 8)
        fields.add ({});

    readEditPairs (fields[5], [&player] (int k, int v)
                   {
        if (isTableIndex (k))
            player.setSlicePitch (k, juce::jlimit (-12, 12, v)); });

    readEditPairs (fields[6], [&player] (int k, int v)
                   {
        if (isTableIndex (k))
            player.setSliceVolume (k, juce::jlimit (-24, 12, v)); });

    for (const auto& item : splitKeepingEmpty (fields[7], ','))
    {
        const auto parts = splitKeepingEmpty (item, ':');

        if (parts.size() < 2)
            continue;

        const int k = readPlainNumber (parts[0]);

        if (! isTableIndex (k))
            continue;

        const int never = readPlainNumber (parts[1]);
        // A bit set in both masks stays in the first only: "2:3:65" stores 3 and 64, since 65 & ~3
        // is 64.
        const int always = parts.size() > 2 ? (readPlainNumber (parts[2]) & ~never) & effectMaskBits : 0;
        player.setNeverMask (k, static_cast<EffectMask> (never & effectMaskBits));
        player.setAlwaysMask (k, static_cast<EffectMask> (always));
    }

    const auto orderItems = splitKeepingEmpty (fields[1], ',');

    // Testing i against sliceCount also means the clamp runs only with at least one slice, so its
    // upper limit is not negative. A short list leaves the remaining steps as they were.
    for (int i = 0; i < orderItems.size() && i < sliceCount && i < tableSize; ++i)
        player.setOrder (i, juce::jlimit (0, sliceCount - 1, readPlainNumber (orderItems[i])));

    // An empty item would read as 0 and lock step 0, hence the test for text first.
    for (const auto& item : splitKeepingEmpty (fields[2], ','))
        if (item.isNotEmpty() && isTableIndex (readPlainNumber (item)))
            player.setStepLocked (readPlainNumber (item), true);

    for (const auto& item : splitKeepingEmpty (fields[3], ','))
        if (item.isNotEmpty() && isTableIndex (readPlainNumber (item)))
            player.setSliceMuted (readPlainNumber (item), true);

    readEditPairs (fields[4], [&player] (int k, int v)
                   {
        if (isTableIndex (k))
            player.setStepWord (k, static_cast<StepWord> (v & stepWordBits)); });

    return true;
}
} // namespace SliceEditText
