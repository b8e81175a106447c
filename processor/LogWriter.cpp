#include "processor/LogWriter.h"

#include "processor/ProductInfo.h"

#include <cstdarg>
#include <cstdio>
#include <string>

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

bool isContinuationByte (char c)
{
    return (static_cast<unsigned char> (c) & 0xC0) == 0x80;
}

// Every lone LF becomes CR LF. Works on the UTF-8 bytes in one pass: a log can be a mebibyte.
std::string withCrLfBytes (const char* bytes, size_t length)
{
    std::string result;
    result.reserve (length + length / 32 + 2);

    for (size_t i = 0; i < length; ++i)
    {
        if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r'))
            result.push_back ('\r');

        result.push_back (bytes[i]);
    }

    return result;
}

void trimIfTooLong (const juce::File& logFile)
{
    if (! logFile.existsAsFile() || logFile.getSize() <= maxLogBytes)
        return;

    juce::MemoryBlock whole;

    if (! logFile.loadFileAsData (whole))
        return;

    // Drop the first half of the characters, then keep what follows the next line feed, so the
    // trimmed log starts at a line boundary.
    const auto* bytes = static_cast<const char*> (whole.getData());
    const auto size = whole.getSize();
    size_t characters = 0;

    for (size_t i = 0; i < size; ++i)
        characters += isContinuationByte (bytes[i]) ? 0 : 1;

    size_t offset = 0;

    for (size_t seen = 0; offset < size; ++offset)
    {
        if (! isContinuationByte (bytes[offset]))
        {
            if (seen == characters / 2)
                break;

            ++seen;
        }
    }

    while (offset < size && bytes[offset] != '\n')
        ++offset;

    const auto keptStart = std::min (size, offset + 1);
    const auto kept = withCrLfBytes (bytes + keptStart, size - keptStart);

    juce::TemporaryFile temporary (logFile);

    {
        juce::FileOutputStream out (temporary.getFile());

        if (! out.openedOk() || ! out.write (kept.data(), kept.size()))
            return;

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

    const auto bytes = withCrLfBytes (text.toRawUTF8(), text.getNumBytesAsUTF8());
    return juce::String::fromUTF8 (bytes.data(), static_cast<int> (bytes.size()));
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
