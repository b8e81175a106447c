#include "services/WebRequest.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace WebRequest
{
namespace
{
constexpr int httpPort = 80;
constexpr int httpsPort = 443;
constexpr int maxPort = 65535;

struct AddressParts
{
    bool valid = false;
    juce::String scheme; // lower case
    juce::String host;   // lower case, an IPv6 address without its brackets
    int port = 0;
    juce::String origin; // scheme://authority as written
    juce::String path;   // from the first "/" after the authority, query and fragment removed
};

constexpr const char* schemeCharacters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+.-";

bool hasScheme (const juce::String& address)
{
    const auto schemeEnd = address.indexOf ("://");
    return schemeEnd > 0 && address.substring (0, schemeEnd).containsOnly (schemeCharacters);
}

AddressParts splitAddress (const juce::String& address)
{
    AddressParts parts;

    if (! hasScheme (address))
        return parts;

    const auto schemeEnd = address.indexOf ("://");
    parts.scheme = address.substring (0, schemeEnd).toLowerCase();

    const auto authorityStart = schemeEnd + 3;
    auto authorityEnd = address.indexOfAnyOf ("/?#", authorityStart);

    if (authorityEnd < 0)
        authorityEnd = address.length();

    parts.origin = address.substring (0, authorityEnd);
    const auto rest = address.substring (authorityEnd);
    parts.path = rest.startsWithChar ('/') ? rest.upToFirstOccurrenceOf ("?", false, false).upToFirstOccurrenceOf ("#", false, false)
                                           : juce::String ("/");

    // Whatever precedes the last "@" is user information, not the host.
    auto hostAndPort = address.substring (authorityStart, authorityEnd).fromLastOccurrenceOf ("@", false, false);
    juce::String portText;

    if (hostAndPort.startsWithChar ('['))
    {
        // An IPv6 address contains colons, so the port is looked for only after the closing
        // bracket: "[::1]:8080" gives "::1" and "8080".
        const auto close = hostAndPort.indexOfChar (']');

        if (close < 0)
            return parts;

        parts.host = hostAndPort.substring (1, close);
        const auto afterHost = hostAndPort.substring (close + 1);

        if (afterHost.isNotEmpty() && ! afterHost.startsWithChar (':'))
            return parts;

        portText = afterHost.substring (1);
    }
    else
    {
        parts.host = hostAndPort.upToFirstOccurrenceOf (":", false, false);
        portText = hostAndPort.fromFirstOccurrenceOf (":", false, false);
    }

    parts.host = parts.host.toLowerCase();

    if (parts.host.isEmpty())
        return parts;

    // Also taken for a bare trailing colon, as in "host:".
    if (portText.isEmpty())
    {
        parts.port = parts.scheme == "https" ? httpsPort : httpPort;
    }
    else
    {
        // At most five digits keeps the number within 99999, so the conversion cannot overflow and
        // the range test below sees the true value.
        if (! portText.containsOnly ("0123456789") || portText.length() > 5)
            return parts;

        parts.port = portText.getIntValue();

        if (parts.port < 1 || parts.port > maxPort)
            return parts;
    }

    parts.valid = true;
    return parts;
}

bool isThisMachine (const juce::String& host)
{
    return host == "127.0.0.1" || host == "::1" || host == "localhost";
}

bool isRedirectStatus (int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

constexpr int readChunkBytes = 8192;

// The toolkit's connection time-out bounds only the wait for a connection and a stalled
// transfer, not a server that keeps trickling: the request's own limit is kept by a watcher
// thread that cancels the stream in hand when the time is up, wherever the request waits
// (connecting, sending the body, reading the answer).
class RequestClock
{
public:
    explicit RequestClock (int limitMs)
    {
        if (limitMs <= 0)
        {
            started = true;
            return;
        }

        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (limitMs);

        try
        {
            watcher = std::thread ([this, end]
                                   { watchUntil (end); });
            started = true;
        }
        catch (const std::system_error&)
        {
        }
    }

    ~RequestClock()
    {
        {
            const std::lock_guard<std::mutex> lock (clockLock);
            finished = true;
        }

        wake.notify_all();

        if (watcher.joinable())
            watcher.join();
    }

    // False when the watcher could not start: the request is not made without its limit.
    bool isRunning() const { return started; }

    bool hasRunOut() const
    {
        const std::lock_guard<std::mutex> lock (clockLock);
        return runOut;
    }

    // The stream the request waits on now, or nullptr once it is done with it.
    void setStream (juce::WebInputStream* stream)
    {
        const std::lock_guard<std::mutex> lock (clockLock);
        current = stream;

        if (runOut && current != nullptr)
            current->cancel();
    }

private:
    void watchUntil (std::chrono::steady_clock::time_point end)
    {
        std::unique_lock<std::mutex> lock (clockLock);

        if (wake.wait_until (lock, end, [this]
                             { return finished; }))
            return;

        runOut = true;

        if (current != nullptr)
            current->cancel();
    }

    mutable std::mutex clockLock;
    std::condition_variable wake;
    juce::WebInputStream* current = nullptr;
    bool finished = false;
    bool runOut = false;
    bool started = false;
    std::thread watcher;
};

// Names a stream to the clock for as long as it lives.
class ClockWatch
{
public:
    ClockWatch (RequestClock& clockToUse, juce::WebInputStream& stream) : clock (clockToUse) { clock.setStream (&stream); }
    ~ClockWatch() { clock.setStream (nullptr); }

private:
    RequestClock& clock;

    JUCE_DECLARE_NON_COPYABLE (ClockWatch)
};

// The answer up to its end, never more than maxAnswerBytes of it. False when it is longer, or
// when the stream broke off (cancelled, out of time, or the connection failed) before its end.
bool readWholeAnswer (juce::WebInputStream& stream, juce::String& body)
{
    juce::MemoryOutputStream answer;
    char buffer[readChunkBytes];

    for (;;)
    {
        const auto room = maxAnswerBytes + 1 - answer.getDataSize();
        const auto got = stream.read (buffer, (int) juce::jmin ((size_t) readChunkBytes, room));

        if (got <= 0)
            break;

        answer.write (buffer, (size_t) got);

        if (answer.getDataSize() > maxAnswerBytes)
            return false;
    }

    if (stream.isError())
        return false;

    body = answer.toUTF8();
    return true;
}
} // namespace

bool isAllowedEndpoint (const juce::String& address)
{
    const auto parts = splitAddress (address);
    return parts.valid && (parts.scheme == "https" || (parts.scheme == "http" && isThisMachine (parts.host)));
}

bool isAllowedRedirect (const juce::String& endpoint, const juce::String& target)
{
    const auto from = splitAddress (endpoint);
    const auto to = splitAddress (target);

    if (! from.valid || ! to.valid || ! isAllowedEndpoint (endpoint) || ! isAllowedEndpoint (target))
        return false;

    // On one machine another port can be another program, so the port must match as well:
    // localhost:8080 may not redirect to localhost:9000.
    if (isThisMachine (from.host))
        return to.host == from.host && to.port == from.port;

    return to.scheme == "https" && to.host == from.host;
}

juce::String resolveLocation (const juce::String& from, const juce::String& location)
{
    const auto target = location.trim();
    const auto base = splitAddress (from);

    if (target.isEmpty() || ! base.valid)
        return {};

    if (hasScheme (target))
        return target;

    if (target.startsWith ("//"))
        return base.scheme + ":" + target;

    if (target.startsWithChar ('/'))
        return base.origin + target;

    return base.origin + base.path.upToLastOccurrenceOf ("/", true, false) + target;
}

Response send (BackgroundJobs::Job& job, const Request& request)
{
    if (! isAllowedEndpoint (request.address))
        return {};

    RequestClock clock (request.requestLimitMs);

    if (! clock.isRunning())
        return {};

    auto address = request.address;

    for (int redirects = 0;; ++redirects)
    {
        if (job.shouldStop() || clock.hasRunOut())
            return {};

        auto url = juce::URL (address);

        if (request.post)
            url = url.withPOSTData (request.postData);

        juce::WebInputStream stream (url, request.post);
        stream.withExtraHeaders (request.extraHeaders)
            .withConnectionTimeout (request.connectionTimeoutMs)
            .withNumRedirectsToFollow (0);

        const BackgroundJobs::StreamWatch watch (job, stream);
        const ClockWatch timing (clock, stream);

        if (! stream.connect (nullptr))
            return {};

        Response response;
        response.status = juce::jmax (0, stream.getStatusCode());
        response.headers = stream.getResponseHeaders();

        // The toolkit's curl reader loses the answer's first header line, so a Location sent
        // first of all is not seen and the redirect ends the request (servers send Date or
        // Server first).
        if (isRedirectStatus (response.status))
        {
            const auto target = resolveLocation (address, response.headers["Location"]);

            if (redirects >= maxRedirects || ! isAllowedRedirect (request.address, target))
                return response;

            address = target;
            continue;
        }

        if (! readWholeAnswer (stream, response.body))
        {
            if (job.shouldStop())
                return {};

            response.cutOff = true;
        }

        return response;
    }
}
} // namespace WebRequest
