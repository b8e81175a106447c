/*
 * Checks where captures are kept, which files and loops count as captures, and what trashing them
 * does to the loop that is playing. The tests write real wave files under the test's home folder,
 * load some through the processor or LoopFiles, and then look at the result on disk, in the loop
 * and in the log. Trashing goes through the processor: it removes the captures from their folder
 * and, if the current loop was among them, loads the newest one left or clears the loop. The
 * platform object of the fixture records which files the trash was asked to take and can be told
 * to refuse.
 */
#include "LoopFileFixtures.h"

#include "processor/CapturesFolder.h"
#include "processor/LoopFiles.h"
#include "processor/ProductInfo.h"

namespace
{
class CapturesFolderTest : public LoopFileTest
{
protected:
    // Spelled out here instead of asked from CapturesFolder, so that a change of the real location
    // fails the tests.
    juce::File capturesFolder() const
    {
        return getHomeFolder().getChildFile ("Music/QUORBLIX Captures");
    }

    // The date and tempo are fixed, so the time alone decides how captures sort, and the same time
    // twice gives the same path. The 2.0 is seconds: at 120 BPM the file holds 4 beats, as the
    // load line in the log confirms.
    juce::File makeCapture (const juce::String& time)
    {
        const auto file = capturesFolder().getChildFile ("Capture 2026-03-01 " + time + " 120 BPM.wav");
        EXPECT_TRUE (writeBurstFile (file, 2.0));
        return file;
    }

    juce::File trashFolder() const
    {
        return getHomeFolder().getChildFile (".local/share/Trash");
    }

    // Compares whole lines, so a longer line that merely contains the text doesn't count.
    int countLogLines (const juce::String& text) const
    {
        int count = 0;

        for (const auto& line : readLogTexts())
            count += line == text ? 1 : 0;

        return count;
    }

    // GoogleTest builds a new fixture for each test, so no loop or pattern carries over from one
    // test to the next.
    QuorblixProcessor processor;
};

// Keeps the order of the files, so comparing the names also checks the sorting.
juce::StringArray fileNames (const juce::Array<juce::File>& files)
{
    juce::StringArray names;

    for (const auto& file : files)
        names.add (file.getFileName());

    return names;
}

TEST_F (CapturesFolderTest, CapturesLiveInTheMusicFolderAndTheFolderIsMadeOnDemand)
{
    EXPECT_EQ (CapturesFolder::getCapturesFolder(), capturesFolder());
    // The fixture's processor exists by now, so neither building it nor asking for the path may
    // create the folder.
    EXPECT_FALSE (capturesFolder().exists());
    EXPECT_TRUE (CapturesFolder::listCaptures().isEmpty());

    // The Music folder itself is missing too: both are made.
    EXPECT_TRUE (CapturesFolder::createCapturesFolder());
    EXPECT_TRUE (capturesFolder().isDirectory());
    // A folder that is already there counts as success.
    EXPECT_TRUE (CapturesFolder::createCapturesFolder());
}

TEST_F (CapturesFolderTest, TheLiteEditionKeepsItsCapturesInTheMakersFolder)
{
    // The LITE switch lasts for the whole process, so it runs in a child process of its own.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    // An expectation that failed in the child would not reach the parent, so the comparison
    // travels back as the exit code: 0 for the expected folder, 1 for another.
    EXPECT_EXIT (
        {
            ProductInfo::switchProcessToLite();
            const auto expected = LogWriter::getMakerDataFolder().getChildFile ("QUORBLIX LITE/Captures");
            std::exit (CapturesFolder::getCapturesFolder() == expected ? 0 : 1);
        },
        testing::ExitedWithCode (0), "");
}

TEST_F (CapturesFolderTest, CapturesAreListedNewestFirst)
{
    // Written as middle, newest, oldest: neither the order of writing nor its reverse gives the
    // expected list, which follows the time in the name.
    makeCapture ("10.05.00");
    makeCapture ("10.06.00");
    makeCapture ("09.59.59");
    // None of these three may be listed: a hidden file, a file that isn't audio, and a wave file
    // one folder deeper.
    ASSERT_TRUE (capturesFolder().getChildFile (".hidden.wav").create());
    ASSERT_TRUE (capturesFolder().getChildFile ("notes.txt").create());
    ASSERT_TRUE (capturesFolder().getChildFile ("Older/Capture 2025.wav").create());

    EXPECT_EQ (fileNames (CapturesFolder::listCaptures()),
               juce::StringArray ({ "Capture 2026-03-01 10.06.00 120 BPM.wav", "Capture 2026-03-01 10.05.00 120 BPM.wav",
                                    "Capture 2026-03-01 09.59.59 120 BPM.wav" }));
}

TEST_F (CapturesFolderTest, OnlyAnExistingFileInTheCapturesFolderIsACapture)
{
    const auto capture = makeCapture ("10.00.00");
    // A subfolder is left out of the listing, yet a file in it still counts as a capture.
    const auto deeper = capturesFolder().getChildFile ("Kept/Capture.wav");
    ASSERT_TRUE (writeBurstFile (deeper, 1.0));
    // The parent folder has the right name in the wrong place, so matching the folder's name alone
    // would wrongly accept it.
    const auto lookalike = loops.getChildFile ("QUORBLIX Captures/Capture.wav");
    ASSERT_TRUE (writeBurstFile (lookalike, 1.0));

    juce::String error;
    const auto captured = LoopFiles::loadLoopFile (capture, error);
    const auto kept = LoopFiles::loadLoopFile (deeper, error);
    const auto elsewhere = LoopFiles::loadLoopFile (lookalike, error);
    ASSERT_NE (captured, nullptr);
    ASSERT_NE (kept, nullptr);
    ASSERT_NE (elsewhere, nullptr);

    EXPECT_TRUE (CapturesFolder::isCaptureFile (*captured));
    EXPECT_TRUE (CapturesFolder::isCaptureFile (*kept));
    EXPECT_FALSE (CapturesFolder::isCaptureFile (*elsewhere));
    EXPECT_FALSE (CapturesFolder::isCaptureFile (LoopData()));

    processor.loadStarterLoop (0);
    EXPECT_FALSE (CapturesFolder::isCaptureFile (*processor.getLoop()));

    // The loop data is unchanged and still names the file, so the answer has to come from the disk
    // at the time of the call.
    ASSERT_TRUE (capture.deleteFile());
    EXPECT_FALSE (CapturesFolder::isCaptureFile (*captured));
}

TEST_F (CapturesFolderTest, TrashingTheCurrentCaptureLoadsTheNewestLeft)
{
    const auto older = makeCapture ("09.00.00");
    const auto newer = makeCapture ("09.30.00");
    const auto current = makeCapture ("10.00.00");
    ASSERT_TRUE (processor.loadLoopFromFile (current));

    processor.moveCapturesToTrash ({ current });

    EXPECT_FALSE (current.exists());
    EXPECT_TRUE (older.existsAsFile());
    // Of 09.00.00 and 09.30.00, the later one takes over.
    EXPECT_EQ (processor.getLoop()->filePath, newer.getFullPathName());

    // In the home trash, with the record a file manager needs to put it back.
    const auto trashed = trashFolder().getChildFile ("files").getChildFile (current.getFileName());
    EXPECT_TRUE (trashed.existsAsFile());
    juce::StringArray info;
    trashFolder().getChildFile ("info").getChildFile (current.getFileName() + ".trashinfo").readLines (info);
    ASSERT_GE (info.size(), 3);
    EXPECT_EQ (info[0], "[Trash Info]");
    // The trash record holds the path percent-encoded, so the spaces in the file name appear as
    // %20.
    EXPECT_EQ (info[1], "Path=" + current.getFullPathName().replace (" ", "%20"));
    EXPECT_TRUE (info[2].startsWith ("DeletionDate=" + juce::Time::getCurrentTime().formatted ("%Y-")));

    const auto texts = readLogTexts();
    // indexOf gives -1 for a missing line, so the assertion has to come before the index is used.
    // The replacement must be logged right after the move.
    const int moved = texts.indexOf ("Move: Captures to the Trash: 1");
    ASSERT_GE (moved, 0);
    EXPECT_EQ (texts[moved + 1], "Loaded file: Capture 2026-03-01 09.30.00 120 BPM (120.00 BPM, 4 beats, 2.00 s)");
}

TEST_F (CapturesFolderTest, TrashingTheOnlyCurrentCaptureLeavesNoLoop)
{
    const auto only = makeCapture ("10.00.00");
    ASSERT_TRUE (processor.loadLoopFromFile (only));

    processor.moveCapturesToTrash ({ only });

    EXPECT_EQ (processor.getLoop(), nullptr);
    EXPECT_EQ (countLogLines ("Move: Loop cleared"), 1);
    EXPECT_TRUE (CapturesFolder::listCaptures().isEmpty());
}

TEST_F (CapturesFolderTest, TrashingCapturesWhileAnotherFilePlaysKeepsIt)
{
    const auto first = makeCapture ("09.00.00");
    const auto second = makeCapture ("10.00.00");
    const auto outside = loops.getChildFile ("a.wav");
    ASSERT_TRUE (writeBurstFile (outside, 2.0));
    ASSERT_TRUE (processor.loadLoopFromFile (outside));
    const auto loop = processor.getLoop();
    const int changes = processor.getChangeCount();

    // The playing file itself is passed too: it is no capture, so it stays and keeps playing.
    processor.moveCapturesToTrash ({ first, second, outside });

    EXPECT_FALSE (first.exists());
    EXPECT_FALSE (second.exists());
    EXPECT_TRUE (outside.existsAsFile());
    // The outside file must be filtered out before the platform is asked, not merely survive a
    // failed attempt.
    EXPECT_FALSE (platform.trashAsked.contains (outside));
    // The same pointer as before: the loop was not reloaded. The change count rises all the same,
    // since the captures on disk have changed.
    EXPECT_EQ (processor.getLoop(), loop);
    EXPECT_GT (processor.getChangeCount(), changes);
    // The number logged is that of the files passed in, 3, although two were moved.
    EXPECT_EQ (countLogLines ("Move: Captures to the Trash: 3"), 1);
}

TEST_F (CapturesFolderTest, ACaptureTheTrashRefusesIsDeleted)
{
    const auto capture = makeCapture ("10.00.00");
    platform.refuseTrash = true;

    processor.moveCapturesToTrash ({ capture });

    // The trash is tried first; after its refusal the file is gone from both the captures folder
    // and the trash.
    EXPECT_TRUE (platform.trashAsked.contains (capture));
    EXPECT_FALSE (capture.exists());
    EXPECT_FALSE (trashFolder().getChildFile ("files").getChildFile (capture.getFileName()).exists());
}

TEST_F (CapturesFolderTest, ANameAlreadyInTheTrashIsNumbered)
{
    const auto capture = makeCapture ("10.00.00");
    processor.moveCapturesToTrash ({ capture });
    // Recreates the file at the path that capture still names, so the second call trashes a new
    // file under the old name.
    makeCapture ("10.00.00");
    processor.moveCapturesToTrash ({ capture });

    const auto files = trashFolder().getChildFile ("files");
    const auto info = trashFolder().getChildFile ("info");
    EXPECT_TRUE (files.getChildFile ("Capture 2026-03-01 10.00.00 120 BPM.wav").existsAsFile());
    // The number goes before the extension, and the record takes the numbered name too, so that
    // each trashed file keeps its own record and the first pair isn't overwritten.
    EXPECT_TRUE (files.getChildFile ("Capture 2026-03-01 10.00.00 120 BPM (2).wav").existsAsFile());
    EXPECT_TRUE (info.getChildFile ("Capture 2026-03-01 10.00.00 120 BPM.wav.trashinfo").existsAsFile());
    EXPECT_TRUE (info.getChildFile ("Capture 2026-03-01 10.00.00 120 BPM (2).wav.trashinfo").existsAsFile());
    EXPECT_FALSE (capture.exists());
}
} // namespace
