/*
 * Paints single buttons into images and compares chosen pixels with palette entries, to pin down
 * how state turns into looks. The first fixture hands each button a clock it reads from the
 * fixture, so a flash is aged by setting a number and calling the timer callback by hand, without
 * waiting. Clicks are sent as mouse events, and fit widths are checked against measured text. The
 * last test uses an editor fixture instead and shows that one button follows its owner's dark flag
 * from paint to paint.
 */
#include "EditorTestSupport.h"
#include "editor/SrButton.h"

namespace
{
class SrButtonTest : public testing::Test
{
protected:
    // A visible button of the given size on a clock the test steps.
    std::unique_ptr<SrButton> makeButton (const juce::String& name, int iconKind, int width = 40, int height = 26)
    {
        auto button = std::make_unique<SrButton> (name, iconKind, owner);
        button->setBounds (0, 0, width, height);
        button->setVisible (true);
        // The clock reads the fixture's member at each call, so a test moves time by assigning
        // nowMs. It captures this, so a button must not outlive its fixture.
        button->clockMs = [this]
        { return nowMs; };
        return button;
    }

    // Chosen anew at each call, so expected colours must be fetched after owner.dark is set.
    const UiPalette& palette() const { return owner.dark ? darkPalette() : lightPalette(); }

    static bool hasWhiteText (const juce::Image& image)
    {
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (coloursMatch (image.getPixelAt (x, y), juce::Colours::white, 8))
                    return true;

        return false;
    }

    // Declared first so that the toolkit is running before the other members are built and is shut
    // down after they are gone.
    juce::ScopedJuceInitialiser_GUI toolkit;
    StubLookOwner owner;
    double nowMs = 1000.0;
};

TEST_F (SrButtonTest, CornerShapesSquareOffTheBoxCorners)
{
    struct Case
    {
        int cornerShape;
        bool topLeftSquare, topRightSquare, bottomLeftSquare, bottomRightSquare;
    };

    // The shape number picks which corners are square: 1 the right side, 3 the left, 4 the bottom,
    // 5 the top, 2 all four. Shape 6 leaves just the top left round, 9 just the bottom right.
    const Case cases[] = {
        { 0, false, false, false, false },
        { 1, false, true, false, true },
        { 2, true, true, true, true },
        { 3, true, false, true, false },
        { 4, false, false, true, true },
        { 5, true, true, false, false },
        { 6, false, true, true, true },
        { 9, true, true, true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.cornerShape);
        auto button = makeButton ({}, 1);
        button->cornerShape = c.cornerShape;
        const auto image = paintComponent (*button);

        // The outermost pixels of the default 40 by 26 box. A square corner carries the frame
        // colour there, while a round one leaves the pixel fully transparent.
        const std::pair<juce::Point<int>, bool> corners[] = {
            { { 0, 0 }, c.topLeftSquare },
            { { 39, 0 }, c.topRightSquare },
            { { 0, 25 }, c.bottomLeftSquare },
            { { 39, 25 }, c.bottomRightSquare }
        };

        for (const auto& [point, square] : corners)
        {
            if (square)
                EXPECT_COLOUR_NEAR (pixelAt (image, point.x, point.y), palette()[2]);
            else
                EXPECT_EQ (pixelAt (image, point.x, point.y).getAlpha(), 0);
        }
    }
}

TEST_F (SrButtonTest, FacesFollowToggleLitAndEnablement)
{
    struct Case
    {
        const char* what;
        bool dark, toggled, lit, disabledParent;
        int entry;
        float opacity;
    };

    // The entry is the palette index of the face. Being disabled wins over being toggled: the face
    // falls back to the off entry at 0.4 opacity, in both palettes.
    const Case cases[] = {
        { "off", false, false, false, false, 3, 1.0f },
        { "toggled", false, true, false, false, 7, 1.0f },
        { "toggled dark", true, true, false, false, 7, 1.0f },
        { "lit", false, false, true, false, 6, 1.0f },
        { "toggled under a disabled parent", false, true, false, true, 3, 0.4f },
        { "toggled under a disabled parent, dark", true, true, false, true, 3, 0.4f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        owner.dark = c.dark;
        juce::Component parent;
        parent.setBounds (0, 0, 40, 26);
        auto button = makeButton ({}, 0);
        parent.addAndMakeVisible (*button);
        button->setToggleState (c.toggled, juce::dontSendNotification);
        button->lit = c.lit;
        // The button itself stays enabled. A component counts as disabled when its parent is, and
        // the look has to follow that.
        parent.setEnabled (! c.disabledParent);

        const auto image = paintComponent (*button);
        const auto expected = palette()[c.entry].withMultipliedAlpha (c.opacity);
        // The pixel lies near the left edge at half height, clear of the frame. The image starts
        // transparent, so the reduced opacity shows up in the pixel's alpha.
        EXPECT_TRUE (coloursMatch (pixelAt (image, 3, 13), expected, 4))
            << pixelAt (image, 3, 13).toDisplayString (true) << " vs " << expected.toDisplayString (true);
    }
}

TEST_F (SrButtonTest, ProgressFillsFromTheLeftWithAWhiteBarAtItsEnd)
{
    owner.dark = true; // the white bar shows against the dark face
    const auto face = palette()[3];
    // The filled part is palette entry 4 at alpha 71 of 255, about 28 %, laid over the face.
    const auto fill = face.overlaidWith (palette()[4].withAlpha (static_cast<juce::uint8> (71)));

    struct Case
    {
        float progress;
        juce::Colour at10, at20, at30;
        bool whiteNearRightEdge;
    };

    // Negative progress draws nothing. At 0.5 the end lies at 0.5 * 40 = 20, so column 10 is
    // filled, 20 is the white bar and 30 is bare face. 1.5 is held at full, which puts the bar at
    // the right edge.
    const Case cases[] = {
        { -1.0f, face, face, face, false },
        { -0.2f, face, face, face, false },
        { 0.5f, fill, juce::Colours::white, face, false },
        { 1.5f, fill, fill, fill, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.progress);
        auto button = makeButton ({}, 0);
        button->progress = c.progress;
        const auto image = paintComponent (*button);

        EXPECT_COLOUR_NEAR (pixelAt (image, 10, 13), c.at10);
        EXPECT_COLOUR_NEAR (pixelAt (image, 20, 13), c.at20);
        EXPECT_COLOUR_NEAR (pixelAt (image, 30, 13), c.at30);
        // A loose threshold is enough to tell the white bar from the dark face and the fill.
        EXPECT_EQ (pixelAt (image, 38, 13).getRed() > 150, c.whiteNearRightEdge) << pixelAt (image, 38, 13).toDisplayString (true);
    }
}

TEST_F (SrButtonTest, TheFlashTurnsTextWhiteFor270MsAndStopsItsTimerAfter450)
{
    owner.dark = true;
    // Big letters have strokes wide enough for fully covered pixels. Small antialiased text might
    // hold no pixel near white even when drawn in white.
    auto button = makeButton ("HH", 0, 60, 30);
    button->fontHeight = 20.0f;

    EXPECT_FALSE (hasWhiteText (paintComponent (*button)));
    EXPECT_FALSE (button->isTimerRunning()) << "an idle button runs no timer";

    // The press is stamped with the current clock, 1000, so the times below are 269, 271, 449 and
    // 451 ms after it.
    button->flash();
    EXPECT_TRUE (button->isTimerRunning());
    EXPECT_EQ (button->getTimerInterval(), 16);

    // The flash fills the box with the accent at 0.85 of its strength at the press.
    EXPECT_COLOUR_NEAR (pixelAt (paintComponent (*button), 3, 15), palette()[3].overlaidWith (palette()[6].withAlpha (0.85f)));

    nowMs = 1269.0;
    EXPECT_TRUE (hasWhiteText (paintComponent (*button)));
    nowMs = 1271.0;
    EXPECT_FALSE (hasWhiteText (paintComponent (*button)));

    nowMs = 1449.0;
    // The callback is called by hand because the fake clock does not move the real timer. It is
    // the tick that finds the flash over and stops the timer.
    button->timerCallback();
    EXPECT_TRUE (button->isTimerRunning());
    EXPECT_TRUE (button->isFlashing());

    nowMs = 1451.0;
    button->timerCallback();
    EXPECT_FALSE (button->isTimerRunning());
    EXPECT_FALSE (button->isFlashing());
    EXPECT_COLOUR_NEAR (pixelAt (paintComponent (*button), 3, 15), palette()[3]);

    button->lit = true;
    button->flash();
    // 300 ms after the second press is past the 270 ms of white text, so white here can come only
    // from the lit state.
    nowMs = 1451.0 + 300.0;
    EXPECT_TRUE (hasWhiteText (paintComponent (*button))) << "a lit button keeps white text";
}

TEST_F (SrButtonTest, TheDieRollsANewFaceAtEveryFlash)
{
    auto button = makeButton ({}, 3, 26, 26);
    EXPECT_EQ (button->getDieFace(), 0);
    // Indexed by face number, so entry 0 stays unused.
    std::array<int, 7> seen {};

    for (int i = 0; i < 100; ++i)
    {
        const auto before = button->getDieFace();
        button->flash();
        // A roll never repeats the face before it, so each press visibly changes the die. The
        // range checks stop the test before a bad face could index outside the array.
        ASSERT_NE (button->getDieFace(), before);
        ASSERT_GE (button->getDieFace(), 1);
        ASSERT_LE (button->getDieFace(), 6);
        ++seen[static_cast<size_t> (button->getDieFace())];
    }

    // If the five other faces are equally likely, one given face is missed in the 99 rolls after
    // the first with a chance of 0.8 to the power 99, below one in a billion.
    for (int face = 1; face <= 6; ++face)
        EXPECT_GT (seen[static_cast<size_t> (face)], 0) << "face " << face;
}

TEST_F (SrButtonTest, DiePipsAndTheRecordDotTakeTheirColours)
{
    // 27 px square: the icon's origin is (7.5, 7.5) and one unit is one pixel.
    const auto pixelOf = [] (float iconX, float iconY)
    { return juce::Point<int> ((int) std::floor (7.5f + iconX), (int) std::floor (7.5f + iconY)); };

    for (const auto toggled : { false, true })
    {
        SCOPED_TRACE (toggled ? "toggled" : "off");
        const auto face = toggled ? palette()[7] : palette()[3];
        const auto text = toggled ? palette()[8] : palette()[5];

        auto die = makeButton ({}, 3, 27, 27);
        die->setToggleState (toggled, juce::dontSendNotification);
        const auto image = paintComponent (*die);

        // Before the first roll the die shows three pips.
        for (auto pip : { juce::Point<float> (4.2f, 4.2f), { 6.0f, 6.0f }, { 7.8f, 7.8f } })
        {
            // Worked out, 7.5 + 4.2 = 11.7 falls in pixel 11, 6.0 in pixel 13 and 7.8 in pixel 15,
            // which is one diagonal of the die. Pips are small and have soft edges, so the pixel
            // need only be nearer to the text colour than to the face.
            const auto p = pixelOf (pip.x, pip.y);
            EXPECT_TRUE (nearerTo (pixelAt (image, p.x, p.y), text, face)) << p.toString();
        }

        for (auto empty : { juce::Point<float> (8.1f, 3.9f), { 3.9f, 8.1f } })
        {
            // These points lie on the other diagonal, at pixels (15, 11) and (11, 15), and must
            // show bare face.
            const auto p = pixelOf (empty.x, empty.y);
            EXPECT_COLOUR_NEAR (pixelAt (image, p.x, p.y), face);
        }

        auto record = makeButton ({}, 10, 27, 27);
        record->setToggleState (toggled, juce::dontSendNotification);
        const auto centre = pixelOf (6.0f, 6.0f);
        // The dot has the accent colour while off. Once toggled it takes the text colour of the
        // toggled face, as the pips do.
        EXPECT_COLOUR_NEAR (pixelAt (paintComponent (*record), centre.x, centre.y), toggled ? text : palette()[6]);
    }
}

TEST_F (SrButtonTest, ARightClickWithAHandlerGoesOnlyToTheHandler)
{
    for (const auto withHandler : { true, false })
    {
        SCOPED_TRACE (withHandler ? "with a handler" : "without");
        auto button = makeButton ("Thru", 0);
        button->setClickingTogglesState (true);
        int clicks = 0, rightClicks = 0;
        button->onClick = [&clicks]
        { ++clicks; };

        // Without a handler the right button acts as a normal click, so it toggles and reaches
        // onClick. With one, neither happens.
        if (withHandler)
            button->onRightClick = [&rightClicks] (const juce::MouseEvent&)
            { ++rightClicks; };

        clickComponent (*button, { 20.0f, 13.0f }, juce::ModifierKeys::rightButtonModifier);

        EXPECT_EQ (rightClicks, withHandler ? 1 : 0);
        EXPECT_EQ (button->getToggleState(), ! withHandler);
        EXPECT_EQ (clicks, withHandler ? 0 : 1);

        clickComponent (*button, { 20.0f, 13.0f });
        // With a handler the state was still off and this click turns it on. Without one the right
        // click had already turned it on, so this click turns it off.
        EXPECT_EQ (button->getToggleState(), withHandler) << "the left button still toggles";
    }
}

TEST_F (SrButtonTest, TheFitWidthFollowsTheContent)
{
    const auto font = uiFont (11.0f);
    // Letter spacing is 0.14 of the font height, here 1.54 px.
    const auto tracking = 0.14f * 11.0f;

    auto icon = makeButton ({}, 1);
    EXPECT_EQ (icon->getFitWidth(), 26);

    auto shortText = makeButton ("a", 0);
    // Short text is held at a minimum width of 38.
    EXPECT_EQ (shortText->getFitWidth(), 38);

    auto longText = makeButton ("Capture bars", 0);
    // The text is measured in capitals, as it is drawn, plus one more letter space and 12 px.
    EXPECT_EQ (longText->getFitWidth(), juce::roundToInt (trackedTextWidth (font, "CAPTURE BARS", tracking) + tracking + 12.0f));
    EXPECT_GT (longText->getFitWidth(), 38);

    auto labelled = makeButton ({}, 13);
    labelled->secondLabel = "pitch";
    EXPECT_EQ (labelled->getFitWidth(), juce::roundToInt (trackedTextWidth (font, "PITCH", tracking) + tracking + 60.0f));
}
} // namespace

namespace
{
using SrButtonInEditorTest = EditorTest;

TEST_F (SrButtonInEditorTest, TheEditorsDarkFlagPicksThePaletteAtEachPaint)
{
    // One button serves all three passes, so a palette kept from an earlier paint would fail the
    // second or third.
    SrButton button ("Thru", 0, owner);
    button.setBounds (0, 0, 40, 26);

    for (const auto dark : { false, true, false })
    {
        SCOPED_TRACE (dark ? "dark" : "light");
        owner.dark = dark;
        const auto image = paintComponent (button);
        EXPECT_COLOUR_NEAR (pixelAt (image, 3, 13), (dark ? darkPalette() : lightPalette())[3]);
        EXPECT_COLOUR_NEAR (pixelAt (image, 20, 0), (dark ? darkPalette() : lightPalette())[2]);
    }
}
} // namespace
