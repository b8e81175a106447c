/*
 * Supplies the report server, key, contact, links and texts. Each getter asks the settings file
 * first and falls back to the build's default, and keeps no copy here, so each call reads the
 * setting again.
 */
#include "services/ServiceSettings.h"

#include "processor/SettingsFile.h"

// The build's defaults (QUORBLIX_REPORT_SERVER and the others) are CMake cache variables of the
// same names, defined for this file alone.

namespace ServiceSettings
{
namespace
{
constexpr int reportKeyDigits = 32;

// A blank setting counts as missing, so a default can be replaced but not switched off. The
// defaults are read as UTF-8 because they may hold more than ASCII.
juce::String readOrDefault (juce::StringRef key, const char* buildDefault)
{
    const auto value = SettingsFile::readSetting (key, {}).trim();
    return value.isNotEmpty() ? value : juce::String::fromUTF8 (buildDefault);
}
} // namespace

juce::String getReportServer()
{
    return readOrDefault (reportServerKey, QUORBLIX_REPORT_SERVER);
}

juce::String getReportKey()
{
    return readOrDefault (reportKeyKey, QUORBLIX_REPORT_KEY);
}

// Exactly 32 lower-case hexadecimal digits; capitals fail. The length test also rules out an empty
// key, which containsOnly would accept.
bool isWellFormedReportKey (const juce::String& key)
{
    return key.length() == reportKeyDigits && key.containsOnly ("0123456789abcdef");
}

juce::String getReportContact()
{
    return readOrDefault (reportContactKey, QUORBLIX_REPORT_CONTACT);
}

juce::String getWebSite()
{
    return readOrDefault (webSiteKey, QUORBLIX_WEB_SITE);
}

juce::String getWebSiteText()
{
    return readOrDefault (webSiteTextKey, QUORBLIX_WEB_SITE_TEXT);
}

juce::String getManual()
{
    return readOrDefault (manualKey, QUORBLIX_MANUAL);
}

juce::String getCredit()
{
    return readOrDefault (creditKey, QUORBLIX_CREDIT);
}

juce::String getUpdateList()
{
    return readOrDefault (updateListKey, QUORBLIX_UPDATE_LIST);
}

juce::String getLiteDonation()
{
    return readOrDefault (liteDonationKey, QUORBLIX_LITE_DONATE);
}

juce::String getLiteDonationText()
{
    return readOrDefault (liteDonationTextKey, QUORBLIX_LITE_DONATE_TEXT);
}

juce::String getLiteFullEdition()
{
    return readOrDefault (liteFullEditionKey, QUORBLIX_LITE_FULL_EDITION);
}

juce::String getLiteManual()
{
    return readOrDefault (liteManualKey, QUORBLIX_LITE_MANUAL);
}
} // namespace ServiceSettings
