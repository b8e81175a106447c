#pragma once

#include "engine/LoopData.h"

/** The tempo in BPM that a loop's name announces ("Break 92bpm", "Loop_120_Am"), or 0. */
double tempoFromName (const juce::String& name);
double tempoFromName (const LoopData& loop);

/** The loop's length in beats for a duration in seconds and a tempo in BPM (0 = no tempo known). */
int beatsFromDuration (double seconds, double tempo);

/** Sets the loop's beats and detectedBeats from its duration and, when its file exists, the tempo
    in its name.
*/
void estimateBeats (LoopData& loop);
