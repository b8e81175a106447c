// The shared settings file as users and other host processes leave it: one that can't be read is
// kept aside, never emptied by the next write, and two processes writing keep each other's keys.

#include "ProcessorTestSupport.h"

#include "processor/SettingsFile.h"

#include <cstdlib>

namespace
{
// Drives SettingsFile against real files in the test's own settings folder. The fixture's helpers
// plant raw bytes where the settings belong, the next access decides what happens to them, and the
// bytes on disk are then compared. The last test starts this same executable twice as child
// processes, hands each a key prefix and a home by environment variable, and reads the shared file
// once both have ended.
const char* const entityBomb = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><!DOCTYPE QUORBLIX [ <!ENTITY a \"&&&b;\" > "
                               "<!ENTITY b \"&&&&&&&a;\" > ]><QUORBLIX loopName=\"&b;\"/>";

class SettingsFileTest : public ProcessorTest
{
protected:
    static juce::File settings() { return SettingsFile::getSettingsFileLocation(); }
    static juce::File beside (const juce::String& name) { return settings().getSiblingFile (name); }

    // Returns void because the ASSERT macros leave the function they stand in; a failure here ends
    // the helper, not the test that called it.
    static void writeBytes (const juce::File& file, const juce::String& text)
    {
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (file.replaceWithData (text.toRawUTF8(), text.getNumBytesAsUTF8()));
    }

    // A missing file gives the marker text, so it can't be mistaken for an empty one.
    static juce::String bytesOf (const juce::File& file)
    {
        juce::MemoryBlock bytes;
        return file.loadFileAsData (bytes) ? bytes.toString() : juce::String ("(unreadable)");
    }
};

TEST_F (SettingsFileTest, AFileThatCantBeReadIsKeptAsideWithItsBytesAndTheSettingsStartAfresh)
{
    // Built as XML, so the writer escapes the value: x=1&y=2 is stored as x=1&amp;y=2. The file
    // itself is well formed, and only the value inside it differs from case to case.
    const auto valueElement = [] (const juce::String& value)
    {
        juce::XmlElement root ("PROPERTIES");
        auto* entry = root.createNewChildElement ("VALUE");
        entry->setAttribute ("name", "updateList");
        entry->setAttribute ("val", value);
        return root.toString();
    };

    const struct
    {
        const char* what;
        juce::String text;
        bool write; // the next access writes, or only reads
    } cases[] = {
        { "a stray ampersand in a hand-made entry",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"updateList\" val=\"https://a.example/list?x=1&y=2\"/>\n"
          "  <VALUE name=\"dark\" val=\"1\"/>\n</PROPERTIES>\n",
          true },
        { "a declared entity", entityBomb, true },
        { "a declared entity, read by an editor", entityBomb, false },
        { "a value the toolkit's writer would read as a declared entity", valueElement (entityBomb), true },
        { "a value the toolkit's writer would read as deep nesting", valueElement (juce::String::repeatedString ("<a>", 100000)), true },
        { "the toolkit's binary form", "PROP\x01\x00\x00\x00", true },
        { "another root", "<OTHER><VALUE name=\"dark\" val=\"1\"/></OTHER>", false },
    };

    for (const auto& test : cases)
    {
        SCOPED_TRACE (test.what);
        // Without this the file kept by the case before would still hold the plain name, and this
        // one would be numbered.
        LogWriter::getMakerDataFolder().deleteRecursively();
        writeBytes (settings(), test.text);
        // Taken before the first access, which moves the file away.
        const auto bytes = bytesOf (settings());

        if (test.write)
            SettingsFile::setTipsSetting (false);
        else
            EXPECT_FALSE (SettingsFile::getDarkSetting());

        const auto aside = beside ("QUORBLIX.settings.unreadable");
        EXPECT_EQ (bytesOf (aside), bytes);
        EXPECT_TRUE (readLogTexts().contains ("Can't read the settings file; it is kept as QUORBLIX.settings.unreadable"));

        // Moved once: the fresh file is written and read as any other.
        SettingsFile::setDarkSetting (true);
        EXPECT_TRUE (SettingsFile::getDarkSetting());
        // Where the first access wrote, tips=false must have outlived the later write of the dark
        // setting; where it only read, tips still has its default, true.
        EXPECT_EQ (SettingsFile::getTipsSetting(), ! test.write);
        EXPECT_EQ (bytesOf (aside), bytes);
        // A second move would find the plain name taken and use this one.
        EXPECT_FALSE (beside ("QUORBLIX.settings (2).unreadable").exists());
    }

    // A file the user wrote by hand that reads is left as it is, and kept by the next write.
    LogWriter::getMakerDataFolder().deleteRecursively();
    writeBytes (settings(), valueElement ("https://a.example/list?x=1&y=2"));
    SettingsFile::setDarkSetting (true);
    EXPECT_EQ (SettingsFile::readSetting ("updateList", {}), "https://a.example/list?x=1&y=2");
    EXPECT_FALSE (beside ("QUORBLIX.settings.unreadable").exists());
}

TEST_F (SettingsFileTest, ATakenNameBesideItIsNumberedAndLeftAlone)
{
    writeBytes (beside ("QUORBLIX.settings.unreadable"), "first");
    writeBytes (beside ("QUORBLIX.settings (2).unreadable"), "second");
    writeBytes (settings(), entityBomb);

    SettingsFile::setDarkSetting (true);

    // The three contents differ, so a file overwritten or swapped with another shows. With the
    // plain name and (2) taken, the next free number is 3.
    EXPECT_EQ (bytesOf (beside ("QUORBLIX.settings.unreadable")), "first");
    EXPECT_EQ (bytesOf (beside ("QUORBLIX.settings (2).unreadable")), "second");
    EXPECT_EQ (bytesOf (beside ("QUORBLIX.settings (3).unreadable")), entityBomb);
    EXPECT_TRUE (readLogTexts().contains ("Can't read the settings file; it is kept as QUORBLIX.settings (3).unreadable"));
    EXPECT_TRUE (SettingsFile::getDarkSetting());
}

TEST_F (SettingsFileTest, AValueTheToolkitsWriterWouldChokeOnIsNotStored)
{
    SettingsFile::writeSetting ("updateList", entityBomb);
    SettingsFile::setDarkSetting (true);

    // Getting the fallback back shows that the key is absent, not stored empty.
    EXPECT_EQ (SettingsFile::readSetting ("updateList", "none"), "none");
    EXPECT_TRUE (SettingsFile::getDarkSetting());
}

constexpr const char* writerKeyVariable = "QUORBLIX_SETTINGS_WRITER_KEY";
constexpr const char* writerHomeVariable = "QUORBLIX_SETTINGS_WRITER_HOME";
constexpr int writesPerProcess = 150;

// Not a test of its own: run as a child process by the test below, in its settings file.
TEST (SettingsFileWriter, DISABLED_WritesItsOwnKeys)
{
    const auto prefix = juce::SystemStats::getEnvironmentVariable (writerKeyVariable, {});
    // Stops a run without the prefix before it reaches HOME or any settings.
    ASSERT_TRUE (prefix.isNotEmpty());
    // Must come before the toolkit starts and before the first settings access, as the settings
    // path follows from HOME.
    setenv ("HOME", juce::SystemStats::getEnvironmentVariable (writerHomeVariable, {}).toRawUTF8(), 1);
    const juce::ScopedJuceInitialiser_GUI toolkit;

    for (int i = 0; i < writesPerProcess; ++i)
        SettingsFile::writeSetting (prefix + juce::String (i), "1");
}

TEST_F (SettingsFileTest, TwoHostProcessesWritingAtOnceKeepEachOthersKeys)
{
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    // HOME is all that leads the children to this file; settings outside it would have them write
    // somewhere else.
    ASSERT_TRUE (settings().isAChildOf (home));

    // A quote inside the text closes the quoting, adds an escaped quote and opens it again: it's
    // becomes 'it'\''s'.
    const auto quoted = [] (const juce::String& text)
    { return "'" + text.replace ("'", "'\\''") + "'"; };
    const auto writer = [&] (const char* prefix)
    {
        // The filter names the one test, or each child would run the whole suite and start
        // children itself; the other flag is needed because its name starts with DISABLED_.
        return juce::String ("env ") + writerKeyVariable + "=" + prefix + " " + writerHomeVariable + "=" + quoted (home.getFullPathName()) + " "
               + quoted (self) + " --gtest_also_run_disabled_tests --gtest_filter=SettingsFileWriter.DISABLED_WritesItsOwnKeys"
               + " > /dev/null 2>&1";
    };

    // Both start together and write their keys in turns that overlap.
    const auto both = writer ("a") + " & a=$!; " + writer ("b") + " & b=$!; wait $a && wait $b";
    // Waiting for each process by its number yields that process's exit code, so the result is 0
    // only when both writers passed.
    ASSERT_EQ (std::system (both.toRawUTF8()), 0) << both;

    const auto file = SettingsFile::openSettingsFile();
    // Collects the missing ones among a0 to a149 and b0 to b149, so that one failure names them
    // all.
    juce::StringArray lost;

    for (const auto* prefix : { "a", "b" })
        for (int i = 0; i < writesPerProcess; ++i)
            if (file->getValue (prefix + juce::String (i)) != "1")
                lost.add (prefix + juce::String (i));

    EXPECT_EQ (lost, juce::StringArray()) << lost.size() << " keys lost: " << lost.joinIntoString (" ");
}
} // namespace
