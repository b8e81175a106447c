// The LITE editor on the message thread, with the toolkit's software renderer: a whole paint of
// the 440 design, one frame of the die's roll, and the idle 33 ms tick, which repaints nothing.

#include "BenchLoops.h"
#include "lite/LiteControls.h"
#include "lite/LiteDie.h"
#include "lite/LiteEditor.h"
#include "lite/LitePalette.h"
#include "processor/QuorblixProcessor.h"

#include <benchmark/benchmark.h>

// The editor's timer step, which its tests and this benchmark run by hand.
struct LiteEditorTestAccess
{
    static void tick (LiteEditor& editor) { editor.timerCallback(); }
};

namespace
{
struct LiteSetUp
{
    LiteSetUp()
    {
        processor.stopRecording();
        processor.prepareToPlay (48000.0, 128);
        processor.installLoop (makeBenchDrumLoop (48000.0, 4), {});
        editor = std::make_unique<LiteEditor> (processor);
    }

    QuorblixProcessor processor { QuorblixProcessor::Edition::lite };
    std::unique_ptr<LiteEditor> editor;
};

void BM_LiteEditorPaint (benchmark::State& state)
{
    LiteSetUp setUp;
    juce::Image image (juce::Image::ARGB, LiteEditor::designSize, LiteEditor::designSize, true, juce::SoftwareImageType());

    for (auto _ : state)
    {
        juce::Graphics g (image);
        setUp.editor->paintEntireComponent (g, true);
    }
}

void BM_LiteDieFrame (benchmark::State& state)
{
    juce::Image image (juce::Image::ARGB, 440, 226, true, juce::SoftwareImageType());
    const auto& palette = litePalette();

    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.fillAll (palette[0]);
        drawDie (g, { 120.0f, 13.0f, 200.0f, 200.0f }, palette, 0.4f, 3);
    }
}

void BM_LiteEditorIdleTick (benchmark::State& state)
{
    LiteSetUp setUp;
    LiteEditorTestAccess::tick (*setUp.editor);

    for (auto _ : state)
        LiteEditorTestAccess::tick (*setUp.editor);
}
} // namespace

BENCHMARK (BM_LiteEditorPaint)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_LiteDieFrame)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_LiteEditorIdleTick)->Unit (benchmark::kMicrosecond);
