#pragma once

#include "HarnessRunner.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <vector>

// Runs the harness's editor mode on a bundle: the script goes into a file in the test's HOME and
// the harness runs on an X server of its own (Xvfb picks a free display and tells its number),
// with a screen large enough for the editor at twice its size. Tests running side by side never
// share a screen, so no window covers another's and no input lands in another's window. A run
// that hangs is killed after 5 minutes.
struct EditorRun
{
    int exitCode = -1;
    juce::String output;
    juce::var report;

    juce::var step (int index) const { return report["steps"][index]; }
    juce::String result (int index) const { return step (index)["result"].toString(); }

    // The step of a script line (lines count from 1).
    juce::var stepOfLine (int line) const
    {
        if (const auto* steps = report["steps"].getArray())
            for (const auto& s : *steps)
                if (static_cast<int> (s["line"]) == line)
                    return s;

        return {};
    }

    juce::String resultOfLine (int line) const { return stepOfLine (line)["result"].toString(); }

    juce::String parameterText (const juce::String& name) const
    {
        if (const auto* parameters = report["parameters"].getArray())
            for (const auto& p : *parameters)
                if (p["name"].toString().equalsIgnoreCase (name))
                    return p["text"].toString();

        return {};
    }

    // X errors other than the toolkit's own lookups of window-manager atoms on a bare X server:
    // BadAtom (5) on GetProperty (20) or ChangeProperty (18) for the atom None.
    juce::StringArray unexpectedXErrors() const
    {
        juce::StringArray unexpected;

        if (const auto* errors = report["xErrors"].getArray())
            for (const auto& e : *errors)
            {
                const int request = e["requestCode"];
                const bool windowManagerAtom = static_cast<int> (e["errorCode"]) == 5 && (request == 20 || request == 18)
                                               && e["resource"].toString() == "0";

                if (! windowManagerAtom)
                    unexpected.add (e["request"].toString() + " " + e["error"].toString() + " " + e["resource"].toString());
            }

        return unexpected;
    }
};

inline EditorRun runEditorOn (const juce::File& bundle, const juce::File& home, const juce::String& script,
                              const juce::StringArray& args)
{
    const auto scriptFile = home.getChildFile ("script.txt");
    scriptFile.replaceWithText (script);
    const auto displayFile = home.getChildFile ("display.txt");

    std::string command = "cd " + shellQuoted (home.getFullPathName()) + " && { Xvfb -displayfd 3 -screen 0 2560x2048x24 -nolisten tcp 3>"
                          + shellQuoted (displayFile.getFullPathName()) + " 2>/dev/null & xpid=$!; for i in $(seq 200); do [ -s "
                          + shellQuoted (displayFile.getFullPathName()) + " ] && break; sleep 0.05; done; DISPLAY=:$(cat "
                          + shellQuoted (displayFile.getFullPathName()) + ") HOME=" + shellQuoted (home.getFullPathName())
                          + " XDG_CONFIG_HOME= XDG_DATA_HOME= timeout -s KILL 300 " + shellQuoted (QUORBLIX_HOST_PATH) + " "
                          + shellQuoted (bundle.getFullPathName()) + " --editor " + shellQuoted (scriptFile.getFullPathName());

    for (const auto& arg : args)
        command += " " + shellQuoted (arg);

    command += " 2>" + shellQuoted (home.getChildFile ("host-errors.txt").getFullPathName()) + "; rc=$?; kill $xpid; wait $xpid; exit $rc; }";

    EditorRun run;
    std::string output;
    run.exitCode = runShellCommand (command, output);
    // What the harness wrote to its error stream follows its report, for the failure messages.
    run.output = juce::String (output) + "\n" + home.getChildFile ("host-errors.txt").loadFileAsString();

    juce::StringArray lines;
    lines.addLines (run.output);

    for (const auto& line : lines)
        if (line.startsWith ("{"))
            run.report = juce::JSON::parse (line);

    return run;
}

// A script built a line at a time; each line's number names its step in the report.
struct Script
{
    juce::StringArray lines;

    int add (const juce::String& line)
    {
        lines.add (line);
        return lines.size();
    }

    juce::String text() const { return lines.joinIntoString ("\n"); }
};

// The toolkit's own VST3 hosting (juce_linux_Messaging.cpp:165, unregistering an fd it no longer
// has) may assert when the last instance goes right after its editor: the host side's, not the
// plug-in's. Only a deleting step may raise it.
inline bool isHostTeardownAssertion (const juce::var& assertion)
{
    return assertion.toString() == "juce_linux_Messaging.cpp:165";
}

inline void expectCleanRun (const EditorRun& run, int deletingLine = 0)
{
    EXPECT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (static_cast<bool> (run.report["ok"])) << run.output;
    EXPECT_EQ (run.unexpectedXErrors(), juce::StringArray()) << run.output;

    if (const auto* steps = run.report["steps"].getArray())
    {
        for (const auto& step : *steps)
        {
            if (const auto* assertions = step["assertions"].getArray())
            {
                for (const auto& assertion : *assertions)
                {
                    EXPECT_TRUE (static_cast<int> (step["line"]) == deletingLine && isHostTeardownAssertion (assertion))
                        << "line " << step["line"].toString() << ": " << assertion.toString();
                }
            }
        }
    }

    if (deletingLine == 0)
    {
        EXPECT_EQ (run.report["assertions"].size(), 0) << run.output;
    }
    EXPECT_EQ (static_cast<int> (run.report["audio"]["nonFinite"]), 0);
    EXPECT_GT (static_cast<int> (run.report["audio"]["blocks"]), 0);
}

// One size change of the validator's stress and the window size it must give.
struct SizeStep
{
    const char* step;
    const char* size;
};

// What a validator does to an editor, with the song playing throughout: ten openings and
// closings in a row while the host's automation moves the parameters from another thread, the
// given resizes and scale changes while open, and the instance deleted with its editor open.
// Every opening gives the design size, each size step its size, and the corner the light
// background. The run, for the caller's own checks.
inline EditorRun runValidatorStress (const juce::File& bundle, const juce::String& homeName, const juce::String& design,
                                     const std::vector<SizeStep>& sizes, const juce::String& lightBackground)
{
    const auto home = makeTestHome (homeName);
    Script script;
    script.add ("automate on");

    juce::Array<int> openings;

    for (int i = 0; i < 10; ++i)
    {
        script.add ("wait 60");
        script.add ("close");
        openings.add (script.add ("open"));
    }

    juce::Array<int> sizeSteps;

    for (const auto& size : sizes)
        sizeSteps.add (script.add (size.step));

    const auto corner = script.add ("pixel 2 2");
    script.add ("automate off");
    const auto deleting = script.add ("delete");
    script.add ("wait 500");

    auto run = runEditorOn (bundle, home, script.text(), { "--drums", "2", "--design", design });
    EXPECT_TRUE (run.report.isObject()) << run.output;
    expectCleanRun (run, deleting);
    EXPECT_GT (static_cast<int> (run.report["audio"]["automationChanges"]), 0);

    for (const auto line : openings)
        EXPECT_EQ (run.resultOfLine (line), design) << "line " << line;

    for (int i = 0; i < sizeSteps.size(); ++i)
        EXPECT_EQ (run.resultOfLine (sizeSteps[i]), juce::String (sizes[static_cast<size_t> (i)].size)) << sizes[static_cast<size_t> (i)].step;

    EXPECT_EQ (run.resultOfLine (corner), lightBackground);
    return run;
}
