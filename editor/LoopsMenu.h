#pragma once

#include "editor/EditorOwner.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class MenuLook;
struct LoopData;

// The loops and presets menu that drops from the loop's name, and the dialogs its items open: the
// file dialog, the "Save preset" card, the questions before presets or captures go to the trash
// and the reports after saving. The editor owns one; every later answer (a menu choice, a card's
// button, the file dialog's result) holds only a weak reference to it and does nothing once it or
// its editor is gone. Message thread only.
class LoopsMenu
{
public:
    // The fixed items' result ids (0 is a dismissed menu).
    enum ItemId
    {
        openLoopId = 1,
        openFolderId = 2,
        trashThisCaptureId = 3,
        trashAllCapturesId = 4,
        showCapturesId = 5,
        savePresetId = 6,
        showPresetsId = 7,
        saveDefaultId = 9,
        forgetDefaultId = 10,
        deleteAllPresetsId = 11,
        returnToDefaultId = 12
    };

    // The ids of a list's items: first + index, never past last, so no list can reach the next
    // list's ids however long it grows.
    struct IdRange
    {
        int first;
        int last;

        constexpr int capacity() const noexcept { return last - first + 1; }
        constexpr bool contains (int id) const noexcept { return id >= first && id <= last; }
    };

    static constexpr IdRange starterIds { 100, 999 };
    static constexpr IdRange folderLoopIds { 1000, 4999 }; // both folder sections together
    static constexpr IdRange captureIds { 5000, 6999 };
    static constexpr IdRange presetIds { 7000, 7999 };
    static constexpr IdRange deletePresetIds { 8000, 8999 };

    // The disabled "and N more" item that ends a list cut at its range; no choice reaches it.
    static constexpr int moreItemsId = 9000;

    // The lists a menu's choices are resolved against, as they were when it was built.
    struct MenuChoices
    {
        juce::Array<juce::File> folderLoops; // the folder sections' sounds, in id order
        juce::Array<juce::File> captures;
        juce::Array<juce::File> presets;
        juce::File tickedCapture; // the capture playing when the menu was built; empty when none
    };

    // The result handler handed to the menu: the lists and a weak reference to the menu's owner.
    struct MenuCallback
    {
        juce::WeakReference<LoopsMenu> loopsMenu;
        MenuChoices choices;

        void operator() (int id) const;
    };

    struct BuiltMenu
    {
        juce::PopupMenu menu;
        MenuCallback menuCallback;
    };

    // The owner answers the processor, the dark flag, the card parent and the refreshes; the
    // editor component is the one whose closing silences every answer; the look draws the menu.
    LoopsMenu (EditorOwner& ownerToUse, juce::Component& editorComponent, MenuLook& lookToUse);
    ~LoopsMenu();

    // Builds the menu from the processor's state at this moment.
    BuiltMenu buildLoopsMenu();

    // Builds the menu and opens it below the given component, at least as wide; returns at once.
    void showLoopsMenu (juce::Component& from);

    // Carries out a chosen item against the lists the menu was built with.
    void onLoopsMenuResult (int id, const MenuChoices& choices);

    // This menu while it and its editor exist, else nothing: every answer starts with it.
    static LoopsMenu* findEditor (const juce::WeakReference<LoopsMenu>& loopsMenu);

    // The dialogs. Each returns at once; its answer arrives later.
    void askQuestion (const juce::String& title, const juce::String& text, const juce::String& actionLabel,
                      std::function<void (LoopsMenu&)> answer);
    void chooseLoopOrFolder (bool folder);
    void onChooserResult (const juce::File& result, bool folder);
    void showSavePresetCard();
    void confirmReplacePreset (const juce::String& typedName);
    void savePresetAndReport (const juce::String& name);
    void saveAsDefaultWithReport();
    void confirmTrashPreset (const juce::File& presetFolder);
    void confirmTrashAllPresets();
    void confirmTrashCaptures();

private:
    void buildFolderSubmenu (juce::PopupMenu& top, MenuChoices& choices, const LoopData* loop, const juce::File& folder,
                             const juce::Array<juce::File>& files) const;
    juce::PopupMenu buildPresetsSubmenu (MenuChoices& choices) const;
    juce::PopupMenu buildStarterSubmenu (const LoopData* loop) const;
    juce::PopupMenu buildCapturesSubmenu (MenuChoices& choices, const LoopData* loop) const;

    // Wraps an answer that gets the card's name field so it runs only while this menu exists.
    std::function<void (const juce::String&)> whileAlive (std::function<void (LoopsMenu&, const juce::String&)> answer);

    void onSavePresetName (const juce::String& name);
    void onDeletePresetAnswer (const juce::File& presetFolder);
    void onDeleteAllPresetsAnswer();
    void onTrashCapturesAnswer (const juce::Array<juce::File>& captures);

    // Trashing without a question first, and the card when the trash refused.
    void trashCapturesAndReport (const juce::Array<juce::File>& captures);
    void forgetDefaultWithReport();
    void reportNotTrashed (const juce::String& title, const juce::String& who, bool several, const juce::String& where);

    QuorblixProcessor& processor() const { return owner.getProcessor(); }

    EditorOwner& owner;
    juce::Component::SafePointer<juce::Component> editor;
    MenuLook& menuLook;
    std::unique_ptr<juce::FileChooser> fileChooser; // the open file dialog; at most one

    JUCE_DECLARE_WEAK_REFERENCEABLE (LoopsMenu)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoopsMenu)
};
