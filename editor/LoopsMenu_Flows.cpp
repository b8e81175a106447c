/*
 * Runs the dialogs behind the menu's items. A question or file dialog opens and the method returns
 * at once; the answer arrives later through a callback that finds the menu again by weak
 * reference, so it does nothing once the menu or its editor is gone. Saving a preset goes from the
 * name card through a check for a preset of that name to the write, and reports an error on
 * another card. After trashing, the code looks at the disk again and reports what is still there
 * instead of relying on the call's result alone.
 */
#include "editor/LoopsMenu.h"

#include "editor/QuestionCard.h"
#include "editor/UiLook.h"
#include "editor/UiPlatform.h"
#include "processor/CapturesFolder.h"
#include "processor/LoopFiles.h"
#include "processor/PresetFolders.h"
#include "processor/QuorblixProcessor.h"
#include "processor/SettingsFile.h"

namespace
{
juce::String countText (int count, const char* singular)
{
    // Only adds an "s", so the word must have a regular plural: 1 gives "1 capture", 0 gives "0
    // captures".
    return juce::String (count) + " " + singular + (count == 1 ? "" : "s");
}

// Who goes to the trash with "Delete all presets...": "2 presets and the default", "1 preset",
// "The default".
juce::String presetsCountText (int presets, bool hasDefault)
{
    // hasDefault isn't looked at here, so a count of zero makes sense only when a default exists.
    if (presets == 0)
        return "The default";

    return countText (presets, "preset") + (hasDefault ? " and the default" : "");
}
} // namespace

std::function<void (const juce::String&)> LoopsMenu::whileAlive (std::function<void (LoopsMenu&, const juce::String&)> answer)
{
    // The lambda owns the answer and holds a weak reference instead of this, because the card may
    // call it long after this method has returned.
    return [loopsMenu = juce::WeakReference<LoopsMenu> (this), answer = std::move (answer)] (const juce::String& typed)
    {
        if (auto* menu = findEditor (loopsMenu); menu != nullptr && answer != nullptr)
            answer (*menu, typed);
    };
}

void LoopsMenu::askQuestion (const juce::String& title, const juce::String& text, const juce::String& actionLabel,
                             std::function<void (LoopsMenu&)> answer)
{
    auto* parent = owner.getCardParent();

    // Without a parent no card is shown and the answer never runs, so the action behind the
    // question is dropped.
    if (parent == nullptr)
        return;

    const auto& palette = owner.isDarkMode() ? darkPalette() : lightPalette();
    showQuestionCard (*parent, palette, title, text, actionLabel,
                      whileAlive ([answer = std::move (answer)] (LoopsMenu& menu, const juce::String&)
                                  {
                                      // Reports pass an empty answer because they have nothing to
                                      // carry out, and calling an empty std::function would throw.
                                      if (answer != nullptr)
                                          answer (menu); }));
}

void LoopsMenu::chooseLoopOrFolder (bool folder)
{
    const auto title = folder ? "Choose a folder of loops" : "Choose a loop";
    const auto patterns = folder ? juce::String() : LoopFiles::getChooserPatterns();

    // The chooser is kept in a member because a JUCE FileChooser has to outlive its asynchronous
    // dialog. The callback copies the folder flag so the result is handled as the kind that was
    // asked for.
    UiPlatform::get().chooseFileAsync (fileChooser, title, SettingsFile::getStartFolder(), patterns, folder,
                                       [loopsMenu = juce::WeakReference<LoopsMenu> (this), folder] (const juce::File& result)
                                       {
                                           if (auto* menu = findEditor (loopsMenu))
                                               menu->onChooserResult (result, folder);
                                       });
}

void LoopsMenu::onChooserResult (const juce::File& result, bool folder)
{
    // An empty result leaves the current loop and the views as they are.
    if (result == juce::File())
        return;

    if (folder)
        processor().openLoopFolder (result);
    else
        processor().loadLoopFromFile (result);

    owner.refreshLoopViews();
}

void LoopsMenu::showSavePresetCard()
{
    auto* parent = owner.getCardParent();

    if (parent == nullptr)
        return;

    juce::String defaultName;

    // The current preset's name is offered first, so saving again under it is one click; otherwise
    // the loop's name is used, and with neither the field starts empty.
    if (const auto& current = processor().getCurrentPresetFolder(); current != juce::File())
        defaultName = current.getFileName();
    else if (const auto loop = processor().getLoop())
        defaultName = loop->name;

    const auto& palette = owner.isDarkMode() ? darkPalette() : lightPalette();
    showQuestionCard (*parent, palette, "Save preset", "The settings and the sample, together (in Music / QUORBLIX Presets).",
                      "Save", whileAlive ([] (LoopsMenu& menu, const juce::String& typed)
                                          { menu.confirmReplacePreset (typed); }),
                      true, defaultName, "Name");
}

void LoopsMenu::confirmReplacePreset (const juce::String& typedName)
{
    const auto name = typedName.trim();

    // A name made only of spaces is empty after trimming and ends here, without a save or a
    // report.
    if (name.isEmpty())
        return;

    // The folder the save will really write, so a name the save tidies up ("Beat.") is checked
    // against the preset it would replace; a name the save refuses is reported by the save.
    const auto target = processor().getPresetFolderForName (name);

    // Saving over the current preset doesn't ask. With "Beat" on disk, typing "Beat" while another
    // preset is current opens the question; while "Beat" itself is current it saves straight away.
    if (target != juce::File() && PresetFolders::getPresetPath (target).existsAsFile()
        && target != processor().getCurrentPresetFolder())
    {
        askQuestion ("Replace preset?", "There is already a preset called " + target.getFileName() + ".", "Replace",
                     [name] (LoopsMenu& menu)
                     { menu.onSavePresetName (name); });
        return;
    }

    savePresetAndReport (name);
}

void LoopsMenu::onSavePresetName (const juce::String& name)
{
    savePresetAndReport (name);
}

void LoopsMenu::savePresetAndReport (const juce::String& name)
{
    const auto error = processor().savePresetNamed (name);

    // An empty string means the save worked. The empty label and answer make the card a plain
    // report.
    if (error.isNotEmpty())
        askQuestion ("Preset not saved", error, {}, {});

    owner.repaintEditor();
}

void LoopsMenu::saveAsDefaultWithReport()
{
    const auto error = processor().saveAsDefault();

    if (error.isEmpty())
        askQuestion ("Saved as the default",
                     "A new QUORBLIX now opens with these settings and this sample. Projects you already made keep their own.", {}, {});
    else
        askQuestion ("Default not saved", error, {}, {});
}

void LoopsMenu::confirmTrashPreset (const juce::File& presetFolder)
{
    // The answer carries the folder itself and not its menu index, so it acts on the preset named
    // in the question even if the list changes meanwhile.
    askQuestion ("Move preset to the Trash?",
                 presetFolder.getFileName()
                     + " (its settings and its copy of the sample) goes to the Trash. The loop playing now stays.",
                 "Move to Trash", [presetFolder] (LoopsMenu& menu)
                 { menu.onDeletePresetAnswer (presetFolder); });
}

void LoopsMenu::onDeletePresetAnswer (const juce::File& presetFolder)
{
    // Still there with its preset file: the trash refused it (a folder that isn't a preset is
    // left alone without a word).
    if (! processor().deletePreset (presetFolder) && PresetFolders::getPresetPath (presetFolder).existsAsFile())
        reportNotTrashed ("Preset not moved", presetFolder.getFileName(), false, "Music / QUORBLIX Presets");

    owner.repaintEditor();
}

void LoopsMenu::confirmTrashAllPresets()
{
    // This count only words the question; deleteAllPresets takes no list, so nothing ties the
    // deletion to the presets counted here.
    const auto who = presetsCountText (PresetFolders::listPresets().size(), PresetFolders::hasSavedDefault());
    askQuestion ("Move all presets to the Trash?",
                 who
                     + " go to the Trash, with their copies of the samples (in Music / QUORBLIX Presets). The loop playing "
                       "now stays, and you can put them back from the Trash.",
                 "Move to Trash", [] (LoopsMenu& menu)
                 { menu.onDeleteAllPresetsAnswer(); });
}

void LoopsMenu::onDeleteAllPresetsAnswer()
{
    processor().deleteAllPresets();

    // What is still there is what the trash refused.
    const auto presetsLeft = PresetFolders::listPresets().size();
    const auto defaultLeft = PresetFolders::hasSavedDefault();

    // The default counts as one more item: one preset and the default make two, so the report uses
    // the plural.
    const bool several = presetsLeft + (defaultLeft ? 1 : 0) > 1;

    // The default alone is passed in lower case because the name lands in mid-sentence, where
    // presetsCountText would give a capital.
    if (presetsLeft > 0 || defaultLeft)
        reportNotTrashed (several ? "Presets not moved" : "Preset not moved",
                          presetsLeft == 0 ? juce::String ("the default") : presetsCountText (presetsLeft, defaultLeft), several,
                          "Music / QUORBLIX Presets");

    owner.repaintEditor();
}

void LoopsMenu::confirmTrashCaptures()
{
    const auto captures = CapturesFolder::listCaptures();

    if (captures.isEmpty())
        return;

    // The list is captured with the question, so a capture that lands before the answer isn't
    // trashed with the others.
    askQuestion ("Move all captures to the Trash?",
                 countText (captures.size(), "capture")
                     + " in Music / QUORBLIX Captures go to the Trash. Projects that use them won't find them until you "
                       "put them back.",
                 "Move to Trash", [captures] (LoopsMenu& menu)
                 { menu.onTrashCapturesAnswer (captures); });
}

void LoopsMenu::onTrashCapturesAnswer (const juce::Array<juce::File>& captures)
{
    trashCapturesAndReport (captures);
}

void LoopsMenu::trashCapturesAndReport (const juce::Array<juce::File>& captures)
{
    // Trashing has to come before the existence checks below, which would otherwise report every
    // capture as left behind.
    processor().moveCapturesToTrash (captures);
    owner.refreshLoopViews();

    // A capture the trash refused is deleted instead; one still there could be neither. Files of
    // other folders were never to be touched.
    const auto folder = CapturesFolder::getCapturesFolder();
    juce::Array<juce::File> left;

    for (const auto& capture : captures)
        if (folder != juce::File() && capture.isAChildOf (folder) && capture.exists())
            left.add (capture);

    // A single leftover is named by its file, while several are only counted: two give "2
    // captures".
    if (left.size() == 1)
        reportNotTrashed ("Capture not moved", left.getFirst().getFileName(), false, "Music / QUORBLIX Captures");
    else if (left.size() > 1)
        reportNotTrashed ("Captures not moved", countText (left.size(), "capture"), true, "Music / QUORBLIX Captures");
}

void LoopsMenu::forgetDefaultWithReport()
{
    // Both conditions must hold for a report: a failed call stays silent when the default's folder
    // is no longer there.
    if (! processor().clearSavedDefault() && PresetFolders::getSavedDefaultFolder().isDirectory())
        askQuestion ("Default not forgotten", "Couldn't move the default to the trash. A new QUORBLIX still opens with it.", {}, {});
}

void LoopsMenu::reportNotTrashed (const juce::String& title, const juce::String& who, bool several, const juce::String& where)
{
    // For two captures this reads "Couldn't move 2 captures to the trash. They stay in Music /
    // QUORBLIX Captures." The caller's several flag has to agree with the number in who.
    askQuestion (title, "Couldn't move " + who + " to the trash. " + (several ? "They stay" : "It stays") + " in " + where + ".", {}, {});
}
