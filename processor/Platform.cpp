#include "processor/Platform.h"

#include "processor/DesktopTrash.h"

std::atomic<const Platform*> Platform::standInInUse { nullptr };

const Platform& Platform::get()
{
    static const Platform system;

    if (const auto* standIn = standInInUse.load())
        return *standIn;

    return system;
}

Platform::ScopedStandIn::ScopedStandIn (const Platform& standIn)
{
    standInInUse.store (&standIn);
}

Platform::ScopedStandIn::~ScopedStandIn()
{
    // Clears to null instead of restoring an earlier pointer.
    standInInUse.store (nullptr);
}

juce::File Platform::getMusicFolder() const
{
    return juce::File::getSpecialLocation (juce::File::userMusicDirectory);
}

juce::File Platform::getCommonDataFolder() const
{
    return juce::File::getSpecialLocation (juce::File::commonApplicationDataDirectory);
}

bool Platform::moveToTrash (const juce::File& file) const
{
    if (! file.exists())
        return true;

#if JUCE_LINUX || JUCE_BSD
    return DesktopTrash::moveToTrash (file);
#else
    // The system's own trash: an undoable shell delete without dialogs, renaming on collision.
    return file.moveToTrash();
#endif
}
