#pragma once

#include <juce_core/juce_core.h>

// One step of an editor script: a verb and its words, as written on one line ("click 220 157
// shift", "shot die.png"). Blank lines and text after '#' are skipped; "double quotes" keep a
// word with spaces together.
struct EditorStep
{
    int line = 0;
    juce::String verb;
    juce::StringArray words;

    juce::String text() const { return (verb + " " + words.joinIntoString (" ")).trim(); }
};

// A point of a script: design units of the editor, or window pixels with a "px" suffix.
struct ScriptPoint
{
    double x = 0.0, y = 0.0;
    bool windowPixels = false;
};

// The steps, or an error sentence naming the line that isn't understood.
juce::String parseEditorScript (const juce::String& text, juce::Array<EditorStep>& steps);

// Reads words[index] and words[index + 1] as a point.
bool parseScriptPoint (const juce::StringArray& words, int index, ScriptPoint& point);
