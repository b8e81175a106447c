#include "services/UnsentReport.h"

#include "processor/FreeFile.h"

namespace UnsentReport
{
namespace
{
constexpr int maxNameTries = 1000;

juce::CriticalSection& saveLock()
{
    static juce::CriticalSection lock;
    return lock;
}

juce::File numberedTarget (const juce::File& folder, const juce::String& fileName, int number)
{
    if (number <= 1)
        return folder.getChildFile (fileName);

    const auto stem = fileName.upToLastOccurrenceOf (".", false, false);
    const auto extension = fileName.fromLastOccurrenceOf (".", true, false);
    return folder.getChildFile (stem + " (" + juce::String (number) + ")" + extension);
}

bool writeThroughTemporary (const juce::File& target, const juce::String& document)
{
    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
    juce::int64 bytesWritten = 0;

    {
        juce::FileOutputStream out (temporary.getFile(), writeBufferBytes);

        if (! out.openedOk() || ! out.writeText (document, false, false, "\r\n"))
            return false;

        out.flush();

        if (out.getStatus().failed())
            return false;

        bytesWritten = out.getPosition();
    }

    // A full disk can take part of a write without an error: a report cut short is not a saved one.
    if (temporary.getFile().getSize() != bytesWritten)
        return false;

    return FreeFile::replaceCreated (temporary.getFile(), target);
}

// The lock keeps this process's reports apart; another host process saving in the same second
// is kept apart by the name being created before anything is written under it.
juce::File saveInFolder (const juce::File& folder, const juce::String& fileName, const juce::String& document)
{
    for (int number = 1; number <= maxNameTries; ++number)
    {
        const auto target = numberedTarget (folder, fileName, number);

        switch (FreeFile::createNew (target))
        {
            case FreeFile::Outcome::taken:
                continue;
            case FreeFile::Outcome::failed:
                return {};
            case FreeFile::Outcome::created:
                break;
        }

        if (writeThroughTemporary (target, document))
            return target;

        target.deleteFile(); // the empty file made above, nothing of anyone else's
        return {};
    }

    return {};
}
} // namespace

juce::String makeFileName (const juce::String& productName, juce::Time when)
{
    return productName + " report " + when.formatted ("%Y-%m-%d %H.%M.%S") + ".json";
}

juce::File save (const juce::String& document, const juce::String& productName, const juce::Array<juce::File>& folders, juce::Time when)
{
    const auto fileName = makeFileName (productName, when);
    const juce::ScopedLock lock (saveLock());

    for (const auto& folder : folders)
    {
        if (! folder.isDirectory())
            continue;

        const auto saved = saveInFolder (folder, fileName, document);

        if (saved != juce::File())
            return saved;
    }

    return {};
}
} // namespace UnsentReport
