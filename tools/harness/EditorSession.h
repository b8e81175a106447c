#pragma once

#include "EditorAudio.h"
#include "EditorScript.h"
#include "HostAssertions.h"
#include "HostOptions.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <deque>
#include <functional>
#include <memory>

// Editor mode: opens the plug-in's editor the way a Linux VST3 host does (the toolkit's hosting
// embeds the plug-in's view in a window of the harness through XEmbed and answers its run-loop
// query) while the song plays, then runs a script of input, shot and host steps against it. Every
// input event goes through XTest and is followed by XSync and a slice of the message loop, which
// serves the plug-in's timers and file descriptors. Prints one JSON report at the end.
class EditorSession : private juce::Timer
{
public:
    EditorSession (std::unique_ptr<juce::AudioPluginInstance>& pluginToEdit, const HostOptions& options,
                   juce::AudioBuffer<float> input, const HostAssertions& assertions, std::function<void (int)> onFinished);
    ~EditorSession() override;

    // An error sentence, or empty when the script runs.
    juce::String start();

    static constexpr int windowLeft = 40, windowTop = 40;
    static constexpr int sliceMs = 30;

private:
    class XPump;

    void timerCallback() override;
    void then (int delayMs, std::function<void()> action);
    void nextStep();
    void runStep (const EditorStep& step);
    void fail (const juce::String& error);
    void succeed (const juce::var& result);

    bool openEditor();
    bool mapPoint (const juce::StringArray& words, int index, juce::Point<int>& screen);
    void queueClick (juce::Point<int> at, int button, int clicks, const juce::StringArray& modifiers);
    void queueDrag (juce::Point<int> from, juce::Point<int> to, bool toAnotherWindow);
    void queueKeys (const juce::StringArray& names);
    juce::var shoot (const juce::StringArray& words);
    juce::var parameterReport() const;
    void finishSession();

    std::unique_ptr<juce::AudioPluginInstance>& plugin;
    const HostOptions& options;
    const HostAssertions& hostAssertions;
    std::function<void (int)> finished;
    juce::AudioBuffer<float> songInput;
    std::unique_ptr<XPump> pump;
    std::unique_ptr<EditorAudio> audio;
    std::unique_ptr<HostAutomation> automation;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    float hostScale = 1.0f;

    juce::Array<EditorStep> steps;
    int nextStepIndex = 0;
    std::deque<std::pair<int, std::function<void()>>> actions;
    juce::DynamicObject::Ptr currentRecord;
    juce::Array<juce::var> records;
    juce::var finalParameters;
    juce::int64 automationChanges = 0;
    int assertionsSeen = 0;
    bool failed = false;
    double startMs = 0.0;
};
