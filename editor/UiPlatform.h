#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>

// What the editors ask of the desktop: dragging a file out into the host, showing a file in the
// file browser, the file dialog and opening a web page. Everything goes through UiPlatform::get(), so a test can
// stand in for the desktop and record the calls. Message thread.
class UiPlatform
{
public:
    virtual ~UiPlatform() = default;

    // Starts an external drag of one file (copy only) from a component under a mouse press or
    // drag. False when the drag could not start.
    virtual bool startExternalFileDrag (const juce::File& file, juce::Component& source) const;

    // Shows a file or folder in the system's file browser.
    virtual void revealToUser (const juce::File& fileOrFolder) const;

    // Opens the system's file dialog for one sound file (patterns such as "*.wav;*.aif") or, with
    // chooseFolder, one folder, starting in startFolder, and returns at once. The dialog lives in
    // the slot given, replacing any dialog there; it is gone when the slot is emptied. The result
    // arrives later on the message thread: the chosen file, or an empty File when cancelled.
    virtual void chooseFileAsync (std::unique_ptr<juce::FileChooser>& slot,
                                  const juce::String& title,
                                  const juce::File& startFolder,
                                  const juce::String& patterns,
                                  bool chooseFolder,
                                  std::function<void (const juce::File&)> onResult) const;

    // Opens a web page in the default browser. False when nothing could be opened.
    virtual bool openUrl (const juce::String& address) const;

    // The desktop in use: the system's own unless a stand-in is installed.
    static const UiPlatform& get();

    // Tests: installs a stand-in for as long as this object lives; stand-ins don't nest.
    class ScopedStandIn
    {
    public:
        explicit ScopedStandIn (const UiPlatform& standIn);
        ~ScopedStandIn();

        JUCE_DECLARE_NON_COPYABLE (ScopedStandIn)
    };

private:
    static std::atomic<const UiPlatform*> standInInUse;
};
