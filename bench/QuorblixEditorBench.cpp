// The full editor on the message thread, with the toolkit's software renderer, in its busiest
// everyday state: a 60 s stereo loop, a full pile and the ADVANCED view. A whole paint at 1x and
// 2x, the construction up to the first paint (the closing included), and the idle 33 ms tick.

#include "BenchLoops.h"
#include "editor/QuorblixEditor.h"
#include "processor/LogWriter.h"
#include "processor/ParameterIds.h"
#include "processor/QuorblixProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr int sixtySecondBars = 30; // 2 s bars at 120 BPM
constexpr size_t fullPileSlots = 24;

// A cache checked just now: the editor's update check applies it and fetches nothing.
void writeFreshUpdateCache()
{
    const auto cacheFile = LogWriter::getMakerDataFolder().getChildFile ("QUORBLIX").getChildFile ("update-check.json");
    cacheFile.getParentDirectory().createDirectory();
    cacheFile.replaceWithText ("{\"checked\": " + juce::String (juce::Time::currentTimeMillis()) + "}");
}

struct EditorSetUp
{
    EditorSetUp()
    {
        writeFreshUpdateCache();
        processor.prepareToPlay (48000.0, 128);
        processor.setParameterValue (ParameterIds::chaos, 60.0f);
        processor.installLoop (makeBenchDrumLoop (48000.0, sixtySecondBars), {});
        processor.trackPatternInPile();

        for (int roll = 0; roll < 200 && processor.getPile().size() < fullPileSlots; ++roll)
        {
            processor.rollDice (processor.getSliceMap());
            processor.trackPatternInPile();
        }

        processor.setAdvanced (true);
    }

    QuorblixProcessor processor;
};

void paintEditor (juce::Image& image, QuorblixEditor& editor, float scale)
{
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    editor.paintEntireComponent (g, true);
}

void BM_QuorblixEditorPaint (benchmark::State& state)
{
    EditorSetUp setUp;
    QuorblixEditor editor (setUp.processor);
    editor.setSize (QuorblixEditor::designWidth, QuorblixEditor::designHeight);
    editor.timerCallback();

    const auto scale = static_cast<float> (state.range (0));
    juce::Image image (juce::Image::ARGB, juce::roundToInt (QuorblixEditor::designWidth * scale),
                       juce::roundToInt (QuorblixEditor::designHeight * scale), true, juce::SoftwareImageType());

    if (setUp.processor.getPile().size() < fullPileSlots)
        state.SkipWithError ("the pile did not fill");

    for (auto _ : state)
        paintEditor (image, editor, scale);
}

void BM_QuorblixEditorOpen (benchmark::State& state)
{
    EditorSetUp setUp;
    juce::Image image (juce::Image::ARGB, QuorblixEditor::designWidth, QuorblixEditor::designHeight, true, juce::SoftwareImageType());

    for (auto _ : state)
    {
        QuorblixEditor editor (setUp.processor);
        editor.setSize (QuorblixEditor::designWidth, QuorblixEditor::designHeight);
        paintEditor (image, editor, 1.0f);
    }
}

void BM_QuorblixEditorIdleTick (benchmark::State& state)
{
    EditorSetUp setUp;
    QuorblixEditor editor (setUp.processor);
    editor.timerCallback();

    for (auto _ : state)
        editor.timerCallback();
}
} // namespace

BENCHMARK (BM_QuorblixEditorPaint)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_QuorblixEditorOpen)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_QuorblixEditorIdleTick)->Unit (benchmark::kMicrosecond);
