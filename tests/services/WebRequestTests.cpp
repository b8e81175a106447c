/*
 * Checks WebRequest in two layers. The WebRequestRules tests feed tables of addresses to its
 * static functions, with no server involved, to pin down which endpoints and redirects are allowed
 * and how a Location is resolved. The WebRequestSend tests run real requests as background jobs
 * against loopback servers with scripted answers, then compare the returned status and body with
 * what the server recorded. A test must script its server before it sends, and read results only
 * once the job has ended.
 */
#include "LoopbackHttpServer.h"
#include "ServiceTestSupport.h"
#include "services/WebRequest.h"

#include <atomic>

namespace
{
struct AddressCase
{
    const char* address;
    bool allowed;
};

struct RedirectCase
{
    const char* endpoint;
    const char* target;
    bool allowed;
};

struct LocationCase
{
    const char* from;
    const char* location;
    const char* resolved;
};

WebRequest::Request getOf (const juce::String& address)
{
    WebRequest::Request request;
    request.address = address;
    // Short enough for a failed connection to end a test soon; the test of the overall time limit
    // has to raise it.
    request.connectionTimeoutMs = 4000;
    return request;
}
} // namespace

TEST (WebRequestRules, EndpointsAreHttpsOrThisMachine)
{
    const AddressCase cases[] = {
        { "https://www.pelmarine.example/updates/plugins.json", true },
        { "HTTPS://www.pelmarine.example/", true },
        { "http://127.0.0.1:8080/updates/plugins.json", true },
        { "http://[::1]:8080/x", true },
        { "http://LocalHost/x", true },
        { "http://www.pelmarine.example/updates/plugins.json", false },
        { "http://127.0.0.1.evil.example/x", false },
        { "http://127.0.0.1@evil.example/x", false },
        { "http://evil.example/?next=127.0.0.1", false },
        { "http://127.0.0.1:99999/x", false },
        { "ftp://www.pelmarine.example/x", false },
        { "file:///tmp/plugins.json", false },
        { "https://", false },
        { "www.pelmarine.example/updates/plugins.json", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.address);
        EXPECT_EQ (WebRequest::isAllowedEndpoint (c.address), c.allowed);
    }
}

TEST (WebRequestRules, RedirectsStayOnTheHostOverHttps)
{
    const RedirectCase cases[] = {
        { "https://a.example/u", "https://a.example/v", true },
        { "https://a.example/u", "https://A.EXAMPLE/v?x=1", true },
        { "https://a.example/u", "http://a.example/v", false },
        { "https://a.example/u", "https://b.example/v", false },
        { "https://a.example/u", "https://a.example.b.example/v", false },
        { "https://a.example/u", "https://a.example@b.example/v", false },
        { "https://a.example/u", "http://127.0.0.1/v", false },
        { "http://127.0.0.1:5000/u", "http://127.0.0.1:5000/v", true },
        { "http://127.0.0.1:5000/u", "http://127.0.0.1:5001/v", false },
        { "http://127.0.0.1:5000/u", "http://localhost:5000/v", false },
        { "http://127.0.0.1:5000/u", "https://a.example/v", false },
        { "https://a.example/u", "", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.endpoint) + " -> " + c.target);
        EXPECT_EQ (WebRequest::isAllowedRedirect (c.endpoint, c.target), c.allowed);
    }
}

TEST (WebRequestRules, LocationsResolveAgainstTheAnsweringAddress)
{
    // A leading slash replaces the whole path, and "//" keeps only the scheme. A bare name
    // replaces the last path segment and drops the query, so "/x/y.json?q=1" with "z.json" gives
    // "/x/z.json". Surrounding blanks are trimmed, and an empty Location stays empty instead of
    // resolving to the page itself.
    const LocationCase cases[] = {
        { "https://a.example/x/y.json", "/z.json", "https://a.example/z.json" },
        { "https://a.example/x/y.json", "//b.example/z", "https://b.example/z" },
        { "https://a.example/x/y.json?q=1", "z.json", "https://a.example/x/z.json" },
        { "https://a.example/x/y.json", "https://c.example/", "https://c.example/" },
        { "http://127.0.0.1:5000/a", " /b ", "http://127.0.0.1:5000/b" },
        { "https://a.example/x", "", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.from) + " + " + c.location);
        EXPECT_EQ (WebRequest::resolveLocation (c.from, c.location), juce::String (c.resolved));
    }
}

class WebRequestSend : public ServicesTest
{
protected:
    // Runs one request as a background job does, and waits for it.
    static WebRequest::Response sendAsJob (const WebRequest::Request& request)
    {
        // The job writes to this local by reference, so it may be read only after waitForJobs()
        // has seen the job end.
        WebRequest::Response response;
        EXPECT_TRUE (BackgroundJobs::launch ([&] (BackgroundJobs::Job& job)
                                             { response = WebRequest::send (job, request); }));
        EXPECT_TRUE (waitForJobs());
        return response;
    }

    // GoogleTest builds a new fixture for each test, so scripted answers and request counts don't
    // carry over.
    LoopbackHttpServer server;
};

TEST_F (WebRequestSend, FollowsRedirectsOnTheSameHostAndPort)
{
    server.answerPath ("/a", LoopbackHttpServer::redirect (301, "/b"));
    // This hop gives a full address where the first gives only a path, so both forms of Location
    // are followed.
    server.answerPath ("/b", LoopbackHttpServer::redirect (307, server.getAddress ("/c")));
    server.answerPath ("/c", LoopbackHttpServer::answer (200, "done"));

    const auto response = sendAsJob (getOf (server.getAddress ("/a")));

    EXPECT_EQ (response.status, 200);
    EXPECT_EQ (response.body, "done");
    EXPECT_EQ (server.countRequests ("GET"), 3);
}

TEST_F (WebRequestSend, RefusedRedirectsEndWithTheirStatusAndReachNobody)
{
    LoopbackHttpServer other;
    other.answerAll (LoopbackHttpServer::answer (200, "planted"));

    const struct
    {
        const char* name;
        juce::String location;
    } cases[] = {
        { "another port", other.getAddress ("/updates/plugins.json") },
        { "plain http elsewhere", "http://example.invalid/updates/plugins.json" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        server.answerAll (LoopbackHttpServer::redirect (302, c.location));

        const auto response = sendAsJob (getOf (server.getAddress ("/updates/plugins.json")));

        // Keeping the 302 shows that the redirect was refused, not tried: a request that fails to
        // connect ends with status 0.
        EXPECT_EQ (response.status, 302);
        EXPECT_TRUE (response.body.isEmpty());
    }

    // Checked on the second server itself, since the response alone can't prove that no request
    // went out.
    EXPECT_EQ (other.getReceived().size(), 0u);
}

TEST_F (WebRequestSend, FollowsAtMostFiveRedirects)
{
    // Chains /0 to /1 and so on up to /5 to /6, which is six redirects, one more than may be
    // followed.
    for (int i = 0; i < 6; ++i)
        server.answerPath ("/" + juce::String (i), LoopbackHttpServer::redirect (302, "/" + juce::String (i + 1)));

    server.answerPath ("/6", LoopbackHttpServer::answer (200, "too far"));

    const auto response = sendAsJob (getOf (server.getAddress ("/0")));

    EXPECT_EQ (response.status, 302);
    // The first request plus five followed redirects fetch /0 to /5. The sixth redirect, answered
    // by /5, is returned as it is, and /6 is never asked for.
    EXPECT_EQ (server.countRequests ("GET"), 6);
}

TEST_F (WebRequestSend, PostsTheBodyAndHeadersAndReadsErrorAnswers)
{
    server.answerAll (LoopbackHttpServer::answer (500, "{\"error\":\"full\"}"));

    auto request = getOf (server.getAddress ("/wp-json/test"));
    request.post = true;
    request.postData = "{\"message\":\"hello\"}";
    request.extraHeaders = "Content-Type: application/json\r\nX-Test: 42\r\n";

    const auto response = sendAsJob (request);

    EXPECT_EQ (response.status, 500);
    // An error status still delivers its body, unlike a refused redirect, whose body is empty.
    EXPECT_EQ (response.body, "{\"error\":\"full\"}");

    const auto received = server.getReceived();
    // Asserted, not just expected, because the lines below index the first entry.
    ASSERT_EQ (received.size(), 1u);
    EXPECT_EQ (received[0].method, "POST");
    EXPECT_EQ (received[0].path, "/wp-json/test");
    EXPECT_EQ (received[0].headers["X-Test"], "42");
    EXPECT_EQ (received[0].headers["Content-Type"], "application/json");
    EXPECT_EQ (received[0].body, request.postData);
}

TEST_F (WebRequestSend, AnUnsafeOrUnansweredAddressIsStatusZero)
{
    // The endpoint rule refuses the first address; the second passes it but has nothing listening
    // on its port. Both end as 0, so the status doesn't tell them apart.
    const juce::String addresses[] = {
        "http://example.invalid/updates/plugins.json",
        "http://127.0.0.1:" + juce::String (LoopbackHttpServer::findClosedPort()) + "/updates/plugins.json",
    };

    for (const auto& address : addresses)
    {
        SCOPED_TRACE (address);
        EXPECT_EQ (sendAsJob (getOf (address)).status, 0);
    }
}

TEST_F (WebRequestSend, AnAnswerIsReadWholeOnlyUpToAMebibyte)
{
    constexpr auto cap = (juce::int64) WebRequest::maxAnswerBytes;
    constexpr juce::int64 hugeBytes = 400 * 1024 * 1024;
    // What the client may have taken before it hung up: the cap and the sockets' buffers.
    constexpr juce::int64 readAtMostBytes = 64 * 1024 * 1024;

    const struct
    {
        const char* name;
        juce::int64 bytes;
        bool whole;
    } cases[] = {
        { "exactly a mebibyte", cap, true },
        { "one byte more", cap + 1, false },
        { "400 MB", hugeBytes, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LoopbackHttpServer sizedServer;
        // The filler is a one-byte character, so the UTF-8 length of the body can be compared
        // directly with the bytes sent.
        sizedServer.answerAll (LoopbackHttpServer::sized (200, "{\"ok\":true}", c.bytes, ' '));

        const auto response = sendAsJob (getOf (sizedServer.getAddress ("/big")));

        EXPECT_EQ (response.status, 200);
        EXPECT_EQ (response.cutOff, ! c.whole);
        // A body over the cap is dropped entirely, not cut to its first mebibyte, so a caller
        // never gets half a document; cutOff tells this from an answer that was empty.
        EXPECT_EQ ((juce::int64) response.body.getNumBytesAsUTF8(), c.whole ? c.bytes : 0);
        // Has force in the 400 MB case: 419,430,400 bytes were on offer, so staying below
        // 67,108,864 means the client hung up early.
        EXPECT_LT (sizedServer.getBodyBytesSent(), readAtMostBytes);
    }
}

TEST_F (WebRequestSend, TheWholeRequestEndsWhenItsTimeIsUp)
{
    constexpr int limitMs = 1500;
    // Far below what the slow answers would take without the limit: a trickle of 50 KB at
    // 500 B/s, 100 s; a server that never answers, the connection's time-out of 20 s.
    constexpr double endedWithinMs = limitMs + 5000.0;

    const struct
    {
        const char* name;
        LoopbackHttpServer::Answer answer;
        // The trickling server has already sent its status line when time runs out, so 200 is
        // kept; the stalled one never sent any.
        int status;
    } cases[] = {
        { "a body trickling in", LoopbackHttpServer::trickled (200, "{\"ok\":true}", 50000, ' ', 500), 200 },
        { "no answer at all", LoopbackHttpServer::stalled(), 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LoopbackHttpServer slowServer;
        slowServer.answerAll (c.answer);
        auto request = getOf (slowServer.getAddress ("/slow"));
        // Must exceed the 6500 ms bound. With the 4000 ms from getOf, the stalled case could end
        // by connection time-out and pass without the request limit working.
        request.connectionTimeoutMs = 20000;
        request.requestLimitMs = limitMs;

        const auto started = juce::Time::getMillisecondCounterHiRes();
        const auto response = sendAsJob (request);
        const auto elapsedMs = juce::Time::getMillisecondCounterHiRes() - started;

        // The lower bound catches a request that failed early for another reason; 100 ms allows
        // for timer inaccuracy.
        EXPECT_GE (elapsedMs, limitMs - 100.0);
        EXPECT_LT (elapsedMs, endedWithinMs);
        EXPECT_EQ (response.status, c.status);
        EXPECT_TRUE (response.body.isEmpty());
    }
}

TEST_F (WebRequestSend, TeardownStillEndsATimedRequestAtOnce)
{
    constexpr double teardownLimitMs = 1000.0;
    // 50,000 bytes at 200 B/s take 250 s and the request limit is 60 s, so neither can end the
    // request within the one second allowed.
    server.answerAll (LoopbackHttpServer::trickled (200, "{}", 50000, ' ', 200));
    auto request = getOf (server.getAddress ("/slow"));
    request.requestLimitMs = 60000;
    // Written on the job's thread, hence atomic; -1 means that send() hasn't returned yet.
    std::atomic<int> status { -1 };

    ASSERT_TRUE (BackgroundJobs::launch ([&] (BackgroundJobs::Job& job)
                                         { status = WebRequest::send (job, request).status; }));
    // Waits until body bytes are flowing, so that the teardown interrupts a transfer and not a job
    // still starting.
    ASSERT_TRUE (pumpUntil ([this]
                            { return server.getBodyBytesSent() > 0; }));

    const auto started = juce::Time::getMillisecondCounterHiRes();
    BackgroundJobs::closeAndWait();

    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, teardownLimitMs);
    EXPECT_EQ (BackgroundJobs::getNumRunning(), 0);
    // A cancelled request reports 0 even though the 200 had been sent, whereas one that runs out
    // of time keeps its status.
    EXPECT_EQ (status, 0);
}
