/*
 * Draws the logo once per palette and samples one pixel for each named part of the mark, plus two
 * spots that must stay empty. Grid coordinates become pixels through the drawing's origin and
 * scale, so the table stays in units of the 32-unit grid.
 */
#include "EditorTestSupport.h"
#include "editor/Logo.h"

namespace
{
class LogoTest : public testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI toolkit;
};

TEST_F (LogoTest, TheMarkSitsOnItsGridInThePalettesColours)
{
    // Drawn at size 64 from (10, 20): one grid unit is 2 px.
    struct Point
    {
        const char* what;
        float gridX, gridY;
        int entry; // palette entry, -1 for nothing drawn
    };

    // The mirrored parts reflect about x = 16: 32 - 6.3 = 25.7 and 32 - 3.4 = 28.6.
    const Point points[] = {
        { "centre pip", 16.0f, 16.0f, 4 },
        { "corner pip", 19.4f, 19.4f, 4 },
        { "die face", 16.0f, 10.8f, 0 },
        { "die outline", 8.5f, 16.0f, 4 },
        { "bar", 6.3f, 6.3f, 4 },
        { "mirrored bar", 25.7f, 6.3f, 4 },
        { "ring", 3.4f, 5.9f, 4 },
        { "mirrored ring", 28.6f, 5.9f, 4 },
        { "outside", 1.0f, 16.0f, -1 },
        { "between the bars", 16.0f, 3.0f, -1 },
    };

    for (const auto* palette : { &lightPalette(), &darkPalette() })
    {
        const auto image = paintImage (100, 100, [palette] (juce::Graphics& g)
                                       { drawLogo (g, 10.0f, 20.0f, 64.0f, *palette); });

        for (const auto& p : points)
        {
            SCOPED_TRACE (juce::String (palette == &lightPalette() ? "light " : "dark ") + p.what);
            // Pixel n has its centre at n + 0.5, so half a pixel comes off before rounding: grid
            // 19.4 gives x 48.8 - 0.5 = 48.3, pixel 48.
            const auto pixel = pixelAt (image, juce::roundToInt (10.0f + 2.0f * p.gridX - 0.5f), juce::roundToInt (20.0f + 2.0f * p.gridY - 0.5f));

            if (p.entry < 0)
                EXPECT_EQ (pixel.getAlpha(), 0);
            else
                EXPECT_COLOUR_NEAR (pixel, (*palette)[p.entry]);
        }
    }
}
} // namespace
