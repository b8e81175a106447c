#pragma once

#include <juce_events/juce_events.h>

// Holds the toolkit's message loop still for the length of a host call that touches what the
// processor's timer also touches (preparing, the saved state).
//
// On Linux and BSD the toolkit runs that loop on a thread of its own until an editor opens, while
// the host makes these calls from its own thread: without the guard a tick of the timer could read
// buffers that preparing is replacing. When the call already comes on the message thread, or on
// systems where hosts always call there, it does nothing.
class HostCallGuard
{
public:
    HostCallGuard() = default;

private:
#if JUCE_LINUX || JUCE_BSD
    const juce::MessageManagerLock messageThread;
#endif

    JUCE_DECLARE_NON_COPYABLE (HostCallGuard)
};
