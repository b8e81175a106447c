// The full editor wired to its loops and presets menu: the loop name drops the real menu, and the
// menu's cards go on the editor's content, where closing the editor takes them away.

#include "DesktopWindowSupport.h"
#include "EditorTestSupport.h"
#include "LoopsMenuTestSupport.h"
#include "editor/LoopName.h"
#include "editor/QuorblixEditor.h"
#include "services/UpdateCheck.h"

namespace
{
// Looks at direct children alone and returns the first match in their order, or null when none
// matches, so callers assert on the result before using it.
template <typename Type>
Type* findChildOfType (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
        if (auto* typed = dynamic_cast<Type*> (child))
            return typed;

    return nullptr;
}

class QuorblixEditorMenuTest : public EditorTest
{
protected:
    // Resetting both here and in the destructor keeps update-check state from passing between
    // tests in either direction.
    QuorblixEditorMenuTest() { resetUpdateCheckForTests(); }
    ~QuorblixEditorMenuTest() override { resetUpdateCheckForTests(); }
};

TEST_F (QuorblixEditorMenuTest, TheLoopNameDropsTheRealMenuBelowIt)
{
    QUORBLIX_SKIP_WITHOUT_A_DISPLAY();
    ignoreXErrorsOfTheHeadlessServer();
    auto editor = std::make_unique<QuorblixEditor> (processor);
    editor->addToDesktop (0);
    editor->setVisible (true);

    auto* loopName = findChildOfType<LoopName> (editor->getContent());
    ASSERT_NE (loopName, nullptr);
    clickComponent (*loopName, { 20.0f, 8.0f });
    pumpMenuMessages();

    juce::Component* menuWindow = nullptr;
    auto& desktop = juce::Desktop::getInstance();

    // The editor is a desktop window itself, so it has to be left out; of the other visible
    // windows, the last one found is kept.
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* window = desktop.getComponent (i); window != editor.get() && window->isVisible())
            menuWindow = window;

    ASSERT_NE (menuWindow, nullptr);
    // One pixel of overlap is allowed between the name's bottom edge and the menu.
    EXPECT_GE (menuWindow->getScreenY(), loopName->getScreenBounds().getBottom() - 1);
    EXPECT_GE (menuWindow->getWidth(), loopName->getScreenBounds().getWidth());

    // Dismissed and pumped while the editor still exists, since the editor is destroyed when the
    // test returns.
    juce::PopupMenu::dismissAllActiveMenus();
    pumpMenuMessages();
}

TEST_F (QuorblixEditorMenuTest, TheMenusCardsGoOnTheContentAndGoWithTheEditor)
{
    auto editor = std::make_unique<QuorblixEditor> (processor);
    processor.installLoop (makeClickLoop(), {});

    // Hands the result straight to the handler without opening a menu, so this test needs no
    // display.
    editor->getLoopsMenu().onLoopsMenuResult (LoopsMenu::savePresetId, {});
    auto* card = editor->getContent().findChildWithID ("questionCard");
    ASSERT_NE (card, nullptr);
    EXPECT_TRUE (card->isVisible());

    // Read once the card is up, so the comparison below fails on lines logged while the editor
    // closes or the remaining messages run.
    const auto log = juce::StringArray::fromLines (LogWriter::getLogFile().loadFileAsString());
    editor.reset();
    pumpMenuMessages();
    EXPECT_EQ (juce::StringArray::fromLines (LogWriter::getLogFile().loadFileAsString()), log);
}
} // namespace
