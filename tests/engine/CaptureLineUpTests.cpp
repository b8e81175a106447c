#include "engine/CaptureLineUp.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    // Two bars at 120 BPM in 4/4 at 48 kHz, as the capture history grabs them.
    constexpr double rate = 48000.0;
    constexpr int margin = 10800;
    constexpr int length = 192000;
    constexpr int sixteenths = 32;
    constexpr int sixteenth = length / sixteenths;

    struct HitList
    {
        void add (int position, float peak)
        {
            hits.push_back (position);
            peaks.push_back (peak);
        }

        std::vector<int> hits;
        std::vector<float> peaks;
    };

    /** A drum bar twice over, every hit offset samples late (early when negative): kicks on beats
        1 and 3, snares on 2 and 4, hats on the eighths between, each off by up to 2 samples of
        playing jitter; plus a hit well inside each margin, which must not count.
    */
    HitList makeDrumGrab (int offset, int hitsInBars = sixteenths / 2)
    {
        HitList grab;
        grab.add (margin - 5000, 1.0f);

        for (int k = 0; k < hitsInBars; ++k)
        {
            const auto i = 2 * k;
            const auto peak = i % 8 == 0 ? 1.0f : (i % 8 == 4 ? 0.8f : 0.3f);
            const auto jitter = (i * 7) % 5 - 2;
            grab.add (margin + i * sixteenth + offset + jitter, peak);
        }

        grab.add (margin + length + 2000, 1.0f);
        return grab;
    }
}

TEST (CaptureLineUp, GridFitCountsHitsOnTheLinesAndLoudOnesOnBeats)
{
    // Lines every 100 samples from 1000, 10 samples of tolerance.
    const std::vector<int> hits { 1000, 1100, 1405, 1050, 900, 595 };
    const std::vector<float> peaks { 1.0f, 0.5f, 0.5f, 0.3f, 0.2f, 0.4f };

    std::vector<double> residuals;
    // beat line 0: 2; line 1: 1; beat line 4, 5 late: 1.5; between lines: 0; line -1: 1;
    // beat line -4, 5 early: 1.4.
    EXPECT_NEAR (gridFit (hits, 1000, 100.0, 10.0, peaks, 1.0f, 0.0, &residuals), 6.9, 1.0e-6);

    const std::vector<double> expected { 0.0, 0.0, 5.0, 0.0, -5.0 };
    ASSERT_EQ (residuals.size(), expected.size());

    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR (residuals[i], expected[i], 1.0e-9) << i;

    // Moved 50 samples, only the hit between the lines sits on one: a beat line.
    EXPECT_NEAR (gridFit (hits, 1000, 100.0, 10.0, peaks, 1.0f, 50.0, nullptr), 1.3, 1.0e-6);
}

TEST (CaptureLineUp, FindsHowLateOrEarlyTheTrackArrives)
{
    const struct
    {
        const char* what;
        int offset;
        int expected;
    } cases[] = {
        { "on the grid", 0, 0 },
        { "3.9 ms late still counts as on the grid", 188, 0 },
        { "10 ms late", 480, 480 },
        { "100 ms late", 4800, 4800 },
        { "6 ms early: back by 6 ms, not on by 119 ms", -288, -288 },
        { "20 ms early", -960, -960 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto grab = makeDrumGrab (c.offset);
        const auto shift = estimateCaptureOffset (grab.hits, grab.peaks, margin, length, sixteenths, rate);

        if (c.expected == 0)
            EXPECT_EQ (shift, 0);
        else
            EXPECT_NEAR (shift, c.expected, 3);
    }
}

TEST (CaptureLineUp, OfShiftsThatFitEquallyTheSmallestMoveWins)
{
    // Equal hits on every sixteenth, 10 ms late: a whole sixteenth more or less fits as well.
    HitList grab;

    for (int i = 0; i < sixteenths; ++i)
        grab.add (margin + i * sixteenth + 480, 0.5f);

    EXPECT_EQ (estimateCaptureOffset (grab.hits, grab.peaks, margin, length, sixteenths, rate), 480);
}

TEST (CaptureLineUp, TheRefinedShiftIsHeldAtTheMargin)
{
    // Most hits sit 484 samples late, beyond a 482-sample margin: the search reaches them from the
    // ones at 480, the median moves the shift to 484, and the limit holds it at 482.
    HitList grab;

    for (int i = 0; i < 16; ++i)
        grab.add (482 + i * 2 * sixteenth + (i < 6 ? 480 : 484), 1.0f);

    EXPECT_EQ (estimateCaptureOffset (grab.hits, grab.peaks, 482, length, sixteenths, rate), 482);
}

TEST (CaptureLineUp, GivesNoShiftWhenTooLittleToJudge)
{
    const auto late = makeDrumGrab (480);
    const auto fewHits = makeDrumGrab (480, 3);   // five hits, three of them in the wanted bars
    auto shortPeaks = late.peaks;
    shortPeaks.pop_back();

    const struct
    {
        const char* what;
        const HitList& grab;
        const std::vector<float>& peaks;
        int margin, length, sixteenths;
    } cases[] = {
        { "three hits in the wanted bars", fewHits, fewHits.peaks, margin, length, sixteenths },
        { "a peak missing", late, shortPeaks, margin, length, sixteenths },
        { "no margin", late, late.peaks, 0, length, sixteenths },
        { "no length", late, late.peaks, margin, 0, sixteenths },
        { "no grid", late, late.peaks, margin, length, 0 },
    };

    ASSERT_NE (estimateCaptureOffset (late.hits, late.peaks, margin, length, sixteenths, rate), 0);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (estimateCaptureOffset (c.grab.hits, c.peaks, c.margin, c.length, c.sixteenths, rate), 0);
    }
}
