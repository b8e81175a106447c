#pragma once

#include "EditorTestSupport.h"
#include "editor/CardLifetime.h"
#include "editor/LoopsMenu.h"
#include "editor/MenuLook.h"
#include "editor/UiPlatform.h"
#include "processor/LoopFileFixtures.h"

#include <vector>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

// Shared by the loops menu tests: an owner with a card parent, a desktop that records reveals and
// file dialogs, folders that start empty, and readers for menus, cards and the log.

inline void pumpMenuMessages()
{
    while (juce::dispatchNextMessageOnSystemQueue (true))
    {
    }
}

// An owner whose cards go on a content component of the editor's size, counting refreshes.
class MenuOwner : public StubEditorOwner
{
public:
    explicit MenuOwner (QuorblixProcessor& processorToUse) : StubEditorOwner (processorToUse)
    {
        content.setBounds (0, 0, 848, 656);
    }

    juce::Component* getCardParent() override { return &content; }
    void refreshLoopViews() override { ++refreshes; }

    void showLoopsMenu (juce::Component& from) override
    {
        StubEditorOwner::showLoopsMenu (from);

        if (loopsMenu != nullptr)
            loopsMenu->showLoopsMenu (from);
    }

    juce::Component content;
    int refreshes = 0;
    LoopsMenu* loopsMenu = nullptr;
};

// The desktop with the file browser and the file dialog recorded; a test answers a dialog itself.
class RecordingDesktop : public UiPlatform
{
public:
    struct Dialog
    {
        juce::String title;
        juce::File startFolder;
        juce::String patterns;
        bool folder;
        std::function<void (const juce::File&)> onResult;
    };

    void revealToUser (const juce::File& fileOrFolder) const override { revealed.add (fileOrFolder); }

    void chooseFileAsync (std::unique_ptr<juce::FileChooser>& slot, const juce::String& title, const juce::File& startFolder,
                          const juce::String& patterns, bool chooseFolder,
                          std::function<void (const juce::File&)> onResult) const override
    {
        slot.reset();
        dialogs.push_back ({ title, startFolder, patterns, chooseFolder, std::move (onResult) });
    }

    mutable juce::Array<juce::File> revealed;
    mutable std::vector<Dialog> dialogs;
};

// The test platform, optionally without a Music folder.
class MenuTestPlatform : public TestPlatform
{
public:
    juce::File getMusicFolder() const override { return noMusicFolder ? juce::File() : TestPlatform::getMusicFolder(); }

    bool noMusicFolder = false;
};

// Empties the folders the menu reads before the processor is made (it opens the saved default);
// the fixture's base has emptied the log and the settings.
struct FreshMenuFolders
{
    FreshMenuFolders()
    {
        for (const auto* name : { "Music", "Loops", "Other", "Common Data", ".local/share/Trash" })
            getHomeFolder().getChildFile (name).deleteRecursively();
    }
};

// One item of a menu as the user sees it.
struct MenuEntry
{
    int id;
    juce::String text;
    bool enabled;
    bool ticked;
    bool header;
    bool submenu;
};

// Every item of a menu in order; with recursive, each submenu's items follow its own entry.
inline std::vector<MenuEntry> menuEntries (const juce::PopupMenu& menu, bool recursive = true)
{
    std::vector<MenuEntry> entries;

    for (juce::PopupMenu::MenuItemIterator it (menu, recursive); it.next();)
    {
        const auto& item = it.getItem();

        if (! item.isSeparator)
            entries.push_back ({ item.itemID, item.text, item.isEnabled, item.isTicked, item.isSectionHeader, item.subMenu != nullptr });
    }

    return entries;
}

inline const MenuEntry* findEntry (const std::vector<MenuEntry>& entries, int id)
{
    for (const auto& entry : entries)
        if (entry.id == id && ! entry.header && ! entry.submenu)
            return &entry;

    return nullptr;
}

inline const MenuEntry* findEntry (const std::vector<MenuEntry>& entries, const juce::String& text)
{
    for (const auto& entry : entries)
        if (entry.text == text)
            return &entry;

    return nullptr;
}

inline const juce::PopupMenu* findSubmenu (const juce::PopupMenu& menu, const juce::String& name)
{
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (it.getItem().subMenu != nullptr && it.getItem().text == name)
            return it.getItem().subMenu.get();

    return nullptr;
}

// A fresh processor and a loops menu on an owner whose editor component can be closed; the log
// is read through the processor tests' readers.
class LoopsMenuTest : public ProcessorTest
{
protected:
    LoopsMenuTest()
    {
        loops.createDirectory();
        owner.loopsMenu = loopsMenu.get();
    }

    ~LoopsMenuTest() override
    {
        closeOpenCards (owner.content);
        pumpMenuMessages();
    }

    // Closes the editor: its cards go, then the menu.
    void closeEditor()
    {
        closeOpenCards (owner.content);
        loopsMenu.reset();
        owner.loopsMenu = nullptr;
        editorComponent.reset();
    }

    juce::File makeSound (const juce::File& file, double seconds = 0.5)
    {
        EXPECT_TRUE (writeBurstFile (file, seconds));
        return file;
    }

    juce::File presetsFolder() const { return getHomeFolder().getChildFile ("Music/QUORBLIX Presets"); }
    juce::File capturesFolder() const { return getHomeFolder().getChildFile ("Music/QUORBLIX Captures"); }
    juce::File trashed (const juce::String& name) const { return getHomeFolder().getChildFile (".local/share/Trash/files").getChildFile (name); }

    bool logHasLineStarting (const juce::String& start) const
    {
        for (const auto& line : readLogTexts())
            if (line.startsWith (start))
                return true;

        return false;
    }

    juce::Component* card() const { return owner.content.findChildWithID (Card::questionCardId); }
    juce::String cardTitle() const { return card() != nullptr ? card()->getTitle() : juce::String(); }
    juce::String cardText() const { return card() != nullptr ? card()->getDescription() : juce::String(); }

    juce::TextButton* cardButton (const juce::String& text) const
    {
        if (auto* c = card())
            for (auto* child : c->getChildren())
                if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->isVisible() && button->getButtonText() == text)
                    return button;

        return nullptr;
    }

    juce::StringArray cardButtons() const
    {
        juce::StringArray texts;

        if (auto* c = card())
            for (auto* child : c->getChildren())
                if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->isVisible())
                    texts.add (button->getButtonText());

        return texts;
    }

    // Presses a card's button and lets the closed card go.
    void press (const juce::String& text)
    {
        auto* button = cardButton (text);
        ASSERT_NE (button, nullptr) << text;
        button->onClick();
        pumpMenuMessages();
    }

    // Types into the "Save preset" card's field and presses "Save".
    void typeAndSave (const juce::String& name)
    {
        auto* c = card();
        ASSERT_NE (c, nullptr);

        for (auto* child : c->getChildren())
            if (auto* field = dynamic_cast<juce::TextEditor*> (child))
                field->setText (name, false);

        press ("Save");
    }

    FreshMenuFolders freshFolders;
    MenuTestPlatform platform;
    Platform::ScopedStandIn platformStandIn { platform };
    RecordingDesktop desktop;
    UiPlatform::ScopedStandIn desktopStandIn { desktop };
    QuorblixProcessor processor;
    MenuOwner owner { processor };
    MenuLook look { owner };
    std::unique_ptr<juce::Component> editorComponent = std::make_unique<juce::Component>();
    std::unique_ptr<LoopsMenu> loopsMenu = std::make_unique<LoopsMenu> (owner, *editorComponent, look);
    const juce::File loops = getHomeFolder().getChildFile ("Loops");
};
