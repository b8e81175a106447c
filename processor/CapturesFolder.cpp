/*
 * Locates the captures folder of the running edition and answers questions about its files. The
 * other functions that need the folder ask getCapturesFolder afresh and turn an empty File into
 * false or an empty list. listCaptures filters through LoopFiles and sorts with
 * compareCaptureNames.
 */
#include "processor/CapturesFolder.h"

#include "processor/LogWriter.h"
#include "processor/LoopFiles.h"
#include "processor/PresetFolders.h"
#include "processor/ProductInfo.h"

#include <algorithm>

namespace CapturesFolder
{
juce::File getCapturesFolder()
{
    if (ProductInfo::isLiteProcess())
    {
        const auto maker = LogWriter::getMakerDataFolder();
        // The empty File passes through as it is, since callers test for it and child names would
        // hide it.
        return maker == juce::File() ? juce::File() : maker.getChildFile ("QUORBLIX LITE").getChildFile ("Captures");
    }

    return PresetFolders::getMusicSubfolder ("QUORBLIX Captures");
}

bool createCapturesFolder()
{
    const auto folder = getCapturesFolder();
    return folder != juce::File() && folder.createDirectory().wasOk();
}

juce::Array<juce::File> listCaptures()
{
    juce::Array<juce::File> captures;
    const auto folder = getCapturesFolder();

    if (folder == juce::File() || ! folder.isDirectory())
        return captures;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
        if (LoopFiles::isListedSound (entry.getFile()))
            captures.add (entry.getFile());

    std::stable_sort (captures.begin(), captures.end(), compareCaptureNames);
    return captures;
}

bool isCaptureFile (const LoopData& loop)
{
    const auto folder = getCapturesFolder();

    // juce::File expects an absolute path, so any other text is turned away before one is built.
    if (folder == juce::File() || ! juce::File::isAbsolutePath (loop.filePath))
        return false;

    const juce::File file (loop.filePath);
    return file.existsAsFile() && file.isAChildOf (folder);
}

bool compareCaptureNames (const juce::File& a, const juce::File& b)
{
    // Strictly greater: equal names give false both ways, as std::stable_sort needs.
    return LoopFiles::compareFileNames (a, b) > 0;
}
} // namespace CapturesFolder
