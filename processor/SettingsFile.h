#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

// The user's small XML settings file, shared by every instance in every host: "QUORBLIX.settings"
// in the maker's folder. Nothing is cached: every read and every write opens the file afresh, so
// a change made by one instance is what the next read anywhere returns. A handle holds a lock
// against other instances and host processes while it lives, so a write never drops a key that
// another wrote meanwhile. A file that can't be read is moved aside once, as
// "QUORBLIX.settings.unreadable" (numbered when taken), with a log line, and the settings start
// afresh. Message thread.
namespace SettingsFile
{
inline constexpr const char* lastFolderKey = "lastFolder";

// Where the settings file is (it may not exist yet).
juce::File getSettingsFileLocation();

// A newly opened settings file, already read; changes are saved by saveIfNeeded (or when it is
// deleted). Delete it soon: other instances' reads and writes wait for it.
std::unique_ptr<juce::PropertiesFile> openSettingsFile();

// Opens the file, reads one key and closes it again.
juce::String readSetting (juce::StringRef key, const juce::String& defaultValue);

// Opens the file, sets one key, saves at once when the value changed, and closes it. A failed
// save is not reported; a value the toolkit's XML reader may not be given is not stored.
void writeSetting (juce::StringRef key, const juce::String& value);

// The editors' preferences: the full editor's window scale ("scale", 1.0 when absent or not a
// finite number; the editor clamps it when it uses it), dark mode ("dark", off) and whether tips
// show ("tips", on). Each call opens the file afresh; a setter saves at once when the stored text
// changes.
double getUiScaleSetting();
void setUiScaleSetting (double scale);
bool getDarkSetting();
void setDarkSetting (bool dark);
bool getTipsSetting();
void setTipsSetting (bool tips);

// Where the file dialog opens: the remembered folder when it still exists, else the user's Music
// folder, else an empty File.
juce::File getStartFolder();

// Remembers an existing folder as the one the file dialog opens in; anything else is ignored.
void rememberFolder (const juce::File& folder);
} // namespace SettingsFile
