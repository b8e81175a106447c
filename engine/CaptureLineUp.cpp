#include "engine/CaptureLineUp.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{
    constexpr int minHits = 4;
    constexpr double onGridSeconds = 0.004;    // a hit this close to a line counts as on it
    constexpr double smallestShiftSeconds = 0.004;
    constexpr double ignoredShiftSeconds = 0.005;
    constexpr double scoreEpsilon = 1.0e-6;
    constexpr float peakFloor = 1.0e-6f;
}

double gridFit (const std::vector<int>& hits, int start, double unit, double tolerance,
                const std::vector<float>& peaks, float maxPeak, double shift, std::vector<double>* residuals)
{
    double score = 0.0;

    for (size_t i = 0; i < hits.size(); ++i)
    {
        const auto r = ((double) (hits[i] - start) - shift) / unit;
        const auto line = std::round (r);
        const auto residual = (r - line) * unit;

        if (std::abs (residual) > tolerance)
            continue;

        score += 1.0;

        const auto index = (long long) line;

        if (((index % 4) + 4) % 4 == 0)
            score += (i < peaks.size() ? peaks[i] : 0.0f) / maxPeak;

        if (residuals != nullptr)
            residuals->push_back (residual);
    }

    return score;
}

int estimateCaptureOffset (const std::vector<int>& hits, const std::vector<float>& peaks, int margin, int length,
                           int sixteenths, double sampleRate)
{
    if (margin < 1 || length < 1 || sixteenths < 1 || (int) hits.size() < minHits || peaks.size() != hits.size())
        return 0;

    // The wanted bars and up to half a sixteenth before them: a hit played a little early still
    // belongs to the first line.
    const auto unit = (double) length / sixteenths;
    const auto earliest = margin - (int) unit / 2;
    std::vector<int> kept;
    std::vector<float> keptPeaks;

    for (size_t i = 0; i < hits.size(); ++i)
    {
        if (hits[i] >= earliest && hits[i] < margin + length)
        {
            kept.push_back (hits[i]);
            keptPeaks.push_back (peaks[i]);
        }
    }

    if ((int) kept.size() < minHits)
        return 0;

    const auto tolerance = onGridSeconds * sampleRate;
    const auto smallestShift = smallestShiftSeconds * sampleRate;
    const auto maxPeak = std::max (peakFloor, *std::max_element (keptPeaks.begin(), keptPeaks.end()));
    const auto score = [&] (double shift, std::vector<double>* residuals)
    {
        return gridFit (kept, margin, unit, tolerance, keptPeaks, maxPeak, shift, residuals);
    };

    const auto base = score (0.0, nullptr);
    auto best = base;
    auto bestShift = 0.0;
    auto found = false;

    // Try every shift that puts one hit exactly on a line, late or early, up to the margin either
    // way; of two that fit equally well the smaller move wins.
    for (const auto h : kept)
    {
        const auto firstLine = (long long) std::floor ((h - 2.0 * margin) / unit) - 1;
        const auto lastLine = (long long) std::ceil (h / unit) + 1;

        for (auto line = firstLine; line <= lastLine; ++line)
        {
            const auto shift = h - ((double) line * unit + margin);

            if (std::abs (shift) < smallestShift || std::abs (shift) > margin)
                continue;

            const auto s = score (shift, nullptr);

            const auto better = s > best + scoreEpsilon;
            const auto asGoodButSmaller = s > best - scoreEpsilon && found && std::abs (shift) < std::abs (bestShift);

            if (better || asGoodButSmaller)
            {
                best = s;
                bestShift = shift;
                found = true;
            }
        }
    }

    if (! found || best < 1.5 * base + 3.0 || best < 0.5 * (double) kept.size())
        return 0;

    // Settle on the middle of what remains off the lines, not on the one hit the shift came from.
    std::vector<double> residuals;
    score (bestShift, &residuals);

    if (! residuals.empty())
    {
        const auto middle = residuals.begin() + (std::ptrdiff_t) (residuals.size() / 2);
        std::nth_element (residuals.begin(), middle, residuals.end());
        bestShift += *middle;
    }

    if (std::abs (bestShift) < ignoredShiftSeconds * sampleRate)
        return 0;

    return (int) std::clamp (std::lround (bestShift), (long) -margin, (long) margin);
}
