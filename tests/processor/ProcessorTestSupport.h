#pragma once

#include "processor/LogWriter.h"
#include "processor/QuorblixProcessor.h"

#include <gtest/gtest.h>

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
