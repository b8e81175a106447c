// Crafted XML through the built VST3 binary, where a shared project, preset folder or settings
// file brings it: each is refused, and the host goes on with a plug-in that loads and plays.

#include "EditorRunner.h"
#include "HarnessRunner.h"
#include "SongFixtures.h"

#include <gtest/gtest.h>

namespace
{
constexpr int hangLimitSeconds = 120;

// The crafted text that ran the host's stack out wherever it was read.
const char* const entityBomb = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><!DOCTYPE QUORBLIX [ <!ENTITY a \"&&&b;\" > "
                               "<!ENTITY b \"&&&&&&&a;\" > ]><QUORBLIX loopName=\"&b;\"/>";

// Closing tags inside a comment, which a count of every "</" takes off the nesting after it.
juce::String commentHiddenNesting()
{
    return "<QUORBLIX><!--" + juce::String::repeatedString ("</", 300000) + "-->" + juce::String::repeatedString ("<a>", 300008);
}

juce::MemoryBlock binaryXmlBlock (const juce::String& text)
{
    juce::MemoryOutputStream out;
    out.write ("VC2!", 4);
    out.writeInt (static_cast<int> (text.getNumBytesAsUTF8()));
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    out.writeByte (0);
    return out.getMemoryBlock();
}

// The plug-in's state block as a host keeps it: the toolkit's host holds the component's bytes in
// base64 under "IComponent", so the harness hands them to the plug-in without reading them itself.
juce::File writeHostedState (const juce::File& file, const juce::String& text)
{
    juce::XmlElement hosted ("VST3PluginState");
    hosted.createNewChildElement ("IComponent")->addTextElement (binaryXmlBlock (text).toBase64Encoding());
    const auto block = binaryXmlBlock (hosted.toString (juce::XmlElement::TextFormat().singleLine()));
    file.replaceWithData (block.getData(), block.getSize());
    return file;
}

juce::File makerFolder (const juce::File& home)
{
    return home.getChildFile (".config/Pelmarine");
}

juce::StringArray logTexts (const juce::File& home, const char* logName = "QUORBLIX.log")
{
    juce::StringArray lines;
    lines.addLines (makerFolder (home).getChildFile ("Logs").getChildFile (logName).loadFileAsString());
    lines.removeEmptyStrings();

    for (auto& line : lines)
        line = line.substring (21).trimCharactersAtEnd ("\r");

    return lines;
}

// Plays a starter loop after whatever the run brought, so the output shows the instance still plays.
void expectPlaysOn (const HarnessRun& run, const juce::File& out)
{
    ASSERT_EQ (run.exitCode, 0) << run.lines.joinIntoString ("\n");
    const auto audio = readOutput (out);
    ASSERT_EQ (audio.getNumSamples(), 48000);

    for (int channel = 0; channel < audio.getNumChannels(); ++channel)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (audio.getSample (channel, i)));

    EXPECT_GT (audio.getMagnitude (0, audio.getNumSamples()), 0.05f) << "the loop plays";
}

juce::StringArray playArgs (const juce::File& out)
{
    return { "--with-loop", "starter:0", "--seconds", "1", "--speed", "0", "--out", out.getFullPathName() };
}

const struct
{
    const char* what;
    juce::String text;
} craftedTexts[] = {
    { "the entity text", entityBomb },
    { "nesting hidden behind a comment", commentHiddenNesting() },
};

TEST (CraftedXml, AStateOfCraftedXmlIsRefusedAndThePlugInPlaysOn)
{
    for (const auto& crafted : craftedTexts)
    {
        SCOPED_TRACE (crafted.what);
        const auto home = makeTestHome ("crafted-xml-state");
        const auto state = writeHostedState (home.getChildFile ("crafted.state"), crafted.text);
        const auto out = home.getChildFile ("out.wav");

        juce::StringArray args { "--state-in", state.getFullPathName() };
        args.addArray (playArgs (out));
        const auto run = runHarness (home, args, hangLimitSeconds);

        expectPlaysOn (run, out);
        EXPECT_TRUE (run.lines.contains ("restored state from " + state.getFullPathName() + " ("
                                         + juce::String (state.getSize()) + " bytes)"));
        EXPECT_TRUE (logTexts (home).contains ("---- QUORBLIX 1.0.0 opened"));
    }
}

TEST (CraftedXml, ASavedDefaultOfCraftedXmlIsSkippedWithOneLogLine)
{
    for (const auto& crafted : craftedTexts)
    {
        SCOPED_TRACE (crafted.what);
        const auto home = makeTestHome ("crafted-xml-default");
        const auto folder = home.getChildFile ("Music/QUORBLIX Presets/.Default");
        ASSERT_TRUE (folder.createDirectory());
        ASSERT_TRUE (folder.getChildFile (".Default.quorblix").replaceWithText (crafted.text));
        const auto out = home.getChildFile ("out.wav");

        const auto run = runHarness (home, playArgs (out), hangLimitSeconds);

        expectPlaysOn (run, out);
        const auto texts = logTexts (home);
        // The toolkit's host makes more than one instance: each opens with the one line.
        int opened = 0, skipped = 0;

        for (int i = 0; i < texts.size(); ++i)
        {
            if (texts[i] == "---- QUORBLIX 1.0.0 opened")
            {
                ++opened;
                EXPECT_EQ (texts[i - 1], "Can't read the saved default") << texts.joinIntoString ("\n");
            }

            skipped += texts[i] == "Can't read the saved default" ? 1 : 0;
        }

        EXPECT_GT (opened, 0);
        EXPECT_EQ (skipped, opened);

        for (const auto& text : texts)
            EXPECT_FALSE (text.startsWith ("Shown: ") || text.startsWith ("Loaded preset")) << text;
    }
}

TEST (CraftedXml, ASettingsFileOfCraftedXmlIsKeptAsideWhenAnEditorOpens)
{
    const struct
    {
        juce::File bundle;
        const char* design;
        const char* log;
    } editions[] = {
        { vst3Bundle(), "848x656", "QUORBLIX.log" },
        { liteVst3Bundle(), "440x440", "QUORBLIX LITE.log" },
    };

    for (const auto& edition : editions)
    {
        SCOPED_TRACE (edition.log);
        const auto home = makeTestHome ("crafted-xml-settings");
        const auto settings = makerFolder (home).getChildFile ("QUORBLIX.settings");
        ASSERT_TRUE (settings.getParentDirectory().createDirectory());
        ASSERT_TRUE (settings.replaceWithText (entityBomb));

        const auto run = runEditorOn (edition.bundle, home, "wait 500\n", { "--drums", "2", "--design", edition.design });

        expectCleanRun (run);
        EXPECT_EQ (settings.getSiblingFile ("QUORBLIX.settings.unreadable").loadFileAsString(), entityBomb);
        EXPECT_TRUE (logTexts (home, edition.log).contains ("Can't read the settings file; it is kept as QUORBLIX.settings.unreadable"));
    }
}
} // namespace
