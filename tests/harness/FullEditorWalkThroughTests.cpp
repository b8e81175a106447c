// The full editor through the built bundle in a real window, as a Linux host shows it while a
// song plays: THRU captures, rolls, the pile, DRAG WAV into the host, the ADVANCED view, dark
// mode, the host's scale and resizes, closing and reopening with a capture under way, and a WAV
// file dropped onto the reopened editor's display from another window.

#include "EditorRunner.h"
#include "SavedState.h"
#include "SongFixtures.h"

#include <gtest/gtest.h>

namespace
{
constexpr auto lightBackground = "#fcf0ed"; // the light palette's P[0]
constexpr auto lightPlaying = "#4a2f29";    // the light palette's P[7]
constexpr auto lightAccent = "#d9775f";     // the light palette's P[6]
constexpr auto darkBackground = "#222226";  // the dark palette's P[0]
constexpr auto darkAccent = "#f0a35e";      // the dark palette's P[6] and P[7]

// The pile's slots: 20 apart, probed near the bottom of each box, clear of its number.
constexpr int slotPitch = 20;
constexpr int slotProbeCount = 16;

juce::String fullLog (const juce::File& home)
{
    return home.getChildFile (".config/Pelmarine/Logs/QUORBLIX.log").loadFileAsString();
}

juce::String settingOf (const juce::File& home, const juce::String& name)
{
    const auto settings = juce::parseXML (home.getChildFile (".config/Pelmarine/QUORBLIX.settings"));

    if (settings == nullptr)
        return {};

    if (const auto* value = settings->getChildByAttribute ("name", name))
        return value->getStringAttribute ("val");

    return {};
}

juce::Array<juce::File> capturesIn (const juce::File& home)
{
    return home.getChildFile ("Music/QUORBLIX Captures").findChildFiles (juce::File::findFiles, false, "Capture * 120 BPM.wav");
}

// A parameter's value as the saved state holds it.
juce::String parameterInState (const juce::File& stateFile, const juce::String& id)
{
    if (const auto state = readPluginState (stateFile))
        if (const auto* param = state->getChildByAttribute ("id", id))
            return param->getStringAttribute ("value");

    return {};
}

juce::String screenPoint (const EditorRun& run, int line)
{
    const auto point = run.stepOfLine (line)["point"];
    return point[0].toString() + "," + point[1].toString();
}

TEST (FullEditorWalkThrough, ThruRollPileDragWavAdvancedDarkScaleReopenAndDropWhileTheSongPlays)
{
    const auto home = makeTestHome ("full-walk-through");

    // A file manager's file, dropped onto the reopened editor; the script's words take no blanks.
    const auto dropped = home.getChildFile ("dropped-clicks.wav");
    ASSERT_TRUE (writeClickLoop (home).moveFileTo (dropped));
    Script script;

    // 1. Open: the design size, light.
    const auto openShot = script.add ("shot open.png");
    const auto openCorner = script.add ("pixel 2 2");

    // 2. THRU on, and off a few seconds later: the bar finishes and the capture becomes the loop.
    const auto thruOn = script.add ("click 114 141");
    script.add ("wait 5000");
    script.add ("click 114 141");
    script.add ("wait 4500");
    const auto firstSlot = script.add ("pixel 135 378");

    // 3. Roll by dragging CHAOS up: a new slot, drawn as playing.
    script.add ("drag 274 480 274 420");
    script.add ("wait 1500");
    juce::Array<int> slotProbes;

    for (int slot = 0; slot < slotProbeCount; ++slot)
        slotProbes.add (script.add ("pixel " + juce::String (135 + slotPitch * slot) + " 386"));

    // 4. and 5. Bring slot 1 back, star slot 2.
    script.add ("click 140 378");
    script.add ("wait 800");
    script.add ("state kept.bin");
    script.add ("rclick 160 378");
    script.add ("wait 300");
    const auto star = script.add ("pixel 160 393");
    script.add ("state starred.bin");

    // 6. DRAG WAV out to the harness's drop window, as to a host's track.
    script.add ("drag 762 378 dropwindow");
    script.add ("wait 800");

    // 7. ADVANCED, the first CUT cell, CHAOS typed into its box, and the display's zoom.
    script.add ("click 426 62");
    script.add ("wait 300");
    const auto cellBefore = script.add ("pixel 72 440");
    script.add ("click 100 434");
    script.add ("wait 200");
    const auto cellAfter = script.add ("pixel 72 440");
    script.add ("click 270 550");
    script.add ("key 40 Return");
    script.add ("wait 200");
    const auto zoomBefore = script.add ("pixel 376 343");
    script.add ("wheel 376 234 2");
    script.add ("wait 200");
    const auto zoomAfter = script.add ("pixel 376 343");

    // 8. Dark mode.
    script.add ("click 795 62");
    script.add ("wait 300");
    const auto darkCorner = script.add ("pixel 2 2");

    // 9. The host's scale 2, then a resize at 1 to 1.5 times.
    const auto scaled = script.add ("scale 2");
    const auto scaledCorner = script.add ("pixel 2 2");
    const auto scaledCell = script.add ("pixel 72 440");
    const auto scaledCellPixels = script.add ("pixel 144px 880px");
    const auto unscaled = script.add ("scale 1");
    const auto resized = script.add ("resize 1272 984");
    script.add ("state resized.bin");

    // 10. THRU on and off a bar apart, closed at once: the capture lands with no editor.
    const auto pileBefore = script.add ("shot pile-before.png 132 366 140 28");
    script.add ("click 114 141");
    script.add ("wait 2100");
    script.add ("click 114 141");
    const auto closing = script.add ("close");
    script.add ("wait 4500");
    const auto reopen = script.add ("open");
    script.add ("wait 500");
    const auto reopenedCorner = script.add ("pixel 2 2");
    const auto reopenedCell = script.add ("pixel 72 440");
    const auto pileAfter = script.add ("shot pile-after.png 132 366 140 28");
    const auto drop = script.add ("drop " + dropped.getFileName() + " 376 234");
    script.add ("wait 500");
    script.add ("state dropped.bin");

    const auto run = runEditorOn (vst3Bundle(), home, script.text(), { "--drums", "2", "--tempo", "120", "--design", "848x656" });
    ASSERT_TRUE (run.report.isObject()) << run.output;
    expectCleanRun (run);
    const auto log = fullLog (home);

    // 1.
    EXPECT_TRUE (run.resultOfLine (openShot).contains (" 848x656 ")) << run.resultOfLine (openShot);
    EXPECT_EQ (run.resultOfLine (openCorner), lightBackground);

    // 2. The window sits at (40, 40); design points map onto it one to one.
    EXPECT_EQ (screenPoint (run, thruOn), "154,181");
    EXPECT_TRUE (log.contains ("Move: THRU on: the track, recording from the next bar line")) << log;
    EXPECT_TRUE (log.contains ("Move: THRU clicked: finish the bar")) << log;
    EXPECT_EQ (run.resultOfLine (firstSlot), lightPlaying);

    // 3.
    const auto chaosMove = log.fromFirstOccurrenceOf ("Move: Chaos: 25% -> ", false, false);
    EXPECT_GT (chaosMove.getIntValue(), 25) << log;
    int playingSlot = -1;

    for (int slot = 0; slot < slotProbeCount; ++slot)
    {
        if (run.resultOfLine (slotProbes[slot]) == lightPlaying)
        {
            EXPECT_EQ (playingSlot, -1) << "slot " << slot;
            playingSlot = slot;
        }
    }

    EXPECT_GT (playingSlot, 0);

    // 4. and 5.
    EXPECT_TRUE (log.contains ("Move: Tolm 1 brought back")) << log;
    EXPECT_EQ (parameterInState (home.getChildFile ("kept.bin"), "keep").getDoubleValue(), 1.0);
    EXPECT_TRUE (log.contains ("Move: Tolm 2 starred")) << log;
    EXPECT_EQ (run.resultOfLine (star), lightAccent);

    if (const auto starred = readPluginState (home.getChildFile ("starred.bin")))
        EXPECT_TRUE (starred->getStringAttribute ("pile2").startsWith ("2:")) << starred->getStringAttribute ("pile2");
    else
        ADD_FAILURE() << "no state after the star";

    // 6.
    const auto renders = home.getChildFile ("Music/QUORBLIX Renders").findChildFiles (juce::File::findFiles, false, "* 120 BPM roll *.wav");
    ASSERT_EQ (renders.size(), 1);
    const auto uris = run.report["dropWindow"]["uris"];
    ASSERT_EQ (uris.size(), 1) << run.output;
    EXPECT_EQ (juce::URL (uris[0].toString()).getLocalFile(), renders.getFirst());

    // The loop is the capture, whose name already ends in its tempo: the render's says it once.
    const auto captureName = log.fromFirstOccurrenceOf ("CAPTURE done: ", false, false)
                                 .fromFirstOccurrenceOf (", saved ", false, false)
                                 .upToFirstOccurrenceOf ("\n", false, false)
                                 .trim();
    EXPECT_TRUE (captureName.endsWith (" 120 BPM.wav")) << log;
    EXPECT_TRUE (renders.getFirst().getFileName().startsWith (captureName.dropLastCharacters (4) + " roll "))
        << renders.getFirst().getFileName();

    if (auto render = openWav (renders.getFirst()))
    {
        EXPECT_EQ (render->bitsPerSample, 24u);
        EXPECT_EQ (render->numChannels, 2u);
    }
    else
    {
        ADD_FAILURE() << "no WAV at " << renders.getFirst().getFullPathName();
    }

    // 7.
    EXPECT_EQ (run.parameterText ("Cut"), "Hits");
    EXPECT_NE (run.resultOfLine (cellBefore), lightPlaying);
    EXPECT_EQ (run.resultOfLine (cellAfter), lightPlaying);
    EXPECT_EQ (run.parameterText ("Chaos"), "40%");
    EXPECT_NE (run.resultOfLine (zoomBefore), run.resultOfLine (zoomAfter));
    EXPECT_EQ (run.resultOfLine (zoomAfter), lightPlaying);

    // 8.
    EXPECT_EQ (settingOf (home, "dark"), "1");
    EXPECT_EQ (run.resultOfLine (darkCorner), darkBackground);

    // 9. At 2 times the design's points land twice as far into the window.
    EXPECT_EQ (run.resultOfLine (scaled), "1696x1312");
    EXPECT_EQ (run.resultOfLine (scaledCorner), darkBackground);
    EXPECT_EQ (screenPoint (run, scaledCell), "184,920");
    EXPECT_EQ (run.resultOfLine (scaledCell), darkAccent);
    EXPECT_EQ (run.resultOfLine (scaledCellPixels), darkAccent);
    EXPECT_EQ (run.resultOfLine (unscaled), "848x656");
    EXPECT_EQ (run.resultOfLine (resized), "1272x984");
    EXPECT_EQ (settingOf (home, "scale"), "1.5");

    if (const auto resizedState = readPluginState (home.getChildFile ("resized.bin")))
        EXPECT_EQ (resizedState->getStringAttribute ("uiScale"), "1.5");
    else
        ADD_FAILURE() << "no state after the resize";

    // 10. Two captures: the second landed while the editor was closed.
    EXPECT_EQ (capturesIn (home).size(), 2);
    const auto afterClosing = log.fromLastOccurrenceOf ("Move: THRU clicked: finish the bar", false, false);
    EXPECT_TRUE (afterClosing.contains ("Loaded capture")) << log;
    EXPECT_TRUE (run.stepOfLine (closing)["error"].isVoid());
    EXPECT_EQ (run.resultOfLine (reopen), "1272x984");
    EXPECT_EQ (run.resultOfLine (reopenedCorner), darkBackground);
    EXPECT_EQ (run.resultOfLine (reopenedCell), darkAccent); // ADVANCED: CUT's first cell, chosen, at the left
    EXPECT_NE (run.resultOfLine (pileBefore).fromLastOccurrenceOf (" ", false, false),
               run.resultOfLine (pileAfter).fromLastOccurrenceOf (" ", false, false));

    // The drop: taken, answered with XdndFinished, and the file is the loop.
    EXPECT_EQ (run.resultOfLine (drop), "finished") << run.output;
    EXPECT_TRUE (log.contains ("Loaded file: " + dropped.getFileNameWithoutExtension() + " (")) << log;

    if (const auto droppedState = readPluginState (home.getChildFile ("dropped.bin")))
    {
        EXPECT_EQ (droppedState->getStringAttribute ("loop"), dropped.getFullPathName());
        EXPECT_EQ (droppedState->getStringAttribute ("loopName"), dropped.getFileNameWithoutExtension());
    }
    else
    {
        ADD_FAILURE() << "no state after the drop";
    }
}

// What a validator does to the full editor (runValidatorStress), at its own sizes.
TEST (FullEditorWalkThrough, StressOpenCloseResizeScaleAndDeleteWithTheEditorOpen)
{
    const auto run = runValidatorStress (vst3Bundle(), "full-editor-stress", "848x656",
                                         {
                                             { "resize 1272 984", "1272x984" },
                                             { "resize 1000 1000", "1000x1000" },
                                             { "scale 2", "2000x2000" },
                                             { "resize 1272 984", "1272x984" },
                                             { "scale 1", "636x492" },
                                             { "scale 1.5", "954x738" },
                                             { "resize 1272 984", "1272x984" },
                                         },
                                         lightBackground);
}
} // namespace
