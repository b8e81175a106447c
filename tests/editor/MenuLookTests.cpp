/*
 * Draws single parts of the menu look into images and checks them pixel by pixel, and asks the
 * look directly for its sizes, fonts and colours. The fixture keeps the toolkit, an owner that
 * says whether the palette is dark, and the look that reads it; its helpers paint one menu item
 * and find the columns that carry ink. Item positions are pixels in a box of 200 x 26. Of these
 * tests just the alert box needs a display and is skipped without one.
 */
#include "DesktopWindowSupport.h"
#include "EditorTestSupport.h"
#include "editor/MenuLook.h"
#include "editor/UiLook.h"

namespace
{
class MenuLookTest : public testing::Test
{
protected:
    // The item's own box stays 200 x 26 whatever the scale; the image and the transform grow
    // together. A scale of 4 gives an 800 x 104 image of the same layout. A null textColour means
    // the menu sets no colour of its own.
    juce::Image paintItem (const juce::String& text, bool active, bool ticked, bool submenu,
                           const juce::Colour* textColour = nullptr, float scale = 1.0f)
    {
        return paintImage (juce::roundToInt (200 * scale), juce::roundToInt (26 * scale), [&] (juce::Graphics& g)
                           {
                               g.addTransform (juce::AffineTransform::scale (scale));
                               look.drawPopupMenuItem (g, { 0, 0, 200, 26 }, false, active, false, ticked, submenu,
                                                       text, {}, nullptr, textColour); });
    }

    // The last column in [fromX, toX) with any ink, -1 when none.
    static int lastInkColumn (const juce::Image& image, int fromX, int toX)
    {
        // Goes from the right and tests one full-height column at a time, so the first hit is the
        // answer. An empty range skips the loop and gives -1.
        for (int x = toX - 1; x >= fromX; --x)
            if (hasInk (image, { x, 0, 1, image.getHeight() }))
                return x;

        return -1;
    }

    // Declared first and so destroyed last: the look and its fonts need the toolkit running.
    juce::ScopedJuceInitialiser_GUI toolkit;
    StubLookOwner owner;
    MenuLook look { owner };
};
} // namespace

TEST_F (MenuLookTest, AnItemWithASubmenuKeepsItsTextClearOfTheChevron)
{
    // Long enough to be squeezed and cut to the text area's full width.
    const auto image = paintItem ("MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM", true, false, true);

    // The search stops at 180, left of the chevron, so its ink can't pass for text.
    const auto textStart = firstInkColumn (image, 0, 180);
    EXPECT_GE (textStart, 27);
    EXPECT_LE (textStart, 28);
    // The text area starts at 27 and is 148 wide, so its last column is 174. The lower limit of
    // 169 leaves room for the cut at the end and still shows that the width is used.
    EXPECT_LE (lastInkColumn (image, 0, 180), 27 + 148 - 1);
    EXPECT_GE (lastInkColumn (image, 0, 180), 27 + 148 - 6);

    // The chevron: x 183 .. 187 around the box's centre line, 13.
    EXPECT_EQ (firstInkColumn (image, 176, 200), 182);
    EXPECT_GE (lastInkColumn (image, 176, 200), 187);
    EXPECT_LE (lastInkColumn (image, 176, 200), 188);
    // Ink at the upper end (183, 9) and at the tip (187, 13), but none at (183, 13) between the
    // arms: the chevron is open and points right.
    EXPECT_TRUE (hasInk (image, { 183, 9, 1, 1 }));
    EXPECT_TRUE (hasInk (image, { 187, 13, 1, 1 }));
    EXPECT_FALSE (hasInk (image, { 183, 13, 1, 1 }));

    // Without a submenu the text may run 12 px further.
    const auto plain = paintItem ("MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM", true, false, false);
    // The area is now 160 wide and ends at column 186. Ink at 175 or beyond lies where the
    // submenu's item had to stop.
    EXPECT_GE (lastInkColumn (plain, 0, 200), 27 + 148);
    EXPECT_LE (lastInkColumn (plain, 0, 200), 27 + 160 - 1);
}

TEST_F (MenuLookTest, ATickedItemShowsTheAccentDot)
{
    auto image = paintItem ("Loop", true, true, false);
    EXPECT_COLOUR_NEAR (pixelAt (image, 15, 13), lightPalette()[6]);
    // No ink up and to the left of the dot, so the mark is a small dot and not a box or a filled
    // margin.
    EXPECT_FALSE (hasInk (image, { 7, 5, 4, 4 }));

    image = paintItem ("Loop", true, false, false);
    // An 8 px square around the dot's centre at (15, 13), which has to stay empty without a tick.
    EXPECT_FALSE (hasInk (image, { 11, 9, 8, 8 }));
}

TEST_F (MenuLookTest, InactiveTextIsDimWhateverColourTheMenuGives)
{
    const auto red = juce::Colours::red;
    const struct
    {
        bool active;
        juce::Colour expected;
    } cases[] = {
        { false, lightPalette()[5].withAlpha (static_cast<juce::uint8> (115)) },
        { true, red },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.active ? "active" : "inactive");

        // Drawn four times as large, so that whole pixels lie inside the glyphs' stems.
        const auto image = paintItem ("IHI", c.active, false, false, &red, 4.0f);
        // Starts out fully transparent, so any ink beats it. Pixels at a glyph's edge are partly
        // covered and have less alpha; the strongest one shows the text's true colour.
        juce::Colour strongest;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > strongest.getAlpha())
                    strongest = image.getPixelAt (x, y);

        EXPECT_COLOUR_NEAR (strongest, c.expected);
    }
}

TEST_F (MenuLookTest, IdealSizesOfItemsAndSeparators)
{
    int width = 0, height = 0;
    // A separator ignores both its text and the standard height of 30.
    look.getIdealPopupMenuItemSize ("Anything at all", true, 30, width, height);
    EXPECT_EQ (width, 50);
    EXPECT_EQ (height, 11);

    look.getIdealPopupMenuItemSize ("Starter loops", false, 20, width, height);
    EXPECT_EQ (width, juce::roundToInt (stringWidth (look.getPopupMenuFont(), "Starter loops")) + 58);
    // 26 is the least height: a standard of 20 is raised to it, while 30 is kept.
    EXPECT_EQ (height, 26);

    look.getIdealPopupMenuItemSize ("Starter loops", false, 30, width, height);
    EXPECT_EQ (height, 30);
}

TEST_F (MenuLookTest, CancelIsPlainAndEveryOtherButtonTheDefault)
{
    const auto& p = lightPalette();
    // The pressed face is derived from the normal one, so it follows a change of the palette.
    const auto down = p[7].darker (0.15f);
    const struct
    {
        const char* text;
        bool highlighted, isDown;
        juce::Colour face, text_;
    } cases[] = {
        { "Cancel", false, false, p[3], p[4] },
        { "Cancel", true, false, p[1], p[4] },
        { "OK", false, false, p[7], p[8] },
        { "OK", false, true, down, p[8] },
        { "Delete", true, false, p[7], p[8] },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.text << (c.highlighted ? " highlighted" : "") << (c.isDown ? " down" : ""));
        juce::TextButton button (c.text);
        button.setSize (80, 26);
        const auto image = paintImage (80, 26, [&] (juce::Graphics& g)
                                       { look.drawButtonBackground (g, button, juce::Colours::green, c.highlighted, c.isDown); });

        EXPECT_COLOUR_NEAR (pixelAt (image, 6, 13), c.face);
        // Read after the drawing, because drawing the background is also what gives the button its
        // text colour.
        EXPECT_COLOUR_NEAR (button.findColour (juce::TextButton::textColourOffId), c.text_);
    }
}

TEST_F (MenuLookTest, ApplyPaletteSetsTheToolkitsColourIds)
{
    // One look goes through both palettes, so the second pass also shows that each id checked is
    // overwritten and keeps nothing from the first.
    for (const bool dark : { false, true })
    {
        SCOPED_TRACE (dark ? "dark" : "light");
        const auto& p = dark ? darkPalette() : lightPalette();
        look.applyPalette (dark);

        // One id for each kind of entry: plain colours, the accent, the translucent highlight.
        const std::pair<int, juce::Colour> expected[] = {
            { juce::PopupMenu::backgroundColourId, p[0] },
            { juce::PopupMenu::headerTextColourId, p[5] },
            { juce::AlertWindow::outlineColourId, p[2] },
            { juce::TextEditor::highlightColourId, p[6].withAlpha (static_cast<juce::uint8> (76)) },
            { juce::CaretComponent::caretColourId, p[6] },
            { juce::TextButton::buttonOnColourId, p[7] },
            { juce::TextButton::textColourOnId, p[8] },
        };

        for (const auto& [id, colour] : expected)
        {
            SCOPED_TRACE (juce::String::toHexString (id).toStdString());
            EXPECT_EQ (look.findColour (id), colour);
        }
    }
}

TEST_F (MenuLookTest, AnAlertBoxCarriesTheLogoInItsCorner)
{
    QUORBLIX_SKIP_WITHOUT_A_DISPLAY();
    ignoreXErrorsOfTheHeadlessServer();

    for (const bool dark : { false, true })
    {
        SCOPED_TRACE (dark ? "dark" : "light");
        // The owner's flag and the look's colour ids are set separately and have to agree, or the
        // box would mix two palettes.
        owner.dark = dark;
        const auto& p = dark ? darkPalette() : lightPalette();
        look.applyPalette (dark);

        juce::AlertWindow alert ("Delete the preset?", "It goes to the trash.", juce::MessageBoxIconType::NoIcon);
        alert.setLookAndFeel (&look);
        alert.addButton ("OK", 1);
        alert.addButton ("Cancel", 0);
        alert.setSize (320, 140);
        const auto w = alert.getWidth();
        const auto image = paintComponent (alert);
        alert.setLookAndFeel (nullptr);

        // The logo's 22 px square at (w - 34, 12): one of the circles at its corners, the die's
        // face, its middle pip (2 px across, so not all ink) and the box's background beside it.
        EXPECT_COLOUR_NEAR (pixelAt (image, w - 30, 14), p[4]);
        EXPECT_COLOUR_NEAR (pixelAt (image, w - 23, 19), p[0]);
        EXPECT_FALSE (coloursMatch (pixelAt (image, w - 23, 23), p[0], 60));
        EXPECT_COLOUR_NEAR (pixelAt (image, w - 6, 40), p[0]);
        EXPECT_COLOUR_NEAR (pixelAt (image, 0, 70), p[2]); // the outline
    }
}

TEST_F (MenuLookTest, FontsAndBorder)
{
    juce::TextButton button ("OK");
    const struct
    {
        const char* name;
        juce::Font font;
        float pointHeight;
    } cases[] = {
        { "text button", look.getTextButtonFont (button, 26), 14.0f },
        { "alert title", look.getAlertWindowTitleFont(), 18.0f },
        { "alert message", look.getAlertWindowMessageFont(), 14.5f },
        { "alert", look.getAlertWindowFont(), 14.0f },
        { "menu", look.getPopupMenuFont(), 15.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Compared as whole fonts, so a different typeface or style fails as well as a wrong
        // height.
        EXPECT_EQ (c.font, uiFont (c.pointHeight));
    }

    EXPECT_EQ (look.getPopupMenuBorderSize(), 6);
}
