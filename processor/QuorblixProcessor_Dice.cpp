/*
 * Rolls new patterns for the loop and applies hand edits to its steps and slices. A dice press
 * first draws CHAOS and the fill length into the parameters, then rollDice() reads CHAOS back and
 * has a pattern rolled into mainPlayer from the slice map, with a seed taken from rollCounter. The
 * step and slice edits skip the roll and write to mainPlayer directly, within the limits of its
 * tables. The timer also rolls when it sees certain parameters change, so code that sets one of
 * them without wanting a second roll must update lastChaos, lastKeep, lastGroove or lastEffectMask
 * right after the parameter.
 */
#include "engine/PatternRoll.h"
#include "processor/LogWriter.h"
#include "processor/ParameterIds.h"
#include "processor/QuorblixProcessor.h"

#include <cmath>
#include <vector>

namespace
{
// Must stay odd: multiplying by an odd number modulo 2^32 maps different counter values to
// different seeds.
constexpr juce::uint32 seedMultiplier = 0x9E3779B1u;
constexpr EffectMask nineEffectBits = 0x1FF;
constexpr StepWord stepWordBits = 0x3FFFFF;

bool isTableIndex (int index)
{
    return index >= 0 && index < PatternPlayer::maxSteps;
}

// The signed draw is reread as unsigned before the division, so the result lies in [0, 1): a draw
// of -1 becomes 4294967295 and gives just under 1, not a negative number.
double unitDraw (juce::Random& generator)
{
    return static_cast<juce::uint32> (generator.nextInt()) / 4294967296.0;
}

/** A sweep stamps every step it crosses on each mouse event, so the stamps' keys and the three
    texts of each step are made once rather than formatted for every step of every event.
*/
struct StepDragStamp
{
    juce::String key, locked, skipped, plain;
};

// The step must have passed isTableIndex(), since the lookup itself is unchecked. The table is
// built on the first call and then kept, so the returned reference stays valid.
const StepDragStamp& stepDragStamp (int step)
{
    static const auto stamps = []
    {
        std::vector<StepDragStamp> made;
        made.reserve (PatternPlayer::maxSteps);

        for (int i = 0; i < PatternPlayer::maxSteps; ++i)
            made.push_back ({ "steps" + juce::String (i), LogWriter::formatLogText ("Step %d dragged: %s", i + 1, "locked"),
                              LogWriter::formatLogText ("Step %d dragged: %s", i + 1, "skipped"),
                              LogWriter::formatLogText ("Step %d dragged: %s", i + 1, "plain") });

        return made;
    }();

    return stamps[static_cast<size_t> (step)];
}
} // namespace

juce::uint32 QuorblixProcessor::nextRollSeed() noexcept
{
    // Both threads roll; the counter keeps their seeds apart.
    const auto n = static_cast<juce::uint32> (rollCounter.fetch_add (1) + 1);
    return n * seedMultiplier;
}

// Gives the seed the next nextRollSeed() will return without using it up. It holds only until some
// thread rolls.
juce::uint32 QuorblixProcessor::peekRollSeed() const noexcept
{
    return static_cast<juce::uint32> (rollCounter.load() + 1) * seedMultiplier;
}

// With no slice map there is nothing to roll, and the early return comes before nextRollSeed(), so
// no seed is spent.
void QuorblixProcessor::rollDice (const SliceMap::Ptr& map)
{
    if (map == nullptr)
        return;

    rollPattern (mainPlayer, getChaos(), nextRollSeed(), map, isOn (ParameterIds::groove), getEffectSet());
}

// A limited roll gives 15 to 45. Otherwise one draw picks a band and a second the value in it: 10
// to 14 in 6 % of rolls, 15 to 80 in 84 %, 81 to 95 in 8.5 % and 96 to 100 in 1.5 %. A first draw
// of 0.95, for example, lands in the third band.
float QuorblixProcessor::rollChaosValue (juce::Random& generator, bool limited)
{
    if (limited)
        return static_cast<float> (15 + generator.nextInt (31));

    const auto u = unitDraw (generator);

    if (u < 0.06)
        return static_cast<float> (10 + generator.nextInt (5));

    if (u < 0.9)
        return static_cast<float> (15 + generator.nextInt (66));

    if (u < 0.985)
        return static_cast<float> (81 + generator.nextInt (15));

    return static_cast<float> (96 + generator.nextInt (5));
}

void QuorblixProcessor::rollChaosDice (bool limited)
{
    // One generator per thread, seeded on that thread's first roll, because juce::Random is not
    // made for sharing between threads.
    thread_local juce::Random generator = []
    {
        juce::Random seeded;
        seeded.setSeedRandomly();
        return seeded;
    }();

    const auto chaos = rollChaosValue (generator, limited);
    const int fill = generator.nextInt (2);

    setParameterValue (ParameterIds::chaos, chaos);
    lastChaos = getChaos(); // this change must not make the timer roll again
    setParameterValue (ParameterIds::fillLength, static_cast<float> (fill));

    LogWriter::logMove (LogWriter::formatLogText ("Dice: CHAOS %d %%, fill %d %s", static_cast<int> (chaos), fill + 1,
                                                  fill == 0 ? "beat" : "beats"));
}

void QuorblixProcessor::rollPatternNow()
{
    stampUiChange ("roll", "Roll: a new pattern now");

    // KEEP holds the pattern, so the press is stamped but neither the pass counter nor the pattern
    // changes.
    if (isOn (ParameterIds::keep))
        return;

    passCounter = 0;
    rollDice (getSliceMap());
    bumpChangeCounter();
}

void QuorblixProcessor::pressDice()
{
    // This test must come before the one for a missing loop: during a first recording there is no
    // loop yet, and the press would start recording again instead of finishing.
    if (liteEdition && liteThruOn.load())
    {
        LogWriter::logMove ("Dice: stop THRU");
        finishRecording();
        return;
    }

    if (getLoop() == nullptr)
    {
        startRecording (true);
        LogWriter::logMove ("Dice: nothing recorded yet - THRU records");
        return;
    }

    // CHAOS has to be drawn first, because rollDice() reads it for the pattern.
    rollChaosDice (false);
    passCounter = 0;
    rollDice (getSliceMap());
    bumpChangeCounter();
}

void QuorblixProcessor::toggleStepLock (int step)
{
    const bool inTable = isTableIndex (step);
    const bool muted = inTable && mainPlayer.isSliceMuted (step);
    const bool locked = inTable && mainPlayer.isStepLocked (step);

    LogWriter::logMove (LogWriter::formatLogText ("Step %d: %s", step + 1, muted ? "unmuted" : locked ? "unlocked"
                                                                                                      : "locked"));

    if (inTable)
    {
        // On a muted step the click only unmutes; it takes another click to lock it.
        if (muted)
            mainPlayer.setSliceMuted (step, false);
        else
            mainPlayer.setStepLocked (step, ! locked);
    }

    bumpChangeCounter();
}

void QuorblixProcessor::toggleStepMute (int step)
{
    const bool inTable = isTableIndex (step);
    const bool muted = inTable && mainPlayer.isSliceMuted (step);

    LogWriter::logMove (LogWriter::formatLogText ("Step %d: %s", step + 1, muted ? "unmuted" : "muted"));

    if (inTable)
    {
        mainPlayer.setSliceMuted (step, ! muted);

        // Muting drops the lock, and unmuting later does not bring it back.
        if (! muted)
            mainPlayer.setStepLocked (step, false);
    }

    bumpChangeCounter();
}

void QuorblixProcessor::dragStep (int step, bool lock, bool skip)
{
    if (isTableIndex (step))
    {
        const auto& stamp = stepDragStamp (step);
        stampUiChange (stamp.key, lock ? stamp.locked : skip ? stamp.skipped
                                                             : stamp.plain);
    }
    else
    {
        // A step outside the table has no ready-made stamp, so its texts are formatted here.
        stampUiChange ("steps" + juce::String (step),
                       LogWriter::formatLogText ("Step %d dragged: %s", step + 1, lock ? "locked" : skip ? "skipped"
                                                                                                         : "plain"));
    }

    if (step < 0 || step >= mainPlayer.getStepCount() || ! isTableIndex (step))
        return;

    const bool wantMuted = skip;
    // Skip wins over lock, so a drag never leaves a step both muted and locked.
    const bool wantLocked = lock && ! skip;

    // A sweep sends many events for the same step; only one that alters its state bumps the change
    // counter.
    if (mainPlayer.isSliceMuted (step) != wantMuted || mainPlayer.isStepLocked (step) != wantLocked)
    {
        mainPlayer.setSliceMuted (step, wantMuted);
        mainPlayer.setStepLocked (step, wantLocked);
        bumpChangeCounter();
    }
}

void QuorblixProcessor::setSlicePitch (int slice, int semitones)
{
    stampUiChange ("slicepitch" + juce::String (slice), LogWriter::formatLogText ("Slice %d pitch %+d st", slice + 1, semitones));

    if (slice < 0 || slice >= mainPlayer.getStepCount())
        return;

    // The stamp above carries the value as asked, the player the limited one: 15 is logged as +15
    // and stored as 12.
    if (isTableIndex (slice))
        mainPlayer.setSlicePitch (slice, juce::jlimit (-12, 12, semitones));

    bumpChangeCounter();
}

void QuorblixProcessor::setSliceVolume (int slice, int decibels)
{
    stampUiChange ("slicedb" + juce::String (slice), LogWriter::formatLogText ("Slice %d volume %+d dB", slice + 1, decibels));

    if (slice < 0 || slice >= mainPlayer.getStepCount())
        return;

    if (isTableIndex (slice))
        mainPlayer.setSliceVolume (slice, juce::jlimit (-24, 12, decibels));

    bumpChangeCounter();
}

void QuorblixProcessor::setSliceEffects (int slice, EffectMask neverMask, EffectMask alwaysMask)
{
    LogWriter::logMove ("Slice " + juce::String (slice + 1) + " effects: never " + effectMaskText (static_cast<int> (neverMask))
                        + ", always " + effectMaskText (static_cast<int> (alwaysMask)));

    const int steps = mainPlayer.getStepCount();

    if (slice >= 0 && slice < steps)
    {
        // An effect never stands in both masks of one slice.
        alwaysMask &= ~neverMask;

        if (isTableIndex (slice))
        {
            mainPlayer.setNeverMask (slice, neverMask & nineEffectBits);
            mainPlayer.setAlwaysMask (slice, alwaysMask & nineEffectBits);
        }
    }

    // The steps that play this slice take the choice at once, at the strength of the current CHAOS.
    const auto switches = static_cast<EffectMask> (getEffectMask());
    // CHAOS of 0.05 or less gives strength 0 and 1.0 gives 1. At 0.81 it is 0.8 to the power 1.1,
    // about 0.78; below roughly 0.56 the floor of 0.5 on the next line takes over, so chosen
    // effects stay noticeable at low CHAOS.
    const auto strength = std::pow (std::max (static_cast<double> (getChaos()) - 0.05, 0.0) / 0.95, 1.1);
    const auto intensity = std::max (strength, 0.5);
    juce::Random generator;
    generator.setSeedRandomly();

    for (int step = 0; step < steps; ++step)
    {
        // Steps are matched by the slice they play, not by position, so one slice may change
        // several steps or none.
        if (mainPlayer.getOrder (step) != slice)
            continue;

        auto word = isTableIndex (step) ? mainPlayer.getStepWord (step) : 0u;
        word = removeNeverEffects (word, neverMask);
        // Masking with the switches keeps an effect that is switched off from being applied, even
        // if the slice always wants it.
        word = applyAlwaysEffects (word, switches & alwaysMask, intensity, false, false,
                                   [&generator]
                                   { return nextRandomUnit (generator); });
        mainPlayer.setStepWord (step, word & stepWordBits);
    }

    bumpChangeCounter();
}

void QuorblixProcessor::setKeep (bool on)
{
    if (isOn (ParameterIds::keep) != on)
        setParameterValue (ParameterIds::keep, on ? 1.0f : 0.0f);

    lastKeep = on; // switching KEEP off this way must not make the timer roll
}

// Only groove depends on the loop kind: 1 for kind 0, otherwise 0. For an id without a kind
// default it returns false and leaves value untouched.
bool QuorblixProcessor::getKindDefault (juce::StringRef id, float& value) const
{
    const juce::String name (id);

    if (name == ParameterIds::groove)
    {
        value = loopKind.load() == 0 ? 1.0f : 0.0f;
        return true;
    }

    if (name == ParameterIds::rev || name == ParameterIds::stutter || name == ParameterIds::drive)
    {
        value = 1.0f;
        return true;
    }

    return false;
}

void QuorblixProcessor::applyLoopKind (int kind)
{
    setLoopKindDefaults (kind);

    // Every caller installs the loop next, which rolls with these switches: the timer must not
    // roll again for them.
    lastGroove = isOn (ParameterIds::groove);

    if (lastEffectMask != -1)
        lastEffectMask = getEffectMask();
}

void QuorblixProcessor::chooseLoopKind (int kind)
{
    // Nothing is installed after the user's choice, so the timer's poll sees the changed switches
    // and rolls for them (unless KEEP holds the pattern).
    setLoopKindDefaults (kind);
}

void QuorblixProcessor::setLoopKindDefaults (int kind)
{
    // Stored before the loop below, because getKindDefault() reads it to choose the groove value.
    loopKind = kind;

    for (const auto* id : { ParameterIds::groove, ParameterIds::rev, ParameterIds::stutter, ParameterIds::drive })
    {
        float value = 0.0f;

        if (getKindDefault (id, value))
            setParameterValue (id, value);
    }

    bumpChangeCounter();
}

bool QuorblixProcessor::isPercussionKind (const juce::String& kindText)
{
    return kindText == "Percussion";
}

double QuorblixProcessor::nextRandomUnit (juce::Random& generator)
{
    // The cap keeps the result below 1 even when narrowed to a float, where the highest draws
    // would round up to 1.
    return std::min (0.9999999, unitDraw (generator));
}
