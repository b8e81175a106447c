#pragma once

#include "engine/CaptureHistory.h"
#include "engine/DiceWorkspace.h"
#include "engine/DriveProcessor.h"
#include "engine/EffectSet.h"
#include "engine/LoopData.h"
#include "engine/PatternPlayer.h"
#include "engine/SliceMap.h"
#include "processor/TolmSlot.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <limits>
#include <map>
#include <memory>

// The plug-in: one instance per insert. It owns everything that outlives a single host call and
// is the only place where the host's calls enter the system's own logic.
class QuorblixProcessor : public juce::AudioProcessor,
                          private juce::Timer
{
public:
    enum class Edition
    {
        full,
        lite
    };

    // Which parameters a layout holds: the full edition's host tree, or the LITE edition's split
    // between the host tree and the hidden settings.
    enum class LayoutMode
    {
        all,
        hostOnly,
        hiddenOnly
    };

    explicit QuorblixProcessor (Edition edition = Edition::full);
    ~QuorblixProcessor() override;

    //==============================================================================
    const juce::String getName() const override;
    void prepareToPlay (double newSampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    juce::AudioProcessorParameter* getBypassParameter() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==============================================================================
    // Parameters. Readers look in the host tree first and in the hidden settings second, so no
    // caller needs to know which tree holds an ID. Readers are safe on the audio thread.
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout (LayoutMode mode);

    float getRawValue (juce::StringRef id) const; // 0 for an unknown ID
    int getCutIndex() const;
    bool isOn (juce::StringRef id) const;
    float getChaos() const;
    float getSens() const;
    EffectSet getEffectSet() const; // the eight pattern effect switches; musical and damped off
    int getEffectMask() const;
    float getDriveAmount() const;
    float getTrimGain() const;
    bool isBypassed() const;

    // Sets a parameter from a plain value as one host gesture; nothing is sent when the value is
    // already there. Message thread.
    void setParameterValue (juce::StringRef id, float plainValue);
    juce::RangedAudioParameter* findParameter (juce::StringRef id) const;

    //==============================================================================
    // Move log: user edits stamped by the editors are written 400 ms after their last change;
    // parameter moves are written once a value has stood still for 400 ms. Message thread.
    void stampUiChange (const juce::String& id, const juce::String& text);
    void stampUiChange (const juce::String& id, const juce::String& text, juce::uint32 nowMs);
    void logParameterMoves();
    void logParameterMoves (juce::uint32 nowMs);
    static juce::String effectMaskText (int mask);

    //==============================================================================
    // Loop hand-over. The message thread publishes a new loop or slice map under the hand-over
    // lock; the audio thread only tries the lock once per block, and replaced objects wait in the
    // retired list until nothing else holds them, so none is ever freed on the audio thread.
    LoopData::Ptr getLoop() const;
    SliceMap::Ptr getSliceMap() const;
    void installLoop (LoopData::Ptr newLoop, const juce::String& patternText);
    void rebuildSliceMap (const juce::String& patternText);
    void releaseRetiredObjects();
    size_t getRetiredCount() const;
    int getSliceMapVersion() const noexcept { return sliceMapVersion; }

    // Audio thread, at the start of a block: takes over a newly published loop and slice map when
    // the lock is free at the first try.
    void adoptPublishedLoop() noexcept;

    //==============================================================================
    // Dice and step edits. Message thread.
    void rollDice (const SliceMap::Ptr& map);
    void rollChaosDice (bool limited);
    static float rollChaosValue (juce::Random& generator, bool limited);
    void rollPatternNow();
    void pressDice(); // the LITE die: stops THRU, starts it without a loop, else rolls CHAOS and a pattern
    void toggleStepLock (int step);
    void toggleStepMute (int step);
    void dragStep (int step, bool lock, bool skip);
    void setSlicePitch (int slice, int semitones);
    void setSliceVolume (int slice, int decibels);
    void setSliceEffects (int slice, EffectMask neverMask, EffectMask alwaysMask);
    void setKeep (bool on);
    void keepOff() { setKeep (false); }
    // The kind and its defaults: applyLoopKind for a loop about to be installed (the install
    // rolls with them), chooseLoopKind for the user's choice (the next tick rolls).
    void applyLoopKind (int kind);
    void chooseLoopKind (int kind);
    bool getKindDefault (juce::StringRef id, float& value) const; // for the current loop kind
    static bool isPercussionKind (const juce::String& kindText);
    static double nextRandomUnit (juce::Random& generator);
    int getLoopKind() const noexcept { return loopKind.load(); }

    PatternPlayer& getMainPlayer() noexcept { return mainPlayer; }
    PatternPlayer& getLoopPlayer() noexcept { return loopPlayer; }
    int getPassCount() const noexcept { return passCounter.load(); }

    //==============================================================================
    bool isLiteEdition() const noexcept { return liteEdition; }
    bool isLiteThruOn() const noexcept { return liteThruOn.load(); }
    int getLiteGrabCount() const noexcept { return liteGrabCount; } // captures that became the LITE loop
    bool isRecording() const;
    double getSongTempo() const;

    int getChangeCount() const noexcept { return changeCounter.load(); }
    void bumpChangeCounter() noexcept { changeCounter.fetch_add (1); }

    const juce::String& getStatusText() const noexcept { return statusText; }
    void setStatusText (const juce::String& text) { statusText = text; }

    // The full editor's window scale (0 = not set: the editor takes its setting) and its view,
    // both kept in the saved state; the heartbeat logs a change of view. Message thread.
    double getUiScale() const noexcept { return uiScale; }
    void setUiScale (double scale) noexcept { uiScale = scale; }
    bool isAdvanced() const noexcept { return advanced; }
    void setAdvanced (bool shouldShowAdvanced) noexcept { advanced = shouldShowAdvanced; }

    juce::AudioProcessorValueTreeState& getParameterTree() noexcept { return parameters; }

    // ---- Loop files and selection ----
    // Choosing the loop that plays: a sound file, a folder of sounds, the previous, next or a
    // random sound, a starter loop, a region of the loop or a new length in beats, or no loop;
    // and moving captures to the trash. A load that fails leaves the loop as it was and says why
    // in the status line. Message thread.
    bool loadLoopFromFile (const juce::File& file);
    bool openLoopFolder (const juce::File& folder);
    void stepLoop (int direction); // -1 previous, +1 next
    void pickRandomLoop();
    void loadStarterLoop (int index);
    void setRegion (int start, int end); // samples of the loop's whole file, end exclusive
    void setLoopLength();
    void clearLoop();
    juce::File getLoopFolder() const;
    juce::Array<juce::File> getFolderLoops() const;
    void logLoopLoaded (const juce::String& label);
    void moveCapturesToTrash (const juce::Array<juce::File>& files);
    const juce::File& getBrowseFolder() const noexcept { return browseFolder; }
    const juce::Array<juce::File>& getBrowseFolderLoops() const noexcept { return browseFolderLoops; }

    // ---- Audio path, pattern driver and fills, pile, DRAG WAV ----
    // The audio path runs on the host's audio thread: prepareToPlay sizes every buffer, so once it
    // has run nothing there allocates, locks, waits, logs or frees.

    // The largest absolute sample of the block's real input channels (at most two). Real-time.
    float getInputPeak (const juce::AudioBuffer<float>& buffer) const noexcept;

    // The editor's MIX mode choice: pins it and logs it. Message thread.
    void setMixWithTrack (bool withTrack);
    bool isMixWithTrack() const noexcept { return mixWithTrack.load(); }

    // The main player's per-step edit text, as the saved state stores it. Message thread.
    juce::String getPatternText() const;

    // The Preview button and THRU as the audio path reads them; the editor and the recording
    // control decide when they change.
    bool isPreviewOn() const noexcept { return previewOn.load(); }
    void setPreviewOn (bool on) noexcept { previewOn = on; }
    bool isThruOn() const noexcept { return thruOn.load(); }
    void setThruOn (bool on) noexcept { thruOn = on; }
    bool isCaptureOn() const noexcept { return captureOn.load(); }

    // The not-a-number guard silenced a block; the timer writes that once per instance.
    bool hasSeenNotANumber() const noexcept { return nanSeen.load(); }
    void reportNotANumber();

    // What the audio thread last published of the host's transport and of the song's course.
    struct SongTracking
    {
        juce::int64 blockCount = 0;
        bool playing = false;
        double position = 0.0;      // quarter notes
        double tempo = 0.0;         // BPM; 0 when the host gave none
        double beatsPerBar = 4.0;
        double songBeats = 0.0;     // beats played while the host plays; never jumps
        double blockEndPosition = 0.0;
        double playStartBeat = 0.0;
        double wrapBeat = 0.0;
        int wrapBars = 0;
        double wrapOffset = 0.0;
        int wrapCount = 0;
        double jumpBeat = 0.0;
        double jumpOffset = 0.0;
        int jumpCount = 0;
        double soundStartBeat = 0.0;
        double soundEndBeat = 0.0;
    };

    SongTracking getSongTracking() const noexcept;

    // Pattern driver. A "bar" here is always 4 beats of song position.
    struct Chunk
    {
        double positionInLoop = 0.0; // beats
        int samplesToLoopEnd = 0;
        int length = 0;              // samples; never crosses the loop's end or a bar line
    };

    struct FillPlan
    {
        double startBeat = 0.0;    // the fill's window in the loop, beats; may wrap over its end
        double endBeat = 0.0;
        double barStartBeat = 0.0; // where the bar begins in the loop
        float chaos = 0.0f;
        float transpose = 0.0f;    // semitones
        int seed = 1;
        bool valid = false;
    };

    static Chunk nextChunk (double position, double loopBeats, double beatsPerSample, int remaining) noexcept;
    static double passIndex (double position, double loopBeats) noexcept;
    static int passesPerChange (float chaos, double loopBeats) noexcept;
    static bool isFillBar (int barIndex, int fillEveryBars) noexcept;

    // The fill decision for a bar, drawing from the given generator; real-time safe.
    FillPlan pickFill (int barIndex, double loopBeats, juce::Random& generator) const noexcept;
    int getFillEveryBars() const noexcept; // 0, 1, 2, 4 or 8
    juce::String getKeepText() const;      // message thread

    bool isPlayerRunning() const noexcept { return playerRunning.load(); }
    float getFillChaosShown() const noexcept { return fillChaosShown.load(); }
    float getFillTransposeShown() const noexcept { return fillTransposeShown.load(); }
    double getRenderTempo() const noexcept { return renderTempo.load(); }
    int getWaitingFillCount() const noexcept { return fillFifo.getNumReady(); }

    // Pile. Message thread; the timer follows the player into it and files the fills the audio
    // thread played.
    std::vector<int> snapshotSteps() const;

    // The main player's steps and roll generation as one pattern: false while the audio thread's
    // re-roll is writing the tables (or wrote them during the read), when the caller tries later.
    bool takeStableSnapshot (std::vector<int>& steps, int& generation);
    void trackPatternInPile();
    void storePatternInPile();
    void drainFillQueue();
    bool tolmHoldsCurrentPattern (int index) const;
    void toggleTolmStar (int index);
    void bringBackTolm (int index);
    juce::String writePileText() const;
    void readPileText (const juce::String& text);
    const std::vector<TolmSlot>& getPile() const noexcept { return pile; }
    int getPileVersion() const noexcept { return pileVersion; }
    void bumpPileVersion() noexcept { ++pileVersion; }
    int getCurrentTolmNumber() const noexcept { return currentTolmNumber; }

    // DRAG WAV: a slot's pattern rendered offline at the song tempo into the renders folder, with
    // a player and drive of its own. The written file, or an empty File. Message thread.
    juce::File renderTolmToWav (const std::vector<int>& slotSteps, int slotNumber);

    // ---- Heartbeat ----
    // One tick of the 33 ms timer: everything the audio thread started or noticed is finished
    // here, and parameter changes reach the pattern only through its poll. Message thread; public
    // so that a caller without a running message loop can drive the ticks.
    void heartbeat();

    // ---- THRU and CAPTURE, capture hand-in ----
    // The recording state machine behind the two buttons and the hand-in of the grabbed bars.
    // Message thread; the audio thread only publishes the song's course and reads the flags.
    void startRecording (bool thru);
    void startThru() { startRecording (true); }
    void clickThru();               // the THRU button
    void clickCapture (bool shift); // the CAPTURE button; with Shift the bars just played
    void finishRecording();         // ends the recording at the end of the current bar
    void stopRecording();           // ends it without taking anything
    void togglePlayButton();        // the Preview play button
    void updateCaptureBars();       // the timer's step: starts, counts and ends a recording
    void takeBars (int bars, int barsBack, const juce::String& reason);
    void requestGrab (int barsBack, int bars);
    bool handInCapture(); // collects a finished grab and hands it in; true when there was one
    void watchCapture();  // gives up a pending grab that gets no audio or no answer

    // Turns a grabbed clip into the new loop: lines it up, learns the track delay, saves it among
    // the captures and installs it; a clip that carries a failure only reports it.
    void handleCaptureGrab (const CapturedClip& clip);

    // Samples by which the clip's hits sit late (positive) or early off the sixteenth grid of its
    // bars; 0 when no shift can be trusted.
    int alignCapture (const CapturedClip& clip) const;

    int getMaxCaptureBars() const; // the whole bars in 43 s at the song tempo, 1..8
    int getRecordedBars() const;
    float getBarFraction() const; // 0..1 of the current bar since recording started
    juce::String getRecordStatusText() const;
    bool isThruWaitingForSound() const;
    bool isFinishingRecording() const;
    bool isGrabPending() const noexcept { return grabPending; }
    int getCaptureBars() const noexcept { return captureBars; }
    void setCaptureBars (int bars); // 0 = AUTO; limited to 0..8

    // The capture watchdog's clock in milliseconds; tests put their own in place of the system's
    // high-resolution counter (an empty function restores it).
    void setCaptureClock (std::function<double()> clock);

    // Which fills the audio thread picks comes from a generator seeded at random for each
    // instance; benchmarks and tests seed it so that a run can be repeated. Before audio starts.
    void seedFillChoices (juce::int64 seed) { fillRandom.setSeed (seed); }

    // ---- Saved state, presets and the saved default ----
    // The saved state is the parameter tree with the processor's own keys (the loop, the edits,
    // the starred pile, the folder, the view and MIX settings); a preset is that tree as XML text
    // in a folder of its own, next to a copy of the loop's sound. The timer takes restored values
    // as they stand: it neither logs them as moves nor rolls for them. Message thread; failures
    // are returned as a sentence, empty for success.
    // A project's state keeps the keys of a restored loop whose file is missing while another loop
    // plays; a preset describes the loop that plays (ofPlayingLoop).
    juce::ValueTree buildStateTree (bool ofPlayingLoop = false);
    juce::String savePreset (const juce::File& folder);
    juce::String savePresetNamed (const juce::String& name);
    // The folder savePresetNamed writes a typed name to; empty for a name it refuses (blank, or
    // one that would reach ".Default" or a hidden folder) and without a presets folder.
    juce::File getPresetFolderForName (const juce::String& name) const;
    juce::String saveAsDefault();
    bool loadPreset (const juce::File& folder); // true when it loaded with its loop
    void returnToDefault();
    bool deletePreset (const juce::File& folder);
    int deleteAllPresets(); // the number of folders moved to the trash
    bool clearSavedDefault();
    const juce::File& getCurrentPresetFolder() const noexcept { return currentPresetFolder; }

    // How long a host call from another thread (preparing, the saved state) waits for the message
    // thread before it goes ahead without it; tests shorten it.
    void setMessageLockTimeout (int milliseconds) noexcept { messageLockTimeoutMs = milliseconds; }

private:
    class HiddenSettings;

    void timerCallback() override;
    void reportStatusAndTransport();
    void pollParameters();
    void initialiseLiteEdition();
    void cacheRawValuePointers();
    void publishSliceMapFor (const LoopData::Ptr& forLoop, const juce::String& patternText);
    juce::uint32 nextRollSeed() noexcept;       // either thread
    juce::uint32 peekRollSeed() const noexcept; // the seed the next roll of either thread takes
    void emptyPile();
    void setLoopKindDefaults (int kind);
    void retireLoopAndSliceMap(); // no loop from now on; the old one waits in the retired list
    std::atomic<float>* rawValuePointer (juce::StringRef id) const;

    static constexpr int heartbeatMs = 33;
    static constexpr juce::uint32 moveSettleMs = 400;
    static constexpr int maxMoveNameLength = 40;

    //==============================================================================
    // Edition
    const bool liteEdition;
    std::atomic<bool> liteThruOn { false };
    int liteGrabCount = 0;

    // Parameters
    juce::AudioProcessorValueTreeState parameters;
    std::unique_ptr<HiddenSettings> hiddenSettings;
    std::array<std::atomic<float>*, 22> rawValues {};

    // Editor-facing values
    juce::String statusText;
    double uiScale = 0.0;
    bool advanced = false;
    std::atomic<int> loopKind { 0 };
    std::atomic<bool> previewOn { false };
    std::atomic<bool> mixWithTrack { false };
    std::atomic<bool> mixWithPinned { false };
    std::atomic<bool> mixShown { false };

    // Loop and hand-over
    LoopData::Ptr loop;
    SliceMap::Ptr sliceMap;
    mutable juce::SpinLock handOverLock;
    std::vector<std::shared_ptr<const void>> retiredPointers;
    LoopData::Ptr audioLoop;
    SliceMap::Ptr audioSliceMap;

    // Engine objects
    PatternPlayer mainPlayer;
    PatternPlayer loopPlayer;

    // Audio path
    double sampleRate = 48000.0;
    std::atomic<double> hostTempo { 0.0 };
    std::atomic<int> cutIndexAudio { 2 };

    // Pattern driver
    double lastPosition = -1.0;   // audio thread: -1 restarts the pattern at the next block
    bool renderTempoGuessed = false; // audio thread: the last block played at the loop's tempo

    // Audio thread: where the song stood at the last block's start, for a host that gives its
    // position in beats but no tempo; 0 samples when there is nothing to measure from.
    double movesFromPosition = 0.0;
    int movesFromSamples = 0;
    double movedTempo = 0.0; // what the last block's move gave; 0 when it followed from none
    double heldTempo = 0.0;  // the song's tempo as last measured
    std::atomic<int> passCounter { 0 };

    // Timer caches
    int lastCutIndex = -1;
    float lastSens = 50.0f;
    float lastChaos = 0.0f;
    bool lastKeep = false;
    bool lastGroove = true;
    int lastEffectMask = -1;

    // Pile
    std::vector<TolmSlot> pile;
    int pileVersion = 0;
    int lastTolmNumber = 0;
    int currentTolmNumber = 0;
    int lastTrackedPatternId = 0;

    // Counters
    std::atomic<int> changeCounter { 0 };
    int sliceMapVersion = 1;
    std::atomic<int> rollCounter { 1 };

    // Recording
    std::atomic<bool> thruOn { false };
    std::atomic<bool> captureOn { false };
    int captureBars = 0; // 0 = AUTO

    // Move log
    struct UiStamp
    {
        juce::String text;
        juce::uint32 timeMs = 0;
    };

    struct ParameterMove
    {
        juce::String loggedText;
        juce::String seenText;
        juce::uint32 timeMs = 0;
    };

    std::map<juce::String, UiStamp> uiStamps;
    std::map<juce::String, ParameterMove> parameterMoves;
    bool moveLogReset = true;
    bool advancedLogged = false;

    // ---- Loop files and selection ----
    bool isInBrowseFolder (const juce::File& file) const;

    juce::File browseFolder;                     // the folder of sounds being browsed; may be empty
    juce::Array<juce::File> browseFolderLoops;   // its sounds as scanned when it was set

    // ---- Audio path, pattern driver and fills, pile, DRAG WAV ----
    // The host's transport for one block, with the defaults filled in.
    struct SongTransport
    {
        bool playing = false;
        double position = 0.0;        // quarter notes
        double tempo = 0.0;           // BPM; 0 when the host gave none
        double beatsPerBar = 4.0;
        double timeSeconds = 0.0;
        bool positionFromSeconds = false;
        bool positionInBeats = false;
        bool tempoFromMoves = false; // the host gave no tempo: it is how far the song moved
    };

    void processWithBypassFade (juce::AudioBuffer<float>& buffer) noexcept;
    void processEngineBlock (juce::AudioBuffer<float>& buffer) noexcept;
    SongTransport readHostTransport() const noexcept;
    void takeTempoFromMoves (SongTransport& transport, int numSamples) noexcept;
    void followSong (const SongTransport& transport, int numSamples, float inputPeak) noexcept;
    void silenceIfNotFinite (juce::AudioBuffer<float>& buffer) noexcept;
    void renderOriginalLoop (int numSamples) noexcept;
    void blendWithScratch (juce::AudioBuffer<float>& buffer, int numSamples) noexcept;

    void playPatternBlock (juce::AudioBuffer<float>& buffer, int startSample, int numSamples,
                           const SongTransport& transport) noexcept;
    void preRollDrive (double position, double loopBeats, double beatsPerSampleNow, int latency) noexcept;
    void rollOnPass (double loopBeats) noexcept;
    void rollDiceOnAudioThread() noexcept;
    void rollAhead (double positionInLoop, double loopBeats) noexcept;
    bool audioTablesMatchSliceMap() const noexcept;
    void scheduleFill (double position, double loopBeats) noexcept;
    void passPlayedFillOn() noexcept;
    void applyTrim (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept;

    // A parameter's raw value by its place in the host order: the audio path's reads on every
    // block, without the search by name. Real-time.
    float rawValueAt (std::size_t index) const noexcept;
    void storeSnapshotInPile (const std::vector<int>& steps);
    void storeFills (int start, int count);

    static constexpr int fillQueueSlots = 32;
    static constexpr int maxReplayFills = 8;
    static constexpr int preRollSamples = 1024;
    static constexpr int noFillBar = std::numeric_limits<int>::min();
    static constexpr double restartMarker = -1.0;          // lastPosition: restart the pattern
    static constexpr double restartToleranceBeats = 0.02; // a larger move restarts a player

    // Engine objects
    DriveProcessor drive;
    CaptureHistory captureHistory;
    DiceWorkspace audioDiceWorkspace; // the audio thread's re-rolls and fills; never the message thread's

    // Audio path: the audio thread's own buffers, all sized by prepareToPlay
    juce::AudioBuffer<float> dryBuffer;
    juce::AudioBuffer<float> scratchBuffer;
    juce::AudioBuffer<float> preRollBuffer;
    float bypassFade = 0.0f; // 0 processed .. 1 bypassed
    bool fullyBypassed = false;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> mixSmoother { 1.0f };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> trimSmoother { 1.0f };
    std::atomic<bool> nanSeen { false };
    std::atomic<bool> nanReported { false };

    // Transport and song bookkeeping, published once per block
    std::atomic<juce::int64> blockCounter { 0 };
    std::atomic<bool> hostPlaying { false };
    std::atomic<double> hostPosition { 0.0 };
    std::atomic<double> beatsPerBar { 4.0 };
    std::atomic<double> songBeatCounter { 1000.0 };
    std::atomic<double> blockEndPosition { 0.0 };
    std::atomic<double> playStartBeat { 0.0 };
    std::atomic<double> wrapBeat { 0.0 };
    std::atomic<int> wrapBars { 0 };
    std::atomic<double> wrapOffset { 0.0 };
    std::atomic<int> wrapCount { 0 };
    std::atomic<double> jumpBeat { 0.0 };
    std::atomic<double> jumpOffset { 0.0 };
    std::atomic<int> jumpCount { 0 };
    std::atomic<double> soundStartBeat { -1.0e9 };
    std::atomic<double> soundEndBeat { -1.0e9 };
    double expectedPosition = -1.0;
    bool wasPlaying = false;
    double soundSeconds = 0.0;
    std::atomic<double> renderTempo { 120.0 };

    // Pattern driver
    double previewClock = 0.0;
    bool previewWasOn = false;
    std::atomic<bool> playerRunning { false };
    double currentPass = 0.0;
    int lastFillBar = noFillBar;
    juce::Random fillRandom { juce::Random::getSystemRandom().nextInt64() };
    std::atomic<float> fillChaosShown { 0.0f };
    std::atomic<float> fillTransposeShown { 0.0f };
    PendingFill pendingFill;
    bool pendingFillWaiting = false;
    juce::AbstractFifo fillFifo { fillQueueSlots };
    std::array<PendingFill, fillQueueSlots> fillSlots {};

    // A brought-back slot's fills, written by the message thread while the audio thread reads
    // them: each field is atomic, and the count is cleared first and set last.
    std::array<std::atomic<float>, maxReplayFills> replayChaos {};
    std::array<std::atomic<float>, maxReplayFills> replayTranspose {};
    std::array<std::atomic<int>, maxReplayFills> replaySeed {};
    std::atomic<int> replayFillCount { 0 };
    std::atomic<int> replayPatternId { 0 };
    std::atomic<bool> replayRestart { false };
    int replayIndex = 0;

    // The audio thread's next automatic re-roll, made during the pass before it is due (one of its
    // passes per block, so the block where the pass begins only writes it) with everything it was
    // made from. It is played only when all of that is still the same at the pass, so it is
    // exactly the roll made there.
    struct AheadRoll
    {
        int passesRun = notUnderWay; // rollPassCount once it is ready
        static constexpr int notUnderWay = -1;
        double pass = 0.0;
        juce::uint32 seed = 0;
        float chaos = 0.0f;
        bool groove = false;
        EffectSet effects;
        const SliceMap* map = nullptr;
        int mapVersion = 0;
    };

    AheadRoll aheadRoll;
    DiceTables aheadRollInputs;
    DiceWorkspace aheadRollWorkspace;

    // Odd while the audio thread re-rolls the pattern, so the pile never files a half-written one.
    std::atomic<juce::uint32> audioRollSequence { 0 };

    // MIX WITH LOOP
    bool loopPlayerValid = false;
    double loopPlayerPosition = 0.0;
    double beatsPerSample = 0.0;
    double loopPlayerLastPosition = -1.0;

    // ---- Heartbeat ----
    juce::String shownStatus;
    bool playingLogged = false;
    bool previewLogged = false;
    bool thruLogged = false;

    // ---- THRU and CAPTURE, capture hand-in ----
    struct SongNow; // the song values one timer step works with

    SongNow readSongNow() const;
    bool isThruRecording() const; // THRU (or LITE) rather than CAPTURE words in the log
    void clearBarLines();
    void stopRecordingQuietly(); // stopRecording without the move line: for restores
    void dropPendingGrab();   // withdraws the request and forgets which clip is wanted
    void forgetPendingGrab(); // a loop choice overtakes a grab asked for before it
    void postGrab (int bars, int barsBack, bool waitForBars, bool fromJump, double beatsPerBarNow, double tempoNow);
    bool takeBarsBeforeJump (const SongNow& now);
    void endCaptureAttempt (const juce::String& status);
    void endRecordingOnFailure (const juce::String& status); // a capture that can't be kept or read
    double captureNowMs() const;

    double recordStart = -1.0; // song-beat count; -1 = not set
    double recordEnd = -1.0;
    bool finishAsked = false; // the user clicked off: finish the bar
    bool waitingForSound = false;
    double armedBeat = 0.0;
    int wrapsSeen = 0;
    int jumpsSeen = 0;
    double deferredTakeBeat = -1.0; // a loop that came round mid-bar is taken at the next bar line
    int deferredTakeBars = 0;
    bool grabPending = false;
    double grabAskedTime = 0.0; // ms
    juce::int64 grabAskedBlock = 0;
    double grabTimeout = 10000.0;   // ms
    std::uint32_t wantedSerial = 0; // the request whose clip may replace the loop; 0 = none
    std::function<double()> captureClock;

    // ---- Saved state, presets and the saved default ----
    class BypassGuard;

    // The state XML of a block or a preset file: refused (null) when the toolkit's reader may not
    // be given it (a declared document type or entity, nesting deeper than a state can be) or its
    // root is not "QUORBLIX"; text between tags is dropped.
    static std::unique_ptr<juce::XmlElement> parseStateXml (const juce::String& text);

    // The keys a restore hands on to the loop, read before the tree became the parameters'.
    struct RestoredLoop
    {
        juce::String loopText, patternText, pileText;
        double beats = 0.0;
        bool sameSlicing = false; // the restored CUT and SENS cut the loop as the slice map in place
    };

    void restoreStateTree (juce::ValueTree tree);
    void restoreLoop (const juce::ValueTree& tree, const RestoredLoop& restoredKeys);
    void keepLoopForRestore (const RestoredLoop& restoredKeys);
    void dropLoopForRestore();
    void refreshTimerCaches(); // the timer's last-seen values from the parameters as they stand
    BypassGuard restoreBypass();

    // Moves a file or folder to the trash; a refusal is logged, and the caller tells the user.
    static bool moveToTrashOrLog (const juce::File& fileOrFolder);

    // A preset folder's tree as it is restored, its "loop" naming the folder's own copy; invalid
    // when the preset can't be read (missing, not a state, or a stored path that names no file).
    static juce::ValueTree readPresetTree (const juce::File& folder);
    bool loadPresetTree (const juce::File& folder, juce::ValueTree tree);
    void openWithSavedDefault(); // at construction; one that can't be read is skipped with a log line

    juce::File currentPresetFolder; // the preset last loaded or saved by name; may be empty

    // A restored loop's file was missing and another loop plays in its place: until the user
    // chooses a loop, the state keeps the missing loop's keys, edits and starred slots.
    bool missingLoopKept = false;
    int messageLockTimeoutMs = 5000;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuorblixProcessor)
};
