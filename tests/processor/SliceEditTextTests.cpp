/*
 * Checks the text form of a pattern's slice edits in both directions: writeSliceEdits turns a
 * PatternPlayer's tables into one line, and readSliceEdits puts such a line back into a player.
 * Bars split the line into slice count, order, locked steps, muted slices, step words, pitches,
 * volumes and effect masks, with commas between items and colons inside them. The tests reset a
 * player before reading into it, because an empty field leaves the reset values in place. Tables
 * captures a player's state so that two states can be compared.
 */
#include "processor/SliceEditText.h"

#include "engine/PatternPlayer.h"

#include <gtest/gtest.h>

namespace
{
using namespace SliceEditText;

// Every table entry the text can reach, for comparing two players.
struct Tables
{
    std::vector<int> order, pitch, volume;
    std::vector<bool> locked, muted;
    std::vector<StepWord> words;
    std::vector<EffectMask> never, always;

    // Reads up to maxSteps and not just the slice count, so a stray write beyond the pattern also
    // shows up in a comparison.
    explicit Tables (const PatternPlayer& p)
    {
        for (int k = 0; k < PatternPlayer::maxSteps; ++k)
        {
            order.push_back (p.getOrder (k));
            pitch.push_back (p.getSlicePitch (k));
            volume.push_back (p.getSliceVolume (k));
            locked.push_back (p.isStepLocked (k));
            muted.push_back (p.isSliceMuted (k));
            words.push_back (p.getStepWord (k));
            never.push_back (p.getNeverMask (k));
            always.push_back (p.getAlwaysMask (k));
        }
    }

    bool operator== (const Tables& o) const
    {
        return order == o.order && pitch == o.pitch && volume == o.volume && locked == o.locked && muted == o.muted
               && words == o.words && never == o.never && always == o.always;
    }
};

TEST (SliceEditText, WritesAResetPatternAndThePartsExample)
{
    PatternPlayer player;
    player.resetPattern (4);
    EXPECT_EQ (writeSliceEdits (player), "4|0,1,2,3||||||");

    // Orders 1 and 2 are swapped and the other tables get one entry each, so each field has a
    // single item to show: pitch -5 on slice 2 becomes 2:-5.
    player.setOrder (1, 2);
    player.setOrder (2, 1);
    player.setStepLocked (0, true);
    player.setSliceMuted (3, true);
    player.setStepWord (1, 1);
    player.setSlicePitch (2, -5);
    player.setSliceVolume (1, -6);
    player.setNeverMask (2, 1);
    player.setAlwaysMask (2, 64);
    EXPECT_EQ (writeSliceEdits (player), "4|0,2,1,3|0|3|1:1|2:-5|1:-6|2:1:64");
}

TEST (SliceEditText, RoundTripRestoresEveryTable)
{
    PatternPlayer edited;
    edited.resetPattern (16);

    for (int k = 0; k < 16; ++k)
    {
        // 7 and 16 share no factor, so this is a permutation: 0, 7, 14, 5 and so on.
        edited.setOrder (k, (k * 7) % 16);
        edited.setStepWord (k, static_cast<StepWord> ((k * 98765) & 0x3FFFFF));
        edited.setSlicePitch (k, (k % 25) - 12);
        edited.setSliceVolume (k, -(k % 25));
        edited.setNeverMask (k, static_cast<EffectMask> (k * 3));
        // Bits already in the never mask are removed, because reading drops such an overlap and
        // the tables would then differ. For k = 3, 120 without the bits of 9 gives 112.
        edited.setAlwaysMask (k, static_cast<EffectMask> ((k * 40) & ~(k * 3) & 0x1FF));
    }

    edited.setStepLocked (5, true);
    edited.setSliceMuted (9, true);

    const auto text = writeSliceEdits (edited);
    PatternPlayer restored;
    restored.resetPattern (16);
    ASSERT_TRUE (readSliceEdits (text, 16, restored));
    EXPECT_TRUE (Tables (restored) == Tables (edited));
    EXPECT_EQ (writeSliceEdits (restored), text);
}

TEST (SliceEditText, ReadingClampsSkipsAndRefuses)
{
    // Values out of range are fitted, not refused: with 4 slices, order 9 becomes 3 and -2 becomes
    // 0, pitch 40 becomes 12, volume -40 becomes -24, and word 4194305 keeps its low 22 bits,
    // which gives 1. Where both masks share a bit, never wins, so 1 and 65 leave always at 64.
    const struct
    {
        const char* text;
        int sliceCount;
        bool accepted;
        // Null for the refused lines, since it is called only after a line is accepted.
        std::function<bool (const PatternPlayer&)> check;
    } cases[] = {
        { "4", 4, false, nullptr },
        { "", 4, false, nullptr },
        { "5|0,1,2,3,4", 4, false, nullptr },
        { "4|", 4, true, [] (const PatternPlayer& p)
          { return p.getOrder (0) == 0 && p.getOrder (3) == 3; } },
        { "4|3,9,-2", 4, true, [] (const PatternPlayer& p)
          { return p.getOrder (0) == 3 && p.getOrder (1) == 3 && p.getOrder (2) == 0 && p.getOrder (3) == 3; } },
        { "4|||||0:40", 4, true, [] (const PatternPlayer& p)
          { return p.getSlicePitch (0) == 12; } },
        { "4||||||0:-40", 4, true, [] (const PatternPlayer& p)
          { return p.getSliceVolume (0) == -24; } },
        { "4|||||||0:1:65", 4, true, [] (const PatternPlayer& p)
          { return p.getNeverMask (0) == 1 && p.getAlwaysMask (0) == 64; } },
        { "4|||||||0:1,1:2:2,300:1:1", 4, true, [] (const PatternPlayer& p)
          { return p.getNeverMask (0) == 1 && p.getAlwaysMask (0) == 0 && p.getNeverMask (1) == 2 && p.getAlwaysMask (1) == 0; } },
        { "4||x,,2,300|", 4, true, [] (const PatternPlayer& p)
          { return p.isStepLocked (0) && ! p.isStepLocked (1) && p.isStepLocked (2); } },
        { "4|||1,7", 4, true, [] (const PatternPlayer& p)
          { return p.isSliceMuted (1) && p.isSliceMuted (7); } },
        { "4||||0:4194305,2,1:x", 4, true, [] (const PatternPlayer& p)
          { return p.getStepWord (0) == 1 && p.getStepWord (1) == 0; } },
        { "4|||||3:4:9,5", 4, true, [] (const PatternPlayer& p)
          { return p.getSlicePitch (3) == 4; } },
        { " +4|1", 4, true, [] (const PatternPlayer& p)
          { return p.getOrder (0) == 1; } },
        { "4|||||99999999999999:3", 4, true, [] (const PatternPlayer& p)
          { return p.getSlicePitch (255) == 0; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        PatternPlayer player;
        player.resetPattern (c.sliceCount);
        // Taken after the reset, so that a refused line can be shown to change nothing.
        const Tables before (player);
        EXPECT_EQ (readSliceEdits (c.text, c.sliceCount, player), c.accepted);

        if (c.accepted)
        {
            EXPECT_TRUE (c.check (player));
        }
        else
        {
            EXPECT_TRUE (Tables (player) == before);
        }
    }
}

TEST (SliceEditText, PlainNumbers)
{
    // Leading spaces and one sign are read, digits end at the first other character, no digits
    // give 0, and overflow stops at the int limits. The lowest int is written as a subtraction
    // because 2147483648 itself does not fit an int.
    const struct
    {
        const char* token;
        int value;
    } cases[] = { { "12", 12 }, { "  -7x", -7 }, { "+3", 3 }, { "x", 0 }, { "", 0 }, { "-", 0 }, { "99999999999", 2147483647 }, { "-99999999999", -2147483647 - 1 } };

    for (const auto& c : cases)
        EXPECT_EQ (readPlainNumber (c.token), c.value) << c.token;
}
} // namespace
