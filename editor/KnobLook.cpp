/*
 * Draws sliders as vector shapes. The rotary method turns the slider position into an angle and
 * layers the value arc, an optional fill arc, the body, its outline and the pointer, later shapes
 * covering earlier ones. The linear method has one branch each for the "sens" slider, other
 * vertical sliders and horizontal ones, all sharing the same bar and thumb helpers. The palette is
 * fetched from the owner on each draw, so a change of mode shows at the next repaint.
 */
#include "editor/KnobLook.h"

#include "editor/UiLook.h"

#include <cmath>

namespace
{
// The knob is drawn on a 100-unit design scaled to the slider.
constexpr float knobDesignUnits = 100.0f;
// The arc's outer edge lies at 46.9 + 5.2 / 2 = 49.5 units, just inside the 50 units from the
// centre to the edge of the design.
constexpr float arcRadiusUnits = 46.9f;
constexpr float arcThicknessUnits = 5.2f;
constexpr float bodyRadiusUnits = 36.0f;
constexpr float bodyOutlineUnits = 1.0f;
constexpr float pointerThicknessUnits = 3.4f;
constexpr float noArcRadians = 0.01f;
constexpr float fillTickRadians = 0.02f; // a fill this close to the origin shows as a tick
constexpr float fillTickHalfRadians = 0.03f;

constexpr float barCornerPixels = 1.0f;
constexpr float trackWidthPixels = 2.0f;
constexpr float thumbDiameterPixels = 10.0f;
constexpr float zeroTickWidthPixels = 10.0f;
constexpr float zeroTickHeightPixels = 1.5f;
constexpr float disabledOpacity = 0.35f;

// Angles are in radians, clockwise from twelve o'clock. The butt ends stop the stroke at the given
// angles, where round caps would run past them.
void strokeArc (juce::Graphics& g, float cx, float cy, float radius, float from, float to, float thickness)
{
    juce::Path arc;
    arc.addCentredArc (cx, cy, radius, radius, 0.0f, from, to, true);
    g.strokePath (arc, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
}

// Scales the alpha the colour already has instead of replacing it, so a translucent colour stays
// translucent in proportion. An opaque 255 at 0.35 becomes 89.
juce::Colour dimmed (juce::Colour colour, float enabledFactor)
{
    const auto alpha = juce::jmin (255, juce::roundToInt (static_cast<float> (colour.getAlpha()) * enabledFactor));
    return colour.withAlpha (static_cast<juce::uint8> (alpha));
}

void fillThumb (juce::Graphics& g, float centreX, float centreY)
{
    g.fillEllipse (centreX - thumbDiameterPixels / 2.0f, centreY - thumbDiameterPixels / 2.0f, thumbDiameterPixels,
                   thumbDiameterPixels);
}
} // namespace

KnobLook::KnobLook (const LookOwner& ownerToAsk) : owner (ownerToAsk) {}

const UiPalette& KnobLook::palette() const
{
    return owner.isDarkMode() ? darkPalette() : lightPalette();
}

juce::Font KnobLook::getLabelFont (juce::Label& label)
{
    return label.getFont();
}

void KnobLook::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                 float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    const auto& p = palette();
    // The shorter side sets the scale, so the knob stays round and centred in an oblong area: 80
    // by 100 pixels give 0.8 pixels per unit.
    const auto u = static_cast<float> (juce::jmin (width, height)) / knobDesignUnits;
    const auto cx = static_cast<float> (x) + static_cast<float> (width) / 2.0f;
    const auto cy = static_cast<float> (y) + static_cast<float> (height) / 2.0f;

    const auto& properties = slider.getProperties();
    const bool bipolar = static_cast<bool> (properties.getWithDefault ("bipolar", false));
    // A slider without the property gets -1, which the test for 0 or more below takes as no fill.
    const auto fill = static_cast<float> (static_cast<double> (properties.getWithDefault ("fill", -1.0)));

    const auto angle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);
    const auto origin = bipolar ? (rotaryStartAngle + rotaryEndAngle) / 2.0f : rotaryStartAngle;

    // A bipolar knob at position 0.5 has its angle on the origin, so no value arc is drawn. jmin
    // and jmax order the ends for values on either side of the origin.
    if (std::abs (angle - origin) > noArcRadians)
    {
        g.setColour (p[4]);
        strokeArc (g, cx, cy, arcRadiusUnits * u, juce::jmin (angle, origin), juce::jmax (angle, origin), arcThicknessUnits * u);
    }

    if (fill >= 0.0f)
    {
        const auto fillAngle = rotaryStartAngle + fill * (rotaryEndAngle - rotaryStartAngle);
        // A fill at the origin would have an arc of no length and vanish. It is widened to 0.03
        // radians on each side instead, so that it still shows.
        const bool tick = std::abs (fillAngle - origin) < fillTickRadians;
        g.setColour (p[6]);
        strokeArc (g, cx, cy, arcRadiusUnits * u,
                   tick ? origin - fillTickHalfRadians : juce::jmin (fillAngle, origin),
                   tick ? origin + fillTickHalfRadians : juce::jmax (fillAngle, origin),
                   arcThicknessUnits * u);
    }

    const auto bodyRadius = bodyRadiusUnits * u;
    g.setColour (p[10]);
    g.fillEllipse (cx - bodyRadius, cy - bodyRadius, 2.0f * bodyRadius, 2.0f * bodyRadius);

    // Half the outline's width is taken off the radius, so its outer edge meets the edge of the
    // body rather than spilling over it.
    const auto outlineRadius = bodyRadius - 0.5f * u;
    g.setColour (p[4]);
    g.drawEllipse (cx - outlineRadius, cy - outlineRadius, 2.0f * outlineRadius, 2.0f * outlineRadius, bodyOutlineUnits * u);

    // Angle 0 points straight up, hence sine for x and a subtracted cosine for y, which grows
    // downwards.
    g.drawLine (cx, cy, cx + bodyRadius * std::sin (angle), cy - bodyRadius * std::cos (angle), pointerThicknessUnits * u);
}

void KnobLook::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float,
                                 float, juce::Slider::SliderStyle, juce::Slider& slider)
{
    const auto& p = palette();
    const auto left = static_cast<float> (x);
    const auto top = static_cast<float> (y);
    const auto bottom = static_cast<float> (y + height);
    const auto xc = left + static_cast<float> (width) / 2.0f;
    const auto bar = [&g] (float barX, float barY, float barWidth, float barHeight, juce::Colour colour)
    {
        g.setColour (colour);
        g.fillRoundedRectangle (barX, barY, barWidth, barHeight, barCornerPixels);
    };

    // isEnabled is false also when a parent is disabled.
    const auto enabledFactor = slider.isEnabled() ? 1.0f : disabledOpacity;

    if (slider.isVertical() && slider.getComponentID() == "sens")
    {
        bar (xc - 1.0f, top, trackWidthPixels, static_cast<float> (height), dimmed (p[2], enabledFactor));
        // Vertical positions grow downwards, so the filled part runs from the thumb to the bottom
        // of the track.
        bar (xc - 1.0f, sliderPos, trackWidthPixels, bottom - sliderPos, dimmed (p[4], enabledFactor));
        g.setColour (dimmed (p[4], enabledFactor));
        fillThumb (g, xc, sliderPos);
    }
    else if (slider.isVertical())
    {
        // TRIM's bar grows up or down from 0 dB.
        const auto zero = static_cast<float> (slider.getPositionOfValue (0.0));
        bar (xc - 1.0f, top, trackWidthPixels, static_cast<float> (height), p[2]);
        g.setColour (p[2]);
        g.fillRoundedRectangle (xc - zeroTickWidthPixels / 2.0f, zero - zeroTickHeightPixels / 2.0f, zeroTickWidthPixels,
                                zeroTickHeightPixels, zeroTickHeightPixels / 2.0f);
        // jmin and abs let one call serve both directions. With zero at y 60, a thumb at 40 gives
        // a bar from 40 that is 20 high, and a thumb at 75 gives one from 60 that is 15 high.
        bar (xc - 1.0f, juce::jmin (zero, sliderPos), trackWidthPixels, std::abs (sliderPos - zero), p[4]);
        g.setColour (p[4]);
        fillThumb (g, xc, sliderPos);
    }
    else
    {
        const auto yc = top + static_cast<float> (height) / 2.0f;
        bar (left, yc - 1.0f, static_cast<float> (width), trackWidthPixels, dimmed (p[2], enabledFactor));
        bar (left, yc - 1.0f, sliderPos - left, trackWidthPixels, dimmed (p[4], enabledFactor));
        g.setColour (dimmed (p[4], enabledFactor));
        // The thumb goes on last, over the end of the filled bar.
        fillThumb (g, sliderPos, yc);
    }
}
