#pragma once

#include "services/BackgroundJobs.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Sending a problem report: the request to the report endpoint, reading its answer, and keeping
// the report as a file when it isn't accepted. The send runs as a background job; its result goes
// back to the message thread, where it reaches the card only if the card still exists.
namespace ReportSender
{
inline constexpr const char* endpointPath = "/wp-json/pelmarine/v1/plugin-report";
inline constexpr int connectionTimeoutMs = 20000;

// The whole send: the document can be a mebibyte, sent to a slow line.
inline constexpr int requestLimitMs = 120000;

// The error shown when the build has no usable report key or server, so nothing is sent.
inline constexpr const char* notSetUpError = "the report service isn't set up in this build";
} // namespace ReportSender

// Everything the sending thread needs, taken on the message thread at Send. The API key lives
// only here, in memory.
struct ReportJob
{
    juce::String document;
    juce::String productName;
    juce::String endpoint;
    juce::String apiKey;
    juce::Array<juce::File> saveFolders; // where an unsent report is kept, in order of preference
    juce::Component::SafePointer<juce::Component> card;
};

struct ReportResult
{
    bool sent = false;
    juce::String reportId;
    juce::String error;
    int status = 0; // 0 when nothing answered
    juce::String savedPath;
    juce::Component::SafePointer<juce::Component> card;
};

// Takes the settings and folders for a report about to be sent.
ReportJob makeReportJob (const juce::String& document, const juce::String& productName, juce::Component& card);

// The sent flag, report number and error text of an answer; the number and the error as they
// may be logged and shown (no control characters, a length limit).
ReportResult readReportAnswer (int status, const juce::String& body);

// Sends the report (nothing at all when the endpoint or the key is not safe to use), keeps it as
// a file when it is not accepted, and posts the result to showReportResult. When teardown stops
// the send, the report is still kept as a file but nothing is posted: the card is going with
// its instance. Background thread.
void sendProblemReport (BackgroundJobs::Job& job, const ReportJob& report);

// Starts the send as a background job. When no job can start, the report is kept as a file at
// once and the not-sent result is shown now (status 0). Message thread.
void startProblemReport (ReportJob report);

// Logs the outcome and shows it on the card if the card still exists. Message thread.
void showReportResult (const ReportResult& result);
