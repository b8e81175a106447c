/*
 * Plays a plug-in on a thread of its own in blocks of random size while a second thread moves its
 * parameters. start() launches run(), which splits the time over the sample rates, has the plug-in
 * prepared on the message thread where the rate calls for it, and lets playPart() feed the blocks.
 * The two threads share two atomics: the count of blocks played, which paces the parameter
 * changes, and the count of settings made. The report is filled by the playing thread alone, and
 * the finished callback is posted to the message thread once the run is over.
 */
#include "StressJob.h"

#include <cmath>

//==============================================================================
// Sets a random parameter to a random value every few blocks, from its own thread, the way
// a host's automation or a control surface may.
class StressJob::Automation : public juce::Thread
{
public:
    Automation (juce::AudioPluginInstance& pluginToMove, const std::atomic<juce::int64>& blocksToFollow,
                std::atomic<int>& settingsCount, juce::int64 seed)
        : juce::Thread ("quorblix-host automation"), plugin (pluginToMove), blocks (blocksToFollow),
          settings (settingsCount), random (seed)
    {
    }

    // The thread works on references to the plug-in and to the job's counters, so it has to end
    // before any of them goes.
    ~Automation() override { stopThread (5000); }

private:
    void run() override
    {
        // The first change waits for 2 to 7 further blocks: nextInt (6) gives 0 to 5.
        auto next = blocks.load() + 2 + random.nextInt (6);

        while (! threadShouldExit())
        {
            if (blocks.load() < next)
            {
                juce::Thread::sleep (1);
                continue;
            }

            // The next turn is set before the early exits below, so a skipped change also waits
            // its blocks instead of spinning.
            next = blocks.load() + 2 + random.nextInt (6);
            const auto& parameters = plugin.getParameters();

            if (parameters.isEmpty())
                continue;

            auto* parameter = parameters[random.nextInt (parameters.size())];

            // Bypass only now and then, so that most of the run is processed sound.
            if (parameter == plugin.getBypassParameter() && random.nextInt (8) != 0)
                continue;

            parameter->setValueNotifyingHost (random.nextFloat());
            settings.fetch_add (1);
        }
    }

    juce::AudioPluginInstance& plugin;
    const std::atomic<juce::int64>& blocks;
    std::atomic<int>& settings;
    juce::Random random;
};

//==============================================================================
StressJob::StressJob (juce::AudioPluginInstance& pluginToPlay, const HostOptions& optionsToUse,
                      juce::AudioBuffer<float> inputAudio, std::function<void()> onFinished)
    : juce::Thread ("quorblix-host stress"), plugin (pluginToPlay), options (optionsToUse), input (std::move (inputAudio)),
      finished (std::move (onFinished)), transport (optionsToUse)
{
}

StressJob::~StressJob()
{
    // Asks run() to leave and gives it up to 30 seconds, since a block in progress and the wait
    // after it have to end first.
    stopThread (30000);
}

void StressJob::start()
{
    startThread (Priority::highest);
}

// Blocks the playing thread until the message thread has prepared the plug-in, so no block is
// processed meanwhile. The wait has no time limit: the message loop must be running. The lambda
// holds the event by reference, which is valid just because this method stays until it is
// signalled.
void StressJob::prepareOnMessageThread (double rate)
{
    // A host suspends processing and prepares again on its message thread.
    juce::WaitableEvent done;
    juce::MessageManager::callAsync ([this, rate, &done]
                                     {
        plugin.releaseResources();
        plugin.setRateAndBufferSizeDetails (rate, largestBlock);
        plugin.prepareToPlay (rate, largestBlock);
        done.signal(); });
    done.wait();
    transport.setSampleRate (rate);
    ++report.prepares;
}

void StressJob::run()
{
    auto rates = options.stressRates;

    if (rates.isEmpty())
        rates.add (options.sampleRate);

    juce::Random random (options.stressSeed);
    // The automation gets a seed of its own, derived from the job's, so a seed of 3 gives it 23758
    // and the two threads don't draw the same sequence.
    Automation automation (plugin, blocksPlayed, settingsMade, options.stressSeed * 7919 + 1);
    automation.startThread();

    // The block is processed in place, so it needs room for the larger of the two channel counts,
    // and at least one channel.
    const int channels = juce::jmax (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels(), 1);
    juce::AudioBuffer<float> block (channels, largestBlock);
    plugin.setPlayHead (&transport);

    for (int part = 0; part < rates.size() && ! threadShouldExit(); ++part)
    {
        const double rate = rates[part];

        // The first part plays at the rate the session prepared.
        if (part > 0 || rate != options.sampleRate)
            prepareOnMessageThread (rate);

        // The seconds are shared equally: 60 seconds over three rates give 20 each, which at 48000
        // Hz is 960000 samples.
        const auto partSamples = static_cast<juce::int64> (std::ceil (options.seconds / rates.size() * rate));
        playPart (rate, partSamples, random, block);
    }

    // The automation ends first, so the settings count read next is final and no parameter moves
    // after the callback is posted. The play head is taken away because the transport belongs to
    // this job and goes with it.
    automation.stopThread (5000);
    report.settings = settingsMade.load();
    plugin.setPlayHead (nullptr);
    juce::MessageManager::callAsync (finished);
}

void StressJob::playPart (double rate, juce::int64 partSamples, juce::Random& random, juce::AudioBuffer<float>& block)
{
    juce::MidiBuffer midi;
    juce::int64 done = 0;
    const int inputChannels = plugin.getTotalNumInputChannels();
    const int outputChannels = plugin.getTotalNumOutputChannels();
    // The first move comes 0.2 to 1.2 seconds into the part, at 48000 Hz between 9600 and 57600
    // samples.
    auto nextMove = static_cast<juce::int64> (rate * (0.2 + random.nextDouble()));
    const auto startMs = juce::Time::getMillisecondCounterHiRes();

    while (done < partSamples && ! threadShouldExit())
    {
        // Sizes spread evenly over the octaves from 1 to 4096.
        const int wanted = juce::jlimit (1, largestBlock, static_cast<int> (std::lround (std::exp2 (random.nextDouble() * 12.0))));
        // The exponent is spread evenly from 0 to 12, so about half the blocks are shorter than 64
        // samples. The last block is cut to what is left, so the part ends exactly on its length.
        const int n = static_cast<int> (std::min<juce::int64> (wanted, partSamples - done));

        if (done >= nextMove)
        {
            nextMove = done + static_cast<juce::int64> (rate * (0.2 + random.nextDouble()));
            // Six draws in ten jump and two stop a playing transport. The others start it, and so
            // do the stopping draws when it already stands still.
            const int choice = random.nextInt (10);

            if (choice < 6)
            {
                // Anywhere in the first 64 beats, often off the bar lines.
                transport.jumpTo (random.nextDouble() * 64.0);
                ++report.jumps;
            }
            else if (choice < 8 && transport.isPlaying())
            {
                transport.setPlaying (false);
                ++report.stops;
            }
            else
            {
                transport.setPlaying (true);
            }
        }

        transport.beginBlock (done, n, [] (const ParameterSetting&) {});
        // The last argument keeps the memory allocated for the largest block, so a change of size
        // allocates nothing while playing.
        block.setSize (block.getNumChannels(), n, false, false, true);
        block.clear();

        if (input.getNumSamples() > 0)
        {
            for (int channel = 0; channel < inputChannels; ++channel)
            {
                // A plug-in with more inputs than the audio has channels gets the last one
                // repeated, so mono audio feeds both sides of a stereo input.
                const int source = std::min (channel, input.getNumChannels() - 1);

                for (int i = 0; i < n; ++i)
                    block.setSample (channel, i, input.getSample (source, (inputPosition + i) % input.getNumSamples()));
            }

            // The position carries on over blocks and parts, and the audio starts again at its
            // end.
            inputPosition = (inputPosition + n) % input.getNumSamples();
        }

        plugin.processBlock (block, midi);
        midi.clear();

        for (int channel = 0; channel < outputChannels; ++channel)
        {
            for (int i = 0; i < n; ++i)
            {
                const float sample = block.getSample (channel, i);

                // Non-finite samples are counted but kept out of the peak, which would otherwise
                // stay at infinity after one of them.
                if (! std::isfinite (sample))
                    ++report.nonFinite;
                else
                    report.peak = std::max (report.peak, std::abs (sample));
            }
        }

        // The field starts at 0, which a plain minimum would keep for good, so the first block
        // sets it.
        report.smallestBlock = report.blocks == 0 ? n : std::min (report.smallestBlock, n);
        report.largestBlock = std::max (report.largestBlock, n);
        ++report.blocks;
        report.samples += n;
        done += n;
        transport.endBlock (n);
        blocksPlayed.fetch_add (1);

        // Paced like a sound card (or a faster one), so the automation thread and the plug-in's
        // timer see the blocks go by.
        if (options.speed > 0.0)
        {
            // The due time counts from the start of the part, so an oversleep in one block is made
            // up in the next ones. At 48000 Hz and speed 2, 24000 samples are due after 250 ms. A
            // speed of 0 plays without waiting.
            const auto waitMs = startMs + 1000.0 * static_cast<double> (done) / rate / options.speed
                                - juce::Time::getMillisecondCounterHiRes();

            if (waitMs > 1.0)
                juce::Thread::sleep (static_cast<int> (waitMs));
        }
    }
}

juce::String StressJob::describe() const
{
    // The report has no lock, so its figures are settled only after run() has ended; the settings
    // count is copied in at the end and reads 0 until then.
    return "stress: blocks=" + juce::String (report.blocks) + " samples=" + juce::String (report.samples)
           + " smallest=" + juce::String (report.smallestBlock) + " largest=" + juce::String (report.largestBlock)
           + " prepares=" + juce::String (report.prepares) + " jumps=" + juce::String (report.jumps)
           + " stops=" + juce::String (report.stops) + " settings=" + juce::String (report.settings)
           + " nonfinite=" + juce::String (report.nonFinite) + " peak=" + juce::String (report.peak, 6);
}
