#pragma once

#include <juce_core/juce_core.h>

#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

// A small HTTP/1.1 server on 127.0.0.1 for the services' tests: it answers every request with a
// scripted status, headers and body (per path, or one answer for all), records what it received,
// and can stall: take a request and never answer it, as a hung server would. A body can also be
// far larger than memory (made as it is sent) or trickle out a few bytes a second. It serves at
// most maxConnections connections and spends at most maxAnswerMs on one answer, and it stops
// when it is destroyed.
class LoopbackHttpServer : private juce::Thread
{
public:
    static constexpr int maxConnections = 1000;
    static constexpr int maxAnswerMs = 120000;

    struct Answer
    {
        int status = 200;
        juce::String body;
        juce::StringPairArray headers;
        bool stall = false;
        juce::int64 bodyBytes = -1;    // when not negative: the body's length, `body` followed by `fill`
        char fill = ' ';               // the byte that pads the body out to bodyBytes
        int trickleBytesPerSecond = 0; // when positive: the body goes out no faster
    };

    struct Received
    {
        juce::String method;
        juce::String path;
        juce::StringPairArray headers;
        juce::String body;
    };

    LoopbackHttpServer() : juce::Thread ("Loopback HTTP server")
    {
        // Port 0 lets the system pick a free port, which getPort reads back. Binding before the
        // thread starts makes the address usable as soon as the constructor returns; an early
        // connection waits in the listen queue.
        listening = listener.createListener (0, "127.0.0.1");
        startThread();
    }

    ~LoopbackHttpServer() override
    {
        // Must happen here and not be left to the base class: the thread uses the listener, the
        // mutex and the answers, which are destroyed before the juce::Thread base. The loop waits
        // in 20 ms polls, so it normally ends well within the 4000 ms allowed.
        signalThreadShouldExit();
        stopThread (stopTimeoutMs);
    }

    bool isListening() const { return listening; }
    int getPort() const { return listener.getBoundPort(); }

    // `path` brings its own leading slash; an empty one gives just scheme, host and port.
    juce::String getAddress (const juce::String& path) const
    {
        return "http://127.0.0.1:" + juce::String (getPort()) + path;
    }

    static Answer answer (int status, const juce::String& body = {})
    {
        Answer a;
        a.status = status;
        a.body = body;
        return a;
    }

    static Answer redirect (int status, const juce::String& location)
    {
        auto a = answer (status);
        a.headers.set ("Location", location);
        return a;
    }

    static Answer stalled()
    {
        Answer a;
        a.stall = true;
        return a;
    }

    // `start`, then `fill` up to totalBytes in all; never held in memory whole.
    static Answer sized (int status, const juce::String& start, juce::int64 totalBytes, char fill)
    {
        auto a = answer (status, start);
        a.bodyBytes = totalBytes;
        a.fill = fill;
        return a;
    }

    // The body at bytesPerSecond, padded with `fill` to totalBytes.
    static Answer trickled (int status, const juce::String& start, juce::int64 totalBytes, char fill, int bytesPerSecond)
    {
        auto a = sized (status, start, totalBytes, fill);
        a.trickleBytesPerSecond = bytesPerSecond;
        return a;
    }

    // The answer for every path that has none of its own.
    void answerAll (const Answer& a)
    {
        const std::lock_guard<std::mutex> lock (stateLock);
        defaultAnswer = a;
    }

    // Compared with the whole request target, query included, so an answer for "/a" is not used
    // for "/a?x=1". Setting a path again replaces its answer.
    void answerPath (const juce::String& path, const Answer& a)
    {
        const std::lock_guard<std::mutex> lock (stateLock);
        pathAnswers[path] = a;
    }

    // Returns a copy, so the caller can walk it while the server thread adds more.
    std::vector<Received> getReceived() const
    {
        const std::lock_guard<std::mutex> lock (stateLock);
        return received;
    }

    int countRequests (const juce::String& method) const
    {
        const std::lock_guard<std::mutex> lock (stateLock);
        int count = 0;

        for (const auto& r : received)
            if (r.method == method)
                ++count;

        return count;
    }

    // The body bytes sent so far, over all answers: how far a client read before it hung up.
    juce::int64 getBodyBytesSent() const { return bodyBytesSent.load(); }

    // A port on 127.0.0.1 where, a moment ago, a listener was bound and closed again.
    static int findClosedPort()
    {
        juce::StreamingSocket probe;
        probe.createListener (0, "127.0.0.1");
        const auto port = probe.getBoundPort();
        probe.close();
        return port;
    }

private:
    static constexpr int stopTimeoutMs = 4000;
    static constexpr int pollMs = 20;
    static constexpr int requestTimeoutMs = 3000;
    static constexpr size_t sendChunkBytes = 65536;

    void run() override
    {
        std::vector<std::unique_ptr<juce::StreamingSocket>> heldOpen;

        for (int served = 0; served < maxConnections && ! threadShouldExit();)
        {
            if (listener.waitUntilReady (true, pollMs) != 1)
                continue;

            std::unique_ptr<juce::StreamingSocket> client (listener.waitForNextConnection());

            if (client == nullptr)
                continue;

            ++served;

            Received request;

            if (! readRequest (*client, request))
                continue;

            Answer reply;

            {
                const std::lock_guard<std::mutex> lock (stateLock);
                received.push_back (request);
                const auto found = pathAnswers.find (request.path);
                reply = found != pathAnswers.end() ? found->second : defaultAnswer;
            }

            if (reply.stall)
            {
                heldOpen.push_back (std::move (client));
                continue;
            }

            juce::String head;
            // A Server line first, as real servers send: the toolkit's curl reader loses the
            // first header line of an answer.
            head << "HTTP/1.1 " << reply.status << " Scripted\r\nServer: loopback\r\n";

            for (const auto& name : reply.headers.getAllKeys())
                head << name << ": " << reply.headers[name] << "\r\n";

            const auto body = reply.body.toStdString();
            const auto length = reply.bodyBytes >= 0 ? reply.bodyBytes : (juce::int64) body.size();
            head << "Content-Length: " << length << "\r\nConnection: close\r\n\r\n";

            const auto headBytes = head.toStdString();

            if (sendAll (*client, headBytes.data(), headBytes.size()))
                sendBody (*client, reply, body, length);

            client->close();
        }

        listener.close();
    }

    // Sends without blocking and without SIGPIPE (a client that hangs up early is a case under
    // test): 0 while the socket takes nothing, -1 once the client has gone.
    static int sendSome (juce::StreamingSocket& client, const char* data, size_t size)
    {
        if (client.waitUntilReady (false, pollMs) != 1)
            return 0;

        const auto sent = ::send (client.getRawSocketHandle(), data, size, MSG_NOSIGNAL | MSG_DONTWAIT);

        if (sent < 0)
            return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? 0 : -1;

        return (int) sent;
    }

    bool sendAll (juce::StreamingSocket& client, const char* data, size_t size)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) maxAnswerMs;

        while (size > 0 && ! threadShouldExit() && juce::Time::getMillisecondCounter() < deadline)
        {
            const auto sent = sendSome (client, data, size);

            if (sent < 0)
                return false;

            data += sent;
            size -= (size_t) sent;
        }

        return size == 0;
    }

    // The body, made a chunk at a time from its start and its fill, at the answer's pace.
    void sendBody (juce::StreamingSocket& client, const Answer& reply, const std::string& start, juce::int64 length)
    {
        const auto started = juce::Time::getMillisecondCounter();
        const std::string fillChunk (sendChunkBytes, reply.fill);
        std::string chunk;
        juce::int64 sent = 0;

        while (sent < length && ! threadShouldExit())
        {
            const auto elapsedMs = (juce::int64) (juce::Time::getMillisecondCounter() - started);

            if (elapsedMs > maxAnswerMs)
                return;

            auto allowed = juce::jmin ((juce::int64) sendChunkBytes, length - sent);

            if (reply.trickleBytesPerSecond > 0)
                allowed = juce::jmin (allowed, elapsedMs * reply.trickleBytesPerSecond / 1000 - sent);

            if (allowed <= 0)
            {
                juce::Thread::sleep (pollMs);
                continue;
            }

            const char* data = fillChunk.data();

            if (sent < (juce::int64) start.size())
            {
                const auto fromStart = juce::jmin (allowed, (juce::int64) start.size() - sent);
                chunk.assign (start, (size_t) sent, (size_t) fromStart);
                chunk.append ((size_t) (allowed - fromStart), reply.fill);
                data = chunk.data();
            }

            const auto got = sendSome (client, data, (size_t) allowed);

            if (got < 0)
                return;

            sent += got;
            bodyBytesSent += got;
        }
    }

    // Reads one request: the request line, the headers and a Content-Length body. Answers an
    // "Expect: 100-continue" at once, so a client posting a large body does not wait for it.
    bool readRequest (juce::StreamingSocket& client, Received& request)
    {
        std::string data;
        size_t headEnd = std::string::npos;
        size_t bodyLength = 0;
        bool continued = false;
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) requestTimeoutMs;

        while (! threadShouldExit() && juce::Time::getMillisecondCounter() < deadline)
        {
            // Complete once the head, the 4 bytes that end it and the announced body are in: a
            // head ending at 100 with a Content-Length of 20 needs 124 bytes.
            if (headEnd != std::string::npos && data.size() >= headEnd + 4 + bodyLength)
                break;

            if (client.waitUntilReady (true, pollMs) != 1)
                continue;

            char buffer[4096];
            const auto got = client.read (buffer, (int) sizeof (buffer), false);

            if (got <= 0)
                return false;

            data.append (buffer, (size_t) got);

            // Searches the whole of `data`, not just the new piece, so a blank line split between
            // two reads is still found.
            if (headEnd == std::string::npos && (headEnd = data.find ("\r\n\r\n")) != std::string::npos)
            {
                parseHead (juce::String::fromUTF8 (data.data(), (int) headEnd), request);
                // A missing or negative length counts as 0, so such a request is complete as soon
                // as its head is.
                bodyLength = (size_t) juce::jmax (0, request.headers["Content-Length"].getIntValue());

                if (! continued && request.headers["Expect"].equalsIgnoreCase ("100-continue"))
                {
                    continued = true;
                    const char* goOn = "HTTP/1.1 100 Continue\r\n\r\n";
                    client.write (goOn, (int) strlen (goOn));
                }
            }
        }

        // Running out of time within the body is no failure: the request is kept with the bytes
        // that came.
        if (headEnd == std::string::npos)
            return false;

        request.body = juce::String::fromUTF8 (data.data() + headEnd + 4, (int) juce::jmin (bodyLength, data.size() - headEnd - 4));
        return true;
    }

    static void parseHead (const juce::String& head, Received& request)
    {
        const auto lines = juce::StringArray::fromLines (head);
        const auto requestLine = juce::StringArray::fromTokens (lines[0], " ", "");
        request.method = requestLine[0];
        request.path = requestLine[1];

        for (int i = 1; i < lines.size(); ++i)
            request.headers.set (lines[i].upToFirstOccurrenceOf (":", false, false).trim(),
                                 lines[i].fromFirstOccurrenceOf (":", false, false).trim());
    }

    juce::StreamingSocket listener;
    bool listening = false;
    mutable std::mutex stateLock;
    Answer defaultAnswer;
    std::map<juce::String, Answer> pathAnswers;
    std::vector<Received> received;
    std::atomic<juce::int64> bodyBytesSent { 0 };
};
