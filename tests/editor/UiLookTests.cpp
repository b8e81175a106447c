#include "EditorTestSupport.h"
#include "editor/UiLook.h"

namespace
{
class UiLookTest : public testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI toolkit;
};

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

    EXPECT_EQ (&lightPalette(), &lightPalette());
}

TEST_F (UiLookTest, UiFontIsTheEmbeddedTypefaceAtItsPointHeight)
{
    EXPECT_FALSE (juce::Font::findAllTypefaceNames().contains ("Fira Sans Condensed"));

    const auto font = uiFont (10.0f);
    EXPECT_EQ (font.getTypefaceName(), "Fira Sans Condensed");
    EXPECT_EQ (font.getTypefacePtr()->getName(), "Fira Sans Condensed");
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
    EXPECT_NEAR (trackedTextWidth (font, "AB", 2.0f), wA + wB + 2.0f, 1e-4f);

    // Each multi-byte character is one glyph with one tracking step.
    for (const auto* utf8 : { "\xc2\xb7", "\xe2\x88\x92", "\xe2\xa4\x93" })
    {
        const auto glyph = juce::String::fromUTF8 (utf8);
        SCOPED_TRACE (glyph);
        const auto w = glyphWidthOf (font, glyph);
        EXPECT_GT (w, 1.0f);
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

    const Case cases[] = { { 'A', true }, { ' ', true }, { 0xb7, true }, { 0xd7, true }, { 0x2026, true }, { 0x2212, true }, { 0x2192, true }, { 0x2913, false }, { 0x25b8, false }, { 0x25be, false }, { 0x2665, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String::toHexString (static_cast<int> (c.codePoint)));
        EXPECT_EQ (typefaceHasGlyph (font, c.codePoint), c.present);
        EXPECT_EQ (usesStandIn (font, c.codePoint), ! c.present);

        if (! c.present)
        {
            EXPECT_GT (standInAdvance (font, c.codePoint), 0.0f);
            const auto bounds = makeStandInPath (font, c.codePoint).getBounds();
            EXPECT_GT (bounds.getHeight(), 0.3f * font.getAscent());
            EXPECT_LE (bounds.getBottom(), 0.01f);
            EXPECT_GE (bounds.getX(), 0.0f);
            EXPECT_LE (bounds.getRight(), standInAdvance (font, c.codePoint));
        }
    }
}
} // namespace
