/*
 * Keeps a pile of the step patterns that have played, each slot with a number, a star and the
 * fills heard with it, and can put a slot back into the player. New patterns arrive through a
 * snapshot of the player's live tables, which the audio thread may be rewriting, so the snapshot
 * is checked against a roll sequence. Fills arrive through a lock-free queue, and go back to the
 * audio thread as a small set of atomics when a slot is brought back. The playing slot is
 * remembered by its number and looked up on each use, not by its place in the pile.
 */
#include "processor/LogWriter.h"
#include "processor/QuorblixProcessor.h"
#include "processor/TolmPileRules.h"

// Packs each step's order and word into one int, so two patterns compare with a plain vector ==.
// The tables are read step by step, so the result is one whole pattern only if nothing writes them
// meanwhile.
std::vector<int> QuorblixProcessor::snapshotSteps() const
{
    const int count = mainPlayer.getStepCount();
    std::vector<int> steps;
    steps.reserve (static_cast<size_t> (count));

    for (int step = 0; step < count; ++step)
        steps.push_back (TolmPileRules::packStep (mainPlayer.getOrder (step), mainPlayer.getStepWord (step)));

    return steps;
}

// On false the outputs must not be used: they may be untouched or mixed. With the sequence at 6
// before the reads, a roll makes it 7 and then 8, and either value fails the final comparison.
bool QuorblixProcessor::takeStableSnapshot (std::vector<int>& steps, int& generation)
{
    // The audio thread's re-roll keeps the sequence odd while it writes the tables; a snapshot
    // taken during one, or across one, would mix two patterns.
    const auto before = audioRollSequence.load (std::memory_order_acquire);

    if ((before & 1u) != 0)
        return false;

    generation = mainPlayer.getRollGeneration();
    steps = snapshotSteps();

    // A read-modify-write that changes nothing: its release half keeps the snapshot's reads
    // before it, so a roll that began meanwhile is seen.
    return audioRollSequence.fetch_add (0, std::memory_order_acq_rel) == before;
}

void QuorblixProcessor::trackPatternInPile()
{
    std::vector<int> steps;
    int generation = 0;

    // Mid-roll: the next tick files the finished pattern.
    if (! takeStableSnapshot (steps, generation))
        return;

    // The same generation means no new roll, so differing steps can only be edits and go to the
    // existing slot.
    if (generation == lastTrackedPatternId)
    {
        storeSnapshotInPile (steps);
        return;
    }

    lastTrackedPatternId = generation;

    if (steps.empty())
        return;

    // A roll that lands on steps already in the pile takes up that slot and its number again.
    const int found = TolmPileRules::findSlotWithSteps (pile, steps);

    if (found >= 0)
    {
        currentTolmNumber = pile[static_cast<size_t> (found)].number;
    }
    else
    {
        TolmSlot slot;
        slot.steps = std::move (steps);
        slot.number = ++lastTolmNumber;
        currentTolmNumber = slot.number;
        TolmPileRules::addSlot (pile, std::move (slot));
    }

    ++pileVersion;
}

void QuorblixProcessor::storePatternInPile()
{
    std::vector<int> steps;
    int generation = 0;

    if (takeStableSnapshot (steps, generation))
        storeSnapshotInPile (steps);
}

void QuorblixProcessor::storeSnapshotInPile (const std::vector<int>& steps)
{
    const int found = TolmPileRules::findSlotWithSteps (pile, steps);

    // Edits that turn Tolm 3 into the steps of Tolm 1 make 1 the current slot, and 3 keeps the
    // steps last stored in it.
    if (found >= 0)
    {
        currentTolmNumber = pile[static_cast<size_t> (found)].number;
        return;
    }

    // The playing pattern was edited: its slot follows the edits.
    const int current = TolmPileRules::findSlotNumbered (pile, currentTolmNumber);

    // A snapshot of another length does not overwrite the slot.
    if (current >= 0 && pile[static_cast<size_t> (current)].steps.size() == steps.size())
    {
        pile[static_cast<size_t> (current)].steps = steps;
        ++pileVersion;
    }
}

bool QuorblixProcessor::tolmHoldsCurrentPattern (int index) const
{
    return juce::isPositiveAndBelow (index, static_cast<int> (pile.size()))
           && pile[static_cast<size_t> (index)].steps == snapshotSteps();
}

void QuorblixProcessor::toggleTolmStar (int index)
{
    if (! juce::isPositiveAndBelow (index, static_cast<int> (pile.size())))
        return;

    auto& slot = pile[static_cast<size_t> (index)];
    // Logged before the flip, so the text names the state the star is about to take.
    LogWriter::logMove (LogWriter::formatLogText ("Tolm %d %s", slot.number, slot.starred ? "unstarred" : "starred"));
    slot.starred = ! slot.starred;
    ++pileVersion;
}

void QuorblixProcessor::bringBackTolm (int index)
{
    if (index < 0)
        return;

    const bool valid = index < static_cast<int> (pile.size());

    if (valid)
    {
        const auto& slot = pile[static_cast<size_t> (index)];
        const auto fills = slot.fills.empty() ? juce::String() : LogWriter::formatLogText (", its %d fills", static_cast<int> (slot.fills.size()));
        LogWriter::logMove (LogWriter::formatLogText ("Tolm %d brought back (held", slot.number) + fills + ")");
    }

    if (! valid || static_cast<int> (pile[static_cast<size_t> (index)].steps.size()) != mainPlayer.getStepCount())
        return;

    // The edits of the pattern that played so far land in its own slot first.
    storePatternInPile();
    // While KEEP is on, rollOnPass is not reached, so no automatic roll replaces the pattern.
    setKeep (true);

    // Read only after storePatternInPile, which may just have written fresh edits into this very
    // slot.
    const auto slot = pile[static_cast<size_t> (index)];
    const int steps = std::min (static_cast<int> (slot.steps.size()), PatternPlayer::maxSteps);

    for (int step = 0; step < steps; ++step)
    {
        const int packed = slot.steps[static_cast<size_t> (step)];
        mainPlayer.setOrder (step, TolmPileRules::sliceOfStep (packed));
        mainPlayer.setStepWord (step, TolmPileRules::wordOfStep (packed));
    }

    currentTolmNumber = slot.number;

    // The count goes to 0 first and up last, so the audio thread never reads a record that is
    // still being written.
    const int replayCount = std::min (static_cast<int> (slot.fills.size()), maxReplayFills);
    replayFillCount.store (0, std::memory_order_release);

    for (int k = 0; k < replayCount; ++k)
    {
        const auto& fill = slot.fills[static_cast<size_t> (k)];
        replayChaos[static_cast<size_t> (k)].store (fill.chaos, std::memory_order_relaxed);
        replayTranspose[static_cast<size_t> (k)].store (fill.transpose, std::memory_order_relaxed);
        replaySeed[static_cast<size_t> (k)].store (fill.seed, std::memory_order_relaxed);
    }

    // scheduleFill replays these fills only while the player's generation equals this one.
    replayPatternId.store (mainPlayer.getRollGeneration(), std::memory_order_release);
    replayRestart.store (true, std::memory_order_release);
    replayFillCount.store (replayCount, std::memory_order_release);

    ++pileVersion;
    bumpChangeCounter();
}

// Run trackPatternInPile first: fills whose pattern it has not yet tracked are taken off the queue
// and dropped.
void QuorblixProcessor::drainFillQueue()
{
    int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
    fillFifo.prepareToRead (fillFifo.getNumReady(), start1, size1, start2, size2);

    if (size1 > 0)
        storeFills (start1, size1);

    if (size2 > 0)
        storeFills (start2, size2);

    // Frees the entries only after they are copied, so the audio thread cannot overwrite one being
    // read.
    fillFifo.finishedRead (size1 + size2);
}

void QuorblixProcessor::storeFills (int start, int count)
{
    for (int k = start; k < start + count; ++k)
    {
        const auto& queued = fillSlots[static_cast<size_t> (k)];

        // Fills of an older pattern, and fills beyond a slot's eighth, are not kept.
        if (queued.patternId != lastTrackedPatternId)
            continue;

        const int current = TolmPileRules::findSlotNumbered (pile, currentTolmNumber);

        if (current < 0 || static_cast<int> (pile[static_cast<size_t> (current)].fills.size()) >= TolmSlot::maxFills)
            continue;

        pile[static_cast<size_t> (current)].fills.push_back (queued.fill);
        ++pileVersion;
    }
}

juce::String QuorblixProcessor::writePileText() const
{
    return TolmPileRules::writePileText (pile);
}

void QuorblixProcessor::readPileText (const juce::String& text)
{
    TolmPileRules::readPileText (text, mainPlayer.getStepCount(), pile, lastTolmNumber);
    ++pileVersion;
}
