#include "processor/ParameterIds.h"
#include "processor/QuorblixProcessor.h"
#include "processor/SliceEditText.h"

LoopData::Ptr QuorblixProcessor::getLoop() const
{
    const juce::SpinLock::ScopedLockType lock (handOverLock);
    return loop;
}

SliceMap::Ptr QuorblixProcessor::getSliceMap() const
{
    const juce::SpinLock::ScopedLockType lock (handOverLock);
    return sliceMap;
}

void QuorblixProcessor::installLoop (LoopData::Ptr newLoop, const juce::String& patternText)
{
    if (newLoop == nullptr)
        return;

    {
        const juce::SpinLock::ScopedLockType lock (handOverLock);

        if (loop != nullptr)
            retiredPointers.push_back (loop);

        loop = std::move (newLoop);
    }

    publishSliceMapFor (getLoop(), patternText);
}

void QuorblixProcessor::rebuildSliceMap (const juce::String& patternText)
{
    // With no loop the caches stay as they were, so the timer simply asks again next tick.
    if (auto current = getLoop())
        publishSliceMapFor (current, patternText);
}

void QuorblixProcessor::publishSliceMapFor (const LoopData::Ptr& forLoop, const juce::String& patternText)
{
    lastCutIndex = getCutIndex();
    lastSens = getSens();
    cutIndexAudio = lastCutIndex;

    const int version = sliceMapVersion++;
    auto map = buildSliceMap (*forLoop, lastCutIndex, lastSens, version);
    const int slices = map->getNumSlices();

    mainPlayer.resetPattern (slices);
    loopPlayer.resetPattern (slices);

    const bool restored = patternText.isNotEmpty() && SliceEditText::readSliceEdits (patternText, slices, mainPlayer);

    // With KEEP on and nothing to restore, the loop's own order plays until the user rolls.
    if (! restored && ! isOn (ParameterIds::keep))
        rollDice (map);

    {
        const juce::SpinLock::ScopedLockType lock (handOverLock);

        if (sliceMap != nullptr)
            retiredPointers.push_back (sliceMap);

        sliceMap = std::move (map);
    }

    emptyPile();
    bumpChangeCounter();
}

void QuorblixProcessor::emptyPile()
{
    pile.clear();
    lastTolmNumber = 0;
    lastTrackedPatternId = mainPlayer.getRollGeneration() - 1; // the playing pattern becomes slot 1
    ++pileVersion;
}

void QuorblixProcessor::retireLoopAndSliceMap()
{
    // Only moved to the retired list here: the audio thread may still hold them this block.
    const juce::SpinLock::ScopedLockType lock (handOverLock);

    if (loop != nullptr)
        retiredPointers.push_back (std::move (loop));

    if (sliceMap != nullptr)
        retiredPointers.push_back (std::move (sliceMap));

    loop = nullptr;
    sliceMap = nullptr;
}

void QuorblixProcessor::releaseRetiredObjects()
{
    // Released here, on the message thread: an entry goes only once nothing else (the audio
    // thread, an editor, a render) holds its object.
    std::vector<std::shared_ptr<const void>> released;

    {
        const juce::SpinLock::ScopedLockType lock (handOverLock);
        auto keep = retiredPointers.begin();

        for (auto& entry : retiredPointers)
        {
            if (entry.use_count() == 1)
                released.push_back (std::move (entry));
            else
                *keep++ = std::move (entry);
        }

        retiredPointers.erase (keep, retiredPointers.end());
    }
}

size_t QuorblixProcessor::getRetiredCount() const
{
    const juce::SpinLock::ScopedLockType lock (handOverLock);
    return retiredPointers.size();
}

void QuorblixProcessor::adoptPublishedLoop() noexcept
{
    if (! handOverLock.tryEnter())
        return;

    // Copies of shared references only change counts; the objects replaced here are still held by
    // the published members or the retired list, so nothing is freed on this thread.
    if (audioLoop != loop)
        audioLoop = loop;

    if (audioSliceMap != sliceMap)
    {
        audioSliceMap = sliceMap;
        mainPlayer.resetVoices();
        loopPlayer.resetVoices();
        lastPosition = -1.0;
    }

    handOverLock.exit();
}
