#include "processor/SettingsFile.h"

#include "processor/FreeFile.h"
#include "processor/LogWriter.h"
#include "processor/LoopFiles.h"
#include "processor/Platform.h"
#include "processor/XmlSafety.h"

#include <cmath>
#include <filesystem>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace SettingsFile
{
namespace
{
constexpr int mostSettingsNesting = 16;                // "PROPERTIES", "VALUE" and a stored value's few levels
constexpr juce::int64 mostSettingsBytes = 1024 * 1024; // a few short keys: nothing near this is a settings file
constexpr int hostsLockTimeoutMs = 2000;               // far longer than any read or write of the file takes
constexpr const char* asideSuffix = ".unreadable";

juce::PropertiesFile::Options getSettingsOptions()
{
    constexpr int autoSaveDelayMs = 3000; // never reached: every writer saves at once

    juce::PropertiesFile::Options options;
    options.applicationName = "QUORBLIX";
    options.filenameSuffix = "settings";
    options.folderName = "Pelmarine";
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = autoSaveDelayMs;
    options.storageFormat = juce::PropertiesFile::storeAsXML;

    // The toolkit would take this lock only around its read and around its write, one at a time,
    // and wait for it without a limit; the handle below holds its own across both.
    options.processLock = nullptr;
    return options;
}

// The toolkit's own default would put the file in a hidden folder of the home folder on Linux,
// so the path is given: the file sits in the maker's folder next to the logs on every system.
juce::File getSettingsPath (const juce::PropertiesFile::Options& options)
{
    const auto makerFolder = LogWriter::getMakerDataFolder();

    if (makerFolder == juce::File())
        return options.getDefaultFile();

    return makerFolder.getChildFile (options.applicationName + "." + options.filenameSuffix);
}

// The lock between the threads of this process, taken first, so that one handle of the process at
// a time waits for the lock between host processes.
juce::CriticalSection& threadsLock()
{
    static juce::CriticalSection lock;
    return lock;
}

// The lock between host processes is the system's advisory lock on the settings file's own
// folder, which belongs to the user: a lock file in a shared temporary folder could be made or
// held by another user of the machine. It belongs to this handle's own opening of the folder and
// goes when that is closed, whatever else the process has open.
class HostsLock
{
public:
    HostsLock (const juce::File& folder, int timeoutMs)
    {
        // Made here when missing, and raced by another host making it too: the toolkit's own
        // folder making gives up when a folder above appears meanwhile, the standard one doesn't.
        std::error_code ignored;
        std::filesystem::create_directories (folder.getFullPathName().toStdString(), ignored);
        descriptor = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

        if (descriptor < 0)
            return;

        const auto giveUpAt = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);

        while (::flock (descriptor, LOCK_EX | LOCK_NB) != 0)
        {
            if ((errno != EWOULDBLOCK && errno != EINTR) || juce::Time::getMillisecondCounter() >= giveUpAt)
            {
                ::close (std::exchange (descriptor, -1));
                return;
            }

            juce::Thread::sleep (lockPollMs);
        }
    }

    ~HostsLock()
    {
        if (descriptor >= 0)
            ::close (descriptor);
    }

private:
    static constexpr int lockPollMs = 2;
    int descriptor = -1;

    JUCE_DECLARE_NON_COPYABLE (HostsLock)
};

// Held from before a handle reads the file until after it has saved, so that no other instance or
// host process writes between the two: each write replaces the whole file with what its writer
// read, and would drop the other's keys. A process that keeps the lock far longer than a write
// takes is stuck: the file is then read and written as it would be without a lock, rather than
// not at all.
class SettingsLock
{
public:
    explicit SettingsLock (const juce::File& folder) : threads (threadsLock()), hosts (folder, hostsLockTimeoutMs) {}

private:
    const juce::ScopedLock threads;
    const HostsLock hosts;

    JUCE_DECLARE_NON_COPYABLE (SettingsLock)
};

// Whether the toolkit's properties file may be given the file: XML whose text its reader may be
// given, rooted in "PROPERTIES", and holding no value that its writer (which reads every value as
// XML, to store XML as elements) may not be given either. An empty file holds nothing to keep.
bool isReadableSettingsFile (const juce::File& file)
{
    if (! LoopFiles::isRegularFile (file) || file.getSize() > mostSettingsBytes)
        return false;

    juce::MemoryBlock bytes;

    if (! file.loadFileAsData (bytes))
        return false;

    if (bytes.isEmpty())
        return true;

    // The same text the toolkit's reader will see: UTF-8, after a byte-order mark.
    const auto* data = static_cast<const char*> (bytes.getData());
    auto size = static_cast<int> (bytes.getSize());

    if (size >= 3 && juce::CharPointer_UTF8::isByteOrderMark (data))
    {
        data += 3;
        size -= 3;
    }

    if (! juce::CharPointer_UTF8::isValidString (data, size))
        return false;

    const auto xml = XmlSafety::parse (juce::String::fromUTF8 (data, size), mostSettingsNesting);

    if (xml == nullptr || ! xml->hasTagName ("PROPERTIES"))
        return false;

    for (const auto* value : xml->getChildWithTagNameIterator ("VALUE"))
        if (! XmlSafety::isSafeToParse (value->getStringAttribute ("val"), mostSettingsNesting))
            return false;

    return true;
}

// An empty file beside the settings, made in one step under the first free name of
// "QUORBLIX.settings.unreadable", "QUORBLIX.settings (2).unreadable" and so on, so that nothing
// already there is replaced; an empty File when none can be made.
juce::File createAsideFile (const juce::File& file)
{
    for (int number = 1; number <= FreeFile::maxNumberedTries; ++number)
    {
        const auto numbered = number == 1 ? juce::String() : " (" + juce::String (number) + ")";
        const auto aside = file.getSiblingFile (file.getFileName() + numbered + asideSuffix);

        switch (FreeFile::createNew (aside))
        {
            case FreeFile::Outcome::created:
                return aside;
            case FreeFile::Outcome::taken:
                break;
            case FreeFile::Outcome::failed:
                return {};
        }
    }

    return {};
}

// Called under the settings lock, before the toolkit reads the file. A file that can't be read
// would read as empty, and the next write would replace whatever the user put in it by hand: it
// is moved aside once, and the settings start afresh. False when it can't be moved either: the
// handle then reads nothing and writes nothing.
bool putUnreadableFileAside (const juce::File& file)
{
    if (! file.exists() || isReadableSettingsFile (file))
        return true;

    const auto aside = createAsideFile (file);

    if (aside != juce::File())
    {
        if (FreeFile::replaceCreated (file, aside))
        {
            LogWriter::writeLogLine ("Can't read the settings file; it is kept as " + aside.getFileName());
            return true;
        }

        aside.deleteFile();
    }

    static bool toldStuck = false;

    if (! std::exchange (toldStuck, true))
        LogWriter::writeLogLine ("Can't read the settings file, nor move it aside: it is left as it is, and no setting is saved");

    return false;
}

// The lock is taken and the file looked over before the toolkit's properties file (a later base)
// reads it, and the lock is let go only after that has saved and gone.
struct SettingsAccess
{
    explicit SettingsAccess (const juce::File& file)
        : lock (file.getParentDirectory()), usableFile (putUnreadableFileAside (file) ? file : juce::File())
    {
    }

    SettingsLock lock; // made before usableFile
    const juce::File usableFile;
};

class LockedSettingsFile final : private SettingsAccess, public juce::PropertiesFile
{
public:
    LockedSettingsFile (const juce::File& location, const Options& settingsOptions)
        : SettingsAccess (location), juce::PropertiesFile (usableFile, settingsOptions)
    {
    }
};
} // namespace

juce::File getSettingsFileLocation()
{
    return getSettingsPath (getSettingsOptions());
}

std::unique_ptr<juce::PropertiesFile> openSettingsFile()
{
    const auto options = getSettingsOptions();
    return std::make_unique<LockedSettingsFile> (getSettingsPath (options), options);
}

juce::String readSetting (juce::StringRef key, const juce::String& defaultValue)
{
    return openSettingsFile()->getValue (key, defaultValue);
}

void writeSetting (juce::StringRef key, const juce::String& value)
{
    // The toolkit's writer reads each value as XML: one its reader may not be given is not stored.
    if (! XmlSafety::isSafeToParse (value, mostSettingsNesting))
        return;

    auto settings = openSettingsFile();
    settings->setValue (key, value);

    // The lock has made the folder, when it was missing.
    if (settings->needsToBeSaved())
        settings->saveIfNeeded();
}

namespace
{
constexpr const char* scaleKey = "scale";
constexpr const char* darkKey = "dark";
constexpr const char* tipsKey = "tips";
constexpr double defaultScale = 1.0;

bool readFlag (juce::StringRef key, bool defaultValue)
{
    return openSettingsFile()->getBoolValue (key, defaultValue);
}

// Stored as the toolkit's variant text: "1" or "0" for a flag, the decimal text for a number.
void writeValue (juce::StringRef key, const juce::var& value)
{
    writeSetting (key, value.toString());
}
} // namespace

double getUiScaleSetting()
{
    const auto scale = openSettingsFile()->getDoubleValue (scaleKey, defaultScale);

    // "nan" or "inf" typed into the file would otherwise reach the window size.
    return std::isfinite (scale) ? scale : defaultScale;
}

void setUiScaleSetting (double scale)
{
    writeValue (scaleKey, scale);
}

bool getDarkSetting()
{
    return readFlag (darkKey, false);
}

void setDarkSetting (bool dark)
{
    writeValue (darkKey, dark);
}

bool getTipsSetting()
{
    return readFlag (tipsKey, true);
}

void setTipsSetting (bool tips)
{
    writeValue (tipsKey, tips);
}

juce::File getStartFolder()
{
    const auto remembered = readSetting (lastFolderKey, {});

    if (juce::File::isAbsolutePath (remembered) && juce::File (remembered).isDirectory())
        return juce::File (remembered);

    return Platform::get().getMusicFolder();
}

void rememberFolder (const juce::File& folder)
{
    if (folder.isDirectory())
        writeSetting (lastFolderKey, folder.getFullPathName());
}
} // namespace SettingsFile
