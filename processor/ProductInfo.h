#pragma once

#include <juce_core/juce_core.h>

// The product's constants, shared by every instance in the host's process. The product name
// names the log file and opens its banner; a LITE instance renames the product for the whole
// process and raises the LITE flag that the captures folder reads.
namespace ProductInfo
{
inline constexpr const char* versionText = "1.0.0";
inline constexpr const char* makerFolderName = "Pelmarine";
inline constexpr const char* fullProductName = "QUORBLIX";
inline constexpr const char* liteProductName = "QUORBLIX LITE";

juce::String getProductName();
bool isLiteProcess();

// Called by the constructor of a LITE instance; lasts for the rest of the process.
void switchProcessToLite();
} // namespace ProductInfo
