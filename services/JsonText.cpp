#include "services/JsonText.h"

#include <cmath>

namespace JsonText
{
namespace
{
constexpr int indentSpaces = 2;
constexpr const char* lineEnd = "\r\n";

// Works on the UTF-8 bytes: every character that needs escaping is a single byte below 0x80,
// and runs of other bytes are copied whole (a report carries a log of up to a mebibyte).
void writeEscaped (juce::MemoryOutputStream& out, const juce::String& text)
{
    const auto* bytes = text.toRawUTF8();
    size_t runStart = 0;
    size_t i = 0;

    const auto flushRun = [&]
    {
        if (i > runStart)
            out.write (bytes + runStart, i - runStart);
    };

    for (; bytes[i] != 0; ++i)
    {
        // Unsigned, because with a signed char the bytes of multi-byte characters would be
        // negative and fall under the 0x20 test.
        const auto c = static_cast<unsigned char> (bytes[i]);

        if (c >= 0x20 && c != '"' && c != '\\')
            continue;

        flushRun();
        // The next run starts past the escaped byte, which is written in its escaped form below.
        runStart = i + 1;

        switch (c)
        {
            case '"':
                out << "\\\"";
                break;
            case '\\':
                out << "\\\\";
                break;
            case '\b':
                out << "\\b";
                break;
            case '\f':
                out << "\\f";
                break;
            case '\n':
                out << "\\n";
                break;
            case '\r':
                out << "\\r";
                break;
            case '\t':
                out << "\\t";
                break;
            default:
                out << "\\u" << juce::String::toHexString ((int) c).paddedLeft ('0', 4);
                break;
        }
    }

    // Writes the run still open when the text ends; a text with nothing to escape is written here
    // in one piece.
    flushRun();
}

void writeQuoted (juce::MemoryOutputStream& out, const juce::String& text)
{
    out << '"';
    writeEscaped (out, text);
    out << '"';
}

void writeSpaces (juce::MemoryOutputStream& out, int count)
{
    out.writeRepeatedByte (' ', (size_t) count);
}

void writeValue (juce::MemoryOutputStream& out, const juce::var& value, int indent, bool oneLine);

// Arrays and objects share one layout: the items, separated by ", " on one line, or one per
// line indented a level deeper than the brackets. As in the toolkit's writer, an empty object
// still breaks its line and an empty array does not.
template <typename WriteItem>
void writeItems (juce::MemoryOutputStream& out, char open, char close, int count, int indent, bool oneLine, WriteItem&& writeItem)
{
    const bool breakLines = ! oneLine && (count > 0 || open == '{');
    out << open;

    if (breakLines)
        out << lineEnd;

    for (int i = 0; i < count; ++i)
    {
        if (breakLines)
            writeSpaces (out, indent + indentSpaces);

        writeItem (i);

        // The last item gets no comma. In the multi-line form the line end follows the comma, so
        // no space is left at the end of a line.
        if (i < count - 1)
            out << (oneLine ? ", " : ",");

        if (breakLines)
            out << lineEnd;
    }

    if (breakLines)
        writeSpaces (out, indent);

    out << close;
}

// Recurses once per nesting level, so the value must not contain itself.
void writeValue (juce::MemoryOutputStream& out, const juce::var& value, int indent, bool oneLine)
{
    if (value.isString())
    {
        writeQuoted (out, value.toString());
    }
    else if (value.isVoid())
    {
        out << "null";
    }
    else if (value.isUndefined())
    {
        out << "undefined";
    }
    else if (value.isBool())
    {
        out << (static_cast<bool> (value) ? "true" : "false");
    }
    else if (value.isDouble())
    {
        // JSON has no notation for NaN or infinity, so such a number is written as null.
        out << (std::isfinite (static_cast<double> (value)) ? value.toString() : juce::String ("null"));
    }
    else if (const auto* array = value.getArray())
    {
        // The deeper indent passed on matches the column writeItems gives the item, so a nested
        // closing bracket lines up with the start of its own line.
        writeItems (out, '[', ']', array->size(), indent, oneLine, [&] (int i)
                    { writeValue (out, array->getReference (i), indent + indentSpaces, oneLine); });
    }
    else if (auto* object = value.getDynamicObject())
    {
        const auto& properties = object->getProperties();

        writeItems (out, '{', '}', properties.size(), indent, oneLine, [&] (int i)
                    {
                        writeQuoted (out, properties.getName (i).toString());
                        out << ": ";
                        writeValue (out, properties.getValueAt (i), indent + indentSpaces, oneLine); });
    }
    else
    {
        // Integers end up here and are written as plain digits.
        out << value.toString();
    }
}

juce::String write (const juce::var& value, bool oneLine)
{
    // The size is a starting allocation; the stream grows as needed.
    juce::MemoryOutputStream out (1024);
    writeValue (out, value, 0, oneLine);
    return out.toUTF8();
}
} // namespace

// Adds no surrounding quotes, so the result is meant to go between quotes the caller writes.
juce::String escape (const juce::String& text)
{
    juce::MemoryOutputStream out (256);
    writeEscaped (out, text);
    return out.toUTF8();
}

// An object holding a list comes out as {"a": [1, 2]}, with no line end inside or after it. Line
// breaks within strings are escaped, so they don't split the line either.
juce::String toOneLine (const juce::var& value)
{
    return write (value, true);
}

juce::String toMultiLine (const juce::var& value)
{
    return write (value, false);
}

// Steps through the text as the toolkit's parser does, character by character with its notion
// of white space: a scan that reads it otherwise lets nesting past. That parser also takes a
// value in single quotes, so a string ends at the quote it began with; and after a minus sign
// (and any spaces) it takes the next character as a digit whatever it is, so "[-]," nests a
// level without closing one and "-\"" opens no string. After a sign at the very end it would
// read past the text, so that text is refused too.
bool isNestedDeeperThan (const juce::String& text, int maxDepth)
{
    int depth = 0;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (c == '"' || c == '\'')
        {
            while (! p.isEmpty())
            {
                const auto inString = p.getAndAdvance();

                if (inString == c)
                    break;

                if (inString == '\\' && ! p.isEmpty())
                    p.getAndAdvance();
            }
        }
        else if (c == '-')
        {
            p = p.findEndOfWhitespace();

            if (p.isEmpty())
                return true;

            p.getAndAdvance();
        }
        else if (c == '[' || c == '{')
        {
            if (++depth > maxDepth)
                return true;
        }
        else if ((c == ']' || c == '}') && depth > 0)
        {
            --depth;
        }
    }

    return false;
}

juce::var parse (const juce::String& text)
{
    if (isNestedDeeperThan (text, maxNestingDepth))
        return {};

    return juce::JSON::parse (text);
}
} // namespace JsonText
