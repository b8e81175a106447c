#pragma once

#include <juce_core/juce_core.h>

// The host side's failed assertions (the harness is built with JUCE_LOG_ASSERTIONS, so the
// toolkit's hosting code reports them through the logger instead of stopping): kept for the
// report and echoed on the error stream with everything else the host's toolkit logs.
class HostAssertions : private juce::Logger
{
public:
    HostAssertions();
    ~HostAssertions() override;

    juce::StringArray getAssertions() const;

private:
    void logMessage (const juce::String& message) override;

    juce::CriticalSection lock;
    juce::StringArray assertions;
};
