#pragma once

#include <juce_core/juce_core.h>

// The project's JSON writer. The toolkit's own writer gives U+0007 as "\a", which no JSON reader
// accepts, so one BEL in a text would make a whole document unreadable. These write the same
// layout as the toolkit's writer, but escape strings only as JSON allows: \" \\ \b \f \n \r \t,
// and \u00XX for every other character below U+0020; everything else is written as it is
// (UTF-8). Any thread.
//
// And its reader of text from outside: the toolkit's JSON parser recurses once per level of
// nesting, so 100 KB of "[" from a server would overflow the thread's stack. Text nested deeper
// than any answer needs is refused before the parser sees it.
namespace JsonText
{
// Deeper than any answer or cache of ours: an update list is three levels deep.
inline constexpr int maxNestingDepth = 64;
// The text's characters, escaped, without the surrounding quotes.
juce::String escape (const juce::String& text);

// The value on one line: {"a": 1, "b": [1, 2]}.
juce::String toOneLine (const juce::var& value);

// The value in the toolkit's multi-line form (two spaces per level), with CR LF line ends.
juce::String toMultiLine (const juce::var& value);

// Whether the toolkit's parser would go deeper than maxDepth levels of arrays and objects in the
// text (or past its end). Brackets inside strings don't count, whatever their escapes.
bool isNestedDeeperThan (const juce::String& text, int maxDepth);

// The toolkit's parse of the text, or nothing (a void var) when the text is nested deeper than
// maxNestingDepth or doesn't parse.
juce::var parse (const juce::String& text);
} // namespace JsonText
