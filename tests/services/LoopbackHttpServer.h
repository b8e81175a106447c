/*
 * Runs a one-thread HTTP server inside the test process. Construction binds a port and starts the
 * thread, which takes one connection at a time, reads the request, records it, looks up the
 * scripted answer and then replies or keeps the socket open. Tests set answers and read the
 * records from their own thread, so both sides share one mutex. Recording comes before the reply,
 * so a client that has its answer is already in the records. Connections are not reused: an
 * answered one gets a single reply and is closed.
 */
#pragma once

#include <juce_core/juce_core.h>

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

// A small HTTP/1.1 server on 127.0.0.1 for the services' tests: it answers every request with a
// scripted status, headers and body (per path, or one answer for all), records what it received,
// and can stall: take a request and never answer it, as a hung server would.
class LoopbackHttpServer : private juce::Thread
{
public:
    struct Answer
    {
        int status = 200;
        juce::String body;
        juce::StringPairArray headers;
        // Wins over the other fields: when set, none of them is sent.
        bool stall = false;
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

    void run() override
    {
        // Owns the stalled connections until the thread ends. Letting one go would close its
        // socket, and the client would see the connection end instead of hang.
        std::vector<std::unique_ptr<juce::StreamingSocket>> heldOpen;

        while (! threadShouldExit())
        {
            if (listener.waitUntilReady (true, pollMs) != 1)
                continue;

            std::unique_ptr<juce::StreamingSocket> client (listener.waitForNextConnection());

            if (client == nullptr)
                continue;

            Received request;

            // A request whose head never arrived whole leaves no record and gets no answer; its
            // socket closes as `client` goes out of scope.
            if (! readRequest (*client, request))
                continue;

            Answer reply;

            {
                // Held just for the record and the lookup. The answer is copied out, so tests are
                // not blocked while the reply is written.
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

            // Converted first because Content-Length counts UTF-8 bytes, not characters: "é" is 1
            // character but 2 bytes.
            const auto body = reply.body.toStdString();
            head << "Content-Length: " << (int) body.size() << "\r\nConnection: close\r\n\r\n";

            const auto headBytes = head.toStdString();
            client->write (headBytes.data(), (int) headBytes.size());

            if (! body.empty())
                client->write (body.data(), (int) body.size());

            client->close();
        }

        listener.close();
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
};
