#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// How the cards drawn over an editor live: a card is a child of the editor's content that
// nothing else owns. It is never deleted inside one of its own callbacks; closing posts a message
// that deletes it later if it still exists. Message thread.
namespace Card
{
inline constexpr const char* questionCardId = "questionCard";
inline constexpr const char* reportCardId = "reportCard";

// Adds the card over the parent's whole area, visible and in front, under the component ID given,
// and hands it to the parent's hierarchy. Returns the card.
juce::Component& showOver (juce::Component& parent, std::unique_ptr<juce::Component> card, const juce::String& componentId);

// Posts the deletion of the card; a card already gone, or closed twice, is deleted once.
void deleteLater (juce::Component& card);
} // namespace Card

// Deletes every open card ("questionCard", "reportCard") of the parent at once. The editors'
// destructors call it, so no card outlives its editor and a late answer finds nothing.
void closeOpenCards (juce::Component& parent);
