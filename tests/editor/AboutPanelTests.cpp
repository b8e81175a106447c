// The About panel: its link rows, closing, the report card it opens, its place at any scale, and
// the tips check box.

#include "EditorTestSupport.h"
#include "editor/AboutPanel.h"
#include "editor/CardLifetime.h"
#include "editor/UiPlatform.h"
#include "processor/SettingsFile.h"
#include "services/ServiceSettings.h"

namespace juce
{
// Declared here so that the fixture can empty the message queue itself. With true it returns false
// once nothing is pending, instead of waiting.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
// Stands in for the desktop: it notes each address and reports success, so no test opens a
// browser. The list is mutable because openUrl is const.
class RecordingDesktop : public UiPlatform
{
public:
    bool openUrl (const juce::String& address) const override
    {
        opened.add (address);
        return true;
    }

    mutable juce::StringArray opened;
};

class AboutPanelTest : public EditorTest
{
protected:
    AboutPanelTest()
    {
        content.setBounds (0, 0, 848, 656);
        content.addAndMakeVisible (panel);
        panel.setBounds (content.getLocalBounds());
    }

    ~AboutPanelTest() override
    {
        // Cards that a test opened are children of content, so they are closed while it still
        // exists. The loop then runs the messages still pending before the members they may refer
        // to are destroyed.
        closeOpenCards (content);

        while (juce::dispatchNextMessageOnSystemQueue (true))
        {
        }
    }

    // Whether the log holds the line's text after its time stamp.
    static bool logHasLine (const juce::String& text)
    {
        // The two spaces before and the line end after the text make it match a whole entry, not a
        // part of a longer one.
        return LogWriter::getLogFile().loadFileAsString().contains ("  " + text + "\r\n");
    }

    void clickRow (int row) { clickComponent (panel, panel.getRow (row).getCentre()); }

    // The cast result is used unchecked, so the panel must hold a TipsCheck under this id.
    TipsCheck& tips() { return *dynamic_cast<TipsCheck*> (panel.findChildWithID (TipsCheck::componentId)); }

    RecordingDesktop desktop;
    UiPlatform::ScopedStandIn standIn { desktop };
    juce::Component content;
    AboutPanel panel { owner };
};

TEST_F (AboutPanelTest, TheFirstTwoRowsOpenTheirPagesAndLogTheMove)
{
    // The panel is already built at this point. The settings still take effect because the
    // addresses are read afresh at each use.
    SettingsFile::writeSetting (ServiceSettings::webSiteKey, "https://www.maker.example/");
    SettingsFile::writeSetting (ServiceSettings::manualKey, "https://www.maker.example/manual.pdf");

    clickRow (0);
    clickRow (1);

    // Comparing the whole list checks the order as well, and that each click opened exactly one
    // page.
    EXPECT_EQ (desktop.opened, juce::StringArray ({ "https://www.maker.example/", "https://www.maker.example/manual.pdf" }));
    EXPECT_TRUE (logHasLine ("Move: website opened"));
    EXPECT_TRUE (logHasLine ("Move: manual opened"));
    EXPECT_TRUE (panel.isVisible()) << "a link row leaves the panel open";
}

// Addresses come from a settings file anyone can edit: only web pages are opened.
TEST_F (AboutPanelTest, AddressesThatAreNotHttpsAreNotOpened)
{
    const char* addresses[] = { "http://www.maker.example/", "file:///etc/passwd", "javascript:alert(1)", "/usr/bin/xterm" };

    for (const auto* address : addresses)
    {
        SCOPED_TRACE (address);
        SettingsFile::writeSetting (ServiceSettings::webSiteKey, address);
        clickRow (0);
    }

    // One check after the loop is enough, since the list would still hold an address opened by an
    // earlier turn.
    EXPECT_TRUE (desktop.opened.isEmpty());
}

TEST_F (AboutPanelTest, ReportRowOpensTheReportCardInThePanelsPlace)
{
    clickRow (2);

    auto* card = content.findChildWithID (Card::reportCardId);
    // An assertion that ends the test, because the next lines dereference the pointer.
    ASSERT_NE (card, nullptr);
    EXPECT_TRUE (card->isVisible());
    // The report card covers the whole content, as the panel did, and the panel is hidden rather
    // than left underneath.
    EXPECT_EQ (card->getBounds(), content.getLocalBounds());
    EXPECT_FALSE (panel.isVisible());
    EXPECT_TRUE (logHasLine ("Move: Report a problem opened"));
}

TEST_F (AboutPanelTest, ClicksElsewhereCloseThePanel)
{
    const auto card = panel.getCard();
    const juce::Point<float> places[] = {
        { 10.0f, 10.0f },                                       // the dimmed cover
        { card.getX() + 20.0f, card.getY() + 20.0f },           // the card, away from the rows
        { card.getCentreX(), card.getY() + 104.0f },            // the product name
        { card.getX() + 59.0f, panel.getRow (0).getCentreY() }, // just left of a row
    };

    for (const auto& place : places)
    {
        SCOPED_TRACE (place.toString());
        // The click of the turn before closed the panel, so it is shown again for each place.
        panel.setVisible (true);
        clickComponent (panel, place);
        EXPECT_FALSE (panel.isVisible());
    }

    // A click that had hit a row by mistake would have opened a page or the report card.
    EXPECT_TRUE (desktop.opened.isEmpty());
    EXPECT_EQ (content.findChildWithID (Card::reportCardId), nullptr);
}

TEST_F (AboutPanelTest, CardStaysCentredAtAnyScale)
{
    // The content is 848 by 656, so a 400 by 400 card has its corner at (848 - 400) / 2 = 224 and
    // (656 - 400) / 2 = 128.
    const auto expectedCard = juce::Rectangle<float> (224.0f, 128.0f, 400.0f, 400.0f);

    for (const float scale : { 0.75f, 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        // The scale is a transform on the parent, so the panel's own coordinates must stay the
        // same at each scale; only the painted pixels move.
        content.setTransform (juce::AffineTransform::scale (scale));
        EXPECT_EQ (panel.getCard(), expectedCard);
        // The row shares the card's centre line: 284 + 140 = 424 = 224 + 200.
        EXPECT_EQ (panel.getRow (2), juce::Rectangle<float> (284.0f, 396.0f, 280.0f, 28.0f));
        EXPECT_EQ (tips().getY(), 128 + 346);
        // Component bounds are whole numbers, so the centre may be off by a fraction; one unit is
        // allowed.
        EXPECT_NEAR (tips().getBounds().toFloat().getCentreX(), expectedCard.getCentreX(), 1.0f);

        const auto image = paintComponent (panel, scale);
        // Turns a panel coordinate into an image pixel: at 0.75 the point (604, 188) is read at
        // (453, 141).
        const auto at = [scale] (float v)
        { return juce::roundToInt (v * scale); };
        // The first sample lies 20 units inside the card's right edge at 624. The second lies on
        // the cover around it, which is partly transparent, hence the alpha.
        EXPECT_COLOUR_NEAR (pixelAt (image, at (224.0f + 380.0f), at (128.0f + 60.0f)), lightPalette()[1]);
        EXPECT_COLOUR_NEAR (pixelAt (image, at (10.0f), at (10.0f)), lightPalette()[0].withAlpha (static_cast<juce::uint8> (0xE0)));
    }
}

TEST_F (AboutPanelTest, RowsLightUpUnderTheMouse)
{
    owner.dark = true;
    const auto& palette = darkPalette();
    const auto row = panel.getRow (1);
    const auto sample = juce::Point<int> (juce::roundToInt (row.getX() + 8.0f), juce::roundToInt (row.getCentreY()));

    // A first sample without the mouse shows that the row has the card's colour, so the change
    // after the move comes from the hover.
    EXPECT_COLOUR_NEAR (pixelAt (paintComponent (panel), sample.x, sample.y), palette[1]);

    panel.mouseMove (makeMouseEvent (panel, row.getCentre()));
    EXPECT_COLOUR_NEAR (pixelAt (paintComponent (panel), sample.x, sample.y), palette[3]);

    // The exit must clear the highlight by itself, as no further move arrives to do so.
    panel.mouseExit (makeMouseEvent (panel, { 5.0f, 5.0f }));
    EXPECT_COLOUR_NEAR (pixelAt (paintComponent (panel), sample.x, sample.y), palette[1]);
}

TEST_F (AboutPanelTest, TipsCheckFlipsTheFlagAndTheSetting)
{
    ASSERT_TRUE (owner.tipsOn);
    auto& check = tips();
    EXPECT_EQ (check.getHeight(), 20);
    const auto middle = check.getLocalBounds().toFloat().getCentre();

    // The ticked box is filled in the text colour; unticked, the card shows through.
    const auto boxPixel = [this, &check]
    {
        const auto image = paintComponent (panel);
        return pixelAt (image, check.getX() + 3, check.getY() + 7);
    };
    EXPECT_COLOUR_NEAR (boxPixel(), lightPalette()[4]);

    clickComponent (check, middle);
    EXPECT_FALSE (owner.tipsOn);
    EXPECT_EQ (owner.tipsHidden, 1);
    EXPECT_EQ (SettingsFile::readSetting ("tips", {}), "0");
    EXPECT_TRUE (logHasLine ("Move: Show tips off"));
    EXPECT_COLOUR_NEAR (boxPixel(), lightPalette()[1]);
    EXPECT_TRUE (panel.isVisible()) << "the check box's click is its own";

    clickComponent (check, middle);
    EXPECT_TRUE (owner.tipsOn);
    EXPECT_EQ (owner.tipsHidden, 1);
    EXPECT_EQ (SettingsFile::readSetting ("tips", {}), "1");
    EXPECT_TRUE (logHasLine ("Move: Show tips on"));

    check.mouseUp (makeMouseEvent (check, { -3.0f, middle.y }));
    EXPECT_TRUE (owner.tipsOn) << "a release outside the box does nothing";
}

TEST_F (AboutPanelTest, TheTipsCheckShowsThePointingHand)
{
    EXPECT_TRUE (tips().getMouseCursor() == juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    EXPECT_TRUE (panel.getMouseCursor() == juce::MouseCursor (juce::MouseCursor::NormalCursor)) << "only the box is a control";
}
} // namespace
