// The pile view's and the tags' paint with the software renderer, as the editor repaints them on
// the message thread: a full pile of 24 slots (half with fills, half starred) at 1x and 2x, and
// the four tags together.

#include "BenchEditorOwner.h"
#include "BenchLoops.h"
#include "editor/FillTag.h"
#include "editor/KindTag.h"
#include "editor/LoopName.h"
#include "editor/MixWithTag.h"
#include "editor/TolmPile.h"
#include "processor/ParameterIds.h"
#include "processor/QuorblixProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
// 12 rolled slots and 12 restored ones with two fills each; every other slot of each half starred.
void fillBenchPile (QuorblixProcessor& processor)
{
    constexpr int rolledSlots = 12;
    processor.setParameterValue (ParameterIds::chaos, 100.0f);
    processor.setParameterValue (ParameterIds::cut, 1.0f); // 1/16
    processor.installLoop (makeBenchDrumLoop (48000.0, 1), {});
    processor.trackPatternInPile();

    // Loops on the pile's size rather than on a count of rolls, so a roll that leaves the pile no
    // larger is followed by another one.
    while (static_cast<int> (processor.getPile().size()) < rolledSlots)
    {
        processor.rollDice (processor.getSliceMap());
        processor.trackPatternInPile();
    }

    juce::StringArray steps, slots;

    for (const int step : processor.getPile().front().steps)
        steps.add (juce::String (step));

    // Each entry is a number, the steps and two fills, parted by bars: k = 0 gives
    // 100:steps|0.7000/1.00/1|0.8000/-2.00/2, and the last one starts with 111.
    for (int k = 0; k < rolledSlots; ++k)
        slots.add (juce::String (100 + k) + ":" + steps.joinIntoString (",") + "|0.7000/1.00/1|0.8000/-2.00/2");

    processor.readPileText (slots.joinIntoString (";"));

    // With 24 slots this stars indexes 0, 2 and so on to 22, which makes 12. It toggles, so it
    // counts on slots that start without a star.
    for (int index = 0; index < static_cast<int> (processor.getPile().size()); index += 2)
        processor.toggleTolmStar (index);
}

// The image is made once, outside the timed loop, and is not cleared between passes: the time
// covers the context and the painting, but not the image's allocation.
template <typename PaintFunction>
void paintRepeatedly (benchmark::State& state, int width, int height, float scale, PaintFunction&& paint)
{
    juce::Image image (juce::Image::ARGB, juce::roundToInt (static_cast<float> (width) * scale), juce::roundToInt (static_cast<float> (height) * scale), true,
                       juce::SoftwareImageType());

    for (auto _ : state)
    {
        // A new context starts without a transform; with one shared context the scale would
        // multiply on each pass.
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        paint (g);
    }
}

void paintPile (benchmark::State& state, float scale)
{
    QuorblixProcessor processor;
    fillBenchPile (processor);
    BenchEditorOwner owner (processor);
    TolmPile pile (owner);
    pile.setSize (768, 32);

    // A pile short of 24 slots would give a time for less work, so the run ends with an error
    // instead.
    if (processor.getPile().size() != 24)
    {
        state.SkipWithError ("the pile is not full");
        return;
    }

    paintRepeatedly (state, 768, 32, scale, [&pile] (juce::Graphics& g)
                     { pile.paint (g); });
}

void BM_TolmPilePaint1x (benchmark::State& state)
{
    paintPile (state, 1.0f);
}

void BM_TolmPilePaint2x (benchmark::State& state)
{
    paintPile (state, 2.0f);
}

void BM_TagsPaint (benchmark::State& state)
{
    QuorblixProcessor processor;
    processor.installLoop (makeBenchDrumLoop (48000.0, 1), {});
    BenchEditorOwner owner (processor);
    LoopName name (owner);
    KindTag kind (owner);
    FillTag fill (owner);
    MixWithTag mixWith (owner);
    name.setSize (192, 44);
    kind.setSize (100, 16);
    fill.setSize (220, 16);
    mixWith.setSize (120, 16);

    // The image is as wide as the fill tag (220) and as high as the name (44). The four paint on
    // top of one another from its top left corner, as nothing moves the origin between them.
    paintRepeatedly (state, 220, 44, 1.0f, [&] (juce::Graphics& g)
                     {
                         name.paint (g);
                         kind.paint (g);
                         fill.paint (g);
                         mixWith.paint (g); });
}
} // namespace

BENCHMARK (BM_TolmPilePaint1x)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_TolmPilePaint2x)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_TagsPaint)->Unit (benchmark::kMicrosecond);
