/*
 * Checks the die from its arithmetic up to its clicks. The first tests take keyframe
 * interpolation, the transform and the drawing on their own, without an editor. The stage tests
 * then click the die in a real editor, where the same click rolls, starts THRU or stops it,
 * depending on whether there is a loop and whether THRU is on. They tell a roll by the player's
 * generation number and its animation by the start time, which is negative while no roll runs.
 */
#include "LiteTestSupport.h"

#include "lite/LiteDie.h"
#include "lite/LitePalette.h"

namespace
{
using Access = LiteEditorTestAccess;

TEST (LiteDie, KeyframesEaseBetweenTheirKeysAndHoldAtTheEnds)
{
    // The first number of a keyframe is its time, which is not compared; then come the offsets,
    // the rotation in degrees and the scale. Both animations end without offset, at scale 1 and
    // after a full turn one way or the other, so the die lands exactly where it rests. Times
    // before 0 or after 1 hold the first or last key.
    const struct
    {
        const char* name;
        DieKeyframe actual;
        DieKeyframe expected;
    } cases[] = {
        { "throw at its 0.35 key", interpolateKeyframes (dieThrowKeys(), 0.35f), { 0.35f, -150.0f, -30.0f, -200.0f, 0.62f } },
        { "throw back at 1", interpolateKeyframes (dieThrowKeys(), 1.0f), { 1.0f, 0.0f, 0.0f, -360.0f, 1.0f } },
        // Between 0.35 and 0.6: u = 0.6, s = 0.648.
        { "spin at 0.5", interpolateKeyframes (dieSpinKeys(), 0.5f), { 0.5f, 0.0f, -34.0f + 28.0f * 0.648f, 334.24f, 1.0552f } },
        { "spin before its start", interpolateKeyframes (dieSpinKeys(), -0.5f), { 0.0f, 0.0f, 0.0f, 0.0f, 1.0f } },
        { "spin after its end", interpolateKeyframes (dieSpinKeys(), 3.0f), { 1.0f, 0.0f, 0.0f, 360.0f, 1.0f } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_NEAR (c.actual.dx, c.expected.dx, 1e-3f);
        EXPECT_NEAR (c.actual.dy, c.expected.dy, 1e-3f);
        EXPECT_NEAR (c.actual.rotation, c.expected.rotation, 1e-3f);
        EXPECT_NEAR (c.actual.scale, c.expected.scale, 1e-4f);
    }
}

TEST (LiteDie, KeyframeTransformTurnsAndScalesAboutTheBoxCentre)
{
    // The box is 200 wide, so its centre (100, 100) is the fixed point of turn and scale and only
    // takes the offset.
    const auto transform = keyframeTransform ({ 0.0f, 10.0f, -5.0f, 90.0f, 2.0f });
    float x = 100.0f, y = 100.0f;
    transform.transformPoint (x, y);
    EXPECT_NEAR (x, 110.0f, 1e-4f);
    EXPECT_NEAR (y, 95.0f, 1e-4f);

    // The point is transformed in place, so x and y need new values. With y pointing down, (50, 0)
    // turns to (0, 50), doubles to (0, 100), and the offset then makes it (110, 195).
    x = 150.0f, y = 100.0f; // 50 right of the centre: turned a quarter clockwise and doubled
    transform.transformPoint (x, y);
    EXPECT_NEAR (x, 110.0f, 1e-3f);
    EXPECT_NEAR (y, 195.0f, 1e-3f);
}

TEST (LiteDie, PipsOfEveryFaceAndClampedFaces)
{
    // No editor fixture sets up JUCE here, so the test has to do it before anything is painted.
    juce::ScopedJuceInitialiser_GUI toolkit;
    const auto& palette = lightPalette();

    // Pip centres on the face grid, in the 200 box: 0.94 p + 53.
    const std::vector<std::vector<juce::Point<float>>> pips {
        { { 50, 50 } },
        { { 30, 30 }, { 70, 70 } },
        { { 28, 28 }, { 50, 50 }, { 72, 72 } },
        { { 30, 30 }, { 70, 30 }, { 30, 70 }, { 70, 70 } },
        { { 28, 28 }, { 72, 28 }, { 50, 50 }, { 28, 72 }, { 72, 72 } },
        { { 30, 26 }, { 70, 26 }, { 30, 50 }, { 70, 50 }, { 30, 74 }, { 70, 74 } },
    };
    // Grid point 50 lands on 0.94 * 50 + 53 = 100, the middle of the box, and 28 on 79.32, so
    // pixel 79.
    const auto at = [] (juce::Point<float> p)
    { return juce::Point<int> (juce::roundToInt (0.94f * p.x + 53.0f), juce::roundToInt (0.94f * p.y + 53.0f)); };

    // Runs past both ends on purpose: 0 must draw as 1, and 7 to 9 as 6.
    for (int face = 0; face <= 9; ++face)
    {
        SCOPED_TRACE (face);
        const auto image = paintImage (200, 200, [&] (juce::Graphics& g)
                                       { drawDie (g, { 0, 0, 200, 200 }, palette, -1.0f, face); });
        const auto& expected = pips[static_cast<size_t> (juce::jlimit (1, 6, face) - 1)];

        for (const auto& pip : expected)
            EXPECT_COLOUR_NEAR (pixelAt (image, at (pip).x, at (pip).y), palette[4]);

        // The face's middle is bare unless the face has a middle pip.
        const bool middle = face <= 1 || face == 3 || face == 5;
        EXPECT_EQ (coloursMatch (pixelAt (image, 100, 100), palette[4]), middle);
        // On the face but left of the leftmost pips, so it shows the bare face colour whatever the
        // number.
        EXPECT_COLOUR_NEAR (pixelAt (image, 65, 100), palette[1]);
    }
}

TEST (LiteDie, ASmallBoxHoldsTheWholePicture)
{
    juce::ScopedJuceInitialiser_GUI toolkit;
    const auto image = paintImage (100, 100, [] (juce::Graphics& g)
                                   { drawDie (g, { 20, 20, 56, 56 }, lightPalette(), -1.0f, 5); });

    EXPECT_TRUE (hasInk (image, { 20, 20, 56, 56 }));
    EXPECT_FALSE (hasInk (image, { 0, 0, 100, 20 }));
    // The box ends at 76, and the strips below and to the right start at 77, which leaves one row
    // and one column unchecked at the edge.
    EXPECT_FALSE (hasInk (image, { 0, 77, 100, 23 }));
    EXPECT_FALSE (hasInk (image, { 0, 0, 20, 100 }));
    EXPECT_FALSE (hasInk (image, { 77, 0, 23, 100 }));
}

class LiteStageTest : public LiteEditorTest
{
protected:
    void clickDie() { clickOn (Access::stage (*editor), { 220.0f, 113.0f }); }
};

TEST_F (LiteStageTest, ClickWithALoopRollsAndAnimates)
{
    installLoop();
    // Counted from here, so rolls made while the loop was installed don't matter.
    const int generation = processor->getMainPlayer().getRollGeneration();

    clickDie();

    EXPECT_EQ (processor->getMainPlayer().getRollGeneration(), generation + 1);
    EXPECT_EQ (Access::rollStart (*editor), clockMs);
    EXPECT_EQ (Access::tickInterval (*editor), 16);
    // The next line takes the last entry, which needs a list that is not empty.
    ASSERT_FALSE (moveLines().isEmpty());
    EXPECT_TRUE (moveLines()[moveLines().size() - 1].startsWith ("Move: Dice: CHAOS "));

    // Again within the roll: nothing.
    clockMs += 900.0;
    clickDie();
    EXPECT_EQ (processor->getMainPlayer().getRollGeneration(), generation + 1);

    // After it, a click rolls again.
    clockMs += 100.0;
    clickDie();
    EXPECT_EQ (processor->getMainPlayer().getRollGeneration(), generation + 2);
}

TEST_F (LiteStageTest, ClickWithoutALoopStartsThruWithoutAnimation)
{
    // A fresh instance already listens, and the click would then stop THRU instead of starting it.
    processor->stopRecording();
    clickDie();

    EXPECT_TRUE (processor->isLiteThruOn());
    EXPECT_EQ (moveLines().strings.getLast(), "Move: Dice: nothing recorded yet - THRU records");
    EXPECT_LT (Access::rollStart (*editor), 0.0);
}

TEST_F (LiteStageTest, ClickWhileThruRecordsStopsIt)
{
    installLoop();
    // With both a loop and THRU on, stopping THRU comes first and the click must not roll.
    processor->startThru();
    const int generation = processor->getMainPlayer().getRollGeneration();

    clickDie();

    EXPECT_TRUE (moveLines().contains ("Move: Dice: stop THRU"));
    EXPECT_EQ (processor->getMainPlayer().getRollGeneration(), generation);
    EXPECT_LT (Access::rollStart (*editor), 0.0);
}

TEST_F (LiteStageTest, AReleaseOutsideTheStageDoesNothing)
{
    installLoop();
    auto& stage = Access::stage (*editor);
    const int generation = processor->getMainPlayer().getRollGeneration();

    stage.mouseDown (mouseEventOn (stage, { 220.0f, 113.0f }));
    // The release carries no button and names the press as its origin. The press alone does
    // nothing; a click counts only if it also ends on the stage.
    stage.mouseUp (mouseEventOn (stage, { 220.0f, 300.0f }, juce::ModifierKeys(), { 220.0f, 113.0f }));

    EXPECT_EQ (processor->getMainPlayer().getRollGeneration(), generation);
    EXPECT_LT (Access::rollStart (*editor), 0.0);
}
} // namespace
