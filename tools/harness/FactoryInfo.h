#pragma once

#include <juce_core/juce_core.h>

// What a VST3 module's factory tells a host before any instance exists: the factory's vendor and
// every class with its category, sub-categories, version, SDK version and class identifier.
struct FactoryClassInfo
{
    juce::String name, category, subCategories, vendor, version, sdkVersion, classIdText;
    int cardinality = 0;
    juce::uint32 classFlags = 0;
    bool announcedUnicode = false;
};

struct FactoryInfo
{
    juce::String vendor, url, email;
    int flags = 0;
    juce::Array<FactoryClassInfo> classes;
};

// Loads the module's shared object, asks its factory, and unloads it again. Gives an error
// sentence (and no info) when the module can't be read.
juce::String readFactoryInfo (const juce::File& moduleBinary, FactoryInfo& info);
