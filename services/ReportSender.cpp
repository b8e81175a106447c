/*
 * Sends a problem report from a background job and brings the outcome back to the message thread.
 * makeReportJob gathers what the send needs into one ReportJob, and startProblemReport launches
 * sendProblemReport with a copy of it. The answer passes through readReportAnswer and keepUnsent
 * before showReportResult logs it. When the launch fails, the last steps run on the calling thread
 * instead.
 */
#include "services/ReportSender.h"

#include "processor/LogWriter.h"
#include "services/AnswerText.h"
#include "services/JsonText.h"
#include "services/ReportCard.h"
#include "services/ServiceSettings.h"
#include "services/UnsentReport.h"
#include "services/WebRequest.h"

namespace
{
constexpr int acceptedStatus = 200;

// Far above any number or error text a store sends.
constexpr int maxReportIdChars = 64;
constexpr int maxErrorChars = 200;

// Completes a result on both the launched and the failed path: the card is attached whether or not
// the report was accepted. An empty savedPath after a failed send means that no file was kept.
ReportResult keepUnsent (const ReportJob& report, ReportResult result)
{
    if (! result.sent)
    {
        const auto saved = UnsentReport::save (report.document, report.productName, report.saveFolders, juce::Time::getCurrentTime());

        if (saved != juce::File())
            result.savedPath = saved.getFullPathName();
    }

    result.card = report.card;
    return result;
}
} // namespace

ReportJob makeReportJob (const juce::String& document, const juce::String& productName, juce::Component& card)
{
    ReportJob report;
    report.document = document;
    report.productName = productName;
    // endpointPath starts with a slash, so a setting that ends in "/" would otherwise give
    // "//wp-json".
    report.endpoint = ServiceSettings::getReportServer().trimCharactersAtEnd ("/") + ReportSender::endpointPath;
    report.apiKey = ServiceSettings::getReportKey();
    report.saveFolders.add (juce::File::getSpecialLocation (juce::File::userDesktopDirectory));

    const auto logFile = LogWriter::getLogFile();

    if (logFile != juce::File())
        report.saveFolders.add (logFile.getParentDirectory());

    report.card = &card;
    return report;
}

ReportResult readReportAnswer (int status, const juce::String& body)
{
    ReportResult result;
    result.status = status;
    const auto answer = JsonText::parse (body);
    const auto ok = answer.getProperty ("ok", false);
    // Accepted only with status 200 and a JSON true: "ok": 1 or "ok": "true" counts as not sent. A
    // body that doesn't parse gives the default, false.
    result.sent = status == acceptedStatus && ok.isBool() && static_cast<bool> (ok);
    result.reportId = AnswerText::clean (answer.getProperty ("id", {}).toString(), maxReportIdChars);

    if (status == 0)
    {
        result.error = "no connection to the Pelmarine store";
    }
    else
    {
        result.error = AnswerText::clean (answer.getProperty ("error", {}).toString(), maxErrorChars);

        // Tested after cleaning, so an error made only of control characters also falls back:
        // status 500 then reads "the store answered 500".
        if (result.error.isEmpty())
            result.error = "the store answered " + juce::String (status);
    }

    return result;
}

void sendProblemReport (BackgroundJobs::Job& job, const ReportJob& report)
{
    ReportResult answer;

    // A key that isn't well formed, or a server that isn't safe to use, means this build has no
    // report service: nothing is sent anywhere, and the user is told so rather than blamed on
    // the connection.
    if (! ServiceSettings::isWellFormedReportKey (report.apiKey) || ! WebRequest::isAllowedEndpoint (report.endpoint))
    {
        // sent stays false and status 0, so keepUnsent still saves the report.
        answer.error = ReportSender::notSetUpError;
    }
    else
    {
        WebRequest::Request request;
        request.address = report.endpoint;
        request.post = true;
        request.postData = report.document;
        request.extraHeaders = "Content-Type: application/json\r\nX-Pelmarine-Key: " + report.apiKey + "\r\n";
        request.connectionTimeoutMs = ReportSender::connectionTimeoutMs;
        request.requestLimitMs = ReportSender::requestLimitMs;
        const auto response = WebRequest::send (job, request);
        answer = readReportAnswer (response.status, response.body);
    }

    // Kept also when teardown stopped the send: what the user wrote outlives the instance.
    const auto result = keepUnsent (report, answer);
    BackgroundJobs::postToMessageThread (job, [result]
                                         { showReportResult (result); });
}

void startProblemReport (ReportJob report)
{
    // Captures a copy, so report is still whole for keepUnsent when the launch fails.
    auto onThread = [report] (BackgroundJobs::Job& job)
    { sendProblemReport (job, report); };

    if (! BackgroundJobs::launch (std::move (onThread)))
        showReportResult (keepUnsent (report, readReportAnswer (0, {})));
}

void showReportResult (const ReportResult& result)
{
    if (result.sent)
        LogWriter::writeLogLine ("Report sent (" + result.reportId + ")");
    else
        LogWriter::writeLogLine ("Report not sent (status " + juce::String (result.status) + ")" + (result.savedPath.isNotEmpty() ? ", saved as a file" : ""));

    // The pointer is null once the card is deleted; the outcome has been logged by then.
    if (auto* card = dynamic_cast<ReportCard*> (result.card.getComponent()))
        card->showResult (result);
}
