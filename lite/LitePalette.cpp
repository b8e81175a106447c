/*
 * Answers a palette request from one process-wide cache of the dark setting, checked against a
 * fresh stat of the settings file. litePalette goes through readDark, which reads the setting
 * again only when the cache is unfilled or the path or stamp differs. setLiteDark stores the
 * setting first, then refills the same cache. The cache has no lock, so callers must stay on one
 * thread.
 */
#include "lite/LitePalette.h"

#include "processor/SettingsFile.h"

#if JUCE_LINUX || JUCE_BSD
#include <sys/stat.h>
#endif

namespace
{
// What a stat of the settings file says; two stamps that match mean the file is unchanged.
struct FileStamp
{
    bool exists = false;
    juce::int64 size = 0;
    juce::int64 modifiedSeconds = 0;
    juce::int64 modifiedNanoseconds = 0;

    bool operator== (const FileStamp& other) const
    {
        return exists == other.exists && size == other.size && modifiedSeconds == other.modifiedSeconds
               && modifiedNanoseconds == other.modifiedNanoseconds;
    }
};

FileStamp stampOf (const juce::File& file)
{
    FileStamp stamp;
#if JUCE_LINUX || JUCE_BSD
    // The toolkit's modification time keeps whole seconds only; the same size and second would
    // hide another instance's switch.
    struct stat info;

    // A failed stat leaves the default stamp, so a file that stays missing still matches.
    if (::stat (file.getFullPathName().toRawUTF8(), &info) == 0)
    {
        stamp.exists = true;
        stamp.size = static_cast<juce::int64> (info.st_size);
        stamp.modifiedSeconds = static_cast<juce::int64> (info.st_mtim.tv_sec);
        stamp.modifiedNanoseconds = static_cast<juce::int64> (info.st_mtim.tv_nsec);
    }
#else
    stamp.exists = file.existsAsFile();
    stamp.size = file.getSize();
    // Milliseconds on this branch: stamps are only tested for equality, so the unit need not match
    // the other branch.
    stamp.modifiedSeconds = file.getLastModificationTime().toMilliseconds();
#endif
    return stamp;
}

struct DarkCache
{
    bool valid = false;
    juce::File file;
    FileStamp stamp;
    bool dark = false;
};

DarkCache& darkCache()
{
    static DarkCache cache;
    return cache;
}

bool readDark()
{
    auto& cache = darkCache();
    const auto file = SettingsFile::getSettingsFileLocation();
    // Taken before the setting is read: a write landing in between leaves an older stamp here, so
    // the next call sees a mismatch.
    const auto stamp = stampOf (file);

    if (! cache.valid || cache.file != file || ! (cache.stamp == stamp))
    {
        cache.dark = SettingsFile::getDarkSetting();
        cache.file = file;
        cache.stamp = stamp;
        cache.valid = true;
    }

    return cache.dark;
}
} // namespace

const UiPalette& litePalette()
{
    return readDark() ? darkPalette() : lightPalette();
}

void setLiteDark (bool dark)
{
    SettingsFile::setDarkSetting (dark);

    auto& cache = darkCache();
    cache.file = SettingsFile::getSettingsFileLocation();
    cache.stamp = stampOf (cache.file);
    cache.dark = dark;
    cache.valid = true;
}
