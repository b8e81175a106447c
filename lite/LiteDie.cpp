/*
 * Draws the die picture for a single moment of its roll. drawDie looks up progress in two keyframe
 * tracks, one for the crossed TOLMs and one for the die, turns each result into a transform inside
 * a 200-unit design box, and scales that into the caller's box. The only data kept between calls
 * is constant tables, so the caller supplies the progress and face for each paint.
 */
#include "lite/LiteDie.h"

namespace
{
constexpr float designSize = 200.0f;
constexpr float designCentre = 100.0f;

// The TOLM: a bar between two pairs of knobs.
constexpr float tolmBarWidth = 15.0f;
constexpr float tolmKnobDiameter = 25.0f;

// The die: a rounded square with pips on a 100-unit face grid mapped into it.
constexpr float dieLeft = 53.0f;
// 53 + 94 + 53 = 200, so the square is centred on the point it turns about; change this and
// dieLeft together.
constexpr float dieSide = 94.0f;
constexpr float dieCorner = 22.0f;
constexpr float dieOutline = 8.0f;
constexpr float pipDiameter = 17.2f;
// dieSide / 100: grid 50 lands on 0.94 * 50 + 53 = 100, the design centre.
constexpr float faceGridScale = 0.94f;

juce::Path makeTolmPath (bool mirrored)
{
    const auto x = [mirrored] (float designX)
    { return mirrored ? designSize - designX : designX; };

    juce::Path bar;
    bar.startNewSubPath (x (34.0f), 34.0f);
    bar.lineTo (x (166.0f), 166.0f);

    juce::Path tolm;
    juce::PathStrokeType (tolmBarWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded).createStrokedPath (tolm, bar);
    // The knobs overlap the bar's ends and each other; an even-odd fill would leave holes there.
    tolm.setUsingNonZeroWinding (true);

    for (const auto& centre : { juce::Point<float> (37.0f, 22.0f), { 22.0f, 37.0f }, { 163.0f, 178.0f }, { 178.0f, 163.0f } })
        tolm.addEllipse (x (centre.x) - tolmKnobDiameter / 2.0f, centre.y - tolmKnobDiameter / 2.0f, tolmKnobDiameter, tolmKnobDiameter);

    return tolm;
}

using FacePips = std::vector<juce::Point<float>>;

const std::array<FacePips, 6>& facePips()
{
    static const std::array<FacePips, 6> faces {
        FacePips { { 50, 50 } },
        FacePips { { 30, 30 }, { 70, 70 } },
        FacePips { { 28, 28 }, { 50, 50 }, { 72, 72 } },
        FacePips { { 30, 30 }, { 70, 30 }, { 30, 70 }, { 70, 70 } },
        FacePips { { 28, 28 }, { 72, 28 }, { 50, 50 }, { 28, 72 }, { 72, 72 } },
        FacePips { { 30, 26 }, { 70, 26 }, { 30, 50 }, { 70, 50 }, { 30, 74 }, { 70, 74 } },
    };
    return faces;
}
} // namespace

// The last key looks the same as rest, since -360 degrees is a full turn, so ending the roll shows
// no jump.
const DieThrowTrack& dieThrowKeys()
{
    static const DieThrowTrack keys { {
        { 0.0f, 0.0f, 0.0f, 0.0f, 1.0f },
        { 0.35f, -150.0f, -30.0f, -200.0f, 0.62f },
        { 0.62f, -150.0f, 14.0f, -310.0f, 0.62f },
        { 1.0f, 0.0f, 0.0f, -360.0f, 1.0f },
    } };
    return keys;
}

// The turn overshoots to 380 degrees, swings back to 352 and settles through 362 at 360, which
// gives the landing its wobble.
const DieSpinTrack& dieSpinKeys()
{
    static const DieSpinTrack keys { {
        { 0.0f, 0.0f, 0.0f, 0.0f, 1.0f },
        { 0.15f, 0.0f, -26.0f, 90.0f, 1.08f },
        { 0.35f, 0.0f, -34.0f, 250.0f, 1.12f },
        { 0.6f, 0.0f, -6.0f, 380.0f, 1.02f },
        { 0.75f, 0.0f, 4.0f, 352.0f, 0.97f },
        { 0.88f, 0.0f, -3.0f, 362.0f, 1.0f },
        { 1.0f, 0.0f, 0.0f, 360.0f, 1.0f },
    } };
    return keys;
}

// Takes the first key whose time is not before t as the segment's end, so the keys must be in
// ascending time order.
DieKeyframe interpolateKeyframes (const DieKeyframe* keys, size_t numKeys, float t)
{
    if (numKeys == 0)
        return {};

    if (t <= keys[0].time)
        return keys[0];

    for (size_t k = 1; k < numKeys; ++k)
    {
        const auto& previous = keys[k - 1];
        const auto& next = keys[k];

        if (t <= next.time)
        {
            const float u = (t - previous.time) / juce::jmax (next.time - previous.time, 0.0001f);
            // Smoothstep: speed is zero at both keys. At t = 0.175 on the throw track u = 0.5 and
            // s = 0.5, giving dx -75, rotation -100 and scale 0.81.
            const float s = (3.0f - 2.0f * u) * u * u;
            const auto ease = [s] (float from, float to)
            { return from + (to - from) * s; };

            return { t, ease (previous.dx, next.dx), ease (previous.dy, next.dy), ease (previous.rotation, next.rotation),
                     ease (previous.scale, next.scale) };
        }
    }

    return keys[numKeys - 1];
}

juce::AffineTransform keyframeTransform (const DieKeyframe& key)
{
    // The move comes last so that dx and dy stay in design units, untouched by the key's own turn
    // and scale.
    return juce::AffineTransform::rotation (juce::degreesToRadians (key.rotation), designCentre, designCentre)
        .scaled (key.scale, key.scale, designCentre, designCentre)
        .translated (key.dx, key.dy);
}

void drawDie (juce::Graphics& g, juce::Rectangle<float> box, const UiPalette& palette, float progress, int face)
{
    // Only the width sets the scale, so the box is taken to be square.
    const float k = box.getWidth() / designSize;
    const auto placement = juce::AffineTransform::scale (k).translated (box.getX(), box.getY());
    const DieKeyframe rest;

    // The two TOLMs cross in an X and fly apart symmetrically.
    auto throwKey = progress >= 0.0f ? interpolateKeyframes (dieThrowKeys(), progress) : rest;
    g.setColour (palette[4]);
    g.fillPath (makeTolmPath (false), keyframeTransform (throwKey).followedBy (placement));

    // Negating the sideways move and the turn makes the second TOLM the mirror image of the first;
    // dy and scale are shared.
    throwKey.dx = -throwKey.dx;
    throwKey.rotation = -throwKey.rotation;
    g.fillPath (makeTolmPath (true), keyframeTransform (throwKey).followedBy (placement));

    const auto spinKey = progress >= 0.0f ? interpolateKeyframes (dieSpinKeys(), progress) : rest;
    const auto dieTransform = keyframeTransform (spinKey).followedBy (placement);

    juce::Path body;
    body.addRoundedRectangle (dieLeft, dieLeft, dieSide, dieSide, dieCorner);
    g.setColour (palette[1]);
    g.fillPath (body, dieTransform);
    g.setColour (palette[4]);
    g.strokePath (body, juce::PathStrokeType (dieOutline, juce::PathStrokeType::mitered, juce::PathStrokeType::butt), dieTransform);

    juce::Path pips;

    // The clamp comes before the cast because a negative index would turn into a huge size_t. Face
    // 0 gives index 0, face 9 gives index 5.
    for (const auto& pip : facePips()[static_cast<size_t> (juce::jlimit (1, 6, face) - 1)])
        pips.addEllipse (faceGridScale * pip.x + dieLeft - pipDiameter / 2.0f, faceGridScale * pip.y + dieLeft - pipDiameter / 2.0f,
                         pipDiameter, pipDiameter);

    // Uses the body's transform so the pips turn with it, and the colour still set from the
    // outline.
    g.fillPath (pips, dieTransform);
}
