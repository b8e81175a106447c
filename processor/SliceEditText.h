#pragma once

#include <juce_core/juce_core.h>

#include <functional>

class PatternPlayer;

// The user's edits of the playing pattern as one line of text, so a saved state or a preset can
// bring them back: "<steps>|<order>|<locks>|<mutes>|<step words>|<slice pitch>|<slice volume>|<masks>",
// e.g. "4|0,2,1,3|0|3|1:1|2:-5|1:-6|2:1:64". Message thread.
namespace SliceEditText
{
juce::String writeSliceEdits (const PatternPlayer& player);

// Writes a text into a freshly reset player. Refused (false, nothing written) when the text has
// fewer than two fields or was made for another slice count. Out-of-range values are clamped or
// masked, malformed items skipped; nothing is ever cleared.
bool readSliceEdits (const juce::String& text, int sliceCount, PatternPlayer& player);

// Splits a list of "k:v" items and hands each pair to store; items without ":" are skipped.
void readEditPairs (const juce::String& list, const std::function<void (int, int)>& store);

// A plain decimal integer: leading blanks, an optional sign, digits up to the first other
// character; no digits read as 0. Saturates at the limits of int.
int readPlainNumber (const juce::String& token);
} // namespace SliceEditText
