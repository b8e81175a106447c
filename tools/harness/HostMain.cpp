// quorblix-host: a small command-line VST3 host for trying and testing the plug-in through its
// built binary, the way a music host drives it.
#include "DrumLoop.h"
#include "EditorSession.h"
#include "FactoryInfo.h"
#include "HostOptions.h"
#include "HostParameters.h"
#include "HostTransport.h"
#include "ProgramLists.h"
#include "StressJob.h"
#include "XSession.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <iostream>

namespace
{
// std::endl flushes after the line, so what was already reported is not lost if the plug-in brings
// the process down.
void print (const juce::String& line)
{
    std::cout << line.toStdString() << std::endl;
}

void printError (const juce::String& line)
{
    std::cerr << "quorblix-host: " << line.toStdString() << std::endl;
}

// Backslashes are doubled before quotes are escaped. The other order would double the backslash
// that was just put in front of a quote. For example, a"b becomes "a\"b" with its outer quotes.
juce::String quoted (const juce::String& text)
{
    return "\"" + text.replace ("\\", "\\\\").replace ("\"", "\\\"") + "\"";
}

juce::AudioProcessor::BusesLayout makeLayout (const juce::AudioChannelSet& input, const juce::AudioChannelSet& output)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (input);
    layout.outputBuses.add (output);
    return layout;
}

// The toolkit's VST3 host keeps a plug-in's state inside a "VST3PluginState" document of its own,
// the component's bytes in base64 under "IComponent". A state in the plug-in's own form, as a
// project holds it, is wrapped that way before the host hands it on.
juce::MemoryBlock asHostedState (const juce::MemoryBlock& state)
{
    // A state saved by this host through getStateInformation already has the wrapper and goes back
    // unchanged; wrapping it again would give the component the wrapper instead of its own bytes.
    // Data that isn't in the toolkit's binary XML form gives a null pointer here and is wrapped
    // below.
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), static_cast<int> (state.getSize())))
        if (xml->hasTagName ("VST3PluginState"))
            return state;

    juce::XmlElement hosted ("VST3PluginState");
    // This is MemoryBlock's own text form, with the byte count in front, which its
    // fromBase64Encoding reads back. Output of a standard base64 encoder is not interchangeable
    // with it.
    hosted.createNewChildElement ("IComponent")->addTextElement (state.toBase64Encoding());
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (hosted, block);
    return block;
}

void printFactory (const FactoryInfo& info)
{
    print ("factory.vendor: " + info.vendor);
    print ("factory.url: " + info.url);
    print ("factory.email: " + info.email);
    print ("factory.flags: " + juce::String (info.flags));
    print ("factory.classes: " + juce::String (info.classes.size()));

    for (int i = 0; i < info.classes.size(); ++i)
    {
        const auto& c = info.classes.getReference (i);
        const auto prefix = "class[" + juce::String (i) + "].";
        print (prefix + "name: " + c.name);
        print (prefix + "category: " + c.category);
        print (prefix + "subcategories: " + c.subCategories);
        print (prefix + "vendor: " + c.vendor);
        print (prefix + "version: " + c.version);
        print (prefix + "sdk: " + c.sdkVersion);
        print (prefix + "cid: " + c.classIdText);
        print (prefix + "cardinality: " + juce::String (c.cardinality));
        print (prefix + "flags: " + juce::String (c.classFlags));
        print (prefix + "unicode: " + juce::String (c.announcedUnicode ? "yes" : "no"));
    }
}

// Called straight after the instance is created, before a state, a setting or the run's layout is
// applied, so the buses, latency and programs shown are those of a fresh instance.
void printPlugin (juce::AudioPluginInstance& plugin)
{
    const auto description = plugin.getPluginDescription();
    print ("plugin.name: " + description.name);
    print ("plugin.vendor: " + description.manufacturerName);
    print ("plugin.version: " + description.version);
    print ("plugin.category: " + description.category);
    print ("plugin.isInstrument: " + juce::String (description.isInstrument ? "yes" : "no"));
    print ("plugin.acceptsMidi: " + juce::String (plugin.acceptsMidi() ? "yes" : "no"));
    print ("plugin.producesMidi: " + juce::String (plugin.producesMidi() ? "yes" : "no"));
    print ("plugin.latency: " + juce::String (plugin.getLatencySamples()));
    print ("plugin.tail: " + juce::String (plugin.getTailLengthSeconds()));

    for (const bool isInput : { true, false })
    {
        for (int i = 0; i < plugin.getBusCount (isInput); ++i)
        {
            auto* bus = plugin.getBus (isInput, i);
            print (juce::String (isInput ? "bus.input[" : "bus.output[") + juce::String (i) + "]: " + quoted (bus->getName())
                   + " " + bus->getCurrentLayout().getDescription() + " channels=" + juce::String (bus->getNumberOfChannels())
                   + " enabled=" + (bus->isEnabled() ? "yes" : "no"));
        }
    }

    print ("programs: " + juce::String (plugin.getNumPrograms()));

    for (int i = 0; i < plugin.getNumPrograms(); ++i)
        print ("program[" + juce::String (i) + "]: " + quoted (plugin.getProgramName (i)));

    for (const auto& line : describeProgramLists (plugin))
        print (line);

    const auto parameters = hostedParameters (plugin);
    print ("parameters: " + juce::String (parameters.size()));

    for (int i = 0; i < parameters.size(); ++i)
    {
        auto* p = parameters[i];
        // Values here are normalised to the range 0 to 1. The texts for the default, 0, 0.5 and 1
        // come from asking the parameter to format those numbers, which leaves its current value
        // alone.
        const auto defaultValue = p->getDefaultValue();
        print ("param[" + juce::String (i) + "]: id=" + p->getParameterID() + " name=" + quoted (p->getName (256))
               + " default=" + juce::String (defaultValue, 6) + " text=" + quoted (p->getText (defaultValue, 256))
               + " steps=" + juce::String (p->getNumSteps()) + " label=" + quoted (p->getLabel())
               + " min=" + quoted (p->getText (0.0f, 256)) + " mid=" + quoted (p->getText (0.5f, 256))
               + " max=" + quoted (p->getText (1.0f, 256)) + " automatable=" + (p->isAutomatable() ? "yes" : "no"));
    }

    if (auto* bypass = plugin.getBypassParameter())
        print ("bypass: " + quoted (bypass->getName (256)));
}

// Reports the answers without choosing a layout: a refusal is printed and the run goes on. The
// layout used for playing is set later by applyLayout.
void printLayouts (juce::AudioPluginInstance& plugin)
{
    using Set = juce::AudioChannelSet;
    const struct
    {
        const char* name;
        Set input, output;
    } layouts[] = {
        { "stereo-stereo", Set::stereo(), Set::stereo() },
        { "mono-mono", Set::mono(), Set::mono() },
        { "disabled-stereo", Set::disabled(), Set::stereo() },
        { "disabled-mono", Set::disabled(), Set::mono() },
        { "mono-stereo", Set::mono(), Set::stereo() },
        { "stereo-mono", Set::stereo(), Set::mono() },
        { "5.1-5.1", Set::create5point1(), Set::create5point1() },
    };

    for (const auto& layout : layouts)
        print (juce::String ("layout ") + layout.name + ": "
               + (plugin.checkBusesLayoutSupported (makeLayout (layout.input, layout.output)) ? "accepted" : "refused"));
}

// Prints current values, unlike printPlugin, which prints defaults. It is called at the end of the
// linger time, when settings posted during playback have been applied.
void printParameterValues (juce::AudioPluginInstance& plugin)
{
    for (auto* p : hostedParameters (plugin))
        print ("value " + quoted (p->getName (256)) + ": " + juce::String (p->getValue(), 6) + " " + quoted (p->getCurrentValueAsText()));
}

//==============================================================================
// Plays the input through the plug-in on a thread of its own, paced like a sound card, while
// the message thread keeps running so that the plug-in's timers fire.
class PlayJob : private juce::Thread
{
public:
    // The audio is moved in, while the plug-in and the options are held by reference and must
    // outlive the job.
    PlayJob (juce::AudioPluginInstance& pluginToPlay, const HostOptions& optionsToUse, juce::AudioBuffer<float> inputAudio,
             std::function<void()> onFinished)
        : juce::Thread ("quorblix-host audio"), plugin (pluginToPlay), options (optionsToUse),
          input (std::move (inputAudio)), finished (std::move (onFinished)), transport (optionsToUse)
    {
    }

    // Asks the thread to stop and waits up to ten seconds for it. The loop looks at the request
    // between blocks, so a block or pacing sleep in progress is finished first.
    ~PlayJob() override { stopThread (10000); }

    void start() { startThread (Priority::highest); }

    // The audio thread resizes and fills this buffer, so read it once the finished callback has
    // arrived.
    const juce::AudioBuffer<float>& getOutput() const { return output; }
    const HostTransport& getTransport() const { return transport; }

    /** Seconds of audio played per second the play loop took (paced runs come out near their speed). */
    double getRealTimeFactor() const { return playedSeconds > 0.0 && elapsedSeconds > 0.0 ? playedSeconds / elapsedSeconds : 0.0; }

private:
    // The whole pass runs here: take the transport to the block's start, copy the input, process,
    // keep the output, move the transport on, then wait until the block is due. Results are stored
    // in members before the finished callback is posted.
    void run() override
    {
        const int blockSize = options.blockSize;
        // processBlock works in place, so the buffer needs room for the larger side. With no input
        // and a stereo output it still has two channels.
        const int channels = juce::jmax (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
        // Rounds up so that a fraction of a sample isn't cut off: 0.5001 s at 44100 Hz is 22054.41
        // samples and gives 22055.
        const auto totalSamples = static_cast<int> (std::ceil (options.seconds * options.sampleRate));
        output.setSize (plugin.getTotalNumOutputChannels(), totalSamples);
        output.clear();

        juce::AudioBuffer<float> block (channels, blockSize);
        juce::MidiBuffer midi;
        plugin.setPlayHead (&transport);

        const auto startMs = juce::Time::getMillisecondCounterHiRes();
        int done = 0;
        juce::String transportLines;

        while (done < totalSamples && ! threadShouldExit())
        {
            // The last block may be short. With 1000 samples to play and a block size of 512, the
            // blocks are 512 and 488 samples long.
            const int n = std::min (blockSize, totalSamples - done);
            // Must come before processBlock, because the plug-in reads its position from this
            // transport through the play head. Settings handed to the callback are posted to the
            // message thread and not applied on this one.
            transport.beginBlock (done, n, [this] (const ParameterSetting& s)
                                  { postSetting (s); });

            // One line per block: its first sample, its position in quarter notes and 1 or 0 for
            // playing. The text is gathered in memory and written after the loop, so file access
            // doesn't disturb the pacing.
            if (options.transportLog.isNotEmpty())
                if (const auto position = transport.getPosition())
                    transportLines << done << " " << juce::String (position->getPpqPosition().orFallback (0.0), 9) << " "
                                   << (position->getIsPlaying() ? 1 : 0) << "\n";

            // The last argument keeps the existing allocation when the size shrinks. Clearing then
            // gives silence in channels without input and after the input's end, and removes the
            // previous block's output.
            block.setSize (channels, n, false, false, true);
            block.clear();

            for (int channel = 0; channel < plugin.getTotalNumInputChannels(); ++channel)
            {
                // A source with fewer channels repeats its last one: for mono, channel 1 takes
                // min(1, 0) = 0. An empty buffer gives -1, so nothing is copied and the plug-in
                // hears silence.
                const int source = std::min (channel, input.getNumChannels() - 1);

                if (source >= 0 && done < input.getNumSamples())
                    block.copyFrom (channel, 0, input, source, done, std::min (n, input.getNumSamples() - done));
            }

            plugin.processBlock (block, midi);
            // The buffer is also where the plug-in puts the MIDI it produces, which would
            // otherwise be fed back to it with the next block.
            midi.clear();

            for (int channel = 0; channel < output.getNumChannels(); ++channel)
                output.copyFrom (channel, done, block, channel, 0, n);

            done += n;
            transport.endBlock (n);

            if (options.speed > 0.0)
            {
                // The due time is counted from the start and not from the previous block, so small
                // sleep errors don't add up. At 44100 Hz and speed 2, sample 44100 is due after
                // 500 ms. A speed of zero skips the wait and plays as fast as possible.
                const auto dueMs = startMs + 1000.0 * done / options.sampleRate / options.speed;
                const auto waitMs = dueMs - juce::Time::getMillisecondCounterHiRes();

                if (waitMs > 1.0)
                    juce::Thread::sleep (static_cast<int> (waitMs));
            }
        }

        elapsedSeconds = 0.001 * (juce::Time::getMillisecondCounterHiRes() - startMs);
        playedSeconds = done / options.sampleRate;
        // The transport belongs to this job, so the plug-in must not keep a pointer to it once the
        // job is gone.
        plugin.setPlayHead (nullptr);

        if (options.transportLog.isNotEmpty())
            juce::File (options.transportLog).replaceWithText (transportLines);

        // Posted last, so the callback runs on the message thread after the output and timings are
        // complete, and after the settings posted during the loop.
        juce::MessageManager::callAsync (finished);
    }

    // Moves the change to the message thread, where the settings given before playback are applied
    // too. It takes effect when that thread gets to it, so it isn't tied to an exact sample.
    void postSetting (const ParameterSetting& setting)
    {
        juce::MessageManager::callAsync ([this, setting]
                                         { applySetting (plugin, setting); });
    }

    juce::AudioPluginInstance& plugin;
    const HostOptions& options;
    juce::AudioBuffer<float> input, output;
    std::function<void()> finished;
    HostTransport transport;
    double elapsedSeconds = 0.0, playedSeconds = 0.0;
};

//==============================================================================
class HostSession
{
public:
    explicit HostSession (HostOptions optionsToUse) : options (std::move (optionsToUse)) {}

    // Runs on the message thread; quits the dispatch loop when done.
    void begin()
    {
        // False means the run failed at once and must be ended here. True means that a timer, a
        // job or the editor session will call finish later.
        if (! run())
            finish (1);
    }

    int getExitCode() const { return exitCode; }

private:
    // Goes from loading to playing in a fixed order: factory details, instance, reports, saved
    // state, loop state, single settings, then the chosen mode. Later steps build on earlier ones,
    // so a setting overrides the value a restored state gave.
    bool run()
    {
        const auto bundle = juce::File (options.bundlePath);
        // The bundle's own name gives the binary's: Foo.vst3 holds Contents/x86_64-linux/Foo.so.
        // This path is used just for the factory details; the toolkit is given the bundle.
        const auto binary = bundle.getChildFile ("Contents").getChildFile ("x86_64-linux").getChildFile (bundle.getFileNameWithoutExtension() + ".so");

        if (! bundle.exists())
        {
            printError ("no plug-in at " + bundle.getFullPathName());
            return false;
        }

        // Reads the binary directly and unloads it before the toolkit opens the same bundle, so
        // these details don't depend on the toolkit's view of the plug-in.
        if (options.info)
        {
            FactoryInfo info;
            const auto error = readFactoryInfo (binary, info);

            if (error.isNotEmpty())
            {
                printError (error);
                return false;
            }

            printFactory (info);
        }

        // The format manager takes ownership of the new format. As the sole format added, it is
        // the one found at index 0.
        formats.addFormat (new juce::VST3PluginFormat());
        juce::OwnedArray<juce::PluginDescription> types;
        formats.getFormat (0)->findAllTypesForFile (types, bundle.getFullPathName());

        if (types.isEmpty())
        {
            printError ("the bundle holds no VST3 plug-in: " + bundle.getFullPathName());
            return false;
        }

        juce::String error;
        // A bundle may describe several plug-ins; the first one found is used.
        plugin = formats.createPluginInstance (*types[0], options.sampleRate, options.blockSize, error);

        if (plugin == nullptr)
        {
            printError ("can't create the plug-in: " + error);
            return false;
        }

        if (options.info)
            printPlugin (*plugin);

        if (options.layouts)
            printLayouts (*plugin);

        // The file may hold the plug-in's own bytes or the toolkit's wrapped form; asHostedState
        // accepts both. The size printed is that of the file and not of the wrapped block.
        if (options.stateIn.isNotEmpty())
        {
            juce::MemoryBlock state;

            if (! juce::File (options.stateIn).loadFileAsData (state))
            {
                printError ("can't read the state file " + options.stateIn);
                return false;
            }

            const auto hosted = asHostedState (state);
            plugin->setStateInformation (hosted.getData(), static_cast<int> (hosted.getSize()));
            print ("restored state from " + options.stateIn + " (" + juce::String (state.getSize()) + " bytes)");
        }

        if (options.withLoop.isNotEmpty())
        {
            // A state of the plug-in's own form that names only the loop: every parameter takes its
            // default and the instance loads the sound.
            juce::XmlElement state ("QUORBLIX");
            state.setAttribute ("loop", options.withLoop);
            juce::MemoryBlock block;
            juce::AudioProcessor::copyXmlToBinary (state, block);
            const auto hosted = asHostedState (block);
            plugin->setStateInformation (hosted.getData(), static_cast<int> (hosted.getSize()));
            print ("restored a state with the loop " + options.withLoop);
        }

        // Applied directly, as this is already the message thread and no audio is running. The
        // first setting that fails ends the run.
        for (const auto& setting : options.settings)
            if (! applySetting (*plugin, setting))
                return false;

        // The editor script is looked at before the play option, so with a script the session
        // plays and finishes on its own terms.
        if (options.editorScript.isNotEmpty())
            return startEditor();

        if (! options.play)
        {
            // Even without playing, the message loop runs for the linger time, and the state and
            // values can still be written at its end.
            lingerThenFinish();
            return true;
        }

        if (options.waitSeconds > 0.0)
        {
            // The plug-in's timer has this long to take in what was set, as it would while a song
            // loads before the user presses play.
            juce::Timer::callAfterDelay (static_cast<int> (options.waitSeconds * 1000.0), [this]
                                         {
                // By now begin has long returned, so a failure has to be turned into an exit code
                // here.
                if (! startPlaying())
                    finish (1); });
            return true;
        }

        return startPlaying();
    }

    // A file comes first, then the generated loop, then silence, for which the buffer stays empty.
    // The description set along the way is used in the closing report.
    bool loadInput (juce::AudioBuffer<float>& input)
    {
        if (options.inputFile.isNotEmpty())
        {
            juce::AudioFormatManager manager;
            manager.registerBasicFormats();
            std::unique_ptr<juce::AudioFormatReader> reader (manager.createReaderFor (juce::File (options.inputFile)));

            if (reader == nullptr)
            {
                printError ("can't read " + options.inputFile);
                return false;
            }

            // The buffer takes the file's own channel count and length. Fitting it to the
            // plug-in's inputs is left to the playing code.
            input.setSize (static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));
            reader->read (&input, 0, input.getNumSamples(), 0, true, true);
            inputDescription = "the file " + options.inputFile;
        }
        else if (options.drumBars > 0)
        {
            input = makeDrumLoop (options.sampleRate, options.tempo, options.drumBars);
            inputDescription = "a generated " + juce::String (options.drumBars) + "-bar drum loop";
        }
        else
        {
            inputDescription = "silence";
        }

        return true;
    }

    // The editor opens at once while the song plays; the script's steps take it from there.
    bool startEditor()
    {
        juce::AudioBuffer<float> input;

        // The layout comes first because it settles the channel counts, which must not change once
        // the plug-in is prepared.
        if (! applyLayout() || ! loadInput (input))
            return false;

        plugin->enableAllBuses();
        plugin->setRateAndBufferSizeDetails (options.sampleRate, options.blockSize);
        plugin->prepareToPlay (options.sampleRate, options.blockSize);

        // The session reports back through finish, so its exit code becomes that of the process.
        // If start returns an error instead, the false result leads begin to finish.
        editorSession = std::make_unique<EditorSession> (plugin, options, std::move (input), assertions, [this] (int code)
                                                         { finish (code); });
        const auto problem = editorSession->start();

        if (problem.isNotEmpty())
        {
            printError (problem);
            return false;
        }

        return true;
    }

    bool applyLayout()
    {
        using Set = juce::AudioChannelSet;
        // Names other than "mono" and "no-input" fall through to stereo in and out.
        const auto layout = options.layout == "mono"       ? makeLayout (Set::mono(), Set::mono())
                            : options.layout == "no-input" ? makeLayout (Set::disabled(), Set::stereo())
                                                           : makeLayout (Set::stereo(), Set::stereo());

        if (! plugin->setBusesLayout (layout))
        {
            printError ("the plug-in refused the " + options.layout + " layout");
            return false;
        }

        return true;
    }

    // Reached from run directly or after the wait, on the message thread in both cases. It sets
    // the layout, loads the input, prepares the plug-in and starts one of the two jobs.
    bool startPlaying()
    {
        if (! applyLayout())
            return false;

        juce::AudioBuffer<float> input;

        if (! loadInput (input))
            return false;

        // Without a given length the input decides: 88200 samples at 44100 Hz give 2 s, and
        // silence gives 1 s. The result is stored in the options because PlayJob refers to them
        // and the report prints it.
        if (options.seconds <= 0.0)
            options.seconds = input.getNumSamples() > 0 ? input.getNumSamples() / options.sampleRate : 1.0;

        plugin->enableAllBuses();

        if (options.stress)
        {
            // A processor has to be prepared for the largest block it may be sent, so the stress
            // run announces its own limit in place of the chosen block size.
            plugin->setRateAndBufferSizeDetails (options.sampleRate, StressJob::largestBlock);
            plugin->prepareToPlay (options.sampleRate, StressJob::largestBlock);
            stressJob = std::make_unique<StressJob> (*plugin, options, std::move (input), [this]
                                                     { finishStress(); });
            stressJob->start();
            return true;
        }

        plugin->setRateAndBufferSizeDetails (options.sampleRate, options.blockSize);
        plugin->prepareToPlay (options.sampleRate, options.blockSize);

        // The callback is posted to the message thread by the job, so finishPlaying may safely use
        // the plug-in and the job's output there.
        job = std::make_unique<PlayJob> (*plugin, options, std::move (input), [this]
                                         { finishPlaying(); });
        job->start();
        return true;
    }

    // The audio loop has ended when this runs, so the resources taken by prepareToPlay can be
    // released and the output read without a lock.
    void finishPlaying()
    {
        plugin->releaseResources();
        const auto& output = job->getOutput();

        float peak = 0.0f;
        bool finite = true;

        for (int channel = 0; channel < output.getNumChannels(); ++channel)
        {
            peak = std::max (peak, output.getMagnitude (channel, 0, output.getNumSamples()));

            // Samples are tested one by one because the peak can hide a NaN: comparisons with NaN
            // are false, so std::max may pass over it.
            for (int i = 0; i < output.getNumSamples(); ++i)
                finite = finite && std::isfinite (output.getSample (channel, i));
        }

        print ("played " + juce::String (options.seconds, 2) + " s of " + inputDescription + " through "
               + plugin->getName() + " at " + juce::String (options.tempo, 1) + " BPM " + juce::String (options.numerator) + "/"
               + juce::String (options.denominator) + ", " + juce::String (options.sampleRate, 0) + " Hz, "
               + juce::String (options.blockSize) + "-sample blocks, " + juce::String (job->getRealTimeFactor(), 1)
               + "x real time");
        print ("output: channels=" + juce::String (output.getNumChannels()) + " samples=" + juce::String (output.getNumSamples())
               + " peak=" + juce::String (peak, 6) + " finite=" + (finite ? "yes" : "no"));

        // A failed write ends the run with code 1 and skips the linger step, so no state or values
        // are written either.
        if (options.outputFile.isNotEmpty())
        {
            if (! writeWav (output))
            {
                finish (1);
                return;
            }

            print ("wrote " + juce::File (options.outputFile).getFullPathName());
        }

        lingerThenFinish();
    }

    void finishStress()
    {
        plugin->releaseResources();
        print ("stressed " + plugin->getName() + " with " + inputDescription + " for " + juce::String (options.seconds, 2)
               + " s, seed " + juce::String (options.stressSeed) + ", layout " + options.layout);
        print (stressJob->describe());
        lingerThenFinish();
    }

    bool writeWav (const juce::AudioBuffer<float>& output)
    {
        const juce::File file (options.outputFile);
        // FileOutputStream opens an existing file at its end, so an old file has to go first or
        // the new audio would be added after it.
        file.deleteFile();
        auto stream = std::make_unique<juce::FileOutputStream> (file);

        if (! stream->openedOk())
        {
            printError ("can't write " + file.getFullPathName());
            return false;
        }

        juce::WavAudioFormat wav;
        // The writer takes over the stream when it is created. If creation fails, the stream still
        // belongs to the unique_ptr and is closed by it.
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), options.sampleRate,
                                                                              static_cast<unsigned int> (output.getNumChannels()),
                                                                              options.bits, {}, 0));

        if (writer == nullptr)
        {
            printError ("can't write " + file.getFullPathName());
            return false;
        }

        // The writer now owns the stream, and keeping it here as well would delete it twice. The
        // writer is destroyed on return, which completes the WAV header.
        stream.release();
        return writer->writeFromAudioSampleBuffer (output, 0, output.getNumSamples());
    }

    // Common end of the play, stress and no-play paths. A negative linger time counts as zero, and
    // even then the work is done from a timer callback and not inside this call.
    void lingerThenFinish()
    {
        // The plug-in's timers keep running meanwhile, so what it logs after the last block
        // still reaches its log.
        juce::Timer::callAfterDelay (juce::jmax (0, static_cast<int> (options.lingerSeconds * 1000.0)), [this]
                                     {
            if (options.stateOut.isNotEmpty())
            {
                // Taken after the linger time, so it includes what the plug-in's timers changed
                // meanwhile. The bytes are in the toolkit's wrapped form, which asHostedState
                // recognises when they are loaded again.
                juce::MemoryBlock state;
                plugin->getStateInformation (state);

                if (! juce::File (options.stateOut).replaceWithData (state.getData(), state.getSize()))
                {
                    printError ("can't write the state file " + options.stateOut);
                    finish (1);
                    return;
                }

                print ("saved state to " + options.stateOut + " (" + juce::String (state.getSize()) + " bytes)");
            }

            if (options.printValues)
                printParameterValues (*plugin);

            finish (0); });
    }

    // The editor session and the jobs refer to the plug-in, so they go first; destroying the play
    // job also waits for its thread. The exit code is set before the loop is stopped, as main
    // reads it right after.
    void finish (int code)
    {
        exitCode = code;
        editorSession.reset();
        job.reset();
        stressJob.reset();
        plugin.reset();
        juce::MessageManager::getInstance()->stopDispatchLoop();
    }

    // The session's own copy, which startPlaying may change. Jobs and the editor session refer to
    // it, so it has to outlive them.
    HostOptions options;
    juce::AudioPluginFormatManager formats;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::unique_ptr<PlayJob> job;
    std::unique_ptr<StressJob> stressJob;
    std::unique_ptr<EditorSession> editorSession;
    HostAssertions assertions;
    juce::String inputDescription;
    int exitCode = 0;
};
} // namespace

int main (int argc, char* argv[])
{
    // Looked for before the options are parsed, so help is shown even when other arguments are
    // wrong.
    for (int i = 1; i < argc; ++i)
    {
        if (juce::String (argv[i]) == "--help")
        {
            std::cout << hostUsage().toStdString() << std::endl;
            return 0;
        }
    }

    HostOptions options;
    // Exit code 2 stands for bad options or an unusable display, while 1 comes from a session that
    // failed.
    const auto problem = parseHostOptions (argc, argv, options);

    if (problem.isNotEmpty())
    {
        printError (problem);
        std::cerr << hostUsage().toStdString() << std::endl;
        return 2;
    }

    // Just the editor mode needs a display; the other modes start without this check.
    if (options.editorScript.isNotEmpty())
    {
        if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        {
            printError ("--editor needs an X display: DISPLAY is not set (run it under xvfb-run)");
            return 2;
        }

        // Before the toolkit or the plug-in touch Xlib: thread support, and an error handler that
        // keeps the X errors for the report instead of ending the process.
        const auto xProblem = xsession::begin();

        if (! xProblem.empty())
        {
            printError (juce::String (xProblem));
            return 2;
        }
    }

    int exitCode = 0;

    {
        // Declared before the session so that it is destroyed after it: the plug-in and the timers
        // need the message manager until they are gone.
        juce::ScopedJuceInitialiser_GUI toolkit;
        HostSession session (options);
        // Posted instead of called, so begin runs inside the dispatch loop. An early failure then
        // stops a loop that is already running.
        juce::MessageManager::callAsync ([&session]
                                         { session.begin(); });
        juce::MessageManager::getInstance()->runDispatchLoop();
        exitCode = session.getExitCode();
    }

    // Comes after the toolkit has shut down, and is also reached in runs that had no editor script
    // and so did not call begin.
    xsession::end();
    return exitCode;
}
