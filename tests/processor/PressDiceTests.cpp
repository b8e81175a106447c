/*
 * Presses the LITE edition's die in three states: THRU listening, no loop, and a loop to roll.
 * Each test brings the fixture's processor into one of them and calls pressDice(). The log line
 * and the roll generation then tell which way the press went.
 */
#include "ProcessorTestSupport.h"

#include <regex>

namespace
{
class PressDiceTest : public ProcessorTest
{
protected:
    juce::StringArray moves() const
    {
        juce::StringArray lines;

        for (const auto& text : readLogTexts())
            if (text.startsWith ("Move: Dice: "))
                lines.add (text);

        return lines;
    }

    QuorblixProcessor lite { QuorblixProcessor::Edition::lite };
};

TEST_F (PressDiceTest, WhileTheLiteThruListensTheDieStopsIt)
{
    ASSERT_TRUE (lite.isLiteThruOn()); // a fresh LITE instance listens for its first capture
    const int generation = lite.getMainPlayer().getRollGeneration();

    lite.pressDice();

    EXPECT_EQ (moves(), juce::StringArray { "Move: Dice: stop THRU" });
    EXPECT_EQ (lite.getMainPlayer().getRollGeneration(), generation);
}

TEST_F (PressDiceTest, WithoutALoopTheDieStartsThru)
{
    // A new LITE instance is listening already, so it has to be stopped first or the die would
    // take the "stop THRU" way.
    lite.stopRecording();
    ASSERT_FALSE (lite.isLiteThruOn());

    lite.pressDice();

    EXPECT_TRUE (lite.isLiteThruOn());
    EXPECT_EQ (moves(), juce::StringArray { "Move: Dice: nothing recorded yet - THRU records" });
}

TEST_F (PressDiceTest, WithALoopTheDieRollsChaosAndANewPattern)
{
    lite.stopRecording();
    lite.installLoop (makeClickLoop(), {});
    const int generation = lite.getMainPlayer().getRollGeneration();
    const int changes = lite.getChangeCount();

    lite.pressDice();

    EXPECT_FALSE (lite.isLiteThruOn());
    EXPECT_EQ (lite.getMainPlayer().getRollGeneration(), generation + 1);
    EXPECT_EQ (lite.getPassCount(), 0);
    EXPECT_GT (lite.getChangeCount(), changes);

    const auto lines = moves();
    ASSERT_EQ (lines.size(), 1);
    // The values are random, so the pattern fixes just the form of the line; regex_match() needs
    // the whole line to fit.
    EXPECT_TRUE (std::regex_match (lines[0].toStdString(), std::regex ("Move: Dice: CHAOS [0-9]+ %, fill (1 beat|2 beats)")))
        << lines[0];
}
} // namespace
