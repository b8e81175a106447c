/*
 * Builds a fixed picture of the editor's widgets, with no processor or state behind them. The
 * constructor sets the size and then runs four methods that place the header, the loop display's
 * strip, the cut and effect buttons, and the knobs, sliders and value boxes. Buttons go through
 * addButton() onto the heap, while sliders and boxes are plain members. All drawing takes its
 * palette from one flag fixed at construction, which the buttons and the look reach through the
 * private LookOwner base.
 */
#pragma once

#include "editor/EditorOwner.h"
#include "editor/KnobLook.h"
#include "editor/PitchKnob.h"
#include "editor/SrButton.h"
#include "editor/TrimSlider.h"
#include "editor/UiLook.h"
#include "editor/ValueBox.h"

#include <array>
#include <memory>
#include <vector>

// The full editor's buttons, knobs, sliders and value boxes in their ADVANCED-view places on the
// 848 by 656 design, in a spread of kinds and states: the set the look review's overview sheet
// shows and the drawing benchmark paints. Message thread.
class EditorWidgetSet : public juce::Component, private LookOwner
{
public:
    static constexpr int designWidth = 848;
    static constexpr int designHeight = 656;

    explicit EditorWidgetSet (bool darkPalette) : dark (darkPalette)
    {
        setSize (designWidth, designHeight);
        // Opaque promises that paint() covers the whole area, which its fillAll does; JUCE then
        // draws nothing behind it.
        setOpaque (true);
        addHeader();
        addLoopDisplayStrip();
        addCutAndEffectButtons();
        addKnobsAndSliders();
    }

    ~EditorWidgetSet() override
    {
        // The sliders leave the look before it goes.
        for (auto* slider : getSliders())
            slider->setLookAndFeel (nullptr);
    }

    void paint (juce::Graphics& g) override { g.fillAll (getPalette()[0]); }

    const std::vector<std::unique_ptr<SrButton>>& getButtons() const noexcept { return buttons; }

    std::array<juce::Slider*, 6> getSliders() { return { &chaos, &swing, &mix, &pitch, &sens, &trim }; }

private:
    // Private here, but still called through the LookOwner reference that the buttons and the look
    // hold.
    bool isDarkMode() const override { return dark; }

    const UiPalette& getPalette() const { return dark ? darkPalette() : lightPalette(); }

    // The reference returned stays valid as more buttons are added: the vector moves its pointers,
    // not the buttons.
    SrButton& addButton (const juce::String& name, int icon, juce::Rectangle<int> bounds, int cornerShape = 0)
    {
        // The cast is made here because LookOwner is a private base, a conversion that make_unique
        // couldn't do from outside the class.
        buttons.push_back (std::make_unique<SrButton> (name, icon, static_cast<LookOwner&> (*this)));
        auto& button = *buttons.back();
        button.cornerShape = cornerShape;
        button.setBounds (bounds);
        addAndMakeVisible (button);
        return button;
    }

    void addHeader()
    {
        addButton ("Dark mode", dark ? 7 : 6, { 782, 49, 26, 26 });

        // The die mid-flash, on a clock that stands still.
        auto& random = addButton ("Random loop", 3, { 740, 49, 26, 26 });
        random.lit = true;
        // The clock reads 0 during flash() and 150 from then on, so the two have to be set in this
        // order, one on each side of the call. Repeated drawings then find the same time.
        random.clockMs = []
        { return 0.0; };
        random.flash();
        random.clockMs = []
        { return 150.0; };

        addButton ("Next loop", 2, { 706, 49, 26, 26 });
        addButton ("Previous loop", 1, { 480, 49, 26, 26 });

        auto& advanced = addButton ("Advanced", 0, { 384, 49, 84, 26 });
        advanced.setToggleState (true, juce::dontSendNotification);
        advanced.showDot = true;

        addButton ("Update", 0, { 308, 49, 66, 26 }).lit = true;

        auto& groove = addButton ("Groove", 11, {});
        groove.secondLabel = "Groove";
        groove.fontHeight = 13.0f;
        groove.setToggleState (true, juce::dontSendNotification);
        // The width is asked for after the second label and the font height are set, since both
        // belong to what has to fit. The button is then centred on x = 731: a width of 100 puts
        // its left edge at 681.
        const auto grooveWidth = groove.getFitWidth() + 24;
        groove.setBounds (731 - grooveWidth / 2, 462, grooveWidth, 36);
    }

    // The loop display's top strip, at the display's place (40, 116).
    void addLoopDisplayStrip()
    {
        constexpr int x0 = 40, y = 116 + 12, h = 26;
        addButton ("Preview", 4, { x0 + 12, y, 26, h });

        auto& thru = addButton ("Thru", 0, {});
        thru.setToggleState (true, juce::dontSendNotification);
        thru.progress = 0.4f;
        // Starts 16 pixels right of the Preview button, at 40 + 12 + 26 + 16 = 94. Capture and the
        // length choices follow from its right edge, so a wider label here moves them all.
        thru.setBounds (x0 + 12 + 26 + 16, y, thru.getFitWidth() + 8, h);

        auto& capture = addButton ("Capture", 10, { thru.getRight() + 8, y, 92, h });
        capture.secondLabel = "Capture";

        int x = capture.getRight() + 8;
        const char* lengths[] = { "Auto", "1", "2", "4", "8" };

        for (int k = 0; k < 5; ++k)
        {
            const auto width = k == 0 ? 46 : 26;
            auto& choice = addButton (lengths[k], 0, { x, y, width, h }, k == 0 ? 1 : (k == 4 ? 3 : 2));
            choice.setToggleState (k == 2, juce::dontSendNotification);
            // Each step is one pixel less than the width, so neighbours share a border line: the
            // second choice starts 45 pixels after the first, the third 70.
            x += width - 1;
        }
    }

    void addCutAndEffectButtons()
    {
        const char* cuts[] = { "Hits", "1/16", "1/8", "1/4" };

        // The buttons are 25 high at a step of 24, so they overlap by one pixel as well. The first
        // and the last get other corner shapes than the two between them.
        for (int i = 0; i < 4; ++i)
            addButton (cuts[i], 0, { 67, 422 + 24 * i, 66, 25 }, i == 0 ? 4 : (i == 3 ? 5 : 2))
                .setToggleState (i == 1, juce::dontSendNotification);

        const struct
        {
            const char* name;
            int icon;
            bool on;
        } effects[] = {
            { "Pitch", 13, true },
            { "Rev", 12, true },
            { "Pan", 15, false },
            { "Filter", 16, true },
            { "Stutter", 17, false },
            { "Volume", 18, true },
            { "Delay", 20, false },
            { "Reverb", 19, true },
            { "Drive", 21, false },
        };

        for (int i = 0; i < 9; ++i)
        {
            const auto corner = i == 0 ? 6 : (i == 1 ? 7 : (i == 8 ? 5 : 2));
            // Two columns, filled row by row: entry 5 lands at x = 179, y = 422 + 23 * 2 = 468.
            // Entry 8 has the last row to itself, and its width of 49 reaches from 155 to 204, the
            // right edge of the second column.
            auto& button = addButton (effects[i].name, effects[i].icon,
                                      { i % 2 == 0 ? 155 : 179, 422 + 23 * (i / 2), i == 8 ? 49 : 25, 24 }, corner);
            button.setToggleState (effects[i].on, juce::dontSendNotification);
        }
    }

    void addKnobsAndSliders()
    {
        // Holds references to the member sliders, so the loop below sets up the real ones. The
        // fill is stored as a property of its own and doesn't follow from the value: chaos stands
        // at 45 of 100 with a fill of 0.8.
        const struct
        {
            juce::Slider& slider;
            juce::Rectangle<int> bounds;
            double value;
            double fill;
        } knobs[] = {
            { chaos, { 222, 432, 96, 96 }, 45.0, 0.8 },
            { swing, { 376, 432, 96, 96 }, 58.0, 0.3 },
            { mix, { 530, 432, 96, 96 }, 100.0, 0.6 },
            { pitch, { 741, 254, 43, 43 }, 3.0, 0.75 },
        };

        // The ranges come before the values because a slider limits a value to its range: in
        // JUCE's default of 0 to 10, a swing of 58 would end up at 10.
        chaos.setRange (0.0, 100.0);
        swing.setRange (50.0, 75.0);
        mix.setRange (0.0, 100.0);
        pitch.getProperties().set ("bipolar", true);

        for (const auto& knob : knobs)
        {
            knob.slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
            knob.slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
            // JUCE measures these angles clockwise from the top, so the knob turns from 225 to 495
            // degrees, a sweep of 270 with the gap at the bottom.
            knob.slider.setRotaryParameters (1.25f * juce::MathConstants<float>::pi, 2.75f * juce::MathConstants<float>::pi, true);
            knob.slider.setValue (knob.value, juce::dontSendNotification);
            knob.slider.getProperties().set ("fill", knob.fill);
        }

        sens.setSliderStyle (juce::Slider::LinearVertical);
        sens.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        sens.setComponentID ("sens");
        sens.setRange (0.0, 100.0);
        sens.setValue (50.0, juce::dontSendNotification);
        trim.setValue (3.5, juce::dontSendNotification);

        const std::pair<juce::Slider*, juce::Rectangle<int>> placed[] = {
            { &chaos, knobs[0].bounds },
            { &swing, knobs[1].bounds },
            { &mix, knobs[2].bounds },
            { &pitch, knobs[3].bounds },
            { &sens, { 39, 424, 16, 93 } },
            { &trim, { 750, 124, 24, 64 } },
        };

        for (const auto& [slider, bounds] : placed)
        {
            // The destructor takes the look away from the sliders in getSliders(), so a slider
            // added to this table belongs in that array too.
            slider->setLookAndFeel (&knobLook);
            slider->setBounds (bounds);
            addAndMakeVisible (*slider);
        }

        // The texts are written by hand and not linked to the sliders: a changed value above needs
        // its text changed here.
        const std::pair<const char*, juce::Rectangle<int>> boxPlaces[] = {
            { "45%", { 210, 538, 120, 24 } },
            { "58%", { 364, 538, 120, 24 } },
            { "100%", { 518, 538, 120, 24 } },
            { "+3.5 dB", { 716, 192, 92, 24 } },
            { "+3 st", { 716, 303, 92, 24 } },
        };

        // The loop counts by valueBoxes, so the table above needs at least as many entries as that
        // array.
        for (size_t i = 0; i < valueBoxes.size(); ++i)
        {
            auto& box = valueBoxes[i];
            box.setText (boxPlaces[i].first, juce::dontSendNotification);
            // The colour is read once, here, and stays right because the palette flag is const.
            box.setColour (juce::Label::textColourId, getPalette()[4]);
            box.setBounds (boxPlaces[i].second);
            addAndMakeVisible (box);
        }
    }

    // Declared before the look, which receives this object while it is still being built; a
    // question about dark mode from there finds the flag already set.
    const bool dark;
    // Stands before the sliders, so it is built before them and destroyed after them.
    KnobLook knobLook { static_cast<const LookOwner&> (*this) };
    std::vector<std::unique_ptr<SrButton>> buttons;
    juce::Slider chaos, swing, mix;
    PitchKnob pitch;
    juce::Slider sens;
    TrimSlider trim;
    std::array<ValueBox, 5> valueBoxes;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorWidgetSet)
};
