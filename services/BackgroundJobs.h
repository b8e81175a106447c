#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace juce
{
class WebInputStream;
}

// The plug-in's background threads (a problem report being sent, an update check) may still be
// waiting on the network when the host unloads the plug-in, and a thread that runs on after its
// code is unmapped crashes the host. So every such thread is started, owned and joined here: the
// last processor's destruction (and, as a backstop, the end of the process or the unloading of
// the module) refuses new jobs, cancels the streams the running jobs wait on and waits until
// none runs. The next processor opens it again.
namespace BackgroundJobs
{
// What a running job is given: its stop flag and the place to name what teardown must cancel.
class Job
{
public:
    virtual ~Job() = default;

    // True once teardown has begun. A job tests it before connecting, before following a
    // redirect, before saving and before posting its result, and then ends at once; only a
    // report the user wrote is still saved as a file first, which takes moments.
    virtual bool shouldStop() const = 0;

    // While set, teardown calls the hook, from its own thread, to unblock the job. The hook must
    // be safe to call at any moment until it is cleared.
    virtual void setCancelHook (std::function<void()> cancel) = 0;
    virtual void clearCancelHook() = 0;
};

// Names a stream as what teardown cancels, for as long as the watch lives. When teardown has
// already begun, the stream is cancelled at once.
class StreamWatch
{
public:
    StreamWatch (Job& jobToWatch, juce::WebInputStream& stream);
    ~StreamWatch();

private:
    Job& job;

    JUCE_DECLARE_NON_COPYABLE (StreamWatch)
};

// Starts `body` on a thread of its own. False, with nothing started, when teardown has closed
// the jobs or when the system gives no thread.
bool launch (std::function<void (Job&)> body);

// Posts `message` to the message thread for a running job. False, with nothing posted, once
// teardown has begun; a message posted before a teardown is dropped when it arrives after it.
bool postToMessageThread (Job& job, std::function<void()> message);

// Called by every processor's constructor and destructor: the last one to go closes the jobs
// and waits for them, and a new one opens them again.
void processorCreated();
void processorDestroyed();

// Refuses new jobs, cancels the running jobs' streams and returns when none runs.
void closeAndWait();

// Accepts jobs again after closeAndWait.
void reopen();

// How many jobs have been launched and not yet finished.
int getNumRunning();
} // namespace BackgroundJobs
