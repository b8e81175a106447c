#pragma once

#include <juce_events/juce_events.h>

// Holds the toolkit's message loop still for the length of a host call that touches what the
// processor's timer also touches (preparing, the saved state).
//
// On Linux and BSD the toolkit runs that loop on a thread of its own until an editor opens, while
// the host makes these calls from its own thread: without the guard a tick of the timer could read
// what the call is replacing. A message thread that is itself waiting for the host (a host that
// saves from a worker thread while its own thread waits for that worker) would never come round,
// so the wait is bounded: after timeoutMs the call goes ahead, as it does where the host's thread
// is the message thread. On the message thread itself, and on other systems, it does nothing.
class HostCallGuard
{
public:
    explicit HostCallGuard (int timeoutMs);
    ~HostCallGuard();

private:
#if JUCE_LINUX || JUCE_BSD
    juce::MessageManager::Lock lock;
    bool locked = false;
#endif

    JUCE_DECLARE_NON_COPYABLE (HostCallGuard)
};
