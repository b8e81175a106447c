#pragma once

#include "engine/EffectSet.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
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
    bool isLiteEdition() const noexcept { return liteEdition; }
    bool isRecording() const;
    double getSongTempo() const;

    int getChangeCount() const noexcept { return changeCounter.load(); }
    void bumpChangeCounter() noexcept { changeCounter.fetch_add (1); }

    const juce::String& getStatusText() const noexcept { return statusText; }
    void setStatusText (const juce::String& text) { statusText = text; }

    juce::AudioProcessorValueTreeState& getParameterTree() noexcept { return parameters; }

private:
    class HiddenSettings;

    void timerCallback() override;
    void initialiseLiteEdition();
    void cacheRawValuePointers();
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

    // Audio path
    double sampleRate = 48000.0;
    std::atomic<double> hostTempo { 0.0 };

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

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuorblixProcessor)
};
