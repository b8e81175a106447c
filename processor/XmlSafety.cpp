#include "processor/XmlSafety.h"

namespace XmlSafety
{
namespace
{
using Cursor = juce::String::CharPointerType;

// The characters the toolkit's reader takes into a tag or attribute name.
bool isNameCharacter (juce::juce_wchar c)
{
    if (c < 160)
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'
               || c == ':' || c == '.';

    return juce::CharacterFunctions::isLetterOrDigit (c);
}

bool startsWith (Cursor p, const char* ascii)
{
    const auto length = static_cast<int> (std::strlen (ascii));
    return juce::CharacterFunctions::compareUpTo (p, juce::CharPointer_ASCII (ascii), length) == 0;
}

// Walks a text the way the toolkit's reader would, counting element levels. It follows the reader
// step for step where the reader's way through a text is plain, and gives up (refuses) wherever
// the reader could go on in a way this walk doesn't follow: the reader carries on after many of
// its own errors, so a walk that merely skipped what it didn't understand could be led around
// nesting the reader then recurses into.
class Walk
{
public:
    Walk (const juce::String& text, int deepestNesting) : p (text.getCharPointer()), limit (deepestNesting) {}

    bool isSafe()
    {
        // Before the root the reader passes over blanks, comments and instructions, and reads
        // nothing at all when what follows is not a tag.
        bool instruction = false;

        if (! skipSpace (instruction) || *p != '<')
            return true;

        if (! isNameCharacter (p[1]))
            return false;

        for (;;)
        {
            ++p;

            while (isNameCharacter (*p))
                ++p;

            if (++depth > limit)
                return false;

            const auto tag = readAttributes();

            if (tag == Next::refused)
                return false;

            if (tag == Next::endOfReading)
                return true;

            if (tag == Next::emptyElement && --depth == 0)
                return true;

            const auto content = readContent();

            if (content != Next::startTag)
                return content == Next::endOfReading;
        }
    }

private:
    enum class Next
    {
        startTag,
        contentOfElement,
        emptyElement,
        endOfReading, // the text or the root element ends, or the reader runs out of text
        refused
    };

    // As the reader passes over blank space: blanks, comments and processing instructions. False
    // when the text ends, or a comment or instruction is never closed, where the reader stops.
    bool skipSpace (bool& instruction)
    {
        for (;;)
        {
            p.incrementToEndOfWhitespace();

            if (p.isEmpty())
                return false;

            if (*p == '<' && p[1] == '!' && p[2] == '-' && p[3] == '-')
            {
                p += 4;

                if (! skipPast ("-->"))
                    return false;

                continue;
            }

            if (*p == '<' && p[1] == '?')
            {
                p += 2;
                instruction = true;

                if (! skipPast ("?>"))
                    return false;

                continue;
            }

            return true;
        }
    }

    bool skipPast (const char* ascii)
    {
        const auto index = p.indexOf (juce::CharPointer_ASCII (ascii));

        if (index < 0)
            return false;

        p += index + static_cast<int> (std::strlen (ascii));
        return true;
    }

    // From after a start tag's name to after its ">" or "/>".
    Next readAttributes()
    {
        bool instruction = false;

        for (;;)
        {
            if (! skipSpace (instruction))
                return Next::endOfReading;

            if (*p == '/' && p[1] == '>')
            {
                p += 2;
                return Next::emptyElement;
            }

            if (*p == '>')
            {
                ++p;
                return Next::contentOfElement;
            }

            if (! isNameCharacter (*p))
                return Next::refused;

            while (isNameCharacter (*p))
                ++p;

            if (! skipSpace (instruction))
                return Next::endOfReading;

            if (*p != '=')
                return Next::refused;

            ++p;

            if (! skipSpace (instruction))
                return Next::endOfReading;

            const auto quote = *p;

            if (quote != '"' && quote != '\'')
                return Next::refused;

            ++p;

            for (;;)
            {
                const auto c = *p;

                if (c == 0)
                    return Next::endOfReading;

                if (c == quote)
                {
                    ++p;
                    break;
                }

                if (c == '&')
                {
                    if (! skipEntity())
                        return Next::refused;

                    continue;
                }

                ++p;
            }
        }
    }

    // From inside an element to the next start tag, or to where the root element ends.
    Next readContent()
    {
        for (;;)
        {
            bool instruction = false;

            if (! skipSpace (instruction))
                return Next::endOfReading;

            if (*p == '<')
            {
                if (p[1] == '/')
                {
                    if (! skipPast (">"))
                        return Next::endOfReading;

                    if (--depth == 0)
                        return Next::endOfReading;

                    continue;
                }

                if (startsWith (p, "<![CDATA["))
                {
                    p += 9;

                    if (! skipPast ("]]>"))
                        return Next::endOfReading;

                    continue;
                }

                return isNameCharacter (p[1]) ? Next::startTag : Next::refused;
            }

            // The reader goes back over what it passed to read text, stops again at the
            // instruction and never gets further.
            if (instruction)
                return Next::refused;

            for (;;)
            {
                const auto c = *p;

                if (c == 0)
                    return Next::endOfReading;

                if (c == '<')
                {
                    if (! startsWith (p, "<!--"))
                        break;

                    p += 4;

                    if (! skipPast ("-->"))
                        return Next::endOfReading;

                    continue;
                }

                if (c == '&')
                {
                    if (! skipEntity())
                        return Next::refused;

                    continue;
                }

                ++p;
            }
        }
    }

    // From an "&": the five named entities (the reader takes them in any letter case) and
    // character numbers. With no document type there is no other entity.
    bool skipEntity()
    {
        ++p;

        for (const auto* name : { "amp;", "quot;", "apos;", "lt;", "gt;" })
        {
            const auto length = static_cast<int> (std::strlen (name));

            if (p.compareIgnoreCaseUpTo (juce::CharPointer_ASCII (name), length) == 0)
            {
                p += length;
                return true;
            }
        }

        if (*p != '#')
            return false;

        ++p;
        const bool hex = *p == 'x' || *p == 'X';

        if (hex)
            ++p;

        constexpr int mostHexDigits = 8, mostDecimalDigits = 12; // as many as the reader takes
        int digits = 0;

        while (hex ? juce::CharacterFunctions::getHexDigitValue (*p) >= 0 : (*p >= '0' && *p <= '9'))
        {
            ++p;
            ++digits;
        }

        if (digits == 0 || digits > (hex ? mostHexDigits : mostDecimalDigits) || *p != ';')
            return false;

        ++p;
        return true;
    }

    Cursor p;
    const int limit;
    int depth = 0;
};
} // namespace

bool isSafeToParse (const juce::String& text, int deepestNesting)
{
    if (text.containsIgnoreCase ("<!DOCTYPE") || text.containsIgnoreCase ("<!ENTITY"))
        return false;

    return Walk (text, deepestNesting).isSafe();
}

std::unique_ptr<juce::XmlElement> parse (const juce::String& text, int deepestNesting)
{
    if (! isSafeToParse (text, deepestNesting))
        return nullptr;

    return juce::parseXML (text);
}
} // namespace XmlSafety
