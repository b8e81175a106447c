#pragma once

#include "HostOptions.h"

#include <juce_audio_processors/juce_audio_processors.h>

// The plug-in's parameters as the host sees them, found and set the way a host's automation does.
juce::Array<juce::HostedAudioProcessorParameter*> hostedParameters (juce::AudioPluginInstance& plugin);

// By the host's numeric ID, by the plug-in's own string ID (which the toolkit's VST3 client turns
// into that number) or by its name.
juce::HostedAudioProcessorParameter* findHostedParameter (juce::AudioPluginInstance& plugin, const juce::String& key);

// Sets a value text (or a normalised value) inside a change gesture; false, with a line on the
// error stream, when there is no such parameter.
bool applySetting (juce::AudioPluginInstance& plugin, const ParameterSetting& setting);
