// The one benchmark program: runs every benchmark (or those a --benchmark_filter names) with the
// usual console output, then prints one table of the figures that have targets, beside them.
// With --benchmark_repetitions=5 the table gives the median of the five runs.
// Like the tests, it runs with a temporary HOME, so a DRAG WAV render never lands in the real
// user's Music folder.

#include <juce_gui_basics/juce_gui_basics.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
struct Figure
{
    const char* prefix; // the benchmark's name, or the start of it for a family
    const char* label;
    const char* counter; // a counter of the run; nullptr: the time taken
    const char* unit;    // what the counter's value is in
    const char* target;
    const char* reference; // a benchmark of the same run this one is measured against, or nullptr
};

// Rolls report their slowest call and slowest seed: the worst case is what has to fit in a block.
// The audio path's rows carry their block times beside the mean: the 99.9th percentile and the
// worst block of 60 s of audio, whose target at 48 kHz/128 is three times the mean block. These
// take each block's fastest of three runs of the same song, so a block the machine slowed is not
// counted as slow; the slowest block of one run as measured is shown after them.
const Figure figures[] = {
    { "BM_ProcessBlockThru", "audio path, THRU", "xRealTime", "x", ">= 5000x", nullptr },
    { "BM_ProcessBlockChaos50NoDrive", "audio path, CHAOS 50 %", "xRealTime", "x", ">= 70x", nullptr },
    { "BM_ProcessBlockChaos50Drive", "audio path, CHAOS 50 %, DRIVE", "xRealTime", "x", "(beside the above)", nullptr },
    { "BM_ProcessBlockChaos100NoDrive", "audio path, CHAOS 100 %, DRIVE off", "xRealTime", "x", ">= 150x", nullptr },
    { "BM_ProcessBlockChaos100Drive", "audio path, CHAOS 100 %, DRIVE", "xRealTime", "x", ">= 100x", nullptr },
    { "BM_DriveOversamplerAlone", "toolkit's oversampler (audio path blocks)", "xRealTime", "x", "(reference)", nullptr },
    { "BM_HalfBandOversamplerAlone", "drive's oversampler (audio path blocks)", "xRealTime", "x", ">= 6x the toolkit's", "BM_DriveOversamplerAlone" },
    { "BM_PatternPlayerBusyPatternOneSecond", "pattern player, busy pattern", "xRealTime", "x", ">= 250x", nullptr },
    { "BM_SendEffectsOneSecond", "sends (delay + plate)", "xRealTime", "x", ">= 450x", nullptr },
    { "BM_SendTailEnd192k64", "send tail ending, 192 kHz/64, clearing block", "clearOverMedian", "x median", "<= 4x median", nullptr },
    { "BM_OversamplerOneSecond", "toolkit's oversampler (drive bench)", "xRealTime", "x", "(reference)", nullptr },
    { "BM_HalfBandOversamplerOneSecond", "drive's oversampler (drive bench)", "xRealTime", "x", ">= 6x the toolkit's", "BM_OversamplerOneSecond" },
    { "BM_OversamplerTanhOneSecond", "toolkit's oversampler with std::tanh", "xRealTime", "x", "(reference)", nullptr },
    { "BM_DriveOneSecond", "drive", "xRealTime", "x", ">= 3x the toolkit's with tanh", "BM_OversamplerTanhOneSecond" },
    { "BM_RollPattern256Steps", "roll, 256 steps, worst seed", "worstSeedMicroseconds", " us", "< 50 us", nullptr },
    { "BM_FillRoll", "fill roll, worst seed", "worstSeedMicroseconds", " us", "< 50 us", nullptr },
    { "BM_AnalyseAndSliceLoop", "analysing a 60 s loop", nullptr, nullptr, "< 150 ms", nullptr },
    { "BM_DragWavRender8Bars", "DRAG WAV render, 8 bars", nullptr, nullptr, "(no target)", nullptr },
    { "BM_GetUpdateInfo", "update info copy, each editor tick", nullptr, nullptr, "counts in the tick's <= 0.1 ms", nullptr },
    { "BM_BuildReportJson1MiBLog", "report document, 1 MiB log", nullptr, nullptr, "<= 20 ms", nullptr },
    { "BM_StartUpdateCheckCacheRead", "update check start, cache read (message thread)", nullptr, nullptr, "(no target)", nullptr },
    { "BM_TolmPilePaint1x", "pile view paint, 24 slots, 1x", nullptr, nullptr, "<= 500 us", nullptr },
    { "BM_TolmPilePaint2x", "pile view paint, 24 slots, 2x", nullptr, nullptr, "(reported)", nullptr },
    { "BM_TagsPaint", "the four tags' paint, 1x", nullptr, nullptr, "(within the editor's whole paint)", nullptr },
    { "BM_EditorWidgetSet/1", "editor widgets drawn, 1x", nullptr, nullptr, "<= 3 ms", nullptr },
    { "BM_EditorWidgetSet/2", "editor widgets drawn, 2x", nullptr, nullptr, "<= 9 ms", nullptr },
    { "BM_EditorButtonsIdle", "idle buttons running a timer after painting", "idleTimers", "", "0", nullptr },
    { "BM_LiteEditorPaint", "LITE editor, whole paint at 1x", nullptr, nullptr, "<= 4 ms", nullptr },
    { "BM_LiteDieFrame", "LITE die frame (the stage at p = 0.4)", nullptr, nullptr, "<= 1 ms", nullptr },
    { "BM_LiteEditorIdleTick", "LITE editor, idle 33 ms tick", nullptr, nullptr, "<= 0.1 ms, no repaint", nullptr },
    { "BM_LoopDisplayPaint/bars:30/scale:1", "loop display paint, 60 s loop, 240 slices, 1x", nullptr, nullptr, "<= 2 ms", nullptr },
    { "BM_LoopDisplayPaint/bars:30/scale:2", "loop display paint, 60 s loop, 240 slices, 2x", nullptr, nullptr, "<= 6 ms", nullptr },
    { "BM_LoopDisplayPaint/bars:16/scale:1", "loop display paint, 32 s loop, 256 slices, 1x", nullptr, nullptr, "<= 2 ms", nullptr },
    { "BM_LoopDisplayPaint/bars:16/scale:2", "loop display paint, 32 s loop, 256 slices, 2x", nullptr, nullptr, "<= 6 ms", nullptr },
    { "BM_LoopDisplayPaint/bars:1/scale:1", "loop display paint, 4-beat loop, 16 slices, 1x", nullptr, nullptr, "<= 2 ms", nullptr },
    { "BM_LoopDisplayPaint/bars:1/scale:2", "loop display paint, 4-beat loop, 16 slices, 2x", nullptr, nullptr, "<= 6 ms", nullptr },
    { "BM_SliceFxBarPaint", "slice effect bar paint", nullptr, nullptr, "<= 0.2 ms", nullptr },
    { "BM_SliceFxBarIdleTick", "slice effect bar tick, nothing changed", nullptr, nullptr, "<= 0.05 ms, no repaint", nullptr },
    { "BM_LoopDisplayHoverHitTest", "loop display hover hit test, 256 slices", nullptr, nullptr, "<= 20 us", nullptr },
    { "BM_LoopDisplaySweep256Steps", "step sweep over 256 steps, one drag event", nullptr, nullptr, "<= 100 us", nullptr },
    { "BM_DelayBoxPaint", "delay box paint", nullptr, nullptr, "<= 0.1 ms", nullptr },
    { "BM_BuildLoopsMenu", "loops menu build, 2,000 sounds, 200 captures, 200 presets", nullptr, nullptr, "<= 20 ms", nullptr },
    { "BM_QuorblixEditorPaint/1", "full editor, whole paint, 60 s loop, full pile, ADVANCED, 1x", nullptr, nullptr, "<= 8 ms", nullptr },
    { "BM_QuorblixEditorPaint/2", "full editor, whole paint, 60 s loop, full pile, ADVANCED, 2x", nullptr, nullptr, "<= 25 ms", nullptr },
    { "BM_QuorblixEditorOpen", "full editor, construction to first paint", nullptr, nullptr, "<= 50 ms", nullptr },
    { "BM_QuorblixEditorIdleTick", "full editor, idle 33 ms tick", nullptr, nullptr, "<= 0.1 ms", nullptr },
};

struct Row
{
    std::string name;
    double value = 0.0;
    std::string unit;
    std::map<std::string, double> counters;
};

/** The parts of a benchmark's name after its family that say which case it is ("1/48/128"),
    without the run settings ("iterations:22500", "min_time:2.000").
*/
std::string caseOf (const std::string& suffix)
{
    std::string result;
    std::size_t from = 0;

    while (from < suffix.size())
    {
        const auto to = std::min (suffix.find ('/', from), suffix.size());
        const auto part = suffix.substr (from, to - from);

        if (! part.empty() && part.find (':') == std::string::npos)
            result += (result.empty() ? "" : "/") + part;

        from = to + 1;
    }

    return result;
}

class TableReporter : public benchmark::ConsoleReporter
{
public:
    TableReporter() : ConsoleReporter (isatty (STDOUT_FILENO) != 0 ? OO_Defaults : OO_Tabular) {}

    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);

        for (const auto& run : runs)
        {
            // With repetitions, the table takes each figure's median.
            const bool aggregate = run.run_type == Run::RT_Aggregate;

            if (run.error_occurred || (aggregate && run.aggregate_name != "median") || (! aggregate && run.repetitions > 1))
                continue;

            Row row;
            row.name = run.run_name.str();
            const auto figure = findFigure (row.name);

            if (figure == nullptr)
                continue;

            for (const auto& [name, counter] : run.counters)
                row.counters[name] = counter.value;

            if (figure->counter != nullptr)
            {
                const auto counter = run.counters.find (figure->counter);

                if (counter == run.counters.end())
                    continue;

                row.value = counter->second.value;
                row.unit = figure->unit;
            }
            else
            {
                row.value = run.GetAdjustedRealTime();
                row.unit = std::string (" ") + benchmark::GetTimeUnitString (run.time_unit);
            }

            rows.push_back (row);
        }
    }

    void printTable() const
    {
        std::printf ("\n%-62s %14s   %-30s %s\n", "Benchmark", "Measured", "Target", "Blocks: mean, 99.9 %, worst (x mean) / beside its reference");

        for (const auto& figure : figures)
        {
            for (const auto& row : rows)
            {
                if (row.name.rfind (figure.prefix, 0) != 0 || findFigure (row.name) != &figure)
                    continue;

                const auto suffix = caseOf (row.name.substr (std::string (figure.prefix).size()));
                const auto label = std::string (figure.label) + (suffix.empty() ? "" : " [" + suffix + "]");
                char measured[64];
                std::snprintf (measured, sizeof (measured), "%.1f%s", row.value, row.unit.c_str());
                // The real-time targets are set at 48 kHz in 128-sample blocks; the 192 kHz rows are
                // there for their block times.
                const bool at192k = row.name.find ("/192/") != std::string::npos;
                std::printf ("%-62s %14s   %-30s %s\n", label.c_str(), measured, at192k ? "(block times only)" : figure.target,
                             notes (figure, row).c_str());
            }
        }
    }

private:
    std::string notes (const Figure& figure, const Row& row) const
    {
        char text[160] = {};
        const auto counter = [&row] (const char* name)
        {
            const auto found = row.counters.find (name);
            return found == row.counters.end() ? -1.0 : found->second;
        };

        if (const double mean = counter ("meanBlockUs"); mean > 0.0)
        {
            const double worst = counter ("worstBlockUs");
            std::snprintf (text, sizeof (text), "%.1f us, %.1f us, %.1f us (%.1fx); one run's slowest %.1f us", mean,
                           counter ("p999BlockUs"), worst, worst / mean, counter ("worstRawBlockUs"));
        }
        else if (figure.reference != nullptr)
        {
            for (const auto& other : rows)
                if (findFigure (other.name) != nullptr && std::string (findFigure (other.name)->prefix) == figure.reference
                    && other.value > 0.0)
                    std::snprintf (text, sizeof (text), "%.1fx the reference", row.value / other.value);
        }
        else if (const double after = counter ("afterP99OverMedian"); after > 0.0)
        {
            std::snprintf (text, sizeof (text), "median %.1f us; after the clear, 99 %% of blocks within %.1fx",
                           counter ("medianBlockUs"), after);
        }

        return text;
    }

    // The longest matching prefix, so that a family never takes another's name.
    static const Figure* findFigure (const std::string& name)
    {
        const Figure* best = nullptr;

        for (const auto& figure : figures)
        {
            const std::string prefix (figure.prefix);
            const bool matches = name.rfind (prefix, 0) == 0 && (name.size() == prefix.size() || name[prefix.size()] == '/');

            if (matches && (best == nullptr || prefix.size() > std::string (best->prefix).size()))
                best = &figure;
        }

        return best;
    }

    std::vector<Row> rows;
};

std::string makeTemporaryHome()
{
    const char* base = std::getenv ("TMPDIR");
    std::string pattern = std::string (base != nullptr && *base != 0 ? base : "/tmp") + "/quorblix-bench-XXXXXX";

    if (mkdtemp (pattern.data()) == nullptr)
        return {};

    setenv ("HOME", pattern.c_str(), 1);
    setenv ("XDG_CONFIG_HOME", (pattern + "/.config").c_str(), 1);
    setenv ("XDG_DATA_HOME", (pattern + "/.local/share").c_str(), 1);
    return pattern;
}
} // namespace

int main (int argc, char** argv)
{
    const auto home = makeTemporaryHome();
    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    TableReporter reporter;

    {
        // The processors measured need the toolkit's message loop and singletons. One initialiser
        // spans the whole run so that they are torn down here, in order, not among static
        // destructors at exit.
        juce::ScopedJuceInitialiser_GUI toolkit;
        benchmark::RunSpecifiedBenchmarks (&reporter);
    }

    std::fflush (stdout);
    reporter.printTable();
    std::fflush (stdout);
    benchmark::Shutdown();

    if (! home.empty())
    {
        std::error_code ignored;
        std::filesystem::remove_all (home, ignored);
    }

    return 0;
}
