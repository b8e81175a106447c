/*
 * Runs each job on its own thread and keeps it in one registry until that thread is joined. A job
 * asks shouldStop and may register a cancel hook, usually through a StreamWatch; its results go
 * back through post, stamped with the current generation. Closing raises the generation, sets the
 * stop flags, calls the hooks and then joins, so late messages no longer match and are dropped.
 * Finished jobs are joined at the next launch or at closing.
 */
#include "services/BackgroundJobs.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace BackgroundJobs
{
namespace
{
// Shared by the job's thread and the thread that closes the registry: the flags are atomic and the
// hook is guarded by hookLock.
class RunningJob final : public Job
{
public:
    bool shouldStop() const override
    {
        return stopRequested.load();
    }

    void setCancelHook (std::function<void()> cancel) override
    {
        const std::lock_guard<std::mutex> lock (hookLock);
        cancelHook = std::move (cancel);
    }

    // Waits on hookLock while stop is calling the hook, so once this returns the hook is not
    // running and what it refers to may be destroyed.
    void clearCancelHook() override
    {
        const std::lock_guard<std::mutex> lock (hookLock);
        cancelHook = nullptr;
    }

    void stop()
    {
        // The flag is set before the hook is looked up. A hook registered too late to be found
        // here is then registered by a thread that sees the flag afterwards, which is what
        // StreamWatch's constructor relies on.
        stopRequested.store (true);

        const std::lock_guard<std::mutex> lock (hookLock);

        // Called with hookLock held, and during closing with registryLock held too, so a hook must
        // not call back into the job's hook methods or the registry.
        if (cancelHook != nullptr)
            cancelHook();
    }

    std::thread thread;
    std::atomic<bool> finished { false };

private:
    std::atomic<bool> stopRequested { false };
    std::mutex hookLock;
    std::function<void()> cancelHook;
};

// The process's one registry. Being a static, its destructor closes and joins whatever still
// runs when the process ends or the module is unloaded without a processor's destruction.
class Registry
{
public:
    ~Registry()
    {
        closeAndWait();
    }

    // The lock is held from the accepting test to the push_back. Closing therefore can't slip in
    // between and miss a started thread, and no one can join the thread before its handle is
    // stored.
    bool launch (std::function<void (Job&)> body)
    {
        const std::lock_guard<std::mutex> lock (registryLock);

        if (! accepting)
            return false;

        joinFinishedJobs();

        auto job = std::make_unique<RunningJob>();
        auto* running = job.get();

        try
        {
            // The raw pointer stays valid when the unique_ptr moves into the list. The body must
            // not let an exception escape, as that would end the process.
            running->thread = std::thread ([running, work = std::move (body)]
                                           {
                                               work (*running);
                                               running->finished.store (true); });
        }
        catch (const std::system_error&)
        {
            return false;
        }

        jobs.push_back (std::move (job));
        return true;
    }

    bool post (Job& job, std::function<void()> message)
    {
        const std::lock_guard<std::mutex> lock (registryLock);

        if (! accepting || job.shouldStop())
            return false;

        const auto postedIn = generation;

        return juce::MessageManager::callAsync ([this, postedIn, message = std::move (message)]
                                                {
                                                    // The check releases registryLock before the message
                                                    // runs, so the message may itself launch or post.
                                                    if (isCurrent (postedIn))
                                                        message(); });
    }

    void processorCreated()
    {
        const std::lock_guard<std::mutex> lock (registryLock);
        ++numProcessors;
        accepting = true;
    }

    void processorDestroyed()
    {
        bool wasLast = false;

        {
            const std::lock_guard<std::mutex> lock (registryLock);
            numProcessors = juce::jmax (0, numProcessors - 1);
            wasLast = numProcessors == 0;
        }

        // Called after the lock is released, because closeAndWait takes the same non-recursive
        // mutex.
        if (wasLast)
            closeAndWait();
    }

    void closeAndWait()
    {
        std::vector<std::unique_ptr<RunningJob>> stopping;

        {
            const std::lock_guard<std::mutex> lock (registryLock);
            accepting = false;
            // accepting alone would not do: a message posted in generation 0 may arrive after a
            // close and a reopening, when jobs are accepted again but the generation is 1.
            ++generation;
            stopping.swap (jobs);

            for (auto& job : stopping)
                job->stop();
        }

        // Joined without registryLock, since a job may be waiting for it in post and would never
        // end. All jobs were told to stop first, so they wind down side by side. A job must not
        // call this itself: it would wait for its own thread.
        for (auto& job : stopping)
            job->thread.join();
    }

    void reopen()
    {
        const std::lock_guard<std::mutex> lock (registryLock);
        accepting = true;
    }

    int getNumRunning()
    {
        const std::lock_guard<std::mutex> lock (registryLock);
        int running = 0;

        // Finished jobs can stay in the list until the next launch, so the flags are counted and
        // not the list's size.
        for (auto& job : jobs)
            if (! job->finished.load())
                ++running;

        return running;
    }

private:
    bool isCurrent (juce::uint64 postedIn)
    {
        const std::lock_guard<std::mutex> lock (registryLock);
        return accepting && generation == postedIn;
    }

    // A finished job's thread has only its return left, so joining it here does not wait.
    void joinFinishedJobs()
    {
        for (auto it = jobs.begin(); it != jobs.end();)
        {
            if ((*it)->finished.load())
            {
                (*it)->thread.join();
                it = jobs.erase (it);
            }
            else
            {
                ++it;
            }
        }
    }

    // Guards all the fields below. Where both locks are needed, this one is taken before a job's
    // hookLock.
    std::mutex registryLock;
    std::vector<std::unique_ptr<RunningJob>> jobs;
    bool accepting = true;
    juce::uint64 generation = 0;
    int numProcessors = 0;
};

Registry& getRegistry()
{
    static Registry registry;
    return registry;
}
} // namespace

StreamWatch::StreamWatch (Job& jobToWatch, juce::WebInputStream& stream)
    : job (jobToWatch)
{
    // The hook holds a reference, so the stream must outlive the watch.
    job.setCancelHook ([&stream]
                       { stream.cancel(); });

    // Tested after the hook is set: a stop that came too early to find the hook has already set
    // the flag. In the other order a stop between the two steps would leave the stream
    // uncancelled. Both sides may cancel the same stream.
    if (job.shouldStop())
        stream.cancel();
}

StreamWatch::~StreamWatch()
{
    job.clearCancelHook();
}

bool launch (std::function<void (Job&)> body)
{
    return getRegistry().launch (std::move (body));
}

bool postToMessageThread (Job& job, std::function<void()> message)
{
    return getRegistry().post (job, std::move (message));
}

void processorCreated()
{
    getRegistry().processorCreated();
}

void processorDestroyed()
{
    getRegistry().processorDestroyed();
}

void closeAndWait()
{
    getRegistry().closeAndWait();
}

void reopen()
{
    getRegistry().reopen();
}

int getNumRunning()
{
    return getRegistry().getNumRunning();
}
} // namespace BackgroundJobs
