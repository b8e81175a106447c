// The question card: layout, answers and their order, and its colours.

#include "EditorTestSupport.h"
#include "editor/CardLifetime.h"
#include "editor/CardLook.h"
#include "editor/QuestionCard.h"

#include <optional>

namespace juce
{
// Repeats the declaration of a function defined inside JUCE, so that the tests can work through
// the message queue without running a message loop. Name and parameter must match JUCE's, or the
// tests won't link.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
constexpr int editorWidth = 848;
constexpr int editorHeight = 656;

// Passing true makes the call return false on an empty queue instead of waiting. Messages posted
// by the handlers themselves are run too, so the loop ends only once nothing posts any more.
void pumpMessages()
{
    while (juce::dispatchNextMessageOnSystemQueue (true))
    {
    }
}

class QuestionCardTest : public testing::Test
{
protected:
    QuestionCardTest()
    {
        // A card takes the parent's bounds, so the parent needs its size before one is shown.
        parent.setBounds (0, 0, editorWidth, editorHeight);
    }

    ~QuestionCardTest() override
    {
        // Done in the destructor's body, while the parent, the answers and the toolkit still
        // exist. The pump then carries out the deletions that closing a card only posts.
        closeOpenCards (parent);
        pumpMessages();
    }

    // The returned reference holds only until the card is closed and the messages are pumped. The
    // answers collect in the order the callbacks run, so a card that answers twice shows up as two
    // entries.
    juce::Component& show (const juce::String& okLabel, bool withField = false, const juce::String& text = "Move all captures to the Trash?")
    {
        showQuestionCard (
            parent, lightPalette(), "Title", text, okLabel, [this] (const juce::String& answer)
            { answers.add (answer); },
            withField, "My preset", "Name");
        auto* card = parent.findChildWithID (Card::questionCardId);
        EXPECT_NE (card, nullptr);
        return *card;
    }

    // Looks only at direct children and skips hidden ones, so a null result means the user has no
    // such button to press.
    static juce::TextButton* findButton (juce::Component& card, const juce::String& text)
    {
        for (auto* child : card.getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (child))
                if (button->getButtonText() == text && button->isVisible())
                    return button;

        return nullptr;
    }

    // Null when the card has no name field, which is how pressKey knows to send the key to the
    // card itself.
    static juce::TextEditor* findField (juce::Component& card)
    {
        for (auto* child : card.getChildren())
            if (auto* field = dynamic_cast<juce::TextEditor*> (child))
                return field;

        return nullptr;
    }

    // The panel's height from where the OK button sits: ok y = y0 + H - 50, y0 = (656 - H) / 2.
    static int panelHeightFromOk (juce::Component& ok)
    {
        // Follows from ok y = 328 + H / 2 - 50. For a panel 200 high, y0 is 228 and the button is
        // at 378, and 2 * (378 + 50) - 656 gives 200 again.
        return 2 * (ok.getY() + 50) - editorHeight;
    }

    // A key goes to the component that would have the focus (the name field, else the card) and
    // then up through its parents until one uses it, as a window delivers it.
    void pressKey (const juce::KeyPress& key)
    {
        auto* card = parent.findChildWithID (Card::questionCardId);
        // A failed ASSERT leaves only this method, so the calling test goes on.
        ASSERT_NE (card, nullptr);
        juce::Component* target = findField (*card);

        if (target == nullptr)
            target = card;

        // The walk stops at the component that uses the key, and the queue is pumped only after
        // it. A card that closes on the key is deleted by a posted message, so target stays valid
        // during the walk.
        for (; target != nullptr; target = target->getParentComponent())
            if (target->keyPressed (key))
                break;

        pumpMessages();
    }

    // Members are built from the top and destroyed from the bottom, so this one outlives the
    // toolkit, and the toolkit outlives the parent and its cards.
    FreshMakerFolder freshMakerFolder;
    juce::ScopedJuceInitialiser_GUI toolkit;
    juce::Component parent;
    // The callbacks from show write here.
    juce::StringArray answers;
};

TEST_F (QuestionCardTest, PanelIsCentredWithOkAndCancelInPlace)
{
    auto& card = show ("Replace");
    EXPECT_EQ (card.getBounds(), parent.getLocalBounds());
    // JUCE draws children in order, so the last one is in front of the rest.
    EXPECT_EQ (parent.getIndexOfChildComponent (&card), parent.getNumChildComponents() - 1);

    auto* ok = findButton (card, "Replace");
    auto* cancel = findButton (card, "Cancel");
    ASSERT_NE (ok, nullptr);
    ASSERT_NE (cancel, nullptr);
    EXPECT_EQ (ok->getComponentID(), "main");

    // The 420 px panel starts at 214. OK then covers 502 to 612, which leaves a 22 px margin to
    // the panel's right edge at 634.
    const auto x0 = (editorWidth - 420) / 2;
    EXPECT_EQ (ok->getX(), x0 + 288);
    EXPECT_EQ (ok->getWidth(), 110);
    EXPECT_EQ (ok->getHeight(), 30);
    // Cancel covers 398 to 494, 8 px short of OK.
    EXPECT_EQ (cancel->getBounds(), juce::Rectangle<int> (ok->getX() - 104, ok->getY(), 96, 30));
    EXPECT_TRUE (card.getWantsKeyboardFocus());

    const auto shortHeight = panelHeightFromOk (*ok);
    // 122 is the panel's height around its text. With a name field the height is text + 64 + 56 +
    // 50, as the field test below measures, and the field's row takes 48 of that. Being above 122
    // shows that the text was given room.
    EXPECT_GT (shortHeight, 122);
    closeOpenCards (parent);

    auto& longCard = show ("Replace", false, juce::String::repeatedString ("A long question that goes on. ", 12));
    // The repeated text is 360 characters long, too much for one line of a 420 px panel.
    EXPECT_GT (panelHeightFromOk (*findButton (longCard, "Replace")), shortHeight + 40) << "a long text grows the panel";
}

TEST_F (QuestionCardTest, WithoutAnOkLabelItIsANoticeWithOneOk)
{
    auto& card = show ({});
    EXPECT_NE (findButton (card, "OK"), nullptr);
    EXPECT_EQ (findButton (card, "Cancel"), nullptr);

    pressKey (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_EQ (parent.findChildWithID (Card::questionCardId), nullptr);

    show ({});
    // The panel starts at x 214, so this point is on the backdrop, where a click cancels.
    clickComponent (*parent.findChildWithID (Card::questionCardId), { 4.0f, 4.0f });
    pumpMessages();
    EXPECT_EQ (parent.findChildWithID (Card::questionCardId), nullptr);
    EXPECT_TRUE (answers.isEmpty()) << "cancelling calls nothing";
}

TEST_F (QuestionCardTest, NameFieldAddsItsRowWithItsTextSelected)
{
    auto& plain = show ("Save");
    // Measured before the card is closed, because the button goes away with it.
    const auto plainHeight = panelHeightFromOk (*findButton (plain, "Save"));
    closeOpenCards (parent);

    auto& card = show ("Save", true);
    auto* ok = findButton (card, "Save");
    auto* field = findField (card);
    ASSERT_NE (field, nullptr);

    // The field's row is 48 px: the field's own 34 and 14 of spacing.
    EXPECT_EQ (panelHeightFromOk (*ok), plainHeight + 48);
    EXPECT_NEAR (field->getY(), ok->getY() - 56, 1) << "text height + 64 below the panel's top";
    EXPECT_EQ (field->getX(), (editorWidth - 420) / 2 + 22);
    // The panel's 420 px less a margin of 22 on each side.
    EXPECT_EQ (field->getWidth(), 376);
    EXPECT_EQ (field->getHeight(), 34);
    EXPECT_EQ (field->getText(), "My preset");
    // All nine characters of "My preset" are selected, so typing replaces the suggested name.
    EXPECT_EQ (field->getHighlightedRegion(), juce::Range<int> (0, 9));
}

TEST_F (QuestionCardTest, ReturnAnswersWithTheTextShiftReturnDoesNothing)
{
    auto& card = show ("Save", true);
    auto* field = findField (card);
    // False keeps the editor from sending a text change message for this.
    field->setText ("Drums", false);

    pressKey (juce::KeyPress (juce::KeyPress::returnKey, juce::ModifierKeys::shiftModifier, 0));
    EXPECT_TRUE (answers.isEmpty());
    EXPECT_TRUE (card.isVisible());

    pressKey (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_EQ (answers, juce::StringArray ("Drums"));
    EXPECT_EQ (parent.findChildWithID (Card::questionCardId), nullptr);
}

TEST_F (QuestionCardTest, CardKeysAnswerOnlyWithoutModifiers)
{
    struct Case
    {
        const char* name;
        juce::KeyPress key;
        // An empty string and no value differ: the first expects one call with an empty answer,
        // the second no call.
        std::optional<juce::String> answer; // none: no callback
        bool closes;
    };

    const Case cases[] = {
        { "Return", juce::KeyPress (juce::KeyPress::returnKey), juce::String(), true },
        { "Escape", juce::KeyPress (juce::KeyPress::escapeKey), std::nullopt, true },
        { "Ctrl+Return", juce::KeyPress (juce::KeyPress::returnKey, juce::ModifierKeys::ctrlModifier, 0), std::nullopt, false },
        { "Alt+Escape", juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::altModifier, 0), std::nullopt, false },
        { "a letter", juce::KeyPress ('x'), std::nullopt, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        answers.clear();
        show ("OK");
        pressKey (c.key);

        EXPECT_EQ (answers.size(), c.answer.has_value() ? 1 : 0);

        // An empty StringArray returns an empty string for index 0, which would pass for Return's
        // answer, so the entry is compared only when there is one.
        if (c.answer.has_value() && ! answers.isEmpty())
        {
            EXPECT_EQ (answers[0], *c.answer);
        }

        EXPECT_EQ (parent.findChildWithID (Card::questionCardId) == nullptr, c.closes);
        // The cases that leave the card open would otherwise put a second card with the same ID
        // beside the next one.
        closeOpenCards (parent);
    }
}

TEST_F (QuestionCardTest, OkTwiceAnswersOnceHidesAtOnceAndGoesAfterAPump)
{
    auto& card = show ("OK");
    auto* ok = findButton (card, "OK");
    // Two clicks delivered before anything posted has run, as a double click would be.
    ok->onClick();
    // The button is still there for this call because the first click only hid the card and posted
    // its deletion.
    ok->onClick();

    EXPECT_EQ (answers.size(), 1);
    EXPECT_FALSE (card.isVisible());
    EXPECT_EQ (parent.findChildWithID (Card::questionCardId), &card) << "not deleted inside its own callback";

    pumpMessages();
    EXPECT_EQ (answers.size(), 1);
    EXPECT_EQ (parent.findChildWithID (Card::questionCardId), nullptr);

    show ("OK");
    // The middle of the editor, (424, 328), is inside the centred panel.
    clickComponent (*parent.findChildWithID (Card::questionCardId), { editorWidth / 2.0f, editorHeight / 2.0f });
    pumpMessages();
    EXPECT_NE (parent.findChildWithID (Card::questionCardId), nullptr) << "a click inside the panel does nothing";
}

TEST_F (QuestionCardTest, TheCallbackCanOpenTheNextCard)
{
    juce::Component* first = nullptr;
    showQuestionCard (
        parent, lightPalette(), "Save preset", "Name it", "Save",
        [this] (const juce::String& name)
        { showQuestionCard (parent, lightPalette(), "Replace preset?", name + " exists", "Replace", [this] (const juce::String&)
                            { answers.add ("replaced"); }); },
        true, "Kit");
    first = parent.findChildWithID (Card::questionCardId);
    ASSERT_NE (first, nullptr);
    pressKey (juce::KeyPress (juce::KeyPress::returnKey));

    // The pump inside pressKey has removed the first card by now, so the one child left is the
    // card its callback opened. Both cards carry the same ID, so closing the first must not take
    // the second with it.
    ASSERT_EQ (parent.getNumChildComponents(), 1);
    auto* second = parent.getChildComponent (0);
    EXPECT_EQ (second->getComponentID(), Card::questionCardId);
    EXPECT_TRUE (second->isVisible());
    EXPECT_NE (findButton (*second, "Replace"), nullptr);

    pressKey (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_EQ (answers, juce::StringArray ("replaced"));
}

TEST_F (QuestionCardTest, PaintsBackdropPanelAndMainButtonInThePalette)
{
    for (const auto* palette : { &lightPalette(), &darkPalette() })
    {
        showQuestionCard (parent, *palette, "T", "Sure?", "OK", nullptr);
        auto& card = *parent.findChildWithID (Card::questionCardId);
        auto* ok = findButton (card, "OK");
        auto* cancel = findButton (card, "Cancel");
        // The panel's top, worked back from its height.
        const auto y0 = (editorHeight - panelHeightFromOk (*ok)) / 2;
        const auto image = paintComponent (card);

        // Alpha 0xE0 is 224 of 255, so the editor still shows faintly through the backdrop.
        EXPECT_COLOUR_NEAR (pixelAt (image, 5, 5), (*palette)[0].withAlpha (static_cast<juce::uint8> (0xE0)));
        // At x 614 this is in the panel's right margin, which starts at 612, so neither text nor a
        // button is in the way.
        EXPECT_COLOUR_NEAR (pixelAt (image, (editorWidth - 420) / 2 + 400, y0 + 30), (*palette)[1]);
        EXPECT_COLOUR_NEAR (pixelAt (image, ok->getX() + 5, ok->getY() + 15), (*palette)[7]);
        EXPECT_COLOUR_NEAR (pixelAt (image, cancel->getX() + 5, cancel->getY() + 15), (*palette)[3]);

        // triggerClick only posts the click, so nothing happens before the pump.
        ok->triggerClick();
        pumpMessages();
        EXPECT_EQ (parent.getNumChildComponents(), 0) << "a missing callback only closes the card";
    }
}

TEST_F (QuestionCardTest, CardLookDrawsPressedMainButtonDarker)
{
    Card::Look look (lightPalette());
    juce::TextButton main ("Go");
    // The look is handed a transparent colour below, so it has to find the main button's face from
    // this ID.
    main.setComponentID ("main");
    main.setSize (110, 30);
    const auto pressed = paintImage (110, 30, [&] (juce::Graphics& g)
                                     { look.drawButtonBackground (g, main, {}, false, true); });
    const auto face = lightPalette()[7];
    // Darkening by 0.15 in JUCE divides each colour channel by 1.15, so 230 becomes 200, and
    // leaves alpha alone.
    const auto scale = [] (juce::uint8 v)
    { return static_cast<juce::uint8> (static_cast<float> (v) / 1.15f); };
    EXPECT_COLOUR_NEAR (pixelAt (pressed, 20, 15), juce::Colour (scale (face.getRed()), scale (face.getGreen()), scale (face.getBlue()), face.getAlpha()));
}
} // namespace
