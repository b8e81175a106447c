#pragma once

#include "engine/LoopData.h"
#include "engine/XorShiftRandom.h"

#include <juce_core/juce_core.h>

// Something to dice at once for a new user: the sound files of the shared starter folder, or,
// while that holds none, six one-bar drum loops synthesised in memory. Any integer index is
// valid: it wraps into the list. Message thread.
namespace StarterLoops
{
struct BuiltInLoop
{
    const char* name;
    const char* style;
    double tempoBpm;
    double swing; // delay of the odd sixteenths, in sixteenths
};

inline constexpr int numBuiltInLoops = 6;

inline constexpr BuiltInLoop starterBuiltInTable[numBuiltInLoops] = {
    { "Dusty Funk Break", "Breaks", 96.0, 0.12 },
    { "Boom Bap Kit", "Hip-hop", 90.0, 0.18 },
    { "Techno Rumble", "Techno", 128.0, 0.0 },
    { "Jungle Roller", "DnB", 172.0, 0.0 },
    { "Trap Hat Run", "Trap", 140.0, 0.0 },
    { "Garage Shuffle", "UKG", 132.0, 0.3 },
};

inline constexpr double synthRateHz = 48000.0;

// The drum voices of the synthesiser.
enum class DrumVoice
{
    kick,
    snare,
    ghostSnare,
    closedHat,
    openHat,
    clap,
    rim
};

// "Pelmarine/QUORBLIX/Starter Loops" in the application-data folder of all users.
juce::File getStarterLoopsRoot();

// The starter folder's sound files in the starter order (kind rank, then name).
juce::Array<juce::File> getStarterLoopsFolder();

// The number of starter files, or numBuiltInLoops when the folder holds none.
int countStarterLoops();

// The file name (with extension) of starter file i; empty when the folder holds no file.
juce::String getStarterName (int i);

// The index of the first starter file of that name (with extension), or -1.
int findStarterIndex (const juce::String& name);

// The loops menu's text for starter i: the file's name without its tempo tag and with the tempo
// as " · 96 BPM", or the built-in name with its style: "Dusty Funk Break  (Breaks)".
juce::String getStarterDisplayName (int i);

// A new loop for starter i; always a loop: a starter file that can't be read gives a synthesised
// loop that keeps the file's index.
LoopData::Ptr buildStarterLoops (int i);

// Adds one drum hit to a stereo buffer at 48 kHz, drawing one noise value per sample it renders.
void synthDrumHit (juce::AudioBuffer<float>& buffer, XorShiftRandom& noise, DrumVoice voice, double startSeconds,
                   double gain, double pan);
} // namespace StarterLoops
