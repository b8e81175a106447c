/*
 * Runs the plug-in in fixed-size blocks on one thread and measures what comes out, while a second
 * thread can move its parameters. Requests and counters cross threads as atomics; the buffers, the
 * input position and the transport's block calls stay with the audio thread once it runs. Both
 * threads use the plug-in by reference or pointer, so they must be stopped before it is deleted.
 */
#include "EditorAudio.h"

#include "HostParameters.h"

EditorAudio::EditorAudio (juce::AudioPluginInstance& pluginToPlay, const HostOptions& options, juce::AudioBuffer<float> inputAudio)
    : juce::Thread ("quorblix-host audio"), plugin (pluginToPlay), sampleRate (options.sampleRate),
      blockSize (options.blockSize), speed (options.speed), input (std::move (inputAudio)), transport (options)
{
}

EditorAudio::~EditorAudio()
{
    halt();
}

void EditorAudio::start()
{
    startThread (Priority::highest);
}

void EditorAudio::halt()
{
    // The loop looks for the exit signal once a block, so this waits for the current block and its
    // pacing sleep. Calling it again on a stopped thread does nothing.
    stopThread (10000);
}

void EditorAudio::run()
{
    // processBlock reads its input and writes its output in the same buffer, which therefore needs
    // the larger of the two channel counts.
    const int channels = juce::jmax (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
    juce::AudioBuffer<float> block (channels, blockSize);
    juce::MidiBuffer midi;
    plugin.setPlayHead (&transport);

    const auto startMs = juce::Time::getMillisecondCounterHiRes();
    juce::int64 done = 0;

    while (! threadShouldExit())
    {
        // The exchange reads and clears in one step, so a request arriving meanwhile is kept for
        // the next block. Of several made within one block, the last counts.
        if (const auto playing = pendingPlaying.exchange (-1); playing >= 0)
            transport.setPlaying (playing == 1);

        // NaN marks "no request", since beat 0 is a valid target.
        if (const auto beat = pendingJump.exchange (std::nan ("")); ! std::isnan (beat))
            transport.jumpTo (beat);

        transport.beginBlock (done, blockSize, [] (const ParameterSetting&) {});
        block.clear();

        for (int channel = 0; channel < plugin.getTotalNumInputChannels() && input.getNumSamples() > 0; ++channel)
        {
            // A plug-in channel beyond the input's last one repeats that last one, so mono input
            // feeds both sides of a stereo plug-in.
            const int source = std::min (channel, input.getNumChannels() - 1);

            // The song's input loops, as a looped drum track does.
            for (int i = 0, position = inputPosition; i < blockSize; ++i, position = (position + 1) % input.getNumSamples())
                block.setSample (channel, i, input.getSample (source, position));
        }

        // Moved on once per block, after all channels have read from the same place: 1000 samples
        // in blocks of 512 start at 0, 512, then 24.
        if (input.getNumSamples() > 0)
            inputPosition = (inputPosition + blockSize) % input.getNumSamples();

        plugin.processBlock (block, midi);
        // Events the plug-in wrote must not come back as input to the next block.
        midi.clear();

        juce::int64 bad = 0;
        float blockPeak = 0.0f;

        for (int channel = 0; channel < plugin.getTotalNumOutputChannels(); ++channel)
            for (int i = 0; i < blockSize; ++i)
            {
                const auto sample = block.getSample (channel, i);

                if (! std::isfinite (sample))
                    ++bad;
                else
                    blockPeak = std::max (blockPeak, std::abs (sample));
            }

        nonFinite += bad;
        peak.store (std::max (peak.load(), blockPeak));
        done += blockSize;
        transport.endBlock (blockSize);
        ++blocks;
        samples += blockSize;

        if (speed > 0.0)
        {
            // Due times count from the start, so sleep errors don't build up: at 48000 Hz and
            // speed 1, 512 samples are due after 10.67 ms. A late block is followed by no sleep
            // until the time is made up.
            const auto dueMs = startMs + 1000.0 * static_cast<double> (done) / sampleRate / speed;
            const auto waitMs = dueMs - juce::Time::getMillisecondCounterHiRes();

            if (waitMs > 1.0)
                juce::Thread::sleep (static_cast<int> (waitMs));
        }
    }

    plugin.setPlayHead (nullptr);
}

//==============================================================================
HostAutomation::HostAutomation (juce::AudioPluginInstance& pluginToMove) : juce::Thread ("quorblix-host automation")
{
    auto* bypass = pluginToMove.getBypassParameter();

    for (auto* parameter : hostedParameters (pluginToMove))
        if (parameter != bypass)
            parameters.add (parameter);
}

HostAutomation::~HostAutomation()
{
    stopThread (10000);
}

void HostAutomation::run()
{
    constexpr int changeEveryMs = 3;
    juce::Random random (7);

    // An empty list ends the thread at once, as there would be no index to draw.
    while (! threadShouldExit() && ! parameters.isEmpty())
    {
        auto* parameter = parameters[random.nextInt (parameters.size())];
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (random.nextFloat());
        parameter->endChangeGesture();
        ++changes;
        juce::Thread::sleep (changeEveryMs);
    }
}
