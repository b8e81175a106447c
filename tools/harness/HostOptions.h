#pragma once

#include <juce_core/juce_core.h>

struct ParameterSetting
{
    juce::String key;   // the host's numeric ID, the plug-in's string ID or the parameter's name
    juce::String value; // a value text, or a normalised value when `normalised`
    bool normalised = false;
};

// Something that happens to the transport at a point of the rendered time.
struct TransportEvent
{
    enum class Kind
    {
        stop,
        play,
        jump,
        tempo,
        set
    };

    double atSeconds = 0.0;
    Kind kind = Kind::play;
    double number = 0.0;
    ParameterSetting setting;
};

struct HostOptions
{
    juce::String bundlePath;
    bool info = false, layouts = false, play = false, printValues = false;

    juce::String inputFile, outputFile, stateIn, stateOut;
    juce::String transportLog; // a line per block: first sample, song position (quarter notes), playing
    juce::String withLoop;     // restore a state that holds only this loop (a sound file or "starter:NAME")
    int drumBars = 0;
    double seconds = 0.0;
    int bits = 32;

    double sampleRate = 48000.0;
    int blockSize = 512;
    double tempo = 120.0;
    int numerator = 4, denominator = 4;
    double startBeat = 0.0;
    bool playing = true;
    bool looping = false;
    double loopStart = 0.0, loopEnd = 0.0;
    double speed = 1.0;
    double lingerSeconds = 0.3;
    double waitSeconds = 0.0; // the message loop runs this long before playing starts
    juce::String layout = "stereo";

    // Stress: block sizes from 1 to 4096 changing every block, a re-prepare at each further rate,
    // random jumps, stops and restarts, and parameter changes from a thread of their own.
    bool stress = false;
    juce::int64 stressSeed = 1;
    juce::Array<double> stressRates;

    // Editor mode: the plug-in's editor in a window of the harness, driven by a script of steps
    // whose points are in units of the editor's design size.
    juce::String editorScript;
    int designWidth = 848, designHeight = 656;

    juce::Array<ParameterSetting> settings;
    juce::Array<TransportEvent> events;
};

// Gives an error sentence, or an empty text when the arguments were understood.
juce::String parseHostOptions (int argc, char* argv[], HostOptions& options);
juce::String hostUsage();
