#pragma once

#include "services/BackgroundJobs.h"

#include <juce_core/juce_core.h>

// One request of a background job to a server named by a setting, with the checks every such
// request needs. A setting or a redirect can name any address, and the toolkit (through curl)
// would follow up to five redirects to anywhere, plain http included, re-sending the request's
// headers (an API key among them). So only https addresses are used, or plain http to this
// machine (127.0.0.1, ::1, localhost), and redirects are followed here, at most five, only to
// https on the same host (for an address on this machine, the same host and port).
//
// A server may also answer without end, or a few bytes at a time: no more than maxAnswerBytes of
// an answer is read, and a request that has a time limit ends when it runs out, wherever it
// waits.
namespace WebRequest
{
inline constexpr int maxRedirects = 5;

// Far above any real answer (an update list, a report's receipt).
inline constexpr size_t maxAnswerBytes = 1024 * 1024;

struct Request
{
    juce::String address;
    bool post = false;
    juce::String postData;     // sent as the body when post is true
    juce::String extraHeaders; // "Name: value" lines, each ended by CR LF
    int connectionTimeoutMs = 0;
    int requestLimitMs = 0; // the whole request: connecting, redirects, sending and the answer; 0: no limit
};

struct Response
{
    int status = 0;    // 0 when nothing answered, the address or a redirect was refused, the time ran out before an answer, or the job stopped
    juce::String body; // the whole answer, when a stream opened and the answer came whole
    juce::StringPairArray headers;
    bool cutOff = false; // an answer came but was longer than maxAnswerBytes, broke off or ran out of time: the body is empty
};

// https anywhere, or http to 127.0.0.1, ::1 or localhost.
bool isAllowedEndpoint (const juce::String& address);

// Whether a redirect from `endpoint` (an allowed endpoint) to `target` (absolute) may be
// followed: https on the endpoint's host, or for an endpoint on this machine the same host and
// port.
bool isAllowedRedirect (const juce::String& endpoint, const juce::String& target);

// A Location header's value made absolute against the address that answered with it.
juce::String resolveLocation (const juce::String& from, const juce::String& location);

// Sends the request for a background job, following allowed redirects by hand and registering
// each open stream with the job so that teardown can cancel it. A refused redirect ends the
// request with its own status and no body. Background thread; it starts one more, which watches
// the request's time limit, and ends it before returning.
Response send (BackgroundJobs::Job& job, const Request& request);
} // namespace WebRequest
