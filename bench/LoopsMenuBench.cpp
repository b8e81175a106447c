// Building the loops menu as a click on the loop's name does, from a large state: a browse folder
// of 2,000 sounds, 200 captures and 200 presets. The lists are read from disk at every build.

#include "BenchEditorOwner.h"
#include "editor/LoopsMenu.h"
#include "editor/MenuLook.h"
#include "processor/CapturesFolder.h"
#include "processor/PresetFolders.h"
#include "processor/QuorblixProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <benchmark/benchmark.h>

namespace
{
constexpr int folderSounds = 2000;
constexpr int captureCount = 200;
constexpr int presetCount = 200;
constexpr double benchRateHz = 44100.0;

// Half a second of clicks, so the first sound of the folder loads as the loop.
bool writeClickWav (const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    // An output stream on an existing file appends to it, so a file from an earlier run has to go
    // first.
    file.deleteFile();
    auto stream = file.createOutputStream();

    if (stream == nullptr)
        return false;

    juce::WavAudioFormat wav;
    // The writer owns the stream only once it has been created. Until then the unique_ptr keeps
    // it, so a failed creation still frees it, and release() below prevents a double delete.
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), benchRateHz, 2, 16, {}, 0));

    if (writer == nullptr)
        return false;

    stream.release();
    juce::AudioBuffer<float> buffer (2, static_cast<int> (benchRateHz / 2));
    buffer.clear();

    // 2756 samples are about 1/16 s at 44.1 kHz: clicks of one sample fall at 0, 2756 and so on to
    // 22048, nine in the 22050 samples.
    for (int i = 0; i < buffer.getNumSamples(); i += 2756)
        for (int channel = 0; channel < 2; ++channel)
            buffer.setSample (channel, i, 0.8f);

    return writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

juce::String numbered (const juce::String& stem, int i)
{
    return stem + " " + juce::String (i).paddedLeft ('0', 4);
}

void BM_BuildLoopsMenu (benchmark::State& state)
{
    // Declared first so that it is destroyed last, after the processor and the components that
    // need JUCE's message manager.
    juce::ScopedJuceInitialiser_GUI toolkit;
    const auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Bench Loops");
    // Leftover sounds would break the count checked at the end.
    folder.deleteRecursively();

    if (! writeClickWav (folder.getChildFile (numbered ("Loop", 0) + ".wav")))
    {
        state.SkipWithError ("can't write the loop");
        return;
    }

    // Starts at 1 as Loop 0000 already exists. The rest are empty files; even numbers go into Kit,
    // which create() makes with its first file, so 1001 sounds lie at the top and 999 in Kit.
    for (int i = 1; i < folderSounds; ++i)
        folder.getChildFile ((i % 2 == 0 ? "Kit/" : "") + numbered ("Loop", i) + ".wav").create();

    CapturesFolder::createCapturesFolder();

    for (int i = 0; i < captureCount; ++i)
        CapturesFolder::getCapturesFolder().getChildFile (numbered ("Capture", i) + ".wav").create();

    for (int i = 0; i < presetCount; ++i)
        PresetFolders::getPresetPath (PresetFolders::getPresetsFolder().getChildFile (numbered ("Preset", i))).create();

    QuorblixProcessor processor;

    if (! processor.openLoopFolder (folder))
    {
        state.SkipWithError ("the folder did not open");
        return;
    }

    BenchEditorOwner owner (processor);
    MenuLook look (owner);
    juce::Component editor;
    LoopsMenu loopsMenu (owner, editor, look);

    for (auto _ : state)
    {
        auto built = loopsMenu.buildLoopsMenu();
        benchmark::DoNotOptimize (built);
    }

    // One more build, outside the timing, to check that the menu holds as many entries as were
    // made. It needs a name because choices refers into it.
    const auto built = loopsMenu.buildLoopsMenu();
    const auto& choices = built.menuCallback.choices;

    if (choices.folderLoops.size() != folderSounds || choices.captures.size() != captureCount || choices.presets.size() != presetCount)
        state.SkipWithError ("the menu does not hold the bench's lists");
}
} // namespace

BENCHMARK (BM_BuildLoopsMenu)->Unit (benchmark::kMillisecond);
