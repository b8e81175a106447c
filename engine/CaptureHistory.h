#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>

/** Why a capture gave no audio. The audio thread only stores the code; the text is made on the
    message thread when the clip is collected.
*/
enum class CaptureFailure : std::uint8_t
{
    none,
    playTheSong,     // nothing has played since the song started or jumped
    playAWholeBar,   // not one whole bar is available, or a from-jump request came without a jump
    nothingCameIn    // the wanted bars are silent
};

/** The user's sentence for a failure ("" for none). Static text: safe on any thread. */
const char* captureFailureText (CaptureFailure failure) noexcept;

/** The whole bars that fit in 43 seconds at the tempo (120 BPM when not above 0) and bar length
    (4 beats when not above 0), limited to 1..8: the most a recording, or a grab of the bars just
    played, ever takes.
*/
int maxCaptureBars (double tempo, double beatsPerBar) noexcept;

/** What the audio thread saw when it planned a grab, kept for the log. */
struct CapturePlanRecord
{
    int barsAsked = 0;
    int trackDelay = 0;          // samples
    double expectedBeat = -1.0;  // the song beat the next block was expected at
    double tempo = 0.0;          // BPM
    double beatsPerBar = 4.0;
    double barLine = -1.0;       // the song beat of the bar line the grab ends at
    double secondsPlayed = 0.0;  // since the song started or jumped
    bool playing = false;
};

/** The bars taken out of the history, handed to the processor's timer. */
struct CapturedClip
{
    /** Two channels of margin + length + margin samples; empty when the grab failed. */
    juce::AudioBuffer<float> audio;
    double sampleRate = 0.0;
    double tempo = 0.0;   // BPM at planning
    int grabBeats = 0;    // beats the wanted bars hold
    int margin = 0;       // M: samples kept before and after the wanted bars
    int length = 0;       // L: samples of the wanted bars
    juce::String message; // empty on success, else the failure sentence
    CapturePlanRecord plan;
    std::uint32_t serial = 0;   // the request this clip answers
};

/** The wanted bars of a clip moved by shift samples: clip channels x L samples, sample j being the
    clip's sample M + shift + j, 0 where that lies outside the clip. Allocates: message thread.
*/
juce::AudioBuffer<float> extractClipAudio (const CapturedClip& clip, int shift);

//==============================================================================
/** The last 45 seconds of the track's stereo audio, counted against the song position, from which
    whole bars are taken after they have played.

    The audio thread writes every block while the host plays, follows the bar lines, takes the
    request that the message thread posts, plans the grab and copies it (with a margin on both
    sides) into the grab buffer once the margin after it has come in. The message thread collects
    the result as a CapturedClip. The two threads meet through atomics only: the request word (the
    bar count and the serial, written last), the grab-ready flag and the bars available. While a
    grab is planned or ready, a new request waits.
*/
class CaptureHistory
{
public:
    CaptureHistory() = default;

    /** Sizes and clears the ring and the grab buffer for the rate and forgets every position and
        any planned or ready grab; a posted request stays. Allocates: not while audio runs.
    */
    void prepare (double sampleRate);

    /** Posts a request for bars bars ending barsBack bars before the latest bar line (moved later
        by the track delay); a grab never takes more than maxCaptureBars. With waitForBars it waits,
        while the song plays, until the bars it will take are whole and available; with fromJump it
        is taken from the state saved at the last song jump. A request still waiting is replaced.
        Returns its serial (never 0), which the clip answering it carries. Message thread.
    */
    std::uint32_t postRequest (int bars, int barsBack, bool waitForBars, bool fromJump) noexcept;

    /** Drops a request that has not been taken yet. Message thread. */
    void withdrawRequest() noexcept;

    /** Samples by which the track arrives late; read when a grab is planned. Real-time. */
    void setTrackDelay (int samples) noexcept;

    /** Writes one block while the host plays, follows song starts and jumps, takes a waiting
        request and copies a grab that is due. channels is the number of input channels (the
        buffer may hold more); one channel is recorded on both sides. Real-time: no allocation,
        lock or text.
    */
    void push (const juce::AudioBuffer<float>& buffer, int channels, bool playing, double songBeat,
               double tempo, double beatsPerBar) noexcept;

    /** The whole bars that a grab ending at the latest bar line could take now. Reads the audio
        thread's own state: audio thread (or a test driving push on one thread).
    */
    int wholeBarsAvailable() const noexcept;

    /** The bars available as the last block published them. Any thread. */
    int getBarsAvailable() const noexcept;

    /** Moves a ready grab into the clip (audio, or the failure sentence) and frees the grab buffer
        for the next request. False when no grab is ready. Allocates: message thread.
    */
    bool collectClip (CapturedClip& clip);

    /** Samples per channel the ring holds: ceil (45 s x rate); 0 before prepare(). */
    int getCapacity() const noexcept { return capacity; }

    /** The longest grab, margins included, that the grab buffer holds. */
    int getGrabCapacity() const noexcept { return grabBuffer.getNumSamples(); }

private:
    struct SongState
    {
        std::int64_t written = 0;
        std::int64_t anchor = 0;
        std::int64_t runStart = 0;
        double expectedBeat = -1.0;
        double tempo = 0.0;
        double beatsPerBar = 4.0;
    };

    struct TakenRequest
    {
        int bars = 0;
        int barsBack = 0;
        std::uint32_t serial = 0;
    };

    void writeBlock (const juce::AudioBuffer<float>& buffer, int channels, double songBeat, double tempo,
                     double beatsPerBar) noexcept;
    void serveRequest (bool hostPlaying) noexcept;
    bool takeRequest (std::uint64_t seen, TakenRequest& taken) noexcept;
    void planGrab (int bars, int barsBack, std::uint32_t serial) noexcept;
    void planGrabAtBarStart (int bars, int barsBack, std::uint32_t serial) noexcept;
    void startPlan (int bars, std::uint32_t serial) noexcept;
    void failGrab (CaptureFailure failure) noexcept;
    void grabBars() noexcept;
    std::int64_t firstBarStart (int delay) const noexcept;   // where whole bars are counted from

    juce::AudioBuffer<float> ring;
    juce::AudioBuffer<float> grabBuffer;
    int capacity = 0;
    int maxGrabLength = 0;   // the longest wanted part the grab buffer holds beside two margins

    // The live song state: written counts samples written while the host played (a sample's ring
    // position is its count modulo capacity), anchor is the count at the run's first bar line.
    SongState live;
    std::int64_t runStartAtPlanning = 0;   // samples before it are never grabbed
    double sampleRate = 48000.0;
    bool playing = false;

    // The state when the song last jumped; jumpMarker is the count there, -1 for none.
    std::int64_t jumpMarker = -1;
    SongState atJump;

    // The request: bars in the low 32 bits of the word, the serial in the high ones, so that the
    // audio thread takes both in one exchange. The word is written last.
    std::atomic<std::uint64_t> requestWord { 0 };
    std::atomic<int> requestBarsBack { 0 };
    std::atomic<bool> requestWaitsForBars { false };
    std::atomic<bool> requestFromJump { false };
    std::uint32_t lastSerial = 0;   // message thread only

    std::atomic<int> trackDelay { 0 };
    std::atomic<std::uint8_t> grabReady { 0 };
    std::atomic<int> barsAvailable { 0 };

    // The planned grab: the wanted part is the L samples before grabEnd, with M samples either side.
    bool grabPlanned = false;
    int grabLength = 0;
    int grabBeats = 0;
    int grabMargin = 0;
    std::int64_t grabEnd = -1;
    double tempoAtPlanning = 0.0;
    std::uint32_t grabSerial = 0;
    CapturePlanRecord planRecord;
    CaptureFailure failure = CaptureFailure::none;

    static_assert (std::atomic<std::uint64_t>::is_always_lock_free, "the request word must be lock-free");

    JUCE_DECLARE_NON_COPYABLE (CaptureHistory)
};
