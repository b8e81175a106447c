/*
 * Paints the loop's kind as a pill and swaps it on a click. Both methods ask the processor for the
 * loop and its kind each time, so no copy here can go stale.
 */
#include "editor/KindTag.h"

#include "editor/TagPill.h"
#include "editor/UiLook.h"
#include "processor/QuorblixProcessor.h"

KindTag::KindTag (EditorOwner& ownerToUse)
    : owner (ownerToUse)
{
    setComponentID ("kindtag");
}

void KindTag::mouseUp (const juce::MouseEvent& e)
{
    auto& processor = owner.getProcessor();

    // JUCE sends the release to the component that was pressed, even when the mouse has left it,
    // so a press dragged off the tag changes nothing.
    if (! getLocalBounds().toFloat().contains (e.position) || processor.getLoop() == nullptr)
        return;

    // Swaps the two kinds: 0 becomes 1 and 1 becomes 0.
    processor.chooseLoopKind ((processor.getLoopKind() + 1) % 2);
    owner.repaintEditor();
}

void KindTag::paint (juce::Graphics& g)
{
    auto& processor = owner.getProcessor();

    if (processor.getLoop() == nullptr)
    {
        setTooltip ({});
        return;
    }

    const bool drums = processor.getLoopKind() == 0;
    const auto& palette = owner.isDarkMode() ? darkPalette() : lightPalette();
    TagPill::drawCentred (g, palette, getLocalBounds(), drums ? "Drums" : "Perc", palette[6], isMouseOver());

    setTooltip (drums ? "QUORBLIX heard drums: cuts at every hit, GROOVE keeps kicks and snares in place. Click if it's wrong (Drums / Perc)"
                      : "QUORBLIX heard percussion (no kick and snare): cuts at every hit, GROOVE off. Click if it's wrong (Drums / Perc)");
}
