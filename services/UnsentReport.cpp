/*
 * Saves a report under a time-stamped name in the first of the given folders that accepts it. The
 * name is built once; then, under one lock, each existing folder is searched for an unused name
 * and written to through a temporary file. A failure at either step moves on to the next folder.
 */
#include "services/UnsentReport.h"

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

// Called under the save lock, so no other report takes the name before it is written.
juce::File findFreeTarget (const juce::File& folder, const juce::String& fileName)
{
    // The time in the name holds dots too, so only the last one splits: "X report 2024-01-02
    // 10.20.30.json" gives a stem ending in "10.20.30" and the extension ".json".
    const auto stem = fileName.upToLastOccurrenceOf (".", false, false);
    const auto extension = fileName.fromLastOccurrenceOf (".", true, false);
    auto target = folder.getChildFile (fileName);

    for (int number = 2; target.exists() && number <= maxNameTries; ++number)
        target = folder.getChildFile (stem + " (" + juce::String (number) + ")" + extension);

    // An empty File means that the plain name and " (2)" to " (1000)" are all taken.
    return target.exists() ? juce::File() : target;
}

bool writeThroughTemporary (const juce::File& target, const juce::String& document)
{
    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);

    {
        juce::FileOutputStream out (temporary.getFile(), writeBufferBytes);

        if (! out.openedOk() || ! out.writeText (document, false, false, "\r\n"))
            return false;

        out.flush();

        if (out.getStatus().failed())
            return false;
    }

    // The inner block has closed the stream by now, so the file is complete and no longer open
    // when it replaces the target.
    return temporary.overwriteTargetFileWithTemporary();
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

        const auto target = findFreeTarget (folder, fileName);

        if (target != juce::File() && writeThroughTemporary (target, document))
            return target;
    }

    return {};
}
} // namespace UnsentReport
