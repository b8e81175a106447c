/*
 * Writes update-list settings and reads them back through the settings layer, then runs sample
 * strings through the report-key check. The setting is stored outside the test, so it is emptied
 * before and after use.
 */
#include "processor/SettingsFile.h"
#include "services/ServiceSettings.h"

#include <gtest/gtest.h>

TEST (ServiceSettings, TheSettingsFileOverridesTheBuildDefault)
{
    const juce::String buildDefault = "https://www.pelmarine.example/updates/plugins.json";
    SettingsFile::writeSetting (ServiceSettings::updateListKey, {});
    ASSERT_EQ (ServiceSettings::getUpdateList(), buildDefault);

    // Blanks around a stored address are cut off, and a value of blanks alone falls back to the
    // build default, as an empty one does.
    const struct
    {
        const char* name;
        const char* stored;
        juce::String read;
    } cases[] = {
        { "a local list", "file:///srv/lists/plugins.json", "file:///srv/lists/plugins.json" },
        { "surrounding blanks", "  https://mirror.example/updates/plugins.json ", "https://mirror.example/updates/plugins.json" },
        { "blank counts as unset", "   ", buildDefault },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SettingsFile::writeSetting (ServiceSettings::updateListKey, c.stored);
        EXPECT_EQ (ServiceSettings::getUpdateList(), c.read);
    }

    SettingsFile::writeSetting (ServiceSettings::updateListKey, {});
}

TEST (ServiceSettings, OnlyThirtyTwoLowerCaseHexDigitsMakeAKey)
{
    EXPECT_TRUE (ServiceSettings::isWellFormedReportKey (ServiceSettings::getReportKey())) << "the build's placeholder";

    // Besides the valid key, the samples break the rule in one way at a time: upper case, 31
    // digits, 33 digits, a letter beyond f, and nothing at all.
    const struct
    {
        const char* key;
        bool wellFormed;
    } cases[] = {
        { "0123456789abcdef0123456789abcdef", true },
        { "0123456789ABCDEF0123456789abcdef", false },
        { "0123456789abcdef0123456789abcde", false },
        { "0123456789abcdef0123456789abcdef0", false },
        { "0123456789abcdef0123456789abcdeg", false },
        { "", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.key);
        EXPECT_EQ (ServiceSettings::isWellFormedReportKey (c.key), c.wellFormed);
    }
}
