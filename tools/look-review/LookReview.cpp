// The look review: writes PNG sheets of everything the editors' looks draw (icons, button states,
// knobs, sliders, value boxes, menu items, alert buttons and the platform line) and of the full
// editor's widget set, in both palettes at 1x and 2x, for a person to look over. Not run by CI.
//
//     quorblix-look-review [output folder]     (default: ./look-review)

#include "tools/look-review/EditorWidgetSet.h"

#include "editor/Logo.h"
#include "editor/MenuLook.h"

#include <iostream>

namespace
{
// A caption takes the first 18 pixels of its row and the content starts right below it. The margin
// is used on the left, above the first row and below the last.
constexpr int sheetWidth = 900;
constexpr int rowCaptionHeight = 18;
constexpr int margin = 16;

// Tells the looks and buttons which palette to use. The choice is fixed at construction, so a
// sheet keeps one palette for life and main builds a new sheet for the other.
class Owner : public LookOwner
{
public:
    explicit Owner (bool darkPalette) : dark (darkPalette) {}
    bool isDarkMode() const override { return dark; }

private:
    const bool dark;
};

// One sheet: rows of components and drawings, each row under its caption.
class ReviewSheet : public juce::Component
{
public:
    // The order of the add calls is the order of the rows down the sheet, because each call takes
    // its position from nextRowTop and moves it on. setSize has to come last, as the height is
    // known only once the last row is placed.
    explicit ReviewSheet (bool darkPalette) : dark (darkPalette), owner (darkPalette)
    {
        menuLook.applyPalette (dark);
        addIconRow();
        addButtonRows();
        addKnobRow();
        addSliderRow();
        addValueBoxRow();
        addMenuRow();
        addAlertButtonRow();
        addPlatformRow();
        setSize (sheetWidth, nextRowTop + margin);
    }

    // setLookAndFeel keeps a plain pointer without owning the look, so the components let go of
    // knobLook and menuLook before either is destroyed.
    ~ReviewSheet() override
    {
        for (auto& slider : sliders)
            slider->setLookAndFeel (nullptr);

        for (auto& button : alertButtons)
            button->setLookAndFeel (nullptr);
    }

    // Draws the background, the captions and the rows that have a draw function. Rows made of
    // child components get their content afterwards, when JUCE paints the children over this.
    void paint (juce::Graphics& g) override
    {
        g.fillAll (palette()[0]);

        for (const auto& row : rows)
        {
            g.setColour (palette()[5]);
            drawTrackedText (g, uiFont (11.0f), row.caption.toUpperCase(), static_cast<float> (margin),
                             centredBaseline (uiFont (11.0f), static_cast<float> (row.top), rowCaptionHeight), 1.54f);

            if (row.draw != nullptr)
            {
                // Restores the origin after the row. setOrigin is relative to the current origin,
                // so without this the offsets would add up from one drawn row to the next.
                juce::Graphics::ScopedSaveState saved (g);
                g.setOrigin (margin, row.top + rowCaptionHeight);
                row.draw (g);
            }
        }
    }

private:
    struct Row
    {
        juce::String caption;
        // Top of the caption in sheet coordinates; the content begins rowCaptionHeight further
        // down.
        int top;
        // Null for a row made of child components. Otherwise it draws with (0, 0) at the content's
        // top left corner.
        std::function<void (juce::Graphics&)> draw;
    };

    // Entries used on this sheet: 0 for the background, 2 for selected text's highlight, 4 for
    // text and 5 for captions.
    const UiPalette& palette() const { return dark ? darkPalette() : lightPalette(); }

    // Starts a row of the given content height; returns the content's top.
    int beginRow (const juce::String& caption, int contentHeight, std::function<void (juce::Graphics&)> draw = nullptr)
    {
        // The first row starts at 16 with 40 of content: its content begins at 16 + 18 = 34, and
        // the next row at 16 + 18 + 40 + 12 = 86. The content height is taken on trust, so content
        // taller than stated would run into the row below.
        const auto top = nextRowTop;
        rows.push_back ({ caption, top, std::move (draw) });
        nextRowTop = top + rowCaptionHeight + contentHeight + 12;
        return top + rowCaptionHeight;
    }

    // The vector holds pointers, so the returned reference stays valid when later buttons make the
    // vector grow.
    SrButton& addButton (const juce::String& name, int icon, juce::Rectangle<int> bounds)
    {
        buttons.push_back (std::make_unique<SrButton> (name, icon, owner));
        auto& button = *buttons.back();
        button.setBounds (bounds);
        addAndMakeVisible (button);
        return button;
    }

    void addIconRow()
    {
        beginRow ("Icons 1 to 21, stroked or filled in the text colour", 40, [this] (juce::Graphics& g)
                  {
                      for (int kind = 1; kind <= 21; ++kind)
                      {
                          // Set by makeIconPath, and decides below whether the path is filled or
                          // stroked.
                          bool filled = false;
                          const auto icon = makeIconPath (kind, filled);
                          // The move comes after the scaling and is not doubled itself: icon 3
                          // starts at 2 * 40 = 80, and icon 21 at 800.
                          const auto transform = juce::AffineTransform::scale (2.0f).translated (static_cast<float> ((kind - 1) * 40), 0.0f);
                          g.setColour (palette()[4]);

                          // strokePath transforms the path's points but not the pen, so the stroke
                          // width is doubled by hand to 3 to match the doubled icon.
                          if (filled)
                              g.fillPath (icon, transform);
                          else
                              g.strokePath (icon, juce::PathStrokeType (1.5f * 2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded), transform);

                          g.setColour (palette()[5]);
                          g.setFont (uiFont (10.0f));
                          g.drawText (juce::String (kind), (kind - 1) * 40, 26, 24, 12, juce::Justification::centred);
                      } });
    }

    // Makes one row for each kind of button, with one button per state in the order the caption
    // lists them, then a row of corner shapes.
    void addButtonRows()
    {
        struct State
        {
            const char* caption;
            bool toggled, enabled, lit, dot;
            float progress;
            double flashAgeMs; // below 0: no flash
        };

        const State states[] = {
            { "off", false, true, false, false, -1.0f, -1.0 },
            { "on", true, true, false, false, -1.0f, -1.0 },
            { "lit", false, true, true, false, -1.0f, -1.0 },
            { "off, disabled", false, false, false, false, -1.0f, -1.0 },
            { "on, disabled", true, false, false, false, -1.0f, -1.0 },
            { "flash 60 ms", false, true, false, false, -1.0f, 60.0 },
            { "flash 300 ms", false, true, false, false, -1.0f, 300.0 },
            { "lit, flash 100 ms", false, true, true, false, -1.0f, 100.0 },
            { "progress 0.5", false, true, false, false, 0.5f, -1.0 },
            { "on, progress 0.5", true, true, false, false, 0.5f, -1.0 },
            { "dot", false, true, false, true, -1.0f, -1.0 },
        };

        const struct
        {
            const char* caption;
            const char* name;
            int icon;
            const char* secondLabel;
            int width;
        } kinds[] = {
            { "Text buttons", "Thru", 0, "", 70 },
            { "Icon buttons", "Rev", 12, "", 26 },
            { "Icon buttons with a second label", "Capture", 10, "Capture", 92 },
            { "The die", "Random loop", 3, "", 26 },
        };

        juce::StringArray names;

        for (const auto& state : states)
            names.add (state.caption);

        // One list serves the captions of the four kinds, so a state added to the table shows up
        // there without further edits.
        const auto stateNames = names.joinIntoString (" | ");

        for (const auto& kind : kinds)
        {
            const auto top = beginRow (juce::String (kind.caption) + ": " + stateNames, 26);
            int x = margin;

            for (const auto& state : states)
            {
                auto& button = addButton (kind.name, kind.icon, { x, top, kind.width, 26 });
                button.secondLabel = kind.secondLabel;
                button.setToggleState (state.toggled, juce::dontSendNotification);
                button.setEnabled (state.enabled);
                button.lit = state.lit;
                // The dot is limited to buttons without an icon, so in the icon rows the "dot"
                // state looks like "off".
                button.showDot = state.dot && kind.icon == 0;
                button.progress = state.progress;

                if (state.flashAgeMs >= 0.0)
                {
                    // Freezes a flash at a chosen age. The clock reads 0 while flash() starts it,
                    // the timer is stopped, and the clock then stays at the age wanted, such as 60
                    // ms, however long painting takes.
                    button.clockMs = []
                    { return 0.0; };
                    button.flash();
                    button.stopTimer();
                    // Copied into the lambda because the states table is local and is gone by the
                    // time the sheet is painted.
                    const auto age = state.flashAgeMs;
                    button.clockMs = [age]
                    { return age; };
                }

                x += kind.width + 8;
            }
        }

        const auto top = beginRow ("Corner shapes 0 to 9", 26);

        for (int shape = 0; shape < 10; ++shape)
        {
            auto& button = addButton (juce::String (shape), 0, { margin + shape * 48, top, 40, 26 });
            button.cornerShape = shape;
            // Odd shapes are switched on, so neighbours show the shapes in alternating states.
            button.setToggleState (shape % 2 == 1, juce::dontSendNotification);
        }
    }

    void addKnobRow()
    {
        const struct
        {
            double position;
            bool bipolar;
            // Below 0 means the "fill" property is left unset, which differs from a fill of 0.
            double fill;
        } knobs[] = {
            { 0.0, false, -1.0 },
            { 0.25, false, -1.0 },
            { 0.5, false, -1.0 },
            { 1.0, false, -1.0 },
            { 0.4, false, 0.8 },
            { 0.6, false, 0.3 },
            { 0.5, true, -1.0 },
            { 0.5, true, 0.5 },
            { 0.25, true, -1.0 },
            { 0.75, true, 0.9 },
        };

        const auto top = beginRow ("Knobs: 0, 0.25, 0.5, 1 | fill 0.8 over 0.4 | fill 0.3 under 0.6 | bipolar 0.5 | with a fill tick | 0.25 | 0.75 with fill 0.9; then PITCH size", 96);
        int x = margin;

        for (const auto& knob : knobs)
        {
            auto& slider = addSlider (juce::Slider::RotaryVerticalDrag, { x, top, 72, 72 });
            // JUCE measures these angles clockwise from the top. The knob sweeps 270 degrees from
            // lower left to lower right, and 0.5 lands on 2 pi, straight up.
            slider.setRotaryParameters (1.25f * juce::MathConstants<float>::pi, 2.75f * juce::MathConstants<float>::pi, true);
            slider.setRange (0.0, 1.0);
            slider.setValue (knob.position, juce::dontSendNotification);
            // juce::Slider has no members for these two settings, so they travel as named
            // properties on the component.
            slider.getProperties().set ("bipolar", knob.bipolar);

            if (knob.fill >= 0.0)
                slider.getProperties().set ("fill", knob.fill);

            x += 80;
        }

        // A smaller knob with a range around zero: 5 lies (5 + 12) / 24, about 0.71, of the way
        // along.
        auto& pitchSize = addSlider (juce::Slider::RotaryVerticalDrag, { x, top, 43, 43 });
        pitchSize.setRotaryParameters (1.25f * juce::MathConstants<float>::pi, 2.75f * juce::MathConstants<float>::pi, true);
        pitchSize.setRange (-12.0, 12.0);
        pitchSize.setValue (5.0, juce::dontSendNotification);
        pitchSize.getProperties().set ("bipolar", true);
        pitchSize.getProperties().set ("fill", 0.3);
    }

    void addSliderRow()
    {
        const auto top = beginRow ("Sliders: SENS 0, 50, 100, disabled | TRIM off, 0 dB, +6, +12 | horizontal, disabled", 93);
        int x = margin;

        // The 70 is there to mark the disabled slider; setEnabled below compares against it, so
        // the two must change together.
        for (const double value : { 0.0, 50.0, 100.0, 70.0 })
        {
            auto& sens = addSlider (juce::Slider::LinearVertical, { x, top, 16, 93 });
            // The ID sets these apart from the TRIM sliders, which share the same vertical style.
            sens.setComponentID ("sens");
            // The range has to precede the value. A new juce::Slider runs from 0 to 10 and clamps
            // what it is given, so 50 would end up as 10.
            sens.setRange (0.0, 100.0);
            sens.setValue (value, juce::dontSendNotification);
            sens.setEnabled (value != 70.0);
            x += 40;
        }

        // The lowest value, -24.5, is the one captioned "off".
        for (const double value : { -24.5, 0.0, 6.0, 12.0 })
        {
            auto& trim = addSlider (juce::Slider::LinearVertical, { x, top, 24, 64 });
            trim.setRange (-24.5, 12.0);
            trim.setValue (value, juce::dontSendNotification);
            x += 44;
        }

        for (const bool enabled : { true, false })
        {
            auto& horizontal = addSlider (juce::Slider::LinearHorizontal, { x, top + 30, 120, 20 });
            horizontal.setRange (0.0, 1.0);
            horizontal.setValue (0.6, juce::dontSendNotification);
            horizontal.setEnabled (enabled);
            x += 140;
        }
    }

    // Shared by the knobs and the straight sliders; the style picks which. The sheet owns the
    // slider and knobLook draws it, so the destructor must detach the look again.
    juce::Slider& addSlider (juce::Slider::SliderStyle style, juce::Rectangle<int> bounds)
    {
        sliders.push_back (std::make_unique<juce::Slider> (style, juce::Slider::NoTextBox));
        auto& slider = *sliders.back();
        slider.setLookAndFeel (&knobLook);
        slider.setBounds (bounds);
        addAndMakeVisible (slider);
        return slider;
    }

    void addValueBoxRow()
    {
        const auto top = beginRow ("Value boxes: 120 and 92 wide | editing, all selected | editing, empty | editing, long", 24);
        const auto& p = palette();
        const char* texts[] = { "45%", "+3.5 dB", "58%", "", "-12.34 st 0123456" };
        const int widths[] = { 120, 92, 120, 120, 92 };
        int x = margin;

        for (int i = 0; i < 5; ++i)
        {
            valueBoxes.push_back (std::make_unique<ValueBox>());
            auto& box = *valueBoxes.back();
            // The colours are set before showEditor because a juce::Label passes its colours to
            // its text editor when it creates it.
            box.setColour (juce::Label::textColourId, p[4]);
            box.setColour (juce::Label::textWhenEditingColourId, p[4]);
            box.setColour (juce::Label::backgroundWhenEditingColourId, juce::Colours::transparentBlack);
            box.setColour (juce::Label::outlineWhenEditingColourId, juce::Colours::transparentBlack);
            box.setColour (juce::TextEditor::highlightColourId, p[2]);
            box.setColour (juce::TextEditor::highlightedTextColourId, p[4]);
            box.setColour (juce::CaretComponent::caretColourId, p[4]);
            // The last two boxes start with a placeholder, as their own text goes straight into
            // the open editor below.
            box.setText (i < 3 ? texts[i] : "0 st", juce::dontSendNotification);
            box.setBounds (x, top, widths[i], 24);
            addAndMakeVisible (box);

            if (i >= 2)
            {
                // Boxes 2 to 4 are shown mid-edit. Box 2 keeps the editor as it opens, for the
                // "all selected" case; the other two get new text.
                box.showEditor();

                if (auto* field = box.getCurrentTextEditor(); field != nullptr && i > 2)
                {
                    // Passing false sends no change message, so the editor is fitted to its new
                    // text by a direct call.
                    field->setText (texts[i], false);
                    box.fitEditorToText();
                }
            }

            x += widths[i] + 24;
        }
    }

    void addMenuRow()
    {
        struct Item
        {
            const char* text;
            bool separator, active, highlighted, ticked, submenu;
        };

        // Static because the draw function reads the table when the sheet is painted, long after
        // this method has returned.
        static const Item items[] = {
            { "Starter loops", false, true, false, false, true },
            { "Funk Break 96", false, true, true, true, false },
            { "Captures", false, true, false, false, false },
            { "", true, true, false, false, false },
            { "Save preset...", false, false, false, false, false },
            { "A rather long preset name that must be squeezed into the item", false, true, false, false, true },
        };

        const auto itemHeight = 26;
        // Padding, header, separator, five items and padding: 6 + 24 + 11 + 130 + 6 = 177. The
        // same sum is repeated in the draw function, so a change to the number of items must be
        // made in both.
        const auto height = 6 + 24 + 11 + 5 * itemHeight + 6;
        beginRow ("Menu: background, section header, separator, items plain, highlighted and ticked, inactive, with submenus", height,
                  [this, itemHeight] (juce::Graphics& g)
                  {
                      constexpr int width = 240;
                      const auto totalHeight = 6 + 24 + 11 + 5 * itemHeight + 6;

                      // The menu's background fills all it may draw on, as in its own window.
                      juce::Graphics::ScopedSaveState menuWindow (g);
                      g.reduceClipRegion (0, 0, width, totalHeight);
                      menuLook.drawPopupMenuBackground (g, width, totalHeight);
                      int y = 6;
                      menuLook.drawPopupMenuSectionHeader (g, { 6, y, width - 12, 24 }, "Loops in the folder");
                      y += 24;

                      for (const auto& item : items)
                      {
                          const auto h = item.separator ? 11 : itemHeight;
                          // The look is called directly with made-up states, so no menu has to be
                          // opened. The empty shortcut text and the two nulls mean no shortcut,
                          // icon or colour of its own.
                          menuLook.drawPopupMenuItem (g, { 6, y, width - 12, h }, item.separator, item.active, item.highlighted,
                                                      item.ticked, item.submenu, item.text, {}, nullptr, nullptr);
                          y += h;
                      }
                  });

        beginRow ("Logo at 22 and 34", 34, [this] (juce::Graphics& g)
                  {
                      drawLogo (g, 0.0f, 6.0f, 22.0f, palette());
                      drawLogo (g, 40.0f, 0.0f, 34.0f, palette()); });
    }

    void addAlertButtonRow()
    {
        const auto top = beginRow ("Alert buttons: OK, OK down, Cancel, Cancel highlighted", 28);
        const char* texts[] = { "OK", "OK", "Cancel", "Cancel" };

        for (int i = 0; i < 4; ++i)
        {
            alertButtons.push_back (std::make_unique<juce::TextButton> (texts[i]));
            auto& button = *alertButtons.back();
            button.setLookAndFeel (&menuLook);
            button.setBounds (margin + i * 100, top, 88, 28);
            addAndMakeVisible (button);
            // Forced after the button is added, because a juce::Button works out its state from
            // the mouse again when it becomes visible.
            button.setState (i == 1 ? juce::Button::buttonDown : (i == 3 ? juce::Button::buttonOver : juce::Button::buttonNormal));
        }
    }

    void addPlatformRow()
    {
        beginRow ("Platform line", 24, [this] (juce::Graphics& g)
                  {
                      g.setColour (palette()[5]);
                      const auto font = uiFont (11.0f);
                      // The two escaped bytes are a middle dot in UTF-8, hence fromUTF8:
                      // juce::String's plain constructor expects ASCII.
                      drawPlatformLine (g, font, juce::String::fromUTF8 ("Version 1.0.0 \xc2\xb7 "), 200.0f,
                                        centredBaseline (font, 0.0f, 24.0f)); });
    }

    const bool dark;
    // Declaration order matters here: the looks take a reference to owner and so come after it,
    // and the component lists come after the looks so that they are destroyed first.
    Owner owner;
    KnobLook knobLook { owner };
    MenuLook menuLook { owner };
    // The draw functions capture this, so they are valid just as long as the sheet.
    std::vector<Row> rows;
    int nextRowTop = margin;
    std::vector<std::unique_ptr<SrButton>> buttons;
    std::vector<std::unique_ptr<juce::Slider>> sliders;
    std::vector<std::unique_ptr<ValueBox>> valueBoxes;
    std::vector<std::unique_ptr<juce::TextButton>> alertButtons;
};

// Paints the component and its children into memory, with no window needed, and returns false if
// the file can't be opened or written. At scale 2 a sheet 900 wide gives an image 1800 wide.
bool writePng (juce::Component& component, float scale, const juce::File& file)
{
    juce::Image image (juce::Image::ARGB, juce::roundToInt (static_cast<float> (component.getWidth()) * scale),
                       juce::roundToInt (static_cast<float> (component.getHeight()) * scale), true, juce::SoftwareImageType());
    {
        // The inner block ends the Graphics before the image is encoded, so its drawing is
        // finished by then.
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        component.paintEntireComponent (g, true);
    }

    // A FileOutputStream on an existing file appends to it, so an older sheet has to go first or
    // the new PNG would land behind its data.
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}
} // namespace

int main (int argc, char** argv)
{
    // Must come before any component is made and outlive them, so it is the first local in main.
    const juce::ScopedJuceInitialiser_GUI toolkit;
    // A relative name is taken from the working directory, while an absolute path replaces it.
    // Further arguments are ignored.
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (argc > 1 ? argv[1] : "look-review");

    // A folder that already exists counts as success, so repeated runs reuse it.
    if (! folder.createDirectory())
    {
        std::cerr << "Can't make the folder " << folder.getFullPathName() << "\n";
        return 1;
    }

    bool allWritten = true;

    for (const bool dark : { false, true })
    {
        // Both are built once per palette and painted at both scales, giving eight files in total,
        // such as look-light-1x.png and widgets-dark-2x.png.
        ReviewSheet sheet (dark);
        EditorWidgetSet widgets (dark);
        const juce::String paletteName (dark ? "dark" : "light");

        for (const int scale : { 1, 2 })
        {
            const auto suffix = paletteName + "-" + juce::String (scale) + "x.png";
            // writePng stands before the && so that it still runs after an earlier failure; one
            // bad file doesn't stop the others, but the result stays false.
            allWritten = writePng (sheet, static_cast<float> (scale), folder.getChildFile ("look-" + suffix)) && allWritten;
            allWritten = writePng (widgets, static_cast<float> (scale), folder.getChildFile ("widgets-" + suffix)) && allWritten;
        }
    }

    std::cout << (allWritten ? "Wrote the sheets to " : "Some sheets could not be written to ") << folder.getFullPathName() << "\n";
    return allWritten ? 0 : 1;
}
