/*
 * Makes itself the toolkit's logger for as long as it lives, keeps the place of a failed assertion
 * under a lock, as threads may log at once, and echoes messages to the error stream.
 */
#include "HostAssertions.h"

#include <iostream>

HostAssertions::HostAssertions()
{
    juce::Logger::setCurrentLogger (this);
}

HostAssertions::~HostAssertions()
{
    juce::Logger::setCurrentLogger (nullptr);
}

juce::StringArray HostAssertions::getAssertions() const
{
    const juce::ScopedLock guard (lock);
    return assertions;
}

void HostAssertions::logMessage (const juce::String& message)
{
    if (message.startsWith ("JUCE Assertion failure"))
    {
        const juce::ScopedLock guard (lock);
        // "JUCE Assertion failure in Foo.cpp:12" is stored as "Foo.cpp:12".
        assertions.add (message.fromFirstOccurrenceOf ("failure in ", false, false));
    }

    std::cerr << message.toStdString() << std::endl;
}
