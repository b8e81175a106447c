// The loops and presets menu: what it shows for the processor's state, what each choice does,
// the id ranges of long lists, and the real menu dropping from the loop's name.

#include "DesktopWindowSupport.h"
#include "LoopsMenuTestSupport.h"
#include "editor/LoopName.h"
#include "editor/UiLook.h"
#include "processor/StarterLoops.h"

namespace
{
using Menu = LoopsMenuTest;

// Every later section of the menu depends on something on disk or loaded in the processor. Here
// nothing is: the fixture empties the folders before it makes the processor, so a saved default or
// capture of an earlier test can't enable an item.
TEST_F (Menu, EmptyStateDisablesWhatNeedsALoopAPresetOrACapture)
{
    const auto built = loopsMenu->buildLoopsMenu();
    const auto entries = menuEntries (built.menu);

    for (const int id : { 6, 9, 10, 11, 3, 4 })
    {
        SCOPED_TRACE (id);
        // The pointer is asserted before it is read, so a missing item ends the test with its id
        // in the trace instead of reading through null.
        ASSERT_NE (findEntry (entries, id), nullptr);
        EXPECT_FALSE (findEntry (entries, id)->enabled);
    }

    for (const int id : { 1, 2, 12 })
        EXPECT_TRUE (findEntry (entries, id)->enabled);

    // Item 12 has two wordings. Without a saved default it names the start settings; once one is
    // saved it reads just "Return to default".
    EXPECT_EQ (findEntry (entries, 12)->text, "Return to default (start settings)");
    // Looked up by text, as the overload that takes an id passes over headers and submenu entries.
    ASSERT_NE (findEntry (entries, "Delete preset"), nullptr);
    EXPECT_FALSE (findEntry (entries, "Delete preset")->enabled);
    EXPECT_EQ (findEntry (entries, "Your presets"), nullptr);

    const auto* starters = findSubmenu (built.menu, "Starter loops");
    ASSERT_NE (starters, nullptr);
    const auto starterEntries = menuEntries (*starters);
    // The common data folder is emptied too, so the built-in loops fill this submenu. A starter's
    // id is 100 plus its place in the list: place 0 gives 100, place 5 gives 105.
    ASSERT_EQ (starterEntries.size(), static_cast<size_t> (StarterLoops::numBuiltInLoops));
    EXPECT_EQ (starterEntries[0].id, 100);
    EXPECT_EQ (starterEntries[0].text, "Dusty Funk Break  (Breaks)");
    EXPECT_EQ (starterEntries[5].id, 105);

    for (const auto& entry : starterEntries)
        EXPECT_FALSE (entry.ticked) << entry.text;
}

TEST_F (Menu, BrowseFolderThenTheLoopsOwnFolderWithSubfolderSubmenus)
{
    // Two separate folders on purpose: the one opened for browsing, with a subfolder, and the one
    // the loaded loop lies in. Each should get a section of its own under its folder's name.
    const auto browse = loops.getChildFile ("Browse");
    makeSound (browse.getChildFile ("Kick.wav"));
    makeSound (browse.getChildFile ("Snare.wav"));
    makeSound (browse.getChildFile ("Fx/Riser.wav"));
    const auto other = getHomeFolder().getChildFile ("Other");
    const auto pad = makeSound (other.getChildFile ("Pad.wav"));
    ASSERT_TRUE (processor.openLoopFolder (browse));
    ASSERT_TRUE (processor.loadLoopFromFile (pad));

    const auto built = loopsMenu->buildLoopsMenu();
    std::vector<juce::String> top;

    // Read without recursion, so that a submenu shows as one entry and its sounds stay out of the
    // list. The filter keeps headers, ids in the folder sounds' range and the "Fx" submenu;
    // brackets mark headers and submenus.
    for (const auto& entry : menuEntries (built.menu, false))
        if (entry.header || (entry.id >= 1000 && entry.id < 5000) || entry.text == "Fx")
            top.push_back (entry.header || entry.submenu ? "[" + entry.text + "]" : juce::String (entry.id) + " " + entry.text);

    // Ids run on through submenus and sections in one count: Kick 1000, Snare 1001, then Riser
    // 1002 inside "Fx", so Pad in the second section gets 1003. The gap after 1001 is the
    // submenu's sound.
    const std::vector<juce::String> expected { "[Browse]", "1000 Kick", "1001 Snare", "[Fx]", "[Other]", "1003 Pad" };
    EXPECT_EQ (top, expected);

    const auto* fx = findSubmenu (built.menu, "Fx");
    ASSERT_NE (fx, nullptr);
    const auto fxEntries = menuEntries (*fx);
    ASSERT_EQ (fxEntries.size(), 1u);
    EXPECT_EQ (fxEntries[0].id, 1002);
    EXPECT_EQ (fxEntries[0].text, "Riser");

    // The recursive list this time. The tick follows the loaded file, so it sits in the second
    // section and not on the first sound of the browsed folder.
    const auto entries = menuEntries (built.menu);
    EXPECT_TRUE (findEntry (entries, 1003)->ticked);
    EXPECT_FALSE (findEntry (entries, 1000)->ticked);
    EXPECT_TRUE (findEntry (entries, 6)->enabled);
    EXPECT_TRUE (findEntry (entries, 9)->enabled);
}

TEST_F (Menu, ACaptureAsTheLoopIsTickedUnderCapturesWithoutAFolderSection)
{
    const auto older = makeSound (capturesFolder().getChildFile ("Capture 1.wav"));
    const auto newer = makeSound (capturesFolder().getChildFile ("Capture 2.wav"));
    ASSERT_TRUE (processor.loadLoopFromFile (older));

    const auto built = loopsMenu->buildLoopsMenu();
    const auto entries = menuEntries (built.menu);
    // The captures folder has its own submenu. A section named after it, or a folder sound at
    // 1000, would list the same files twice under two kinds of id.
    EXPECT_EQ (findEntry (entries, "QUORBLIX Captures"), nullptr);
    EXPECT_EQ (findEntry (entries, 1000), nullptr);

    const auto captures = menuEntries (*findSubmenu (built.menu, "Captures"));
    // At least two, not exactly two, so the submenu is free to hold further items after the
    // captures.
    ASSERT_GE (captures.size(), 2u);
    EXPECT_EQ (captures[0].text, "Capture 2") << "newest first";
    EXPECT_FALSE (captures[0].ticked);
    // Ids follow the order shown, not the file names: "Capture 2" comes first and takes 5000, so
    // the loaded "Capture 1" is 5001.
    EXPECT_EQ (captures[1].id, 5001);
    EXPECT_TRUE (captures[1].ticked);
    EXPECT_TRUE (findEntry (entries, 3)->enabled);
    EXPECT_TRUE (findEntry (entries, 4)->enabled);
    // The callback carries the capture that was ticked when the menu was built. Item 3 acts on
    // this file, even if another loop is loaded before the choice arrives.
    EXPECT_EQ (built.menuCallback.choices.tickedCapture, older);
    // The second capture matters just for being in the folder; its variable is otherwise unread.
    juce::ignoreUnused (newer);
}

TEST_F (Menu, TheLoadedPresetIsTickedAndTheDefaultNamesItem12)
{
    ASSERT_TRUE (processor.loadLoopFromFile (makeSound (loops.getChildFile ("Beat.wav"))));
    ASSERT_EQ (processor.savePresetNamed ("Alpha"), "");
    ASSERT_EQ (processor.savePresetNamed ("Beta"), "");
    // The default is saved as a folder named ".Default" beside the presets, so it could turn up in
    // the lists. The check on 8002 below guards against that.
    ASSERT_EQ (processor.saveAsDefault(), "");
    // Loaded last, so that Alpha is the current preset when the menu is built, and not whatever
    // the saves left current.
    ASSERT_TRUE (processor.loadPreset (presetsFolder().getChildFile ("Alpha")));

    const auto built = loopsMenu->buildLoopsMenu();
    const auto entries = menuEntries (built.menu);
    ASSERT_NE (findEntry (entries, 7000), nullptr);
    EXPECT_EQ (findEntry (entries, 7000)->text, "Alpha");
    EXPECT_TRUE (findEntry (entries, 7000)->ticked);
    EXPECT_FALSE (findEntry (entries, 7001)->ticked);
    // The two lists run in step: preset number n loads with 7000 + n and is deleted with 8000 + n,
    // so Alpha is 7000 and 8000, Beta 7001 and 8001.
    EXPECT_EQ (findEntry (entries, 8000)->text, "Alpha");
    EXPECT_EQ (findEntry (entries, 8001)->text, "Beta");
    EXPECT_EQ (findEntry (entries, 8002), nullptr) << "the default is no preset";
    EXPECT_TRUE (findEntry (entries, 10)->enabled);
    EXPECT_TRUE (findEntry (entries, 11)->enabled);
    EXPECT_TRUE (findEntry (entries, "Delete preset")->enabled);
    EXPECT_EQ (findEntry (entries, 12)->text, "Return to default");
    EXPECT_TRUE (findEntry (entries, 7)->enabled);
}

TEST_F (Menu, FolderSoundsStopAtTheirRangeWithACountOfTheRest)
{
    const auto browse = loops.getChildFile ("Many");
    const auto beside = getHomeFolder().getChildFile ("Other");
    // The "a" sorts before every "b" name, which makes this file and its namesake the first of
    // their sections. Just these two hold sound; the rest are empty files, which the menu is
    // expected to list as well.
    makeSound (browse.getChildFile ("a 0000.wav"));
    const auto loop = makeSound (beside.getChildFile ("a 0000.wav"));

    // The browsed folder ends with 2000 files (one "a" and b 0001 to b 1999), the loop's folder
    // with 2500 (one "a" and b 0001 to b 2499). Padding to four digits keeps the order by name the
    // same as the order by number.
    for (int i = 1; i < 2500; ++i)
    {
        const auto name = "b " + juce::String (i).paddedLeft ('0', 4) + ".wav";

        if (i < 2000)
        {
            ASSERT_TRUE (browse.getChildFile (name).create());
        }

        ASSERT_TRUE (beside.getChildFile (name).create());
    }

    ASSERT_TRUE (processor.openLoopFolder (browse));
    ASSERT_TRUE (processor.loadLoopFromFile (loop));

    const auto built = loopsMenu->buildLoopsMenu();
    const auto entries = menuEntries (built.menu);
    // The range 1000 to 4999 has room for 4000 of the 4500 sounds. One more would get 5000, the
    // first capture's id, and choosing it would load a capture.
    EXPECT_NE (findEntry (entries, 4999), nullptr);
    EXPECT_EQ (findEntry (entries, 5000), nullptr) << "no folder sound takes a capture's id";
    EXPECT_EQ (built.menuCallback.choices.folderLoops.size(), 4000);

    // 4500 sounds less the 4000 listed leaves 500. The line is a disabled item whose id lies
    // outside the ranges of the lists.
    const auto* more = findEntry (entries, "and 500 more");
    ASSERT_NE (more, nullptr);
    EXPECT_FALSE (more->enabled);
    EXPECT_EQ (more->id, LoopsMenu::moreItemsId);
    // The browsed folder takes 1000 to 2999 with its 2000 sounds, so the second section starts at
    // 3000.
    EXPECT_TRUE (findEntry (entries, 3000)->ticked) << "the loop's own file, first of the second section";
}

TEST_F (Menu, IdRangesDoNotOverlap)
{
    // Listed in rising order. The loop below compares neighbours and so covers every pair; a new
    // range has to go in at its place by number.
    const LoopsMenu::IdRange ranges[] = { LoopsMenu::starterIds, LoopsMenu::folderLoopIds, LoopsMenu::captureIds,
                                          LoopsMenu::presetIds, LoopsMenu::deletePresetIds };

    for (size_t i = 1; i < std::size (ranges); ++i)
        EXPECT_LT (ranges[i - 1].last, ranges[i].first);

    // These two ids belong to single items. Inside a range they could be taken for an entry of
    // that list.
    for (const auto& range : ranges)
    {
        EXPECT_FALSE (range.contains (LoopsMenu::moreItemsId));
        EXPECT_FALSE (range.contains (LoopsMenu::returnToDefaultId));
    }
}

//==============================================================================
// Choices, against a menu built beforehand.

TEST_F (Menu, ChoosingAPresetLoadsIt)
{
    ASSERT_TRUE (processor.loadLoopFromFile (makeSound (loops.getChildFile ("Beat.wav"))));
    ASSERT_EQ (processor.savePresetNamed ("Alpha"), "");
    ASSERT_EQ (processor.savePresetNamed ("Beta"), "");

    const auto built = loopsMenu->buildLoopsMenu();
    // The callback is called directly with the id, as the menu would on a click. No window opens,
    // so this and the tests like it run without a display.
    built.menuCallback (7000);

    EXPECT_TRUE (readLogTexts().contains ("Loaded preset Alpha"));
    EXPECT_EQ (processor.getCurrentPresetFolder(), presetsFolder().getChildFile ("Alpha"));
    // The setup above talks to the processor and not through the menu, so the one refresh counted
    // comes from the choice.
    EXPECT_EQ (owner.refreshes, 1);
}

TEST_F (Menu, ChoosingAStarterLoadsItUnlessTheFolderShrank)
{
    // Sound files in this folder take the place of the built-in starters, here as 100, 101 and 102
    // in order of name.
    const auto starters = platform.getCommonDataFolder().getChildFile ("Pelmarine/QUORBLIX/Starter Loops");

    for (const auto* name : { "Alpha Drums.wav", "Beta Drums.wav", "Gamma Drums.wav" })
        makeSound (starters.getChildFile (name));

    const auto built = loopsMenu->buildLoopsMenu();
    EXPECT_NE (findEntry (menuEntries (built.menu), 102), nullptr);

    built.menuCallback (101);
    EXPECT_TRUE (logHasLineStarting ("Loaded starter: Beta Drums"));
    EXPECT_EQ (processor.getLoop()->starterIndex, 1);

    // One starter is left, so the list now ends at index 0, while the menu built earlier still
    // offers 102 for index 2. The choice has to be checked against the folder as it is now.
    starters.getChildFile ("Beta Drums.wav").deleteFile();
    starters.getChildFile ("Gamma Drums.wav").deleteFile();
    const auto linesBefore = readLogTexts().size();
    built.menuCallback (102);
    EXPECT_EQ (readLogTexts().size(), linesBefore) << "index 2 is out of range now";
    // The loop stays the one loaded before, with its index 1, although its file has been deleted.
    EXPECT_EQ (processor.getLoop()->starterIndex, 1);
}

TEST_F (Menu, ChoosingAFolderSoundOrACaptureLoadsTheFile)
{
    const auto capture = makeSound (capturesFolder().getChildFile ("Capture 1.wav"));
    const auto kick = makeSound (loops.getChildFile ("Kick.wav"));
    makeSound (loops.getChildFile ("Snare.wav"));
    // Loading Kick gives the menu its folder section, with Kick as 1000 and Snare as 1001. The
    // capture gets 5000 from its own range.
    ASSERT_TRUE (processor.loadLoopFromFile (kick));

    struct Case
    {
        int id;
        juce::String expectedFile;
    };

    // One menu serves all three choices. Loading the capture changes what a new menu would list,
    // yet 1000 must still mean Kick, as in the menu the user saw.
    const auto built = loopsMenu->buildLoopsMenu();

    for (const auto& c : { Case { 1001, loops.getChildFile ("Snare.wav").getFullPathName() },
                           Case { 5000, capture.getFullPathName() },
                           Case { 1000, kick.getFullPathName() } })
    {
        SCOPED_TRACE (c.id);
        built.menuCallback (c.id);
        EXPECT_EQ (processor.getLoop()->filePath, c.expectedFile);
        EXPECT_TRUE (logHasLineStarting ("Loaded file: " + juce::File (c.expectedFile).getFileNameWithoutExtension()));
    }

    EXPECT_EQ (owner.refreshes, 3);
}

TEST_F (Menu, DeletingAPresetAsksThenTrashesThatFolder)
{
    ASSERT_TRUE (processor.loadLoopFromFile (makeSound (loops.getChildFile ("Beat.wav"))));
    ASSERT_EQ (processor.savePresetNamed ("Alpha"), "");
    ASSERT_EQ (processor.savePresetNamed ("Beta"), "");

    // The choice just opens the question. The built menu is a temporary and gone after this
    // statement, so the card has to hold on to the preset itself.
    loopsMenu->buildLoopsMenu().menuCallback (8001);
    EXPECT_EQ (cardTitle(), "Move preset to the Trash?");
    EXPECT_EQ (cardText(), "Beta (its settings and its copy of the sample) goes to the Trash. The loop playing now stays.");
    EXPECT_EQ (cardButtons(), juce::StringArray ({ "Move to Trash", "Cancel" }));

    // Counted after the card has opened, so that the difference is what the deletion alone causes.
    const auto repaints = owner.repaints;
    press ("Move to Trash");
    EXPECT_FALSE (presetsFolder().getChildFile ("Beta").exists());
    EXPECT_TRUE (trashed ("Beta").isDirectory());
    EXPECT_TRUE (presetsFolder().getChildFile ("Alpha").isDirectory());
    EXPECT_EQ (owner.repaints, repaints + 1);
    EXPECT_EQ (processor.getLoop()->name, "Beat") << "the loop playing stays";
}

TEST_F (Menu, ReturnToDefaultAndForgetTheDefault)
{
    // Nothing is saved yet, so the same item goes back to the start settings; after saveAsDefault
    // it goes to the default. The log line tells the two apart.
    loopsMenu->buildLoopsMenu().menuCallback (12);
    EXPECT_TRUE (readLogTexts().contains ("Returned to the start settings"));
    EXPECT_EQ (owner.refreshes, 1);

    ASSERT_TRUE (processor.loadLoopFromFile (makeSound (loops.getChildFile ("Beat.wav"))));
    ASSERT_EQ (processor.saveAsDefault(), "");
    loopsMenu->buildLoopsMenu().menuCallback (12);
    EXPECT_TRUE (readLogTexts().contains ("Returned to the saved default"));

    // Item 10 moves the ".Default" folder to the Trash at once, unlike the deletion of a named
    // preset, which asks first.
    loopsMenu->buildLoopsMenu().menuCallback (10);
    EXPECT_TRUE (readLogTexts().contains ("Move: Clear the saved default"));
    EXPECT_TRUE (trashed (".Default").isDirectory());
    EXPECT_FALSE (presetsFolder().getChildFile (".Default").exists());
    EXPECT_EQ (card(), nullptr) << "no question";
}

TEST_F (Menu, ShowItemsRevealTheirFolderOnce)
{
    presetsFolder().createDirectory();
    capturesFolder().createDirectory();
    const auto built = loopsMenu->buildLoopsMenu();

    built.menuCallback (5);
    // The size is asserted before the entry is read, so a choice that revealed its folder twice
    // fails here.
    ASSERT_EQ (desktop.revealed.size(), 1);
    EXPECT_EQ (desktop.revealed[0], capturesFolder());

    built.menuCallback (7);
    ASSERT_EQ (desktop.revealed.size(), 2);
    EXPECT_EQ (desktop.revealed[1], presetsFolder());
}

TEST_F (Menu, OpenItemsOpenTheFileDialog)
{
    const auto built = loopsMenu->buildLoopsMenu();
    built.menuCallback (1);
    // Chosen while the first dialog is still unanswered. The recording desktop keeps both requests
    // and answers neither, so no file gets loaded.
    built.menuCallback (2);

    ASSERT_EQ (desktop.dialogs.size(), 2u);
    EXPECT_EQ (desktop.dialogs[0].title, "Choose a loop");
    EXPECT_EQ (desktop.dialogs[0].patterns, "*.wav;*.aif;*.aiff;*.flac;*.mp3;*.ogg;*.m4a;*.caf;*.aac");
    EXPECT_FALSE (desktop.dialogs[0].folder);
    // No loop is loaded and no folder opened, so the dialog starts in the Music folder.
    EXPECT_EQ (desktop.dialogs[0].startFolder, platform.getMusicFolder());
    EXPECT_EQ (desktop.dialogs[1].title, "Choose a folder of loops");
    EXPECT_EQ (desktop.dialogs[1].patterns, "");
    EXPECT_TRUE (desktop.dialogs[1].folder);
}

TEST_F (Menu, DismissedOrUnknownChoicesDoNothing)
{
    const auto built = loopsMenu->buildLoopsMenu();
    const auto log = readLogTexts();

    // 0 is what the toolkit reports for a dismissed menu. 7000, 8000, 5000 and 1000 are the first
    // ids of lists that are empty here, so even index 0 is out of range, and 999 lies just below
    // the folder sounds.
    for (const int id : { 0, LoopsMenu::moreItemsId, 7000, 8000, 5000, 1000, 999 })
    {
        SCOPED_TRACE (id);
        built.menuCallback (id);
        EXPECT_EQ (card(), nullptr);
        EXPECT_EQ (processor.getLoop(), nullptr);
    }

    EXPECT_EQ (readLogTexts(), log);
}

// A capture that lands while the menu is open plays; the one ticked when it opened goes.
TEST_F (Menu, TrashingThisCaptureTrashesTheOneTickedWhenTheMenuOpened)
{
    const auto a = makeSound (capturesFolder().getChildFile ("Capture 1.wav"));
    ASSERT_TRUE (processor.loadLoopFromFile (a));
    const auto built = loopsMenu->buildLoopsMenu();

    // Captured and loaded after the menu was built, so the playing loop and the ticked capture are
    // now two different files.
    const auto b = makeSound (capturesFolder().getChildFile ("Capture 2.wav"));
    ASSERT_TRUE (processor.loadLoopFromFile (b));

    built.menuCallback (3);
    EXPECT_FALSE (a.exists());
    EXPECT_TRUE (b.existsAsFile());
    // Had the choice gone by the loop playing now, the second capture would be in the Trash
    // instead.
    EXPECT_EQ (processor.getLoop()->filePath, b.getFullPathName());
    EXPECT_TRUE (readLogTexts().contains ("Move: Captures to the Trash: 1"));
    EXPECT_EQ (owner.refreshes, 1);
}

//==============================================================================
// The menu's or the editor's closing before a choice arrives.

TEST_F (Menu, ChoicesAfterTheEditorClosedDoNothing)
{
    ASSERT_TRUE (processor.loadLoopFromFile (makeSound (loops.getChildFile ("Beat.wav"))));
    ASSERT_EQ (processor.savePresetNamed ("Alpha"), "");
    const auto built = loopsMenu->buildLoopsMenu();
    const auto linesBefore = readLogTexts().size();

    // First the editor component goes alone, while the menu object is still there. The callback
    // has to notice this by itself.
    editorComponent.reset();

    // With the editor open these would load a preset, ask about deleting one, return to the
    // default and open a dialog, among others. Each would leave a trace in the checks at the end.
    for (const int id : { 7000, 8000, 12, 6, 1 })
        built.menuCallback (id);

    // Now the menu object goes too, so the callbacks below must not reach through it. The
    // component is already null, and resetting it again does nothing.
    closeEditor();

    for (const int id : { 7000, 8000, 12, 6, 1 })
        built.menuCallback (id);

    EXPECT_EQ (readLogTexts().size(), linesBefore);
    EXPECT_EQ (card(), nullptr);
    EXPECT_TRUE (desktop.dialogs.empty());
    EXPECT_EQ (owner.refreshes, 0);
}

//==============================================================================
// The real menu, in a window on the headless desktop.

juce::Component* findMenuWindow (const juce::Component& besides)
{
    // An open menu is a desktop component of its own, not a child of the window it dropped from.
    // The first visible one besides the given window is taken, so a test can have no other window
    // open; null means the menu has gone.
    auto& desktop = juce::Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* component = desktop.getComponent (i); component != &besides && component->isVisible())
            return component;

    return nullptr;
}

TEST_F (Menu, AClickOnTheLoopNameDropsTheRealMenuInThePalette)
{
    QUORBLIX_SKIP_WITHOUT_A_DISPLAY();
    ignoreXErrorsOfTheHeadlessServer();

    for (const bool dark : { false, true })
    {
        SCOPED_TRACE (dark ? "dark" : "light");
        owner.dark = dark;
        const auto log = readLogTexts();

        juce::Component window;
        LoopName loopName (owner);
        window.setBounds (100, 100, 400, 200);
        loopName.setBounds (40, 20, 180, 40);
        window.addAndMakeVisible (loopName);
        window.addToDesktop (0);
        window.setVisible (true);

        // The click travels from the tag to the owner, which records the tag and passes the call
        // to the loops menu. The messages are pumped because the menu opens without blocking.
        clickComponent (loopName, { 20.0f, 20.0f });
        pumpMenuMessages();
        ASSERT_EQ (owner.menuShownFrom, &loopName);

        auto* menuWindow = findMenuWindow (window);
        ASSERT_NE (menuWindow, nullptr);
        const auto tag = loopName.getScreenBounds();
        const auto menu = menuWindow->getScreenBounds();
        // With the window at y 100, the tag at 20 in it and 40 high, the tag ends at 160, so the
        // menu may start at 159: one pixel of overlap is allowed.
        EXPECT_GE (menu.getY(), tag.getBottom() - 1) << "below the tag";
        EXPECT_GE (menu.getWidth(), tag.getWidth());

        const auto image = paintComponent (*menuWindow);
        const auto& palette = dark ? darkPalette() : lightPalette();
        // Near the top right corner, inside the menu's border, where no item's text or highlight
        // is drawn and the plain background shows.
        EXPECT_COLOUR_NEAR (pixelAt (image, image.getWidth() - 3, 2), palette[0]);

        // The dismissal's answer arrives as a message, so the pump has to come before the checks.
        // It also clears the old menu away before the second pass looks for its own.
        juce::PopupMenu::dismissAllActiveMenus();
        pumpMenuMessages();
        EXPECT_EQ (findMenuWindow (window), nullptr);
        EXPECT_EQ (readLogTexts(), log);
        EXPECT_EQ (owner.refreshes, 0);
        EXPECT_EQ (card(), nullptr);
        EXPECT_TRUE (desktop.dialogs.empty());
    }
}

// The host closes the editor while its menu is open: the menu goes with the tag it dropped from
// and its late answer, a dismissal, does nothing.
TEST_F (Menu, TheRealMenuGoesWithTheClosedEditor)
{
    QUORBLIX_SKIP_WITHOUT_A_DISPLAY();
    ignoreXErrorsOfTheHeadlessServer();
    ASSERT_TRUE (processor.loadLoopFromFile (makeSound (loops.getChildFile ("Beat.wav"))));
    const auto log = readLogTexts();

    // Held by pointers so that the tag can be destroyed while the window stays, which is the order
    // a closing editor needs tested.
    auto window = std::make_unique<juce::Component>();
    auto loopName = std::make_unique<LoopName> (owner);
    window->setBounds (100, 100, 400, 200);
    loopName->setBounds (40, 20, 180, 40);
    window->addAndMakeVisible (*loopName);
    window->addToDesktop (0);
    window->setVisible (true);

    clickComponent (*loopName, { 20.0f, 20.0f });
    pumpMenuMessages();
    ASSERT_NE (findMenuWindow (*window), nullptr);

    closeEditor();
    loopName.reset();

    // The menu may need some rounds of messages to go. The loop waits at most about a second, 100
    // times 10 ms, and stops as soon as the window has gone.
    for (int wait = 0; wait < 100 && findMenuWindow (*window) != nullptr; ++wait)
    {
        juce::Thread::sleep (10);
        pumpMenuMessages();
    }

    EXPECT_EQ (findMenuWindow (*window), nullptr);
    EXPECT_EQ (readLogTexts(), log);
    EXPECT_EQ (owner.refreshes, 0);
    EXPECT_EQ (card(), nullptr);
}
} // namespace

namespace
{
// The system's own file dialog (here the toolkit's dialog box, as the machine has no native
// one): it opens in the slot's window and goes with the slot, answering nothing.
TEST (LoopsMenuFileDialog, TheDialogLivesInItsSlotAndDiesWithIt)
{
    QUORBLIX_SKIP_WITHOUT_A_DISPLAY();
    FreshMakerFolder freshMakerFolder;
    // A plain test has no fixture to start the toolkit. Declared before the slot, it is also shut
    // down after it, so no dialog outlives the message system.
    juce::ScopedJuceInitialiser_GUI toolkit;
    ignoreXErrorsOfTheHeadlessServer();

    const auto windowsBefore = juce::Desktop::getInstance().getNumComponents();
    std::unique_ptr<juce::FileChooser> slot;
    int answers = 0;

    UiPlatform::get().chooseFileAsync (slot, "Choose a loop", getHomeFolder(), "*.wav", false,
                                       [&answers] (const juce::File&)
                                       { ++answers; });
    pumpMenuMessages();
    ASSERT_NE (slot, nullptr);
    EXPECT_GT (juce::Desktop::getInstance().getNumComponents(), windowsBefore) << "the dialog's window";

    // A second dialog replaces the first.
    UiPlatform::get().chooseFileAsync (slot, "Choose a folder of loops", getHomeFolder(), {}, true,
                                       [&answers] (const juce::File&)
                                       { ++answers; });
    pumpMenuMessages();
    // Exactly one window more than at the start: were the first dialog still open, there would be
    // two.
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), windowsBefore + 1);

    slot.reset();
    pumpMenuMessages();
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), windowsBefore);
    // Neither the replaced dialog nor the one destroyed with its slot may call back, since
    // whatever the callback refers to could be gone by then.
    EXPECT_EQ (answers, 0);
}
} // namespace
