/*
 * Puts a card into its parent as a child, and deletes it either later by a posted message or at
 * once along with the parent's other open cards.
 */
#include "editor/CardLifetime.h"

namespace Card
{
juce::Component& showOver (juce::Component& parent, std::unique_ptr<juce::Component> card, const juce::String& componentId)
{
    auto& shown = *card;
    shown.setComponentID (componentId);
    shown.setBounds (parent.getLocalBounds());
    parent.addAndMakeVisible (card.release());
    shown.toFront (false);
    return shown;
}

void deleteLater (juce::Component& card)
{
    // The safe pointer turns null if the card goes first, and deleting null does nothing.
    juce::MessageManager::callAsync ([safeCard = juce::Component::SafePointer<juce::Component> (&card)]
                                     { std::unique_ptr<juce::Component> doomed (safeCard.getComponent()); });
}
} // namespace Card

void closeOpenCards (juce::Component& parent)
{
    // Counts down because deleting a child removes it from the list and shifts the later ones.
    for (int i = parent.getNumChildComponents(); --i >= 0;)
    {
        auto* child = parent.getChildComponent (i);
        const auto id = child->getComponentID();

        if (id == Card::questionCardId || id == Card::reportCardId)
            std::unique_ptr<juce::Component> doomed (child);
    }
}
