#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// Every XML text the plug-in reads comes from outside: a host's project, a preset folder someone
// shared, a settings file edited by hand. The toolkit's XML reader expands the entities of a
// document type declaration without a limit (a text of a hundred bytes runs the stack out),
// recurses once per element level, and never gets past a processing instruction that stands
// before text inside an element. So each text is looked over here, without parsing it, before the
// toolkit's reader is given it.
namespace XmlSafety
{
// Whether the toolkit's reader may be given the text: it declares no document type or entity
// (in any letter case), and its elements, counted as the reader would meet them (comments, CDATA
// sections and processing instructions skipped), nest no deeper than deepestNesting. A text that
// the reader would give up on at once (one that doesn't start with a tag) is harmless; anything
// inside an element that the reader might take otherwise than this count does is refused.
bool isSafeToParse (const juce::String& text, int deepestNesting);

// The text read by the toolkit when it is safe to read; nullptr when it is refused or isn't XML.
std::unique_ptr<juce::XmlElement> parse (const juce::String& text, int deepestNesting);
} // namespace XmlSafety
