#include "processor/FreeFile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace FreeFile
{
namespace
{
constexpr int newFileMode = 0644;
constexpr int copyBufferBytes = 16384;
} // namespace

Outcome createNew (const juce::File& file)
{
    if (file == juce::File())
        return Outcome::failed;

    // O_EXCL also refuses a link, even one that points nowhere, so nothing is written through it.
    const int handle = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, newFileMode);

    if (handle < 0)
        return errno == EEXIST ? Outcome::taken : Outcome::failed;

    if (::close (handle) != 0)
    {
        file.deleteFile();
        return Outcome::failed;
    }

    return Outcome::created;
}

juce::String numberedName (const juce::String& prefix, const juce::String& suffix, bool putNumbersInBrackets, int attempt)
{
    if (attempt <= 0)
        return prefix + suffix;

    auto stem = prefix;
    int number = 1;

    if (stem.trim().endsWithChar (')'))
    {
        putNumbersInBrackets = true;
        const int open = stem.lastIndexOfChar ('(');
        const int close = stem.lastIndexOfChar (')');

        if (open > 0 && close > open && stem.substring (open + 1, close).containsOnly ("0123456789"))
        {
            number = stem.substring (open + 1, close).getIntValue();
            stem = stem.substring (0, open);
        }
    }

    number += attempt;

    if (putNumbersInBrackets)
        return stem + "(" + juce::String (number) + ")" + suffix;

    // A name that ends in a digit keeps it apart from the number.
    const auto separator = juce::CharacterFunctions::isDigit (stem.getLastCharacter()) ? "_" : "";
    return stem + separator + juce::String (number) + suffix;
}

juce::File createNumbered (const juce::File& folder, const juce::String& prefix, const juce::String& suffix, bool putNumbersInBrackets)
{
    if (folder == juce::File())
        return {};

    for (int attempt = 0; attempt < maxNumberedTries; ++attempt)
    {
        const auto file = folder.getChildFile (numberedName (prefix, suffix, putNumbersInBrackets, attempt));

        switch (createNew (file))
        {
            case Outcome::created:
                return file;
            case Outcome::taken:
                break;
            case Outcome::failed:
                return {};
        }
    }

    return {};
}

juce::File copyUnderFreeName (const juce::File& source, const juce::File& folder, bool putNumbersInBrackets)
{
    juce::FileInputStream input (source);

    if (! input.openedOk())
        return {};

    const auto copy = createNumbered (folder, source.getFileNameWithoutExtension(), source.getFileExtension(), putNumbersInBrackets);

    if (copy == juce::File())
        return {};

    bool copied = false;

    {
        juce::FileOutputStream output (copy, copyBufferBytes);

        // The stream opens the file just made; one that isn't empty is someone else's by now.
        if (output.openedOk() && output.getPosition() != 0)
            return {};

        if (output.openedOk())
        {
            const auto size = input.getTotalLength();
            copied = output.writeFromInputStream (input, -1) == size;
            output.flush();
            copied = copied && output.getStatus().wasOk();
        }
    }

    if (! copied)
    {
        copy.deleteFile();
        return {};
    }

    return copy;
}

bool replaceCreated (const juce::File& temporary, const juce::File& created)
{
    // rename() replaces its target atomically, where the toolkit's move deletes it first and
    // leaves the name free for a moment.
    return std::rename (temporary.getFullPathName().toRawUTF8(), created.getFullPathName().toRawUTF8()) == 0;
}
} // namespace FreeFile
