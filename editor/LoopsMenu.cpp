/*
 * Turns the processor's current loop, folders, presets and captures into one popup menu, then
 * turns the id that comes back into an action. Building hands out ids and fills a MenuChoices
 * together, so a file item's id is an index into the list the user saw, not into a fresh scan.
 * showLoopsMenu moves that snapshot into the asynchronous callback, which checks that the menu and
 * its editor still exist before onLoopsMenuResult resolves the id. Fixed ids are matched first and
 * then the list ranges; dialogs and trashing are passed on to the class's other methods.
 */
#include "editor/LoopsMenu.h"

#include "editor/MenuLook.h"
#include "editor/UiPlatform.h"
#include "processor/CapturesFolder.h"
#include "processor/PresetFolders.h"
#include "processor/QuorblixProcessor.h"
#include "processor/StarterLoops.h"

#include <vector>

namespace
{
// The file a loop plays from, or an empty File for a synthesised starter or a stored path that
// names no file on this machine.
juce::File loopFile (const LoopData* loop)
{
    // The path is tested before a juce::File is made from it, because that constructor expects an
    // absolute path and asserts in debug builds on a bare name.
    if (loop == nullptr || ! juce::File::isAbsolutePath (loop->filePath))
        return {};

    return juce::File (loop->filePath);
}

// The item that ends a list cut at its id range.
void addMoreItem (juce::PopupMenu& menu, int hiddenCount)
{
    if (hiddenCount > 0)
        menu.addItem (LoopsMenu::moreItemsId, "and " + juce::String (hiddenCount) + " more", false);
}

// One item per file, named without its extension, ticked when it is the given file; cut at the
// range with an "and N more" item.
void addFileItems (juce::PopupMenu& menu, const juce::Array<juce::File>& files, LoopsMenu::IdRange ids,
                   const juce::File& tickedFile)
{
    // The range limits what is shown, not the list itself. With 2100 captures, captureIds (5000 to
    // 6999) has room for 2000, so the last file shown gets id 6999 and the closing item reads "and
    // 100 more".
    const auto shown = juce::jmin (files.size(), ids.capacity());

    for (int i = 0; i < shown; ++i)
        menu.addItem (ids.first + i, files[i].getFileNameWithoutExtension(), true,
                      tickedFile != juce::File() && files[i] == tickedFile);

    addMoreItem (menu, files.size() - shown);
}

// The index of an id in its range when it names an entry of a list of that size, else -1.
int indexIn (LoopsMenu::IdRange ids, int id, int listSize)
{
    if (! ids.contains (id))
        return -1;

    // With presetIds, id 7003 gives index 3: valid in a list of five, but -1 in a list of three.
    // Callers must test for -1 before indexing.
    const auto index = id - ids.first;
    return index < listSize ? index : -1;
}
} // namespace

// The editor goes into a SafePointer, which turns null when the component is deleted. The owner
// and the look are plain references, so both must outlive this object.
LoopsMenu::LoopsMenu (EditorOwner& ownerToUse, juce::Component& editorComponent, MenuLook& lookToUse)
    : owner (ownerToUse), editor (&editorComponent), menuLook (lookToUse)
{
}

LoopsMenu::~LoopsMenu() = default;

LoopsMenu* LoopsMenu::findEditor (const juce::WeakReference<LoopsMenu>& loopsMenu)
{
    // Both tests are needed: the weak reference goes null with the LoopsMenu and the SafePointer
    // with the editor component, and the code assumes no order between the two.
    auto* menu = loopsMenu.get();
    return menu != nullptr && menu->editor != nullptr ? menu : nullptr;
}

void LoopsMenu::MenuCallback::operator() (int id) const
{
    if (auto* menu = findEditor (loopsMenu))
        menu->onLoopsMenuResult (id, choices);
}

LoopsMenu::BuiltMenu LoopsMenu::buildLoopsMenu()
{
    BuiltMenu built;
    built.menuCallback.loopsMenu = this;
    auto& top = built.menu;
    auto& choices = built.menuCallback.choices;

    top.addItem (openLoopId, "Open loop...");
    top.addItem (openFolderId, "Open folder...");
    top.addSubMenu ("Presets", buildPresetsSubmenu (choices), true);

    // The handle stays in a local for the whole build because the submenu builders work on the raw
    // pointer taken from it.
    const auto loop = processor().getLoop();
    const auto& browseFolder = processor().getBrowseFolder();

    if (browseFolder != juce::File())
        buildFolderSubmenu (top, choices, loop.get(), browseFolder, processor().getBrowseFolderLoops());

    const auto file = loopFile (loop.get());

    // A second section lists the playing loop's own folder, unless the loop is a starter or a
    // capture, which have their own submenus, or lies inside the browse folder already listed
    // above. A non-empty file also proves that loop isn't null, so this test must stay first.
    if (file != juce::File() && loop->starterIndex < 0 && ! CapturesFolder::isCaptureFile (*loop)
        && (browseFolder == juce::File() || ! file.isAChildOf (browseFolder)))
        buildFolderSubmenu (top, choices, loop.get(), processor().getLoopFolder(), processor().getFolderLoops());

    top.addSeparator();
    top.addSubMenu ("Starter loops", buildStarterSubmenu (loop.get()), true);
    top.addSubMenu ("Captures", buildCapturesSubmenu (choices, loop.get()), true);
    return built;
}

juce::PopupMenu LoopsMenu::buildPresetsSubmenu (MenuChoices& choices) const
{
    // The list is stored in choices before any item is made, since the load and delete ids both
    // index this stored copy.
    choices.presets = PresetFolders::listPresets();
    const auto& presets = choices.presets;
    const auto hasLoop = processor().getLoop() != nullptr;
    const auto hasDefault = PresetFolders::hasSavedDefault();
    const auto& current = processor().getCurrentPresetFolder();

    juce::PopupMenu menu;
    menu.addItem (savePresetId, "Save preset...", hasLoop);
    menu.addItem (returnToDefaultId, hasDefault ? "Return to default" : "Return to default (start settings)");
    menu.addItem (saveDefaultId, "Save as default", hasLoop);
    menu.addItem (forgetDefaultId, "Forget the default", hasDefault);

    juce::PopupMenu deleteMenu;

    if (! presets.isEmpty())
    {
        menu.addSeparator();
        menu.addSectionHeader ("Your presets");
        addFileItems (menu, presets, presetIds, current);
        // The same list gets a second set of ids: the preset at index 2 loads through 7002 and is
        // deleted through 8002.
        addFileItems (deleteMenu, presets, deletePresetIds, {});
    }

    menu.addSeparator();
    menu.addSubMenu ("Delete preset", deleteMenu, ! presets.isEmpty());
    // A saved default alone is enough to enable this item, because deleting all presets covers the
    // default too.
    menu.addItem (deleteAllPresetsId, "Delete all presets...", ! presets.isEmpty() || hasDefault);
    menu.addItem (showPresetsId, "Show presets in Explorer", PresetFolders::getPresetsFolder().isDirectory());
    return menu;
}

void LoopsMenu::buildFolderSubmenu (juce::PopupMenu& top, MenuChoices& choices, const LoopData* loop,
                                    const juce::File& folder, const juce::Array<juce::File>& files) const
{
    if (files.isEmpty() || ! folder.isDirectory())
        return;

    top.addSeparator();
    top.addSectionHeader (folder.getFileName());

    const auto playing = loopFile (loop);

    // Subfolder submenus in the order their names first appear in the scan.
    juce::StringArray subfolderNames;
    std::vector<juce::PopupMenu> subfolders;
    int hidden = 0;

    for (const auto& file : files)
    {
        // The limit counts the files of both folder sections, since folderLoops carries over from
        // one call to the next. If the first section took 3900 of the 4000 ids, a second one with
        // 150 files shows 100 and counts 50 as hidden.
        if (choices.folderLoops.size() >= folderLoopIds.capacity())
        {
            ++hidden;
            continue;
        }

        // The id is worked out before the file is added, while the size still equals the index the
        // file is about to get: the first is 1000, the next 1001.
        const auto id = folderLoopIds.first + choices.folderLoops.size();
        choices.folderLoops.add (file);

        const auto parent = file.getParentDirectory();
        auto* menu = &top;

        // Files directly in the folder go into the top menu. Deeper ones are grouped by their
        // whole relative path, so a folder two levels down gets one submenu named by that path
        // instead of a nested pair.
        if (parent != folder && parent.isAChildOf (folder))
        {
            const auto name = parent.getRelativePathFrom (folder);
            auto index = subfolderNames.indexOf (name);

            if (index < 0)
            {
                index = subfolderNames.size();
                subfolderNames.add (name);
                subfolders.emplace_back();
            }

            // The pointer is looked up again for each file because emplace_back can move the
            // vector's elements and leave an earlier pointer dangling.
            menu = &subfolders[static_cast<size_t> (index)];
        }

        menu->addItem (id, file.getFileNameWithoutExtension(), true, playing != juce::File() && file == playing);
    }

    // Submenus are attached only once filled, because addSubMenu takes its menu by value and would
    // miss items added later. They therefore follow the folder's direct files.
    for (size_t i = 0; i < subfolders.size(); ++i)
        top.addSubMenu (subfolderNames[static_cast<int> (i)], subfolders[i], true);

    addMoreItem (top, hidden);
}

juce::PopupMenu LoopsMenu::buildStarterSubmenu (const LoopData* loop) const
{
    const auto count = StarterLoops::countStarterLoops();
    const auto shown = juce::jmin (count, starterIds.capacity());
    // -1 matches no index, so nothing is ticked without a loop.
    const auto ticked = loop != nullptr ? loop->starterIndex : -1;

    juce::PopupMenu menu;

    for (int i = 0; i < shown; ++i)
        menu.addItem (starterIds.first + i, StarterLoops::getStarterDisplayName (i), true, i == ticked);

    addMoreItem (menu, count - shown);
    return menu;
}

juce::PopupMenu LoopsMenu::buildCapturesSubmenu (MenuChoices& choices, const LoopData* loop) const
{
    choices.captures = CapturesFolder::listCaptures();

    // Taken now: a capture that lands while the menu is open must not be the one trashed.
    const auto isCapture = loop != nullptr && CapturesFolder::isCaptureFile (*loop);
    choices.tickedCapture = isCapture ? loopFile (loop) : juce::File();

    juce::PopupMenu menu;
    addFileItems (menu, choices.captures, captureIds, loopFile (loop));

    if (! choices.captures.isEmpty())
        menu.addSeparator();

    menu.addItem (trashThisCaptureId, "Move this capture to the Trash", isCapture);
    menu.addItem (trashAllCapturesId, "Move all captures to the Trash...", ! choices.captures.isEmpty());
    menu.addItem (showCapturesId, "Show captures in Explorer", CapturesFolder::getCapturesFolder().isDirectory());
    return menu;
}

void LoopsMenu::showLoopsMenu (juce::Component& from)
{
    auto built = buildLoopsMenu();
    // The palette is set before the menu opens so that it draws in the current colours.
    // setLookAndFeel takes no ownership, so the look has to stay alive while the menu is open.
    menuLook.applyPalette (owner.isDarkMode());
    built.menu.setLookAndFeel (&menuLook);

    const auto options = juce::PopupMenu::Options().withTargetComponent (&from).withMinimumWidth (from.getWidth());
    // This call returns while the menu is still open, so the lists move into the callback instead
    // of staying in the local.
    built.menu.showMenuAsync (options, std::move (built.menuCallback));
}

void LoopsMenu::onLoopsMenuResult (int id, const MenuChoices& choices)
{
    auto& p = processor();

    switch (id)
    {
        case 0:
            return;
        case openLoopId:
            chooseLoopOrFolder (false);
            return;
        case openFolderId:
            chooseLoopOrFolder (true);
            return;
        case trashThisCaptureId:
            // The file recorded at build time is used, not the loop playing now, which may have
            // changed while the menu was open.
            if (choices.tickedCapture != juce::File())
                trashCapturesAndReport ({ choices.tickedCapture });
            else
                owner.refreshLoopViews();

            return;
        case trashAllCapturesId:
            confirmTrashCaptures();
            return;
        case showCapturesId:
            UiPlatform::get().revealToUser (CapturesFolder::getCapturesFolder());
            return;
        case savePresetId:
            showSavePresetCard();
            return;
        case showPresetsId:
            UiPlatform::get().revealToUser (PresetFolders::getPresetsFolder());
            return;
        case saveDefaultId:
            saveAsDefaultWithReport();
            return;
        case forgetDefaultId:
            forgetDefaultWithReport();
            return;
        case deleteAllPresetsId:
            confirmTrashAllPresets();
            return;
        case returnToDefaultId:
            p.returnToDefault();
            owner.refreshLoopViews();
            return;
        default:
            break;
    }

    // This range returns early because it only opens a question: nothing has changed yet, so the
    // loop views need no refresh.
    if (deletePresetIds.contains (id))
    {
        if (const auto i = indexIn (deletePresetIds, id, choices.presets.size()); i >= 0)
            confirmTrashPreset (choices.presets[i]);

        return;
    }

    if (presetIds.contains (id))
    {
        if (const auto i = indexIn (presetIds, id, choices.presets.size()); i >= 0)
            p.loadPreset (choices.presets[i]);
    }
    else if (captureIds.contains (id))
    {
        if (const auto j = indexIn (captureIds, id, choices.captures.size()); j >= 0)
            p.loadLoopFromFile (choices.captures[j]);
    }
    else if (folderLoopIds.contains (id))
    {
        if (const auto n = indexIn (folderLoopIds, id, choices.folderLoops.size()); n >= 0)
            p.loadLoopFromFile (choices.folderLoops[n]);
    }
    else if (starterIds.contains (id))
    {
        // The starter folder may have lost files since the menu opened.
        if (indexIn (starterIds, id, StarterLoops::countStarterLoops()) >= 0)
            p.loadStarterLoop (id - starterIds.first);
    }
    else
    {
        // An id outside every range, such as moreItemsId, changes nothing and skips the refresh
        // below.
        return;
    }

    owner.refreshLoopViews();
}
