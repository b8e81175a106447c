/*
 * Copies a text character by character, leaving out control characters, until maxChars have been
 * kept.
 */
#include "services/AnswerText.h"

namespace AnswerText
{
namespace
{
bool isControlCharacter (juce::juce_wchar c)
{
    return c < 0x20 || (c >= 0x7f && c < 0xa0) || c == 0x2028 || c == 0x2029;
}
} // namespace

juce::String clean (const juce::String& text, int maxChars)
{
    juce::String result;
    // A character takes at most four UTF-8 bytes; a negative limit counts as zero.
    result.preallocateBytes ((size_t) juce::jmin (text.getNumBytesAsUTF8(), (size_t) juce::jmax (0, maxChars) * 4));
    int kept = 0;

    for (auto p = text.getCharPointer(); ! p.isEmpty() && kept < maxChars; ++p)
    {
        const auto c = *p;

        // Skipped characters don't use up the limit.
        if (isControlCharacter (c))
            continue;

        result += juce::String::charToString (c);
        ++kept;
    }

    return result;
}
} // namespace AnswerText
