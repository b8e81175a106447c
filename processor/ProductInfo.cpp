/*
 * Keeps one atomic flag per process that only ever goes from full to LITE and selects the product
 * name.
 */
#include "processor/ProductInfo.h"

#include <atomic>

namespace ProductInfo
{
namespace
{
std::atomic<bool> liteProcess { false };
}

juce::String getProductName()
{
    return liteProcess.load() ? liteProductName : fullProductName;
}

bool isLiteProcess()
{
    return liteProcess.load();
}

void switchProcessToLite()
{
    liteProcess.store (true);
}
} // namespace ProductInfo
