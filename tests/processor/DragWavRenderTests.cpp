/*
 * Checks how long a rendered WAV is, what it is called and what it holds. The first tests call the
 * pure length and naming functions with tables of values. The RenderTest ones install a click loop
 * in a processor, render pile slots through renderTolmToWav and read the files back from disk.
 * Lengths are compared in samples at 44.1 kHz, where four beats at 120 BPM are 88200, so the
 * fixture's rate and fill setting must be in place before a test renders.
 */
#include "AudioPathFixtures.h"

#include "processor/DragWavRender.h"

namespace
{
using DragWavRenderTest = ProcessorTest;

TEST_F (DragWavRenderTest, RenderLengthCoversWholeFillGroupsAndEveryRememberedFill)
{
    struct Case
    {
        double loopBeats;
        int fillEvery;
        int fills;
        double beats;
    };

    // With fills on, the length is a whole number of loops and of fill groups, a group being
    // fillEvery bars of 4 beats. A 4-beat loop with fills every 2 bars needs 8 beats, and three
    // remembered fills make that 24. A 3-beat loop meets 4-beat groups at 12. A 16-beat loop
    // already has room for two one-bar groups and stays 16. With fillEvery 0, or a loop of 4.01
    // beats, the loop's own length stands.
    const Case cases[] = {
        { 4.0, 2, 3, 24.0 },
        { 4.0, 2, 0, 8.0 },
        { 3.0, 1, 0, 12.0 },
        { 4.01, 1, 0, 4.01 },
        { 4.0, 0, 5, 4.0 },
        { 16.0, 1, 2, 16.0 },
        { 8.0, 8, 1, 32.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.loopBeats);
        SCOPED_TRACE (c.fillEvery);
        EXPECT_DOUBLE_EQ (DragWavRender::renderLengthBeats (c.loopBeats, c.fillEvery, c.fills), c.beats);
    }
}

TEST_F (DragWavRenderTest, FileNamesRoundTheTempoToEvenAndFitTheFileSystem)
{
    // Halves go to the even neighbour: 92.5 gives 92 but 93.5 gives 94, where plain rounding up
    // would give 93 for the first.
    EXPECT_EQ (DragWavRender::renderFileBaseName ("Funk", 92.5, 3, false), "Funk 92 BPM roll 3");
    EXPECT_EQ (DragWavRender::renderFileBaseName ("Funk", 93.5, 3, true), "Funk 94 BPM roll 3 with fills");
    EXPECT_EQ (DragWavRender::renderFileBaseName ("Funk", 119.6, 12, false), "Funk 120 BPM roll 12");
    EXPECT_EQ (DragWavRender::renderFileBaseName ("a/b\\c", 120.0, 1, false), "abc 120 BPM roll 1");

    // Each of the 300 letters takes two bytes, so the limit must be counted in UTF-8 bytes, with
    // the extension included. The loop name is what gets cut: tempo, roll number and fills ending
    // stay whole.
    const auto longName = juce::String::repeatedString (juce::CharPointer_UTF8 ("\xc3\xa9"), 300);
    const auto shortened = DragWavRender::renderFileBaseName (longName, 120.0, 24, true);
    EXPECT_LE (static_cast<int> ((shortened + ".wav").getNumBytesAsUTF8()), DragWavRender::maxFileNameBytes);
    EXPECT_TRUE (shortened.endsWith (" 120 BPM roll 24 with fills"));
    EXPECT_TRUE (shortened.startsWith (juce::CharPointer_UTF8 ("\xc3\xa9\xc3\xa9")));
}

TEST_F (DragWavRenderTest, ALoopNameEndingInTheTempoDoesNotGetItTwice)
{
    struct Case
    {
        const char* loopName;
        double tempo;
        bool withFills;
        const char* baseName;
    };

    // The tempo is left out only when the name ends in the same rounded number, so 119.6 matches
    // "120 BPM" while 90 does not. The number must match whole: "1120 BPM" ends in the same
    // characters as "120 BPM" but still gets the tempo added.
    const Case cases[] = {
        { "Capture 2027-01-04 23.22.42 120 BPM", 120.0, true, "Capture 2027-01-04 23.22.42 120 BPM roll 1 with fills" },
        { "Capture 2027-01-04 23.22.42 120 BPM", 119.6, false, "Capture 2027-01-04 23.22.42 120 BPM roll 1" },
        { "Capture 2027-01-04 23.22.42 90 BPM", 120.0, false, "Capture 2027-01-04 23.22.42 90 BPM 120 BPM roll 1" },
        { "Funk", 120.0, true, "Funk 120 BPM roll 1 with fills" },
        { "Drums BPM", 120.0, false, "Drums BPM 120 BPM roll 1" },
        { "Loop 1120 BPM", 120.0, false, "Loop 1120 BPM 120 BPM roll 1" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.loopName);
        SCOPED_TRACE (c.tempo);
        EXPECT_EQ (DragWavRender::renderFileBaseName (c.loopName, c.tempo, 1, c.withFills), c.baseName);
    }
}

class RenderTest : public ProcessorTest
{
protected:
    RenderTest()
    {
        // Renders left by an earlier test would push the next one to a numbered name and break the
        // exact file names expected below.
        DragWavRender::getRendersFolder().deleteRecursively();
        processor.prepareToPlay (44100.0, 512);
        processor.setParameterValue (ParameterIds::fillEvery, 0.0f);
        processor.installLoop (makeClickLoop ("Clicks", 44100.0), {});
        // Puts the loop's pattern in the pile, so the slot tests find an entry at its front.
        processor.trackPatternInPile();
    }

    // A file that can't be opened or read gives an empty buffer and leaves bits untouched, so a
    // failed render shows up as a wrong sample count.
    static juce::AudioBuffer<float> readAll (const juce::File& file, int& bits)
    {
        auto stream = file.createInputStream();

        if (stream == nullptr)
            return {};

        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (stream.release(), true));

        if (reader == nullptr)
            return {};

        bits = static_cast<int> (reader->bitsPerSample);
        juce::AudioBuffer<float> audio (static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));
        reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
        return audio;
    }

    QuorblixProcessor processor;
};

TEST_F (RenderTest, ASlotRendersAtTheSongTempoIntoTheRendersFolder)
{
    const auto& slot = processor.getPile().front();
    const auto file = processor.renderTolmToWav (slot.steps, slot.number);

    const auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Music").getChildFile ("QUORBLIX Renders");
    EXPECT_EQ (file, folder.getChildFile ("Clicks 120 BPM roll 1.wav"));

    int bits = 0;
    const auto audio = readAll (file, bits);
    EXPECT_EQ (audio.getNumChannels(), 2);
    EXPECT_EQ (audio.getNumSamples(), 88200);
    EXPECT_EQ (bits, 24);
    EXPECT_GT (audio.getMagnitude (0, 0, audio.getNumSamples()), 0.1f);

    // The same slot again: a new name, the same sound.
    const auto again = processor.renderTolmToWav (slot.steps, slot.number);
    ASSERT_NE (again, file);
    ASSERT_TRUE (again.existsAsFile());
    const auto second = readAll (again, bits);
    // Must hold before the loop below, which indexes both buffers by the first one's length.
    ASSERT_EQ (second.getNumSamples(), audio.getNumSamples());

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            ASSERT_EQ (second.getSample (channel, i), audio.getSample (channel, i)) << i;

    EXPECT_TRUE (readLogTexts().contains ("Move: DRAG WAV: tolm 1"));
}

TEST_F (RenderTest, FillsAndDriveLengthenAndNameTheRender)
{
    // Fills every 2 bars on a 4-beat loop: 8 beats; with the slot's 3 remembered fills 24.
    processor.setParameterValue (ParameterIds::fillEvery, 2.0f);
    processor.setParameterValue (ParameterIds::chaos, 100.0f);
    const auto steps = processor.snapshotSteps();

    int bits = 0;
    const auto plain = processor.renderTolmToWav (steps, 1);
    EXPECT_TRUE (plain.getFileName().endsWith ("roll 1 with fills.wav"));
    const auto eightBeats = readAll (plain, bits);
    EXPECT_EQ (eightBeats.getNumSamples(), 2 * 88200);

    juce::StringArray items;

    for (const int step : steps)
        items.add (juce::String (step));

    // Slot 9 gets the current steps, so its slice count fits the loop, followed by three
    // remembered fills, one after each bar sign. Three groups of 8 beats make 24 beats, or 6 *
    // 88200 samples.
    processor.readPileText ("9:" + items.joinIntoString (",") + "|0.7000/1.00/11|0.8000/2.00/22|0.9000/3.00/33");
    const auto remembered = readAll (processor.renderTolmToWav (steps, 9), bits);
    EXPECT_EQ (remembered.getNumSamples(), 6 * 88200);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < remembered.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (remembered.getSample (channel, i)));
}

TEST_F (RenderTest, NothingIsRenderedWithoutALoopOrForAnotherSliceCount)
{
    auto steps = processor.snapshotSteps();
    // One step more than the loop has slices: the render is refused with an empty File instead of
    // being cut to fit.
    steps.push_back (0);
    EXPECT_EQ (processor.renderTolmToWav (steps, 1), juce::File());

    QuorblixProcessor empty;
    EXPECT_EQ (empty.renderTolmToWav ({ 0, 1, 2 }, 1), juce::File());
    EXPECT_FALSE (DragWavRender::getRendersFolder().getChildFile ("Clicks 120 BPM roll 1.wav").exists());
}
} // namespace
