#pragma once

#include <juce_core/juce_core.h>

// Addresses and texts that depend on the maker's servers and pages. Each has a default chosen
// where the plug-in is built (CMake cache variables); a non-empty value under the same key in
// the user's settings file overrides it, read afresh at each use. Message thread (the settings
// file is read there; a job is handed the values it needs).
namespace ServiceSettings
{
inline constexpr const char* reportServerKey = "reportServer";
inline constexpr const char* reportKeyKey = "reportKey";
inline constexpr const char* reportContactKey = "reportContact";
inline constexpr const char* webSiteKey = "webSite";
inline constexpr const char* webSiteTextKey = "webSiteText";
inline constexpr const char* manualKey = "manual";
inline constexpr const char* creditKey = "credit";
inline constexpr const char* updateListKey = "updateList";
inline constexpr const char* liteDonationKey = "liteDonate";
inline constexpr const char* liteDonationTextKey = "liteDonateText";
inline constexpr const char* liteFullEditionKey = "liteFullEdition";
inline constexpr const char* liteManualKey = "liteManual";

// The report server's address, scheme and host (and port): "https://reports.example.com".
juce::String getReportServer();

// The report API key. Secret: never log it, show it or save it anywhere.
juce::String getReportKey();

// True for exactly 32 lower-case hexadecimal digits.
bool isWellFormedReportKey (const juce::String& key);

// The contact address named when a report could not be sent.
juce::String getReportContact();

// The maker's web site: its address, and the text shown for it.
juce::String getWebSite();
juce::String getWebSiteText();

// The manual's address (a PDF document).
juce::String getManual();

// The About panel's credit line.
juce::String getCredit();

// The update list's location: an https address or a "file" address.
juce::String getUpdateList();

// The LITE edition's About card: the donation page and its shown text, the full edition's page
// and the LITE manual (a PDF). The web site is the one above.
juce::String getLiteDonation();
juce::String getLiteDonationText();
juce::String getLiteFullEdition();
juce::String getLiteManual();
} // namespace ServiceSettings
