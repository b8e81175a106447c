/*
 * Checks the log by writing to it and reading the file back: the banner, line endings, formatting,
 * trimming and writes from several threads. The second half covers the "Move:" lines, where
 * logParameterMoves is called with made-up millisecond times and writes a change once it has stood
 * still long enough. The first such call takes the start values, so tests make it before the
 * change they want logged.
 */
#include "ProcessorTestSupport.h"

#include <regex>

namespace
{
using LogTest = ProcessorTest;

TEST_F (LogTest, NewInstanceOpensTheLogWithItsBanner)
{
    QuorblixProcessor processor;
    const auto file = LogWriter::getLogFile();
    EXPECT_EQ (file.getFileName(), "QUORBLIX.log");
    EXPECT_EQ (file.getParentDirectory().getFileName(), "Logs");
    EXPECT_EQ (file.getParentDirectory().getParentDirectory(), LogWriter::getMakerDataFolder());
    EXPECT_EQ (LogWriter::getMakerDataFolder(),
               juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".config/Pelmarine"));

    const auto raw = file.loadFileAsString();
    // The match covers the whole file, so the banner must be its single line. The stamp is date,
    // time and two spaces.
    EXPECT_TRUE (std::regex_match (raw.toStdString(),
                                   std::regex ("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d  ---- QUORBLIX 1\\.0\\.0 opened\r\n")))
        << raw;
}

TEST_F (LogTest, LineFeedsBecomeCrLfAndOnlyTheFirstPieceIsStamped)
{
    LogWriter::writeLogLine ("first\nsecond\r\nthird");
    const auto raw = LogWriter::getLogFile().loadFileAsString();
    EXPECT_TRUE (raw.endsWith ("  first\r\nsecond\r\nthird\r\n")) << raw;
    // The stamp is 19 characters plus 2 spaces. Counting it once shows that the second and third
    // pieces carry none, and that the CR already present was not doubled.
    EXPECT_EQ (raw.length(), 19 + 2 + juce::String ("first\r\nsecond\r\nthird\r\n").length());
}

TEST_F (LogTest, OutsideTextIsNeverAFormat)
{
    // A name may contain a percent sequence. Plain text is written as it is, and in the formatted
    // call the name is an argument, so its own "%s" is not expanded again.
    const juce::String name ("100%s.wav");
    LogWriter::writeLogLine ("Loaded " + name);
    LogWriter::writeLogLine (LogWriter::formatLogText ("Loaded %s at %d BPM", name.toRawUTF8(), 120));
    const auto texts = readLogTexts();
    ASSERT_EQ (texts.size(), 2);
    EXPECT_EQ (texts[0], "Loaded 100%s.wav");
    EXPECT_EQ (texts[1], "Loaded 100%s.wav at 120 BPM");
}

TEST_F (LogTest, LongFormattedTextIsCutOnAWholeCharacter)
{
    // 2046 ASCII bytes and then a 3-byte character: the character doesn't fit in 2047 bytes.
    const std::string text = std::string (2046, 'a') + "\xe2\x82\xac" + "tail";
    const auto result = LogWriter::formatLogText ("%s", text.c_str());
    EXPECT_EQ (result.getNumBytesAsUTF8(), 2046u);
    EXPECT_TRUE (result.containsOnly ("a"));

    // Here 2044 plus 3 bytes reach exactly 2047, so the character stays and the tail is what gets
    // cut.
    const std::string fits = std::string (2044, 'a') + "\xe2\x82\xac" + "tail";
    EXPECT_EQ (LogWriter::formatLogText ("%s", fits.c_str()).getNumBytesAsUTF8(), 2047u);

    const struct
    {
        const char* bytes;
        size_t length, whole;
    } prefixes[] = { { "ab", 2, 2 }, { "a\xc3", 2, 1 }, { "a\xc3\xa9", 3, 3 }, { "\xf0\x9f\x8e", 3, 0 }, { "\xf0\x9f\x8e\xb5", 4, 4 }, { "", 0, 0 } };

    // The result is the number of bytes up to the last complete character. A lead byte without its
    // follower is dropped, so "a" plus one stray byte gives 1, and three bytes of a four-byte
    // character give 0.
    for (const auto& p : prefixes)
        EXPECT_EQ (LogWriter::wholeUtf8Prefix (p.bytes, p.length), p.whole) << p.length;
}

TEST_F (LogTest, ALogPastOneMebibyteKeepsItsSecondHalfFromALineStart)
{
    const auto file = LogWriter::getLogFile();
    ASSERT_TRUE (file.getParentDirectory().createDirectory());

    // 1.5 MB of 100-byte lines, each numbered.
    std::string big;
    const int lineCount = 15000;

    for (int i = 0; i < lineCount; ++i)
        big += juce::String (i).paddedLeft ('0', 8).toStdString() + std::string (90, 'x') + "\r\n";

    // Written as raw data so that each line stays at 8 + 90 + 2 = 100 bytes. The total of
    // 1,500,000 is past the limit of 1,048,576.
    ASSERT_TRUE (file.replaceWithData (big.data(), big.size()));
    LogWriter::writeLogLine ("after the trim");

    const auto kept = file.loadFileAsString();
    EXPECT_NEAR (static_cast<double> (kept.length()), 750000.0, 200.0);
    EXPECT_TRUE (kept.substring (0, 8).containsOnly ("0123456789")) << kept.substring (0, 20);
    EXPECT_EQ (kept.substring (0, 8).getIntValue(), lineCount / 2 + 1);
    EXPECT_TRUE (kept.endsWith ("  after the trim\r\n"));
    EXPECT_LT (file.getSize(), LogWriter::maxLogBytes);
}

TEST_F (LogTest, ATrimWithNoLineFeedEmptiesTheLog)
{
    const auto file = LogWriter::getLogFile();
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    // With no line feed there is no line start to keep from. The new line survives on its own,
    // which also shows that the trim comes before the append; the other way round, its own line
    // feed would be found and "fresh" lost.
    ASSERT_TRUE (file.replaceWithText (juce::String::repeatedString ("y", 1100000), false, false, nullptr));
    LogWriter::writeLogLine ("fresh");
    const auto lines = readLogTexts();
    ASSERT_EQ (lines.size(), 1);
    EXPECT_EQ (lines[0], "fresh");
}

TEST_F (LogTest, ConcurrentWritersNeverInterleave)
{
    constexpr int threads = 4, linesEach = 200;
    std::vector<std::thread> writers;

    // The thread number is captured by value, since the loop variable moves on while the threads
    // run.
    for (int t = 0; t < threads; ++t)
        writers.emplace_back ([t]
                              {
            for (int i = 0; i < linesEach; ++i)
                LogWriter::writeLogLine ("writer " + juce::String (t) + " line " + juce::String (i) + " " + juce::String::repeatedString ("z", 50)); });

    for (auto& w : writers)
        w.join();

    const auto texts = readLogTexts();
    // The count shows that no line was lost or split, and the pattern below shows that none was
    // mixed with another.
    ASSERT_EQ (texts.size(), threads * linesEach);

    for (const auto& text : texts)
        ASSERT_TRUE (std::regex_match (text.toStdString(), std::regex ("writer \\d line \\d+ z{50}"))) << text;
}

//==============================================================================
class MoveLogTest : public ProcessorTest
{
protected:
    // Creating a processor writes a banner to the same log, so lines without the "Move: " prefix
    // are left out.
    juce::StringArray moveLines() const
    {
        juce::StringArray moves;

        for (const auto& text : readLogTexts())
            if (text.startsWith ("Move: "))
                moves.add (text);

        return moves;
    }

    QuorblixProcessor processor;
};

TEST_F (MoveLogTest, ADragWritesOneLineOnceTheValueStandsStill)
{
    processor.logParameterMoves (1000); // takes the start values, writes nothing

    // MIX dragged from 100 to 40 over two seconds.
    juce::uint32 now = 1000;

    // The last change is seen at 2980 and the loop leaves now at 3013. The pass at now + 300 comes
    // 333 ms after that change and is too early; the one at now + 450 comes 483 ms after it and
    // writes. The pass at now + 900 must not write again.
    for (int step = 0; step <= 60; ++step, now += 33)
    {
        processor.setParameterValue ("mix", 100.0f - step);
        processor.logParameterMoves (now);
    }

    EXPECT_TRUE (moveLines().isEmpty());

    processor.logParameterMoves (now + 300);
    EXPECT_TRUE (moveLines().isEmpty());

    processor.logParameterMoves (now + 450);
    processor.logParameterMoves (now + 900);
    EXPECT_EQ (moveLines(), juce::StringArray ("Move: Mix: 100% -> 40%"));
}

TEST_F (MoveLogTest, ValuesSetBeforeTheFirstPassOrAfterAResetWriteNothing)
{
    processor.setParameterValue ("chaos", 40.0f);
    processor.logParameterMoves (1000);

    // A preset or state load sets every value at once and asks for a reset.
    juce::MemoryBlock state;
    processor.setParameterValue ("cut", 0.0f);
    processor.getStateInformation (state);
    processor.setParameterValue ("cut", 3.0f);
    // This pass sees CUT move to 3, so a line is waiting when the state is loaded. The reset must
    // drop it and take the restored values as the new start, which is why CHAOS is later logged
    // from 40%.
    processor.logParameterMoves (1100);
    processor.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    processor.logParameterMoves (2000);
    processor.logParameterMoves (3000);
    EXPECT_TRUE (moveLines().isEmpty());

    processor.setParameterValue ("chaos", 25.0f);
    processor.logParameterMoves (4000);
    processor.logParameterMoves (4500);
    EXPECT_EQ (moveLines(), juce::StringArray ("Move: Chaos: 40% -> 25%"));
}

TEST_F (MoveLogTest, StampedEditsWaitPerIdAndKeepTheirLastText)
{
    processor.logParameterMoves (1000);
    processor.stampUiChange ("slicepitch3", "Slice 4 pitch: +2 st", 1000);
    processor.stampUiChange ("slicepitch3", "Slice 4 pitch: +3 st", 1200);
    processor.stampUiChange ("slicepitch1", "Slice 2 pitch: -1 st", 1250);

    // The first stamp is 500 ms old by now, but the second one for the same id restarted the wait
    // at 1200. By 1651 both ids have been still for over 400 ms. The lines come out in the order
    // of their ids, not of their stamps.
    processor.logParameterMoves (1500);
    EXPECT_TRUE (moveLines().isEmpty());

    processor.logParameterMoves (1651);
    EXPECT_EQ (moveLines(), juce::StringArray ("Move: Slice 2 pitch: -1 st", "Move: Slice 4 pitch: +3 st"));
}

TEST (EffectMaskText, NamesTheSetBitsInOrder)
{
    EXPECT_EQ (QuorblixProcessor::effectMaskText (0), "none");
    // Bit 0 is reverse and bit 3 is pan, so 1 + 8 names those two.
    EXPECT_EQ (QuorblixProcessor::effectMaskText (9), "reverse+pan");
    EXPECT_EQ (QuorblixProcessor::effectMaskText (511), "reverse+pitch+musical+pan+filter+stutter+volume+reverb+delay");
    EXPECT_EQ (QuorblixProcessor::effectMaskText (256 | 4), "musical+delay");
}
} // namespace
