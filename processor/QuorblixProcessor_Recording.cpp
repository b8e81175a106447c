/*
 * Works out which whole bars of the song a recording covers and asks the capture history for them.
 * Arming only sets a flag and notes the beat; updateCaptureBars, called again and again, then
 * places recordStart and recordEnd on bar lines and takes the bars once the end has passed, the
 * loop wraps, the sound stops or the song jumps. Requests go out through postGrab, which sets
 * grabPending, and no new bars are planned until that is cleared. watchCapture drops a request
 * that stays unanswered. Bar lines are song-beat counts, with -1 for none.
 */
#include "processor/LogWriter.h"
#include "processor/ParameterIds.h"
#include "processor/QuorblixProcessor.h"

#include <cmath>

namespace
{
constexpr double fallbackTempoBpm = 120.0;
constexpr double defaultBeatsPerBar = 4.0;
constexpr int maxRecordBars = 8;
constexpr int shiftDefaultBars = 4; // CAPTURE with Shift while the length is AUTO
constexpr double noAudioGiveUpMs = 2000.0;
constexpr double grabSlackMs = 6000.0; // on top of the asked bars' own duration
constexpr double barPhaseEpsilon = 0.0001;
constexpr double wholeBarEpsilon = 0.001;
constexpr double clickOffEpsilon = 1.0e-6;
constexpr double startSnapBeats = 0.25; // a recording armed this soon after a bar line starts on it
constexpr double soundOnsetSlackBeats = 0.05;
constexpr double songStartSlackBeats = 0.25;
constexpr double soundStopSlackBeats = 0.05;
constexpr double soundStopTailBeats = 0.25;
// A share of a bar, unlike the slacks in beats around it: 0.08 beats in a 4-beat bar.
constexpr double soundStopBarSlack = 0.02;
constexpr double wholeLoopSlackBeats = 0.3;
constexpr double deferredTakeSlackBeats = 0.02;
constexpr double recordEndSlackBeats = 0.01;

juce::String barsText (int n)
{
    return juce::String (n) + (n == 1 ? " bar" : " bars");
}

// Bar counts come out of divisions as values like 2.9999998, which a plain cast would turn into 2
// instead of 3.
int roundToInt (double value)
{
    return static_cast<int> (std::lround (value));
}
} // namespace

// The song as the audio thread last published it, with the values every recording rule uses.
struct QuorblixProcessor::SongNow
{
    SongTracking song;
    double beat = 0.0; // the song-beat count: played beats, never jumping
    double barBeats = 4.0;
    double tempo = 120.0;
    double delayBeats = 0.0; // the track delay
    double phase = 0.0;      // beats since the host's last bar line
    double barStart = 0.0;   // that bar line in song-beat counts
};

QuorblixProcessor::SongNow QuorblixProcessor::readSongNow() const
{
    SongNow now;
    now.song = getSongTracking();
    now.beat = now.song.songBeats;
    now.barBeats = now.song.beatsPerBar > 0.0 ? now.song.beatsPerBar : defaultBeatsPerBar;
    now.tempo = now.song.tempo > 0.0 ? now.song.tempo : fallbackTempoBpm;

    // The delay as the capture history applies it: whole samples.
    const auto rate = std::max (sampleRate, 1.0);
    const auto delaySamples = static_cast<double> (std::lround (getRawValue (ParameterIds::trackDelay) * 0.001 * rate));
    // 480 samples at 48000 Hz last 0.01 s, which is 0.02 beats at 120 BPM.
    now.delayBeats = delaySamples / rate * now.tempo / 60.0;

    const auto position = now.song.blockEndPosition;
    // The epsilon lets a position a hair before a bar line count as on it: 15.9999 in 4-beat bars
    // floors to bar 4, and the difference of -0.0001 is raised to 0.
    now.phase = std::max (0.0, position - std::floor (position / now.barBeats + barPhaseEpsilon) * now.barBeats);
    // The host position can jump but the beat count can't, so the bar line is carried over by its
    // distance: position 18 and count 50 in 4-beat bars give phase 2 and a bar line at 48.
    now.barStart = now.beat - now.phase;
    return now;
}

bool QuorblixProcessor::isThruRecording() const
{
    return liteEdition || thruOn.load();
}

//==============================================================================
void QuorblixProcessor::startRecording (bool thru)
{
    // The LITE edition has one arming flag and ignores the argument. Otherwise THRU and CAPTURE
    // exclude each other, and THRU also turns the preview off.
    if (liteEdition)
    {
        liteThruOn = true;
    }
    else if (thru)
    {
        captureOn = false;
        thruOn = true;
        previewOn = false;
    }
    else
    {
        thruOn = false;
        captureOn = true;
    }

    clearBarLines();
    waitingForSound = false;

    // Wraps and jumps before the click are not this recording's.
    const auto song = getSongTracking();
    // Sound that ended at or before this beat doesn't count as heard, so the recording waits for
    // sound after the click.
    armedBeat = song.songBeats;
    wrapsSeen = song.wrapCount;
    jumpsSeen = song.jumpCount;
    // A request left over from before would keep grabPending set, and updateCaptureBars would then
    // plan nothing for the new recording.
    dropPendingGrab();

    juce::String text (thru || liteEdition ? "THRU on: the track" : "CAPTURE on: QUORBLIX plays on");
    text << ", recording from the next bar line";

    if (captureBars != 0 && ! liteEdition)
        text << " (" << barsText (captureBars) << ")";

    LogWriter::logMove (text);
}

void QuorblixProcessor::clickThru()
{
    if (isRecording())
    {
        LogWriter::logMove ("THRU clicked: finish the bar");
        finishRecording();
        return;
    }

    startRecording (true);
}

void QuorblixProcessor::clickCapture (bool shift)
{
    if (shift)
    {
        // Stopping has to come before requestGrab, because it also withdraws the pending request
        // and would cancel the new one.
        if (isRecording())
            stopRecording();

        LogWriter::logMove ("CAPTURE (Shift): the bars that have just played");
        requestGrab (0, captureBars >= 1 ? captureBars : shiftDefaultBars);
        return;
    }

    if (isRecording())
    {
        LogWriter::logMove ("CAPTURE clicked: finish the bar");
        finishRecording();
        return;
    }

    startRecording (false);
}

void QuorblixProcessor::finishRecording()
{
    // A second click while the bar is being finished, or while its bars are on their way, changes
    // nothing.
    if (! isRecording() || finishAsked || grabPending)
        return;

    // The bar may have ended since the last tick: that decides first.
    updateCaptureBars();

    if (grabPending || ! isRecording())
        return;

    // No bar line has been chosen yet, so there is no bar to finish.
    if (recordStart < 0.0)
    {
        stopRecording();
        return;
    }

    const auto now = readSongNow();
    const auto b = now.barBeats;
    // The bar in progress is counted as a whole one: with a start at 8, the song at 17 and 4-beat
    // bars, 2.25 floors to 2 and gives bar 3, ending at 20. A start still ahead gives bar 1.
    int bar = recordStart <= now.beat ? static_cast<int> (std::floor ((now.beat - recordStart) / b + clickOffEpsilon)) + 1 : 1;
    bar = juce::jlimit (1, getMaxCaptureBars(), bar);

    recordEnd = recordStart + bar * b;
    // The arming flag stays set; updateCaptureBars takes the bars when the song reaches the new
    // end.
    finishAsked = true;
    LogWriter::logMove ((isThruRecording() ? "THRU" : "CAPTURE") + juce::String (" clicked off: finishing bar ") + juce::String (bar));
}

void QuorblixProcessor::stopRecording()
{
    // Read before the flags are cleared, so that stopping an idle instance logs nothing.
    const bool wasArmed = isRecording();
    stopRecordingQuietly();

    if (wasArmed)
        LogWriter::logMove (liteEdition ? "THRU off (the dice)" : "Recording stopped (nothing taken)");
}

void QuorblixProcessor::stopRecordingQuietly()
{
    thruOn = false;
    captureOn = false;
    liteThruOn = false;
    clearBarLines();
    waitingForSound = false;
    dropPendingGrab();
}

void QuorblixProcessor::togglePlayButton()
{
    const bool turningOn = ! previewOn.load();

    // Preview and THRU can't both be on. CAPTURE may go on recording while the preview plays.
    if (turningOn && thruOn.load())
        stopRecording();

    previewOn = turningOn;
}

void QuorblixProcessor::clearBarLines()
{
    recordStart = -1.0;
    recordEnd = -1.0;
    finishAsked = false;
    deferredTakeBeat = -1.0;
}

void QuorblixProcessor::dropPendingGrab()
{
    captureHistory.withdrawRequest();
    grabPending = false;
    wantedSerial = 0;
}

void QuorblixProcessor::forgetPendingGrab()
{
    // The bars already asked for are not asked again either: a recording still armed starts over
    // from its next bar line.
    if (! grabPending)
        return;

    dropPendingGrab();
    clearBarLines();
}

//==============================================================================
void QuorblixProcessor::updateCaptureBars()
{
    const auto now = readSongNow();
    const auto& song = now.song;
    const int previousWraps = wrapsSeen;
    const int previousJumps = jumpsSeen;
    // The counters are stored before the early returns, so a wrap or jump that happens while
    // nothing is armed or a grab is pending isn't taken for a new one later.
    wrapsSeen = song.wrapCount;
    jumpsSeen = song.jumpCount;

    if (! isRecording() || grabPending)
        return;

    // A recording waits for the song.
    if (! song.playing)
    {
        // Only the planned bars are dropped. The recording stays armed and picks a new bar line
        // when the song plays again.
        clearBarLines();
        waitingForSound = false;
        return;
    }

    const bool fixedLength = captureBars != 0 && ! liteEdition;
    const juce::String prefix (isThruRecording() ? "THRU: " : "CAPTURE: ");
    const auto S = now.beat;
    const auto b = now.barBeats;
    const auto d = now.delayBeats;
    const auto barStart = now.barStart;
    // With 4-beat bars, sound that ended at beat 10 makes the bar silent from beat 14 on.
    const bool silentBar = S - song.soundEndBeat >= b;
    const bool heard = armedBeat < song.soundEndBeat;
    const int maxBars = getMaxCaptureBars();

    // A jump that is not whole bars: the whole bars recorded before it are all there will be.
    if (song.jumpCount != previousJumps)
    {
        deferredTakeBeat = -1.0;

        if (! takeBarsBeforeJump (now))
            clearBarLines();

        return;
    }

    // While a take is put off to the next bar line, the wrap, silence and end rules below are not
    // looked at.
    if (deferredTakeBeat >= 0.0)
    {
        if (S < deferredTakeBeat)
            return;

        deferredTakeBeat = -1.0;
        takeBars (deferredTakeBars, 0, "the loop came round");
        return;
    }

    // AUTO: the host's loop coming round ends the recording with the whole loop.
    if (song.wrapCount != previousWraps && heard && ! fixedLength)
    {
        const int loopBars = song.wrapBars;

        if (maxBars < loopBars)
        {
            // The loop can't fit, so the plan starts anew at the current bar line and runs for the
            // longest length. An end set by an earlier click-off is replaced too.
            recordStart = barStart;
            recordEnd = barStart + maxBars * b;
            finishAsked = false;
            waitingForSound = false;
            LogWriter::logMove (prefix + "the loop is over " + juce::String (maxBars) + " bars - recording its first " + juce::String (maxBars));
            return;
        }

        // The song must have played the whole loop: 4 bars of 4 beats need at least 15.7 beats
        // since playback began. That is measured from the start of playback, not from the click,
        // so arming halfway through still takes the full loop. A shorter run falls through to the
        // ordinary rules.
        if (loopBars * b - wholeLoopSlackBeats <= song.wrapBeat - song.playStartBeat)
        {
            if (song.wrapOffset == 0.0)
            {
                takeBars (loopBars, 0, "the loop came round");
            }
            else
            {
                deferredTakeBars = loopBars;
                // A wrap at beat 100, 1.5 beats into a 4-beat bar, is taken from beat 102.52: the
                // bar line at 102.5 plus a little slack so that it has surely passed.
                deferredTakeBeat = song.wrapBeat + (b - song.wrapOffset) + deferredTakeSlackBeats;
                waitingForSound = false;
                LogWriter::logMove (prefix + "the loop came round (it starts mid-bar) - taking it at the next bar line");
            }

            return;
        }
    }

    if (recordStart < 0.0)
    {
        if (heard && ! silentBar)
        {
            waitingForSound = false;

            // Sound that began in this bar is recorded from its bar line, even when the tick came
            // late in the bar.
            const bool beganInThisBar = song.soundStartBeat - d >= barStart - soundOnsetSlackBeats
                                        && song.soundStartBeat > armedBeat - soundOnsetSlackBeats;
            // The current bar qualifies only if the song was playing from its bar line, give or
            // take a quarter beat; otherwise its beginning would be missing.
            const bool fromThisBar = barStart >= song.playStartBeat - songStartSlackBeats
                                     && (now.phase < startSnapBeats || beganInThisBar);

            // With a bar line at 16, a tick at 16.1 starts at 16. A tick at 17 under sound that
            // began in an earlier bar starts at 20.
            recordStart = fromThisBar ? barStart : barStart + b;
            recordEnd = recordStart + (fixedLength ? std::min (captureBars, maxBars) : maxBars) * b;
            return;
        }

        waitingForSound = true;
        return;
    }

    // AUTO: a silent bar after the sound ends the recording with the bars that held it.
    if (! fixedLength && recordStart <= S - d && silentBar && now.phase > soundStopSlackBeats
        && now.phase < b - soundStopTailBeats)
    {
        // The sound ended before the first recorded bar really began, so there is nothing to take
        // and the recording waits for sound again.
        if (song.soundEndBeat - d <= recordStart + soundStopSlackBeats)
        {
            clearBarLines();
            waitingForSound = true;
            return;
        }

        // From a start at 16 in 4-beat bars, sound ending at 25 gives 2.25 bars and takes 3. Sound
        // ending at 24.05 overhangs by about 0.01 of a bar, which the slack absorbs, and takes 2.
        const int bars = std::max (1, static_cast<int> (std::ceil ((song.soundEndBeat - d - recordStart) / b - soundStopBarSlack)));

        // Bars reaching past the planned end are left to the end rule below, so a click-off still
        // limits the take.
        if (recordStart + bars * b < recordEnd + recordEndSlackBeats)
        {
            // The history counts back from the current bar line: 2 bars from 16 end at 24, and
            // with the bar line now at 28 they lie 1 bar back.
            takeBars (bars, std::max (0, roundToInt ((barStart - (recordStart + bars * b)) / b)), "the sound stopped");
            return;
        }
    }

    if (S < recordEnd)
        return;

    // AUTO ends at its longest, which the 43 seconds may make fewer than 8 bars: it names them.
    const int bars = roundToInt ((recordEnd - recordStart) / b);
    const auto endReason = fixedLength ? juce::String ("its bars are done") : juce::String (bars) + (bars == 1 ? " bar" : " bars");
    // If the tick comes more than a bar late, the distance from the planned end to the current bar
    // line keeps the request on the planned bars.
    takeBars (bars, std::max (0, roundToInt ((barStart - recordEnd) / b)), finishAsked ? juce::String ("clicked off") : endReason);
}

bool QuorblixProcessor::takeBarsBeforeJump (const SongNow& now)
{
    if (recordStart < 0.0 || waitingForSound)
        return false;

    const auto& song = now.song;
    const auto b = now.barBeats;
    // Only bars complete before the jump count: a start at 8 and a jump at 17.5 in 4-beat bars
    // give 2.375, so 2 bars. A jump before the start gives a negative number, which becomes 0
    // below and takes nothing.
    const auto whole = std::floor ((std::min (recordEnd, song.jumpBeat) - recordStart) / b + wholeBarEpsilon);
    const int bars = static_cast<int> (std::min (static_cast<double> (getMaxCaptureBars()), std::max (whole, 0.0)));

    if (bars < 1)
        return false;

    // From the end of those bars to the bar line before the jump.
    const int back = std::max (0, roundToInt ((song.jumpBeat - song.jumpOffset - (recordStart + bars * b)) / b));

    LogWriter::logMove ((isThruRecording() ? "THRU: " : "CAPTURE: ")
                        + juce::String ("the song jumped (a cycle that isn't whole bars) - taking the ") + barsText (bars)
                        + " before it");
    // The distance back was measured from the bar line before the jump, not the current one, so
    // the request is marked as coming from a jump.
    postGrab (bars, back, false, true, b, now.tempo);
    LogWriter::writeLogLine (LogWriter::formatLogText ("CAPTURE pressed: %d bars from before the jump (%d bar(s) back); song at beat %.2f, %.2f BPM",
                                                       bars, back, song.position, now.tempo));
    return true;
}

void QuorblixProcessor::takeBars (int bars, int barsBack, const juce::String& reason)
{
    const int n = juce::jlimit (1, maxRecordBars, bars);
    LogWriter::logMove ((isThruRecording() ? "THRU: " : "CAPTURE: ") + reason + " - taking " + barsText (n));
    waitingForSound = false;
    requestGrab (barsBack, n);
}

void QuorblixProcessor::requestGrab (int barsBack, int bars)
{
    // Zero or less asks for the chosen length, or 4 bars when that is AUTO.
    if (bars < 1)
        bars = captureBars >= 1 ? captureBars : shiftDefaultBars;

    // The same limits as a recording: never more than 8 bars or than fit in 43 seconds.
    bars = std::min ({ bars, maxRecordBars, getMaxCaptureBars() });
    barsBack = std::max (0, barsBack);

    const auto now = readSongNow();
    postGrab (bars, barsBack, now.song.playing, false, now.barBeats, now.tempo);

    const juce::String ending (barsBack >= 1 ? " ending " + juce::String (barsBack) + " bar(s) back" : juce::String());
    const bool thru = thruOn.load() || (liteEdition && liteThruOn.load());
    LogWriter::writeLogLine (LogWriter::formatLogText (
        "CAPTURE pressed: %d bars%s; song %s at beat %.2f, %.2f BPM; THRU %s; DELAY %.1f ms; %d input channels", bars,
        ending.toRawUTF8(), now.song.playing ? "playing" : "stopped", now.song.position, now.tempo, thru ? "on" : "off",
        static_cast<double> (getRawValue (ParameterIds::trackDelay)), getTotalNumInputChannels()));
}

void QuorblixProcessor::postGrab (int bars, int barsBack, bool waitForBars, bool fromJump, double beatsPerBarNow,
                                  double tempoNow)
{
    wantedSerial = captureHistory.postRequest (bars, barsBack, waitForBars, fromJump);
    // The time the bars take to play plus the slack: 4 bars of 4 beats at 120 BPM are 8000 ms, so
    // the limit is 14000 ms.
    grabTimeout = (bars + barsBack) * beatsPerBarNow * 60000.0 / tempoNow + grabSlackMs;
    grabPending = true;
    grabAskedTime = captureNowMs();
    // watchCapture compares this with the later count to tell whether audio has run since the
    // request.
    grabAskedBlock = blockCounter.load();
}

//==============================================================================
void QuorblixProcessor::watchCapture()
{
    if (! grabPending)
        return;

    const auto elapsed = captureNowMs() - grabAskedTime;
    const bool noAudio = blockCounter.load() == grabAskedBlock;

    // Without a single new audio block it gives up after 2 seconds. With audio running, the full
    // limit applies only while the host plays, so a stopped song doesn't end the wait.
    if (! ((noAudio && elapsed > noAudioGiveUpMs) || (elapsed > grabTimeout && hostPlaying.load())))
        return;

    dropPendingGrab();
    LogWriter::writeLogLine (LogWriter::formatLogText ("CAPTURE gave up after %.1f s: %s", elapsed / 1000.0,
                                                       noAudio ? "the DAW sent no audio" : "no grab came back"));
    endCaptureAttempt (noAudio ? "QUORBLIX gets no sound from the DAW: play the song, then capture"
                               : "The capture didn't finish: play the song, then capture");
}

void QuorblixProcessor::endCaptureAttempt (const juce::String& status)
{
    // The bars of this attempt are not asked for again; a recording still armed starts over from
    // its next bar line.
    statusText = status;
    bumpChangeCounter();
    clearBarLines();
}

double QuorblixProcessor::captureNowMs() const
{
    return captureClock ? captureClock() : juce::Time::getMillisecondCounterHiRes();
}

void QuorblixProcessor::setCaptureClock (std::function<double()> clock)
{
    // The clock must count in milliseconds, like the limits it is compared with. An empty function
    // brings back the system counter.
    captureClock = std::move (clock);
}

//==============================================================================
int QuorblixProcessor::getMaxCaptureBars() const
{
    return maxCaptureBars (hostTempo.load(), beatsPerBar.load());
}

int QuorblixProcessor::getRecordedBars() const
{
    const auto S = songBeatCounter.load();

    if (! isRecording() || recordStart < 0.0 || recordStart > S)
        return 0;

    const auto bar = beatsPerBar.load();
    const auto b = bar > 0.0 ? bar : defaultBeatsPerBar;
    // The bar in progress counts: 9 beats after the start in 4-beat bars is bar 3. The cap below
    // keeps a late tick from showing a bar beyond the planned end.
    const int played = std::max (1, static_cast<int> (std::floor ((S - recordStart) / b)) + 1);
    const int planned = recordEnd > recordStart ? roundToInt ((recordEnd - recordStart) / b) : maxRecordBars;
    return std::min (played, planned);
}

float QuorblixProcessor::getBarFraction() const
{
    const auto S = songBeatCounter.load();

    if (! isRecording() || recordStart < 0.0 || recordStart > S)
        return 0.0f;

    const auto bar = beatsPerBar.load();
    const auto b = bar > 0.0 ? bar : defaultBeatsPerBar;
    return juce::jlimit (0.0f, 1.0f, static_cast<float> (std::fmod (S - recordStart, b) / b));
}

juce::String QuorblixProcessor::getRecordStatusText() const
{
    if (! isRecording())
        return {};

    // A click-off may come before the first bar line is reached, when the count is still 0, so at
    // least bar 1 is shown.
    if (grabPending || finishAsked)
        return "FINISHING BAR " + juce::String (std::max (1, getRecordedBars()));

    if (! hostPlaying.load())
        return "PLAY THE SONG TO RECORD";

    if (waitingForSound)
        return "WAITING FOR SOUND";

    const int recorded = getRecordedBars();

    if (recorded == 0)
        return "RECORDS FROM THE NEXT BAR";

    // Counted against the end of the recording that runs: a length chosen meanwhile applies to the
    // next one.
    if (captureBars != 0 && ! liteEdition)
    {
        const auto bar = beatsPerBar.load();
        const auto b = bar > 0.0 ? bar : defaultBeatsPerBar;
        return "RECORDING BAR " + juce::String (recorded) + " OF " + juce::String (roundToInt ((recordEnd - recordStart) / b));
    }

    return "RECORDING BAR " + juce::String (recorded);
}

bool QuorblixProcessor::isThruWaitingForSound() const
{
    return isRecording() && waitingForSound;
}

bool QuorblixProcessor::isFinishingRecording() const
{
    return isRecording() && finishAsked;
}

void QuorblixProcessor::setCaptureBars (int bars)
{
    // Zero means AUTO. The end already planned for a running recording isn't moved.
    captureBars = juce::jlimit (0, maxRecordBars, bars);
}
