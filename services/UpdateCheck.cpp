#include "services/UpdateCheck.h"

#include "processor/LogWriter.h"
#include "services/AnswerText.h"
#include "services/JsonText.h"
#include "services/ServiceSettings.h"
#include "services/WebRequest.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <limits>
#include <mutex>

namespace
{
constexpr juce::int64 checkIntervalMs = 86400000;
constexpr int listConnectionTimeoutMs = 8000;
constexpr int listRequestLimitMs = 30000;
constexpr size_t cacheWriteBufferBytes = 16384;
constexpr const char* cacheFileName = "update-check.json";

// The fields the check uses of an entry, each cut to its limit: enough for any real version,
// address and notice.
struct EntryField
{
    const char* name;
    int maxChars;
};

constexpr EntryField versionField { "version", 64 };
constexpr EntryField urlField { "url", 2048 };
constexpr EntryField notesField { "notes", 2000 };
constexpr EntryField entryFields[] = { versionField, urlField, notesField };

// A cache holds three short texts and a time; a larger file was not written by the check.
constexpr juce::int64 maxCacheBytes = 64 * 1024;

std::mutex updateInfoLock;
UpdateInfo updateInfo;
// Set in startUpdateCheck before the job is launched, and cleared when the job ends or could not
// be launched. It is separate from the lock, which guards updateInfo alone.
std::atomic<bool> updateCheckRunning { false };

// Stops at the first character that is not a digit: "12b3" gives 12 and "beta" gives 0. A number
// too large for 64 bits stays at the largest value instead of wrapping to a negative one, which
// would make a huge version look old.
juce::int64 readLeadingDigits (const juce::String& part)
{
    constexpr auto largest = std::numeric_limits<juce::int64>::max();
    juce::int64 value = 0;

    for (auto p = part.getCharPointer(); p.isDigit(); ++p)
    {
        const auto digit = (juce::int64) (*p - '0');
        // The test comes before the multiplication, so nothing overflows. For a last digit of 7
        // the limit is 922337203685477580, which still fits exactly; for an 8 the limit is one
        // lower and the same value is capped.
        value = value > (largest - digit) / 10 ? largest : value * 10 + digit;
    }

    return value;
}

// The toolkit's var counts an array as an object too; only a JSON object is one here.
bool isJsonObject (const juce::var& value)
{
    return value.getDynamicObject() != nullptr;
}

// The cache's "checked" time. A damaged cache may hold anything there: a time before 1970, or
// one still to come (the clock was set back), which would hold off every check until then,
// counts as never checked.
juce::int64 readCheckedTime (const juce::var& checked, juce::int64 now)
{
    const auto asDouble = static_cast<double> (checked);

    // Written as a negated range so that a NaN, which fails both comparisons, is refused as well.
    // The range is settled before the cast below, since converting an out-of-range double to an
    // integer is undefined.
    if (! (asDouble >= 0.0 && asDouble <= (double) now))
        return 0;

    return checked.isDouble() ? (juce::int64) asDouble : juce::jlimit ((juce::int64) 0, now, (juce::int64) checked);
}

// An entry's field as the check uses it: text, cut to its limit; empty when absent or when the
// entry is not an object.
juce::String readEntryField (const juce::var& entry, const EntryField& field)
{
    if (! isJsonObject (entry))
        return {};

    return entry.getProperty (field.name, {}).toString().substring (0, field.maxChars);
}

// What the cache keeps of the list's entry: its version, url and notes as they came (those of
// them it has), each cut to its limit; null when the list had no entry object.
juce::var makeCachedEntry (const juce::var& entry)
{
    if (! isJsonObject (entry))
        return {};

    auto* kept = new juce::DynamicObject();
    const juce::var keptValue (kept);

    for (const auto& field : entryFields)
        if (entry.hasProperty (field.name))
            kept->setProperty (field.name, readEntryField (entry, field));

    return keptValue;
}

// The cache's JSON, or nothing when it is missing, larger than any the check writes, or damaged.
juce::var readCache (const juce::File& cacheFile)
{
    if (cacheFile == juce::File() || ! cacheFile.existsAsFile() || cacheFile.getSize() > maxCacheBytes)
        return {};

    juce::FileInputStream in (cacheFile);

    if (in.failedToOpen())
        return {};

    juce::MemoryBlock bytes;

    if (in.readIntoMemoryBlock (bytes, maxCacheBytes + 1) > (size_t) maxCacheBytes)
        return {};

    return JsonText::parse (bytes.toString());
}

// Splits at every "." and keeps empty parts, which count as 0.
juce::StringArray splitVersion (const juce::String& version)
{
    juce::StringArray parts;
    int start = 0;

    for (int dot; (dot = version.indexOfChar (start, '.')) >= 0; start = dot + 1)
        parts.add (version.substring (start, dot));

    // The text after the last dot, or the whole text when there is none. "1..2" gives "1", "" and
    // "2"; "1." gives "1" and "".
    parts.add (version.substring (start));
    return parts;
}

// Written through a hidden temporary file that then replaces the cache, so another host's
// reader never sees half a file. A failed or short write (a full disk) leaves the old cache as
// it was.
void writeCache (const juce::File& cacheFile, const juce::String& text)
{
    if (cacheFile == juce::File() || ! cacheFile.getParentDirectory().createDirectory())
        return;

    const juce::TemporaryFile temporary (cacheFile, juce::TemporaryFile::useHiddenFile);
    const auto numBytes = text.getNumBytesAsUTF8();

    {
        juce::FileOutputStream out (temporary.getFile(), cacheWriteBufferBytes);

        if (out.failedToOpen() || ! out.write (text.toRawUTF8(), numBytes))
            return;

        out.flush();

        if (out.getStatus().failed())
            return;
    }

    if (temporary.getFile().getSize() != (juce::int64) numBytes)
        return;

    temporary.overwriteTargetFileWithTemporary();
}

int fetchList (const UpdateJob& job, BackgroundJobs::Job& backgroundJob, juce::String& text)
{
    const juce::URL list (job.listUrl);

    // The toolkit gives a local file no status, so one is made up: found, or not. A file larger
    // than any answer the check reads is not read at all.
    if (list.isLocalFile())
    {
        const auto file = list.getLocalFile();

        if (file.getSize() > (juce::int64) WebRequest::maxAnswerBytes)
            return 0;

        juce::FileInputStream in (file);
        juce::MemoryBlock bytes;

        if (in.openedOk() && in.readIntoMemoryBlock (bytes, (juce::int64) WebRequest::maxAnswerBytes + 1) > WebRequest::maxAnswerBytes)
            return 0;

        text = bytes.toString();
        return text.isNotEmpty() ? 200 : 404;
    }

    WebRequest::Request request;
    request.address = job.listUrl;
    request.connectionTimeoutMs = listConnectionTimeoutMs;
    request.requestLimitMs = listRequestLimitMs;

    auto response = WebRequest::send (backgroundJob, request);

    if (response.cutOff)
        return 0;

    text = response.body;
    return response.status;
}
} // namespace

void startUpdateCheck (const juce::String& productName, const juce::String& currentVersion)
{
    const auto makerFolder = LogWriter::getMakerDataFolder();
    const auto cacheFile = makerFolder == juce::File() ? juce::File()
                                                       : makerFolder.getChildFile (productName).getChildFile (cacheFileName);

    const auto cache = readCache (cacheFile);
    const auto now = juce::Time::currentTimeMillis();
    juce::int64 checked = 0;

    if (isJsonObject (cache))
    {
        readUpdateEntry (cache.getProperty ("entry", {}), currentVersion);
        checked = readCheckedTime (cache.getProperty ("checked", 0), now);
    }

    if (now - checked <= checkIntervalMs || updateCheckRunning.exchange (true))
        return;

    UpdateJob job { ServiceSettings::getUpdateList(), productName, currentVersion, cacheFile };

    if (! BackgroundJobs::launch ([job] (BackgroundJobs::Job& backgroundJob)
                                  { runUpdateCheck (job, backgroundJob); }))
        updateCheckRunning.store (false);
}

void runUpdateCheck (const UpdateJob& job, BackgroundJobs::Job& backgroundJob)
{
    juce::String text;
    const auto status = fetchList (job, backgroundJob, text);
    const auto list = JsonText::parse (text);

    if (status == 200 && isJsonObject (list) && ! backgroundJob.shouldStop())
    {
        const auto entry = list.getProperty (juce::Identifier (job.productName), {});
        readUpdateEntry (entry, job.currentVersion);

        auto* cache = new juce::DynamicObject();
        const juce::var cacheValue (cache);
        cache->setProperty ("checked", juce::Time::currentTimeMillis());
        cache->setProperty ("entry", makeCachedEntry (entry));

        if (! backgroundJob.shouldStop())
            writeCache (job.cacheFile, JsonText::toMultiLine (cacheValue));

        BackgroundJobs::postToMessageThread (backgroundJob, [info = getUpdateInfo()]
                                             { logUpdateResult (info); });
    }

    updateCheckRunning.store (false);
}

void readUpdateEntry (const juce::var& entry, const juce::String& currentVersion)
{
    const auto version = readEntryField (entry, versionField);
    const auto url = readEntryField (entry, urlField);
    const auto notes = readEntryField (entry, notesField);
    const bool qualifies = isNewerVersion (version, currentVersion) && url.startsWith ("https://");

    const std::lock_guard<std::mutex> lock (updateInfoLock);
    updateInfo = qualifies ? UpdateInfo { version, url, notes } : UpdateInfo();
}

// Parts are compared as numbers from the left and the first difference decides: "1.10" is newer
// than "1.9" because 10 is greater than 9. Equal versions, and an empty text on either side, give
// false.
bool isNewerVersion (const juce::String& candidate, const juce::String& current)
{
    const auto a = candidate.trim();
    const auto b = current.trim();

    if (a.isEmpty() || b.isEmpty())
        return false;

    const auto aParts = splitVersion (a);
    const auto bParts = splitVersion (b);

    for (int i = 0; i < juce::jmax (aParts.size(), bParts.size()); ++i)
    {
        // Indexing a StringArray past its end gives an empty string, which reads as 0. So "1.2"
        // and "1.2.0" compare as equal.
        const auto aValue = readLeadingDigits (aParts[i]);
        const auto bValue = readLeadingDigits (bParts[i]);

        if (aValue != bValue)
            return aValue > bValue;
    }

    return false;
}

UpdateInfo getUpdateInfo()
{
    const std::lock_guard<std::mutex> lock (updateInfoLock);
    return updateInfo;
}

void logUpdateResult (const UpdateInfo& info)
{
    LogWriter::writeLogLine (info.version.isNotEmpty() ? "Update check: " + AnswerText::clean (info.version, versionField.maxChars) + " is out"
                                                       : juce::String ("Update check: up to date"));
}

bool isUpdateCheckRunning()
{
    return updateCheckRunning.load();
}

void resetUpdateCheckForTests()
{
    {
        const std::lock_guard<std::mutex> lock (updateInfoLock);
        updateInfo = UpdateInfo();
    }

    updateCheckRunning.store (false);
}
