/*
 * Checks how background jobs end and how their results reach the message thread. The tests launch
 * jobs on another thread, wait for a known point, and then close the jobs or pump messages to see
 * what arrives. Launching is open at first, is shut by closeAndWait or by the destruction of the
 * last processor, and opens again with a new processor. Flags captured by reference are shared
 * with the job, so they are atomic, and the job has to finish before the test returns.
 */
#include "LoopbackHttpServer.h"
#include "ServiceTestSupport.h"
#include "processor/QuorblixProcessor.h"
#include "services/WebRequest.h"

#include <atomic>

namespace
{
// Far below the 20000 ms connection timeout of the stalled request, so a teardown that merely sat
// out that timeout would fail.
constexpr int teardownLimitMs = 1000;
} // namespace

class BackgroundJobsTest : public ServicesTest
{
};

TEST_F (BackgroundJobsTest, TeardownCancelsAStalledRequestAndWaitsForIt)
{
    LoopbackHttpServer server;
    server.answerAll (LoopbackHttpServer::stalled());
    std::atomic<bool> sawStop { false };
    // Starts at -1 so that the 0 expected at the end must have come from WebRequest::send.
    std::atomic<int> status { -1 };

    ASSERT_TRUE (BackgroundJobs::launch ([&] (BackgroundJobs::Job& job)
                                         {
                                             WebRequest::Request request;
                                             request.address = server.getAddress ("/stall");
                                             request.connectionTimeoutMs = 20000;
                                             status = WebRequest::send (job, request).status;
                                             sawStop = job.shouldStop(); }));

    // Teardown has to meet a request already in progress; closing sooner could stop the job before
    // it connected and leave the cancelling untested.
    ASSERT_TRUE (pumpUntil ([&]
                            { return server.countRequests ("GET") == 1; }));

    const auto start = juce::Time::getMillisecondCounterHiRes();
    BackgroundJobs::closeAndWait();
    const auto elapsedMs = juce::Time::getMillisecondCounterHiRes() - start;

    EXPECT_LT (elapsedMs, teardownLimitMs);
    EXPECT_EQ (BackgroundJobs::getNumRunning(), 0);
    EXPECT_TRUE (sawStop);
    EXPECT_EQ (status, 0);
}

TEST_F (BackgroundJobsTest, NothingPostedArrivesAfterTeardown)
{
    std::atomic<bool> posted { false };
    std::atomic<bool> ran { false };

    ASSERT_TRUE (BackgroundJobs::launch ([&] (BackgroundJobs::Job& job)
                                         { posted = BackgroundJobs::postToMessageThread (job, [&]
                                                                                         { ran = true; }); }));
    // Waits without dispatching, so the message is queued but not yet delivered when teardown
    // comes: teardown must drop it.
    while (BackgroundJobs::getNumRunning() > 0)
        juce::Thread::sleep (1);

    BackgroundJobs::closeAndWait();
    // Gives a queued message its chance to run; without this pump `ran` would stay false even if
    // teardown had kept the message.
    pumpPendingMessages();

    EXPECT_TRUE (posted);
    EXPECT_FALSE (ran);
}

TEST_F (BackgroundJobsTest, PostedMessagesRunOnTheMessageThreadWhileOpen)
{
    std::atomic<bool> ranOnMessageThread { false };

    ASSERT_TRUE (BackgroundJobs::launch ([&] (BackgroundJobs::Job& job)
                                         { BackgroundJobs::postToMessageThread (job, [&]
                                                                                { ranOnMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread(); }); }));

    EXPECT_TRUE (waitForJobs());
    EXPECT_TRUE (pumpUntil ([&]
                            { return ranOnMessageThread.load(); },
                            2000));
}

TEST_F (BackgroundJobsTest, TheLastProcessorClosesAndANewOneReopens)
{
    const auto launchNothing = []
    { return BackgroundJobs::launch ([] (BackgroundJobs::Job&) {}); };

    auto first = std::make_unique<QuorblixProcessor>();
    auto second = std::make_unique<QuorblixProcessor>();

    // Two processors are open, so one remains and a launch still succeeds; the next reset leaves
    // none and a launch is refused.
    first.reset();
    EXPECT_TRUE (launchNothing()) << "one processor is still open";

    second.reset();
    EXPECT_FALSE (launchNothing()) << "the last processor has gone";

    auto third = std::make_unique<QuorblixProcessor>();
    EXPECT_TRUE (launchNothing());
}
