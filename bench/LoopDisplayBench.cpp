// The loop display's paint at the editor's frame rate, in the ADVANCED view with the effect bar
// open, drawn by the software renderer: a 60 s loop cut into 256 slices, and a 4-bar loop whose
// 16 slices carry numbers, marks and labels. The effect bar's paint and idle tick, the hover hit
// test and a step sweep at 256 slices, and the delay box's paint.

#include "BenchLoops.h"
#include "editor/EditorOwner.h"
#include "editor/LoopDisplay.h"
#include "processor/ParameterIds.h"
#include "processor/QuorblixProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
class BenchOwner : public EditorOwner
{
public:
    bool isDarkMode() const override { return false; }
    QuorblixProcessor& getProcessor() override { return processor; }

    QuorblixProcessor processor;
};

// The display of the ADVANCED view on a loop at 1/16, with edits on every slice that has room for
// them and the effect bar open over slice 2.
struct DisplayRig
{
    explicit DisplayRig (int bars)
    {
        auto& processor = owner.processor;
        processor.setAdvanced (true);
        processor.setParameterValue (ParameterIds::cut, static_cast<float> (CutMode::sixteenth));
        processor.setParameterValue (ParameterIds::chaos, 80.0f);
        processor.installLoop (makeBenchDrumLoop (48000.0, bars), {});

        for (int slice = 0; slice < 16; ++slice)
        {
            processor.setSlicePitch (slice, slice % 3 - 1);
            processor.setSliceVolume (slice, -(slice % 4));
            processor.setSliceEffects (slice, slice % 2 == 0 ? EffectBits::pan : 0u, EffectBits::reverb);
        }

        processor.toggleStepLock (1);
        processor.toggleStepMute (3);
        display.setBounds (0, 0, 672, 236);
        display.selectSliceTop (2);
    }

    BenchOwner owner;
    LoopDisplay display { owner };
};

void paintDisplay (benchmark::State& state, int bars, float scale)
{
    DisplayRig rig (bars);
    juce::Image image (juce::Image::ARGB, juce::roundToInt (672 * scale), juce::roundToInt (236 * scale), true,
                       juce::SoftwareImageType());

    if (rig.owner.processor.getSliceMap() == nullptr)
    {
        state.SkipWithError ("no slice map");
        return;
    }

    state.counters["slices"] = rig.owner.processor.getSliceMap()->getNumSlices();

    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        rig.display.paintEntireComponent (g, false);
        benchmark::DoNotOptimize (image.getPixelAt (100, 100));
    }
}

void BM_LoopDisplayPaint (benchmark::State& state)
{
    const int bars = static_cast<int> (state.range (0));
    paintDisplay (state, bars, static_cast<float> (state.range (1)));
}

void BM_SliceFxBarPaint (benchmark::State& state)
{
    DisplayRig rig (4);
    auto& bar = rig.display.getFxBar();
    juce::Image image (juce::Image::ARGB, bar.getWidth(), bar.getHeight(), true, juce::SoftwareImageType());

    for (auto _ : state)
    {
        juce::Graphics g (image);
        bar.paintEntireComponent (g, false);
        benchmark::DoNotOptimize (image.getPixelAt (10, 10));
    }
}

void BM_SliceFxBarIdleTick (benchmark::State& state)
{
    DisplayRig rig (4);
    auto& bar = rig.display.getFxBar();
    bar.timerCallback();
    const auto repaints = bar.getRepaintRequests();

    for (auto _ : state)
        bar.timerCallback();

    if (bar.getRepaintRequests() != repaints)
        state.SkipWithError ("an idle tick repainted the bar");
}

juce::MouseEvent mouseEventAt (juce::Component& component, juce::Point<float> at, juce::Point<float> downAt, juce::ModifierKeys mods)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), at, mods, juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
             &component, &component, now, downAt, now, 1, true };
}

// Moves over the waveform band at 256 slices, to and fro between two slices so the hovered slice
// changes every time.
void BM_LoopDisplayHoverHitTest (benchmark::State& state)
{
    DisplayRig rig (16);
    auto& display = rig.display;
    const juce::Point<float> points[] = { { 200.0f, 100.0f }, { 203.0f, 160.0f } };
    int next = 0;

    for (auto _ : state)
    {
        display.mouseMove (mouseEventAt (display, points[next], points[next], {}));
        next ^= 1;
    }
}

// One drag event that sweeps the lock gesture from the first step to the last of 256.
void BM_LoopDisplaySweep256Steps (benchmark::State& state)
{
    DisplayRig rig (16);
    auto& display = rig.display;
    const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
    const juce::Point<float> first { 25.0f, 200.0f };
    const juce::Point<float> last { static_cast<float> (display.getWidth()) - 25.0f, 200.0f };

    for (auto _ : state)
    {
        state.PauseTiming();
        display.mouseUp (mouseEventAt (display, first, first, left));
        display.mouseDown (mouseEventAt (display, first, first, left));
        state.ResumeTiming();

        display.mouseDrag (mouseEventAt (display, last, first, left));
    }

    display.mouseUp (mouseEventAt (display, last, first, left));
}

void BM_DelayBoxPaint (benchmark::State& state)
{
    DisplayRig rig (1);
    auto& box = rig.display.getDelayBox();
    box.setDelay (12.0f);
    juce::Image image (juce::Image::ARGB, box.getWidth(), box.getHeight(), true, juce::SoftwareImageType());

    for (auto _ : state)
    {
        juce::Graphics g (image);
        box.paintEntireComponent (g, false);
        benchmark::DoNotOptimize (image.getPixelAt (10, 10));
    }
}
} // namespace

// 30 bars at 120 BPM are the 60 s loop (its 1/16 grid would give 480 slices, so the slice map
// takes 1/8: 240); 16 bars give the full 256 slices at 1/16; 1 bar is the 4-beat loop of 16 slices.
BENCHMARK (BM_LoopDisplayPaint)->ArgNames ({ "bars", "scale" })->Args ({ 30, 1 })->Args ({ 30, 2 })->Args ({ 16, 1 })->Args ({ 16, 2 })->Args ({ 1, 1 })->Args ({ 1, 2 })->Unit (benchmark::kMillisecond);
BENCHMARK (BM_SliceFxBarPaint)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_SliceFxBarIdleTick)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_LoopDisplayHoverHitTest)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_LoopDisplaySweep256Steps)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_DelayBoxPaint)->Unit (benchmark::kMillisecond);
