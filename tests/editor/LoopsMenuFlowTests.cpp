// The loops menu's dialogs: saving a preset under a typed name with the replace question, the
// reports after saving, the questions before presets or captures go to the trash, the file
// dialog, and answers that arrive after the editor closed.

#include "LoopsMenuTestSupport.h"
#include "processor/ParameterIds.h"
#include "processor/PresetFolders.h"
#include "processor/SettingsFile.h"
#include "support/OtherFileSystemFolder.h"

#include <functional>

namespace
{
// The fixture loads one sound, and the tests then call the menu's methods directly, read the
// resulting card through cardTitle, cardText and cardButtons, and answer it with press. What an
// answer did is judged from the files on disk, the log, the processor's current loop and preset,
// and the owner's repaint and refresh counts. File dialogs are only recorded in desktop.dialogs,
// so a test calls onResult itself and decides when the answer arrives, even after the editor has
// closed. The processor keeps its loaded preset between steps of a test, so the order of saves
// decides which names lead to a question.
class Flows : public LoopsMenuTest
{
protected:
    Flows()
    {
        beat = makeSound (loops.getChildFile ("Beat.wav"));
        // EXPECT and not ASSERT, because a fatal gtest assertion returns from the function and
        // can't be used in a constructor.
        EXPECT_TRUE (processor.loadLoopFromFile (beat));
    }

    juce::File presetFile (const juce::String& name) const
    {
        // The file carries its folder's name: "Beat Vol 2" gives Beat Vol 2/Beat Vol 2.quorblix.
        // Pass the legal folder name, not the text as typed.
        return PresetFolders::getPresetPath (presetsFolder().getChildFile (name));
    }

    void savePresetThroughTheCard (const juce::String& name)
    {
        loopsMenu->showSavePresetCard();
        // A failure here leaves only this helper, so nothing is typed but the calling test still
        // runs its own checks.
        ASSERT_EQ (cardTitle(), "Save preset");
        typeAndSave (name);
    }

    // Tests run as root, where permissions stop nothing: a file stands where the trash must be.
    bool blockTheTrash() const
    {
        const auto trash = getHomeFolder().getChildFile (".local/share/Trash");
        // The parent has to exist first, or the file below has nowhere to be written.
        trash.getParentDirectory().createDirectory();
        // Callers assert this result: if the file were not written, the trash would still work and
        // the refusal would never be tested.
        return trash.replaceWithText ("in the way");
    }

    // Its full path is compared with the current loop's to tell whether another sound was loaded.
    juce::File beat;
};

TEST_F (Flows, TheSaveCardOffersTheLoadedPresetsNameElseTheLoopsName)
{
    loopsMenu->showSavePresetCard();
    EXPECT_EQ (cardText(), "The settings and the sample, together (in Music / QUORBLIX Presets).");
    EXPECT_EQ (cardButtons(), juce::StringArray ({ "Save", "Cancel" }));

    const auto fieldText = [this]
    {
        // Looks the card up on every call, so the second use reads the second card and not the one
        // Cancel closed.
        for (auto* child : card()->getChildren())
            if (auto* field = dynamic_cast<juce::TextEditor*> (child))
                return field->getText();

        // A card without a field fails the comparison with this text instead of a crash.
        return juce::String ("(no field)");
    };

    EXPECT_EQ (fieldText(), "Beat");
    press ("Cancel");

    // An empty string means the save worked, otherwise it is the error text. The saved preset
    // becomes the loaded one, so its name now wins over the loop's.
    ASSERT_EQ (processor.savePresetNamed ("Night Set"), "");
    loopsMenu->showSavePresetCard();
    EXPECT_EQ (fieldText(), "Night Set");
}

TEST_F (Flows, BlanksDoNothingAtAll)
{
    const auto log = readLogTexts();
    savePresetThroughTheCard ("   ");
    EXPECT_EQ (card(), nullptr);
    EXPECT_EQ (readLogTexts(), log);
    // The folder itself must be missing, so even a save that got no further than creating it would
    // be noticed.
    EXPECT_FALSE (presetsFolder().exists());
}

TEST_F (Flows, ATypedNameSavesToItsLegalFolder)
{
    savePresetThroughTheCard ("Beat: Vol 2");
    EXPECT_EQ (card(), nullptr);
    // The colon is dropped from both the folder's and the file's name.
    EXPECT_TRUE (getHomeFolder().getChildFile ("Music/QUORBLIX Presets/Beat Vol 2/Beat Vol 2.quorblix").existsAsFile());
    EXPECT_GE (owner.repaints, 1);
}

TEST_F (Flows, AnotherPresetsNameAsksAndCancelKeepsEveryByte)
{
    ASSERT_EQ (processor.savePresetNamed ("Beat Vol 2"), "");
    // Saved last, so Other is the loaded preset. Were Beat Vol 2 still loaded, saving under its
    // name would ask nothing.
    ASSERT_EQ (processor.savePresetNamed ("Other"), "");
    juce::MemoryBlock before;
    ASSERT_TRUE (presetFile ("Beat Vol 2").loadFileAsData (before));
    // Changes what a save would write. Without it, a file rewritten despite Cancel could hold the
    // same bytes and go unnoticed.
    processor.setParameterValue (ParameterIds::chaos, 90.0f);

    // Typed with the colon while the question names Beat Vol 2: the clash is found on the legal
    // folder name, not on the typed text.
    savePresetThroughTheCard ("Beat: Vol 2");
    EXPECT_EQ (cardTitle(), "Replace preset?");
    EXPECT_EQ (cardText(), "There is already a preset called Beat Vol 2.");
    EXPECT_EQ (cardButtons(), juce::StringArray ({ "Replace", "Cancel" }));

    press ("Cancel");
    juce::MemoryBlock after;
    ASSERT_TRUE (presetFile ("Beat Vol 2").loadFileAsData (after));
    EXPECT_EQ (after, before);
    // Cancel must leave the loaded preset alone too, not only the file.
    EXPECT_EQ (processor.getCurrentPresetFolder(), presetsFolder().getChildFile ("Other"));

    savePresetThroughTheCard ("Beat Vol 2");
    press ("Replace");
    ASSERT_TRUE (presetFile ("Beat Vol 2").loadFileAsData (after));
    EXPECT_NE (after, before);
    EXPECT_EQ (processor.getCurrentPresetFolder(), presetsFolder().getChildFile ("Beat Vol 2"));
}

// Which typed names ask before saving, given the presets there and the one loaded.
TEST_F (Flows, TheReplaceQuestionTargetsTheFolderTheSaveWrites)
{
    struct Case
    {
        const char* label;
        juce::StringArray existing; // saved in order, so the last is the loaded one
        juce::String typed;
        juce::String asksAbout; // empty: saves at once
    };

    // In the second case Other is loaded and "Beat." loses its dot, so the save would land in Beat
    // and has to ask. In the third, beat is loaded and Beat is a separate folder, so a comparison
    // that ignored case would wrongly skip the question.
    const Case cases[] = {
        { "the loaded preset's name", { "Beat" }, "Beat", {} },
        { "a trailing dot", { "Beat", "Other" }, "Beat.", "Beat" },
        { "another case of the loaded one", { "Beat", "beat" }, "Beat", "Beat" },
        { "a new name", { "Beat" }, "Fresh", {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        // Only the disk is cleared; the processor still remembers the last case's preset until the
        // saves below set a new one.
        presetsFolder().deleteRecursively();

        for (const auto& name : c.existing)
            ASSERT_EQ (processor.savePresetNamed (name), "");

        savePresetThroughTheCard (c.typed);

        if (c.asksAbout.isEmpty())
        {
            EXPECT_EQ (card(), nullptr);
        }
        else
        {
            EXPECT_EQ (cardTitle(), "Replace preset?");
            EXPECT_EQ (cardText(), "There is already a preset called " + c.asksAbout + ".");
            // Closes the card so the next case starts without one.
            press ("Cancel");
        }
    }
}

TEST_F (Flows, AHiddenNameIsReportedWithoutAQuestion)
{
    // The default is kept in a folder called .Default, so the typed name matches a preset that
    // exists. The name must be refused before the replace question is considered.
    ASSERT_EQ (processor.saveAsDefault(), "");
    savePresetThroughTheCard (".Default");
    EXPECT_EQ (cardTitle(), "Preset not saved");
    EXPECT_EQ (cardText(), "Give the preset a name");
    EXPECT_EQ (cardButtons(), juce::StringArray ("OK"));
    press ("OK");
    EXPECT_EQ (card(), nullptr);
}

// A folder without a preset file asks nothing; the save leaves the sounds it didn't put there.
TEST_F (Flows, AHandMadeFolderIsSavedIntoAndItsSoundsStay)
{
    const auto handMade = presetsFolder().getChildFile ("Loops");
    const auto one = makeSound (handMade.getChildFile ("One.wav"));
    // Neither sound is the loaded Beat.wav, so a save that emptied the folder before writing its
    // own copy would lose both.
    const auto two = makeSound (handMade.getChildFile ("Two.wav"));

    savePresetThroughTheCard ("Loops");
    EXPECT_EQ (card(), nullptr);
    EXPECT_TRUE (presetFile ("Loops").existsAsFile());
    EXPECT_TRUE (one.existsAsFile());
    EXPECT_TRUE (two.existsAsFile());
}

TEST_F (Flows, SavingTheDefaultReportsEitherWay)
{
    loopsMenu->saveAsDefaultWithReport();
    EXPECT_EQ (cardTitle(), "Saved as the default");
    EXPECT_EQ (cardText(), "A new QUORBLIX now opens with these settings and this sample. Projects you already made keep their own.");
    EXPECT_EQ (cardButtons(), juce::StringArray ("OK"));
    EXPECT_TRUE (PresetFolders::hasSavedDefault());
    press ("OK");

    // With no music folder there is nowhere to save, which makes the same call fail.
    platform.noMusicFolder = true;
    // The expected text comes from the processor itself, so the card must pass the error on
    // unchanged. The assertion below makes sure the save really failed.
    const auto expectedError = processor.saveAsDefault();
    ASSERT_NE (expectedError, "");
    loopsMenu->saveAsDefaultWithReport();
    EXPECT_EQ (cardTitle(), "Default not saved");
    EXPECT_EQ (cardText(), expectedError);
    EXPECT_EQ (cardButtons(), juce::StringArray ("OK"));
}

TEST_F (Flows, TheDeleteAllQuestionCountsPresetsAndTheDefault)
{
    struct Case
    {
        int presets;
        bool withDefault;
        juce::String start;
    };

    // Covers the plural, the singular and the default alone; "go" stays the same in all three.
    for (const auto& c : { Case { 2, true, "2 presets and the default go " }, Case { 1, false, "1 preset go " },
                           Case { 0, true, "The default go " } })
    {
        SCOPED_TRACE (c.start);
        // The default lives in this folder as well, so it goes too. The second case needs that, as
        // its text must not count the default saved by the first.
        presetsFolder().deleteRecursively();

        for (int i = 0; i < c.presets; ++i)
            ASSERT_EQ (processor.savePresetNamed ("P" + juce::String (i)), "");

        if (c.withDefault)
        {
            ASSERT_EQ (processor.saveAsDefault(), "");
        }

        loopsMenu->confirmTrashAllPresets();
        EXPECT_EQ (cardTitle(), "Move all presets to the Trash?");
        EXPECT_EQ (cardText(), c.start + "to the Trash, with their copies of the samples (in Music / QUORBLIX Presets). The loop playing now stays, and you can put them back from the Trash.");
        press ("Cancel");
    }

    loopsMenu->confirmTrashAllPresets();
    // Read after the question opened, so only the repaint caused by the answer is counted.
    const auto repaints = owner.repaints;
    press ("Move to Trash");
    EXPECT_TRUE (PresetFolders::listPresets().isEmpty());
    EXPECT_FALSE (PresetFolders::hasSavedDefault());
    EXPECT_EQ (owner.repaints, repaints + 1);
}

TEST_F (Flows, TrashingCapturesTakesThoseListedWhenAsked)
{
    loopsMenu->confirmTrashCaptures();
    EXPECT_EQ (card(), nullptr) << "no captures, no question";

    juce::Array<juce::File> captures;

    for (int i = 1; i <= 3; ++i)
        captures.add (makeSound (capturesFolder().getChildFile ("Capture " + juce::String (i) + ".wav")));

    loopsMenu->confirmTrashCaptures();
    EXPECT_EQ (cardTitle(), "Move all captures to the Trash?");
    EXPECT_EQ (cardText(), "3 captures in Music / QUORBLIX Captures go to the Trash. Projects that use them won't find them until you put them back.");

    // Arrives while the question is open. The card counted three captures, so only those three may
    // go; listing the folder again on the answer would take this one as well.
    const auto later = makeSound (capturesFolder().getChildFile ("Capture 4.wav"));
    press ("Move to Trash");

    for (const auto& capture : captures)
        EXPECT_FALSE (capture.exists()) << capture.getFileName();

    EXPECT_TRUE (later.existsAsFile());
    // One refresh for the whole batch, not one for each file.
    EXPECT_EQ (owner.refreshes, 1);
}

TEST_F (Flows, OneCaptureIsCountedInTheSingular)
{
    makeSound (capturesFolder().getChildFile ("Capture 1.wav"));
    loopsMenu->confirmTrashCaptures();
    // Only the start is compared; the test above checks the full text.
    EXPECT_TRUE (cardText().startsWith ("1 capture in Music / QUORBLIX Captures go to the Trash."));
}

TEST_F (Flows, TheFileDialogCancelledDoesNothingAndAChosenFolderOpens)
{
    const auto folder = getHomeFolder().getChildFile ("Other");
    const auto pad = makeSound (folder.getChildFile ("Pad.wav"));
    const auto log = readLogTexts();

    loopsMenu->chooseLoopOrFolder (true);
    // Fatal, because indexing the list below would be out of range if no dialog had been recorded.
    ASSERT_EQ (desktop.dialogs.size(), 1u);
    // An empty file is how a cancelled dialog answers.
    desktop.dialogs[0].onResult ({});
    EXPECT_EQ (owner.refreshes, 0);
    EXPECT_EQ (readLogTexts(), log);
    EXPECT_EQ (processor.getLoop()->filePath, beat.getFullPathName());

    loopsMenu->chooseLoopOrFolder (true);
    ASSERT_EQ (desktop.dialogs.size(), 2u);
    // A chosen folder does three things: it becomes the browse folder, its sound is loaded, and it
    // is stored as the start folder.
    desktop.dialogs[1].onResult (folder);
    EXPECT_EQ (processor.getBrowseFolder(), folder);
    EXPECT_EQ (processor.getLoop()->filePath, pad.getFullPathName());
    EXPECT_EQ (SettingsFile::getStartFolder(), folder);
    EXPECT_EQ (owner.refreshes, 1);

    loopsMenu->chooseLoopOrFolder (false);
    desktop.dialogs[2].onResult (beat);
    EXPECT_EQ (processor.getLoop()->filePath, beat.getFullPathName());
    // The count runs through the whole test: 0 after the cancel, 1 after the folder, 2 after the
    // file.
    EXPECT_EQ (owner.refreshes, 2);
}

//==============================================================================
// The trash: presets on another file system than the home trash, and a trash that refuses.

TEST_F (Flows, PresetsOnAnotherFileSystemGoToThatFileSystemsTrash)
{
    OtherFileSystemFolder other;

    if (! other.isAvailable())
        GTEST_SKIP() << "no folder on another file system than HOME at /dev/shm";

    const auto presets = other.useAsMusicFolder().getChildFile ("QUORBLIX Presets");
    // Confirms that the presets code follows the redirected music folder; otherwise the presets
    // would sit under HOME and use the home trash.
    ASSERT_EQ (PresetFolders::getPresetsFolder(), presets);

    for (const auto* name : { "Alpha", "Beta" })
        ASSERT_EQ (processor.savePresetNamed (name), "");

    ASSERT_EQ (processor.saveAsDefault(), "");
    // Desktop trashes keep the items themselves in a "files" subfolder.
    const auto trashed = OtherFileSystemFolder::getTopTrash().getChildFile ("files");

    loopsMenu->confirmTrashPreset (presets.getChildFile ("Alpha"));
    press ("Move to Trash");
    EXPECT_FALSE (presets.getChildFile ("Alpha").exists());
    EXPECT_TRUE (trashed.getChildFile ("Alpha/Alpha.quorblix").existsAsFile());
    // The preset's folder moves as a whole, so its copy of the sample can be put back with it.
    EXPECT_TRUE (trashed.getChildFile ("Alpha/Beat.wav").existsAsFile());
    EXPECT_EQ (card(), nullptr);

    // Beta and the default are what is left, and both must reach the same trash.
    loopsMenu->confirmTrashAllPresets();
    press ("Move to Trash");
    EXPECT_TRUE (PresetFolders::listPresets().isEmpty());
    EXPECT_FALSE (PresetFolders::hasSavedDefault());
    EXPECT_TRUE (trashed.getChildFile ("Beta/Beta.quorblix").existsAsFile());
    EXPECT_TRUE (trashed.getChildFile (".Default/.Default.quorblix").existsAsFile());
    EXPECT_EQ (card(), nullptr);
}

TEST_F (Flows, ATrashThatRefusesIsToldOnACardAndRemovesNothing)
{
    ASSERT_EQ (processor.saveAsDefault(), "");

    // Alpha comes last and so is the loaded preset, which the final check of each case relies on.
    for (const auto* name : { "Beta", "Alpha" })
        ASSERT_EQ (processor.savePresetNamed (name), "");

    // Blocked only once everything is saved. The cases then share these three folders, since a
    // refused move must leave them all in place for the next one.
    ASSERT_TRUE (blockTheTrash());
    const auto alpha = presetsFolder().getChildFile ("Alpha");

    struct Case
    {
        const char* what;
        std::function<void()> act;
        juce::String title, text, loggedPath;
    };

    // The second case looks for Beta's path because the first has already logged Alpha's. The last
    // case feeds the menu result in directly, as forgetting the default asks no question first.
    const Case cases[] = {
        { "one preset",
          [&]
          {
              loopsMenu->confirmTrashPreset (alpha);
              press ("Move to Trash");
          },
          "Preset not moved", "Couldn't move Alpha to the trash. It stays in Music / QUORBLIX Presets.", alpha.getFullPathName() },
        { "all presets",
          [&]
          {
              loopsMenu->confirmTrashAllPresets();
              press ("Move to Trash");
          },
          "Presets not moved", "Couldn't move 2 presets and the default to the trash. They stay in Music / QUORBLIX Presets.",
          presetsFolder().getChildFile ("Beta").getFullPathName() },
        { "the default", [&]
          { loopsMenu->onLoopsMenuResult (LoopsMenu::forgetDefaultId, {}); },
          "Default not forgotten",
          "Couldn't move the default to the trash. A new QUORBLIX still opens with it.",
          presetsFolder().getChildFile (".Default").getFullPathName() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.act();

        EXPECT_EQ (cardTitle(), c.title);
        EXPECT_EQ (cardText(), c.text);
        EXPECT_EQ (cardButtons(), juce::StringArray ("OK"));
        EXPECT_TRUE (readLogTexts().contains ("Couldn't move " + c.loggedPath + " to the trash"));
        press ("OK");

        for (const auto* name : { "Alpha", "Beta", ".Default" })
        {
            EXPECT_TRUE (presetFile (name).existsAsFile()) << name;
            // The sample is checked beside the preset file, so a folder moved only in part would
            // show.
            EXPECT_TRUE (presetsFolder().getChildFile (name).getChildFile ("Beat.wav").existsAsFile()) << name;
        }

        EXPECT_EQ (processor.getCurrentPresetFolder(), alpha) << "the preset still there is still the one loaded";
    }
}

// A capture the trash refuses is deleted instead, so there is nothing to report.
TEST_F (Flows, ACaptureTheTrashRefusesGoesWithoutACard)
{
    const auto capture = makeSound (capturesFolder().getChildFile ("Capture 1.wav"));
    ASSERT_TRUE (processor.loadLoopFromFile (capture));
    ASSERT_TRUE (blockTheTrash());

    LoopsMenu::MenuChoices choices;
    // The command acts on the capture named here, so the result can be handed over without opening
    // the menu.
    choices.tickedCapture = capture;
    loopsMenu->onLoopsMenuResult (LoopsMenu::trashThisCaptureId, choices);

    EXPECT_FALSE (capture.exists());
    // The refusal is still logged, though no card tells of it.
    EXPECT_TRUE (readLogTexts().contains ("Couldn't move " + capture.getFullPathName() + " to the trash"));
    EXPECT_EQ (card(), nullptr);
    EXPECT_EQ (owner.refreshes, 1);
}

//==============================================================================
// Answers after the editor closed: nothing loads, saves, trashes or logs.

TEST_F (Flows, AnOpenCardAnsweredAfterTheMenuWentDoesNothing)
{
    ASSERT_EQ (processor.savePresetNamed ("Alpha"), "");
    loopsMenu->confirmTrashPreset (presetsFolder().getChildFile ("Alpha"));
    ASSERT_NE (card(), nullptr);
    // Taken once the card is open, so any line added later comes from the answer.
    const auto log = readLogTexts();

    // The menu goes while the card stays, so its button can still be pressed.
    loopsMenu.reset();
    // The owner has its own pointer to the menu, cleared here so it doesn't refer to the destroyed
    // object.
    owner.loopsMenu = nullptr;
    press ("Move to Trash");

    EXPECT_TRUE (presetFile ("Alpha").existsAsFile());
    EXPECT_EQ (readLogTexts(), log);
}

TEST_F (Flows, ClosingTheEditorRemovesItsCardsAndSilencesTheDialog)
{
    loopsMenu->showSavePresetCard();
    // A SafePointer turns null when its component is deleted, so the check after closing proves
    // the card is gone and not merely hidden.
    juce::Component::SafePointer<juce::Component> saveCard (card());
    ASSERT_NE (saveCard, nullptr);
    loopsMenu->chooseLoopOrFolder (false);
    const auto log = readLogTexts();

    closeEditor();
    EXPECT_EQ (saveCard, nullptr);

    // The recorded callback outlives the menu. It gets a real sound, so if it still acted, the
    // load would show in the loop's path, the log or the refresh count.
    desktop.dialogs[0].onResult (makeSound (loops.getChildFile ("Late.wav")));
    EXPECT_EQ (processor.getLoop()->filePath, beat.getFullPathName());
    EXPECT_EQ (readLogTexts(), log);
    EXPECT_EQ (owner.refreshes, 0);
}
} // namespace
