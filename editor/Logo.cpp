/*
 * Builds four paths on a fixed grid and paints them through one transform. The paint order makes
 * the picture: the crossed shapes first, then the die's face in the background colour to cover
 * their crossing, then its outline and pips on top.
 */
#include "editor/Logo.h"

namespace
{
constexpr float logoGridUnits = 32.0f;

// One TOLM shape: a bar with two rings at each end.
juce::Path makeTolmShape (bool mirrored)
{
    constexpr float barThickness = 2.6f;
    constexpr float ringDiameter = 4.0f;

    // Mirrors about the grid's vertical centre line: x 5 becomes 27, y stays.
    const auto place = [mirrored] (float x, float y)
    { return juce::Point<float> (mirrored ? logoGridUnits - x : x, y); };

    juce::Path bar;
    bar.startNewSubPath (place (5.0f, 5.0f));
    bar.lineTo (place (27.0f, 27.0f));

    juce::Path shape;
    // Turns the line into a filled outline, so bar and rings form one path for a single fill.
    juce::PathStrokeType (barThickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded).createStrokedPath (shape, bar);

    for (auto centre : { place (5.9f, 3.4f), place (3.4f, 5.9f), place (26.1f, 28.6f), place (28.6f, 26.1f) })
        shape.addEllipse (centre.x - ringDiameter / 2.0f, centre.y - ringDiameter / 2.0f, ringDiameter, ringDiameter);

    return shape;
}

juce::Path makeDieFace()
{
    juce::Path face;
    face.addRoundedRectangle (8.5f, 8.5f, 15.0f, 15.0f, 3.8f);
    return face;
}

juce::Path makeDiePips()
{
    constexpr float pipDiameter = 2.9f;

    juce::Path pips;

    for (auto centre : { juce::Point<float> (12.6f, 12.6f), { 19.4f, 12.6f }, { 16.0f, 16.0f }, { 12.6f, 19.4f }, { 19.4f, 19.4f } })
        pips.addEllipse (centre.x - pipDiameter / 2.0f, centre.y - pipDiameter / 2.0f, pipDiameter, pipDiameter);

    return pips;
}
} // namespace

void drawLogo (juce::Graphics& g, float x, float y, float size, const UiPalette& palette)
{
    constexpr float dieOutlineUnits = 2.0f;

    // The paths depend on neither size nor palette, so they are built at the first call and kept.
    static const juce::Path tolm = makeTolmShape (false);
    static const juce::Path mirroredTolm = makeTolmShape (true);
    static const juce::Path dieFace = makeDieFace();
    static const juce::Path diePips = makeDiePips();

    // Scales first, then moves, so x and y are not scaled: at size 64 the grid's centre (16, 16)
    // lands at (x + 32, y + 32).
    const auto transform = juce::AffineTransform::scale (size / logoGridUnits).translated (x, y);

    g.setColour (palette[4]);
    g.fillPath (tolm, transform);
    g.fillPath (mirroredTolm, transform);

    g.setColour (palette[0]);
    g.fillPath (dieFace, transform);
    g.setColour (palette[4]);
    g.strokePath (dieFace, juce::PathStrokeType (dieOutlineUnits), transform);

    g.fillPath (diePips, transform);
}
