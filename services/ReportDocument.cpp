/*
 * Gathers the facts for a problem report and writes them by hand as one line of JSON.
 * buildReportJson is the entry point: it reads the log's tail and the recent crash files,
 * anonymises both, and passes every string value through quoted, so that no character in them can
 * break the document. Nothing is kept between calls, and a source that is missing or empty gives
 * an empty string or list, not an error. The helpers that take a path, a time or a name as a
 * parameter don't depend on the machine's own values for it.
 */
#include "services/ReportDocument.h"

#include "processor/LogWriter.h"
#include "processor/ProductInfo.h"
#include "services/JsonText.h"

#include <algorithm>
#include <cstring>
#include <string>

#if JUCE_INTEL
#include <cpuid.h>
#endif

namespace ReportDocument
{
namespace
{
constexpr int maxUserNameChars = 255;
// A shorter name would turn up inside ordinary words: "al" would make "value" into "v<user>ue".
constexpr int minAnonymisedUserChars = 3;
constexpr const char* crashFolderPath = "Library/Logs/DiagnosticReports";
constexpr const char* crashFilePatterns = "*.ips;*.crash";
constexpr const char* crashProductWord = "QUORBLIX";

// Replaces every occurrence in one pass over the UTF-8 bytes; the toolkit's replace copies the
// whole text per hit, which a mebibyte of log full of paths can't afford. A whole UTF-8 needle
// only ever matches at character boundaries.
juce::String replaceAll (const juce::String& text, const juce::String& needle, const char* replacement)
{
    const std::string haystack (text.toRawUTF8(), text.getNumBytesAsUTF8());
    const std::string what (needle.toRawUTF8(), needle.getNumBytesAsUTF8());

    // An empty needle must stop here: it would match at the same place for ever, as the loop below
    // moves on by the needle's size.
    if (what.empty() || haystack.find (what) == std::string::npos)
        return text;

    std::string result;
    result.reserve (haystack.size());
    size_t from = 0;

    // Copies the text between hits and skips each hit. For "in /home/u1/x" and the needle
    // "/home/u1" the hit is at 3 and from becomes 11, so the result is "in ~/x" when the
    // replacement is "~". Replaced text isn't searched again.
    for (auto hit = haystack.find (what); hit != std::string::npos; hit = haystack.find (what, from))
    {
        result.append (haystack, from, hit - from);
        result.append (replacement);
        from = hit + what.size();
    }

    result.append (haystack, from, std::string::npos);
    return juce::String::fromUTF8 (result.data(), static_cast<int> (result.size()));
}

juce::String getProfilePath()
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName();
}

juce::String getUserName()
{
    return juce::SystemStats::getLogonName().substring (0, maxUserNameChars);
}

// A system that isn't in the table is reported as "Unknown OS".
juce::String getOsName()
{
    using Stats = juce::SystemStats;

    struct Named
    {
        Stats::OperatingSystemType type;
        const char* name;
    };

    static constexpr Named names[] = {
        { Stats::Win2000, "Windows 2000" },
        { Stats::WinXP, "Windows XP" },
        { Stats::WinVista, "Windows Vista" },
        { Stats::Windows7, "Windows 7" },
        { Stats::Windows8_0, "Windows 8.0" },
        { Stats::Windows8_1, "Windows 8.1" },
        { Stats::Windows10, "Windows 10" },
        { Stats::Windows11, "Windows 11" },
        { Stats::Linux, "Linux" },
    };

    const auto type = Stats::getOperatingSystemType();

    for (const auto& named : names)
        if (named.type == type)
            return named.name;

    return "Unknown OS";
}

juce::String getModelName()
{
#if JUCE_WINDOWS
    return "Windows (Desktop)";
#else
    return "Linux (Desktop)";
#endif
}

// The brand string of the extended CPUID leaves; empty when the processor has none.
juce::String getCpuBrand()
{
#if JUCE_INTEL
    unsigned int regs[4] = {};

    // Leaf 0x80000000 gives the highest extended leaf in the first register. The loop below reads
    // up to 0x80000004, so a highest leaf of 0x80000003 or less means there is no complete brand
    // string.
    if (__get_cpuid (0x80000000u, &regs[0], &regs[1], &regs[2], &regs[3]) == 0 || regs[0] <= 0x80000003u)
        return {};

    // Three leaves of 16 bytes each make 48, written at 0, 16 and 32; the last byte stays zero and
    // ends the string.
    char brand[49] = {};

    for (unsigned int leaf = 0; leaf < 3; ++leaf)
    {
        unsigned int part[4] = {};
        __get_cpuid (0x80000002u + leaf, &part[0], &part[1], &part[2], &part[3]);
        std::memcpy (brand + 16 * leaf, part, sizeof (part));
    }

    return juce::String (brand).trim();
#else
    return {};
#endif
}

juce::String quoted (const juce::String& text)
{
    return "\"" + JsonText::escape (text) + "\"";
}

juce::int64 getModificationMs (const juce::File& file)
{
    return file.getLastModificationTime().toMilliseconds();
}
} // namespace

juce::String readLogTail (const juce::File& logFile)
{
    if (logFile == juce::File() || ! logFile.existsAsFile())
        return {};

    const auto whole = logFile.loadFileAsString();
    const auto length = whole.length();

    if (length <= logTailChars)
        return whole;

    // The pointer moves by code points, not bytes, so the cut can't split a character: a log of
    // 614500 characters loses its first 100. The tail may start in the middle of a line.
    return juce::String (whole.getCharPointer() + (length - logTailChars));
}

// The profile path must go first, as it usually contains the login name. Replacing the name first
// would turn "/home/user1" into "/home/<user>", which the path no longer matches. An empty path or
// name changes nothing.
juce::String anonymiseText (const juce::String& text, const juce::String& profilePath, const juce::String& userName)
{
    auto result = replaceAll (text, profilePath, "~");

    if (userName.length() >= minAnonymisedUserChars)
        result = replaceAll (result, userName, "<user>");

    return result;
}

juce::String anonymiseText (const juce::String& text)
{
    return anonymiseText (text, getProfilePath(), getUserName());
}

// Strictly newer, so equal times give false both ways, as std::stable_sort requires.
bool isNewerFile (const juce::File& a, const juce::File& b)
{
    return getModificationMs (a) > getModificationMs (b);
}

std::vector<CrashEntry> findCrashEntries (const juce::File& folder, juce::int64 nowMs)
{
    std::vector<CrashEntry> entries;

    if (! folder.isDirectory())
        return entries;

    auto files = folder.findChildFiles (juce::File::findFiles, false, crashFilePatterns);
    // A file exactly crashMaxAgeMs old is dropped and one a millisecond younger stays. Files dated
    // after nowMs stay too.
    files.removeIf ([nowMs] (const juce::File& file)
                    { return nowMs - crashMaxAgeMs >= getModificationMs (file); });
    std::stable_sort (files.begin(), files.end(), isNewerFile);

    for (const auto& file : files)
    {
        // Tested before loading, so no further file is read once the list is full. Files that
        // don't name the product use up no place.
        if (static_cast<int> (entries.size()) >= maxCrashEntries)
            break;

        const auto text = file.loadFileAsString();

        // The word is looked for in the whole text, so a crash file counts even if the word comes
        // after the part that is kept. The cut comes before the anonymising, so the stored text
        // can end up longer or shorter than crashTextChars.
        if (text.contains (crashProductWord))
            entries.push_back ({ anonymiseText (file.getFileName()), anonymiseText (text.substring (0, crashTextChars)) });
    }

    return entries;
}

juce::File getCrashFolder()
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (crashFolderPath);
}

juce::String buildReportJson (const juce::String& productName, const juce::String& formatName, const juce::String& message)
{
    const auto host = juce::File::getSpecialLocation (juce::File::hostApplicationPath).getFileNameWithoutExtension();
    const auto memoryMB = juce::SystemStats::getMemorySizeInMegabytes() + 1;
    const auto log = anonymiseText (readLogTail (LogWriter::getLogFile()));
    const auto crashes = findCrashEntries (getCrashFolder(), juce::Time::currentTimeMillis());

    // Sized for the log, by far the largest part in most reports; the stream grows if escapes or
    // crash texts need more.
    juce::MemoryOutputStream out (static_cast<size_t> (log.getNumBytesAsUTF8()) + 4096);
    out << "{\"plugin\":" << quoted (productName)
        << ",\"version\":" << quoted (ProductInfo::versionText)
        << ",\"message\":" << quoted (message.substring (0, maxMessageChars))
        << ",\"system\":{\"host\":" << quoted (host)
        << ",\"format\":" << quoted (formatName)
        << ",\"os\":" << quoted (getOsName())
        << ",\"model\":" << quoted (getModelName())
        << ",\"cpu\":" << quoted (getCpuBrand())
        << ",\"memoryMB\":" << juce::String (memoryMB)
        << "},\"log\":" << quoted (log)
        << ",\"crashes\":[";

    // The comma goes before each entry but the first, so no entries give [] and two give
    // [{...},{...}].
    for (size_t i = 0; i < crashes.size(); ++i)
        out << (i == 0 ? "" : ",") << "{\"file\":" << quoted (crashes[i].file) << ",\"text\":" << quoted (crashes[i].text) << "}";

    out << "]}";
    return out.toUTF8();
}
} // namespace ReportDocument
