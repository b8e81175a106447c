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

// The sent flag, report number and error text of an answer.
ReportResult readReportAnswer (int status, const juce::String& body);

// Sends the report (nothing at all when the endpoint or the key is not safe to use), keeps it as
// a file when it is not accepted, and posts the result to showReportResult unless the jobs are
// being torn down. Background thread.
void sendProblemReport (BackgroundJobs::Job& job, const ReportJob& report);

// Starts the send as a background job. When no job can start, the report is kept as a file at
// once and the not-sent result is shown now (status 0). Message thread.
void startProblemReport (ReportJob report);

// Logs the outcome and shows it on the card if the card still exists. Message thread.
void showReportResult (const ReportResult& result);
