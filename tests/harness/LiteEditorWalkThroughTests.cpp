// The LITE editor through the built bundle in a real window, as a Linux host shows it while a
// song plays: XTest clicks and keys, colours read off the screen, the host's resizes and scale,
// closing and reopening, and what a validator does to an editor.

#include "EditorRunner.h"

#include <gtest/gtest.h>

namespace
{
constexpr auto lightBackground = "#fcf0ed"; // the light palette's P[0]
constexpr auto darkBackground = "#222226";  // the dark palette's P[0]
constexpr auto lightAccent = "#d9775f";     // the light palette's P[6]
constexpr auto lightInk = "#2e201c";        // the light palette's P[4]: the chosen CUT cell

juce::String liteLog (const juce::File& home)
{
    return home.getChildFile (".config/Pelmarine/Logs/QUORBLIX LITE.log").loadFileAsString();
}

juce::String digestOf (const juce::String& shotResult)
{
    return shotResult.fromLastOccurrenceOf (" ", false, false);
}

TEST (LiteEditorWalkThrough, DiceThruCutMixDarkModeResizeAndReopenWhileTheSongPlays)
{
    const auto home = makeTestHome ("lite-walk-through");
    Script script;

    // 1. Open: the design size, light.
    const auto openShot = script.add ("shot open.png");
    const auto openCorner = script.add ("pixel 2 2");

    // 2. A fresh instance records the track by itself: the die stops THRU, which finishes its bar.
    const auto firstDie = script.add ("click 220 157");
    script.add ("wait 300");
    const auto pillWhileFinishing = script.add ("pixel 90 157");
    script.add ("wait 4500");

    // 3. THRU on, and off a bar later: that capture becomes the loop.
    script.add ("click 54 157");
    script.add ("wait 2200");
    script.add ("click 54 157");
    script.add ("wait 4500");

    // 4. Roll: the die spins, then rests.
    const auto roll = script.add ("click 220 157");
    script.add ("wait 100");
    const auto rollA = script.add ("shot roll-a.png 170 107 100 100");
    script.add ("wait 200");
    const auto rollB = script.add ("shot roll-b.png 170 107 100 100");
    script.add ("wait 1000");
    const auto restA = script.add ("shot rest-a.png 170 107 100 100");
    script.add ("wait 200");
    const auto restB = script.add ("shot rest-b.png 170 107 100 100");

    // DRAG WAV out to the harness's drop window, as to a host's track; and a file dragged from a
    // harness window (the drop window's middle, 2420 by 140 on the screen) to check the drag
    // source that drops files onto editors.
    script.add ("drag 67 416 dropwindow");
    script.add ("wait 500");
    const auto fileDrop = script.add ("drop open.png 2380px 100px");

    // 5. CUT: the first cell.
    script.add ("click 295 25");
    script.add ("wait 100");
    const auto cutCell = script.add ("pixel 300 20");

    // 6. MIX typed into its box.
    script.add ("click 220 378");
    script.add ("key 55 Return");
    script.add ("wait 200");

    // 7. Dark mode from the About overlay, which a click elsewhere on it closes.
    script.add ("click 60 24");
    script.add ("wait 300");
    script.add ("click 288 357");
    script.add ("wait 200");
    script.add ("click 220 420");
    script.add ("wait 300");
    const auto darkCorner = script.add ("pixel 2 2");

    // 8. Resize through the host's window: square sizes only, 330 at the least.
    const auto square = script.add ("resize 660 660");
    const auto scaledCorner = script.add ("pixel 2 2");
    const auto scaledCell = script.add ("pixel 300 20");
    const auto scaledCellPixels = script.add ("pixel 450px 30px");
    const auto wide = script.add ("resize 700 500");
    const auto small = script.add ("resize 300 300");

    // 9. Close and reopen while the song plays.
    script.add ("close");
    script.add ("wait 800");
    const auto reopen = script.add ("open");
    script.add ("wait 300");
    const auto reopenedCorner = script.add ("pixel 2 2");
    script.add ("state state.bin");

    const auto run = runEditorOn (liteVst3Bundle(), home, script.text(), { "--drums", "2", "--tempo", "120", "--design", "440x440" });
    ASSERT_TRUE (run.report.isObject()) << run.output;
    expectCleanRun (run);
    const auto log = liteLog (home);

    // 1.
    EXPECT_TRUE (run.resultOfLine (openShot).contains (" 440x440 ")) << run.resultOfLine (openShot);
    EXPECT_EQ (run.resultOfLine (openCorner), lightBackground);
    EXPECT_TRUE (home.getChildFile ("open.png").existsAsFile());

    // 2. The window's origin is where the host put it; design points map onto it.
    EXPECT_EQ (run.stepOfLine (firstDie)["point"][0].toString(), juce::String (40 + 220));
    EXPECT_TRUE (log.contains ("Move: Dice: stop THRU")) << log;
    EXPECT_EQ (run.resultOfLine (pillWhileFinishing), lightAccent);

    // 3.
    EXPECT_TRUE (log.contains ("Move: THRU on: the track, recording from the next bar line")) << log;
    const auto captures = home.getChildFile (".config/Pelmarine/QUORBLIX LITE/Captures")
                              .findChildFiles (juce::File::findFiles, false, "Capture * 120 BPM.wav");
    EXPECT_EQ (captures.size(), 2);
    const auto afterThruOn = log.fromLastOccurrenceOf ("Move: THRU on: the track", false, false);
    EXPECT_TRUE (afterThruOn.contains ("Move: THRU clicked off")) << log;
    EXPECT_TRUE (afterThruOn.contains ("Loaded capture")) << log;

    // 4.
    const auto afterRoll = log.fromLastOccurrenceOf ("Loaded capture", false, false);
    EXPECT_TRUE (afterRoll.contains ("Move: Dice: CHAOS")) << log;
    EXPECT_NE (digestOf (run.resultOfLine (rollA)), digestOf (run.resultOfLine (rollB)));
    EXPECT_EQ (digestOf (run.resultOfLine (restA)), digestOf (run.resultOfLine (restB)));
    EXPECT_TRUE (run.stepOfLine (roll)["error"].isVoid());

    const auto renders = home.getChildFile ("Music/QUORBLIX Renders").findChildFiles (juce::File::findFiles, false, "* 120 BPM roll *.wav");
    ASSERT_EQ (renders.size(), 1);
    const auto uris = run.report["dropWindow"]["uris"];
    ASSERT_EQ (uris.size(), 2) << run.output;
    EXPECT_EQ (juce::URL (uris[0].toString()).getLocalFile(), renders.getFirst());
    EXPECT_EQ (juce::URL (uris[1].toString()).getLocalFile(), home.getChildFile ("open.png"));
    EXPECT_EQ (run.resultOfLine (fileDrop), "finished");

    if (auto render = openWav (renders.getFirst()))
    {
        EXPECT_EQ (render->bitsPerSample, 24u);
        EXPECT_EQ (render->numChannels, 2u);
    }
    else
    {
        ADD_FAILURE() << "no WAV at " << renders.getFirst().getFullPathName();
    }

    // 5. and 6.
    EXPECT_EQ (run.parameterText ("Cut"), "Hits");
    EXPECT_EQ (run.resultOfLine (cutCell), lightInk);
    EXPECT_EQ (run.parameterText ("Mix"), "55%");

    // 7.
    const auto settings = juce::parseXML (home.getChildFile (".config/Pelmarine/QUORBLIX.settings"));
    ASSERT_NE (settings, nullptr);
    const auto* dark = settings->getChildByAttribute ("name", "dark");
    ASSERT_NE (dark, nullptr);
    EXPECT_EQ (dark->getStringAttribute ("val"), "1");
    EXPECT_EQ (run.resultOfLine (darkCorner), darkBackground);

    // 8. 1.5 times: the design's points land 1.5 times as far into the window.
    EXPECT_EQ (run.resultOfLine (square), "660x660");
    EXPECT_EQ (run.resultOfLine (scaledCorner), darkBackground);
    EXPECT_EQ (run.stepOfLine (scaledCell)["point"][0].toString(), juce::String (40 + 450));
    EXPECT_EQ (run.resultOfLine (scaledCell), run.resultOfLine (scaledCellPixels));
    EXPECT_EQ (run.resultOfLine (wide), "500x500");
    EXPECT_EQ (run.resultOfLine (small), "330x330");

    // 9.
    EXPECT_FALSE (run.resultOfLine (reopen).isEmpty());
    EXPECT_EQ (run.resultOfLine (reopenedCorner), darkBackground);
    EXPECT_TRUE (home.getChildFile ("state.bin").existsAsFile());
}

// What a validator does to the LITE editor (runValidatorStress), at its own sizes.
TEST (LiteEditorWalkThrough, StressOpenCloseResizeScaleAndDeleteWithTheEditorOpen)
{
    const auto run = runValidatorStress (liteVst3Bundle(), "lite-editor-stress", "440x440",
                                         {
                                             { "resize 880 880", "880x880" },
                                             { "resize 330 330", "330x330" },
                                             { "resize 500 700", "500x500" },
                                             { "scale 2", "1000x1000" },
                                             { "resize 660 660", "660x660" },
                                             { "scale 1", "330x330" },
                                             { "scale 1.5", "495x495" },
                                             { "resize 440 440", "495x495" }, // under the least size: 330 at 1.5
                                             { "resize 660 660", "660x660" },
                                         },
                                         lightBackground);
    EXPECT_EQ (run.report["parameters"].size(), 3);
}

TEST (LiteEditorWalkThrough, WithoutADisplayTheEditorModeSaysSoAndEndsWithTwo)
{
    const auto home = makeTestHome ("lite-editor-no-display");
    home.getChildFile ("script.txt").replaceWithText ("wait 10\n");
    const auto command = "DISPLAY= HOME=" + shellQuoted (home.getFullPathName()) + " " + shellQuoted (QUORBLIX_HOST_PATH) + " "
                         + shellQuoted (liteVst3Bundle().getFullPathName()) + " --editor "
                         + shellQuoted (home.getChildFile ("script.txt").getFullPathName()) + " 2>&1";
    std::string output;
    EXPECT_EQ (runShellCommand (command, output), 2);
    EXPECT_NE (output.find ("DISPLAY is not set"), std::string::npos) << output;
    EXPECT_FALSE (home.getChildFile (".config/Pelmarine/Logs/QUORBLIX LITE.log").exists());
}

TEST (LiteEditorWalkThrough, AScriptLineThatIsNotUnderstoodIsNamedAndEndsTheRun)
{
    const struct
    {
        const char* line;
        const char* error;
    } cases[] = {
        { "clack 10 10", "line 1: unknown step clack" },
        { "click 10", "line 1: click takes 2 to 5 words" },
        { "click 10px 10", "line 1: no point" },
        { "drag 1 2 nowhere", "drag needs a second point" },
        { "shot a.png 1 2 3", "shot takes a file, or a file and an area" },
        { "shot a.png 1 2 30px 40px", "shot takes a file, or a file and an area" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.line);
        const auto home = makeTestHome ("lite-editor-bad-script");
        const auto run = runEditorOn (liteVst3Bundle(), home, c.line, { "--design", "440x440" });
        EXPECT_EQ (run.exitCode, 1);
        EXPECT_TRUE (home.getChildFile ("host-errors.txt").loadFileAsString().contains (c.error))
            << home.getChildFile ("host-errors.txt").loadFileAsString();
    }
}
} // namespace
