/*
 * Checks the pile, a list of at most 24 slots that each hold a pattern's steps, a number, a star
 * and the fills played with it. The first tests call TolmPileRules directly on plain vectors, for
 * adding slots and for the text form. The later ones go through a processor, where a roll or an
 * edit reaches the pile only when trackPatternInPile is called, and played fills only when
 * drainFillQueue is. Slots are addressed by index in calls but keep their own numbers, which
 * differ from the index once older slots have gone.
 */
#include "AudioPathFixtures.h"

#include "processor/TolmPileRules.h"

namespace
{
using TolmPileTest = ProcessorTest;

TolmSlot slotOf (std::vector<int> steps, int number, bool starred = false, std::vector<FillRecord> fills = {})
{
    TolmSlot slot;
    slot.steps = std::move (steps);
    slot.number = number;
    slot.starred = starred;
    slot.fills = std::move (fills);
    return slot;
}

// Adding 1 to 25 with only 1 starred overfills the pile by one. Number 2 leaves, so 1 and 3 to 25
// remain.
TEST_F (TolmPileTest, PastTwentyFourTheOldestUnstarredSlotGoes)
{
    std::vector<TolmSlot> pile;

    for (int k = 1; k <= 25; ++k)
        TolmPileRules::addSlot (pile, slotOf ({ k }, k, k == 1));

    ASSERT_EQ (pile.size(), 24u);
    EXPECT_EQ (pile.front().number, 1); // starred: kept
    EXPECT_EQ (pile[1].number, 3);      // slot 2 was the oldest unstarred
    EXPECT_EQ (pile.back().number, 25);

    // Beside 24 starred slots a new one goes at once.
    for (auto& slot : pile)
        slot.starred = true;

    // Number 26 is the only unstarred slot here, so the rule that spares stars removes the
    // newcomer itself.
    TolmPileRules::addSlot (pile, slotOf ({ 99 }, 26));
    ASSERT_EQ (pile.size(), 24u);
    EXPECT_EQ (TolmPileRules::findSlotNumbered (pile, 26), -1);
}

// A slot is written as number, colon and steps, then one "|chaos/transpose/seed" for each fill;
// semicolons part the slots. Slot 4 is missing from the text because it has no star.
TEST_F (TolmPileTest, PileTextHoldsTheStarredSlotsWithTheirFills)
{
    std::vector<TolmSlot> pile { slotOf ({ 0, 513, 2, 3 }, 3, true, { { 0.8125f, -5.0f, 1234567 } }),
                                 slotOf ({ 3, 2, 1, 0 }, 4, false),
                                 slotOf ({ 1, 1, 1, 1 }, 6, true, { { 1.0f, 12.0f, -7 }, { 0.6f, 0.25f, 0 } }) };

    const auto text = TolmPileRules::writePileText (pile);
    EXPECT_EQ (text, "3:0,513,2,3|0.8125/-5.00/1234567;6:1,1,1,1|1.0000/12.00/-7|0.6000/0.25/0");

    std::vector<TolmSlot> read;
    int lastNumber = 0;
    // The 4 is the step count a slot must match to be read. lastNumber comes back as 6, the number
    // of the last slot in the text.
    TolmPileRules::readPileText (text, 4, read, lastNumber);
    ASSERT_EQ (read.size(), 2u);
    EXPECT_EQ (lastNumber, 6);
    // Writing again gives the same text only if steps, fills and stars all survived, as unstarred
    // slots would be left out.
    EXPECT_EQ (TolmPileRules::writePileText (read), text);
    EXPECT_TRUE (read[0].starred);
    EXPECT_EQ (read[1].fills[0].seed, -7);

    EXPECT_EQ (TolmPileRules::writePileText ({ slotOf ({ 1 }, 1) }), "");
}

TEST_F (TolmPileTest, ReadingSkipsWhatDoesNotFitAndLimitsTheRest)
{
    struct Case
    {
        const char* text;
        int stepCount;
        std::vector<int> steps; // empty: nothing read
        std::vector<FillRecord> fills;
    };

    // In order: three steps where four are needed drop the slot; step 9 is limited to 3, the last
    // of four; 1.5 and -30 are limited to 1 and -24, and a fill with two fields is dropped; fills
    // with nan or inf are dropped and the good one stays; an "old:" text has its step words
    // converted, 65537 to 513; texts without steps give nothing.
    const Case cases[] = {
        { "7:0,1,2", 4, {}, {} },
        { "7:0,9,2,3", 4, { 0, 3, 2, 3 }, {} },
        { "1:0,1|1.5/-30.00/42|0.5/2", 2, { 0, 1 }, { { 1.0f, -24.0f, 42 } } },
        { "1:0,1|nan/0.00/1|0.5000/inf/2|0.2500/1.00/3", 2, { 0, 1 }, { { 0.25f, 1.0f, 3 } } },
        { "old:2:65537,0", 2, { 513, 0 }, {} },
        { "", 2, {}, {} },
        { "2:", 2, {}, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        std::vector<TolmSlot> pile;
        int lastNumber = 0;
        TolmPileRules::readPileText (c.text, c.stepCount, pile, lastNumber);

        if (c.steps.empty())
        {
            EXPECT_TRUE (pile.empty());
            continue;
        }

        ASSERT_EQ (pile.size(), 1u);
        EXPECT_EQ (pile[0].steps, c.steps);
        // Must be an ASSERT: the loop below indexes both lists by the expected count.
        ASSERT_EQ (pile[0].fills.size(), c.fills.size());

        for (size_t k = 0; k < c.fills.size(); ++k)
        {
            EXPECT_FLOAT_EQ (pile[0].fills[k].chaos, c.fills[k].chaos);
            EXPECT_FLOAT_EQ (pile[0].fills[k].transpose, c.fills[k].transpose);
            EXPECT_EQ (pile[0].fills[k].seed, c.fills[k].seed);
        }
    }

    // At most 24 slots and 8 fills per slot are read.
    juce::StringArray pieces;
    juce::String fills;

    for (int k = 0; k < 10; ++k)
        fills << "|0.5000/0.00/" << k;

    for (int k = 1; k <= 30; ++k)
        pieces.add (juce::String (k) + ":0,1" + fills);

    std::vector<TolmSlot> pile;
    int lastNumber = 0;
    // Thirty slots of ten fills go in. The last one read is number 24, so reading stops at the
    // limit and keeps the first slots, unlike addSlot, which makes room by dropping old ones.
    TolmPileRules::readPileText (pieces.joinIntoString (";"), 2, pile, lastNumber);
    ASSERT_EQ (pile.size(), 24u);
    EXPECT_EQ (pile.back().number, 24);
    EXPECT_EQ (pile.back().fills.size(), 8u);
}

// A processor with a loop of 16 slices whose pile the tests follow by hand, as the timer would.
class PileTest : public ProcessorTest
{
protected:
    // High chaos makes rolls change the pattern, which the tests rely on when each roll has to add
    // a slot.
    PileTest()
    {
        processor.setParameterValue (ParameterIds::chaos, 100.0f);
        processor.setParameterValue (ParameterIds::cut, 1.0f); // 1/16
        processor.installLoop (makeClickLoop(), {});
        processor.logParameterMoves (1000);
    }

    // The roll changes only the playing pattern; the tracking call after it is what brings the
    // result into the pile.
    void rollAndTrack()
    {
        processor.rollDice (processor.getSliceMap());
        processor.trackPatternInPile();
    }

    // Keeps the order of the log, so tests can compare whole lists and notice an extra move as
    // well as a missing one.
    juce::StringArray moveLines()
    {
        juce::StringArray moves;

        for (const auto& text : readLogTexts())
            if (text.startsWith ("Move: "))
                moves.add (text);

        return moves;
    }

    QuorblixProcessor processor;
};

// The starting pattern takes number 1 and 24 rolls take 2 to 25. That is one too many, so slot 1
// goes and index k holds number k + 2.
TEST_F (PileTest, TwentyFiveDistinctRollsLeaveSlotsTwoToTwentyFive)
{
    processor.trackPatternInPile();
    ASSERT_EQ (processor.getPile().size(), 1u);
    EXPECT_EQ (processor.getPile()[0].number, 1);
    EXPECT_EQ (processor.getPile()[0].steps, processor.snapshotSteps());

    for (int k = 0; k < 24; ++k)
        rollAndTrack();

    const auto& pile = processor.getPile();
    ASSERT_EQ (pile.size(), 24u);

    for (size_t k = 0; k < pile.size(); ++k)
        EXPECT_EQ (pile[k].number, static_cast<int> (k) + 2);

    EXPECT_EQ (processor.getCurrentTolmNumber(), 25);
    // Index 23 is the last slot, number 25. Index 24 is past the end and must answer false.
    EXPECT_TRUE (processor.tolmHoldsCurrentPattern (23));
    EXPECT_FALSE (processor.tolmHoldsCurrentPattern (0));
    EXPECT_FALSE (processor.tolmHoldsCurrentPattern (24));
}

TEST_F (PileTest, ARollEqualToAKeptSlotSelectsItAndEditsFollowTheCurrentSlot)
{
    processor.trackPatternInPile();
    const int steps = processor.getMainPlayer().getStepCount();

    // With every step locked a roll changes nothing: the pile only selects the slot it has.
    for (int step = 0; step < steps; ++step)
        processor.getMainPlayer().setStepLocked (step, true);

    // The version has to grow even though no slot is added, so it cannot be replaced by comparing
    // pile sizes.
    const int version = processor.getPileVersion();
    rollAndTrack();
    EXPECT_EQ (processor.getPile().size(), 1u);
    EXPECT_EQ (processor.getCurrentTolmNumber(), 1);
    EXPECT_GT (processor.getPileVersion(), version);

    // An edit of the playing pattern lands in its slot, which keeps its number.
    processor.getMainPlayer().setStepWord (2, 1);
    // No roll came before this call, so the changed step updates slot 1 instead of opening slot 2.
    processor.trackPatternInPile();
    ASSERT_EQ (processor.getPile().size(), 1u);
    EXPECT_EQ (processor.getPile()[0].number, 1);
    EXPECT_EQ (processor.getPile()[0].steps, processor.snapshotSteps());
}

TEST_F (PileTest, BringingBackASlotRestoresItsPatternHoldsItAndLogs)
{
    processor.trackPatternInPile();
    const auto first = processor.snapshotSteps();
    rollAndTrack();
    // If the roll had given the same steps, bringing the first pattern back would prove nothing.
    ASSERT_NE (processor.snapshotSteps(), first);

    // A starred slot 5 with three fills, as a restored state brings it.
    juce::StringArray items;

    for (const int step : first)
        items.add (juce::String (step));

    // Reading adds to the two slots already there, so number 5 lands at index 2.
    processor.readPileText ("5:" + items.joinIntoString (",") + "|0.7000/1.00/11|0.8000/2.00/22|0.9000/3.00/33");
    ASSERT_EQ (processor.getPile().size(), 3u);

    const int changes = processor.getChangeCount();
    // Bringing a slot back must leave the generation alone: the tracking call further down has to
    // see the same roll, not a new one.
    const int generation = processor.getMainPlayer().getRollGeneration();
    processor.bringBackTolm (2);

    EXPECT_EQ (processor.snapshotSteps(), first);
    EXPECT_TRUE (processor.isOn (ParameterIds::keep));
    EXPECT_EQ (processor.getCurrentTolmNumber(), 5);
    EXPECT_EQ (processor.getMainPlayer().getRollGeneration(), generation);
    EXPECT_GT (processor.getChangeCount(), changes);

    // The next tick finds the same roll and only selects slot 1, which holds the same pattern.
    processor.trackPatternInPile();
    EXPECT_EQ (processor.getPile().size(), 3u);

    // Index 1 is Tolm 2, which has no fills, so its line says only "held". The indices -1 and 7
    // match no slot and must log nothing, which leaves two moves in all.
    processor.bringBackTolm (1);
    processor.bringBackTolm (-1);
    processor.bringBackTolm (7);

    const auto moves = moveLines();
    EXPECT_TRUE (moves.contains ("Move: Tolm 5 brought back (held, its 3 fills)"));
    EXPECT_TRUE (moves.contains ("Move: Tolm 2 brought back (held)"));
    EXPECT_EQ (moves.size(), 2);
}

TEST_F (PileTest, StarsToggleWithTheirMoves)
{
    processor.trackPatternInPile();
    rollAndTrack();
    processor.toggleTolmStar (1);
    EXPECT_TRUE (processor.getPile()[1].starred);
    EXPECT_TRUE (processor.writePileText().startsWith ("2:"));
    processor.toggleTolmStar (1);
    // Index 5 is outside the pile of two, so this call must neither star a slot nor add a move.
    processor.toggleTolmStar (5);
    EXPECT_FALSE (processor.getPile()[1].starred);
    EXPECT_EQ (processor.writePileText(), "");

    const auto moves = moveLines();
    EXPECT_EQ (moves, juce::StringArray ({ "Move: Tolm 2 starred", "Move: Tolm 2 unstarred" }));
}

TEST_F (PileTest, PlayedFillsLandInTheSlotOfTheirPattern)
{
    processor.setParameterValue (ParameterIds::fillEvery, 1.0f);
    processor.setKeep (true);
    // The pattern needs its slot before playing starts, or the fills would have none to land in.
    processor.trackPatternInPile();
    HostRunner host (processor, 48000.0, 512);
    host.head.playing = true;

    // Ten bars of fills: the slot keeps the first eight.
    host.play (48000 * 20, 512);
    // Playing only queues the fills; this call moves them into the slot.
    processor.drainFillQueue();
    ASSERT_EQ (processor.getPile().size(), 1u);
    EXPECT_EQ (processor.getPile()[0].fills.size(), 8u);

    // Fills queued for a pattern that has been replaced meanwhile are dropped.
    host.play (48000 * 4, 512);
    // Without waiting fills the last check would pass even if none had been dropped.
    ASSERT_GT (processor.getWaitingFillCount(), 0);
    rollAndTrack();
    processor.drainFillQueue();
    ASSERT_EQ (processor.getPile().size(), 2u);
    EXPECT_TRUE (processor.getPile().back().fills.empty());
}
} // namespace
