#include "editor/UiLook.h"

#include "QuorblixResources.h"

#include <cmath>

namespace
{
// The typeface is made from the embedded bytes on the first call and then shared by the fonts
// uiFont returns, so the font data is not parsed again on each paint.
juce::Typeface::Ptr getUiTypeface()
{
    static const juce::Typeface::Ptr typeface = juce::Typeface::createSystemTypefaceFor (
        QuorblixResources::FiraSansCondensed_600SemiBold_ttf,
        static_cast<size_t> (QuorblixResources::FiraSansCondensed_600SemiBold_ttfSize));
    return typeface;
}

// The toolkit's Font (typeface) has a height of ascent plus descent, which for this typeface is
// 1.2 em; the point height asked for is the em.
constexpr float fontHeightPerEm = 1.2f;

// The order of the list is the index order that UiPalette's operator[] reads, so moving an entry
// recolours whatever uses that index. The loop does not check the count: the list must hold no
// more than numColours (15) entries, and with fewer the rest stay transparent black.
UiPalette makePalette (std::initializer_list<juce::uint32> argb, float levelBarOffset, float levelBarWidth)
{
    UiPalette palette {};
    size_t index = 0;

    for (auto colour : argb)
        palette.colours[index++] = juce::Colour (colour);

    palette.levelBarOffset = levelBarOffset;
    palette.levelBarWidth = levelBarWidth;
    return palette;
}

juce::String codePointText (juce::juce_wchar codePoint)
{
    return juce::String::charToString (codePoint);
}

// Lays the text out as one line, with a width so large that nothing is curtailed, and takes the
// width of the box around all its glyphs. The last argument of getBoundingBox counts whitespace,
// without which a run ending in a space would pull the next piece of text too far left.
float plainStringWidth (const juce::Font& font, const juce::String& text)
{
    constexpr float unlimitedWidth = 1e10f;

    if (text.isEmpty())
        return 0.0f;

    juce::GlyphArrangement arrangement;
    arrangement.addCurtailedLineOfText (font, text, 0.0f, 0.0f, unlimitedWidth, false);
    return arrangement.getBoundingBox (0, -1, true).getWidth();
}

//==============================================================================
// Stand-in outlines, drawn in thousandths of the font's ascent with the origin on the baseline
// (y grows downwards), so they follow the font's size and sit on its baseline.
constexpr juce::juce_wchar downArrowToBar = 0x2913;
constexpr juce::juce_wchar smallRightTriangle = 0x25b8;
constexpr juce::juce_wchar smallDownTriangle = 0x25be;
constexpr juce::juce_wchar heartSuit = 0x2665;

// Advance and outline share the same unit, so one factor from standInUnit scales both and the
// spacing stays in proportion to the shape.
struct StandIn
{
    juce::juce_wchar codePoint;
    float advance;
    const char* outline;
};

constexpr StandIn standIns[] = {
    { downArrowToBar, 640.0f, "M70-95h500V0H70zM268-737h104v407h198L320-140 70-330h198z" },
    { smallRightTriangle, 506.0f, "M80-500 426-300 80-100z" },
    { smallDownTriangle, 520.0f, "M60-470h400L260-124z" },
    { heartSuit, 760.0f, "M380 0C240-130 60-270 60-480 60-610 150-700 260-700c60 0 100 30 120 80 20-50 60-80 120-80 110 0 200 90 200 220 0 210-180 350-320 480z" },
};

const StandIn* findStandIn (juce::juce_wchar codePoint)
{
    for (auto& standIn : standIns)
        if (standIn.codePoint == codePoint)
            return &standIn;

    return nullptr;
}

// Pixels per table unit. For uiFont (10) the ascent is 9.35, so the unit is 0.00935 and the
// heart's advance of 760 becomes about 7.1 pixels.
float standInUnit (const juce::Font& font)
{
    return font.getAscent() / 1000.0f;
}

float glyphWidth (const juce::Font& font, juce::juce_wchar codePoint)
{
    if (usesStandIn (font, codePoint))
        return standInAdvance (font, codePoint);

    return plainStringWidth (font, codePointText (codePoint));
}

// The origin is rounded to whole pixels here while the caller keeps its own x fractional, so
// rounding does not add up along the text: with x at 10.4 and a step of 6.3, glyphs land at 10 and
// then at 17 (from 16.7). The text branch draws with the context's current font, so the caller
// must have set the same font on g.
void drawGlyph (juce::Graphics& g, const juce::Font& font, juce::juce_wchar codePoint, float x, float baselineY)
{
    const auto left = static_cast<float> (juce::roundToInt (x));
    const auto baseline = static_cast<float> (juce::roundToInt (baselineY));

    if (usesStandIn (font, codePoint))
        g.fillPath (makeStandInPath (font, codePoint), juce::AffineTransform::translation (left, baseline));
    else
        g.drawSingleLineText (codePointText (codePoint), static_cast<int> (left), static_cast<int> (baseline), juce::Justification::left);
}

//==============================================================================
const juce::Path& getAppleLogo()
{
    static const juce::Path logo = juce::Drawable::parseSVGPath (
        juce::String::fromUTF8 (QuorblixResources::AppleLogo_svgpath, QuorblixResources::AppleLogo_svgpathSize).trim());
    return logo;
}

const juce::Path& getWindowsLogo()
{
    static const juce::Path logo = juce::Drawable::parseSVGPath (
        "M0 0h11.377v11.372H0zm12.623 0H24v11.372H12.623zM0 12.623h11.377V24H0zm12.623 0H24V24H12.623z");
    return logo;
}

// Fits a logo into a size by size slot whose left is x and whose bottom is the baseline.
juce::AffineTransform placeLogo (const juce::Path& logo, float x, float baselineY, float size)
{
    const auto bounds = logo.getBounds();

    // An empty path or a slot without size would lead to a division by zero or a useless scale
    // below, so the identity transform is returned instead.
    if (size <= 0.0f || bounds.getWidth() <= 0.0f || bounds.getHeight() <= 0.0f)
        return {};

    // The smaller of the two ratios keeps the logo's proportions and fits it in the slot. A shape
    // 10 wide and 20 high in a slot of 10 gets scale 0.5, becomes 5 wide and is moved in by 2.5 to
    // sit centred. Subtracting the scaled left and bottom of the bounds cancels any offset in the
    // path's own coordinates.
    const auto scale = juce::jmin (size / bounds.getWidth(), size / bounds.getHeight());
    return juce::AffineTransform::scale (scale).translated (x + (size - bounds.getWidth() * scale) / 2.0f - bounds.getX() * scale,
                                                            baselineY - bounds.getBottom() * scale);
}

void addSvg (juce::Path& path, const char* svgPath)
{
    path.addPath (juce::Drawable::parseSVGPath (svgPath));
}
} // namespace

//==============================================================================
const UiPalette& lightPalette()
{
    // The level bar is centred in its column: 0.32 before it, 0.36 wide, which leaves 0.32 after
    // it.
    static const UiPalette palette = makePalette ({ 0xfffcf0ed, 0xfff9ddd5, 0xffe5c3bc, 0xfffcf0ed, 0xff2e201c, 0xff4a2f29, 0xffd9775f, 0xff4a2f29,
                                                    0xffffffff, 0xff4a2f29, 0xfffcf0ed, 0xffa8553f, 0xffffffff, 0xffdedad9, 0xffa39d9b },
                                                  0.32f,
                                                  0.36f);
    return palette;
}

const UiPalette& darkPalette()
{
    // The entries follow the same index order as in lightPalette, so a colour index keeps its role
    // in both. The bar is wider here but still centred: 0.2, 0.6, 0.2.
    static const UiPalette palette = makePalette ({ 0xff222226, 0xff2b2b30, 0xff414148, 0xff2b2b30, 0xffcdc7bc, 0xff8f897f, 0xfff0a35e, 0xfff0a35e,
                                                    0xff222226, 0xffcdc7bc, 0xff2b2b30, 0xffb9773c, 0xff222226, 0xff35353b, 0xff67635c },
                                                  0.2f,
                                                  0.6f);
    return palette;
}

juce::Font uiFont (float h)
{
    // Turns the em size into the toolkit's height: h = 10 asks for 12, which is the 9.35 ascent
    // plus the 2.65 descent.
    return juce::Font (getUiTypeface()).withHeight (fontHeightPerEm * h);
}

float stringWidth (const juce::Font& font, const juce::String& text)
{
    float width = 0.0f;
    juce::String run;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto codePoint = p.getAndAdvance();

        if (usesStandIn (font, codePoint))
        {
            width += plainStringWidth (font, run) + standInAdvance (font, codePoint);
            run.clear();
        }
        else
        {
            run += codePointText (codePoint);
        }
    }

    return width + plainStringWidth (font, run);
}

// The loop adds tracking after each glyph and the last one is taken off at the end, as nothing
// follows it: three glyphs at tracking 1.54 get two gaps, 3.08 in all. The early return keeps an
// empty text from giving a negative width.
float trackedTextWidth (const juce::Font& font, const juce::String& text, float tracking)
{
    if (text.isEmpty())
        return 0.0f;

    float width = 0.0f;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        width += glyphWidth (font, p.getAndAdvance()) + tracking;

    return width - tracking;
}

void drawTrackedText (juce::Graphics& g, const juce::Font& font, const juce::String& text, float x, float baselineY, float tracking)
{
    // Needed by drawGlyph, whose text branch has no font argument to pass on to the toolkit.
    g.setFont (font);

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto codePoint = p.getAndAdvance();
        drawGlyph (g, font, codePoint, x, baselineY);
        x += glyphWidth (font, codePoint) + tracking;
    }
}

void drawTrackedTextCentred (juce::Graphics& g, const juce::Font& font, const juce::String& text, float centreX, float baselineY, float tracking)
{
    drawTrackedText (g, font, text, centreX - trackedTextWidth (font, text, tracking) / 2.0f, baselineY, tracking);
}

// Centring a block of ascent plus descent puts its top at top + (height - ascent - descent) / 2;
// adding the ascent gives this formula. For uiFont (10) in a box from 0 to 20 the baseline is 10 +
// (9.35 - 2.65) / 2 = 13.35.
float centredBaseline (const juce::Font& font, float top, float height)
{
    return top + height / 2.0f + (font.getAscent() - font.getDescent()) / 2.0f;
}

void drawCaption (juce::Graphics& g, const juce::String& text, float centreX, float top, float height)
{
    constexpr float captionHeight = 11.0f;
    constexpr float captionTracking = 1.54f;

    const auto caption = text.toUpperCase();
    const auto font = uiFont (captionHeight);
    // Counts the tracking after the last letter as well, which trackedTextWidth leaves out, so a
    // caption starts 0.77 pixels further left than drawTrackedTextCentred would place it.
    const auto width = trackedTextWidth (font, caption, captionTracking) + captionTracking;
    drawTrackedText (g, font, caption, centreX - width / 2.0f, centredBaseline (font, top, height), captionTracking);
}

void drawPlatformLine (juce::Graphics& g, const juce::Font& font, const juce::String& text, float centreX, float baselineY)
{
    constexpr float logoPerAscent = 0.9f;
    constexpr float gapPerLogo = 0.4f;

    const juce::String mac ("Mac"), windows ("Windows");
    const auto separator = juce::String::fromUTF8 (" \xc2\xb7 ");
    const auto logoSize = logoPerAscent * font.getAscent();
    const auto gap = gapPerLogo * logoSize;

    // This sum must list the same pieces in the same order of size as the draw calls at the end; a
    // word or logo added there and not here shifts the line off centre.
    const auto total = stringWidth (font, text) + logoSize + gap + stringWidth (font, mac) + stringWidth (font, separator) + logoSize + gap
                       + stringWidth (font, windows);
    auto x = centreX - total / 2.0f;
    const auto baseline = juce::roundToInt (baselineY);

    g.setFont (font);

    // Both lambdas move the shared x by the measured width. Words are drawn at a rounded x, but x
    // itself stays fractional, so later pieces do not inherit the rounding.
    const auto drawWord = [&] (const juce::String& word)
    {
        g.drawSingleLineText (word, juce::roundToInt (x), baseline, juce::Justification::left);
        x += stringWidth (font, word);
    };

    const auto drawLogo = [&] (const juce::Path& logo)
    {
        g.fillPath (logo, placeLogo (logo, x, baselineY, logoSize));
        x += logoSize + gap;
    };

    drawWord (text);
    drawLogo (getAppleLogo());
    drawWord (mac);
    drawWord (separator);
    drawLogo (getWindowsLogo());
    drawWord (windows);
}

// The box is 12 units with its centre at (6, 6); the caller scales the path and picks the stroke
// width. Kinds 4, 5 and 10 are closed shapes meant for filling, so a new filled kind must be added
// to the test below as well as to the switch.
juce::Path makeIconPath (int kind, bool& filled)
{
    juce::Path path;
    filled = kind == 4 || kind == 5 || kind == 10;

    switch (kind)
    {
        case 1:
            addSvg (path, "M7.5 2.5 4 6l3.5 3.5");
            break;
        case 2:
            addSvg (path, "M4.5 2.5 8 6 4.5 9.5");
            break;
        case 3:
            path.addRoundedRectangle (1.5f, 1.5f, 9.0f, 9.0f, 2.0f);
            break;
        case 4:
            addSvg (path, "M3 1.8v8.4L10 6z");
            break;
        case 5:
            path.addRoundedRectangle (2.5f, 2.5f, 7.0f, 7.0f, 1.0f);
            break;
        case 6:
            addSvg (path, "M9.8 7.6A4.2 4.2 0 0 1 4.4 2.2a4.2 4.2 0 1 0 5.4 5.4z");
            break;
        case 7:
            addSvg (path, "M6 .8v1.3M6 9.9v1.3M.8 6h1.3M9.9 6h1.3M2.3 2.3l.9.9M8.8 8.8l.9.9M2.3 9.7l.9-.9M8.8 3.2l.9-.9");
            path.addEllipse (3.8f, 3.8f, 4.4f, 4.4f);
            break;
        case 8:
            path.addRoundedRectangle (2.0f, 5.5f, 8.0f, 5.5f, 1.0f);
            addSvg (path, "M4 5.5V3.6a2 2 0 0 1 4 0v1.9");
            break;
        case 9:
            path.addRoundedRectangle (2.0f, 5.5f, 8.0f, 5.5f, 1.0f);
            addSvg (path, "M4 5.5V3.6a2 2 0 0 1 3.9-.6");
            break;
        case 10:
            path.addEllipse (2.5f, 2.5f, 7.0f, 7.0f);
            break;
        case 11:
        {
            // The rings sit in pairs at the two ends of the diagonal line. Each line end is about
            // 1.22 from both ring centres there, just inside the radius of 1.3, so line and rings
            // touch. addEllipse takes a top left corner, hence the half diameter taken off each
            // centre.
            constexpr float ringDiameter = 2.6f;
            path.startNewSubPath (3.2f, 8.8f);
            path.lineTo (8.8f, 3.2f);

            for (auto centre : { juce::Point<float> (2.0f, 8.6f), { 3.4f, 10.0f }, { 8.6f, 2.0f }, { 10.0f, 3.4f } })
                path.addEllipse (centre.x - ringDiameter / 2.0f, centre.y - ringDiameter / 2.0f, ringDiameter, ringDiameter);

            break;
        }
        case 12:
            addSvg (path, "M10.5 6H2M5 3 2 6l3 3");
            break;
        case 13:
            addSvg (path, "M3.8 10.5V1.8M1.6 4l2.2-2.2L6 4M8.2 1.5v8.7M6 8l2.2 2.2 2.2-2.2");
            break;
        case 14:
            addSvg (path, "M7.6 8.6V1.5c.6 1.6 2.8 2 2.8 4");
            path.addEllipse (2.0f, 7.1f, 5.4f, 3.6f);
            break;
        case 15:
            addSvg (path, "M1.5 6h9M3.8 3.7 1.5 6l2.3 2.3M8.2 3.7 10.5 6 8.2 8.3");
            break;
        case 16:
            addSvg (path, "M1 3.8h4.6c1.8 0 2.4.9 3 2.6L10.8 10.5");
            break;
        case 17:
            addSvg (path, "M2 3.5v5M4.6 3.5v5M8.6 1.5v9");
            break;
        case 18:
            addSvg (path, "M1.5 4.4h2.2L6.6 2v8L3.7 7.6H1.5zM8.6 4.2c.9 1 .9 2.6 0 3.6");
            break;
        case 19:
            addSvg (path, "M2 1.5v9M2 2.5c2.5.3 3.3 6.6 9 7.8");
            break;
        case 20:
            addSvg (path, "M2 1.5v9M6 3.5v5M10 5v2");
            break;
        case 21:
            addSvg (path,
                    "M6 11c2.4 0 3.8-1.6 3.8-3.6 0-2.4-2-3.4-2.4-6.2C5.6 2.6 5 4 5.2 5.4 4.4 5 4 4.3 4 3.6 2.8 4.8 2.2 6 2.2 7.4 2.2 9.4 3.6 11 "
                    "6 11z");
            break;
        default:
            filled = false;
            break;
    }

    return path;
}

//==============================================================================
bool typefaceHasGlyph (const juce::Font& font, juce::juce_wchar codePoint)
{
    // The typeface maps every code point it lacks to its missing-glyph outline, so a code point
    // that no font maps (a noncharacter) shows what that outline is.
    constexpr juce::juce_wchar unmappedCodePoint = 0xffff;

    auto typeface = font.getTypefacePtr();

    if (typeface == nullptr)
        return false;

    // Gives the index of the first glyph the typeface lays out for a code point, or -1 when it
    // lays out none.
    const auto glyphOf = [&] (juce::juce_wchar c)
    {
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        typeface->getGlyphPositions (codePointText (c), glyphs, offsets);
        return glyphs.isEmpty() ? -1 : glyphs.getFirst();
    };

    const auto glyph = glyphOf (codePoint);
    const auto missing = glyphOf (unmappedCodePoint);

    if (glyph < 0 || glyph == missing)
        return false;

    // Different glyph indices can still hold the same shape, so the outlines are compared too; a
    // glyph that looks just like the missing-glyph box counts as lacking.
    juce::Path outline, missingOutline;
    typeface->getOutlineForGlyph (glyph, outline);
    typeface->getOutlineForGlyph (missing, missingOutline);
    return ! (outline == missingOutline);
}

bool usesStandIn (const juce::Font& font, juce::juce_wchar codePoint)
{
    // The table lookup comes first because it is cheap: ordinary characters stop there and skip
    // the glyph and outline work, which would otherwise run for each character measured or drawn.
    return findStandIn (codePoint) != nullptr && ! typefaceHasGlyph (font, codePoint);
}

// Does not ask whether the font has its own glyph, so callers check usesStandIn first;
// makeStandInPath behaves the same way.
float standInAdvance (const juce::Font& font, juce::juce_wchar codePoint)
{
    if (auto* standIn = findStandIn (codePoint))
        return standIn->advance * standInUnit (font);

    return 0.0f;
}

juce::Path makeStandInPath (const juce::Font& font, juce::juce_wchar codePoint)
{
    juce::Path path;

    if (auto* standIn = findStandIn (codePoint))
    {
        addSvg (path, standIn->outline);
        path.applyTransform (juce::AffineTransform::scale (standInUnit (font)));
    }

    return path;
}

void drawTextWithStandIns (juce::Graphics& g, const juce::Font& font, const juce::String& text, float x, float baselineY)
{
    juce::String run;

    const auto drawRun = [&]
    {
        if (run.isEmpty())
            return;

        juce::GlyphArrangement arrangement;
        arrangement.addLineOfText (font, run, x, baselineY);
        arrangement.draw (g);
        x += plainStringWidth (font, run);
        run.clear();
    };

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto codePoint = p.getAndAdvance();

        if (usesStandIn (font, codePoint))
        {
            drawRun();
            g.fillPath (makeStandInPath (font, codePoint), juce::AffineTransform::translation (x, baselineY));
            x += standInAdvance (font, codePoint);
        }
        else
        {
            run += codePointText (codePoint);
        }
    }

    drawRun();
}

void drawTextWithStandIns (juce::Graphics& g, const juce::Font& font, const juce::String& text, juce::Rectangle<float> area, juce::Justification justification)
{
    // With an area starting at 10 and 100 wide, a text 30 wide starts at 80 when right-justified,
    // at 45 when centred and at 10 otherwise. A text wider than the area runs past its left edge
    // when right-justified and past both edges when centred. Vertical flags are not read.
    const auto width = stringWidth (font, text);
    auto x = area.getX();

    if (justification.testFlags (juce::Justification::right))
        x = area.getRight() - width;
    else if (justification.testFlags (juce::Justification::horizontallyCentred))
        x = area.getCentreX() - width / 2.0f;

    drawTextWithStandIns (g, font, text, x, centredBaseline (font, area.getY(), area.getHeight()));
}
