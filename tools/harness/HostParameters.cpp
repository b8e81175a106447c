/*
 * Looks up a hosted plug-in's parameters and changes them. applySetting finds its target through
 * findHostedParameter, which searches the list built by hostedParameters.
 */
#include "HostParameters.h"

#include <iostream>

juce::Array<juce::HostedAudioProcessorParameter*> hostedParameters (juce::AudioPluginInstance& plugin)
{
    juce::Array<juce::HostedAudioProcessorParameter*> result;

    for (int i = 0; i < plugin.getParameters().size(); ++i)
        if (auto* parameter = plugin.getHostedParameter (i))
            result.add (parameter);

    return result;
}

juce::HostedAudioProcessorParameter* findHostedParameter (juce::AudioPluginInstance& plugin, const juce::String& key)
{
    // Masking to 31 bits keeps the decimal text non-negative: a hash of -1 becomes 2147483647.
    const auto hashed = juce::String (static_cast<juce::int64> (static_cast<juce::uint32> (key.hashCode()) & 0x7fffffffu));

    for (auto* parameter : hostedParameters (plugin))
    {
        const auto id = parameter->getParameterID();

        // The first parameter matching in any way wins. IDs must match exactly; names ignore case.
        if (id == key || id == hashed || parameter->getName (256).equalsIgnoreCase (key))
            return parameter;
    }

    return nullptr;
}

bool applySetting (juce::AudioPluginInstance& plugin, const ParameterSetting& setting)
{
    auto* parameter = findHostedParameter (plugin, setting.key);

    if (parameter == nullptr)
    {
        std::cerr << "quorblix-host: no parameter \"" << setting.key.toStdString() << "\"" << std::endl;
        return false;
    }

    // Both routes end in the 0 to 1 range, so a normalised "1.5" is set as 1.
    const auto value = setting.normalised ? setting.value.getFloatValue() : parameter->getValueForText (setting.value);
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, value));
    parameter->endChangeGesture();
    return true;
}
