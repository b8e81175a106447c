#pragma once

#include "LoopFileFixtures.h"

#include "processor/ParameterIds.h"

// Saved states as a host holds them, and trees edited from them.
inline juce::MemoryBlock saveState (QuorblixProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

inline void restoreState (QuorblixProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
}

inline juce::MemoryBlock blockOfTree (const juce::ValueTree& tree)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*tree.createXml(), block);
    return block;
}

// "VC2!", a length field of our choosing, the bytes of the text and a zero.
inline juce::MemoryBlock rawStateBlock (const juce::String& text, juce::int64 lengthField)
{
    juce::MemoryOutputStream out;
    out.write ("VC2!", 4);
    out.writeInt (static_cast<int> (static_cast<juce::uint32> (lengthField)));
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    out.writeByte (0);
    return out.getMemoryBlock();
}

// Sets a parameter's stored value in a state tree (a plain value, as the toolkit stores it).
inline void setTreeParameter (juce::ValueTree& tree, const juce::String& id, const juce::var& value)
{
    for (auto child : tree)
        if (child.hasType ("PARAM") && child.getProperty ("id").toString() == id)
            child.setProperty ("value", value, nullptr);
}

inline bool everyParameterIsFinite (QuorblixProcessor& processor)
{
    for (auto* parameter : processor.getParameters())
        if (! std::isfinite (parameter->getValue()))
            return false;

    for (const auto* id : ParameterIds::all)
        if (! std::isfinite (processor.getRawValue (id)))
            return false;

    return true;
}

// The log lines written after a given number of lines.
inline juce::StringArray linesAfter (const juce::StringArray& lines, int count)
{
    juce::StringArray later;

    for (int i = count; i < lines.size(); ++i)
        later.add (lines[i]);

    return later;
}

inline int countMoveLines (const juce::StringArray& texts)
{
    int moves = 0;

    for (const auto& text : texts)
        moves += text.startsWith ("Move: ") ? 1 : 0;

    return moves;
}
