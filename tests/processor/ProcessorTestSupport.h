#pragma once

#include "engine/HitDetection.h"
#include "engine/LoopData.h"
#include "processor/LogWriter.h"
#include "processor/QuorblixProcessor.h"

#include <gtest/gtest.h>

// A one-bar stereo loop at 120 BPM with a click on every eighth note, analysed as a load would.
inline LoopData::Ptr makeClickLoop (const juce::String& name = "Clicks", double rate = 48000.0)
{
    auto loop = std::make_shared<LoopData>();
    loop->name = name;
    loop->sampleRate = rate;
    const int length = static_cast<int> (rate * 2.0);
    loop->audio.setSize (2, length);
    loop->audio.clear();

    for (int click = 0; click < 8; ++click)
        for (int i = 0; i < 200; ++i)
            for (int channel = 0; channel < 2; ++channel)
                loop->audio.setSample (channel, click * length / 8 + i, (click % 2 == 0 ? 0.9f : 0.5f) * std::exp (-i / 40.0f));

    loop->beats = loop->detectedBeats = 4;
    resetLoopRegion (*loop);
    buildOverview (*loop, LoopData::overviewPoints);
    updateHits (*loop);
    updateHitKinds (*loop);
    return loop;
}

// Processor tests need the toolkit's message manager (the processor owns a timer). Each test
// process has a fresh HOME of its own.
class ProcessorTest : public testing::Test
{
protected:
    // Runs before the members of a derived fixture are built, so every test starts with no log
    // and no settings even when the whole program runs in one process.
    ProcessorTest()
    {
        LogWriter::getMakerDataFolder().deleteRecursively();
    }

    juce::StringArray readLogLines() const
    {
        juce::StringArray lines;
        lines.addTokens (LogWriter::getLogFile().loadFileAsString(), "\n", {});
        lines.removeEmptyStrings();

        for (auto& line : lines)
            line = line.trimCharactersAtEnd ("\r");

        return lines;
    }

    // The text of each line, without its time stamp.
    juce::StringArray readLogTexts() const
    {
        auto lines = readLogLines();

        for (auto& line : lines)
            line = line.substring (21);

        return lines;
    }

    juce::ScopedJuceInitialiser_GUI toolkit;
};
