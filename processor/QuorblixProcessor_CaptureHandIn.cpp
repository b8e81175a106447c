#include "engine/CaptureLineUp.h"
#include "engine/HitDetection.h"
#include "processor/BufferPeak.h"
#include "processor/CapturesFolder.h"
#include "processor/LogWriter.h"
#include "processor/LoopFiles.h"
#include "processor/ParameterIds.h"
#include "processor/QuorblixProcessor.h"
#include "processor/WavWriter.h"

#include <cmath>

namespace
{
constexpr float lineUpSensitivity = 50.0f;
constexpr int drumHitsToTrustShift = 2;
constexpr float lowestTrackDelayMs = -100.0f;
constexpr float highestTrackDelayMs = 500.0f;
constexpr double silentLevelDb = -120.0;

// Where a hit's attack is looked for: the level before it and the peak just after it.
constexpr double preAttackFromSeconds = 0.006;
constexpr double preAttackToSeconds = 0.002;
constexpr double postAttackSeconds = 0.015;
constexpr float attackRise = 1.3f; // a hit whose peak rises less than this has no attack to find

// "Capture 2026-03-01 10.05.00 120 BPM", without the extension.
juce::String captureFileStem (double tempo)
{
    // Ties go to the even tempo, as the default rounding mode does.
    const auto bpm = static_cast<long long> (std::nearbyint (tempo));
    return "Capture " + juce::Time::getCurrentTime().formatted ("%Y-%m-%d %H.%M.%S") + " " + juce::String (bpm) + " BPM";
}

// The shifted cut still holds the kicks, snares or hats that a drum track lines up by; a shift
// found on anything else is not trusted.
bool holdsDrumHits (const juce::AudioBuffer<float>& audio, double rate)
{
    const auto mono = makeMonoMix (audio);
    const auto hits = detectHits (mono, rate, lineUpSensitivity);
    const auto kinds = classifyHits (mono, rate, hits);
    int drumHits = 0;

    for (const auto kind : kinds)
        drumHits += kind >= HitKind::kick && kind <= HitKind::hat ? 1 : 0;

    return drumHits >= drumHitsToTrustShift;
}

double peakDecibels (const juce::AudioBuffer<float>& audio)
{
    float peak = 0.0f;

    for (int channel = 0; channel < audio.getNumChannels(); ++channel)
        peak = std::max (peak, audio.getMagnitude (channel, 0, audio.getNumSamples()));

    return peak > 0.0f ? std::max (silentLevelDb, 20.0 * std::log10 (static_cast<double> (peak))) : silentLevelDb;
}
} // namespace

bool QuorblixProcessor::handInCapture()
{
    CapturedClip clip;

    if (! captureHistory.collectClip (clip))
        return false;

    // Only the clip of the request still wanted may replace the loop: one asked for before a
    // stop, a new request, a loop choice or a restore is dropped.
    if (wantedSerial != 0 && clip.serial == wantedSerial)
        handleCaptureGrab (clip);

    return true;
}

void QuorblixProcessor::handleCaptureGrab (const CapturedClip& clip)
{
    grabPending = false;
    wantedSerial = 0;

    const auto& plan = clip.plan;
    LogWriter::writeLogLine (LogWriter::formatLogText (
        "CAPTURE grab: asked %d bars; song %s at beat %.2f, bar line %.2f (%.0f-beat bars), %.2f BPM; %.1f s played since start/jump; DELAY %d samples",
        plan.barsAsked, plan.playing ? "playing" : "stopped", plan.expectedBeat, plan.barLine, plan.beatsPerBar, plan.tempo,
        plan.secondsPlayed, plan.trackDelay));

    if (clip.message.isNotEmpty())
    {
        LogWriter::writeLogLine ("CAPTURE failed: " + clip.message);
        endCaptureAttempt (clip.message);
        return;
    }

    const auto rate = clip.sampleRate;
    auto shift = alignCapture (clip);

    if (shift != 0 && ! holdsDrumHits (extractClipAudio (clip, shift), rate))
        shift = 0;

    const auto saved = extractClipAudio (clip, shift);

    // Another instance capturing at the same bar line picks the same name: the file is created
    // under the next free number rather than over that instance's capture.
    juce::File file;

    if (CapturesFolder::createCapturesFolder())
        file = writeWavFileUnderFreeName (CapturesFolder::getCapturesFolder(), captureFileStem (clip.tempo), saved, rate);

    if (file == juce::File())
    {
        endRecordingOnFailure ("Can't save the capture");
        return;
    }

    juce::String error;
    auto captured = LoopFiles::loadLoopFile (file, error);

    if (captured == nullptr)
    {
        endRecordingOnFailure (error);
        return;
    }

    // The delay is learnt only from a capture that became the loop.
    if (shift != 0)
    {
        const auto delayMs = getRawValue (ParameterIds::trackDelay) + static_cast<float> (shift * 1000.0 / rate);
        setParameterValue (ParameterIds::trackDelay, juce::jlimit (lowestTrackDelayMs, highestTrackDelayMs, delayMs));
    }

    captured->beats = clip.grabBeats;
    captured->detectedBeats = clip.grabBeats;
    statusText = {};

    const bool wasArmed = isRecording();
    stopRecordingQuietly();

    // Bars of the song's own time signature: 3/4 and 7/8 bars hold fewer beats than four.
    const auto grabBars = plan.beatsPerBar > 0.0 ? static_cast<int> (std::lround (clip.grabBeats / plan.beatsPerBar)) : clip.grabBeats / 4;

    if (wasArmed)
        LogWriter::logMove ((liteEdition ? "THRU off: " : "Recording done: ") + juce::String (grabBars)
                            + (grabBars == 1 ? " bar" : " bars") + " recorded, a new pattern");

    if (liteEdition)
    {
        rollChaosDice (true);
        ++liteGrabCount;
    }

    keepOff();
    applyLoopKind (classifyLoop (*captured).percussion);
    missingLoopKept = false;
    installLoop (std::move (captured), {});

    LogWriter::writeLogLine (LogWriter::formatLogText ("CAPTURE done: %d beats, lineup moved %.1f ms, DELAY now %.1f ms, level %.1f dB, saved ",
                                                       clip.grabBeats, shift * 1000.0 / rate,
                                                       static_cast<double> (getRawValue (ParameterIds::trackDelay)), peakDecibels (saved))
                             + file.getFileName());
    logLoopLoaded ("Loaded capture");
}

void QuorblixProcessor::endRecordingOnFailure (const juce::String& status)
{
    // Recording on would only fail again, bar after bar, on a folder that takes no file: the
    // recording ends here and waits for the user's next press.
    LogWriter::writeLogLine ("CAPTURE failed: " + status);
    stopRecordingQuietly();
    statusText = status;
    bumpChangeCounter();
}

int QuorblixProcessor::alignCapture (const CapturedClip& clip) const
{
    const auto& audio = clip.audio;
    const auto rate = clip.sampleRate;
    const int total = audio.getNumSamples();

    if (total == 0 || ! (rate > 0.0))
        return 0;

    auto hits = detectHits (makeMonoMix (audio), rate, lineUpSensitivity);

    // The detector always reports the clip's first sample; that is no hit.
    if (! hits.empty() && hits.front() == 0)
        hits.erase (hits.begin());

    const int preFrom = static_cast<int> (preAttackFromSeconds * rate);
    const int preTo = static_cast<int> (preAttackToSeconds * rate);
    const int post = static_cast<int> (postAttackSeconds * rate);
    std::vector<float> levels;
    levels.reserve (hits.size());

    const auto peakOver = [&audio] (int from, int to)
    {
        float peak = 0.0f;

        for (int i = from; i < to; ++i)
            peak = std::max (peak, bufferPeak (audio, i));

        return peak;
    };

    // Each hit moves to its attack: the first sample a third of the way up from the level before
    // it to its peak, so soft onsets and loud ones are placed alike.
    for (auto& hit : hits)
    {
        const int attackFrom = std::max (0, hit - preTo);
        const int attackTo = std::min (hit + post, total);
        const auto before = peakOver (std::max (0, hit - preFrom), attackFrom);
        const auto peak = peakOver (attackFrom, attackTo);

        if (peak > attackRise * before)
        {
            const auto threshold = before + (peak - before) / 3.0f;

            for (int i = attackFrom; i < attackTo; ++i)
            {
                if (bufferPeak (audio, i) >= threshold)
                {
                    hit = i;
                    break;
                }
            }
        }

        levels.push_back (peak);
    }

    return estimateCaptureOffset (hits, levels, clip.margin, clip.length, clip.grabBeats * 4, rate);
}
