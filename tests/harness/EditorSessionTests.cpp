// The harness's own editor-mode steps, checked through the built bundles: an area shot holds that
// area only, and a drag ends on its target, no further, so a drag's length is the script's.

#include "EditorRunner.h"
#include "SongFixtures.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// A PNG's "WxH", from its header chunk (big-endian, after the signature and the chunk's length
// and type); empty when the file isn't a PNG.
juce::String pngSize (const juce::File& file)
{
    juce::MemoryBlock data;

    if (! file.loadFileAsData (data) || data.getSize() < 24 || std::memcmp (data.begin(), "\x89PNG", 4) != 0)
        return {};

    const auto* bytes = static_cast<const juce::uint8*> (data.getData());
    const auto bigEndian = [bytes] (size_t at)
    { return static_cast<int> (juce::ByteOrder::bigEndianInt (bytes + at)); };
    return juce::String (bigEndian (16)) + "x" + juce::String (bigEndian (20));
}

juce::String digestOf (const juce::String& shotResult)
{
    return shotResult.fromLastOccurrenceOf (" ", false, false);
}

TEST (EditorSession, AnAreaShotSavesOnlyThatAreaInWindowPixelsAtTheScaleGiven)
{
    const auto home = makeTestHome ("editor-session-area-shots");
    Script script;
    script.add ("wait 300");
    const auto whole = script.add ("shot whole.png");

    const struct
    {
        const char* step;
        const char* file;
        int width, height;
    } areas[] = {
        { "shot die.png 170 107 100 100", "die.png", 100, 100 },
        { "shot corner.png 10px 20px 30px 12px", "corner.png", 30, 12 },
        { "scale 2", nullptr, 0, 0 },
        { "shot die-2x.png 170 107 100 100", "die-2x.png", 200, 200 },
        { "shot corner-2x.png 10px 20px 30px 12px", "corner-2x.png", 30, 12 },
    };

    juce::Array<int> lines;

    for (const auto& area : areas)
        lines.add (script.add (area.step));

    const auto run = runEditorOn (liteVst3Bundle(), home, script.text(), { "--design", "440x440" });
    ASSERT_TRUE (run.report.isObject()) << run.output;
    expectCleanRun (run);
    EXPECT_EQ (pngSize (home.getChildFile ("whole.png")), "440x440");

    for (int i = 0; i < lines.size(); ++i)
    {
        const auto& area = areas[static_cast<size_t> (i)];

        if (area.file == nullptr)
            continue;

        SCOPED_TRACE (area.step);
        const auto result = run.resultOfLine (lines[i]);
        const auto size = juce::String (area.width) + "x" + juce::String (area.height);
        EXPECT_EQ (pngSize (home.getChildFile (area.file)), size);
        EXPECT_TRUE (result.contains (" " + size + " ")) << result;
        EXPECT_NE (digestOf (result), digestOf (run.resultOfLine (whole)));
    }
}

// An editor whose DRAG WAV button a test drags.
struct DragWavEditor
{
    const char* edition;
    juce::File bundle;
    const char* design;
    const char* dragWav; // the button's middle, in window pixels at 1x
    const char* log;
};

// DRAG WAV starts a drag out once the pointer has moved 5 pixels: a 4-pixel drag renders nothing
// and hands the drop window nothing; a drag to the drop window renders once and drops that file.
void expectOnlyTheLongDragToStartADragOut (const DragWavEditor& editor)
{
    const auto home = makeTestHome ("editor-session-drags");
    const auto loop = writeClickLoop (home);
    const auto from = juce::StringArray::fromTokens (editor.dragWav, false);
    const auto fourRight = juce::String (from[0].getIntValue() + 4) + "px " + from[1];

    Script script;
    script.add ("wait 500");
    const auto shortDrag = script.add ("drag " + from.joinIntoString (" ") + " " + fourRight);
    script.add ("wait 500");
    script.add ("drag " + from.joinIntoString (" ") + " dropwindow");
    script.add ("wait 800");

    const auto run = runEditorOn (editor.bundle, home, script.text(),
                                  { "--drums", "2", "--with-loop", loop.getFullPathName(), "--design", editor.design });
    ASSERT_TRUE (run.report.isObject()) << run.output;
    expectCleanRun (run);

    const auto start = run.stepOfLine (shortDrag)["point"];
    const auto end = run.stepOfLine (shortDrag)["to"];
    EXPECT_EQ (static_cast<int> (end[0]) - static_cast<int> (start[0]), 4);
    EXPECT_EQ (static_cast<int> (end[1]), static_cast<int> (start[1]));

    const auto log = home.getChildFile (editor.log).loadFileAsString();
    int renderMoves = 0;

    for (const auto& line : juce::StringArray::fromLines (log))
        renderMoves += line.contains ("Move: DRAG WAV: tolm") ? 1 : 0;

    EXPECT_EQ (renderMoves, 1) << log;
    const auto renders = home.getChildFile ("Music/QUORBLIX Renders").findChildFiles (juce::File::findFiles, false, "*.wav");
    ASSERT_EQ (renders.size(), 1);
    const auto uris = run.report["dropWindow"]["uris"];
    ASSERT_EQ (uris.size(), 1) << run.output;
    EXPECT_EQ (juce::URL (uris[0].toString()).getLocalFile(), renders.getFirst());
}

TEST (EditorSession, ADragEndsOnItsTargetSoFourPixelsOfDragWavStartNoDragOut)
{
    const DragWavEditor editors[] = {
        { "full", vst3Bundle(), "848x656", "762px 378px", ".config/Pelmarine/Logs/QUORBLIX.log" },
        { "LITE", liteVst3Bundle(), "440x440", "67px 416px", ".config/Pelmarine/Logs/QUORBLIX LITE.log" },
    };

    for (const auto& editor : editors)
    {
        SCOPED_TRACE (editor.edition);
        expectOnlyTheLongDragToStartADragOut (editor);
    }
}
} // namespace
