/*
 * Paints sliders through one look into small images and compares sampled pixels with palette
 * entries. A rotary case goes from slider properties and a position to an image, then to one pixel
 * on the arc's ring; the vertical cases ask the slider where a value lies and sample there. The
 * look, its owner and the rotary slider are shared within a test, so each case sets the properties
 * it depends on.
 */
#include "EditorTestSupport.h"
#include "editor/KnobLook.h"
#include "editor/UiLook.h"

#include <cmath>

namespace
{
// Angles run clockwise from 12 o'clock: 225 to 495 degrees, a sweep of 270 with a 90 degree gap at
// the bottom. Position 0.5 falls at 360 degrees, straight up.
constexpr float startAngle = 1.25f * juce::MathConstants<float>::pi;
constexpr float endAngle = 2.75f * juce::MathConstants<float>::pi;

// A point on the arc's ring of a 100 by 100 knob (radius 46.9), at an angle measured clockwise
// from 12 o'clock.
juce::Point<int> onRing (float angle)
{
    // Flooring picks the pixel that contains the point: at the top, x is 50 and y is 50 - 46.9 =
    // 3.1, so pixel (50, 3).
    return { static_cast<int> (std::floor (50.0f + 46.9f * std::sin (angle))),
             static_cast<int> (std::floor (50.0f - 46.9f * std::cos (angle))) };
}

class KnobLookTest : public testing::Test
{
protected:
    juce::Image paintKnob (float position)
    {
        return paintImage (100, 100, [&] (juce::Graphics& g)
                           { look.drawRotarySlider (g, 0, 0, 100, 100, position, startAngle, endAngle, slider); });
    }

    // The slider borrows the look only for the painting, so it holds no pointer to the fixture's
    // look afterwards.
    juce::Image paintVertical (juce::Slider& vertical)
    {
        vertical.setLookAndFeel (&look);
        auto image = paintComponent (vertical);
        vertical.setLookAndFeel (nullptr);
        return image;
    }

    // Order matters: the toolkit is built first and destroyed last, and the owner exists before
    // the look that is given it.
    juce::ScopedJuceInitialiser_GUI toolkit;
    StubLookOwner owner;
    KnobLook look { owner };
    juce::Slider slider { juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox };
};
} // namespace

TEST_F (KnobLookTest, ArcsStartAtTheOriginAndTheFillShowsAsAnAccent)
{
    // The top as this sweep reaches it, 2 pi rather than 0, so offsets compare directly with the
    // arc's ends. Position 0.75 is 1.18 rad past it, which puts the sample at top + 0.5 inside
    // that arc.
    const auto top = 2.0f * juce::MathConstants<float>::pi;
    const struct
    {
        const char* name;
        bool bipolar;
        double fill; // below 0: no property set
        float position;
        float sampleAngle;
        int expectedEntry; // palette entry at the ring point, -1 for no ink
    } cases[] = {
        { "bipolar at the middle: no value arc", true, -2.0, 0.5f, top + 0.3f, -1 },
        { "bipolar at the middle: nothing at the top", true, -2.0, 0.5f, top, -1 },
        { "bipolar, fill at the middle: a tick", true, 0.5, 0.5f, top, 6 },
        { "bipolar, fill at the middle: the tick is short", true, 0.5, 0.5f, top + 0.15f, -1 },
        { "bipolar, fill -1 draws none", true, -1.0, 0.5f, top, -1 },
        { "bipolar up: arc from the middle", true, -2.0, 0.75f, top + 0.5f, 4 },
        { "bipolar up: nothing below the middle", true, -2.0, 0.75f, top - 0.5f, -1 },
        { "from the start", false, -2.0, 0.5f, startAngle + 0.5f, 4 },
        { "fill beyond the value draws over it", false, 0.75, 0.5f, top + 0.5f, 6 },
        { "fill inside the value draws over it", false, 0.25, 0.5f, startAngle + 0.5f, 6 },
        { "value arc beyond the fill", false, 0.25, 0.5f, top - 0.3f, 4 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        slider.getProperties().set ("bipolar", c.bipolar);

        // Absent and -1 are separate cases: -2 removes the property, while -1 is stored as a
        // value. The removal is explicit because the slider still carries the fill of the case
        // before.
        if (c.fill < -1.5)
            slider.getProperties().remove ("fill");
        else
            slider.getProperties().set ("fill", c.fill);

        const auto image = paintKnob (c.position);
        const auto point = onRing (c.sampleAngle);
        const auto pixel = pixelAt (image, point.x, point.y);

        if (c.expectedEntry < 0)
        {
            EXPECT_EQ (pixel.getAlpha(), 0) << pixel.toDisplayString (true);
        }
        else
        {
            EXPECT_COLOUR_NEAR (pixel, lightPalette()[c.expectedEntry]);
        }
    }
}

TEST_F (KnobLookTest, BodyAndPointerTakeTheOwnersPalette)
{
    for (const bool dark : { false, true })
    {
        SCOPED_TRACE (dark ? "dark" : "light");
        // The look is built once for both passes, so they hold only if it asks the owner for the
        // mode when it paints.
        owner.dark = dark;
        const auto& p = dark ? darkPalette() : lightPalette();
        const auto image = paintKnob (0.5f); // the pointer stands straight up

        EXPECT_COLOUR_NEAR (pixelAt (image, 50, 70), p[10]); // body below the centre
        EXPECT_COLOUR_NEAR (pixelAt (image, 50, 25), p[4]);  // pointer
        EXPECT_COLOUR_NEAR (pixelAt (image, 30, 50), p[10]);
        EXPECT_EQ (pixelAt (image, 50, 99).getAlpha(), 0); // below the arc's gap
    }
}

TEST_F (KnobLookTest, TrimBarGrowsFromZeroAndSensDimsWhenDisabled)
{
    juce::Slider trim (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
    trim.setRange (-24.5, 12.0);
    trim.setBounds (0, 0, 24, 64);
    trim.setValue (6.0, juce::dontSendNotification);
    const auto zero = static_cast<int> (trim.getPositionOfValue (0.0));
    const auto thumb = static_cast<int> (trim.getPositionOfValue (6.0));
    const auto xc = 12;

    auto image = paintVertical (trim);
    EXPECT_COLOUR_NEAR (pixelAt (image, xc, (zero + thumb) / 2), lightPalette()[4]); // bar between 0 dB and the value
    EXPECT_COLOUR_NEAR (pixelAt (image, xc, zero + 8), lightPalette()[2]);           // track below 0 dB
    const auto tick = pixelAt (image, xc - 4, zero);                                 // the zero tick, 1.5 px high, off the pixel grid
    EXPECT_GT (tick.getAlpha(), 100);
    EXPECT_COLOUR_NEAR (tick.withAlpha (static_cast<juce::uint8> (255)), lightPalette()[2]);

    // zero and thumb keep their old pixels. Larger values lie higher, so the midpoint between them
    // is now bare track above 0 dB, and the bar runs downwards from zero.
    trim.setValue (-12.0, juce::dontSendNotification);
    image = paintVertical (trim);
    EXPECT_COLOUR_NEAR (pixelAt (image, xc, zero + 8), lightPalette()[4]);
    EXPECT_COLOUR_NEAR (pixelAt (image, xc, (zero + thumb) / 2), lightPalette()[2]);

    juce::Component parent;
    juce::Slider sens (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
    sens.setComponentID ("sens");
    sens.setRange (0.0, 100.0);
    sens.setBounds (0, 0, 16, 93);
    sens.setValue (50.0, juce::dontSendNotification);
    parent.addAndMakeVisible (sens);
    const auto below = static_cast<int> (sens.getPositionOfValue (25.0));
    const auto above = static_cast<int> (sens.getPositionOfValue (95.0));
    const auto thumbY = static_cast<int> (sens.getPositionOfValue (50.0));

    image = paintVertical (sens);
    EXPECT_COLOUR_NEAR (pixelAt (image, 8, below), lightPalette()[4]);
    EXPECT_COLOUR_NEAR (pixelAt (image, 8, above), lightPalette()[2]);
    EXPECT_COLOUR_NEAR (pixelAt (image, 11, thumbY), lightPalette()[4]); // the thumb beside the track

    // Disabled through its parent, every part is drawn at 35 % of its alpha.
    parent.setEnabled (false);
    image = paintVertical (sens);
    // A component counts as enabled only while its parents are too, so the slider needs no call of
    // its own. 0.35 * 255 is 89.25, hence 89.
    EXPECT_COLOUR_NEAR (pixelAt (image, 11, thumbY), lightPalette()[4].withAlpha (static_cast<juce::uint8> (89)));
    EXPECT_COLOUR_NEAR (pixelAt (image, 8, above), lightPalette()[2].withAlpha (static_cast<juce::uint8> (89)));
}

TEST_F (KnobLookTest, AValueBoxKeepsItsOwnFont)
{
    juce::Label label;
    label.setFont (uiFont (19.0f));
    EXPECT_EQ (look.getLabelFont (label), label.getFont());
}
