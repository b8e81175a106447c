// The one benchmark program: runs every benchmark (or those a --benchmark_filter names) with the
// usual console output, then prints one table of the figures that have targets, beside them.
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
    const char* counter; // a rate counter in multiples of real time; nullptr: the time taken
    const char* target;
    const char* unit = nullptr; // the counter's unit when it is not a rate or microseconds
};

// Rolls report their slowest call and slowest seed: the worst case is what has to fit in a block.
const Figure figures[] = {
    { "BM_ProcessBlockThru", "audio path, THRU", "xRealTime", ">= 5000x" },
    { "BM_ProcessBlockChaos50NoDrive", "audio path, CHAOS 50 %", "xRealTime", ">= 70x" },
    { "BM_ProcessBlockChaos50Drive", "audio path, CHAOS 50 %, DRIVE", "xRealTime", "(beside the above)" },
    { "BM_ProcessBlockChaos100NoDrive", "audio path, CHAOS 100 %, DRIVE off", "xRealTime", "(beside the below)" },
    { "BM_ProcessBlockChaos100Drive", "audio path, CHAOS 100 %, DRIVE", "xRealTime", ">= 60x" },
    { "BM_DriveOversamplerAlone", "drive's oversampler alone", "xRealTime", "(reference)" },
    { "BM_PatternPlayerBusyPatternOneSecond", "pattern player, busy pattern", "xRealTime", ">= 150x" },
    { "BM_SendEffectsOneSecond", "sends (delay + plate)", "xRealTime", ">= 300x" },
    { "BM_OversamplerOneSecond", "oversampler (drive bench)", "xRealTime", "(reference)" },
    { "BM_DriveOneSecond", "drive", "xRealTime", "<= oversampler + 15 %" },
    { "BM_RollPattern256Steps", "roll, 256 steps, worst seed", "worstSeedMicroseconds", "< 50 us" },
    { "BM_FillRoll", "fill roll, worst seed", "worstSeedMicroseconds", "< 50 us" },
    { "BM_AnalyseAndSliceLoop", "analysing a 60 s loop", nullptr, "< 150 ms" },
    { "BM_DragWavRender8Bars", "DRAG WAV render, 8 bars", nullptr, "(no target)" },
    { "BM_GetUpdateInfo", "update info copy, each editor tick", nullptr, "counts in the tick's <= 0.1 ms" },
    { "BM_BuildReportJson1MiBLog", "report document, 1 MiB log", nullptr, "<= 20 ms" },
    { "BM_StartUpdateCheckCacheRead", "update check start, cache read (message thread)", nullptr, "(no target)" },
    { "BM_LiteEditorPaint", "LITE editor, whole paint at 1x", nullptr, "<= 4 ms" },
    { "BM_LiteDieFrame", "LITE die frame (the stage at p = 0.4)", nullptr, "<= 1 ms" },
    { "BM_LiteEditorIdleTick", "LITE editor, idle 33 ms tick", nullptr, "<= 0.1 ms, no repaint" },
    { "BM_EditorWidgetSet/1", "editor widgets drawn, 1x", nullptr, "<= 3 ms" },
    { "BM_EditorWidgetSet/2", "editor widgets drawn, 2x", nullptr, "<= 9 ms" },
    { "BM_EditorButtonsIdle", "idle buttons running a timer after painting", "idleTimers", "0", "" },
    { "BM_LoopDisplayPaint/bars:30/scale:1", "loop display paint, 60 s loop, 240 slices, 1x", nullptr, "<= 2 ms" },
    { "BM_LoopDisplayPaint/bars:30/scale:2", "loop display paint, 60 s loop, 240 slices, 2x", nullptr, "<= 6 ms" },
    { "BM_LoopDisplayPaint/bars:16/scale:1", "loop display paint, 32 s loop, 256 slices, 1x", nullptr, "<= 2 ms" },
    { "BM_LoopDisplayPaint/bars:16/scale:2", "loop display paint, 32 s loop, 256 slices, 2x", nullptr, "<= 6 ms" },
    { "BM_LoopDisplayPaint/bars:1/scale:1", "loop display paint, 4-beat loop, 16 slices, 1x", nullptr, "<= 2 ms" },
    { "BM_LoopDisplayPaint/bars:1/scale:2", "loop display paint, 4-beat loop, 16 slices, 2x", nullptr, "<= 6 ms" },
    { "BM_SliceFxBarPaint", "slice effect bar paint", nullptr, "<= 0.2 ms" },
    { "BM_SliceFxBarIdleTick", "slice effect bar tick, nothing changed", nullptr, "<= 0.05 ms, no repaint" },
    { "BM_LoopDisplayHoverHitTest", "loop display hover hit test, 256 slices", nullptr, "<= 20 us" },
    { "BM_LoopDisplaySweep256Steps", "step sweep over 256 steps, one drag event", nullptr, "<= 100 us" },
    { "BM_DelayBoxPaint", "delay box paint", nullptr, "<= 0.1 ms" },
    { "BM_TolmPilePaint1x", "pile view paint, 24 slots, 1x", nullptr, "<= 500 us" },
    { "BM_TolmPilePaint2x", "pile view paint, 24 slots, 2x", nullptr, "(reported)" },
    { "BM_TagsPaint", "the four tags' paint, 1x", nullptr, "(within the editor's whole paint)" },
    { "BM_QuorblixEditorPaint/1", "full editor, whole paint, 60 s loop, full pile, ADVANCED, 1x", nullptr, "<= 8 ms" },
    { "BM_QuorblixEditorPaint/2", "full editor, whole paint, 60 s loop, full pile, ADVANCED, 2x", nullptr, "<= 25 ms" },
    { "BM_QuorblixEditorOpen", "full editor, construction to first paint", nullptr, "<= 50 ms" },
    { "BM_QuorblixEditorIdleTick", "full editor, idle 33 ms tick", nullptr, "<= 0.1 ms" },
};

struct Row
{
    std::string name;
    double value = 0.0;
    std::string unit;
};

class TableReporter : public benchmark::ConsoleReporter
{
public:
    TableReporter() : ConsoleReporter (isatty (STDOUT_FILENO) != 0 ? OO_Defaults : OO_Tabular) {}

    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);

        for (const auto& run : runs)
        {
            if (run.error_occurred)
                continue;

            Row row;
            row.name = run.benchmark_name();
            const auto figure = findFigure (row.name);

            if (figure == nullptr)
                continue;

            if (figure->counter != nullptr)
            {
                const auto counter = run.counters.find (figure->counter);

                if (counter == run.counters.end())
                    continue;

                row.value = counter->second.value;
                row.unit = figure->unit != nullptr ? figure->unit : (std::string (figure->counter) == "xRealTime" ? "x" : " us");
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
        std::printf ("\n%-58s %14s   %s\n", "Benchmark", "Measured", "Target");

        for (const auto& figure : figures)
        {
            for (const auto& row : rows)
            {
                if (row.name.rfind (figure.prefix, 0) != 0 || findFigure (row.name) != &figure)
                    continue;

                const auto suffix = row.name.substr (std::string (figure.prefix).size());
                const auto label = std::string (figure.label) + (suffix.empty() ? "" : " [" + suffix.substr (1) + "]");
                char measured[64];
                std::snprintf (measured, sizeof (measured), "%.1f%s", row.value, row.unit.c_str());
                std::printf ("%-58s %14s   %s\n", label.c_str(), measured, figure.target);
            }
        }
    }

private:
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
