#pragma once

#include "EditorTestSupport.h"
#include "processor/AudioPathFixtures.h"

#include "editor/LoopDisplay.h"
#include "editor/UiLook.h"
#include "processor/ParameterIds.h"

namespace juce
{
// The toolkit's own step of its dispatch loop: one message, or false when none waits.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

// Reaches the display's gesture state, which the mouse would otherwise set.
struct LoopDisplayTestAccess
{
    static void setView (LoopDisplay& display, double start, double width)
    {
        display.viewStart = start;
        display.viewWidth = width;
    }

    static void setDrag (LoopDisplay& display, int mode, int start, int end)
    {
        display.dragMode = mode;
        display.dragStart = start;
        display.dragEnd = end;
    }

    static int getDragMode (const LoopDisplay& display) { return display.dragMode; }
    static void setHoveredSlice (LoopDisplay& display, int slice) { display.hoveredSlice = slice; }
    static int getHoveredSlice (const LoopDisplay& display) { return display.hoveredSlice; }
};

// A 2 s, 48 kHz, 4-beat loop of full-scale noise: every waveform column stands at full height.
inline LoopData::Ptr makeSteadyLoop (int beats = 4)
{
    auto loop = std::make_shared<LoopData>();
    loop->name = "Steady";
    loop->sampleRate = 48000.0;
    loop->audio.setSize (2, 96000);
    juce::Random random (7);

    for (int i = 0; i < loop->audio.getNumSamples(); ++i)
        for (int channel = 0; channel < 2; ++channel)
            loop->audio.setSample (channel, i, random.nextBool() ? 1.0f : -1.0f);

    loop->beats = loop->detectedBeats = beats;
    resetLoopRegion (*loop);
    buildOverview (*loop, LoopData::overviewPoints);
    loop->hits = { 0 };
    loop->hitKinds = { 4 };
    return loop;
}

// The display on a real processor at the full editor's size, with the loop's own order playing
// (KEEP on, so no roll reorders the steps).
class LoopDisplayTest : public EditorTest
{
protected:
    LoopDisplayTest()
    {
        processor.setKeep (true);
        display.setBounds (0, 0, 768, 236);
    }

    const UiPalette& colours() const { return owner.dark ? darkPalette() : lightPalette(); }
    PatternPlayer& diced() { return processor.getMainPlayer(); }

    void useCut (int cutIndex)
    {
        processor.setParameterValue (ParameterIds::cut, static_cast<float> (cutIndex));
        processor.rebuildSliceMap ({});
    }

    juce::Image paint (float scale = 1.0f) { return paintComponent (display, scale); }

    // Delivers posted calls and timer callbacks for a while (the build has no modal loops, so the
    // toolkit's timed dispatch loop is not there).
    static void runMessages (int milliseconds = 30)
    {
        const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (milliseconds);

        while (juce::Time::getMillisecondCounter() < end)
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);
    }

    // The texts of the log's lines, without their time stamps.
    static juce::StringArray readLogTexts() { return CaptureRig::logTexts(); }

    juce::Component* child (const juce::String& id) { return display.findChildWithID (id); }

    LoopDisplay display { owner };
};

// The middle of the waveform bar in the column that holds x (192 columns between the margins).
inline float waveBarMiddle (const LoopDisplay& display, const UiPalette& palette, float x)
{
    const auto column = (static_cast<float> (display.getWidth()) - 48.0f) / 192.0f;
    const auto c = std::floor ((x - 24.0f) / column);
    return 24.0f + c * column + column * (palette.levelBarOffset + palette.levelBarWidth / 2.0f);
}

// Whether any pixel of the area matches the colour.
inline bool hasColour (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 2)
{
    area = area.getIntersection (image.getBounds());

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (coloursMatch (image.getPixelAt (x, y), colour, tolerance))
                return true;

    return false;
}
