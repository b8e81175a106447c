#pragma once

#include "editor/EditorOwner.h"
#include "processor/LogWriter.h"
#include "processor/QuorblixProcessor.h"

#include <gtest/gtest.h>

#include <optional>

// Shared by the editor tests: the toolkit's GUI side, an owner with a real processor, and painting
// a component into an image to sample pixels at the design's points.

// An owner with a settable dark flag and a real processor; records what the parts ask of it.
class StubEditorOwner : public EditorOwner
{
public:
    explicit StubEditorOwner (QuorblixProcessor& processorToUse) : processor (processorToUse) {}

    bool isDarkMode() const override { return dark; }
    QuorblixProcessor& getProcessor() override { return processor; }
    void repaintEditor() override { ++repaints; }
    void showLoopsMenu (juce::Component& from) override { menuShownFrom = &from; }
    bool areTipsOn() const override { return tipsOn; }
    void setTipsOn (bool shouldShowTips) override { tipsOn = shouldShowTips; }
    void hideTip() override { ++tipsHidden; }

    QuorblixProcessor& processor;
    bool dark = false;
    bool tipsOn = true;
    int repaints = 0;
    int tipsHidden = 0;
    juce::Component* menuShownFrom = nullptr;
};

// A look owner alone, for looks and buttons that need nothing else.
class StubLookOwner : public LookOwner
{
public:
    bool isDarkMode() const override { return dark; }

    bool dark = false;
};

// Empties the maker's folder (log and settings) when built; a fixture's first member, so it runs
// before anything else of the fixture is made.
struct FreshMakerFolder
{
    FreshMakerFolder() { LogWriter::getMakerDataFolder().deleteRecursively(); }
};

// Editor tests: a fresh maker folder (no log, no settings), the toolkit's GUI side (run under
// xvfb-run), a real processor and an owner that answers for an editor.
class EditorTest : public testing::Test
{
protected:
    FreshMakerFolder freshMakerFolder;
    juce::ScopedJuceInitialiser_GUI toolkit;
    QuorblixProcessor processor;
    StubEditorOwner owner { processor };
};

// Paints a component (and its children) into an ARGB image of its size at the given scale,
// starting from transparent black.
inline juce::Image paintComponent (juce::Component& component, float scale = 1.0f)
{
    const auto width = juce::jmax (1, juce::roundToInt (static_cast<float> (component.getWidth()) * scale));
    const auto height = juce::jmax (1, juce::roundToInt (static_cast<float> (component.getHeight()) * scale));
    juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    component.paintEntireComponent (g, true);
    return image;
}

// Runs a drawing function on a fresh transparent ARGB image.
template <typename DrawFunction>
juce::Image paintImage (int width, int height, DrawFunction&& draw)
{
    juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    draw (g);
    return image;
}

inline juce::Colour pixelAt (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y);
}

// Whether two colours match within a small tolerance per channel (antialiasing and the
// premultiplied store round a little).
inline bool coloursMatch (juce::Colour actual, juce::Colour expected, int tolerance = 2)
{
    const auto near = [tolerance] (juce::uint8 a, juce::uint8 b)
    { return std::abs (static_cast<int> (a) - static_cast<int> (b)) <= tolerance; };
    return near (actual.getAlpha(), expected.getAlpha()) && near (actual.getRed(), expected.getRed())
           && near (actual.getGreen(), expected.getGreen()) && near (actual.getBlue(), expected.getBlue());
}

#define EXPECT_COLOUR_NEAR(actual, expected)                                                                           \
    EXPECT_TRUE (coloursMatch ((actual), (expected))) << "actual " << (actual).toDisplayString (true) << ", expected " \
                                                      << (expected).toDisplayString (true)

// The leftmost column in [fromX, toX) with any ink (alpha above the threshold), -1 when none.
inline int firstInkColumn (const juce::Image& image, int fromX = 0, int toX = -1, int alphaThreshold = 0)
{
    if (toX < 0)
        toX = image.getWidth();

    for (int x = juce::jmax (0, fromX); x < juce::jmin (toX, image.getWidth()); ++x)
        for (int y = 0; y < image.getHeight(); ++y)
            if (image.getPixelAt (x, y).getAlpha() > alphaThreshold)
                return x;

    return -1;
}

// Whether a pixel is nearer to one colour than to another (for antialiased edges and small
// shapes that cover a pixel only in part).
inline bool nearerTo (juce::Colour actual, juce::Colour expected, juce::Colour other)
{
    const auto distance = [] (juce::Colour a, juce::Colour b)
    {
        const auto d = [] (juce::uint8 x, juce::uint8 y)
        { return std::abs (static_cast<int> (x) - static_cast<int> (y)); };
        return d (a.getRed(), b.getRed()) + d (a.getGreen(), b.getGreen()) + d (a.getBlue(), b.getBlue()) + d (a.getAlpha(), b.getAlpha());
    };

    return distance (actual, expected) < distance (actual, other);
}

// A synthetic mouse event on a component, at a position in its own coordinates, from the main
// mouse source. For a drag, pass where the press was and set wasDragged.
inline juce::MouseEvent makeMouseEvent (juce::Component& component, juce::Point<float> position, juce::ModifierKeys mods = {},
                                        std::optional<juce::Point<float>> downPosition = {}, bool wasDragged = false, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods, juce::MouseInputSource::defaultPressure,
                             juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
                             juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY, &component, &component, now,
                             downPosition.value_or (position), now, clicks, wasDragged);
}

// A press and release at the same point.
inline void clickComponent (juce::Component& component, juce::Point<float> position, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
    component.mouseDown (makeMouseEvent (component, position, mods));
    component.mouseUp (makeMouseEvent (component, position, mods));
}

// Whether any pixel of the area has ink.
inline bool hasInk (const juce::Image& image, juce::Rectangle<int> area = {})
{
    if (area.isEmpty())
        area = image.getBounds();

    area = area.getIntersection (image.getBounds());

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > 0)
                return true;

    return false;
}
