// Drawing the full editor's widget set with the software renderer, at the design size (1x) and
// at twice it (2x), as one repaint of the whole window would draw it.

#include "tools/look-review/EditorWidgetSet.h"

#include <benchmark/benchmark.h>

namespace
{
void BM_EditorWidgetSet (benchmark::State& state)
{
    const auto scale = static_cast<float> (state.range (0));
    EditorWidgetSet widgets (false);
    juce::Image image (juce::Image::ARGB, juce::roundToInt (EditorWidgetSet::designWidth * scale),
                       juce::roundToInt (EditorWidgetSet::designHeight * scale), true, juce::SoftwareImageType());

    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        widgets.paintEntireComponent (g, true);
        benchmark::ClobberMemory();
    }
}

// Painting the buttons one by one, then counting those that run their frame timer without a
// flash under way: only the flashing die may run one.
void BM_EditorButtonsIdle (benchmark::State& state)
{
    EditorWidgetSet widgets (false);
    juce::Image image (juce::Image::ARGB, 120, 40, true, juce::SoftwareImageType());

    for (auto _ : state)
    {
        for (const auto& button : widgets.getButtons())
        {
            juce::Graphics g (image);
            button->paintEntireComponent (g, true);
        }

        benchmark::ClobberMemory();
    }

    int idleButtonsWithTimer = 0;

    for (const auto& button : widgets.getButtons())
        if (! button->isFlashing() && button->isTimerRunning())
            ++idleButtonsWithTimer;

    state.counters["idleTimers"] = idleButtonsWithTimer;
}

BENCHMARK (BM_EditorWidgetSet)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_EditorButtonsIdle)->Unit (benchmark::kMillisecond);
} // namespace
