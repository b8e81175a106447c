#pragma once

#include "support/TestDisplay.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdio>
#include <map>
#include <string>

// Runs the host harness on the built VST3 bundle in a process of its own, with a HOME of the
// test's choosing, the way a host would load the plug-in.
struct HarnessRun
{
    int exitCode = -1;
    juce::StringArray lines;

    // "key: value" lines of the harness's report.
    juce::String value (const juce::String& key) const
    {
        for (const auto& line : lines)
            if (line.startsWith (key + ": "))
                return line.fromFirstOccurrenceOf (": ", false, false);

        return {};
    }
};

// The module binary sits at <bundle>/Contents/x86_64-linux/<name>.so.
inline juce::File bundleOfBinary (const char* binaryPath)
{
    return juce::File (binaryPath).getParentDirectory().getParentDirectory().getParentDirectory();
}

inline juce::File vst3Bundle()
{
    return bundleOfBinary (QUORBLIX_VST3_BINARY);
}

inline juce::File liteVst3Bundle()
{
    return bundleOfBinary (QUORBLIX_LITE_VST3_BINARY);
}

inline std::string shellQuoted (const juce::String& text)
{
    return "'" + text.replace ("'", "'\\''").toStdString() + "'";
}

// Runs a shell command and collects what it prints; gives its exit code, or -1 when it did not exit.
inline int runShellCommand (const std::string& command, std::string& output)
{
    auto* pipe = popen (command.c_str(), "r");

    if (pipe == nullptr)
        return -1;

    char buffer[4096];

    while (const auto n = std::fread (buffer, 1, sizeof (buffer), pipe))
        output.append (buffer, n);

    const int status = pclose (pipe);
    return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
}

// A run that could hang is killed after limitSeconds (0: no limit); it then exits with 137.
// A run without the editor needs no display: it gets one Xlib can't parse, so the plug-in's
// message thread, which always asks for one, connects to no X server, least of all to one that
// another test started and will end.
inline HarnessRun runHarnessOn (const juce::File& bundle, const juce::File& home, const juce::StringArray& args,
                                int limitSeconds = 0)
{
    const std::string watchdog = limitSeconds > 0 ? "timeout -s KILL " + std::to_string (limitSeconds) + " " : "";
    std::string command = "DISPLAY=" + std::string (testdisplay::unusableName) + " HOME=" + shellQuoted (home.getFullPathName())
                          + " XDG_CONFIG_HOME= XDG_DATA_HOME= " + watchdog
                          + shellQuoted (QUORBLIX_HOST_PATH) + " " + shellQuoted (bundle.getFullPathName());

    for (const auto& arg : args)
        command += " " + shellQuoted (arg);

    command += " 2>&1";

    HarnessRun run;
    std::string output;
    run.exitCode = runShellCommand (command, output);
    run.lines.addLines (juce::String (output));
    return run;
}

inline HarnessRun runHarness (const juce::File& home, const juce::StringArray& args, int limitSeconds = 0)
{
    return runHarnessOn (vst3Bundle(), home, args, limitSeconds);
}

inline juce::File makeTestHome (const juce::String& name)
{
    auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (name);
    home.deleteRecursively();
    home.createDirectory();
    return home;
}

inline std::unique_ptr<juce::AudioFormatReader> openWav (const juce::File& file)
{
    auto stream = file.createInputStream();

    if (stream == nullptr)
        return nullptr;

    juce::WavAudioFormat wav;
    return std::unique_ptr<juce::AudioFormatReader> (wav.createReaderFor (stream.release(), true));
}
