/*
 * Shows what the mix is blended with and flips that on a click; the state lives in the processor
 * and is read afresh each time.
 */
#include "editor/MixWithTag.h"

#include "editor/TagPill.h"
#include "editor/UiLook.h"
#include "processor/QuorblixProcessor.h"

MixWithTag::MixWithTag (EditorOwner& ownerToUse)
    : owner (ownerToUse)
{
    setComponentID ("mixwith");
}

void MixWithTag::mouseUp (const juce::MouseEvent& e)
{
    // Letting go outside the tag cancels the click.
    if (! getLocalBounds().toFloat().contains (e.position))
        return;

    auto& processor = owner.getProcessor();
    processor.setMixWithTrack (! processor.isMixWithTrack());
    repaint();
}

void MixWithTag::paint (juce::Graphics& g)
{
    const bool withTrack = owner.getProcessor().isMixWithTrack();
    const auto& palette = owner.isDarkMode() ? darkPalette() : lightPalette();
    TagPill::drawCentred (g, palette, getLocalBounds(), withTrack ? "WITH TRACK" : "WITH LOOP", palette[6], isMouseOver());

    // Set while painting, so the tip matches the label just drawn; a change made elsewhere needs a
    // repaint to renew both.
    setTooltip (withTrack ? "MIX blends the shuffled loop with what comes in on the track (set when audio first came in). Click: blend with the clean loop instead"
                          : "MIX blends the shuffled loop with the clean loop (nothing comes in on this track). Audio coming in switches it to the track. Click: blend with the track instead");
}
