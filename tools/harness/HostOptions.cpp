/*
 * Turns the command line into a HostOptions record and supplies the usage text. parseHostOptions
 * walks the arguments once, hands the compound texts of --set, --set-normalised and --at to two
 * small parsers, and then checks the values that depend on defaults or on more than one field.
 * Errors come back as a sentence and nothing is printed here; an empty string means success.
 * Numbers go through JUCE's lenient conversions, where unreadable text becomes 0, so several of
 * the later range checks also catch malformed input.
 */
#include "HostOptions.h"

namespace
{
// Splits KEY=TEXT at the first equals sign, so the value may hold further ones: "Mode=a=b" gives
// the key "Mode" and the value "a=b". An empty value is accepted, an empty key is not. Without an
// equals sign the setting is left untouched.
bool parseSetting (const juce::String& text, bool normalised, ParameterSetting& setting)
{
    if (! text.containsChar ('='))
        return false;

    setting.key = text.upToFirstOccurrenceOf ("=", false, false);
    setting.value = text.fromFirstOccurrenceOf ("=", false, false);
    setting.normalised = normalised;
    return setting.key.isNotEmpty();
}

// Reads S:ACTION, where ACTION is a name with an optional =ARGUMENT. For "2:set=Gain=-6 dB" the
// time is 2, the name is "set" and the argument is "Gain=-6 dB", which parseSetting splits once
// more.
bool parseEvent (const juce::String& text, TransportEvent& event)
{
    if (! text.containsChar (':'))
        return false;

    event.atSeconds = text.upToFirstOccurrenceOf (":", false, false).getDoubleValue();
    const auto action = text.fromFirstOccurrenceOf (":", false, false);
    // With no equals sign the name is the whole action and the argument is empty, which is how
    // plain "stop" and "play" get through.
    const auto name = action.upToFirstOccurrenceOf ("=", false, false);
    const auto argument = action.fromFirstOccurrenceOf ("=", false, false);

    // The set case returns from inside the chain, since its argument is a setting and not a
    // number. Its comma expression assigns the kind only after parseSetting succeeds, and then
    // yields true.
    if (name == "stop")
        event.kind = TransportEvent::Kind::stop;
    else if (name == "play")
        event.kind = TransportEvent::Kind::play;
    else if (name == "jump")
        event.kind = TransportEvent::Kind::jump;
    else if (name == "tempo")
        event.kind = TransportEvent::Kind::tempo;
    else if (name == "set")
        return parseSetting (argument, false, event.setting) && ((event.kind = TransportEvent::Kind::set), true);
    else
        return false;

    // Stop and play have no use for the number, which is 0 when the argument is empty.
    event.number = argument.getDoubleValue();
    return true;
}
} // namespace

// The defaults quoted in this text are written by hand and repeat the initial values in
// HostOptions, such as 48000, 512 and 0.3, so a change to one needs the same change in the other.
juce::String hostUsage()
{
    return "usage: quorblix-host BUNDLE.vst3 [options]\n"
           "  --info                 print the factory, identity, buses, programs and parameters\n"
           "  --layouts              print which bus layouts the plug-in accepts\n"
           "  --in FILE | --drums BARS   play a sound file, or a generated drum loop (else silence)\n"
           "  --seconds S            how long to play (default: the input's length)\n"
           "  --out FILE             write the output as a WAV file (--bits 16, 24 or 32; 32 is float)\n"
           "  --rate HZ --block N    sample rate and block size (48000, 512)\n"
           "  --tempo BPM --sig N/D  song tempo and time signature (120, 4/4)\n"
           "  --start-beat B         song position in quarter notes at the start\n"
           "  --stopped              the host's transport is stopped\n"
           "  --loop A:B             the host loops between beats A and B\n"
           "  --at S:ACTION          at S seconds: stop, play, jump=BEAT, tempo=BPM, set=KEY=TEXT\n"
           "  --layout L             stereo, mono or no-input\n"
           "  --speed X              play at X times real time (0: as fast as possible; default 1)\n"
           "  --wait S               keep the message loop running S seconds before playing (0), as a host\n"
           "                         that loads a song and plays it later\n"
           "  --linger S             keep the message loop running S seconds after playing (0.3)\n"
           "  --set KEY=TEXT         set a parameter from a value text before playing\n"
           "  --set-normalised KEY=V set a parameter to a normalised value before playing\n"
           "  --state-in FILE        restore the plug-in's state from a file first\n"
           "  --state-out FILE       save the plug-in's state at the end\n"
           "  --transport-log FILE   write each block's first sample, song position and 1/0 for playing\n"
           "  --with-loop TEXT       restore a state that holds only this loop: a sound file or starter:NAME\n"
           "  --stress SEED          vary block sizes (1-4096), jump, stop and restart at random, and change\n"
           "                         parameters from another thread while playing; prints a stress line\n"
           "  --rates R1,R2,...      with --stress: play a part at each rate, re-preparing in between\n"
           "  --values               print every parameter's value at the end\n"
           "  --editor SCRIPT        open the editor in a window while the input plays, run the script's steps\n"
           "                         and print one JSON report (needs an X display)\n"
           "  --design WxH           the editor's design size that script points are given in (848x656;\n"
           "                         440x440 for the LITE editor)";
}

// Stops at the first error, leaving in options whatever was read up to then. A repeated
// single-value option overwrites the earlier one, while --at, --set, --set-normalised and --rates
// append. Only --in, --drums, --seconds, --out and --stress switch on play; options such as
// --tempo or --at merely adjust a run.
juce::String parseHostOptions (int argc, char* argv[], HostOptions& options)
{
    juce::StringArray args;

    // Index 0 is skipped because it conventionally holds the program's name.
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    if (args.isEmpty())
        return "no plug-in bundle given";

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        // Moves the loop's own index on, so the value isn't read again as an option. The arg
        // reference still names the option afterwards, because it was bound before the move and
        // args doesn't change in the loop.
        const auto needValue = [&] (juce::String& value) -> bool
        {
            if (i + 1 >= args.size())
                return false;

            value = args[++i];
            return true;
        };

        juce::String value;

        // The order of this chain matters. Flags without a value must stand above the needValue
        // branch, which consumes the next argument as a side effect of its test; each branch below
        // it can rely on value being filled. An unknown option at the very end is therefore
        // reported as missing its value.
        if (! arg.startsWith ("--"))
        {
            if (options.bundlePath.isNotEmpty())
                return "more than one bundle given: " + arg;

            // A relative path is resolved against the working directory, while getChildFile takes
            // an absolute one as it is.
            options.bundlePath = juce::File::getCurrentWorkingDirectory().getChildFile (arg).getFullPathName();
        }
        else if (arg == "--info")
            options.info = true;
        else if (arg == "--layouts")
            options.layouts = true;
        else if (arg == "--values")
            options.printValues = true;
        else if (arg == "--stopped")
            options.playing = false;
        else if (! needValue (value))
            return "missing value after " + arg;
        else if (arg == "--in")
            options.inputFile = value, options.play = true;
        else if (arg == "--drums")
            options.drumBars = value.getIntValue(), options.play = true;
        else if (arg == "--seconds")
            options.seconds = value.getDoubleValue(), options.play = true;
        else if (arg == "--out")
            options.outputFile = juce::File::getCurrentWorkingDirectory().getChildFile (value).getFullPathName(), options.play = true;
        else if (arg == "--bits")
            options.bits = value.getIntValue();
        else if (arg == "--rate")
            options.sampleRate = value.getDoubleValue();
        else if (arg == "--block")
            options.blockSize = value.getIntValue();
        else if (arg == "--tempo")
            options.tempo = value.getDoubleValue();
        else if (arg == "--sig")
        {
            // "6/8" gives 6 and 8. Without a slash the denominator text is empty and reads as 0,
            // which the check after the loop refuses.
            options.numerator = value.upToFirstOccurrenceOf ("/", false, false).getIntValue();
            options.denominator = value.fromFirstOccurrenceOf ("/", false, false).getIntValue();
        }
        else if (arg == "--start-beat")
            options.startBeat = value.getDoubleValue();
        else if (arg == "--loop")
        {
            // "4:12" loops from beat 4 to beat 12. A lone "8" gives a start of 8 and an end of 0,
            // refused after the loop.
            options.looping = true;
            options.loopStart = value.upToFirstOccurrenceOf (":", false, false).getDoubleValue();
            options.loopEnd = value.fromFirstOccurrenceOf (":", false, false).getDoubleValue();
        }
        else if (arg == "--at")
        {
            TransportEvent event;

            if (! parseEvent (value, event))
                return "can't read the event " + value;

            options.events.add (event);
        }
        else if (arg == "--layout")
            options.layout = value;
        else if (arg == "--speed")
            options.speed = value.getDoubleValue();
        else if (arg == "--wait")
            options.waitSeconds = value.getDoubleValue();
        else if (arg == "--linger")
            options.lingerSeconds = value.getDoubleValue();
        else if (arg == "--set" || arg == "--set-normalised")
        {
            // Both options share this branch; the flag passed on records whether the text is
            // already a normalised number or must be converted by the parameter.
            ParameterSetting setting;

            if (! parseSetting (value, arg == "--set-normalised", setting))
                return "can't read the setting " + value;

            options.settings.add (setting);
        }
        else if (arg == "--state-in")
            options.stateIn = juce::File::getCurrentWorkingDirectory().getChildFile (value).getFullPathName();
        else if (arg == "--state-out")
            options.stateOut = juce::File::getCurrentWorkingDirectory().getChildFile (value).getFullPathName();
        else if (arg == "--transport-log")
            options.transportLog = juce::File::getCurrentWorkingDirectory().getChildFile (value).getFullPathName();
        else if (arg == "--with-loop")
            options.withLoop = value.startsWith ("starter:") ? value : juce::File::getCurrentWorkingDirectory().getChildFile (value).getFullPathName();
        else if (arg == "--stress")
            options.stress = true, options.stressSeed = value.getLargeIntValue(), options.play = true;
        else if (arg == "--rates")
        {
            juce::StringArray rates;
            // "44100,96000" appends two rates. An empty or unreadable token becomes 0 and fails
            // the range check below.
            rates.addTokens (value, ",", {});

            for (const auto& rate : rates)
                options.stressRates.add (rate.getDoubleValue());
        }
        else if (arg == "--editor")
        {
            options.editorScript = juce::File::getCurrentWorkingDirectory().getChildFile (value).getFullPathName();
        }
        else if (arg == "--design")
        {
            // The x is matched in either case, so "440X440" works too. A text without it leaves
            // the height at 0 and gives the error.
            options.designWidth = value.upToFirstOccurrenceOf ("x", false, true).getIntValue();
            options.designHeight = value.fromFirstOccurrenceOf ("x", false, true).getIntValue();

            if (options.designWidth <= 0 || options.designHeight <= 0)
                return "--design must be WxH, e.g. 440x440";
        }
        else
            return "unknown option " + arg;
    }

    // The earlier test only catches an empty command line; this one catches options given without
    // a bundle.
    if (options.bundlePath.isEmpty())
        return "no plug-in bundle given";

    // Checked after the loop so that defaults and given values pass the same test, whatever the
    // order of the options. HostTransport divides by the sample rate.
    if (options.sampleRate <= 0.0 || options.blockSize <= 0 || options.tempo <= 0.0)
        return "the sample rate, block size and tempo must be above 0";

    // HostTransport divides by the denominator and by the bar length derived from both numbers, so
    // neither may be 0.
    if (options.numerator <= 0 || options.denominator <= 0)
        return "the time signature must be N/D with both above 0";

    // Tested only when looping, since the default points are both 0 and would fail. The wrap in
    // HostTransport takes a remainder by the loop's length, which must not be 0.
    if (options.looping && options.loopEnd <= options.loopStart)
        return "the loop must end after it starts";

    if (options.layout != "stereo" && options.layout != "mono" && options.layout != "no-input")
        return "the layout must be stereo, mono or no-input";

    // Passes without any --rates, as the list is then empty.
    for (const auto rate : options.stressRates)
        if (rate < 8000.0 || rate > 768000.0)
            return "--rates must be between 8000 and 768000";

    if (options.bits != 16 && options.bits != 24 && options.bits != 32)
        return "--bits must be 16, 24 or 32";

    return {};
}
