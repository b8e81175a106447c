#include "editor/UiPlatform.h"

std::atomic<const UiPlatform*> UiPlatform::standInInUse { nullptr };

const UiPlatform& UiPlatform::get()
{
    static const UiPlatform system;

    if (const auto* standIn = standInInUse.load())
        return *standIn;

    return system;
}

UiPlatform::ScopedStandIn::ScopedStandIn (const UiPlatform& standIn)
{
    standInInUse.store (&standIn);
}

UiPlatform::ScopedStandIn::~ScopedStandIn()
{
    standInInUse.store (nullptr);
}

bool UiPlatform::startExternalFileDrag (const juce::File& file, juce::Component& source) const
{
    if (! file.existsAsFile())
        return false;

    return juce::DragAndDropContainer::performExternalDragDropOfFiles (juce::StringArray { file.getFullPathName() },
                                                                       false,
                                                                       &source);
}

void UiPlatform::revealToUser (const juce::File& fileOrFolder) const
{
    fileOrFolder.revealToUser();
}

bool UiPlatform::openUrl (const juce::String& address) const
{
    return juce::URL (address).launchInDefaultBrowser();
}
