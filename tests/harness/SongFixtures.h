#pragma once

#include "HarnessRunner.h"

#include <cmath>
#include <vector>

// A 4-beat loop at 120 BPM of sixteen clicks, one at the start of every sixteenth, each click a
// little louder than the one before (a flat top, then a fast decay), so that the slice a step plays can be read back from the
// output's level. Written as a 32-bit float WAV whose name gives its tempo.
constexpr int clickSlices = 16;
constexpr int clickFlatSamples = 200;

inline float clickLevel (int slice)
{
    return 0.25f + 0.04f * static_cast<float> (slice);
}

inline juce::File writeClickLoop (const juce::File& folder, double rate = 48000.0)
{
    const auto file = folder.getChildFile ("Clicks 120 BPM.wav");
    const int length = static_cast<int> (std::lround (rate * 2.0));
    juce::AudioBuffer<float> audio (2, length);
    audio.clear();

    for (int slice = 0; slice < clickSlices; ++slice)
    {
        const int start = slice * length / clickSlices;

        // Flat for longer than any fade-in of a voice, so the level read back is the slice's own.
        for (int i = 0; i < 600; ++i)
            for (int channel = 0; channel < 2; ++channel)
                audio.setSample (channel, start + i, clickLevel (slice) * (i < clickFlatSamples ? 1.0f : std::exp (-(i - clickFlatSamples) / 30.0f)));
    }

    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), rate, 2, 32, {}, 0));

    if (writer == nullptr || ! writer->writeFromAudioSampleBuffer (audio, 0, length))
        return {};

    return file;
}

// A state block of the plug-in's own form: "VC2!", the length of the XML text, the text, a zero.
inline juce::File writeStateBlock (const juce::File& file, const juce::String& xmlText)
{
    const auto text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> " + xmlText;
    juce::MemoryOutputStream out;
    out.write ("VC2!", 4);
    out.writeInt (static_cast<int> (text.getNumBytesAsUTF8()));
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    out.writeByte (0);
    file.replaceWithData (out.getData(), out.getDataSize());
    return file;
}

// The state of an instance that plays the loop file with the given parameter values (plain
// values, as the toolkit stores them); every other parameter keeps its default.
inline juce::String stateXml (const juce::File& loopFile, const std::vector<std::pair<const char*, double>>& values)
{
    juce::XmlElement root ("QUORBLIX");
    root.setAttribute ("loop", loopFile.getFullPathName());

    for (const auto& [id, value] : values)
    {
        auto* param = root.createNewChildElement ("PARAM");
        param->setAttribute ("id", id);
        param->setAttribute ("value", value);
    }

    return root.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
}

// The parameters under which the pattern only reorders slices: every effect, the sends and the
// drive off, no swing, no fills, the whole output the pattern, each sixteenth its own slice.
inline std::vector<std::pair<const char*, double>> plainDiceValues (double chaos, bool keep, int fillEvery = 0)
{
    return { { "chaos", chaos }, { "cut", 1.0 }, { "keep", keep ? 1.0 : 0.0 }, { "fillevery", static_cast<double> (fillEvery) }, { "rev", 0.0 }, { "pitch", 0.0 }, { "pan", 0.0 }, { "filter", 0.0 }, { "stutter", 0.0 }, { "volume", 0.0 }, { "reverb", 0.0 }, { "delay", 0.0 }, { "drive", 0.0 }, { "mix", 100.0 }, { "swing", 50.0 } };
}

struct TransportBlock
{
    juce::int64 start = 0;
    double ppq = 0.0;
    bool playing = false;
};

inline std::vector<TransportBlock> readTransportLog (const juce::File& file)
{
    std::vector<TransportBlock> blocks;
    juce::StringArray lines;
    lines.addLines (file.loadFileAsString());

    for (const auto& line : lines)
    {
        juce::StringArray fields;
        fields.addTokens (line, " ", {});

        if (fields.size() == 3)
            blocks.push_back ({ fields[0].getLargeIntValue(), fields[1].getDoubleValue(), fields[2].getIntValue() != 0 });
    }

    return blocks;
}

// Where a step of the song begins: the output sample (before the plug-in's latency) and the
// song position in sixteenths.
struct SongStep
{
    double sample = 0.0;
    juce::int64 sixteenth = 0;
};

// Every sixteenth line that the song crossed while it played, block by block as the host moved
// it: stops, jumps and loop wraps included.
inline std::vector<SongStep> songSteps (const std::vector<TransportBlock>& blocks, juce::int64 totalSamples, double tempo, double rate)
{
    std::vector<SongStep> steps;
    const double beatsPerSample = tempo / 60.0 / rate;

    for (size_t b = 0; b < blocks.size(); ++b)
    {
        const auto& block = blocks[b];

        if (! block.playing)
            continue;

        const auto end = b + 1 < blocks.size() ? blocks[b + 1].start : totalSamples;
        const double endPpq = block.ppq + static_cast<double> (end - block.start) * beatsPerSample;

        // A step that the host cuts short (a jump, a loop wrap or a stop right after it) has no
        // click of its own to read back.
        const bool cutShort = b + 1 < blocks.size()
                              && (! blocks[b + 1].playing || std::abs (blocks[b + 1].ppq - endPpq) > 1.0e-6);
        const double lastUsable = cutShort ? static_cast<double> (end) - 2.0 * clickFlatSamples : static_cast<double> (end);

        // The same small allowance on both ends, so a line on a block boundary counts once.
        for (auto line = static_cast<juce::int64> (std::ceil (block.ppq * 4.0 - 1.0e-6)); line < endPpq * 4.0 - 1.0e-6; ++line)
        {
            const double at = static_cast<double> (block.start) + (static_cast<double> (line) / 4.0 - block.ppq) / beatsPerSample;

            if (at < lastUsable)
                steps.push_back ({ at, line });
        }
    }

    return steps;
}

struct Onset
{
    int sample = -1; // the first sample of the click, -1 when none was found
    float level = 0.0f;
};

// The click that starts near a sample: the first sample above a small threshold in a short window
// around it, and the click's level.
inline Onset findOnset (const juce::AudioBuffer<float>& output, double expected, int window = 24)
{
    Onset onset;
    const int from = std::max (0, static_cast<int> (std::floor (expected)) - window);
    const int to = std::min (output.getNumSamples(), static_cast<int> (std::ceil (expected)) + window);

    for (int i = from; i < to; ++i)
    {
        if (std::abs (output.getSample (0, i)) > 0.002f)
        {
            onset.sample = i;
            break;
        }
    }

    // The level is read late in the click's flat top, once the voice that the step replaced has
    // faded out (it may run on into the loop's next click while it fades).
    if (onset.sample >= 0 && onset.sample + clickFlatSamples <= output.getNumSamples())
        onset.level = output.getMagnitude (0, onset.sample + clickFlatSamples - 40, 30);

    return onset;
}

inline juce::AudioBuffer<float> readOutput (const juce::File& file)
{
    juce::AudioBuffer<float> audio;

    if (auto reader = openWav (file))
    {
        audio.setSize (static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));
        reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    }

    return audio;
}
