#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <memory>
#include <vector>

/** One loaded loop: its names and file, the samples of the region in use with their rate, a
    waveform overview, its hits with their kinds, its length in beats, and the whole file's audio
    the region was cut from.

    A loop is filled completely on the message thread and then shared whole; once another thread
    holds it, it is never changed again (edits work on a copy or on a new region loop).
*/
struct LoopData
{
    using Ptr = std::shared_ptr<LoopData>;

    static constexpr int overviewPoints = 8192;
    static constexpr int wholeFileOverviewPoints = 16384;

    juce::String name;         // shown name; the tempo may be read from it
    juce::String kindText;     // "Your loop", "Captured", "Drums", a starter's style ...
    juce::String filePath;     // the loop's sound file; empty for a synthesised starter
    int starterIndex = -1;     // the starter loop this is; -1 for files and captures

    juce::AudioBuffer<float> audio;   // the region in use, one or two channels
    double sampleRate = 48000.0;      // rate of audio, Hz
    std::vector<float> overview;      // overviewPoints values 0..1 of audio

    std::vector<int> hits;                // hit positions in audio, ascending, the first at 0
    std::vector<std::uint8_t> hitKinds;   // one per hit: 1 kick, 2 snare, 3 hat, 4 other

    int beats = 4;           // length in beats as used (the user may change it)
    int detectedBeats = 4;   // length in beats as estimated when the loop was made
    double fileTempo = 0.0;  // tempo a region loop inherits from its source; 0 = none

    std::shared_ptr<const juce::AudioBuffer<float>> wholeFile;   // shared by every region of the file
    std::vector<float> wholeFileOverview;                        // wholeFileOverviewPoints values
    int regionStart = 0;   // first sample of the region inside wholeFile
    int regionEnd = 0;     // end (exclusive) of the region inside wholeFile
};

/** A new loop with every field copied; the whole file's audio is shared, not copied. */
LoopData::Ptr copyLoopData (const LoopData& loop);

/** The loop's tempo in BPM from its length in beats and its duration; 120 when it has no samples. */
double getLoopTempo (const LoopData& loop);

/** True when the region spans the whole file (the whole of audio when there is no file). */
bool coversWholeFile (const LoopData& loop);

/** A count-point peak overview of a buffer over all channels, normalised to a largest point of 1. */
std::vector<float> makeOverview (const juce::AudioBuffer<float>& buffer, int count);

/** Sets the loop's overview to count points of its audio; without samples only the size changes. */
void buildOverview (LoopData& loop, int count);

/** Makes the loop's current audio its whole file, with the region covering all of it. */
void resetLoopRegion (LoopData& loop);

/** A new loop for the region [start, end) of the source's whole file (of its audio when it has
    none), keeping the source's tempo. An empty source (or a null pointer) is returned unchanged.
*/
LoopData::Ptr makeRegionLoop (const LoopData::Ptr& loop, int start, int end);
