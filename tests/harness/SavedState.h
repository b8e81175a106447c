#pragma once

#include <juce_core/juce_core.h>

#include <cstring>

// The XML of a state block: "VC2!", the text's length, the text (trailing bytes ignored).
inline std::unique_ptr<juce::XmlElement> xmlOfBlock (const juce::MemoryBlock& block)
{
    if (block.getSize() < 9 || std::memcmp (block.getData(), "VC2!", 4) != 0)
        return nullptr;

    const auto* bytes = static_cast<const char*> (block.getData());
    const auto length = static_cast<size_t> (juce::ByteOrder::littleEndianInt (bytes + 4));

    if (length > block.getSize() - 8)
        return nullptr;

    return juce::parseXML (juce::String::fromUTF8 (bytes + 8, static_cast<int> (length)));
}

// The plug-in's own state tree inside what the harness saved: the toolkit's host keeps the
// component's bytes in base64 in a "VST3PluginState" document.
inline std::unique_ptr<juce::XmlElement> readPluginState (const juce::File& file)
{
    juce::MemoryBlock hosted;

    if (! file.loadFileAsData (hosted))
        return nullptr;

    const auto wrapper = xmlOfBlock (hosted);

    if (wrapper == nullptr || wrapper->getChildByName ("IComponent") == nullptr)
        return nullptr;

    juce::MemoryBlock component;

    if (! component.fromBase64Encoding (wrapper->getChildByName ("IComponent")->getAllSubText()))
        return nullptr;

    return xmlOfBlock (component);
}
