#include "processor/LogWriter.h"

#include "processor/ProductInfo.h"

#include <cstdarg>
#include <cstdio>

namespace LogWriter
{
namespace
{
// One lock for the whole process, created on first use, so lines of all instances never
// interleave.
juce::CriticalSection& logLock()
{
    static juce::CriticalSection lock;
    return lock;
}

void trimIfTooLong (const juce::File& logFile)
{
    if (! logFile.existsAsFile() || logFile.getSize() <= maxLogBytes)
        return;

    const auto whole = logFile.loadFileAsString();
    const auto secondHalf = whole.substring (whole.length() / 2);
    const auto firstLineFeed = secondHalf.indexOfChar ('\n');
    const auto kept = firstLineFeed < 0 ? juce::String() : secondHalf.substring (firstLineFeed + 1);

    juce::TemporaryFile temporary (logFile);

    {
        juce::FileOutputStream out (temporary.getFile());

        if (! out.openedOk())
            return;

        const auto text = withCrLfLineEnds (kept);
        out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
        out.flush();

        if (out.getStatus().failed())
            return;
    }

    temporary.overwriteTargetFileWithTemporary();
}
} // namespace

juce::File getMakerDataFolder()
{
    const auto appData = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);

    if (appData.getFullPathName().isEmpty())
        return {};

    return appData.getChildFile (ProductInfo::makerFolderName);
}

juce::File getLogFile()
{
    const auto maker = getMakerDataFolder();

    if (maker == juce::File())
        return {};

    return maker.getChildFile ("Logs").getChildFile (ProductInfo::getProductName() + ".log");
}

size_t wholeUtf8Prefix (const char* bytes, size_t length)
{
    // Walk back over continuation bytes to the lead byte of the last character, then keep that
    // character only when all of its bytes are present.
    size_t lead = length;

    while (lead > 0 && (static_cast<unsigned char> (bytes[lead - 1]) & 0xC0) == 0x80)
        --lead;

    if (lead == 0)
        return 0;

    const auto first = static_cast<unsigned char> (bytes[lead - 1]);
    size_t needed = 1;

    if ((first & 0xE0) == 0xC0)
        needed = 2;
    else if ((first & 0xF0) == 0xE0)
        needed = 3;
    else if ((first & 0xF8) == 0xF0)
        needed = 4;

    const auto present = length - (lead - 1);
    return present >= needed ? length : lead - 1;
}

juce::String formatLogText (const char* format, ...)
{
    char buffer[formatBufferBytes];

    va_list args;
    va_start (args, format);
    const int written = std::vsnprintf (buffer, sizeof (buffer), format, args);
    va_end (args);

    if (written < 0)
        return {};

    const auto length = wholeUtf8Prefix (buffer, std::min (static_cast<size_t> (written), sizeof (buffer) - 1));
    return juce::String::fromUTF8 (buffer, static_cast<int> (length));
}

juce::String withCrLfLineEnds (const juce::String& text)
{
    if (! text.containsChar ('\n'))
        return text;

    return text.replace ("\r\n", "\n").replace ("\n", "\r\n");
}

void writeLogLine (const juce::String& text)
{
    const juce::ScopedLock lock (logLock());

    const auto logFile = getLogFile();

    if (logFile == juce::File())
        return;

    if (! logFile.getParentDirectory().createDirectory().wasOk())
        return;

    trimIfTooLong (logFile);

    const auto line = withCrLfLineEnds (juce::Time::getCurrentTime().formatted ("%Y-%m-%d %H:%M:%S")
                                        + "  " + text + "\r\n");

    juce::FileOutputStream out (logFile);

    if (! out.openedOk())
        return;

    out.write (line.toRawUTF8(), line.getNumBytesAsUTF8());
}

void logMove (const juce::String& text)
{
    writeLogLine ("Move: " + text);
}
} // namespace LogWriter
