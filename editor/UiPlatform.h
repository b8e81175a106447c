#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

// What the editors ask of the desktop: dragging a file out into the host, showing a file in the
// file browser and opening a web page. Everything goes through UiPlatform::get(), so a test can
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
