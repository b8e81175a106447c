/*
 * Lays out, paints and hit-tests up to two text pills. paint reads both parameters, measures the
 * texts and stores the pill rectangles; mouseUp tests the release point against those rectangles
 * and hands a match to stepChoice. The choices themselves stay in the processor's parameters, so
 * the repaint after a click reads the new state and lays the pills out again.
 */
#include "editor/FillTag.h"

#include "editor/TagPill.h"
#include "editor/UiLook.h"
#include "processor/ParameterIds.h"
#include "processor/QuorblixProcessor.h"

namespace
{
// These counts set where a click wraps and the highest index paint uses, so they must agree with
// the parameters' own choice lists.
constexpr int everyChoices = 5;  // Off, 1, 2, 4, 8 bars
constexpr int lengthChoices = 3; // 1 beat, 2 beats, 1 bar
constexpr float pillGap = 4.0f;

// The cast gives null both for an id that is not found and for a parameter that is not a choice;
// the text is then empty.
juce::String choiceText (QuorblixProcessor& processor, const char* id, int index)
{
    if (const auto* choice = dynamic_cast<juce::AudioParameterChoice*> (processor.findParameter (id)))
        return choice->choices[index];

    return {};
}
} // namespace

FillTag::FillTag (EditorOwner& ownerToUse)
    : owner (ownerToUse)
{
    setComponentID ("fill");
}

void FillTag::mouseUp (const juce::MouseEvent& e)
{
    // The release position unrounded: the pills' edges lie between pixels.
    if (everyPill.contains (e.position))
        stepChoice (ParameterIds::fillEvery, everyChoices);
    else if (lengthPill.contains (e.position))
        stepChoice (ParameterIds::fillLength, lengthChoices);

    repaint();
}

void FillTag::stepChoice (const char* id, int choices)
{
    auto* parameter = owner.getProcessor().findParameter (id);

    if (parameter == nullptr)
        return;

    const auto& range = parameter->getNormalisableRange();
    // Turns the normalised value back into a choice index. With five choices on a range of 0 to 4,
    // 0.75 becomes 3 and the next index is 4; from 4 the remainder brings it back to 0.
    const auto current = juce::roundToInt (range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, parameter->getValue()))));
    const auto next = static_cast<float> ((current + 1) % choices);

    // A plain write: no gesture, and no test for an unchanged value; the timer logs the move.
    parameter->setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue (next)));
}

void FillTag::paint (juce::Graphics& g)
{
    auto& processor = owner.getProcessor();
    // Rounded and clamped, because the index picks a text from the choice list below.
    const auto every = juce::jlimit (0, everyChoices - 1, juce::roundToInt (processor.getRawValue (ParameterIds::fillEvery)));
    const auto length = juce::jlimit (0, lengthChoices - 1, juce::roundToInt (processor.getRawValue (ParameterIds::fillLength)));

    const auto everyText = every == 0   ? juce::String ("FILL OFF")
                           : every == 1 ? juce::String ("FILL EVERY BAR")
                                        : "FILL EVERY " + choiceText (processor, ParameterIds::fillEvery, every).toUpperCase();
    const auto lengthText = choiceText (processor, ParameterIds::fillLength, length).toUpperCase();

    const auto p1 = TagPill::widthFor (everyText);
    const auto p2 = TagPill::widthFor (lengthText);
    // While fills are off the first pill is centred alone; otherwise the pair is centred as one
    // block with its gap.
    const auto pairWidth = every == 0 ? p1 : p1 + pillGap + p2;
    const auto left = (static_cast<float> (getWidth()) - pairWidth) / 2.0f;

    everyPill = TagPill::placeAt (left, p1, getHeight());
    // An empty rectangle contains no point, so a click cannot step the length while its pill is
    // hidden.
    lengthPill = every == 0 ? juce::Rectangle<float>() : TagPill::placeAt (left + p1 + pillGap, p2, getHeight());

    const auto& palette = owner.isDarkMode() ? darkPalette() : lightPalette();
    const bool over = isMouseOver();
    const auto mouse = getMouseXYRelative().toFloat();

    TagPill::draw (g, palette, everyPill, everyText, every == 0 ? palette[5] : palette[6], over && everyPill.contains (mouse));

    if (every != 0)
        TagPill::draw (g, palette, lengthPill, lengthText, palette[6], over && lengthPill.contains (mouse));

    setTooltip ("FILL: every bar or every 2, 4 or 8 bars the last beat, 2 beats or bar plays a fill at a CHAOS of its own (from halfway between "
                "CHAOS and 100 %, at least 60 %, up to 100 %), busier towards the end and landing on a clean 1, with PITCH set at random for it "
                "(back to yours after). The CHAOS ring and PITCH light while it plays. Click a pill to change it");
}
