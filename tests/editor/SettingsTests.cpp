// The editors' three preferences in the shared settings file.

#include "EditorTestSupport.h"
#include "processor/SettingsFile.h"

namespace
{
// Fixture for the settings tests. GoogleTest builds a new one for each test, so members set up for
// one test are not carried into the next.
class UiSettings : public testing::Test
{
protected:
    static juce::File settingsFile() { return SettingsFile::openSettingsFile()->getFile(); }

    // Stores the text as given, under the key's exact spelling, without going through the typed
    // setters. A failed ASSERT here ends only this helper; the calling test runs on.
    static void writeByHand (const juce::String& key, const juce::String& value)
    {
        auto settings = SettingsFile::openSettingsFile();
        settings->setValue (key, value);
        settings->getFile().getParentDirectory().createDirectory();
        ASSERT_TRUE (settings->save());
    }

    // Declared before the toolkit, so it is constructed first and destroyed last, after JUCE has
    // shut down.
    FreshMakerFolder freshMakerFolder;
    juce::ScopedJuceInitialiser_GUI toolkit;
};

TEST_F (UiSettings, WithNoFileTheDefaultsReadAndNothingIsMade)
{
    ASSERT_FALSE (settingsFile().exists());
    EXPECT_EQ (SettingsFile::getUiScaleSetting(), 1.0);
    EXPECT_FALSE (SettingsFile::getDarkSetting());
    EXPECT_TRUE (SettingsFile::getTipsSetting());
    // Checked again because the three reads above must not create the file either.
    EXPECT_FALSE (settingsFile().exists());
}

TEST_F (UiSettings, AValueSetByOneInstanceIsWhatAnotherReads)
{
    // Another instance's handle, open since before the change.
    auto otherInstance = SettingsFile::openSettingsFile();

    SettingsFile::setDarkSetting (true);
    EXPECT_TRUE (SettingsFile::getDarkSetting());
    EXPECT_EQ (SettingsFile::openSettingsFile()->getValue ("dark"), "1");

    SettingsFile::setUiScaleSetting (1.5);
    SettingsFile::setTipsSetting (false);
    EXPECT_EQ (SettingsFile::getUiScaleSetting(), 1.5);
    EXPECT_FALSE (SettingsFile::getTipsSetting());
    EXPECT_TRUE (SettingsFile::getDarkSetting()) << "each write keeps the other keys";
    // The older handle holds no unsaved change, so closing it will not write its outdated values
    // over the file.
    EXPECT_FALSE (otherInstance->needsToBeSaved());
}

TEST_F (UiSettings, SettingAValueItAlreadyHoldsLeavesTheFile)
{
    SettingsFile::setTipsSetting (false);
    const auto file = settingsFile();
    ASSERT_TRUE (file.exists());

    // Backdate the file, so that a rewrite would show in its time even within the clock's grain.
    const auto backdated = juce::Time::getCurrentTime() - juce::RelativeTime::hours (1);
    ASSERT_TRUE (file.setLastModificationTime (backdated));
    // Read back rather than reusing the requested time, since the file system may store it more
    // coarsely.
    const auto time = file.getLastModificationTime();
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));

    SettingsFile::setTipsSetting (false);

    juce::MemoryBlock after;
    ASSERT_TRUE (file.loadFileAsData (after));
    EXPECT_EQ (after, bytes);
    // Equal bytes alone would not reveal a rewrite with identical content; the unchanged time
    // does.
    EXPECT_EQ (file.getLastModificationTime(), time);

    SettingsFile::setTipsSetting (true);
    EXPECT_NE (file.getLastModificationTime(), time) << "a changed value is saved at once";
}

TEST_F (UiSettings, HandWrittenValuesReadAsTheirTextSays)
{
    struct Case
    {
        // The key and text go into the file; scale and dark are what the getters must then return,
        // with the key not written staying at its default.
        const char* key;
        const char* text;
        double scale;
        bool dark;
    };

    // Finite numbers come back unchanged, even 5, while non-finite ones give the default 1.0. Keys
    // are case-sensitive, so "Dark" leaves the dark setting false.
    const Case cases[] = {
        { "scale", "5", 5.0, false },
        { "scale", "0.75", 0.75, false },
        { "scale", "nan", 1.0, false },
        { "scale", "inf", 1.0, false },
        { "scale", "-inf", 1.0, false },
        { "dark", "1", 1.0, true },
        { "Dark", "1", 1.0, false },
        { "dark", "0", 1.0, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.key) + " = " + c.text);
        // Each row starts without the last one's keys. Otherwise dark = 1 would still be stored
        // when the "Dark" row expects false.
        LogWriter::getMakerDataFolder().deleteRecursively();
        writeByHand (c.key, c.text);
        EXPECT_EQ (SettingsFile::getUiScaleSetting(), c.scale);
        EXPECT_EQ (SettingsFile::getDarkSetting(), c.dark);
    }
}
} // namespace
