// Loops that can't be read, through the built VST3 binary: a saved default standing in for a
// project's missing loop, and loop paths that would hang a reader (a FIFO, a forged header).

#include "HarnessRunner.h"
#include "SavedState.h"
#include "SongFixtures.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
// Killing a run that hangs: far beyond what a restore and a second of play take.
constexpr int hangLimitSeconds = 20;

// A log that can't be read comes back as an empty string, so a run that logged nothing fails the
// contains checks below instead of stopping the test.
juce::String logOf (const juce::File& home)
{
    return home.getChildFile (".config/Pelmarine/Logs/QUORBLIX.log").loadFileAsString();
}

// ASSERT in a helper leaves the helper only, not the test that called it. If the default can't be
// written, the test goes on and fails later, where the log has to say that .Default was loaded.
void writeStarterDefault (const juce::File& home)
{
    juce::XmlElement root ("QUORBLIX");
    root.setAttribute ("loop", "starter:0");
    const auto folder = home.getChildFile ("Music/QUORBLIX Presets/.Default");
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (root.writeTo (folder.getChildFile (".Default.quorblix")));
}

// Compares the text of the state only, so it works while the loop's file is away. The trace names
// which saved state differed, as one test calls this twice. The null check has to be an ASSERT
// because the lines after it dereference the state.
void expectProjectLoop (const juce::File& stateFile, const juce::File& sound, const juce::String& pattern, const juce::String& pile)
{
    SCOPED_TRACE (stateFile.getFileName());
    const auto state = readPluginState (stateFile);
    ASSERT_NE (state, nullptr);
    EXPECT_EQ (state->getStringAttribute ("loop"), sound.getFullPathName());
    EXPECT_EQ (state->getStringAttribute ("pattern"), pattern);
    EXPECT_EQ (state->getStringAttribute ("pile2"), pile);
}

// The runs share one length and block size, so that their WAVs can be compared sample by sample.
// At the harness's usual 48 kHz, one second is 48,000 samples, or 100 blocks of 480.
juce::StringArray playFor (const juce::File& stateIn, const juce::File& stateOut, const juce::File& out)
{
    return { "--seconds", "1", "--speed", "0", "--block", "480", "--state-in", stateIn.getFullPathName(),
             "--state-out", stateOut.getFullPathName(), "--out", out.getFullPathName() };
}

TEST (MissingLoop, ASavedDefaultStandingInForAMissingLoopLeavesTheProjectsLoopEditsAndStarToSave)
{
    const auto home = makeTestHome ("missing-loop-default");
    const auto loops = home.getChildFile ("Loops");
    ASSERT_TRUE (loops.createDirectory());
    const auto sound = writeClickLoop (loops);
    ASSERT_TRUE (sound.existsAsFile());

    // The project: the loop cut into sixteenths, held by KEEP, played backwards with a reversed
    // step 5, and a starred slot of its own order.
    juce::StringArray backwards, forwards;

    // With sixteen slices, backwards becomes 15,14,...,0 and forwards 0,1,...,15.
    for (int i = 0; i < clickSlices; ++i)
    {
        backwards.add (juce::String (clickSlices - 1 - i));
        forwards.add (juce::String (i));
    }

    // Parsed back into a tree so that attributes can be added to what stateXml built. CHAOS 0 with
    // KEEP on leaves the order to the pattern attribute written next.
    auto project = juce::parseXML (stateXml (sound, plainDiceValues (0.0, true)));
    ASSERT_NE (project, nullptr);
    project->setAttribute ("pattern", "16|" + backwards.joinIntoString (",") + "|||5:1|||");
    project->setAttribute ("pile2", "7:" + forwards.joinIntoString (","));
    // The XML goes out without its header because writeStateBlock puts one in front, and a second
    // declaration would make the text unparsable.
    const auto first = writeStateBlock (home.getChildFile ("first.state"),
                                        project->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()));

    // Opened once with the loop in place, and saved: what the project holds.
    const auto saved = home.getChildFile ("saved.bin");
    const auto withLoop = home.getChildFile ("with-loop.wav");
    const auto opened = runHarness (home, playFor (first, saved, withLoop), hangLimitSeconds);
    ASSERT_EQ (opened.exitCode, 0) << opened.lines.joinIntoString ("\n");
    // The strings that the plug-in itself wrote are the reference from here on, not the handmade
    // ones, so a difference in how it spells a pattern doesn't count as a loss.
    const auto savedState = readPluginState (saved);
    ASSERT_NE (savedState, nullptr);
    const auto pattern = savedState->getStringAttribute ("pattern");
    const auto pile = savedState->getStringAttribute ("pile2");
    // The edits must have survived the first opening. Otherwise the later comparisons could match
    // two states that had both lost them.
    ASSERT_TRUE (pattern.contains ("5:1")) << pattern;
    ASSERT_TRUE (pile.startsWith ("7")) << pile;

    // A saved default with another loop; the drive with the loop is unplugged.
    writeStarterDefault (home);
    // The default was written only now, so the first run could not have picked it up. The file is
    // moved to a folder beside Loops, not deleted: the saved path leads nowhere, yet the same
    // bytes can come back later.
    const auto away = loops.getSiblingFile ("Away");
    ASSERT_TRUE (away.createDirectory());
    ASSERT_TRUE (sound.moveFileTo (away.getChildFile (sound.getFileName())));

    const auto resaved = home.getChildFile ("resaved.bin");
    const auto missing = runHarness (home, playFor (saved, resaved, home.getChildFile ("stand-in.wav")), hangLimitSeconds);
    ASSERT_EQ (missing.exitCode, 0) << missing.lines.joinIntoString ("\n");
    // Both lines are needed: the first proves that the default really stood in, without which an
    // unchanged state would prove little, and the second that the user was told which loop is
    // missing.
    EXPECT_TRUE (logOf (home).contains ("Loaded preset .Default"));
    EXPECT_TRUE (logOf (home).contains ("Shown: Missing: " + sound.getFileName()));

    expectProjectLoop (resaved, sound, pattern, pile);

    // The drive is back: a new process plays the loop with its edits, as the first save did.
    ASSERT_TRUE (away.getChildFile (sound.getFileName()).moveFileTo (sound));
    const auto reopenedOut = home.getChildFile ("reopened.wav");
    const auto last = home.getChildFile ("last.bin");
    const auto reopened = runHarness (home, playFor (resaved, last, reopenedOut), hangLimitSeconds);
    ASSERT_EQ (reopened.exitCode, 0) << reopened.lines.joinIntoString ("\n");

    expectProjectLoop (last, sound, pattern, pile);

    const auto expected = readOutput (withLoop);
    const auto played = readOutput (reopenedOut);
    // Must stop the test on a mismatch, as the loop below reads both buffers up to the expected
    // length. Two unreadable files would agree here with zero samples each, and the level check
    // that follows catches that.
    ASSERT_EQ (played.getNumSamples(), expected.getNumSamples());
    EXPECT_GT (expected.getMagnitude (0, expected.getNumSamples()), 0.1f) << "the loop plays";
    float largest = 0.0f;

    for (int channel = 0; channel < expected.getNumChannels(); ++channel)
        for (int i = 0; i < expected.getNumSamples(); ++i)
            largest = std::max (largest, std::abs (expected.getSample (channel, i) - played.getSample (channel, i)));

    EXPECT_LT (largest, 1.0e-6f);
}

// Opening a FIFO to read blocks until something opens it to write, and nothing here does. A reader
// that simply opens the path would wait until the hang limit ends the run.
TEST (MissingLoop, AStateNamingAFifoFinishesAndShowsTheLoopMissing)
{
    const auto home = makeTestHome ("missing-loop-fifo");
    const auto loops = home.getChildFile ("Loops");
    ASSERT_TRUE (loops.createDirectory());
    ASSERT_TRUE (writeClickLoop (loops).existsAsFile());
    const auto fifo = loops.getChildFile ("x.wav");
    // Owner read and write permission lets an open get as far as blocking, where a refused one
    // would fail at once and test nothing.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    // The loop itself, and the folder holding it, which the restore lists.
    auto state = juce::parseXML (stateXml (fifo, {}));
    ASSERT_NE (state, nullptr);
    state->setAttribute ("folder", loops.getFullPathName());
    const auto block = writeStateBlock (home.getChildFile ("fifo.state"),
                                        state->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()));

    const auto saved = home.getChildFile ("saved.bin");
    const auto run = runHarness (home, playFor (block, saved, home.getChildFile ("out.wav")), hangLimitSeconds);
    ASSERT_EQ (run.exitCode, 0) << run.lines.joinIntoString ("\n");
    EXPECT_TRUE (logOf (home).contains ("Shown: Missing: x.wav"));

    // The folder attribute must survive although the loop in it could not be read.
    const auto savedState = readPluginState (saved);
    ASSERT_NE (savedState, nullptr);
    EXPECT_EQ (savedState->getStringAttribute ("folder"), loops.getFullPathName());

    // --with-loop takes the same way in.
    const auto withLoop = runHarness (home, { "--with-loop", fifo.getFullPathName(), "--seconds", "0.2", "--speed", "0" },
                                      hangLimitSeconds);
    EXPECT_EQ (withLoop.exitCode, 0) << withLoop.lines.joinIntoString ("\n");
}

TEST (MissingLoop, AStateNamingAWavWithThousandsOfChannelsFinishesAndShowsTheLoopMissing)
{
    const auto home = makeTestHome ("missing-loop-channels");
    const auto loops = home.getChildFile ("Loops");
    ASSERT_TRUE (loops.createDirectory());

    // A 44.1 kHz stereo file whose header says 12,034 channels.
    const auto source = writeClickLoop (loops, 44100.0);
    juce::MemoryBlock bytes;
    ASSERT_TRUE (source.loadFileAsData (bytes));
    const auto* data = static_cast<const char*> (bytes.getData());
    int fmt = -1;

    // The search starts after the 12 bytes of "RIFF", size and "WAVE", and goes byte by byte
    // because other chunks may come before "fmt ". The first match ends it.
    for (int i = 12; i + 4 <= static_cast<int> (bytes.getSize()) && fmt < 0; ++i)
        if (std::memcmp (data + i, "fmt ", 4) == 0)
            fmt = i;

    ASSERT_GT (fmt, 0);
    constexpr int forgedChannels = 12034;
    // The channel count sits 10 bytes into the chunk, after a 4-byte name, a 4-byte size and a
    // 2-byte format, low byte first. 12034 is 0x2F02, so 0x02 and then 0x2F are written. The rest
    // of the header still describes stereo.
    bytes[static_cast<size_t> (fmt + 10)] = static_cast<char> (forgedChannels & 0xFF);
    bytes[static_cast<size_t> (fmt + 11)] = static_cast<char> (forgedChannels >> 8);
    const auto forged = loops.getChildFile ("Forged.wav");
    ASSERT_TRUE (forged.replaceWithData (bytes.getData(), bytes.getSize()));

    const auto block = writeStateBlock (home.getChildFile ("forged.state"), stateXml (forged, {}));
    const auto run = runHarness (home, playFor (block, home.getChildFile ("saved.bin"), home.getChildFile ("out.wav")),
                                 hangLimitSeconds);
    ASSERT_EQ (run.exitCode, 0) << run.lines.joinIntoString ("\n");
    EXPECT_TRUE (logOf (home).contains ("Shown: Missing: Forged.wav"));
}
} // namespace
