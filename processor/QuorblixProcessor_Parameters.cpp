/*
 * Defines the parameters and gives the rest of the processor typed access to them. They may be
 * split over two trees, the processor's own and the optional hiddenSettings, and the lookups here
 * hide that split. cacheRawValuePointers has to run once the trees exist; after that the getters
 * read atomics through the cached pointers, without searching a tree. Writes go the other way,
 * through setParameterValue, which notifies the host.
 */
#include "processor/HiddenSettings.h"
#include "processor/ParameterIds.h"
#include "processor/ParameterText.h"
#include "processor/QuorblixProcessor.h"

#include <cmath>

namespace
{
// hostOnly and hiddenOnly are exact opposites, so a parameter added through this test lands in one
// of the two trees and never in both. A new parameter goes to the hidden side unless it is added
// to hostSide.
bool modeAllows (QuorblixProcessor::LayoutMode mode, const juce::String& id)
{
    const bool hostSide = id == ParameterIds::cut || id == ParameterIds::mix || id == ParameterIds::bypass;

    switch (mode)
    {
        case QuorblixProcessor::LayoutMode::all:
            return true;
        case QuorblixProcessor::LayoutMode::hostOnly:
            return hostSide;
        case QuorblixProcessor::LayoutMode::hiddenOnly:
            return ! hostSide;
    }

    return false;
}

using FloatAttributes = juce::AudioParameterFloatAttributes;

// The fallback is captured by value because the parameter keeps the function long after this call
// has returned.
FloatAttributes percentAttributes (float fallback)
{
    return FloatAttributes()
        .withStringFromValueFunction ([] (float value, int)
                                      { return ParameterText::percentText (value); })
        .withValueFromStringFunction ([fallback] (const juce::String& text)
                                      { return ParameterText::parsePercent (text, fallback); });
}
} // namespace

// Used for both trees: the full list is written once and the mode filters it. The ids and the
// order of choices are what getters and stored values refer to, so changing them changes what a
// stored value means.
juce::AudioProcessorValueTreeState::ParameterLayout QuorblixProcessor::createParameterLayout (LayoutMode mode)
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    const auto addFloat = [&] (const char* id, const char* name, juce::NormalisableRange<float> range,
                               float defaultValue, FloatAttributes attributes)
    {
        if (modeAllows (mode, id))
            layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, name, range,
                                                                     defaultValue, attributes));
    };

    const auto addChoice = [&] (const char* id, const char* name, const juce::StringArray& choices, int defaultIndex)
    {
        if (modeAllows (mode, id))
            layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, 1 }, name, choices, defaultIndex));
    };

    const auto addBool = [&] (const char* id, const char* name, bool defaultValue)
    {
        if (modeAllows (mode, id))
            layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, 1 }, name, defaultValue));
    };

    using Range = juce::NormalisableRange<float>;

    // Stored as 0 to 100, whereas getChaos hands out 0 to 1. The default appears twice, once for
    // the parameter and once as the fallback for typed text.
    addFloat (ParameterIds::chaos, "Chaos", Range (0.0f, 100.0f), 25.0f, percentAttributes (25.0f));
    // The default index 2 is 1/8. getCutIndex limits its result to 0 to 3, so a fifth choice would
    // need that limit raised as well.
    addChoice (ParameterIds::cut, "Cut", { "Hits", "1/16", "1/8", "1/4" }, 2);
    addBool (ParameterIds::keep, "Keep", false);
    addChoice (ParameterIds::fillEvery, "Fill every", { "Off", "1 bar", "2 bars", "4 bars", "8 bars" }, 2);
    addChoice (ParameterIds::fillLength, "Fill length", { "1 beat", "2 beats", "1 bar" }, 0);
    addBool (ParameterIds::groove, "Groove", true);
    addBool (ParameterIds::rev, "Reverse", true);
    addBool (ParameterIds::pitch, "Pitch", true);
    addBool (ParameterIds::pan, "Pan", true);
    addBool (ParameterIds::filter, "Filter", true);
    addBool (ParameterIds::stutter, "Stutter", true);
    addBool (ParameterIds::volume, "Volume", true);
    addBool (ParameterIds::reverb, "Reverb", true);
    addBool (ParameterIds::delay, "Delay", true);
    addBool (ParameterIds::drive, "Drive", true);
    // The bottom of the range stands for off: getTrimGain returns a gain of zero there, not just a
    // very small one.
    addFloat (ParameterIds::trim, "Trim", Range (ParameterText::trimOffDb, 12.0f, 0.1f), 0.0f,
              FloatAttributes()
                  .withStringFromValueFunction ([] (float value, int)
                                                { return ParameterText::trimText (value); })
                  .withValueFromStringFunction ([] (const juce::String& text)
                                                { return ParameterText::parseTrim (text); }));
    addFloat (ParameterIds::trackDelay, "Track delay", Range (-100.0f, 500.0f, 0.1f), 0.0f,
              FloatAttributes().withStringFromValueFunction ([] (float value, int)
                                                             { return ParameterText::millisecondText (value); }));
    addFloat (ParameterIds::transpose, "Loop pitch", Range (-12.0f, 12.0f, 0.01f), 0.0f,
              FloatAttributes().withStringFromValueFunction ([] (float value, int)
                                                             { return ParameterText::semitoneText (value); }));
    addFloat (ParameterIds::sens, "Sens", Range (0.0f, 100.0f), 50.0f, percentAttributes (50.0f));
    addFloat (ParameterIds::mix, "Mix", Range (0.0f, 100.0f), 100.0f, percentAttributes (100.0f));
    addFloat (ParameterIds::swing, "Swing", Range (50.0f, 75.0f), 50.0f,
              FloatAttributes()
                  .withStringFromValueFunction ([] (float value, int)
                                                { return ParameterText::percentText (value); })
                  .withValueFromStringFunction ([] (const juce::String& text)
                                                { return ParameterText::parseSwing (text, 50.0f); }));
    addBool (ParameterIds::bypass, "Bypass", false);

    return layout;
}

//==============================================================================
juce::RangedAudioParameter* QuorblixProcessor::findParameter (juce::StringRef id) const
{
    // The processor's own tree is asked first; an id found in neither tree gives nullptr.
    if (auto* parameter = parameters.getParameter (id))
        return parameter;

    if (hiddenSettings != nullptr)
        return hiddenSettings->parameters.getParameter (id);

    return nullptr;
}

// Fills rawValues in the order of ParameterIds::all, which rawValuePointer relies on. The pointers
// lead into the trees, so this must run again if hiddenSettings is replaced. An id that neither
// tree has is stored as null.
void QuorblixProcessor::cacheRawValuePointers()
{
    for (size_t i = 0; i < ParameterIds::all.size(); ++i)
    {
        const juce::StringRef id (ParameterIds::all[i]);
        auto* raw = parameters.getRawParameterValue (id);

        if (raw == nullptr && hiddenSettings != nullptr)
            raw = hiddenSettings->parameters.getRawParameterValue (id);

        rawValues[i] = raw;
    }
}

std::atomic<float>* QuorblixProcessor::rawValuePointer (juce::StringRef id) const
{
    // The audio thread asks by the constants themselves, which one pointer comparison finds;
    // other callers may pass any copy of the text.
    for (size_t i = 0; i < ParameterIds::all.size(); ++i)
        if (id.text.getAddress() == ParameterIds::all[i])
            return rawValues[i];

    // Compares the text itself, for an id held in a juce::String for instance. It is slower but
    // ends at the same slot.
    for (size_t i = 0; i < ParameterIds::all.size(); ++i)
        if (id == juce::StringRef (ParameterIds::all[i]))
            return rawValues[i];

    return nullptr;
}

float QuorblixProcessor::getRawValue (juce::StringRef id) const
{
    // Relaxed order is enough because each value is read on its own and no other data depends on
    // it. A missing parameter reads as 0, so isOn then reports false.
    if (const auto* raw = rawValuePointer (id))
        return raw->load (std::memory_order_relaxed);

    return 0.0f;
}

int QuorblixProcessor::getCutIndex() const
{
    // The choice index is held as a float, so it is rounded before the cast: 1.9999 becomes 2,
    // where a plain cast would give 1.
    return juce::jlimit (0, 3, static_cast<int> (std::lround (getRawValue (ParameterIds::cut))));
}

bool QuorblixProcessor::isOn (juce::StringRef id) const
{
    return getRawValue (id) > 0.5f;
}

float QuorblixProcessor::getChaos() const
{
    return getRawValue (ParameterIds::chaos) / 100.0f;
}

float QuorblixProcessor::getSens() const
{
    return getRawValue (ParameterIds::sens);
}

// DRIVE has no flag here; its strength follows CHAOS and comes from getDriveAmount.
EffectSet QuorblixProcessor::getEffectSet() const
{
    const auto flag = [this] (juce::StringRef id)
    { return static_cast<std::uint8_t> (isOn (id) ? 1 : 0); };

    EffectSet set;
    set.reverse = flag (ParameterIds::rev);
    set.pitch = flag (ParameterIds::pitch);
    set.pan = flag (ParameterIds::pan);
    set.filter = flag (ParameterIds::filter);
    set.stutter = flag (ParameterIds::stutter);
    set.volume = flag (ParameterIds::volume);
    set.reverb = flag (ParameterIds::reverb);
    set.delay = flag (ParameterIds::delay);
    return set;
}

int QuorblixProcessor::getEffectMask() const
{
    return static_cast<int> (effectSetToMask (getEffectSet()));
}

float QuorblixProcessor::getDriveAmount() const
{
    // DRIVE stays silent up to CHAOS 70 % and reaches its full 1.1 at 100 %.
    if (! isOn (ParameterIds::drive))
        return 0.0f;

    // CHAOS at 85 % gives 1.1 * 0.15 / 0.3 = 0.55. Below 70 % the result is negative, and the
    // limit below turns it into 0.
    const auto amount = 1.1f * (getChaos() - 0.7f) / 0.3f;
    return juce::jlimit (0.0f, 1.1f, amount);
}

float QuorblixProcessor::getTrimGain() const
{
    const auto db = getRawValue (ParameterIds::trim);

    // Without this case the lowest setting would still let a faint signal through, as the power
    // below never reaches zero.
    if (db <= ParameterText::trimOffThresholdDb || db <= -100.0f)
        return 0.0f;

    // Decibels to a linear factor: 0 dB gives 1, -20 dB gives 0.1 and 6 dB about 2.
    return std::pow (10.0f, db / 20.0f);
}

bool QuorblixProcessor::isBypassed() const
{
    return getRawValue (ParameterIds::bypass) > 0.5f;
}

// Takes the value in the parameter's own units, such as dB or percent, and works for either tree.
// An unknown id is ignored.
void QuorblixProcessor::setParameterValue (juce::StringRef id, float plainValue)
{
    auto* parameter = findParameter (id);

    if (parameter == nullptr)
        return;

    const auto& range = parameter->getNormalisableRange();
    // Snapping comes first, so the host gets a value the parameter can hold: with the 0.1 dB step
    // of Trim, 3.04 becomes 3.0.
    const auto normalised = range.convertTo0to1 (range.snapToLegalValue (plainValue));

    // Leaves the host alone when nothing really changes. The tolerance is below the finest steps:
    // 0.1 ms of Track delay's 600 ms range is about 0.00017 and still gets through.
    if (std::abs (parameter->getValue() - normalised) <= 0.0001f)
        return;

    // Hosts use the gesture to group automation, and each begin needs its end, so the early
    // returns all come before it.
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (normalised);
    parameter->endChangeGesture();
}
