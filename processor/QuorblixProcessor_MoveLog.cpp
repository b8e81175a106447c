/*
 * Turns user edits into log lines once they have settled. Stamped edits wait in uiStamps, while
 * parameters of both trees are compared by their display text with what was last seen and last
 * logged. The heartbeat drives both, and one time value is used for the whole pass.
 */
#include "engine/StepWord.h"
#include "processor/HiddenSettings.h"
#include "processor/LogWriter.h"
#include "processor/QuorblixProcessor.h"

void QuorblixProcessor::stampUiChange (const juce::String& id, const juce::String& text)
{
    stampUiChange (id, text, juce::Time::getMillisecondCounter());
}

void QuorblixProcessor::stampUiChange (const juce::String& id, const juce::String& text, juce::uint32 nowMs)
{
    // A new stamp under the same id replaces the text and restarts the wait.
    uiStamps[id] = { text, nowMs };
}

void QuorblixProcessor::logParameterMoves()
{
    logParameterMoves (juce::Time::getMillisecondCounter());
}

void QuorblixProcessor::logParameterMoves (juce::uint32 nowMs)
{
    // Stamped edits wait until they have stood still for a while, so a drag writes one line
    // with its final value.
    for (auto it = uiStamps.begin(); it != uiStamps.end();)
    {
        // Unsigned subtraction survives the wrap of the millisecond counter: a stamp at 4294967290
        // read at 10 is 16 ms old.
        if (nowMs - it->second.timeMs > moveSettleMs)
        {
            LogWriter::logMove (it->second.text);
            it = uiStamps.erase (it);
        }
        else
        {
            ++it;
        }
    }

    const auto followTree = [this, nowMs] (juce::AudioProcessor& owner)
    {
        for (auto* parameter : owner.getParameters())
        {
            auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter);

            if (withId == nullptr || withId->getParameterID().isEmpty())
                continue;

            const auto text = parameter->getCurrentValueAsText();
            auto& move = parameterMoves[withId->getParameterID()];

            // The first sight of a parameter, or a reset, only sets the starting point and logs
            // nothing.
            if (moveLogReset || move.loggedText.isEmpty())
            {
                move.loggedText = text;
                move.seenText = text;
                move.timeMs = nowMs;
            }
            else if (text != move.seenText)
            {
                move.seenText = text;
                move.timeMs = nowMs;
            }
            else if (text != move.loggedText && nowMs - move.timeMs > moveSettleMs)
            {
                // A value that returns to its logged text before settling, such as 25 to 40 and
                // back, leaves no line.
                LogWriter::logMove (parameter->getName (maxMoveNameLength) + ": " + move.loggedText + " -> " + text);
                move.loggedText = text;
            }
        }
    };

    followTree (*this);

    if (hiddenSettings != nullptr)
        followTree (*hiddenSettings);

    // Cleared only after both trees have taken their new starting points.
    moveLogReset = false;

    if (advanced != advancedLogged)
    {
        advancedLogged = advanced;
        LogWriter::logMove (advanced ? "ADVANCED view" : "Simple view");
    }
}

juce::String QuorblixProcessor::effectMaskText (int mask)
{
    // The leading :: reaches the free function; the bare name would find this member instead.
    return ::effectMaskText (static_cast<EffectMask> (mask));
}
