// The look over every XML text before the toolkit's reader is given it: declared entities, which
// the reader expands without a limit, nesting hidden from a naive count, and the one text the
// reader never gets past, are refused; every text the plug-in itself writes passes.

#include "StateFixtures.h"

#include "processor/PresetFolders.h"
#include "processor/XmlSafety.h"
#include "support/Watchdog.h"

#include <gtest/gtest.h>

namespace
{
// Checks XmlSafety from two sides: hand-made texts with a known verdict, and random ones held
// against what the toolkit's reader makes of them. A text goes through isSafeToParse with a
// nesting limit, and any tree read from it is measured by depthOf. Further tests take the
// plug-in's own state through the same check and load crafted presets through the processor, which
// must keep its loop and parameters.
constexpr int limit = 16;

// The crafted text that ran the host's stack out wherever it was read.
const char* const entityBomb = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><!DOCTYPE QUORBLIX [ <!ENTITY a \"&&&b;\" > "
                               "<!ENTITY b \"&&&&&&&a;\" > ]><QUORBLIX loopName=\"&b;\"/>";

// Properly closed, so the depth is exactly the number of levels: nested (2, "x") is
// <a><a>x</a></a>. Put inside a <Q> it counts one more.
juce::String nested (int levels, const juce::String& inside = {})
{
    return juce::String::repeatedString ("<a>", levels) + inside + juce::String::repeatedString ("</a>", levels);
}

// Counts the element itself as 1 and skips text, so <Q><a>t</a></Q> gives 2. It recurses once per
// level, so it is meant for trees the check has already bounded.
int depthOf (const juce::XmlElement& element)
{
    int deepest = 0;

    for (const auto* child : element.getChildIterator())
        if (! child->isTextElement())
            deepest = std::max (deepest, depthOf (*child));

    return deepest + 1;
}

TEST (XmlSafety, RefusesDeclarationsAndHiddenNestingAndPassesWhatTheReaderReadsPlainly)
{
    // A count that takes every closing tag off, even in a comment, would reach 1 - 3000 + 3008 = 9
    // and pass under the limit of 16, while the real depth is 3009.
    const auto hiddenClosers = "<QUORBLIX><!--" + juce::String::repeatedString ("</", 3000) + "-->" + nested (3008) + "</QUORBLIX>";

    const struct
    {
        const char* what;
        juce::String text;
        // The verdict of the check, not of the reader: true doesn't promise a tree, and false also
        // covers short texts such as a lone document type or a stray ampersand.
        bool safe;
    } cases[] = {
        { "the entity text", entityBomb, false },
        { "a document type in upper case", "<!DOCTYPE QUORBLIX><QUORBLIX/>", false },
        { "a document type in lower case", "<!doctype QUORBLIX><QUORBLIX/>", false },
        { "a document type in mixed case after a comment", "<!-- x --><!DocType QUORBLIX SYSTEM \"/dev/zero\"><QUORBLIX/>", false },
        { "an entity declaration on its own", "<QUORBLIX><!ENTITY a \"b\"></QUORBLIX>", false },
        { "a comment holding closing tags before deep nesting", hiddenClosers, false },
        { "CDATA holding closing tags before deep nesting",
          "<Q><![CDATA[" + juce::String::repeatedString ("</a>", 40) + "]]>" + nested (20) + "</Q>", false },
        { "an instruction holding closing tags before deep nesting",
          "<Q><?p " + juce::String::repeatedString ("</", 40) + "?>" + nested (20) + "</Q>", false },
        { "a quote inside a comment inside a tag", "<Q a=\"1\" <!-- \" --> >" + nested (20) + "</Q>", false },
        { "a comment holding closing tags before shallow nesting",
          "<Q><!--" + juce::String::repeatedString ("</", 3000) + "-->" + nested (10) + "</Q>", true },
        { "CDATA and comments holding start tags", "<Q><![CDATA[" + nested (40) + "]]><!--" + nested (40) + "--></Q>", true },
        { "quoted start tags", "<Q a=\"" + nested (40) + "\" b='<a><a>'/>", true },
        { "an instruction before an element", "<?xml version=\"1.0\"?><Q><?p x?><a/></Q>", true },
        { "an instruction before text, which the reader never gets past", "<Q><?p?>text</Q>", false },
        { "an instruction before a character", "<Q>x<?p?>&amp;</Q>", false },
        { "an entity no document declared", "<Q a=\"&b;\"/>", false },
        { "a stray ampersand", "<Q a=\"R&B\"/>", false },
        { "the named entities and character numbers", "<Q a=\"&amp;&LT;&gt;&quot;&apos;&#65;&#x42;\">&amp;&#10;</Q>", true },
        { "an attribute without quotes", "<Q a=1>" + nested (20) + "</Q>", false },
        { "a tag opened with a blank", "<Q>< a>" + nested (20) + "</Q>", false },
        { "a text that starts with no tag", "QUORBLIX chaos=90 " + nested (40), true },
        { "a folder path", "/home/me/<Loops>", true },
        { "levels up to the limit", nested (limit), true },
        { "one level past the limit", nested (limit + 1), false },
        { "levels up to the limit in empty tags", juce::String::repeatedString ("<a>", limit - 1) + "<b/>", true },
        { "one level past the limit in empty tags", juce::String::repeatedString ("<a>", limit) + "<b/>", false },
        { "deep nesting after the root has ended", "<Q/>" + nested (40), true },
    };

    // Spans the whole loop, because a text the reader never gets past would hang the run instead
    // of failing it.
    const Watchdog watchdog ("the XML cases", std::chrono::seconds (60));

    for (const auto& test : cases)
    {
        SCOPED_TRACE (test.what);
        EXPECT_EQ (XmlSafety::isSafeToParse (test.text, limit), test.safe);

        if (test.safe)
        {
            // What passes is what the reader then reads: never deeper than the count.
            if (const auto xml = XmlSafety::parse (test.text, limit))
            {
                // Reached only when there is a tree; a text such as the folder path may pass the
                // check and still yield none.
                EXPECT_LE (depthOf (*xml), limit);
            }
        }
        else
        {
            // parse has to make the same check itself, so a caller that goes straight to it is
            // covered too.
            EXPECT_EQ (XmlSafety::parse (test.text, limit), nullptr);
        }
    }
}

TEST (XmlSafety, EveryStateAndPresetThePlugInWritesIsRead)
{
    QuorblixProcessor processor;
    processor.loadStarterLoop (2);
    processor.heartbeat();
    processor.toggleTolmStar (0);

    auto tree = processor.buildStateTree (true);
    // Packs in the marks the check refuses when they stand bare. The writer escapes them, & as
    // &amp; and < as &lt;, so the check must not take the name for a declaration or a tag.
    tree.setProperty ("loopName", "R&B <Loop> \"quoted\" 'and' <!DOCTYPE> <!-- --> ]]> <?p?>", nullptr);
    const auto xml = tree.createXml();
    ASSERT_NE (xml, nullptr);

    // The two layouts differ in the blanks and line breaks between tags, which must change neither
    // the verdict nor the content.
    const juce::String texts[] = {
        xml->toString (juce::XmlElement::TextFormat().singleLine()), // as a state block holds it
        xml->toString(),                                             // as a preset file holds it
    };

    for (const auto& text : texts)
    {
        ASSERT_TRUE (XmlSafety::isSafeToParse (text, limit)) << text;
        const auto read = XmlSafety::parse (text, limit);
        ASSERT_NE (read, nullptr);
        // With false the order of the attributes counts as well.
        EXPECT_TRUE (read->isEquivalentTo (xml.get(), false));
    }
}

class CraftedPreset : public LoopFileTest
{
};

// A preset folder someone shared: read as a preset that can't be read, whatever it was made to do.
TEST_F (CraftedPreset, IsRefusedAsAPresetThatCantBeRead)
{
    QuorblixProcessor processor;
    processor.loadStarterLoop (1);
    processor.setParameterValue (ParameterIds::chaos, 40.0f);
    // Kept for comparison: a refused preset must leave both the loop and chaos = 40 as they were.
    const auto loop = processor.getLoop();
    const auto folder = PresetFolders::getPresetsFolder().getChildFile ("Shared");
    ASSERT_TRUE (folder.createDirectory());

    // In the second text a naive count gives 1 - 300000 + 300008 = 9. The third names another
    // starter loop than the one loaded, so a partly applied preset would show.
    const juce::String texts[] = {
        entityBomb,
        "<QUORBLIX><!--" + juce::String::repeatedString ("</", 300000) + "-->" + juce::String::repeatedString ("<a>", 300008),
        "<QUORBLIX loop=\"starter:3\"><?p?>text</QUORBLIX>",
    };

    for (const auto& text : texts)
    {
        // Cut to 60 characters, since the second text has about 1.5 million.
        SCOPED_TRACE (text.substring (0, 60));
        ASSERT_TRUE (PresetFolders::getPresetPath (folder).replaceWithText (text));
        // Cleared each round, or the message left by the round before would satisfy the check
        // below.
        processor.setStatusText ({});

        EXPECT_FALSE (processor.loadPreset (folder));
        EXPECT_EQ (processor.getStatusText(), "Can't read preset Shared");
        EXPECT_EQ (processor.getLoop(), loop);
        EXPECT_FLOAT_EQ (processor.getRawValue (ParameterIds::chaos), 40.0f);
    }
}

// Random texts made of the pieces the reader treats specially: whatever passes, the reader reads
// in time and never deeper than the limit. The toolkit's reader is what the count must agree with.
TEST (XmlSafety, NothingThatPassesReadsDeeperThanTheLimit)
{
    // Openers and closers are separate pieces, so comments, CDATA, quotes and tags are left open
    // or cross each other in ways the fixed cases don't list.
    const char* const pieces[] = { "<a>", "</a>", "<b/>", "<a x=\"", "\"", "'", ">", "<!--", "-->", "<![CDATA[", "]]>",
                                   "<?p", "?>", "&amp;", "&", ";", "=", " ", "t", "<", "/>", "<!", "<c y='" };
    // Low enough that texts of at most 39 pieces often go past it.
    constexpr int smallLimit = 4;
    // The fixed seed gives the same texts on every run, so a failure can be repeated.
    juce::Random random (0x3a1f);
    int passed = 0, read = 0;

    const Watchdog watchdog ("random XML texts", std::chrono::seconds (120));

    for (int i = 0; i < 40000; ++i)
    {
        // Begins with a tag because a text without one passes unread. It takes one level, leaving
        // three for the pieces.
        juce::String text ("<Q>");

        for (int n = random.nextInt (40); --n >= 0;)
            text << pieces[random.nextInt (static_cast<int> (std::size (pieces)))];

        if (! XmlSafety::isSafeToParse (text, smallLimit))
            continue;

        ++passed;

        // Goes to the toolkit's reader directly, so nothing but the verdict above stands between
        // the text and the reader.
        if (const auto xml = juce::parseXML (text))
        {
            ++read;
            ASSERT_LE (depthOf (*xml), smallLimit) << text;
        }
    }

    // Keeps the test from passing emptily: if the check refused everything, the loop would never
    // compare a depth.
    EXPECT_GT (read, 1000) << "the pieces make texts the reader can read (" << passed << " passed)";
}
} // namespace
