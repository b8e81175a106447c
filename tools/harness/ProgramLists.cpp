/*
 * Goes from a JUCE plug-in instance to the unit interface of its VST3 component and writes what it
 * finds as text lines. A visitor picks the raw component pointer out of JUCE's wrapper,
 * queryInterface turns it into an IUnitInfo, and two nested loops read the lists and their program
 * names before the reference is given back. A plug-in without that interface gives the one line
 * "programLists: none".
 */
#include "ProgramLists.h"

#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstunits.h>

namespace
{
struct ComponentFinder : juce::ExtensionsVisitor
{
    void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }

    Steinberg::Vst::IComponent* component = nullptr;
};

juce::String fromString128 (const Steinberg::Vst::String128 text)
{
    return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (text)));
}

juce::String quoted (const juce::String& text)
{
    // Backslashes are doubled first; the other way round, the ones put in front of the quotes
    // would be doubled too.
    return "\"" + text.replace ("\\", "\\\\").replace ("\"", "\\\"") + "\"";
}
} // namespace

juce::StringArray describeProgramLists (juce::AudioPluginInstance& plugin)
{
    ComponentFinder finder;
    // The visitor is called back for the plug-in's own format, so for one that is not VST3 the
    // component stays null.
    plugin.getExtensions (finder);
    juce::StringArray lines;
    Steinberg::Vst::IUnitInfo* units = nullptr;

    // A successful queryInterface adds a reference, which the release() at the end gives back; a
    // return added in between must release it too.
    if (finder.component == nullptr
        || finder.component->queryInterface (Steinberg::Vst::IUnitInfo_iid, reinterpret_cast<void**> (&units)) != Steinberg::kResultOk
        || units == nullptr)
    {
        lines.add ("programLists: none");
        return lines;
    }

    const auto count = units->getProgramListCount();
    lines.add ("programLists: " + juce::String (count));

    for (Steinberg::int32 i = 0; i < count; ++i)
    {
        Steinberg::Vst::ProgramListInfo info {};

        // A list that can't be read leaves a gap in the numbering, while the count line above
        // still includes it.
        if (units->getProgramListInfo (i, info) != Steinberg::kResultOk)
            continue;

        const auto prefix = "programList[" + juce::String (i) + "]";
        lines.add (prefix + ": id=" + juce::String (info.id) + " name=" + quoted (fromString128 (info.name))
                   + " programs=" + juce::String (info.programCount));

        for (Steinberg::int32 p = 0; p < info.programCount; ++p)
        {
            Steinberg::Vst::String128 name {};
            const bool named = units->getProgramName (info.id, p, name) == Steinberg::kResultOk;
            lines.add (prefix + ".program[" + juce::String (p) + "]: " + (named ? quoted (fromString128 (name)) : juce::String ("no name")));
        }
    }

    units->release();
    return lines;
}
