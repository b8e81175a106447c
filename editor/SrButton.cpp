/*
 * Draws the editor's buttons and runs their press flash. flash() stamps the clock and starts a 16
 * ms timer whose ticks repaint the button until 450 ms have passed. paintButton turns the elapsed
 * time into a level that falls from 1 to 0 and drives the accent wash, the text colour and the
 * die's spin. getFitWidth measures with the same font and tracking as paintButton, so the two must
 * be changed together.
 */
#include "editor/SrButton.h"

#include <cmath>

namespace
{
constexpr double flashMs = 450.0;
constexpr int flashFrameMs = 16;
constexpr float cornerRadius = 6.0f;
constexpr int dieIcon = 3;
constexpr int recordIcon = 10;
constexpr float iconUnits = 12.0f;
constexpr float labelGap = 6.0f;
constexpr float disabledOpacity = 0.4f;
constexpr float brightenFactor = 1.12f;
constexpr juce::uint8 progressFillAlpha = 71;
constexpr float progressBarWidth = 2.0f;
// Text is white while the flash level is above this, which is the first 0.6 x 450 = 270 ms.
constexpr float whiteTextFlashLevel = 0.4f;

juce::Path makeBox (float x, float y, float width, float height, int cornerShape)
{
    struct Corners
    {
        bool topLeft, topRight, bottomLeft, bottomRight;
    };

    // The row index is the cornerShape value, so the order of the rows matters; row 1, for
    // example, rounds the two left corners.
    static constexpr Corners shapes[] = {
        { true, true, true, true },
        { true, false, true, false },
        { false, false, false, false },
        { false, true, false, true },
        { true, true, false, false },
        { false, false, true, true },
        { true, false, false, false },
        { false, true, false, false },
        { false, false, true, false },
        { false, false, false, true },
    };

    // A value outside 0 to 9 falls back to the fully rounded row instead of reading past the
    // table. The 10 must match the number of rows.
    const auto& corners = shapes[juce::isPositiveAndBelow (cornerShape, 10) ? cornerShape : 0];

    juce::Path box;
    box.addRoundedRectangle (x, y, width, height, cornerRadius, cornerRadius, corners.topLeft, corners.topRight, corners.bottomLeft,
                             corners.bottomRight);
    return box;
}

// Moves each colour channel towards white: c becomes 255 - (255 - c) / factor.
juce::Colour brighten (juce::Colour colour, float factor)
{
    // With a factor of 1.12, a channel of 100 becomes 255 - 155 / 1.12, about 117, while 255 stays
    // 255. Factors of 1 or more keep the result in range.
    const auto channel = [factor] (juce::uint8 c)
    { return static_cast<juce::uint8> (juce::roundToInt (255.0f - (255.0f - static_cast<float> (c)) / factor)); };

    return juce::Colour (channel (colour.getRed()), channel (colour.getGreen()), channel (colour.getBlue()), colour.getAlpha());
}

// Pip centres of a die face in the 12-unit icon box; any face but 1, 2, 4, 5 and 6 shows three.
std::vector<juce::Point<float>> diePips (int face)
{
    constexpr float near = 3.9f, far = 8.1f, middle = 6.0f;

    switch (face)
    {
        case 1:
            return { { middle, middle } };
        case 2:
            return { { near, near }, { far, far } };
        case 4:
            return { { near, near }, { far, near }, { near, far }, { far, far } };
        case 5:
            return { { near, near }, { far, near }, { middle, middle }, { near, far }, { far, far } };
        case 6:
            return { { near, near }, { far, near }, { near, middle }, { far, middle }, { near, far }, { far, far } };
        default:
            // Face 3 lands here, and so does the start value 0 before the first roll.
            return { { 4.2f, 4.2f }, { 7.8f, 7.8f }, { middle, middle } };
    }
}
} // namespace

SrButton::SrButton (const juce::String& name, int iconKindToShow, LookOwner& ownerToUse)
    : juce::Button (name), iconKind (iconKindToShow), owner (ownerToUse)
{
}

SrButton::~SrButton()
{
    // A button can be deleted in the middle of a flash, while the timer is still running.
    stopTimer();
}

// A call during a running flash starts it again at full level, since the press time is
// overwritten.
void SrButton::flash()
{
    pressTime = clockMs();

    if (iconKind == dieIcon)
    {
        auto& random = juce::Random::getSystemRandom();
        int face = dieFace;

        // Draws again until the face differs from the one shown, so every roll is visible. nextInt
        // (6) gives 0 to 5, hence the + 1.
        while (face == dieFace)
            face = random.nextInt (6) + 1;

        dieFace = face;
    }

    startTimer (flashFrameMs);
    repaint();
}

void SrButton::timerCallback()
{
    if (clockMs() - pressTime > flashMs)
    {
        // A negative time means idle; isFlashing() and paintButton test only the sign.
        pressTime = -1.0;
        stopTimer();
    }

    // Also needed on the tick that ends the flash, to paint the button once more without it.
    repaint();
}

void SrButton::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown() && onRightClick != nullptr)
    {
        // Returning here keeps juce::Button from entering its down state, so a caught right press
        // cannot become a click or a toggle.
        onRightClick (e);
        return;
    }

    juce::Button::mouseDown (e);
}

void SrButton::mouseUp (const juce::MouseEvent& e)
{
    // JUCE still reports the released button in the modifiers of a mouse-up. Without this test the
    // base class would get a release whose press it never saw.
    if (e.mods.isRightButtonDown() && onRightClick != nullptr)
        return;

    juce::Button::mouseUp (e);
}

float SrButton::getTracking() const noexcept
{
    constexpr float trackingPerHeight = 0.14f;
    return trackingPerHeight * fontHeight;
}

int SrButton::getFitWidth() const
{
    constexpr int iconButtonWidth = 26;
    constexpr int minTextButtonWidth = 38;
    constexpr float textPadding = 12.0f;
    constexpr float iconAndLabelPadding = 60.0f;

    const auto font = uiFont (fontHeight);
    const auto tracking = getTracking();

    // Text measuring 50 at the default size gives 50 + 1.54 + 12, rounded to 64; text measuring 20
    // gives 34 and is raised to the minimum of 38.
    if (iconKind == 0)
        return juce::jmax (minTextButtonWidth, juce::roundToInt (trackedTextWidth (font, getButtonText().toUpperCase(), tracking) + tracking + textPadding));

    if (secondLabel.isEmpty())
        return iconButtonWidth;

    // Of the 60 units, paintButton uses 14 for the icon and 6 for the gap, which leaves 20 free on
    // each side.
    return juce::roundToInt (trackedTextWidth (font, secondLabel.toUpperCase(), tracking) + tracking + iconAndLabelPadding);
}

void SrButton::paintButton (juce::Graphics& g, bool, bool)
{
    const auto& P = owner.isDarkMode() ? darkPalette() : lightPalette();
    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());

    // 180 ms after a press the level is 1 - 180 / 450 = 0.6. The limit holds it at 0 when a paint
    // comes after the flash time but before the ending tick.
    const auto flashLevel = pressTime < 0.0 ? 0.0f : 1.0f - static_cast<float> (juce::jlimit (0.0, 1.0, (clockMs() - pressTime) / flashMs));
    const auto enabled = isEnabled();
    // A disabled button is drawn as off even if it is toggled on.
    const auto on = getToggleState() && enabled;
    const auto face = on ? P[7] : P[3];
    const auto plainText = on ? P[8] : P[5];

    // The layer fades the finished button as a whole, so overlapping shapes do not show through
    // each other. It must be paired with the endTransparencyLayer call at the end.
    if (! enabled)
        g.beginTransparencyLayer (disabledOpacity);

    // The half-pixel inset puts the 1 px outline on whole pixels, and the limit keeps a button of
    // zero size from giving a negative box.
    const auto boxWidth = juce::jmax (w - 1.0f, 0.0f);
    const auto boxHeight = juce::jmax (h - 1.0f, 0.0f);
    const auto box = makeBox (0.5f, 0.5f, boxWidth, boxHeight, cornerShape);

    const auto fill = lit ? (isMouseOver() ? brighten (P[6], brightenFactor) : P[6]) : face;
    g.setColour (fill);
    g.fillPath (box);
    g.setColour (on || lit ? fill : P[2]);
    g.strokePath (box, juce::PathStrokeType (1.0f));

    if (progress >= 0.0f)
    {
        // For w = 101 and progress 0.25 the fill is 25 wide and ends at 25.5; the white bar runs
        // from 24.5 to 26.5, centred on that end.
        const auto filledWidth = (w - 1.0f) * juce::jlimit (0.0f, 1.0f, progress);
        juce::Graphics::ScopedSaveState clipped (g);
        g.reduceClipRegion (box);
        g.setColour ((on ? P[8] : P[4]).withAlpha (progressFillAlpha));
        g.fillRect (0.5f, 0.5f, filledWidth, h - 1.0f);
        g.setColour (juce::Colours::white);
        g.fillRect (0.5f + filledWidth - 1.0f, 0.5f, progressBarWidth, boxHeight);
    }

    if (flashLevel > 0.0f)
    {
        if (iconKind != dieIcon)
        {
            g.setColour (P[6].withAlpha (static_cast<juce::uint8> (juce::jlimit (0, 255, juce::roundToInt (255.0f * 0.85f * flashLevel)))));
            g.fillPath (box);
        }

        if (lit)
        {
            constexpr float ringThickness = 1.5f;
            g.setColour (P[6].withAlpha (0.6f * flashLevel));
            // The ring sits 1.5 px in at the press and moves out to 0.5 px as the level falls.
            g.strokePath (makeBox (0.5f + flashLevel, 0.5f + flashLevel, juce::jmax (boxWidth - 2.0f * flashLevel, 0.0f),
                                   juce::jmax (boxHeight - 2.0f * flashLevel, 0.0f), cornerShape),
                          juce::PathStrokeType (ringThickness));
        }
    }

    const auto textColour = lit || flashLevel > whiteTextFlashLevel ? juce::Colours::white : plainText;
    const auto font = uiFont (fontHeight);
    const auto tracking = getTracking();
    const auto baseline = centredBaseline (font, 0.0f, h);

    if (iconKind != 0)
    {
        const auto hasLabel = secondLabel.isNotEmpty();
        const auto size = hasLabel ? 14.0f : iconUnits;
        const auto scale = size / iconUnits;
        const auto label = secondLabel.toUpperCase();
        const auto labelWidth = hasLabel ? trackedTextWidth (font, label, tracking) + tracking + labelGap : 0.0f;
        // labelWidth already contains the gap and is 0 without a label, so this centres icon and
        // label as one block. A bare icon in a button 26 wide starts at 7.
        const auto originX = (w - (labelWidth + size)) / 2.0f;
        const auto originY = (h - size) / 2.0f;

        auto transform = juce::AffineTransform::scale (scale).translated (originX, originY);

        if (iconKind == dieIcon && flashLevel > 0.0f)
        {
            const auto centreX = originX + 6.0f * scale;
            const auto centreY = originY + 6.0f * scale;
            // The square makes the spin slow down: the angle is a full turn at level 1, a quarter
            // turn at 0.5 and 0 at the end, so the die stops upright without a jump. The swell is
            // 1 at both ends and peaks at 1.25 halfway.
            const auto spin = juce::MathConstants<float>::twoPi * flashLevel * flashLevel;
            const auto swell = 1.0f + 0.25f * std::sin (juce::MathConstants<float>::pi * flashLevel);
            transform = transform.rotated (spin, centreX, centreY).scaled (swell, swell, centreX, centreY);
        }

        bool filled = false;
        const auto icon = makeIconPath (iconKind, filled);
        g.setColour (iconKind == recordIcon && ! on ? P[6] : textColour);

        // JUCE transforms the path before stroking it, so the line width has to be scaled
        // separately.
        if (filled)
            g.fillPath (icon, transform);
        else
            g.strokePath (icon, juce::PathStrokeType (1.5f * scale, juce::PathStrokeType::curved, juce::PathStrokeType::rounded), transform);

        if (iconKind == dieIcon)
        {
            constexpr float pipUnits = 1.8f;
            const auto pipSize = pipUnits * scale;
            g.setColour (textColour);

            for (auto pip : diePips (dieFace))
            {
                // Only the centre goes through the transform: pips travel with the spin and swell
                // but keep their own size.
                const auto centre = pip.transformedBy (transform);
                g.fillEllipse (centre.x - pipSize / 2.0f, centre.y - pipSize / 2.0f, pipSize, pipSize);
            }
        }

        if (hasLabel)
        {
            g.setColour (textColour);
            drawTrackedText (g, font, label, originX + size + labelGap, baseline, tracking);
        }
    }
    else
    {
        const auto shownText = getButtonText().toUpperCase();
        const auto textWidth = trackedTextWidth (font, shownText, tracking) + tracking;
        g.setColour (textColour);
        drawTrackedText (g, font, shownText, (w - textWidth) / 2.0f, baseline, tracking);

        if (showDot)
        {
            constexpr float dotSize = 5.0f;
            g.setColour (P[6]);
            g.fillEllipse (w - 9.0f, 4.0f, dotSize, dotSize);
        }
    }

    if (! enabled)
        g.endTransparencyLayer();
}
