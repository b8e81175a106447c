#pragma once

#include <vector>

/** How well hits fit a grid of lines every unit samples from start, once moved earlier by shift
    samples: each hit within tolerance of a line scores 1, plus peak / maxPeak when that line is a
    beat line (every fourth). With residuals, each on-grid hit's distance from its line (samples,
    positive when late) is appended. peaks holds one level per hit (missing ones count as 0).
*/
double gridFit (const std::vector<int>& hits, int start, double unit, double tolerance,
                const std::vector<float>& peaks, float maxPeak, double shift, std::vector<double>* residuals);

/** How many samples the hits of a grab sit off the sixteenth grid of its wanted bars: positive
    when the track arrives later than the bar lines it was cut at, negative when earlier, at most
    margin either way, 0 when no shift fits clearly better than none. hits are sample positions in
    the grab (margin included) with one peak level each; the wanted bars are length samples from
    margin on and hold sixteenths grid steps. Message thread.
*/
int estimateCaptureOffset (const std::vector<int>& hits, const std::vector<float>& peaks, int margin, int length,
                           int sixteenths, double sampleRate);
