/*
 * Checks a whole script before any of it is run. Each line is split into a verb and its words, the
 * word count is held against a table, and then points are tested by verb. The first bad line ends
 * the parse with a message. Points are only tested here: the steps keep their words as text, and
 * parseScriptPoint reads them again when a step runs.
 */
#include "EditorScript.h"

#include <algorithm>

namespace
{
// The counts are inclusive and leave out the verb itself: "click 220 157 shift" has three words.
// Code that runs a step indexes its words relying on the lower count.
struct VerbShape
{
    const char* verb;
    int fewestWords, mostWords;
};

// A point takes two words; modifiers and step counts are optional words after it.
constexpr VerbShape verbShapes[] = {
    { "wait", 1, 1 },
    { "click", 2, 5 },
    { "rclick", 2, 5 },
    { "dclick", 2, 5 },
    { "drag", 3, 5 },
    { "wheel", 3, 3 },
    { "key", 1, 64 },
    { "shot", 1, 5 },
    { "pixel", 2, 2 },
    { "resize", 2, 2 },
    { "scale", 1, 1 },
    { "close", 0, 0 },
    { "open", 0, 0 },
    { "set", 2, 2 },
    { "state", 1, 1 },
    { "play", 0, 0 },
    { "stop", 0, 0 },
    { "jump", 1, 1 },
    { "drop", 3, 3 },
    { "automate", 1, 1 },
    { "delete", 0, 0 },
};

// Tests the characters, not the form: "-3.5" and "12px" pass, "1e3" doesn't, and "px" alone fails
// because nothing is left.
bool isNumberWord (const juce::String& word)
{
    const auto number = word.endsWithIgnoreCase ("px") ? word.dropLastCharacters (2) : word;
    return number.isNotEmpty() && number.containsOnly ("-0123456789.");
}
} // namespace

bool parseScriptPoint (const juce::StringArray& words, int index, ScriptPoint& point)
{
    // Every failing path returns before the point is written, so the caller's point keeps its old
    // value.
    if (index + 1 >= words.size() || ! isNumberWord (words[index]) || ! isNumberWord (words[index + 1]))
        return false;

    const auto& x = words[index];
    const auto& y = words[index + 1];

    // Both numbers of a point are in the same units.
    if (x.endsWithIgnoreCase ("px") != y.endsWithIgnoreCase ("px"))
        return false;

    point.windowPixels = x.endsWithIgnoreCase ("px");
    point.x = (point.windowPixels ? x.dropLastCharacters (2) : x).getDoubleValue();
    point.y = (point.windowPixels ? y.dropLastCharacters (2) : y).getDoubleValue();
    return true;
}

juce::String parseEditorScript (const juce::String& text, juce::Array<EditorStep>& steps)
{
    juce::StringArray lines;
    lines.addLines (text);

    for (int i = 0; i < lines.size(); ++i)
    {
        // The comment is cut off before quotes are looked at, so a '#' inside double quotes ends
        // the line too.
        const auto line = lines[i].upToFirstOccurrenceOf ("#", false, false).trim();

        if (line.isEmpty())
            continue;

        juce::StringArray words;
        // Quoted tokens keep their quotes here, so an intended empty word ("") survives the
        // removal of empty strings and is unquoted afterwards.
        words.addTokens (line, " \t", "\"");
        words.removeEmptyStrings();

        for (auto& word : words)
            word = word.unquoted();

        EditorStep step;
        step.line = i + 1;
        // Only the verb is lowered; the other words keep their case, which file names need.
        step.verb = words[0].toLowerCase();
        words.remove (0);
        step.words = words;

        const auto* shape = std::find_if (std::begin (verbShapes), std::end (verbShapes), [&] (const VerbShape& s)
                                          { return step.verb == s.verb; });
        const auto where = "line " + juce::String (step.line) + ": ";

        if (shape == std::end (verbShapes))
            return where + "unknown step " + step.verb;

        if (words.size() < shape->fewestWords || words.size() > shape->mostWords)
            return where + step.verb + " takes " + juce::String (shape->fewestWords) + " to " + juce::String (shape->mostWords)
                   + " words";

        ScriptPoint point;
        const bool takesPoint = step.verb.contains ("click") || step.verb == "drag" || step.verb == "wheel" || step.verb == "pixel";

        if (takesPoint && ! parseScriptPoint (words, 0, point))
            return where + "no point: " + line;

        // The table lets 1 to 5 words through, but only 1 or 5 make sense: "shot a.png 10 20 300
        // 200" passes, "shot a.png 10 20" is refused below.
        ScriptPoint size;

        // An area's corner and size are in the same units.
        if (step.verb == "shot" && words.size() > 1
            && (words.size() != 5 || ! parseScriptPoint (words, 1, point) || ! parseScriptPoint (words, 3, size)
                || point.windowPixels != size.windowPixels))
            return where + "shot takes a file, or a file and an area x y w h: " + line;

        if (step.verb == "drop" && ! parseScriptPoint (words, 1, point))
            return where + "no point: " + line;

        // words[2] exists because the table asks for at least three words; "drag 10 20 30" passes
        // that count and fails here.
        if (step.verb == "drag" && words[2] != "dropwindow" && ! parseScriptPoint (words, 2, point))
            return where + "drag needs a second point or \"dropwindow\": " + line;

        // Steps are added as they are parsed, so after an error the array still holds those before
        // the bad line.
        steps.add (step);
    }

    // An empty string means success, also for a script without steps.
    return {};
}
