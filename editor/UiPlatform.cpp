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

    // The false argument forbids moving the file, so the drop target gets a copy.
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

void UiPlatform::chooseFileAsync (std::unique_ptr<juce::FileChooser>& slot,
                                  const juce::String& title,
                                  const juce::File& startFolder,
                                  const juce::String& patterns,
                                  bool chooseFolder,
                                  std::function<void (const juce::File&)> onResult) const
{
    // The previous dialog goes first: a chooser takes only one launch.
    slot.reset();
    slot = std::make_unique<juce::FileChooser> (title, startFolder, patterns, true);

    const auto flags = juce::FileBrowserComponent::openMode
                       | (chooseFolder ? juce::FileBrowserComponent::canSelectDirectories
                                       : juce::FileBrowserComponent::canSelectFiles);

    // This returns before the user has chosen; the slot keeps the chooser alive until then.
    slot->launchAsync (flags, [callback = std::move (onResult)] (const juce::FileChooser& chooser)
                       {
                           // Calling an empty std::function would throw.
                           if (callback != nullptr)
                               callback (chooser.getResult()); });
}
