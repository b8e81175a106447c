#pragma once

#include "processor/LogWriter.h"
#include "services/BackgroundJobs.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <utility>

namespace juce
{
// The toolkit's own message-loop step (defined in juce_events, declared by its callers): one
// message dispatched, or false at once when none is waiting.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

// A JSON object with these properties, in this order.
inline juce::var makeObject (std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    auto* object = new juce::DynamicObject();
    const juce::var value (object);

    for (const auto& [name, v] : properties)
        object->setProperty (name, v);

    return value;
}

// True when some LF has no CR before it.
inline bool hasLoneLineFeed (const juce::String& text)
{
    for (int i = 0; i < text.length(); ++i)
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            return true;

    return false;
}

// The services' tests run on a message thread of their own, pumped by hand: the shared code has
// no modal loops, so posted results arrive only while a test dispatches messages.
class ServicesTest : public ::testing::Test
{
protected:
    static constexpr int jobTimeoutMs = 15000;

    void SetUp() override
    {
        BackgroundJobs::reopen();
        logStart = LogWriter::getLogFile().getSize();
    }

    void TearDown() override
    {
        BackgroundJobs::closeAndWait();
        pumpPendingMessages();
        BackgroundJobs::reopen();
    }

    // Dispatches messages until `done` holds; false when it still does not after timeoutMs.
    static bool pumpUntil (const std::function<bool()>& done, int timeoutMs = jobTimeoutMs)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        while (! done())
        {
            if (juce::Time::getMillisecondCounter() > deadline)
                return false;

            if (! juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);
        }

        return true;
    }

    static void pumpPendingMessages()
    {
        while (juce::dispatchNextMessageOnSystemQueue (true))
        {
        }
    }

    // Waits for every background job to end, then delivers what they posted.
    static bool waitForJobs()
    {
        const bool ended = pumpUntil ([]
                                      { return BackgroundJobs::getNumRunning() == 0; });
        pumpPendingMessages();
        return ended;
    }

    // What this test added to the log.
    juce::String readNewLogText() const
    {
        juce::FileInputStream in (LogWriter::getLogFile());

        if (in.failedToOpen())
            return {};

        in.setPosition (logStart);
        return in.readEntireStreamAsString();
    }

private:
    juce::ScopedJuceInitialiser_GUI gui;
    juce::int64 logStart = 0;
};
