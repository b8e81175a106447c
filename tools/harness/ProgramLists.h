#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The program lists a VST3 plug-in's component gives a host through its unit interface, as
// "key: value" lines. The toolkit's host shows programs only when there are several; a validator
// and most hosts read the lists themselves, one program included.
juce::StringArray describeProgramLists (juce::AudioPluginInstance& plugin);
