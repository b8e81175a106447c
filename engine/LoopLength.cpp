/*
 * Estimates how many beats a loop lasts. estimateBeats turns the sample count into seconds, looks
 * for a tempo in the name and hands both to beatsFromDuration. That function uses the tempo if it
 * gives a sensible length, and otherwise picks the beat count whose tempo is most plausible. A
 * tempo of 0 means that none is known.
 */
#include "engine/LoopLength.h"

#include <cmath>

namespace
{
    constexpr double lowestNamedTempoBpm = 50.0;
    constexpr double highestNamedTempoBpm = 220.0;

    bool isDigit (juce::juce_wchar c) noexcept
    {
        return c >= '0' && c <= '9';
    }
}

// A number in range with "bpm" directly before or after it wins at once; otherwise the first
// acceptable number is used. "Loop_120_Am" gives 120, but "Loop_120_Am_92bpm" gives 92.
double tempoFromName (const juce::String& name)
{
    const auto text = name.toLowerCase();
    const auto length = text.length();
    double remembered = 0.0;
    int i = 0;

    while (i < length)
    {
        if (! isDigit (text[i]))
        {
            ++i;
            continue;
        }

        const auto numberStart = i;
        double value = 0.0, fractionScale = 0.1;
        int dots = 0;

        // The number runs over digits and dots; its value stops at a second dot.
        for (; i < length && (isDigit (text[i]) || text[i] == '.'); ++i)
        {
            const auto c = text[i];

            if (c == '.')
                ++dots;
            else if (dots == 0)
                value = value * 10.0 + (c - '0');
            else if (dots == 1)
            {
                // "92.5" becomes 92 + 5 * 0.1.
                value += (c - '0') * fractionScale;
                fractionScale *= 0.1;
            }
        }

        // The index is already past the number, so continuing moves on through the name.
        if (value < lowestNamedTempoBpm || value > highestNamedTempoBpm)
            continue;

        if (text.substring (i).trimCharactersAtStart (" \t").startsWith ("bpm")
            || text.substring (0, numberStart).trimCharactersAtEnd (" \t").endsWith ("bpm"))
            return value;

        // A number glued to a letter is passed over, as in "a120", but "x120" counts. A "bpm"
        // beside the number has already overruled this test.
        const auto before = numberStart > 0 ? text[numberStart - 1] : (juce::juce_wchar) 0;
        const bool afterLetter = before != 0 && before != 'x' && juce::CharacterFunctions::isLetter (before);

        if (remembered == 0.0 && ! afterLetter)
            remembered = value;
    }

    return remembered;
}

double tempoFromName (const LoopData& loop)
{
    return tempoFromName (loop.name);
}

int beatsFromDuration (double seconds, double tempo)
{
    constexpr int defaultBeats = 4;
    constexpr double nearBarBeats = 0.35;
    constexpr double shortestNamedBeats = 0.75;
    constexpr double typicalTempoBpm = 115.0;
    constexpr double slowestLikelyBpm = 70.0;
    constexpr double fastestLikelyBpm = 180.0;
    constexpr double unlikelyTempoPenalty = 10.0;

    // Written as a negation so that NaN takes the default too.
    if (! (seconds > 0.0))
        return defaultBeats;

    if (tempo > 0.0)
    {
        // Near a whole number of bars the length snaps to it: 4.1 s at 120 BPM is 8.2 beats and
        // becomes 8. 5 s is 10 beats, too far from 12, and stays 10.
        const auto b = seconds * tempo / 60.0;
        const auto barBeats = 4.0 * std::round (b / 4.0);

        if (barBeats >= 4.0 && std::abs (b - barBeats) < nearBarBeats)
            return (int) barBeats;

        if (b >= shortestNamedBeats)
            return std::max (1, (int) std::lround (b));
    }

    // Without a usable tempo, pick the length whose tempo is most plausible.
    static constexpr int shortCandidates[] = { 1, 2 };
    static constexpr int barCandidates[] = { 4, 8, 16, 32, 64 };
    // 240 / seconds is the tempo four beats would have. A loop of 1 s would need 240 BPM, so 1 and
    // 2 beats are tried, and 2 wins at 120 BPM.
    const bool fourBeatsTooFast = 240.0 / seconds >= fastestLikelyBpm;
    const auto* candidates = fourBeatsTooFast ? shortCandidates : barCandidates;
    const auto numCandidates = fourBeatsTooFast ? (int) std::size (shortCandidates) : (int) std::size (barCandidates);

    int best = defaultBeats;
    double bestScore = 0.0;

    for (int i = 0; i < numCandidates; ++i)
    {
        const auto candidateTempo = candidates[i] * 60.0 / seconds;
        // The logarithm makes half and double the typical tempo equally far away. Within the
        // likely range the distance stays below 0.5, so the penalty puts any unlikely tempo behind
        // a likely one.
        auto score = std::abs (std::log (candidateTempo / typicalTempoBpm));

        if (candidateTempo < slowestLikelyBpm || candidateTempo >= fastestLikelyBpm)
            score += unlikelyTempoPenalty;

        if (i == 0 || score < bestScore)
        {
            best = candidates[i];
            bestScore = score;
        }
    }

    return best;
}

void estimateBeats (LoopData& loop)
{
    const auto numSamples = loop.audio.getNumSamples();
    // A rate of 0 gives 0 seconds and so the default length.
    const auto seconds = loop.sampleRate > 0.0 ? numSamples / loop.sampleRate : 0.0;

    // Only a real file's name is trusted to carry its tempo.
    const bool isExistingFile = juce::File::isAbsolutePath (loop.filePath)
                                && juce::File (loop.filePath).existsAsFile();
    const auto tempo = isExistingFile ? tempoFromName (loop) : 0.0;

    loop.beats = loop.detectedBeats = beatsFromDuration (seconds, tempo);
}
