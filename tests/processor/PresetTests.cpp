// Presets: a folder per preset in Music/"QUORBLIX Presets" with the state as XML text and a copy
// of the loop's sound; loading, listing and deleting them, and the saved default that every new
// instance opens with.

#include "StateFixtures.h"

#include "processor/LoopFiles.h"
#include "processor/PresetFolders.h"

namespace
{
// The fixture shared by the preset tests. Base classes are built before members, so `processor`
// starts after the base has set up its test folders and platform, and it is destroyed before they
// are. One processor is built per test; tests about what a new or second instance does build their
// own.
class Presets : public LoopFileTest
{
protected:
    // Spelled out here instead of being asked of PresetFolders, so the tests notice if the program
    // starts writing its presets somewhere else.
    juce::File presets() const { return getHomeFolder().getChildFile ("Music/QUORBLIX Presets"); }
    // Looks an item up by its bare name, whatever folder it was trashed from. That works while a
    // test trashes one item of that name, because a second one would need another name in the
    // trash.
    juce::File trashed (const juce::String& name) const { return getHomeFolder().getChildFile (".local/share/Trash/files").getChildFile (name); }

    // EXPECT and not ASSERT, because gtest's ASSERT macros return nothing and can't be used in a
    // function with a result. After a failed write the path is still returned, and the caller's
    // own check on loading it should stop the test.
    juce::File makeSound (const juce::String& name, double seconds = 2.0)
    {
        const auto file = loops.getChildFile (name);
        EXPECT_TRUE (writeBurstFile (file, seconds));
        return file;
    }

    // Looks at the folder's direct files and leaves out the preset file, since that is no sound.
    // Directory order is not defined, so the names are sorted, ignoring case, before they are
    // compared with a fixed list.
    juce::StringArray soundsIn (const juce::File& folder) const
    {
        juce::StringArray names;

        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
            if (LoopFiles::isSoundFile (entry.getFile()))
                names.add (entry.getFile().getFileName());

        names.sort (true);
        return names;
    }

    // Writes a preset file by hand, as another version or another machine may have left it.
    void writePreset (const juce::File& folder, const juce::ValueTree& tree)
    {
        // A failed ASSERT leaves this helper but not the test that called it. createDirectory also
        // succeeds when the folder is already there, which the callers need: "Moved" and "Bad"
        // exist before their files are rewritten.
        ASSERT_TRUE (folder.createDirectory());
        ASSERT_TRUE (tree.createXml()->writeTo (PresetFolders::getPresetPath (folder)));
    }

    QuorblixProcessor processor;
};

TEST_F (Presets, ANameMakesItsFolderItsFileAndACopyOfTheSound)
{
    const auto sound = makeSound ("Funk 96bpm.wav");
    ASSERT_TRUE (processor.loadLoopFromFile (sound));
    processor.setParameterValue (ParameterIds::chaos, 70.0f);

    // An empty string means success; anything else is the sentence to show. The blanks around the
    // name must not reach the folder, hence "My Beat" below.
    EXPECT_EQ (processor.savePresetNamed ("  My Beat  "), "");

    const auto folder = presets().getChildFile ("My Beat");
    const auto file = folder.getChildFile ("My Beat.quorblix");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (processor.getCurrentPresetFolder(), folder);
    EXPECT_TRUE (readLogTexts().contains ("Move: Save preset: My Beat"));
    EXPECT_EQ (soundsIn (folder), juce::StringArray ("Funk 96bpm.wav"));
    EXPECT_TRUE (folder.getChildFile ("Funk 96bpm.wav").hasIdenticalContentTo (sound));
    EXPECT_EQ (PresetFolders::listPresets(), juce::Array<juce::File> (folder));

    // The toolkit's XML text, wrapped with CR LF; the copy is the loop; no window or folder.
    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n")) << text;
    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    // The stored path is the copy's and not the one the loop was loaded from, so the preset
    // doesn't depend on the original staying where it was.
    EXPECT_EQ (xml->getStringAttribute ("loop"), folder.getChildFile ("Funk 96bpm.wav").getFullPathName());
    EXPECT_FALSE (xml->hasAttribute ("folder"));
    EXPECT_FALSE (xml->hasAttribute ("uiScale"));

    // Saving again with the same loop keeps the one copy.
    EXPECT_EQ (processor.savePresetNamed ("My Beat"), "");
    EXPECT_EQ (soundsIn (folder), juce::StringArray ("Funk 96bpm.wav"));
    // An empty list shows that the copy was left in place, not trashed and written again, which
    // would give the same folder listing.
    EXPECT_TRUE (platform.trashAsked.isEmpty());
}

TEST_F (Presets, NamesAreMadeFileNamesThatTheFolderAndItsFileShare)
{
    processor.loadStarterLoop (0);

    // Forbidden characters go first: "a/b:c?" loses three and becomes "abc". Blanks are trimmed
    // after that, or " x / " would keep the blank before the slash, and dots and blanks at the end
    // go in any mix, so "Beat. . " gives "Beat". Refused are names with nothing left, such as
    // "///", and names that start with a dot once trimmed, such as " .hidden".
    const struct
    {
        const char* given;
        const char* folder; // nullptr: refused
    } cases[] = {
        { "a/b:c?", "abc" },
        { "Beat...", "Beat" },
        { "Beat. . ", "Beat" },
        { " x / ", "x" },
        { "///", nullptr },
        { "   ", nullptr },
        { ".Default", nullptr },
        { " .hidden", nullptr },
        { "...", nullptr },
    };

    for (const auto& test : cases)
    {
        SCOPED_TRACE (test.given);
        // The folder the editor checks for an existing preset before it saves.
        const auto target = processor.getPresetFolderForName (test.given);
        const auto error = processor.savePresetNamed (test.given);

        if (test.folder == nullptr)
        {
            EXPECT_EQ (error, "Give the preset a name");
            // A refused name gives an empty File, so a check for an existing preset finds nothing
            // to overwrite.
            EXPECT_EQ (target, juce::File());
            continue;
        }

        EXPECT_EQ (error, "");
        const auto folder = presets().getChildFile (test.folder);
        EXPECT_EQ (target, folder);
        EXPECT_EQ (processor.getCurrentPresetFolder(), folder);
        EXPECT_TRUE (PresetFolders::getPresetPath (folder).existsAsFile());
    }

    // A typed name must not reach the folder of the saved default, or an ordinary save would
    // change what new instances open with.
    EXPECT_FALSE (presets().getChildFile (".Default").exists());
}

TEST_F (Presets, ResavingWithAnotherLoopTrashesOnlyTheCopyTheOldPresetNamed)
{
    ASSERT_TRUE (processor.loadLoopFromFile (makeSound ("a.wav")));
    ASSERT_EQ (processor.savePresetNamed ("Mine"), "");
    const auto folder = presets().getChildFile ("Mine");

    // A project that used the preset plays its copy.
    QuorblixProcessor project;
    ASSERT_TRUE (project.loadPreset (folder));
    // Taken before the preset is saved again, so this state still names a.wav inside the preset's
    // folder.
    const auto projectState = saveState (project);
    EXPECT_EQ (project.getLoop()->filePath, folder.getChildFile ("a.wav").getFullPathName());

    // A sound the old preset did not name stays whatever happens.
    ASSERT_TRUE (writeBurstFile (folder.getChildFile ("notes.wav"), 1.0));

    ASSERT_TRUE (processor.loadLoopFromFile (makeSound ("b.wav")));
    ASSERT_EQ (processor.savePresetNamed ("Mine"), "");
    EXPECT_EQ (soundsIn (folder), juce::StringArray ({ "b.wav", "notes.wav" }));
    // The old preset file's loop entry decides what is replaced. It names a.wav, so that one goes;
    // notes.wav is a sound in the same folder but is not named there, so it stays.
    EXPECT_EQ (platform.trashAsked, juce::Array<juce::File> (folder.getChildFile ("a.wav")));

    // The project's copy went to the trash, not away: it is still there to be put back.
    QuorblixProcessor reopened;
    restoreState (reopened, projectState);
    EXPECT_EQ (reopened.getStatusText(), "Missing: a.wav");
    juce::String error;
    EXPECT_NE (LoopFiles::loadLoopFile (trashed ("a.wav"), error), nullptr) << error;

    // A preset loaded from this folder and saved again into it copies nothing.
    ASSERT_TRUE (processor.loadPreset (folder));
    // The loop's file is now the folder's own b.wav. Treating it as the old copy would trash the
    // very sound being saved, so the trash count must stay at 1.
    ASSERT_EQ (processor.savePreset (folder), "");
    EXPECT_EQ (soundsIn (folder), juce::StringArray ({ "b.wav", "notes.wav" }));
    EXPECT_EQ (platform.trashAsked.size(), 1);

    // A starter needs no copy: the old one goes to the trash, the stray sound stays.
    processor.loadStarterLoop (2);
    ASSERT_EQ (processor.savePreset (folder), "");
    EXPECT_EQ (soundsIn (folder), juce::StringArray ("notes.wav"));
    // A starter is stored by its index, "starter:2", in the same attribute that otherwise holds a
    // file path.
    EXPECT_EQ (juce::parseXML (PresetFolders::getPresetPath (folder))->getStringAttribute ("loop"), "starter:2");
}

TEST_F (Presets, SavingFailsWithASentenceAndLeavesTheOldPresetAlone)
{
    const auto sound = makeSound ("gone.wav");
    ASSERT_TRUE (processor.loadLoopFromFile (makeSound ("kept.wav")));
    ASSERT_EQ (processor.savePresetNamed ("Old"), "");
    const auto folder = presets().getChildFile ("Old");
    const auto before = PresetFolders::getPresetPath (folder).loadFileAsString();

    ASSERT_TRUE (processor.loadLoopFromFile (sound));
    // The loop is already in memory, but saving copies its file, so the save has to fail. It must
    // find that out before it touches the old preset: both the XML text and kept.wav have to
    // survive.
    ASSERT_TRUE (sound.deleteFile());
    EXPECT_EQ (processor.savePresetNamed ("Old"), "The loop's file is missing: gone.wav");
    EXPECT_EQ (PresetFolders::getPresetPath (folder).loadFileAsString(), before);
    EXPECT_EQ (soundsIn (folder), juce::StringArray ("kept.wav"));

    // A file where the folder should be.
    const auto blocked = presets().getChildFile ("Blocked");
    ASSERT_TRUE (blocked.replaceWithText ("not a folder"));
    // The processor still holds the loop whose file is gone, yet the error is about the folder:
    // making the folder comes before looking for the sound.
    EXPECT_EQ (processor.savePreset (blocked), "Can't make " + blocked.getFullPathName());
}

TEST_F (Presets, LoadingKeepsTheBypassTheViewAndTheMixModeAndUsesTheFoldersOwnCopy)
{
    ASSERT_TRUE (processor.loadLoopFromFile (makeSound ("a.wav")));
    processor.setParameterValue (ParameterIds::chaos, 70.0f);
    ASSERT_EQ (processor.savePresetNamed ("Moved"), "");
    const auto folder = presets().getChildFile ("Moved");

    // As if saved on another machine: another path to the copy, the MIX mode with the track,
    // a window scale and a folder to browse.
    auto tree = juce::ValueTree::fromXml (*juce::parseXML (PresetFolders::getPresetPath (folder)));
    // A Windows path must work on a system where the backslash is no separator. Its last part,
    // a.wav, is what counts, and it is looked for in the folder the preset is loaded from.
    tree.setProperty ("loop", "C:\\Users\\other\\Music\\QUORBLIX Presets\\Moved\\a.wav", nullptr);
    tree.setProperty ("mixWithTrack", true, nullptr);
    tree.setProperty ("uiScale", 2.0, nullptr);
    tree.setProperty ("advanced", true, nullptr);
    tree.setProperty ("folder", loops.getFullPathName(), nullptr);
    setTreeParameter (tree, ParameterIds::bypass, 0.0);
    writePreset (folder, tree);

    QuorblixProcessor target;
    // The opposite of the value just written to the preset, so the check after loading can tell a
    // kept bypass from a loaded one.
    target.setParameterValue (ParameterIds::bypass, 1.0f);
    ASSERT_TRUE (target.openLoopFolder (loops));
    // A tick before counting, so that log lines caused by this set-up don't land among those
    // blamed on the load.
    target.heartbeat();
    const int linesBefore = readLogTexts().size();

    ASSERT_TRUE (target.loadPreset (folder));
    target.heartbeat();

    EXPECT_EQ (target.getLoop()->filePath, folder.getChildFile ("a.wav").getFullPathName());
    EXPECT_FLOAT_EQ (target.getRawValue (ParameterIds::chaos), 70.0f);
    EXPECT_TRUE (target.isBypassed());
    EXPECT_FALSE (target.isMixWithTrack());
    EXPECT_FALSE (target.buildStateTree().hasProperty ("uiScale"));
    // A missing property reads as false too, so this passes whether the state leaves "advanced"
    // out or stores it as off.
    EXPECT_FALSE (target.buildStateTree().getProperty ("advanced"));
    // Empty means that neither the folder written in the preset nor the one opened before the load
    // is left.
    EXPECT_EQ (target.getBrowseFolder(), juce::File()) << "a preset carries no folder";
    EXPECT_EQ (target.getCurrentPresetFolder(), folder);

    const auto later = linesAfter (readLogTexts(), linesBefore);
    EXPECT_TRUE (later.contains ("Loaded preset Moved")) << later.joinIntoString ("\n");
    // Loading changes chaos to 70, but the log must not report that as a move made by hand.
    EXPECT_EQ (countMoveLines (later), 0) << later.joinIntoString ("\n");

    for (const auto& line : later)
        EXPECT_FALSE (line.contains ("MIX blends")) << line;
}

TEST_F (Presets, APresetThatCantBeReadChangesNothing)
{
    processor.loadStarterLoop (1);
    processor.setParameterValue (ParameterIds::chaos, 40.0f);

    ASSERT_TRUE (processor.loadLoopFromFile (makeSound ("a.wav")));
    ASSERT_EQ (processor.savePresetNamed ("Good"), "");
    const auto good = juce::ValueTree::fromXml (*juce::parseXML (PresetFolders::getPresetPath (presets().getChildFile ("Good"))));
    processor.loadStarterLoop (1);
    const auto starter = processor.getLoop();

    // Builds a preset that reads well apart from its loop entry. Chaos at 90 is the marker: if a
    // refused preset were applied in part, the processor's 40 would turn into 90. The deep copy
    // matters because a ValueTree is a handle to shared data, and setting a property directly
    // would change `good` for later cases.
    const auto withLoop = [&good] (const char* stored)
    {
        auto tree = good.createCopy();
        tree.setProperty ("loop", stored, nullptr);
        setTreeParameter (tree, ParameterIds::chaos, 90.0);
        return tree;
    };

    const auto folder = presets().getChildFile ("Bad");
    ASSERT_TRUE (folder.createDirectory());

    // The cases run in order on the same folder, each replacing the file the last one left. The
    // three odd sound paths have no usable last part: "/elsewhere/" ends in an empty name, and
    // ".." and "." would name a folder instead of a file in it.
    const struct
    {
        const char* what;
        std::function<void()> write;
    } cases[] = {
        { "no preset file", [&]
          { PresetFolders::getPresetPath (folder).deleteFile(); } },
        { "not XML", [&]
          { PresetFolders::getPresetPath (folder).replaceWithText ("chaos=90"); } },
        { "another root", [&]
          { PresetFolders::getPresetPath (folder).replaceWithText ("<OTHER loop=\"starter:0\"/>"); } },
        { "a sound path that ends in a separator", [&]
          { writePreset (folder, withLoop ("/elsewhere/")); } },
        { "a sound path of ..", [&]
          { writePreset (folder, withLoop ("C:\\a\\..")); } },
        { "a sound path of .", [&]
          { writePreset (folder, withLoop ("sub/.")); } },
        { "a readable preset padded past any preset's size", [&]
          {
              // This content would load, and blanks after the root element are still valid XML, so
              // size is the one reason left to refuse it. The stream opens at the end of an
              // existing file and appends 17 * 1024 * 1024 = 17,825,792 blanks; leaving the lambda
              // closes it before the load.
              writePreset (folder, withLoop ("starter:0"));
              const auto file = PresetFolders::getPresetPath (folder);
              juce::FileOutputStream out (file);
              out.writeRepeatedByte (' ', 17 * 1024 * 1024);
          } },
    };

    for (const auto& test : cases)
    {
        SCOPED_TRACE (test.what);
        test.write();
        // Cleared so the message checked below comes from this case and not from the one before.
        processor.setStatusText ({});
        const int changes = processor.getChangeCount();

        EXPECT_FALSE (processor.loadPreset (folder));
        EXPECT_EQ (processor.getStatusText(), "Can't read preset Bad");
        // No setting or loop changes, but the status text does, and that has to count as a change.
        EXPECT_GT (processor.getChangeCount(), changes);
        // Compares pointers: the very same loop object must still be in place.
        EXPECT_EQ (processor.getLoop(), starter);
        EXPECT_FLOAT_EQ (processor.getRawValue (ParameterIds::chaos), 40.0f);
    }

    // A copy that has gone: the rest of the preset is applied and the status says so.
    ASSERT_TRUE (presets().getChildFile ("Good/a.wav").deleteFile());
    // False is returned here as well as for an unreadable preset, so the result alone doesn't tell
    // the two apart; the status text does.
    EXPECT_FALSE (processor.loadPreset (presets().getChildFile ("Good")));
    EXPECT_EQ (processor.getStatusText(), "Missing: a.wav");
    EXPECT_EQ (processor.getLoop(), starter);
    EXPECT_FLOAT_EQ (processor.getRawValue (ParameterIds::chaos), 40.0f) << "the preset was saved at 40 %";
}

// A grab still under way could deliver its capture after the load and replace the preset's loop.
// No audio is processed in this test, so the request stays pending until the load withdraws it.
TEST_F (Presets, LoadingStopsARecordingInFlight)
{
    processor.loadStarterLoop (0);
    ASSERT_EQ (processor.savePresetNamed ("Quick"), "");

    processor.setThruOn (true);
    processor.requestGrab (0, 1);
    ASSERT_TRUE (processor.isGrabPending());

    ASSERT_TRUE (processor.loadPreset (presets().getChildFile ("Quick")));
    EXPECT_FALSE (processor.isRecording());
    EXPECT_FALSE (processor.isGrabPending());
}

TEST_F (Presets, TheSavedDefaultOpensEveryNewInstance)
{
    processor.loadStarterLoop (3);
    processor.setParameterValue (ParameterIds::chaos, 66.0f);
    EXPECT_EQ (processor.saveAsDefault(), "");
    EXPECT_TRUE (readLogTexts().contains ("Move: Save as default"));

    // The saved default is built like any preset, with the folder and file sharing a name. The
    // leading dot keeps it apart from typed names, which may not start with one.
    const auto folder = presets().getChildFile (".Default");
    EXPECT_TRUE (folder.getChildFile (".Default.quorblix").existsAsFile());
    EXPECT_TRUE (soundsIn (folder).isEmpty());
    EXPECT_TRUE (PresetFolders::hasSavedDefault());
    EXPECT_TRUE (PresetFolders::listPresets().isEmpty()) << "the saved default is not listed";

    {
        QuorblixProcessor opened;
        ASSERT_NE (opened.getLoop(), nullptr);
        EXPECT_EQ (opened.getLoop()->starterIndex, 3);
        EXPECT_FLOAT_EQ (opened.getRawValue (ParameterIds::chaos), 66.0f);
        // Opening with the default does not make it the current preset.
        EXPECT_EQ (opened.getCurrentPresetFolder(), juce::File());
        EXPECT_TRUE (readLogTexts().contains ("Loaded preset .Default"));

        // Back to it after other choices.
        ASSERT_TRUE (opened.loadLoopFromFile (makeSound ("a.wav")));
        // Saving sets a current preset folder, so the check after returnToDefault shows that it
        // was cleared.
        ASSERT_EQ (opened.savePresetNamed ("Other"), "");
        opened.returnToDefault();
        EXPECT_EQ (opened.getLoop()->starterIndex, 3);
        EXPECT_EQ (opened.getCurrentPresetFolder(), juce::File());
        EXPECT_TRUE (readLogTexts().contains ("Returned to the saved default"));
    }

    EXPECT_TRUE (processor.clearSavedDefault());
    EXPECT_TRUE (readLogTexts().contains ("Move: Clear the saved default"));
    EXPECT_FALSE (PresetFolders::hasSavedDefault());
    // The result tells whether there was a default to clear, so a second call gives false.
    EXPECT_FALSE (processor.clearSavedDefault());

    QuorblixProcessor plain;
    EXPECT_EQ (plain.getLoop(), nullptr);
}

// Chaos, cut, preview and the current preset are first moved off their start values, so each check
// below shows a reset. Bypass is the exception: it is turned on and must stay on.
TEST_F (Presets, ReturnToDefaultWithoutOneGivesTheStartSettingsButKeepsTheBypass)
{
    processor.loadStarterLoop (0);
    processor.setParameterValue (ParameterIds::chaos, 80.0f);
    processor.setParameterValue (ParameterIds::cut, 0.0f);
    processor.setParameterValue (ParameterIds::bypass, 1.0f);
    processor.setPreviewOn (true);
    ASSERT_EQ (processor.savePresetNamed ("Set"), "");
    processor.heartbeat();
    // A time ten seconds ahead lets moves that are waiting to settle be logged now, without a real
    // wait. The later call uses twenty seconds, so time still runs forwards.
    processor.logParameterMoves (juce::Time::getMillisecondCounter() + 10000); // the roll those moves asked for

    processor.returnToDefault();

    EXPECT_EQ (processor.getLoop(), nullptr);
    EXPECT_FLOAT_EQ (processor.getRawValue (ParameterIds::chaos), 25.0f);
    EXPECT_EQ (processor.getCutIndex(), 2);
    EXPECT_TRUE (processor.isBypassed());
    EXPECT_FALSE (processor.isPreviewOn());
    // 0 is the AUTO length.
    EXPECT_EQ (processor.getCaptureBars(), 0);
    EXPECT_EQ (processor.getCurrentPresetFolder(), juce::File());
    EXPECT_TRUE (readLogTexts().contains ("Returned to the start settings"));

    // The settings it set are not taken for moves or for a new roll.
    const int linesBefore = readLogTexts().size();
    processor.heartbeat();
    processor.logParameterMoves (juce::Time::getMillisecondCounter() + 20000);
    const auto later = linesAfter (readLogTexts(), linesBefore);
    EXPECT_EQ (countMoveLines (later), 0) << later.joinIntoString ("\n");
}

TEST_F (Presets, ListingSortsNaturallyAndDeletingGoesToTheTrash)
{
    processor.loadStarterLoop (0);

    // "alpha" is saved last, which makes it the current preset for the deletion below. The order
    // also differs from the sorted one: numbers compare by value, so 2 comes before 10, and case
    // is ignored, or "alpha" would follow both Beats.
    for (const auto* name : { "Beat 10", "Beat 2", "alpha" })
        ASSERT_EQ (processor.savePresetNamed (name), "");

    // Three folders that must not be listed: one without a preset file, one whose file has another
    // name than its folder, and the saved default.
    ASSERT_TRUE (presets().getChildFile ("No File").createDirectory());
    ASSERT_TRUE (presets().getChildFile ("Renamed").createDirectory());
    ASSERT_TRUE (presets().getChildFile ("Renamed/Old Name.quorblix").replaceWithText ("<QUORBLIX/>"));
    ASSERT_EQ (processor.saveAsDefault(), "");

    const auto listed = PresetFolders::listPresets();
    ASSERT_EQ (listed.size(), 3);
    EXPECT_EQ (listed[0].getFileName(), "alpha");
    EXPECT_EQ (listed[1].getFileName(), "Beat 2");
    EXPECT_EQ (listed[2].getFileName(), "Beat 10");

    // The current preset is deleted; folders outside the presets folder or without their file
    // are left alone.
    EXPECT_EQ (processor.getCurrentPresetFolder().getFileName(), "alpha");
    EXPECT_TRUE (processor.deletePreset (listed[0]));
    EXPECT_TRUE (readLogTexts().contains ("Move: Delete preset alpha"));
    EXPECT_EQ (processor.getCurrentPresetFolder(), juce::File());
    // The folder is trashed whole, with its preset file inside, so it can be put back as one
    // piece.
    EXPECT_TRUE (trashed ("alpha").getChildFile ("alpha.quorblix").existsAsFile());
    EXPECT_FALSE (processor.deletePreset (presets().getChildFile ("No File")));
    EXPECT_FALSE (processor.deletePreset (loops));
    EXPECT_TRUE (loops.isDirectory());

    // All of them, the saved default with them.
    EXPECT_EQ (processor.deleteAllPresets(), 3);
    EXPECT_TRUE (PresetFolders::listPresets().isEmpty());
    EXPECT_FALSE (PresetFolders::hasSavedDefault());
    EXPECT_TRUE (presets().getChildFile ("No File").isDirectory());

    QuorblixProcessor fresh;
    EXPECT_EQ (fresh.getLoop(), nullptr);
}

// A system that names no Music folder.
class NoMusicPlatform : public TestPlatform
{
public:
    // An empty File, which callers have to test for before they build a path on it.
    juce::File getMusicFolder() const override { return {}; }
};

using NoMusicFolder = ProcessorTest;

TEST_F (NoMusicFolder, NothingIsWrittenAnywhere)
{
    NoMusicPlatform noMusic;
    const Platform::ScopedStandIn standIn (noMusic);
    // A path built on an empty folder could end up relative to the working folder, so that is
    // where stray files are looked for.
    const auto workingFolder = juce::File::getCurrentWorkingDirectory();

    QuorblixProcessor processor;
    processor.loadStarterLoop (0);

    EXPECT_EQ (PresetFolders::getPresetsFolder(), juce::File());
    EXPECT_FALSE (PresetFolders::hasSavedDefault());
    EXPECT_TRUE (PresetFolders::listPresets().isEmpty());
    // Any sentence will do here; what matters is that the save reports a failure and doesn't pass
    // silently.
    EXPECT_NE (processor.savePresetNamed ("Somewhere"), "");
    EXPECT_NE (processor.saveAsDefault(), "");
    EXPECT_FALSE (workingFolder.getChildFile ("Somewhere").exists());
    EXPECT_FALSE (workingFolder.getChildFile ("QUORBLIX Presets").exists());
    EXPECT_FALSE (workingFolder.getChildFile (".Default").exists());
    EXPECT_EQ (processor.deleteAllPresets(), 0);
    EXPECT_FALSE (processor.clearSavedDefault());
}
} // namespace
