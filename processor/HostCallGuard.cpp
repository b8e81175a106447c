#include "processor/HostCallGuard.h"

#include <atomic>
#include <chrono>
#include <thread>

#if JUCE_LINUX || JUCE_BSD
HostCallGuard::HostCallGuard (int timeoutMs)
{
    const auto* manager = juce::MessageManager::getInstanceWithoutCreating();

    if (manager == nullptr || manager->currentThreadHasLockedMessageManager())
        return;

    std::atomic<bool> givenUp { false };
    juce::WaitableEvent finished;
    std::thread watchdog ([this, &givenUp, &finished, timeoutMs]
                          {
                              if (! finished.wait (timeoutMs))
                              {
                                  givenUp = true;
                                  lock.abort();
                              } });

    // The toolkit's attempt may also end without the lock when nobody gave up (a message that
    // could not be posted): try again, without spinning.
    while (! locked && ! givenUp.load())
    {
        locked = lock.tryEnter();

        if (! locked && ! givenUp.load())
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    finished.signal();
    watchdog.join();
}

HostCallGuard::~HostCallGuard()
{
    if (locked)
        lock.exit();
}
#else
HostCallGuard::HostCallGuard (int) {}
HostCallGuard::~HostCallGuard() = default;
#endif
