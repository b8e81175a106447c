/*
 * Picks the folder, length and file name of a render, keeping no state between calls. The length
 * comes from trying one more loop at a time until fill groups come out whole. The name is the
 * cleaned loop name, cut to a byte budget, plus a suffix that is kept whole.
 */
#include "processor/DragWavRender.h"

#include "processor/PresetFolders.h"

#include <cmath>

namespace DragWavRender
{
namespace
{
constexpr int maxRenderLoops = 64;
constexpr double wholeMultipleTolerance = 1.0e-6;
constexpr double beatsPerEngineBar = 4.0;
constexpr const char* fileExtension = ".wav";

int utf8Bytes (const juce::String& text)
{
    return static_cast<int> (text.getNumBytesAsUTF8());
}
} // namespace

juce::File getRendersFolder()
{
    return PresetFolders::getMusicSubfolder (rendersFolderName);
}

double renderLengthBeats (double loopBeats, int fillEveryBars, int rememberedFills) noexcept
{
    if (fillEveryBars <= 0)
        return loopBeats;

    const double group = beatsPerEngineBar * fillEveryBars;

    // A 6-beat loop with fills every 2 bars has groups of 8 beats: 6, 12 and 18 leave a rest, 24
    // fits and holds up to three fills.
    for (int loops = 1; loops <= maxRenderLoops; ++loops)
    {
        const double beats = loops * loopBeats;
        const double rest = std::fmod (beats, group);
        // Rounding can leave the product just under a multiple, where the rest is nearly a whole
        // group, so both ends count.
        const bool wholeGroups = rest < wholeMultipleTolerance || group - rest < wholeMultipleTolerance;

        if (wholeGroups && beats >= rememberedFills * group - wholeMultipleTolerance)
            return beats;
    }

    // No count up to the limit fits, so the render is one loop.
    return loopBeats;
}

double roundHalfToEven (double value) noexcept
{
    const double below = std::floor (value);
    const double fraction = value - below;

    if (fraction > 0.5)
        return below + 1.0;

    if (fraction < 0.5)
        return below;

    // Exactly half: the even neighbour wins, also below zero (-2.5 gives -2).
    return std::fmod (below, 2.0) == 0.0 ? below : below + 1.0;
}

juce::String renderFileBaseName (const juce::String& loopName, double tempo, int slotNumber, bool withFills)
{
    // A separator would put the file outside the renders folder.
    juce::String name;

    for (auto p = loopName.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;

        if (c != '/' && c != '\\' && c >= 0x20 && c != 0x7F)
            name += juce::String::charToString (c);
    }

    const auto tempoText = " " + juce::String (static_cast<juce::int64> (roundHalfToEven (tempo))) + " BPM";

    // A capture's name already ends in its tempo: said once, not twice.
    if (name.endsWith (tempoText))
        name = name.dropLastCharacters (tempoText.length());

    auto suffix = tempoText + " roll " + juce::String (slotNumber);

    if (withFills)
        suffix << " with fills";

    // Counted in bytes, not characters: " 96 BPM roll 3" and the extension leave 222 for the name.
    const int budget = maxFileNameBytes - utf8Bytes (suffix) - utf8Bytes (fileExtension);

    while (name.isNotEmpty() && utf8Bytes (name) > budget)
        name = name.dropLastCharacters (1);

    return name + suffix;
}
} // namespace DragWavRender
