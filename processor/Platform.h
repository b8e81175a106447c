#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

// The few things the product asks of the operating system beyond plain file access: known
// folders and the trash. Everything goes through Platform::get(), so a test can stand in for the
// system (another folder for all users' data, a trash that refuses) without touching real folders.
// Message thread.
class Platform
{
public:
    virtual ~Platform() = default;

    // The user's Music folder; an empty File when the system names none.
    virtual juce::File getMusicFolder() const;

    // The application-data folder shared by all users of the machine.
    virtual juce::File getCommonDataFolder() const;

    // Moves a file or a folder to the user's trash, renaming it when the trash already holds that
    // name, with no dialogs; on Linux the trash of the file's own file system where it has one.
    // True when it is gone from where it was (also when it wasn't there). False loses nothing: it
    // stays where it was, or, in the rare case of a copy whose original could not be removed
    // entirely, the trash holds all of it.
    virtual bool moveToTrash (const juce::File& file) const;

    // The platform in use: the system's own unless a stand-in is installed.
    static const Platform& get();

    // Tests: installs a stand-in for as long as this object lives; stand-ins don't nest.
    class ScopedStandIn
    {
    public:
        explicit ScopedStandIn (const Platform& standIn);
        ~ScopedStandIn();

        JUCE_DECLARE_NON_COPYABLE (ScopedStandIn)
    };

private:
    static std::atomic<const Platform*> standInInUse;
};
