#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

// Ends the test program when the scope it guards is not left in time: a test of something that
// could hang fails at once instead of holding up the whole run.
class Watchdog
{
public:
    Watchdog (const char* whatToGuard, std::chrono::milliseconds limit)
        : what (whatToGuard), thread ([this, limit]
                                      {
            std::unique_lock<std::mutex> lock (mutex);

            if (! woken.wait_for (lock, limit, [this] { return done; }))
            {
                std::fprintf (stderr, "Watchdog: %s did not finish in %lld ms\n", what, static_cast<long long> (limit.count()));
                std::fflush (stderr);
                std::abort();
            } })
    {
    }

    ~Watchdog()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            done = true;
        }

        woken.notify_all();
        thread.join();
    }

    Watchdog (const Watchdog&) = delete;
    Watchdog& operator= (const Watchdog&) = delete;

private:
    const char* what;
    std::mutex mutex;
    std::condition_variable woken;
    bool done = false;
    std::thread thread;
};
