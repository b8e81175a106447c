/*
 * Opens the About card of a real editor by clicking its name button, then clicks the card at
 * points in its own coordinates. Outcomes are read back from the fixture's desktop, which collects
 * the addresses, from the logged Move lines and from the settings file. The last test paints the
 * card and compares single pixels, so a change of layout or palette shows up here as well.
 */
#include "LiteTestSupport.h"

#include "lite/LitePalette.h"

namespace
{
using Access = LiteEditorTestAccess;

class LiteAboutTest : public LiteEditorTest
{
protected:
    LiteAboutTest()
    {
        clickOn (Access::nameButton (*editor), { 40.0f, 14.0f });
    }

    LiteEditor::About& about() { return Access::about (*editor); }
    void clickAt (float x, float y) { clickOn (about(), { x, y }); }
};

TEST_F (LiteAboutTest, LinkRowsOpenTheirPagesAndKeepTheCard)
{
    ASSERT_TRUE (about().isVisible());

    // The first row covers x 80 to 360 and y 205 to 233, so this is its very corner, which still
    // counts as inside. The next two clicks step down by 35.
    clickAt (80.0f, 205.0f);
    clickAt (80.0f, 240.0f);
    clickAt (80.0f, 275.0f);

    EXPECT_TRUE (about().isVisible());
    ASSERT_EQ (desktop.urls.size(), 3);
    EXPECT_EQ (moveLines(), (juce::StringArray { "Move: Donate opened", "Move: website opened", "Move: full QUORBLIX link opened" }));

    for (const auto& url : desktop.urls)
        EXPECT_TRUE (url.startsWith ("https://")) << url;
}

TEST_F (LiteAboutTest, ClicksOutsideTheItemsCloseIt)
{
    // The second point lies only 5 above the first row, whose top is at 205.
    for (const auto& point : { juce::Point<float> (100.0f, 30.0f), juce::Point<float> (100.0f, 200.0f) })
    {
        SCOPED_TRACE (point.toString());
        // The click before has hidden the card, so each round has to show it again.
        about().setVisible (true);
        clickAt (point.x, point.y);
        EXPECT_FALSE (about().isVisible());
    }

    EXPECT_TRUE (desktop.urls.isEmpty());
}

TEST_F (LiteAboutTest, OnlySecureAddressesOpen)
{
    SettingsFile::writeSetting ("liteDonate", "http://donate.example/");
    clickAt (80.0f, 205.0f);
    EXPECT_TRUE (desktop.urls.isEmpty());
    EXPECT_FALSE (openLink ("file:///etc/passwd"));
}

TEST_F (LiteAboutTest, ShowTipsSwitchesTheTipsAndWritesTheFileEachTime)
{
    const auto settings = SettingsFile::getSettingsFileLocation();
    const auto tips = about().itemBounds (3).getCentre();

    clickAt (tips.x, tips.y);
    EXPECT_FALSE (SettingsFile::getTipsSetting());
    EXPECT_EQ (LiteEditorTestAccess::tipDelay (*editor), 1000000);
    const auto firstWrite = settings.loadFileAsString();

    clickAt (tips.x, tips.y);
    EXPECT_TRUE (SettingsFile::getTipsSetting());
    EXPECT_EQ (LiteEditorTestAccess::tipDelay (*editor), 600);
    // Compared with the text after the first click, not with the start, so a switch that wrote
    // only once would fail.
    EXPECT_NE (settings.loadFileAsString(), firstWrite);
    EXPECT_EQ (moveLines(), (juce::StringArray { "Move: Show tips off", "Move: Show tips on" }));
    EXPECT_TRUE (about().isVisible());
}

TEST_F (LiteAboutTest, DarkModeRecoloursTheEditorAtItsNextPaintAndTheMixBoxAtOnce)
{
    const auto dark = about().itemBounds (4).getCentre();
    clickAt (dark.x, dark.y);

    EXPECT_TRUE (SettingsFile::getDarkSetting());
    EXPECT_EQ (moveLines(), juce::StringArray { "Move: dark mode" });
    EXPECT_EQ (Access::mixBox (*editor).findColour (juce::Label::textColourId), darkPalette()[4]);

    // The card lies over the editor and would be painted into the image too.
    about().setVisible (false);
    const auto image = paintComponent (*editor);
    EXPECT_COLOUR_NEAR (pixelAt (image, 2, 2), darkPalette()[0]);
}

TEST_F (LiteAboutTest, TheReportButtonOpensTheCardOverTheScreen)
{
    const auto report = about().itemBounds (6).getCentre();
    clickAt (report.x, report.y);

    auto* card = Access::content (*editor).findChildWithID ("reportCard");
    ASSERT_NE (card, nullptr);
    EXPECT_TRUE (card->isVisible());
    EXPECT_FALSE (about().isVisible());

    // The editor goes with the card open; nothing is left behind.
    editor.reset();
}

TEST_F (LiteAboutTest, TheCardSitsCentredAndTheStillDieShowsFive)
{
    // Left edge 80 and right edge 360 add up to the design width of 440, which centres the rows.
    // The report button ends at 224 + 136 = 360 too.
    EXPECT_EQ (about().itemBounds (0), juce::Rectangle<float> (80.0f, 205.0f, 280.0f, 28.0f));
    EXPECT_EQ (about().itemBounds (6), juce::Rectangle<float> (224.0f, 307.0f, 136.0f, 28.0f));

    const auto image = paintComponent (about());
    const auto& palette = lightPalette();
    EXPECT_COLOUR_NEAR (pixelAt (image, 220, 37 + 18 + 28), palette[4]); // the middle pip of five
    EXPECT_COLOUR_NEAR (pixelAt (image, 62, 300), palette[0]);
}
} // namespace
