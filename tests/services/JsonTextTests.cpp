/*
 * Tests JsonText in both directions: the text it writes and the text it agrees to parse. The
 * writing tests check escape() alone, read whole documents back through juce::JSON, and compare
 * both layouts with the toolkit's own output. The parsing test runs one table through
 * isNestedDeeperThan() and parse(), so the depth verdict and the refusal have to agree case by
 * case.
 */
#include "ServiceTestSupport.h"
#include "processor/LogWriter.h"
#include "services/JsonText.h"

#include <gtest/gtest.h>

namespace
{
// Every form of value the toolkit's writer knows, in plain ASCII, where the two writers must
// agree byte for byte.
juce::var makeMixedDocument()
{
    juce::Array<juce::var> list { 1, 2.5, "three", juce::var(), true };
    juce::Array<juce::var> empty;

    // The timestamp needs the 64-bit cast: 1766790000123 is far above 2147483647, the largest
    // 32-bit int. The empty array and the empty object are here because a writer may lay them out
    // differently from filled ones.
    return makeObject ({ { "checked", (juce::int64) 1766790000123 },
                         { "entry", makeObject ({ { "version", "1.0.1" }, { "url", "https://example.invalid/q" } }) },
                         { "list", list },
                         { "none", empty },
                         { "nothing", makeObject ({}) },
                         { "flag", false },
                         { "missing", juce::var() } });
}
} // namespace

TEST (JsonText, EscapesOnlyWhatJsonNeeds)
{
    const struct
    {
        const char* name;
        juce::String text;
        juce::String escaped;
    } cases[] = {
        { "bell", juce::String::charToString (7), "\\u0007" },
        { "unit separator", juce::String::charToString (0x1f), "\\u001f" },
        { "quote and backslash", "a\"b\\c", "a\\\"b\\\\c" },
        { "named controls", "\b\f\n\r\t", "\\b\\f\\n\\r\\t" },
        { "delete and non-ASCII stay as they are", juce::String::fromUTF8 ("\x7f\xc3\xa9\xe2\x96\xb8"), juce::String::fromUTF8 ("\x7f\xc3\xa9\xe2\x96\xb8") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (JsonText::escape (c.text), c.escaped);
    }
}

TEST (JsonText, EveryControlCharacterReadsBackInBothForms)
{
    juce::String text;

    // Starts at 1 because a zero character would end the juce::String.
    for (juce::juce_wchar c = 1; c < 0x20; ++c)
        text += juce::String::charToString (c);

    text += juce::String::fromUTF8 ("\"\\ end \xc3\xa9");
    const auto document = makeObject ({ { "notes", text } });

    for (const auto& written : { JsonText::toOneLine (document), JsonText::toMultiLine (document) })
    {
        juce::var parsed;
        ASSERT_TRUE (juce::JSON::parse (written, parsed).wasOk()) << written;
        EXPECT_EQ (parsed.getProperty ("notes", {}).toString(), text);
    }
}

TEST (JsonText, LaysOutLikeTheToolkit)
{
    const auto document = makeMixedDocument();

    const auto oneLine = JsonText::toOneLine (document);
    const auto multiLine = JsonText::toMultiLine (document);

    EXPECT_EQ (oneLine, juce::JSON::toString (document, true));
    EXPECT_FALSE (oneLine.containsAnyOf ("\r\n"));

    // The toolkit's text goes through withCrLfLineEnds() first, so line ends can't cause a
    // mismatch, while any difference in indents, spaces or order still does.
    EXPECT_EQ (multiLine, LogWriter::withCrLfLineEnds (juce::JSON::toString (document, false)));
    EXPECT_TRUE (multiLine.contains ("\r\n"));
    EXPECT_FALSE (hasLoneLineFeed (multiLine));
}

namespace
{
// Opens depth brackets and closes them all again: nested (3) gives "[[[]]]", which is three levels
// deep.
juce::String nested (int depth, const char* open = "[", const char* close = "]")
{
    return juce::String::repeatedString (open, depth) + juce::String::repeatedString (close, depth);
}
} // namespace

TEST (JsonText, RefusesOnlyWhatIsNestedTooDeepCountingRealBracketsOnly)
{
    const auto limit = JsonText::maxNestingDepth;
    const auto deep = nested (limit + 1);

    // Most cases are built from the limit and follow it if it changes, but some lengths are fixed.
    // The case with closing brackets in a string reaches 40 + 30 = 70 levels, so it needs a limit
    // below 70. If the 40 brackets inside the string were counted, the depth would fall back to 0
    // and peak at 40. The "shallow again" case peaks at 1 + (limit - 1), exactly the limit,
    // although it opens almost twice as many brackets in all.
    const struct
    {
        const char* name;
        juce::String text;
        bool tooDeep;
    } cases[] = {
        { "arrays at the limit", nested (limit), false },
        { "arrays one past it", deep, true },
        { "objects one past it", juce::String::repeatedString ("{\"a\":", limit + 1) + "1" + juce::String::repeatedString ("}", limit + 1), true },
        { "100,000 levels, never closed", juce::String::repeatedString ("[", 100000), true },
        { "brackets inside a string", "{\"notes\":\"" + juce::String::repeatedString ("[{", 200) + "\"}", false },
        { "an escaped quote keeps the string open", "[\"\\\"" + juce::String::repeatedString ("[", 200) + "\"]", false },
        { "an escaped backslash lets the string end", "[\"\\\\\"," + deep + "]", true },
        { "a single-quoted value holding a double quote", "['\"'," + deep + "]", true },
        { "closing brackets in a string don't undo the depth", juce::String::repeatedString ("[", 40) + "\"" + juce::String::repeatedString ("]", 40) + "\"," + nested (30), true },
        { "deep, then closed, then shallow again", "[" + nested (limit - 1) + "," + nested (limit - 1) + "]", false },
        // The toolkit's parser takes whatever follows a minus sign (and its spaces) as a digit.
        { "a closing bracket taken as a negative number's digit", juce::String::repeatedString ("[-],", limit + 1), true },
        { "a quote taken as a negative number's digit", "[- \"," + deep + "]", true },
        { "a minus sign at the very end", "[1,-", true },
        { "negative numbers", "[-1,-2.5e-3,{\"a\":-7}]", false },
        // Bytes that aren't UTF-8 reach the parser as they came: it takes a broken lead byte as one
        // character, and the bytes after it as their own.
        { "a broken lead byte as a negative number's digit", juce::String::repeatedString (juce::String::fromUTF8 ("[-\xe0,", 4), limit + 1), true },
        { "a broken lead byte escaped in a string", juce::String::fromUTF8 ("[\"\\\xe0\",", 6) + deep + "]", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (JsonText::isNestedDeeperThan (c.text, limit), c.tooDeep);

        // What is refused never reaches the toolkit's parser; the rest parses as it would there.
        const auto parsed = JsonText::parse (c.text);

        // A refusal shows up as a void var. Accepted documents are compared as one-line text,
        // because juce::var compares objects by pointer and two separately parsed trees would
        // differ.
        if (c.tooDeep)
            EXPECT_TRUE (parsed.isVoid());
        else
            EXPECT_EQ (JsonText::toOneLine (parsed), JsonText::toOneLine (juce::JSON::parse (c.text)));
    }
}
