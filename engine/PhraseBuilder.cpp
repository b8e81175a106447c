/*
 * Lays a repeating four-beat phrase of kick, snare and filler slices over the rolled order and
 * words. buildPhrase gathers the loud slices, picks two anchors and a small pool, rolls their
 * effect words, lists events by beat and snaps them to steps; then the unlocked steps take the
 * phrase or keep what they had. Intermediate results pass through the DiceWorkspace, so the
 * helpers depend on their call order. One generator serves the whole sequence, so adding, removing
 * or moving a draw changes the pattern a seed gives.
 */
#include "engine/PhraseBuilder.h"

#include "engine/HitDetection.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float loudShareOfLoudest = 0.15f;
constexpr double barBeats = 4.0;
constexpr double fullChaos = 0.999999;
// The two constants add up to 1, so the kept share fades from 0 at CHAOS 0.55 to 1 at CHAOS 1
// without a jump; change them together.
constexpr double phraseFullyKeptBelowChaos = 0.55;
constexpr double phraseFadeChaosRange = 0.45;
constexpr double beatTolerance = 1.0e-6;
constexpr double minPlacementReachBeats = 0.13;

// An index outside the vector, negative ones included, gives the fallback, so short map tables are
// never read out of bounds.
template <typename Vector>
auto entryOr (const Vector& values, int index, typename Vector::value_type fallback) noexcept
{
    return juce::isPositiveAndBelow (index, (int) values.size()) ? values[(size_t) index] : fallback;
}

int kindOf (const SliceMap& map, int slice) noexcept
{
    return (int) entryOr (map.kinds, slice, std::uint8_t (0));
}

// As a product, a low share of 0.8 at level 0.5 scores 0.4, while a zero in either scores 0.
double kickScore (const SliceMap& map, int slice) noexcept
{
    return (double) (entryOr (map.lowShares, slice, 0.0f) * entryOr (map.levels, slice, 0.0f));
}

double snareScore (const SliceMap& map, int slice) noexcept
{
    return (double) ((1.0f - entryOr (map.lowShares, slice, 0.0f)) * entryOr (map.highShares, slice, 0.0f)
                     * entryOr (map.levels, slice, 0.0f));
}

/** The candidate with the highest score, each scaled by its own draw of 0.85..1.15; the first
    of equal maxima wins. -1 when no candidate passes the filter.
*/
template <typename Score, typename Filter>
int bestScoring (const SliceList& candidates, XorShiftRandom& random, Score score, Filter accept) noexcept
{
    int best = -1;
    double bestValue = 0.0;

    for (int k = 0; k < candidates.size; ++k)
    {
        const auto slice = candidates[k];

        if (! accept (slice))
            continue;

        // One draw is used per accepted candidate. The spread can overturn a close ranking: 0.9
        // may reach 1.035 while 1.0 drops to 0.85.
        const auto value = score (slice) * (0.85 + 0.3 * random.nextUniform());

        // Testing best first lets a candidate with score 0 win, so -1 means that the filter
        // rejected them all.
        if (best < 0 || value > bestValue)
        {
            best = slice;
            bestValue = value;
        }
    }

    return best;
}

/** Among the candidates of one kind passing the filter, one picked by an integer draw; -1 (and no
    draw) when there are none.
*/
template <typename Filter>
int pickOfKind (const SliceMap& map, const SliceList& candidates, int kind, XorShiftRandom& random,
                Filter accept) noexcept
{
    int count = 0;

    for (int k = 0; k < candidates.size; ++k)
        if (accept (candidates[k]) && kindOf (map, candidates[k]) == kind)
            ++count;

    if (count == 0)
        return -1;

    auto chosen = random.nextIntBelow (count);

    // The && chain counts chosen down on matching candidates only: with chosen at 2, the third
    // match is returned.
    for (int k = 0; k < candidates.size; ++k)
        if (accept (candidates[k]) && kindOf (map, candidates[k]) == kind && chosen-- == 0)
            return candidates[k];

    return -1;
}

/** Fisher-Yates from the last position down to position 1. */
template <typename Item>
void shuffle (Item* items, int size, XorShiftRandom& random) noexcept
{
    for (int p = size - 1; p >= 1; --p)
        std::swap (items[p], items[random.nextIntBelow (p + 1)]);
}

// The share of steps that keep the earlier passes' result: 0.5 at CHAOS 0.775, for example. A
// value that rounding left just short of 1 counts as full CHAOS.
double keepShare (double chaos) noexcept
{
    if (chaos >= fullChaos)
        return 1.0;

    return juce::jlimit (0.0, 1.0, (chaos - phraseFullyKeptBelowChaos) / phraseFadeChaosRange);
}

// Once the list is full, further events are dropped silently.
void addEvent (DiceWorkspace& workspace, double beat, int slice) noexcept
{
    if (workspace.eventCount < DiceWorkspace::maxPhraseEvents)
        workspace.events[(size_t) workspace.eventCount++] = { beat, slice };
}

/** Finds, for a rising series of positions, the step whose slice start is nearest to each (the
    earlier of two equally near), walking forward through the starts rather than searching
    afresh for every repeat of an event.
*/
struct NearestStepCursor
{
    NearestStepCursor (const SliceMap& map, int stepCount) noexcept
        : starts (map.startBeats.data()), count (stepCount)
    {
    }

    int nearestTo (double beat) noexcept
    {
        // The cursor never moves back, so positions must not decrease between calls and the starts
        // must ascend.
        while (after < count && starts[after] <= beat)
            ++after;

        if (after == 0)
            return 0;

        if (after == count)
            return count - 1;

        const auto below = after - 1;
        // The strict comparison settles ties: with starts 1 and 2, beat 1.5 gives the step at 1.
        return std::abs (beat - starts[after]) < std::abs (beat - starts[below]) ? after : below;
    }

    const double* starts;
    int count;
    int after = 0; // the first step starting after the last position asked for
};

// The anchors are tested before the pool because the snare can also be the pool's only slice; its
// anchor word then applies.
StepWord roleWordFor (int slice, int step, const PhraseAnchors& anchors, StepWord kickWord,
                      StepWord snareWord, const DiceWorkspace& workspace) noexcept
{
    // Step 0 carries the phrase's downbeat plainly.
    if (step == 0)
        return 0;

    if (slice == anchors.kick)
        return kickWord;

    if (slice == anchors.snare)
        return snareWord;

    for (int p = 0; p < workspace.pool.size; ++p)
        if (workspace.pool[p] == slice)
            return workspace.poolWords[(size_t) p];

    return 0;
}

// List order is priority: placeEvents gives a step to the first event that reaches it, so kicks
// outrank snares and both outrank the motif. The beats cover one bar; placeEvents repeats them.
void buildEvents (double chaos, const PhraseAnchors& anchors, const int* motif, int motifSize,
                  XorShiftRandom& random, DiceWorkspace& workspace) noexcept
{
    workspace.eventCount = 0;
    addEvent (workspace, 0.0, anchors.kick);

    double kickTemplates[] = { 2.0, 2.5, 1.75, 3.5, 0.75, 3.25 };
    shuffle (kickTemplates, 6, random);
    // CHAOS 0.4 passes two of the three thresholds and adds two kicks, taken from the front of the
    // shuffled templates.
    const int extraKicks = (chaos > 0.12 ? 1 : 0) + (chaos > 0.3 ? 1 : 0) + (chaos > 0.5 ? 1 : 0);

    for (int k = 0; k < extraKicks; ++k)
        addEvent (workspace, kickTemplates[k], anchors.kick);

    addEvent (workspace, 1.0, anchors.snare);
    addEvent (workspace, 3.0, anchors.snare);

    if (chaos > 0.3 && random.nextUniform() < 0.6)
        addEvent (workspace, random.nextUniform() < 0.5 ? 3.75 : 1.75, anchors.snare);

    // The first seven positions stand in order of preference; the last eight are shuffled below
    // and come in only at higher CHAOS. The shuffle's offset and size must follow any change to
    // this table.
    constexpr int motifPositionCount = 15;
    double positions[motifPositionCount] = { 1.5, 3.5, 0.5, 2.5, 2.0, 1.0, 3.0,
                                             0.75, 1.75, 2.75, 3.75, 0.25, 1.25, 2.25, 3.25 };

    if (random.nextUniform() < 0.5)
        std::swap (positions[0], positions[1]);

    // With three motif events this decides whether the third falls on 0.5 or 2.5.
    if (random.nextUniform() < 0.5)
        std::swap (positions[2], positions[3]);

    shuffle (positions + 7, 8, random);

    // CHAOS 0.1 gives 2.35, so 2 events; 0.5 gives 4.95, so 5.
    auto motifEvents = (int) std::lround (6.5 * chaos + 1.7);
    motifEvents = juce::jlimit (1, motifPositionCount, motifEvents);
    // Only the chosen positions are sorted, so the motif plays in time order. Sorting the whole
    // table would favour the earliest beats over the preferred ones.
    std::sort (positions, positions + motifEvents);

    for (int j = 0; j < motifEvents; ++j)
        addEvent (workspace, positions[j], motif[j % motifSize]);
}

void placeEvents (const SliceMap& map, int stepCount, const PhraseAnchors& anchors, StepWord kickWord,
                  StepWord snareWord, DiceWorkspace& workspace) noexcept
{
    // The workspace may hold an earlier phrase. A slice of -1 marks a step as free, which the
    // placement below tests.
    for (int i = 0; i < stepCount; ++i)
    {
        workspace.phraseSlices[(size_t) i] = -1;
        workspace.phraseWords[(size_t) i] = StepBits::restStep;
    }

    // The tolerance keeps a repeat that falls on the loop's end from being placed on the last step
    // through rounding: in an 8-beat loop, beat 0 repeats at 4 but not at 8.
    const auto endBeat = map.lengthBeats - beatTolerance;

    for (int e = 0; e < workspace.eventCount; ++e)
    {
        const auto event = workspace.events[(size_t) e];

        if (event.slice < 0)
            continue;

        // Each event starts again from its own beat, which may lie before the previous event's
        // last repeat, so it needs a fresh cursor.
        NearestStepCursor cursor (map, stepCount);

        for (auto beat = event.beat; beat < endBeat; beat += barBeats)
        {
            const auto step = cursor.nearestTo (beat);
            const auto start = map.startBeats[(size_t) step];
            // An event may move by half the slice's length: a one-beat slice at beat 2 accepts
            // beat 2.5 but not 2.6. The minimum lets very short slices still catch events slightly
            // off their start.
            const auto reach = std::max (minPlacementReachBeats, 0.5 * (map.sliceEndBeat (step) - start));

            if (workspace.phraseSlices[(size_t) step] >= 0 || std::abs (beat - start) > reach)
            {
                // Past the last slice's start every later repeat lands on that step too, or
                // further from it: none of them can be placed, however long the loop.
                if (step == stepCount - 1 && beat >= start)
                    break;

                continue;
            }

            workspace.phraseSlices[(size_t) step] = event.slice;
            workspace.phraseWords[(size_t) step] = roleWordFor (event.slice, step, anchors, kickWord,
                                                                snareWord, workspace);
        }
    }

    // The phrase must open with a sounding step, even when the downbeat kick was out of reach of
    // the first slice.
    if (workspace.phraseSlices[0] < 0)
    {
        workspace.phraseSlices[0] = std::max (0, anchors.kick);
        workspace.phraseWords[0] = 0;
    }
}
} // namespace

//==============================================================================
void collectLoudSlices (const DiceTables& tables, const SliceMap& sliceMap, SliceList& candidates) noexcept
{
    candidates.clear();
    const auto count = std::min (tables.stepCount, (int) sliceMap.levels.size());
    float loudest = 0.0f;
    bool anyUnmuted = false;

    for (int j = 0; j < count; ++j)
    {
        if (tables.isMuted (j))
            continue;

        // The first unmuted level seeds the maximum, so muted slices never influence the
        // threshold.
        loudest = anyUnmuted ? std::max (loudest, sliceMap.levels[(size_t) j]) : sliceMap.levels[(size_t) j];
        anyUnmuted = true;
    }

    // A loudest level of 0.8 sets the threshold at 0.12. If all levels are 0, so is the threshold,
    // and every unmuted slice qualifies.
    const auto threshold = loudShareOfLoudest * loudest;

    for (int j = 0; j < count; ++j)
        if (! tables.isMuted (j) && sliceMap.levels[(size_t) j] >= threshold)
            candidates.add (j);
}

// The kick is settled first because the snare's filter excludes it. Given two or more candidates,
// both anchors are found; the snare stays -1 if the kick is the only candidate.
PhraseAnchors pickAnchors (const DiceTables& tables, const SliceMap& sliceMap,
                           const SliceList& candidates, XorShiftRandom& random) noexcept
{
    PhraseAnchors anchors;
    const auto anySlice = [] (int)
    { return true; };

    // A kick at the loop's start is taken without a draw, even if it is too quiet to be among the
    // candidates.
    if (! tables.isMuted (0) && kindOf (sliceMap, 0) == HitKind::kick)
        anchors.kick = 0;
    else
        anchors.kick = pickOfKind (sliceMap, candidates, HitKind::kick, random, anySlice);

    if (anchors.kick < 0)
        anchors.kick = bestScoring (
            candidates, random, [&] (int s)
            { return kickScore (sliceMap, s); },
            anySlice);

    const auto notKick = [&] (int s)
    { return s != anchors.kick; };
    anchors.snare = pickOfKind (sliceMap, candidates, HitKind::snare, random, notKick);

    if (anchors.snare < 0)
        anchors.snare = bestScoring (
            candidates, random, [&] (int s)
            { return snareScore (sliceMap, s); },
            notKick);

    return anchors;
}

// Rolls one word for a slice's role; buildPhrase reuses it wherever the phrase places that slice,
// so repeats sound alike. A missing slice returns 0 before any draw.
StepWord rollAnchorEffects (PhraseRole role, int slice, double chaos, const EffectSet& effectSet,
                            EffectMask neverMask, XorShiftRandom& random) noexcept
{
    if (slice < 0)
        return 0;

    const auto c = chaos;
    // Kicks stay plainest: at CHAOS 0.5 the chances are 0.4 for the kick, 0.65 for the snare and
    // 0.8 for the pool.
    const auto chance = role == PhraseRole::kickAnchor    ? 0.4 * c + 0.2
                        : role == PhraseRole::snareAnchor ? 0.5 * c + 0.4
                                                          : 0.4 * c + 0.6;

    if (random.nextUniform() >= chance)
        return 0;

    enum class Option
    {
        pitch,
        filter,
        reverse,
        pan,
        stutter,
        reverb,
        delay
    };

    const auto allowed = maskSliceEffects (effectSet, neverMask);
    const bool isPool = role == PhraseRole::pool;
    // Must hold as many entries as Option has values, since a pool slice can be offered all of
    // them.
    Option options[7] {};
    int optionCount = 0;

    const auto offer = [&] (bool allow, Option option)
    {
        if (allow)
            options[optionCount++] = option;
    };

    // The index drawn below counts through the offers in this order, so reordering them changes
    // what a seed produces.
    offer (allowed.pitch != 0, Option::pitch);
    offer (allowed.filter != 0, Option::filter);

    if (role != PhraseRole::kickAnchor)
    {
        offer (isPool && allowed.reverse != 0, Option::reverse);
        offer (isPool && allowed.pan != 0, Option::pan);
        offer (isPool && allowed.stutter != 0 && c > 0.15, Option::stutter);
        offer (allowed.reverb != 0, Option::reverb);
        offer (allowed.delay != 0, Option::delay);
    }

    if (optionCount == 0)
        return 0;

    // At CHAOS 0.4 or less no draw is made here. Two picks may hit the same option; the second
    // then overwrites the first and the word carries one effect.
    const int picks = c > 0.4 && random.nextUniform() < 0.5 ? 2 : 1;

    std::uint8_t reverse = 0, reverb = 0, delay = 0;
    int pitch = 0, pan = 0, filterKind = 0, filterSetting = 0, stutter = 0;

    for (int pick = 0; pick < picks; ++pick)
    {
        switch (options[random.nextIntBelow (optionCount)])
        {
            case Option::pitch:
            {
                // Both values are drawn even though the kick ignores the sign, so a pitch pick
                // uses the same number of draws for every role.
                const auto sign = random.nextUniform();
                const auto amount = random.nextUniform();

                if (role == PhraseRole::kickAnchor)
                {
                    // The kick only ever drops, by 1 to 5 semitones.
                    pitch = -(std::min ((int) (5.0 * amount), 4) + 1);
                }
                else
                {
                    static constexpr int intervalSemitones[] = { 5, 7, 12 };
                    // An amount of 0.4 gives 7 semitones from the intervals, or 5 from the free
                    // range of 1 to 12. The caps keep the index and range valid even for a draw of
                    // 1.
                    pitch = allowed.musical != 0 ? intervalSemitones[std::min ((int) (3.0 * amount), 2)]
                                                 : std::min ((int) (12.0 * amount), 11) + 1;

                    if (sign < 0.5)
                        pitch = -pitch;
                }
                break;
            }

            case Option::filter:
            {
                constexpr int lowPass = 1, highPass = 2;

                if (role == PhraseRole::kickAnchor)
                    filterKind = lowPass;
                else if (role == PhraseRole::snareAnchor)
                    filterKind = highPass;
                else
                    filterKind = random.nextUniform() < 0.5 ? lowPass : highPass;

                filterSetting = std::min ((int) (2.0 * random.nextUniform()), 1) + 1;
                break;
            }

            case Option::reverse:
                reverse = 1;
                break;

            case Option::pan:
            {
                const auto side = random.nextUniform();
                // The size is 3 to 6, so a picked pan is never close to the centre; a draw of 0.5
                // gives 5.
                pan = std::min ((int) (4.0 * random.nextUniform()), 3) + 3;

                if (side < 0.5)
                    pan = -pan;
                break;
            }

            case Option::stutter:
                stutter = 1;
                break;
            case Option::reverb:
                reverb = 1;
                break;
            case Option::delay:
                delay = 1;
                break;
        }
    }

    return packStepWord (reverse, pitch, pan, filterKind, filterSetting, stutter, 0, reverb, delay);
}

void buildPhrase (DiceTables& tables, double chaos, std::uint32_t seed, const SliceMap* sliceMap,
                  const EffectSet& effectSet, DiceWorkspace& workspace) noexcept
{
    const auto stepCount = tables.stepCount;
    const auto keep = keepShare (chaos);

    // Returning here leaves the tables as the earlier passes made them and draws nothing. The size
    // checks let the code below index starts and levels by step without further tests.
    if (chaos <= 0.0 || keep >= 1.0 || sliceMap == nullptr || stepCount < 2
        || (int) sliceMap->startBeats.size() < stepCount || (int) sliceMap->levels.size() < stepCount)
        return;

    const auto& map = *sliceMap;
    collectLoudSlices (tables, map, workspace.loudCandidates);

    // Two candidates guarantee a kick and a different snare.
    if (workspace.loudCandidates.size < 2)
        return;

    auto random = DiceGenerators::phrase (seed);
    const auto anchors = pickAnchors (tables, map, workspace.loudCandidates, random);

    // The pool: a few loud slices besides the anchors, in a random order.
    auto& others = workspace.poolOrder;
    others.clear();

    for (int k = 0; k < workspace.loudCandidates.size; ++k)
        if (workspace.loudCandidates[k] != anchors.kick && workspace.loudCandidates[k] != anchors.snare)
            others.add (workspace.loudCandidates[k]);

    shuffle (others.items.data(), others.size, random);

    // The pool grows from 2 slices near CHAOS 0 to 4 at 0.3 and 6 from 0.6 on.
    const auto poolLimit = 2 + (int) std::lround (4.0 * std::min (chaos / 0.6, 1.0));
    auto& pool = workspace.pool;
    pool.clear();

    for (int k = 0; k < std::min (poolLimit, others.size); ++k)
        pool.add (others[k]);

    // With no other loud slices an anchor fills in, because the motif needs a non-empty pool to
    // draw from.
    if (pool.isEmpty())
        pool.add (anchors.snare >= 0 ? anchors.snare : anchors.kick);

    int motif[4] {};
    const int motifSize = pool.size >= 2 && random.nextUniform() < 0.5 ? 4 : 2;

    for (int k = 0; k < motifSize; ++k)
        motif[k] = pool[random.nextIntBelow (pool.size)];

    // The other entries may repeat a slice; fixing the first ensures that the pool's leading slice
    // is heard in the motif.
    motif[0] = pool[0];

    const auto roleWord = [&] (PhraseRole role, int slice)
    {
        const auto never = tables.neverMaskOf (slice);
        return rollAnchorEffects (role, slice, chaos, effectSet, never, random);
    };

    // These calls share the generator, so their order is part of the result: kick, snare, then the
    // pool.
    const auto kickWord = roleWord (PhraseRole::kickAnchor, anchors.kick);
    const auto snareWord = roleWord (PhraseRole::snareAnchor, anchors.snare);

    for (int p = 0; p < pool.size; ++p)
        workspace.poolWords[(size_t) p] = roleWord (PhraseRole::pool, pool[p]);

    buildEvents (chaos, anchors, motif, motifSize, random, workspace);
    placeEvents (map, stepCount, anchors, kickWord, snareWord, workspace);

    // The inner max keeps the base of the power from going negative, which would give NaN. The
    // floor governs at CHAOS 0.5, where the curve gives about 0.44; at 0.8 the curve gives about
    // 0.77.
    const auto intensity = std::max (0.5, std::pow (std::max (chaos - 0.05, 0.0) / 0.95, 1.1));
    const auto allowedMask = effectSetToMask (effectSet);

    for (int i = 0; i < stepCount; ++i)
    {
        if (tables.isLocked (i))
            continue;

        // Step 0 always takes the phrase unless locked, and makes no keep draw. At a keep share of
        // 0 the test never succeeds, so every other unlocked step follows the phrase too.
        if (i != 0 && random.nextUniform() < keep)
            continue;

        const auto slice = workspace.phraseSlices[(size_t) i];
        auto word = workspace.phraseWords[(size_t) i];

        if (slice >= 0)
        {
            // Always effects outside the effect set are dropped. The rest are added per step, even
            // to the otherwise plain step 0.
            const auto forced = tables.alwaysMaskOf (slice) & allowedMask;

            if (forced != 0)
                word = applyAlwaysEffects (word, forced, intensity, effectSet.musical != 0,
                                           kindOf (map, slice) == HitKind::kick, random);

            tables.order[(size_t) i] = slice;
        }
        else
        {
            // A step no event reached becomes silent; its order entry stays as it was.
            word = StepBits::restStep;
        }

        tables.words[(size_t) i] = word;
    }
}
