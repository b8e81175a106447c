#include "EditorTestSupport.h"
#include "editor/UiLook.h"

namespace
{
// Each test gets its own fixture, and the member keeps JUCE's GUI side running for as long as that
// test uses fonts and images.
class UiLookTest : public testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI toolkit;
};

// With no tracking the width of a one-glyph text is the advance of that glyph.
float glyphWidthOf (const juce::Font& font, const juce::String& glyph)
{
    return trackedTextWidth (font, glyph, 0.0f);
}

TEST_F (UiLookTest, PalettesHoldTheirColoursAndLevelBars)
{
    struct Case
    {
        const char* name;
        const UiPalette& palette;
        // The order follows the palette's indices, which is how callers pick a colour.
        std::array<juce::uint32, UiPalette::numColours> argb;
        float levelBarOffset, levelBarWidth;
    };

    const Case cases[] = {
        { "light",
          lightPalette(),
          { 0xfffcf0ed, 0xfff9ddd5, 0xffe5c3bc, 0xfffcf0ed, 0xff2e201c, 0xff4a2f29, 0xffd9775f, 0xff4a2f29, 0xffffffff, 0xff4a2f29, 0xfffcf0ed,
            0xffa8553f, 0xffffffff, 0xffdedad9, 0xffa39d9b },
          0.32f,
          0.36f },
        { "dark",
          darkPalette(),
          { 0xff222226, 0xff2b2b30, 0xff414148, 0xff2b2b30, 0xffcdc7bc, 0xff8f897f, 0xfff0a35e, 0xfff0a35e, 0xff222226, 0xffcdc7bc, 0xff2b2b30,
            0xffb9773c, 0xff222226, 0xff35353b, 0xff67635c },
          0.2f,
          0.6f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        for (int i = 0; i < UiPalette::numColours; ++i)
            EXPECT_EQ (c.palette[i].getARGB(), c.argb[static_cast<size_t> (i)]) << "entry " << i;

        EXPECT_FLOAT_EQ (c.palette.levelBarOffset, c.levelBarOffset);
        EXPECT_FLOAT_EQ (c.palette.levelBarWidth, c.levelBarWidth);
    }

    // Both calls return the same object and not a fresh one, so a caller may keep the reference.
    EXPECT_EQ (&lightPalette(), &lightPalette());
}

TEST_F (UiLookTest, UiFontIsTheEmbeddedTypefaceAtItsPointHeight)
{
    // If the system had this typeface installed, the name checks below would pass without the
    // embedded one.
    EXPECT_FALSE (juce::Font::findAllTypefaceNames().contains ("Fira Sans Condensed"));

    const auto font = uiFont (10.0f);
    EXPECT_EQ (font.getTypefaceName(), "Fira Sans Condensed");
    EXPECT_EQ (font.getTypefacePtr()->getName(), "Fira Sans Condensed");
    // Ascent and descent add up to 12 px for a height of 10 points. Centred in 20 px, that leaves
    // 4 px above the line, so the baseline is at 4 + 9.35 = 13.35.
    EXPECT_NEAR (font.getAscent(), 9.35f, 0.01f);
    EXPECT_NEAR (font.getDescent(), 2.65f, 0.01f);
    EXPECT_NEAR (centredBaseline (font, 0.0f, 20.0f), 13.35f, 0.01f);
}

TEST_F (UiLookTest, TrackedTextCountsGlyphsAndTheirTracking)
{
    const auto font = uiFont (11.0f);
    const auto wA = glyphWidthOf (font, "A");
    const auto wB = glyphWidthOf (font, "B");
    ASSERT_GT (wA, 4.0f);
    EXPECT_NEAR (wA, stringWidth (font, "A"), 1e-4f);

    EXPECT_EQ (trackedTextWidth (font, "", 2.0f), 0.0f);
    // Tracking goes between glyphs and not after the last one, so two glyphs have one step and an
    // empty text has width 0.
    EXPECT_NEAR (trackedTextWidth (font, "AB", 2.0f), wA + wB + 2.0f, 1e-4f);

    // Each multi-byte character is one glyph with one tracking step.
    for (const auto* utf8 : { "\xc2\xb7", "\xe2\x88\x92", "\xe2\xa4\x93" })
    {
        const auto glyph = juce::String::fromUTF8 (utf8);
        SCOPED_TRACE (glyph);
        const auto w = glyphWidthOf (font, glyph);
        EXPECT_GT (w, 1.0f);
        // Counting bytes would show up here: a two-byte character after the A would add two steps,
        // 6 px, and a three-byte one 9 px, instead of 3 px.
        EXPECT_NEAR (trackedTextWidth (font, "A" + glyph, 3.0f), wA + w + 3.0f, 1e-4f);
    }
}
} // namespace

namespace
{
TEST_F (UiLookTest, MissingGlyphsHaveStandInsAndPresentOnesDoNot)
{
    const auto font = uiFont (11.0f);

    struct Case
    {
        juce::juce_wchar codePoint;
        bool present;
    };

    // The space counts as present although it has no ink, so presence cannot be judged by whether
    // an outline is empty.
    const Case cases[] = { { 'A', true }, { ' ', true }, { 0xb7, true }, { 0xd7, true }, { 0x2026, true }, { 0x2212, true }, { 0x2192, true }, { 0x2913, false }, { 0x25b8, false }, { 0x25be, false }, { 0x2665, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String::toHexString (static_cast<int> (c.codePoint)));
        EXPECT_EQ (typefaceHasGlyph (font, c.codePoint), c.present);
        EXPECT_EQ (usesStandIn (font, c.codePoint), ! c.present);

        if (! c.present)
        {
            EXPECT_GT (standInAdvance (font, c.codePoint), 0.0f);
            // The path is laid out from the glyph's origin on the baseline, with y going down. A
            // bottom at or below 0 therefore means that the shape stands on or above the baseline,
            // and staying between 0 and the advance keeps it off its neighbours.
            const auto bounds = makeStandInPath (font, c.codePoint).getBounds();
            EXPECT_GT (bounds.getHeight(), 0.3f * font.getAscent());
            EXPECT_LE (bounds.getBottom(), 0.01f);
            EXPECT_GE (bounds.getX(), 0.0f);
            EXPECT_LE (bounds.getRight(), standInAdvance (font, c.codePoint));
        }
    }
}
} // namespace

namespace
{
// The left side bearing of a glyph in pixels at the font's size.
float leftBearing (const juce::Font& font, juce::juce_wchar codePoint)
{
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    // This call is used to turn the character into the typeface's glyph number; the offsets are
    // required by the call but not needed here.
    font.getTypefacePtr()->getGlyphPositions (juce::String::charToString (codePoint), glyphs, offsets);
    juce::Path outline;
    font.getTypefacePtr()->getOutlineForGlyph (glyphs.getFirst(), outline);
    // JUCE gives the outline for a font height of 1, so it is scaled by the real height to get
    // pixels.
    return outline.getBounds().getX() * font.getHeight();
}

TEST_F (UiLookTest, TrackedTextPlacesEachGlyphOnAWholePixel)
{
    const auto font = uiFont (11.0f);
    const auto wA = glyphWidthOf (font, "A");
    // The ink of a glyph starts at its origin plus its bearing. Only with a small bearing is the
    // first inked column the column the glyph was placed on.
    ASSERT_LT (leftBearing (font, 'A'), 0.5f);
    ASSERT_LT (leftBearing (font, 'B'), 1.0f);

    const auto image = paintImage (60, 20, [&font] (juce::Graphics& g)
                                   {
                                       g.setColour (juce::Colours::black);
                                       drawTrackedText (g, font, "AB", 10.4f, 14.6f, 2.0f); });

    // The A is asked for at x 10.4 and lands on 10.
    EXPECT_EQ (firstInkColumn (image), 10);
    // The B is rounded from its exact place, 10.4 + wA + 2, and not from the rounded A, so
    // rounding errors do not build up along a text. The search begins past the end of the A.
    EXPECT_EQ (firstInkColumn (image, static_cast<int> (10.0f + wA) + 1), juce::roundToInt (10.4f + wA + 2.0f));

    const auto empty = paintImage (60, 20, [&font] (juce::Graphics& g)
                                   { drawTrackedText (g, font, "", 10.0f, 14.0f, 2.0f); });
    EXPECT_FALSE (hasInk (empty));
}

TEST_F (UiLookTest, AMissingGlyphDrawsItsStandInNotTheBox)
{
    const auto font = uiFont (20.0f);
    const auto arrow = juce::String::fromUTF8 ("\xe2\xa4\x93");
    const auto unit = font.getAscent() / 1000.0f;

    // The middle of the arrow's stem, where the typeface's missing-glyph box is hollow.
    const auto stemX = juce::roundToInt (10.0f + 320.0f * unit - 0.5f);
    const auto stemY = juce::roundToInt (30.0f - 550.0f * unit - 0.5f);
    // The bar the arrow stands on.
    const auto barY = juce::roundToInt (30.0f - 50.0f * unit - 0.5f);

    const auto standIn = paintImage (60, 40, [&] (juce::Graphics& g)
                                     {
                                         g.setColour (juce::Colours::black);
                                         drawTrackedText (g, font, arrow, 10.0f, 30.0f, 1.0f); });
    EXPECT_GT (pixelAt (standIn, stemX, stemY).getAlpha(), 200);
    // Three pixels beside the stem only the bar has ink, so this tells the arrow from a plain
    // vertical line.
    EXPECT_GT (pixelAt (standIn, stemX - 3, barY).getAlpha(), 200);

    const auto box = paintImage (60, 40, [&] (juce::Graphics& g)
                                 {
                                     g.setColour (juce::Colours::black);
                                     g.setFont (font);
                                     g.drawSingleLineText (arrow, 10, 30); });
    ASSERT_TRUE (hasInk (box));
    EXPECT_EQ (pixelAt (box, stemX, stemY).getAlpha(), 0) << "the toolkit alone draws the hollow box";

    // Plain text draws the same stand-in after a run of ordinary glyphs.
    const auto prefixWidth = stringWidth (font, "A ");
    EXPECT_NEAR (stringWidth (font, "A " + arrow), prefixWidth + standInAdvance (font, 0x2913), 1e-3f);
    const auto plain = paintImage (80, 40, [&] (juce::Graphics& g)
                                   {
                                       g.setColour (juce::Colours::black);
                                       // Starting one prefix width before x 10 puts the arrow at x
                                       // 10 again, so the sample points from above still apply.
                                       drawTextWithStandIns (g, font, "A " + arrow, 10.0f - prefixWidth + 0.0f, 30.0f); });
    EXPECT_GT (pixelAt (plain, stemX, stemY).getAlpha(), 200);
}

TEST_F (UiLookTest, PlainTextWithStandInsCentresInItsArea)
{
    const auto font = uiFont (14.0f);
    const auto text = juce::String::fromUTF8 ("Thanks \xe2\x99\xa5");
    const auto width = stringWidth (font, text);
    const auto image = paintImage (200, 40, [&] (juce::Graphics& g)
                                   {
                                       g.setColour (juce::Colours::black);
                                       drawTextWithStandIns (g, font, text, { 0.0f, 0.0f, 200.0f, 40.0f }, juce::Justification::centred); });

    const auto left = firstInkColumn (image);
    // The tolerance leaves room for the left bearing of the T and for blended edge pixels.
    EXPECT_NEAR (left, 100.0f - width / 2.0f, 1.5f);

    // The heart ends the text: its middle, one advance before the text's end, is filled.
    const auto unit = font.getAscent() / 1000.0f;
    // The text ends at 100 plus half its width. One advance back is the heart's origin, and 380
    // units further right is its middle.
    const auto heartX = juce::roundToInt (100.0f + width / 2.0f - standInAdvance (font, 0x2665) + 380.0f * unit - 0.5f);
    const auto heartY = juce::roundToInt (centredBaseline (font, 0.0f, 40.0f) - 350.0f * unit - 0.5f);
    EXPECT_GT (pixelAt (image, heartX, heartY).getAlpha(), 200);
}

TEST_F (UiLookTest, ACaptionStartsOneTrackingStepLeftOfPlainCentring)
{
    const auto font = uiFont (11.0f);
    const auto w = glyphWidthOf (font, "A");
    ASSERT_LT (leftBearing (font, 'A'), 0.5f);

    // Lower case goes to capitals.
    const auto image = paintImage (200, 30, [] (juce::Graphics& g)
                                   {
                                       g.setColour (juce::Colours::black);
                                       drawCaption (g, "a", 100.0f, 0.0f, 30.0f); });
    // The caption's width includes a tracking step after its last letter. For a single letter the
    // start is therefore half of 1.54, or 0.77 px, left of where the letter alone would be
    // centred.
    EXPECT_EQ (firstInkColumn (image), juce::roundToInt (100.0f - (w + 1.54f) / 2.0f));

    const auto plain = paintImage (200, 30, [&font] (juce::Graphics& g)
                                   {
                                       g.setColour (juce::Colours::black);
                                       drawTrackedText (g, font, "A", 10.0f, centredBaseline (font, 0.0f, 30.0f), 1.54f); });
    // Gives the first row with ink from the top or from the bottom, or -1 for a blank image.
    const auto rowOf = [] (const juce::Image& img, bool fromTop)
    {
        for (int i = 0; i < img.getHeight(); ++i)
        {
            const auto y = fromTop ? i : img.getHeight() - 1 - i;

            for (int x = 0; x < img.getWidth(); ++x)
                if (img.getPixelAt (x, y).getAlpha() > 0)
                    return y;
        }

        return -1;
    };
    EXPECT_EQ (rowOf (image, true), rowOf (plain, true)) << "the caption sits on the centred baseline";
    EXPECT_EQ (rowOf (image, false), rowOf (plain, false));
}

TEST_F (UiLookTest, IconsAreFilledOrStrokedInsideTheirBox)
{
    // Runs one or two past each end of the valid kinds, 1 to 21, to cover the unknown ones as
    // well.
    for (int kind = -1; kind <= 22; ++kind)
    {
        SCOPED_TRACE (kind);
        // Starts as true so that the check for unknown kinds proves that makeIconPath writes the
        // flag even when it returns an empty path.
        bool filled = true;
        const auto path = makeIconPath (kind, filled);

        if (kind < 1 || kind > 21)
        {
            EXPECT_TRUE (path.isEmpty());
            EXPECT_FALSE (filled);
            continue;
        }

        // These three kinds are filled shapes; the other valid kinds are lines to be stroked.
        EXPECT_EQ (filled, kind == 4 || kind == 5 || kind == 10);
        ASSERT_FALSE (path.isEmpty());
        const auto bounds = path.getBounds();
        EXPECT_GE (bounds.getX(), 0.0f);
        EXPECT_GE (bounds.getY(), 0.0f);
        // Icons are designed in a box of 12 by 12, and this holds for the path itself, without the
        // width of a stroke.
        EXPECT_LE (bounds.getRight(), 12.0f);
        EXPECT_LE (bounds.getBottom(), 12.0f);
        EXPECT_GT (bounds.getWidth() * bounds.getHeight(), 4.0f) << "every shape of the row is there";
    }

    // A few rows pinned by their extreme points.
    bool filled = false;
    // The rectangles are x, y, width and height: kind 1 reaches from 4 to 7.5 across and from 2.5
    // to 9.5 down.
    const std::pair<int, juce::Rectangle<float>> pinned[] = {
        { 1, { 4.0f, 2.5f, 3.5f, 7.0f } },
        { 5, { 2.5f, 2.5f, 7.0f, 7.0f } },
        { 11, { 0.7f, 0.7f, 10.6f, 10.6f } },
        { 20, { 2.0f, 1.5f, 8.0f, 9.0f } },
    };

    for (const auto& [kind, expected] : pinned)
    {
        SCOPED_TRACE (kind);
        const auto bounds = makeIconPath (kind, filled).getBounds();
        EXPECT_NEAR (bounds.getX(), expected.getX(), 1e-4f);
        EXPECT_NEAR (bounds.getY(), expected.getY(), 1e-4f);
        EXPECT_NEAR (bounds.getRight(), expected.getRight(), 1e-4f);
        EXPECT_NEAR (bounds.getBottom(), expected.getBottom(), 1e-4f);
    }
}

TEST_F (UiLookTest, ThePlatformLineIsCentredWithBothLogos)
{
    const auto font = uiFont (12.0f);
    const auto text = juce::String::fromUTF8 ("Version 1.0.0 \xc2\xb7 ");
    const auto separator = juce::String::fromUTF8 (" \xc2\xb7 ");
    const auto logo = 0.9f * font.getAscent();
    const auto gap = 0.4f * logo;
    // The line runs text, logo, gap, Mac, separator, logo, gap, Windows. Both logos are the same
    // size, hence the factor of 2, and half the total left of x 200 is where it starts.
    const auto total = stringWidth (font, text) + 2.0f * (logo + gap) + stringWidth (font, "Mac") + stringWidth (font, separator)
                       + stringWidth (font, "Windows");
    const auto start = 200.0f - total / 2.0f;

    const auto image = paintImage (400, 40, [&] (juce::Graphics& g)
                                   {
                                       g.setColour (juce::Colours::black);
                                       drawPlatformLine (g, font, text, 200.0f, 30.0f); });

    EXPECT_NEAR (firstInkColumn (image), start, 1.5f);

    // The Windows logo's squares fill its slot up to the baseline.
    const auto windowsLeft = start + stringWidth (font, text) + logo + gap + stringWidth (font, "Mac") + stringWidth (font, separator);
    // With the baseline at 30, row 29 is the last one above it. A fifth of the logo's width in is
    // inside the lower left square, and the next check, four fifths up, is inside the upper left
    // one. Full alpha shows that both points are solid and not on an edge.
    EXPECT_EQ (pixelAt (image, juce::roundToInt (windowsLeft + 0.2f * logo), 29).getAlpha(), 255);
    EXPECT_EQ (pixelAt (image, juce::roundToInt (windowsLeft + 0.2f * logo), juce::roundToInt (30.0f - 0.8f * logo)).getAlpha(), 255);
    // The area begins at row 31, so row 30, straight below the baseline, is not checked.
    EXPECT_FALSE (hasInk (image, juce::Rectangle<int> (0, 0, 400, 40).withTrimmedTop (31))) << "nothing below the baseline but descenders";

    // The Apple logo has ink in its slot.
    const auto appleLeft = start + stringWidth (font, text);
    // The slot is a square that stands on the baseline right after the text. The logo's shape is
    // curved, so only the presence of ink is checked and no single pixel.
    EXPECT_TRUE (hasInk (image, juce::Rectangle<float> (appleLeft, 30.0f - logo, logo, logo).toNearestInt()));
}
} // namespace
