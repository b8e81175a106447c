// An unsent report is kept under a name of its own: never over another report, whichever host
// process saved that one, and never over anything else that holds the name.

#include "support/FileSizeLimit.h"
#include "support/NameHolders.h"

#include "services/UnsentReport.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace
{
juce::File freshFolder (const juce::String& name)
{
    auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("unsent-report-tests").getChildFile (name);
    folder.deleteRecursively();
    folder.createDirectory();
    return folder;
}

const juce::Time reportTime (2026, 11, 26, 23, 5, 9);

TEST (UnsentReport, WhateverHoldsTheNameIsLeftAloneAndTheReportTakesTheNextNumber)
{
    const auto outside = freshFolder ("outside");

    for (const auto& holder : makeNameHolders (outside))
    {
        SCOPED_TRACE (holder.what);
        const auto folder = freshFolder ("desktop");
        const auto taken = folder.getChildFile ("QUORBLIX report 2026-12-26 23.05.09.json");
        holder.plant (taken);

        const auto saved = UnsentReport::save ("{\"n\":1}", "QUORBLIX", { folder }, reportTime);
        EXPECT_EQ (saved, folder.getChildFile ("QUORBLIX report 2026-12-26 23.05.09 (2).json"));
        EXPECT_EQ (saved.loadFileAsString(), "{\"n\":1}");
        EXPECT_TRUE (holder.isIntact (taken));
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2) << "no temporary file is left behind";
    }
}

TEST (UnsentReport, TwoHostProcessesSavingInTheSameSecondKeepBothReports)
{
    // The two processes share no lock: only the file system keeps their names apart. Each round
    // both save under one time as close together as a pipe lets them start.
    constexpr int rounds = 40;
    const auto folder = freshFolder ("shared");
    const auto roundTime = [] (int round)
    { return reportTime + juce::RelativeTime::seconds (round); };

    int start[2] = {};
    ASSERT_EQ (pipe (start), 0);
    const pid_t child = fork();
    ASSERT_GE (child, 0);

    if (child == 0)
    {
        close (start[1]);

        for (int round = 0; round < rounds; ++round)
        {
            char go = 0;

            if (read (start[0], &go, 1) != 1)
                _exit (2);

            UnsentReport::save ("{\"by\":\"child\"}", "QUORBLIX", { folder }, roundTime (round));
        }

        _exit (0);
    }

    close (start[0]);

    for (int round = 0; round < rounds; ++round)
    {
        ASSERT_EQ (write (start[1], "x", 1), 1);
        UnsentReport::save ("{\"by\":\"parent\"}", "QUORBLIX", { folder }, roundTime (round));
        juce::Thread::sleep (2); // keeps the two in step, so that each round's saves overlap
    }

    close (start[1]);
    int status = 0;
    ASSERT_EQ (waitpid (child, &status, 0), child);
    ASSERT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0);

    for (int round = 0; round < rounds; ++round)
    {
        SCOPED_TRACE (round);
        const auto name = UnsentReport::makeFileName ("QUORBLIX", roundTime (round));
        const auto first = folder.getChildFile (name);
        const auto second = folder.getChildFile (name.replace (".json", " (2).json"));
        juce::StringArray authors { first.loadFileAsString(), second.loadFileAsString() };
        authors.sort (false);
        EXPECT_EQ (authors.joinIntoString (" "), "{\"by\":\"child\"} {\"by\":\"parent\"}");
    }

    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2 * rounds);
}

// A full disk takes part of a write without an error from the toolkit's stream; a file size
// limit (with its signal ignored) does the same here. The next folder is tried, and a report
// cut short is never left as if it were saved.
TEST (UnsentReport, AReportCutShortByAFullDiskIsNotTakenForSaved)
{
    const auto desktop = freshFolder ("full-desktop");
    const auto beside = freshFolder ("full-beside");
    const auto document = "{\"words\":\"" + juce::String::repeatedString ("marmalade ", 40) + "\"}";

    juce::File result;
    {
        const FileSizeLimit fullDisk (64);
        ASSERT_TRUE (fullDisk.isApplied());
        result = UnsentReport::save (document, "QUORBLIX", { desktop, beside }, reportTime);
    }

    EXPECT_EQ (result, juce::File());
    EXPECT_EQ (desktop.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    EXPECT_EQ (beside.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);

    EXPECT_EQ (UnsentReport::save (document, "QUORBLIX", { desktop, beside }, reportTime).loadFileAsString(), document)
        << "with room again the same report saves whole";
}
} // namespace
