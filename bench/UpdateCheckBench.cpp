// The update check's message-thread costs: every editor tick copies the known update, and every
// full editor's construction reads the cache (here one day fresh, so nothing is fetched).

#include "processor/LogWriter.h"
#include "services/JsonText.h"
#include "services/UpdateCheck.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr const char* benchProduct = "QUORBLIX";
// Lower than the 1.0.1 in makeBenchEntry, so the entry counts as an update.
constexpr const char* benchVersion = "1.0.0";

juce::var makeBenchEntry()
{
    auto* entry = new juce::DynamicObject();
    // The var holds a counted reference from here on, so the object is freed with the last var
    // that refers to it.
    const juce::var value (entry);
    entry->setProperty ("version", "1.0.1");
    entry->setProperty ("url", "https://www.pelmarine.example/quorblix/1.0.1");
    entry->setProperty ("notes", "Fixes the fill at the end of the bar and makes the plate brighter.");
    return value;
}

void BM_GetUpdateInfo (benchmark::State& state)
{
    readUpdateEntry (makeBenchEntry(), benchVersion);

    for (auto _ : state)
    {
        auto info = getUpdateInfo();
        benchmark::DoNotOptimize (info);
    }

    // The known update lives outside this function, so it is dropped here and does not reach the
    // next benchmark.
    resetUpdateCheckForTests();
}

void BM_StartUpdateCheckCacheRead (benchmark::State& state)
{
    auto* cache = new juce::DynamicObject();
    const juce::var cacheValue (cache);
    cache->setProperty ("checked", juce::Time::currentTimeMillis());
    cache->setProperty ("entry", makeBenchEntry());

    const auto cacheFile = LogWriter::getMakerDataFolder().getChildFile (benchProduct).getChildFile ("update-check.json");
    cacheFile.getParentDirectory().createDirectory();
    cacheFile.replaceWithText (JsonText::toMultiLine (cacheValue));

    for (auto _ : state)
    {
        startUpdateCheck (benchProduct, benchVersion);

        // A running check means a fetch was started, and an empty version means the cached entry
        // was not taken; either way the time would not be that of a cache read.
        if (isUpdateCheckRunning() || getUpdateInfo().version.isEmpty())
        {
            state.SkipWithError ("the cache did not apply without a fetch");
            // SkipWithError does not leave the loop by itself.
            break;
        }
    }

    resetUpdateCheckForTests();
}
} // namespace

BENCHMARK (BM_GetUpdateInfo)->Unit (benchmark::kNanosecond);
BENCHMARK (BM_StartUpdateCheckCacheRead)->Unit (benchmark::kMicrosecond);
