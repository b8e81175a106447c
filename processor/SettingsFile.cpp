#include "processor/SettingsFile.h"

#include "processor/LogWriter.h"
#include "processor/Platform.h"

#include <cmath>

namespace SettingsFile
{
namespace
{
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
} // namespace

juce::File getSettingsFileLocation()
{
    return getSettingsPath (getSettingsOptions());
}

std::unique_ptr<juce::PropertiesFile> openSettingsFile()
{
    const auto options = getSettingsOptions();
    return std::make_unique<juce::PropertiesFile> (getSettingsPath (options), options);
}

juce::String readSetting (juce::StringRef key, const juce::String& defaultValue)
{
    return openSettingsFile()->getValue (key, defaultValue);
}

void writeSetting (juce::StringRef key, const juce::String& value)
{
    auto settings = openSettingsFile();
    settings->setValue (key, value);

    if (settings->needsToBeSaved())
    {
        settings->getFile().getParentDirectory().createDirectory();
        settings->saveIfNeeded();
    }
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
