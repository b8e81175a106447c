/*
 * Finds the hits in a loop, sorts them into kicks, snares, hats and others, and judges whether the
 * loop is percussive. The work is done on a mono mix: detectHits() builds an onset curve from
 * short frames, picks its peaks and looks for the attack around each, and classifyHits() compares
 * band energies before and after each hit. classifyLoop() runs both at neutral sensitivity and
 * adds level and pitch measures taken from a decimated copy. Nothing is remembered between calls
 * except what updateHits() and updateHitKinds() store in the loop, and they must run in that
 * order.
 */
#include "engine/HitDetection.h"

#include "engine/OnePoleLowPass.h"

#include <algorithm>
#include <cmath>

namespace
{
    // Keeps logarithms finite and divisors above zero; as a power it reads -120 dB, the level
    // reported for silence.
    constexpr double powerFloor = 1.0e-12;

    int truncToInt (double value) noexcept
    {
        return (int) value;
    }

    /** The median (entry count / 2 after sorting) of a list; 0 when it is empty. */
    float medianOf (std::vector<float> values)
    {
        if (values.empty())
            return 0.0f;

        // The list is the function's own copy, so nth_element() may reorder it. Four entries give
        // index 2, the third smallest, with no averaging of the middle two.
        const auto middle = values.begin() + (std::ptrdiff_t) (values.size() / 2);
        std::nth_element (values.begin(), middle, values.end());
        return *middle;
    }

    //==============================================================================
    /** Frame energies and the onset curve that peaks at a rise in level or brightness. */
    std::vector<double> makeOnsetCurve (const std::vector<float>& x, int frameLength, int numFrames,
                                        double levelGate)
    {
        std::vector<double> energy ((size_t) numFrames), slopeEnergy ((size_t) numFrames);
        double loudest = powerFloor;
        // Carried across frame borders, so the first slope of a frame is measured from the last
        // sample of the frame before and no border looks like a jump.
        float previous = 0.0f;

        for (int frame = 0; frame < numFrames; ++frame)
        {
            double sum = 0.0, slopeSum = 0.0;
            const auto* samples = x.data() + (size_t) frame * (size_t) frameLength;

            for (int k = 0; k < frameLength; ++k)
            {
                const double value = samples[k];
                const double slope = value - previous;
                sum += value * value;
                slopeSum += slope * slope;
                previous = samples[k];
            }

            energy[(size_t) frame] = sum / frameLength;
            slopeEnergy[(size_t) frame] = slopeSum / frameLength;
            loudest = std::max (loudest, energy[(size_t) frame]);
        }

        std::vector<double> onset ((size_t) numFrames, 0.0);
        const auto gate = levelGate * loudest;

        // Starts at 2 because each frame is compared with the two before it. Taking the louder of
        // those means a one-frame dip is no onset: levels of -20, -40 and -20 dB give a rise of 0.
        for (size_t i = 2; i < (size_t) numFrames; ++i)
        {
            if (energy[i] < gate)
                continue;

            const auto rise = toDecibels (energy[i]) - toDecibels (std::max (energy[i - 2], energy[i - 1]));
            const auto slopeRise = toDecibels (slopeEnergy[i])
                                   - toDecibels (std::max (slopeEnergy[i - 2], slopeEnergy[i - 1]));
            // Each fall is cut to 0 so that it can't cancel the other's rise. A level rise of 6 dB
            // with a slope rise of 4 dB gives 8; the slope term lets a bright hit show over a
            // steady low note.
            onset[i] = std::max (0.0, rise) + 0.5 * std::max (0.0, slopeRise);
        }

        return onset;
    }

    // Equal neighbours don't disqualify a frame, so both frames of a flat top pass; the spacing
    // rule in detectHits() then drops the second once the first is accepted.
    bool isLocalPeak (const std::vector<double>& curve, int i) noexcept
    {
        constexpr int peakRadiusFrames = 2;
        const auto last = (int) curve.size() - 1;

        for (int j = std::max (0, i - peakRadiusFrames); j <= std::min (i + peakRadiusFrames, last); ++j)
            if (curve[(size_t) j] > curve[(size_t) i])
                return false;

        return true;
    }

    /** The first sample of the peak's attack: where the signal first reaches a fifth of its peak. */
    int findAttack (const std::vector<float>& x, std::int64_t begin, std::int64_t end) noexcept
    {
        constexpr float attackShareOfPeak = 0.2f;
        float peak = 0.0f;

        for (auto k = begin; k < end; ++k)
            peak = std::max (peak, std::abs (x[(size_t) k]));

        // Relative to the local peak, so quiet and loud hits are placed alike. In a silent range
        // the threshold is 0 and the first sample qualifies.
        const auto threshold = attackShareOfPeak * peak;

        for (auto k = begin; k < end; ++k)
            if (std::abs (x[(size_t) k]) >= threshold)
                return (int) k;

        // Reached only for an empty range or one holding nothing but NaN.
        return (int) begin;
    }

    //==============================================================================
    /** Band energies around one hit, for judging its kind. */
    struct HitBands
    {
        double lowPost = 0.0, midPost = 0.0, highPost = 0.0, totalPost = 0.0;
        double lowPre = 0.0, midPre = 0.0, highPre = 0.0;
        double tail = 0.0;
    };

    HitBands measureHitBands (const std::vector<float>& x, double rate, int hit, std::int64_t nextHit,
                              int window)
    {
        constexpr double lowCutoffHz = 150.0;
        constexpr double highCutoffHz = 5000.0;
        constexpr double leadInSeconds = 0.01;
        constexpr double tailOffsetSeconds = 0.15;

        HitBands bands;
        const auto numSamples = (std::int64_t) x.size();
        const auto h = (std::int64_t) hit;
        const auto tailOffset = (std::int64_t) truncToInt (tailOffsetSeconds * rate);
        // Begins 10 ms ahead of the window before the hit, so the filters can settle before
        // anything is summed. A hit near the start of the audio gets a shorter run-up or none.
        const auto begin = std::max ((std::int64_t) 0, h - window - truncToInt (leadInSeconds * rate));
        const auto end = std::min (h + window + tailOffset, numSamples);
        // Stops a quarter window into the next hit at the latest. With a window of 2880 samples
        // and the next hit 1000 samples on, the sum covers 1720 samples, so a close neighbour adds
        // little to this hit's bands.
        const auto postEnd = std::min (h + window, nextHit + window / 4);

        OnePoleLowPass low1 (lowCutoffHz, rate), low2 (lowCutoffHz, rate), belowHigh (highCutoffHz, rate);

        for (auto k = begin; k < end; ++k)
        {
            const double input = x[(size_t) k];
            const auto low = low2.process (low1.process (input));
            const auto l5 = belowHigh.process (input);
            // The bands are split by subtraction, so low, mid and high add up to the input again,
            // apart from rounding. Their energies need not add up to totalPost.
            const auto mid = l5 - low;
            const auto high = input - l5;

            if (k >= h && k < postEnd)
            {
                bands.lowPost += low * low;
                bands.midPost += mid * mid;
                bands.highPost += high * high;
                bands.totalPost += input * input;
            }
            else if (k >= h - window && k < h)
            {
                // The window before the hit, used to discount sound that was already ringing. For
                // a hit at sample 0 it is empty and these sums stay 0.
                bands.lowPre += low * low;
                bands.midPre += mid * mid;
                bands.highPre += high * high;
            }

            // Covers one window length starting 150 ms after the hit, cut by the end of the audio
            // but not by the next hit.
            if (k - h >= tailOffset)
                bands.tail += input * input;
        }

        return bands;
    }
}

//==============================================================================
std::vector<float> makeMonoMix (const juce::AudioBuffer<float>& buffer)
{
    const auto numSamples = buffer.getNumSamples();
    const auto numChannels = buffer.getNumChannels();
    std::vector<float> mono ((size_t) std::max (0, numSamples), 0.0f);

    if (numChannels == 0 || numSamples == 0 || buffer.hasBeenCleared())
        return mono;

    juce::FloatVectorOperations::copy (mono.data(), buffer.getReadPointer (0), numSamples);

    for (int channel = 1; channel < numChannels; ++channel)
        juce::FloatVectorOperations::add (mono.data(), buffer.getReadPointer (channel), numSamples);

    // Averaging instead of summing keeps the level independent of the channel count: two equal
    // channels give back that channel.
    if (numChannels > 1)
        juce::FloatVectorOperations::multiply (mono.data(), 1.0f / (float) numChannels, numSamples);

    return mono;
}

double toDecibels (double power) noexcept
{
    // The factor is 10 because the argument is a power, not an amplitude: 0.01 gives about -20 dB.
    return 10.0 * std::log10 (power + powerFloor);
}

std::vector<int> detectHits (const std::vector<float>& x, double rate, float sensitivity)
{
    constexpr int minSamples = 64;
    constexpr int minFrames = 4;
    constexpr int minFrameSamples = 16;
    constexpr double frameSeconds = 0.004;
    constexpr double spacingSeconds = 0.05;
    constexpr int minSpacingFrames = 2;
    constexpr double attackLeadSeconds = 0.001;
    constexpr double earliestOnsetSeconds = 0.03;

    // The list starts with sample 0, so it is never empty, hits.back() is valid below, and this
    // entry counts towards maxLoopHits.
    std::vector<int> hits { 0 };
    const auto numSamples = (int) x.size();

    if (numSamples < minSamples)
        return hits;

    // NaN is caught first because clamping wouldn't remove it, and it would then spread into each
    // threshold below.
    const auto s = std::isnan (sensitivity) ? (double) neutralSensitivity
                                            : juce::jlimit (0.0, 100.0, (double) sensitivity);

    // d runs from 1 (SENS 0, strict) through 0 (neutral) to -1 (SENS 100, eager).
    const auto d = (50.0 - s) / 50.0;
    // The threshold is 12 dB at SENS 0, 6 at 50 and 4 at 100. In the same order the spacing factor
    // is 2, 1 and about 0.7, and the level gate -30, -40 and -50 dB below the loudest frame.
    const auto peakThresholdDb = 6.0 * std::pow (d > 0.0 ? 2.0 : 1.5, d);
    const auto gapFactor = std::pow (d > 0.0 ? 2.0 : 1.43, d);
    const auto levelGate = std::pow (10.0, (-40.0 - 0.2 * (s - 50.0)) / 10.0);

    const auto frameLength = std::max (minFrameSamples, (int) std::lround (frameSeconds * rate));
    const auto numFrames = numSamples / frameLength;

    if (numFrames < minFrames)
        return hits;

    const auto curve = makeOnsetCurve (x, frameLength, numFrames, levelGate);

    // Spacing is counted in frames: at 48 kHz a frame has 192 samples, so SENS 0 asks for 0.05 x 2
    // x 48000 / 192 = 25 frames, or 100 ms.
    const auto spacing = std::max (minSpacingFrames,
                                   (int) std::lround (spacingSeconds * gapFactor * rate / frameLength));
    const auto attackLead = truncToInt (attackLeadSeconds * rate);
    const auto earliestOnset = truncToInt (earliestOnsetSeconds * rate);
    // Set back by one spacing so that a peak in the first frames isn't refused for being too close
    // to a hit that doesn't exist.
    int lastAccepted = -spacing;

    for (int i = 2; i < numFrames && (int) hits.size() < maxLoopHits; ++i)
    {
        if (curve[(size_t) i] < peakThresholdDb || ! isLocalPeak (curve, i) || i - lastAccepted < spacing)
            continue;

        // The curve only places the peak to within a frame, so the attack is searched by sample
        // from one frame before it to the end of the third frame after it.
        const auto begin = (std::int64_t) (i - 1) * frameLength;
        const auto end = std::min ((std::int64_t) (i + 4) * frameLength, (std::int64_t) numSamples);
        const auto onset = std::max (0, findAttack (x, begin, end) - attackLead);

        // An onset in the first 30 ms is left to the hit at 0. The second test keeps the list
        // strictly ascending, and since lastAccepted moves only here, a refused peak doesn't block
        // the next one.
        if (onset >= earliestOnset && onset > hits.back())
        {
            hits.push_back (onset);
            lastAccepted = i;
        }
    }

    return hits;
}

std::vector<int> detectHits (const LoopData& loop, float sensitivity)
{
    if (loop.audio.getNumChannels() == 0)
        return { 0 };

    return detectHits (makeMonoMix (loop.audio), loop.sampleRate, sensitivity);
}

std::vector<std::uint8_t> classifyHits (const std::vector<float>& x, double rate, const std::vector<int>& hits)
{
    constexpr double windowSeconds = 0.06;
    constexpr int minWindowSamples = 32;

    std::vector<std::uint8_t> kinds (hits.size(), HitKind::other);
    const auto numSamples = (int) x.size();

    if (hits.empty() || numSamples == 0)
        return kinds;

    const auto window = std::max (minWindowSamples, truncToInt (windowSeconds * rate));

    std::vector<HitBands> bands (hits.size());
    // Starting at the floor keeps the divisions below defined when a band is silent in all hits.
    double largestLow = powerFloor, largestMid = powerFloor, largestHigh = powerFloor;

    for (size_t i = 0; i < hits.size(); ++i)
    {
        // A position outside the audio keeps zero bands, passes none of the tests below and stays
        // "other", so kinds still matches hits index by index.
        if (! juce::isPositiveAndBelow (hits[i], numSamples))
            continue;

        const auto nextHit = i + 1 < hits.size() ? (std::int64_t) hits[i + 1] : (std::int64_t) numSamples;
        bands[i] = measureHitBands (x, rate, hits[i], nextHit, window);
        largestLow = std::max (largestLow, bands[i].lowPost);
        largestMid = std::max (largestMid, bands[i].midPost);
        largestHigh = std::max (largestHigh, bands[i].highPost);
    }

    for (size_t i = 0; i < hits.size(); ++i)
    {
        const auto& b = bands[i];
        // Part of the energy from before the hit is taken off, so that a held sound counts for
        // less than a fresh one.
        const auto lowGain = std::max (0.0, b.lowPost - 0.6 * b.lowPre);
        const auto midGain = std::max (0.0, b.midPost - 0.6 * b.midPre);
        const auto highGain = std::max (0.0, b.highPost - 0.6 * b.highPre);

        // Each band is judged against the strongest hit of the loop in that band.
        const auto L = std::sqrt (lowGain / largestLow);
        const auto M = std::sqrt (midGain / largestMid);
        const auto H = std::sqrt (highGain / largestHigh);

        const bool sustained = b.tail >= 0.8 * b.totalPost;
        const auto total = std::max (b.totalPost, powerFloor);

        // The 1.5 test is needed beside L: a steady bass note with equal energy before and after
        // keeps 0.4 of it, so L can reach sqrt (0.4) = 0.63, yet it is no kick. The order matters
        // too, as a hit that meets both the kick and the snare conditions is a kick.
        if (L > 0.5 && b.lowPost / total > 0.25 && b.lowPost > 1.5 * b.lowPre && ! sustained)
            kinds[i] = HitKind::kick;
        else if (M > 0.3 && H > 0.25 && b.highPost / total > 0.02 && ! sustained)
            kinds[i] = HitKind::snare;
        else if (H > 0.25 && M < 0.3 && L < 0.3 && highGain > 0.1 * (lowGain + midGain + highGain))
            kinds[i] = HitKind::hat;
    }

    return kinds;
}

std::vector<std::uint8_t> classifyHits (const LoopData& loop, const std::vector<int>& hits)
{
    if (loop.audio.getNumChannels() == 0)
        return std::vector<std::uint8_t> (hits.size(), HitKind::other);

    return classifyHits (makeMonoMix (loop.audio), loop.sampleRate, hits);
}

void updateHits (LoopData& loop)
{
    loop.hits = detectHits (loop, neutralSensitivity);
}

void updateHitKinds (LoopData& loop)
{
    // Reads the stored hits, so it has to run again whenever they change, or the kinds no longer
    // match them.
    loop.hitKinds = classifyHits (loop, loop.hits);
}

int percussionVerdict (int kicks, int snares, float dynamics, float tonal) noexcept
{
    const bool hasBeat = kicks >= 2 || (kicks >= 1 && snares >= 1);
    const bool drumLike = dynamics < 0.35f || (kicks >= 4 && tonal < 0.75f);
    // 0 means percussive and 1 not. Four kicks with dynamics 0.5 and tonal 0.6 give 0; at tonal
    // 0.8 the same loop gives 1, because only dynamics below 0.35 excuses a strong pitch.
    return hasBeat && drumLike ? 0 : 1;
}

//==============================================================================
namespace
{
    /** The mean of every n consecutive samples of the mono mix (whole groups only). */
    std::vector<float> decimate (const std::vector<float>& mono, int factor)
    {
        // Samples left over after the last whole group are dropped. Averaging each group also
        // damps high frequencies that would otherwise fold down into the analysis.
        std::vector<float> result (mono.size() / (size_t) factor);

        for (size_t i = 0; i < result.size(); ++i)
        {
            double sum = 0.0;

            for (size_t k = 0; k < (size_t) factor; ++k)
                sum += mono[i * (size_t) factor + k];

            result[i] = (float) (sum / factor);
        }

        return result;
    }

    /** Median over the best normalised correlation at pitch-like lags, of windows louder than a
        tenth of the loop's 95th-percentile level.
    */
    float measureTonal (const std::vector<float>& x, double rate, float loudLevel)
    {
        constexpr double windowSeconds = 0.043;
        constexpr double highestPitchHz = 660.0;
        constexpr double lowestPitchHz = 80.0;
        constexpr float loudShare = 0.1f;

        const auto numSamples = (std::int64_t) x.size();
        const auto length = truncToInt (windowSeconds * rate);

        // At least one sample of hop, or a very low claimed rate would never move on.
        const auto hop = std::max (1, length / 2);
        // At 12 kHz the lags run from 18 to 150 samples.
        const auto minLag = truncToInt (rate / highestPitchHz);
        const auto maxLag = truncToInt (rate / lowestPitchHz);

        if (length < 1 || maxLag < minLag)
            return 0.0f;

        // Entry k holds the energy of the first k samples, so the energy of any window is one
        // subtraction, however many lags ask for it.
        std::vector<double> energyBefore ((size_t) numSamples + 1, 0.0);

        for (size_t k = 0; k < x.size(); ++k)
            energyBefore[k + 1] = energyBefore[k] + (double) x[k] * x[k];

        auto energyOf = [&energyBefore] (std::int64_t start, int count)
        {
            return energyBefore[(size_t) (start + count)] - energyBefore[(size_t) start];
        };

        const auto numLags = maxLag - minLag + 1;
        std::vector<float> products ((size_t) numLags);
        std::vector<float> contributions;

        // The bound leaves room for the longest lag: the last read is at start + length - 1 +
        // maxLag.
        for (std::int64_t start = 0; start + length + maxLag < numSamples; start += hop)
        {
            const auto windowEnergy = energyOf (start, length);

            // Quiet windows are left out so that gaps between notes don't pull the median about.
            if (std::sqrt (std::max (0.0, windowEnergy) / length) < loudShare * loudLevel)
                continue;

            // Accumulating every lag at once keeps the inner loop a plain vector multiply-add.
            std::fill (products.begin(), products.end(), 0.0f);

            for (auto k = start; k < start + length; ++k)
                juce::FloatVectorOperations::addWithMultiply (products.data(), x.data() + k + minLag,
                                                              x[(size_t) k], numLags);

            double best = 0.0;

            for (int lag = minLag; lag <= maxLag; ++lag)
            {
                const auto lagEnergy = energyOf (start + lag, length);
                // Dividing by both windows' energies removes the loudness: an exact repeat at this
                // lag gives about 1. Negative matches lose to the starting value of 0.
                const auto similarity = products[(size_t) (lag - minLag)]
                                        / std::sqrt (std::max (0.0, windowEnergy * lagEnergy) + powerFloor);
                best = std::max (best, similarity);
            }

            contributions.push_back ((float) best);
        }

        return medianOf (std::move (contributions));
    }
}

LoopClass classifyLoop (const LoopData& loop)
{
    constexpr int minSamples = 2048;
    constexpr double analysisRateHz = 12000.0;
    constexpr double levelBlockSeconds = 0.01;
    constexpr int minLevelBlocks = 8;
    constexpr float levelFloor = 1.0e-9f;

    LoopClass result;
    const auto numSamples = loop.audio.getNumSamples();

    if (numSamples < minSamples || loop.audio.getNumChannels() == 0)
        return result;

    // Rounds to the nearest whole factor: 44100 Hz gives 4 and an analysis rate of 11025 Hz, while
    // low rates keep a factor of 1.
    const auto factor = std::max (1, (int) std::lround (loop.sampleRate / analysisRateHz));
    const auto rate = loop.sampleRate / factor;
    const auto mono = makeMonoMix (loop.audio);
    const auto x = decimate (mono, factor);

    const auto blockLength = std::max (1, truncToInt (levelBlockSeconds * rate));
    const auto numBlocks = (int) (x.size() / (size_t) blockLength);

    if (numBlocks < minLevelBlocks)
        return result;

    std::vector<float> levels ((size_t) numBlocks);

    for (size_t b = 0; b < levels.size(); ++b)
    {
        double sum = 0.0;

        for (size_t k = 0; k < (size_t) blockLength; ++k)
        {
            const double value = x[b * (size_t) blockLength + k];
            sum += value * value;
        }

        levels[b] = (float) std::sqrt (sum / blockLength);
    }

    std::sort (levels.begin(), levels.end());
    const auto median = levels[levels.size() / 2];
    // The floor makes a silent loop's dynamics 0 instead of 0 / 0.
    const auto p95 = std::max (levels[(size_t) truncToInt (0.95 * (double) levels.size())], levelFloor);

    // Near 1 for a steady level, near 0 when short peaks stand over quiet.
    result.dynamics = median / p95;
    result.tonal = measureTonal (x, rate, p95);

    // Uses the full-rate mix, not x: the high band starts at 5 kHz, close to the upper limit of
    // the decimated signal.
    const auto hits = detectHits (mono, loop.sampleRate, neutralSensitivity);
    const auto kinds = classifyHits (mono, loop.sampleRate, hits);

    result.hits = (int) hits.size();
    result.kicks = (int) std::count (kinds.begin(), kinds.end(), HitKind::kick);
    result.snares = (int) std::count (kinds.begin(), kinds.end(), HitKind::snare);
    result.hats = (int) std::count (kinds.begin(), kinds.end(), HitKind::hat);
    result.percussion = percussionVerdict (result.kicks, result.snares, result.dynamics, result.tonal);
    return result;
}
