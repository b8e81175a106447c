// DRAG WAV: rendering a pile slot of an 8-bar loop offline, with every effect and the drive, and
// writing it as a 24-bit WAV, the way a drag out of the pile does on the message thread.

#include "BenchLoops.h"
#include "processor/ParameterIds.h"
#include "processor/QuorblixProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
void BM_DragWavRender8Bars (benchmark::State& state)
{
    QuorblixProcessor processor;
    processor.setParameterValue (ParameterIds::chaos, 50.0f);
    processor.setParameterValue (ParameterIds::fillEvery, 0.0f); // the render is the loop's 8 bars
    processor.prepareToPlay (48000.0, 128);
    processor.installLoop (makeBenchDrumLoop (48000.0, 8), {});
    const auto steps = processor.snapshotSteps();

    for (auto _ : state)
    {
        const auto file = processor.renderTolmToWav (steps, 1);

        if (! file.existsAsFile())
        {
            state.SkipWithError ("the render wrote no file");
            break;
        }

        file.deleteFile();
    }
}
} // namespace

BENCHMARK (BM_DragWavRender8Bars)->Unit (benchmark::kMillisecond)->MinTime (2.0);
