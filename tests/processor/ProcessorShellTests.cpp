/*
 * Checks what a host meets at the processor's surface: fixed answers, bus layouts, parameters,
 * saved state and cleared outputs. Parameters are written through setParameterValue() and read
 * back both raw and through the getters that derive indexes, gains and masks from them. A listener
 * stands in for the host where the number of notifications matters. The LITE edition is judged in
 * a child process that hands back just an exit code.
 */
#include "ProcessorTestSupport.h"

#include "processor/ParameterIds.h"
#include "processor/ProductInfo.h"

namespace
{
using ShellTest = ProcessorTest;
using Set = juce::AudioChannelSet;

// A bus that isn't there is passed as a disabled set and not left out, so the layout has one bus
// each way like the processor itself.
juce::AudioProcessor::BusesLayout layoutOf (const Set& input, const Set& output)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (input);
    layout.outputBuses.add (output);
    return layout;
}

TEST_F (ShellTest, IdentityAndFixedAnswers)
{
    QuorblixProcessor processor;
    EXPECT_EQ (processor.getName(), "QUORBLIX");
    EXPECT_FALSE (processor.isLiteEdition());
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "QUORBLIX");
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getBypassParameter(), processor.findParameter ("bypass"));
    // Building a processor is not a change: the count starts at 0, so later tests can compare
    // against it.
    EXPECT_EQ (processor.getChangeCount(), 0);
    EXPECT_TRUE (processor.getStatusText().isEmpty());
    EXPECT_EQ (processor.getSongTempo(), 120.0);

    ASSERT_EQ (processor.getBusCount (true), 1);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getBus (true, 0)->getDefaultLayout(), Set::stereo());
    EXPECT_EQ (processor.getBus (false, 0)->getDefaultLayout(), Set::stereo());
}

TEST_F (ShellTest, BusLayouts)
{
    QuorblixProcessor processor;
    // The output has to be mono or stereo, and the input either matches it or is disabled. A
    // matching pair alone isn't enough, as 5.1 shows, and mono isn't spread to stereo.
    const struct
    {
        const char* name;
        Set input, output;
        bool accepted;
    } cases[] = {
        { "stereo in, stereo out", Set::stereo(), Set::stereo(), true },
        { "mono in, mono out", Set::mono(), Set::mono(), true },
        { "no input, stereo out", Set::disabled(), Set::stereo(), true },
        { "no input, mono out", Set::disabled(), Set::mono(), true },
        { "mono in, stereo out", Set::mono(), Set::stereo(), false },
        { "stereo in, mono out", Set::stereo(), Set::mono(), false },
        { "5.1", Set::create5point1(), Set::create5point1(), false },
        { "no output", Set::stereo(), Set::disabled(), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (processor.checkBusesLayoutSupported (layoutOf (c.input, c.output)), c.accepted);
    }
}

// Hosts may address a parameter by its index, so the order is part of what is checked. The table
// below, ParameterIds::all and the processor's own list are walked with the same index.
TEST_F (ShellTest, ParametersInHostOrderWithDefaults)
{
    QuorblixProcessor processor;
    const auto& parameters = processor.getParameters();
    ASSERT_EQ (parameters.size(), 22);

    const struct
    {
        const char* name;
        const char* defaultText;
    } expected[] = {
        { "Chaos", "25%" },
        { "Cut", "1/8" },
        { "Keep", "Off" },
        { "Fill every", "2 bars" },
        { "Fill length", "1 beat" },
        { "Groove", "On" },
        { "Reverse", "On" },
        { "Pitch", "On" },
        { "Pan", "On" },
        { "Filter", "On" },
        { "Stutter", "On" },
        { "Volume", "On" },
        { "Reverb", "On" },
        { "Delay", "On" },
        { "Drive", "On" },
        { "Trim", "0 dB" },
        { "Track delay", "0 ms" },
        { "Loop pitch", "0 st" },
        { "Sens", "50%" },
        { "Mix", "100%" },
        { "Swing", "50%" },
        { "Bypass", "Off" },
    };

    for (int i = 0; i < parameters.size(); ++i)
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);
        ASSERT_NE (parameter, nullptr);
        SCOPED_TRACE (ParameterIds::all[static_cast<size_t> (i)]);
        EXPECT_EQ (parameter->getParameterID(), ParameterIds::all[static_cast<size_t> (i)]);
        EXPECT_EQ (parameter->getName (100), expected[i].name);
        EXPECT_EQ (parameter->getCurrentValueAsText(), expected[i].defaultText);
        // Units such as "%" and "dB" are already in the value's text; a label as well could make a
        // host show them twice.
        EXPECT_EQ (parameter->getLabel(), "");
    }
}

TEST_F (ShellTest, ReadersFollowTheRawValues)
{
    QuorblixProcessor processor;
    EXPECT_EQ (processor.getCutIndex(), 2);
    EXPECT_FLOAT_EQ (processor.getChaos(), 0.25f);
    EXPECT_FLOAT_EQ (processor.getSens(), 50.0f);
    // The mask adds up to 507 with all the effects on. Switching off "rev" and "delay" further
    // down takes away bits 1 and 256, which leaves 250.
    EXPECT_EQ (processor.getEffectMask(), 1 | 2 | 8 | 16 | 32 | 64 | 128 | 256);
    EXPECT_FLOAT_EQ (processor.getTrimGain(), 1.0f);
    EXPECT_FALSE (processor.isBypassed());
    // An unknown ID reads as 0 and off.
    EXPECT_EQ (processor.getRawValue ("nosuchparameter"), 0.0f);
    EXPECT_FALSE (processor.isOn ("nosuchparameter"));

    // The amounts fit a line that starts at CHAOS 70 and reaches 1.1 at 100: 85 is half way, so
    // 0.55. At 70 and below the amount is 0, and with drive switched off it is 0 even at 100.
    const struct
    {
        float chaos;
        bool driveOn;
        float amount;
    } driveCases[] = { { 85.0f, true, 0.55f }, { 70.0f, true, 0.0f }, { 40.0f, true, 0.0f }, { 100.0f, true, 1.1f }, { 100.0f, false, 0.0f } };

    for (const auto& c : driveCases)
    {
        SCOPED_TRACE (c.chaos);
        processor.setParameterValue ("chaos", c.chaos);
        processor.setParameterValue ("drive", c.driveOn ? 1.0f : 0.0f);
        EXPECT_NEAR (processor.getDriveAmount(), c.amount, 1.0e-5f);
    }

    processor.setParameterValue ("trim", -24.3f);
    // The bottom of the range means silence. As plain decibels, -24.3 would still be a gain of
    // about 0.061.
    EXPECT_EQ (processor.getTrimGain(), 0.0f);
    processor.setParameterValue ("trim", 6.0f);
    // 6 dB is 10^(6/20), about 1.9953.
    EXPECT_NEAR (processor.getTrimGain(), 1.9953f, 1.0e-3f);

    processor.setParameterValue ("rev", 0.0f);
    processor.setParameterValue ("delay", 0.0f);
    EXPECT_EQ (processor.getEffectMask(), 2 | 8 | 16 | 32 | 64 | 128);
    const auto set = processor.getEffectSet();
    EXPECT_EQ (set.reverse, 0);
    EXPECT_EQ (set.pitch, 1);
    EXPECT_EQ (set.musical, 0);
    EXPECT_EQ (set.delay, 0);
    EXPECT_EQ (set.damped, 0);

    // A choice takes the nearest whole index, so 0.4 becomes 0.
    processor.setParameterValue ("cut", 0.4f);
    EXPECT_EQ (processor.getCutIndex(), 0);
}

// Counts the gestures and value changes the host is told about.
struct HostListener : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++changes; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++gestures; }

    int changes = 0, gestures = 0;
};

TEST_F (ShellTest, SetParameterValueSendsOneGestureAndNothingWhenUnchanged)
{
    QuorblixProcessor processor;
    HostListener host;
    processor.addListener (&host);

    processor.setParameterValue ("keep", 1.0f);
    EXPECT_EQ (host.gestures, 1);
    EXPECT_EQ (host.changes, 1);
    EXPECT_TRUE (processor.isOn ("keep"));

    processor.setParameterValue ("keep", 1.0f);
    // The value is compared after snapping: 0.7 becomes 1, which is what the parameter holds, so
    // the host hears nothing.
    processor.setParameterValue ("keep", 0.7f); // snaps to on
    processor.setParameterValue ("nosuchparameter", 1.0f);
    EXPECT_EQ (host.gestures, 1);
    EXPECT_EQ (host.changes, 1);

    processor.setParameterValue ("trackdelay", 12.34f); // snapped to the 0.1 ms step
    EXPECT_NEAR (processor.getRawValue ("trackdelay"), 12.3f, 1.0e-4f);
    // The listener was declared after the processor and is destroyed before it, so it has to be
    // taken off or the processor would keep a dangling pointer.
    processor.removeListener (&host);
}

TEST_F (ShellTest, StateRoundTripKeepsParameterValues)
{
    // Lives outside the block, so these bytes are all that passes from the first processor to the
    // second, which is built after the first has gone.
    juce::MemoryBlock state;

    {
        QuorblixProcessor processor;
        processor.setParameterValue ("chaos", 61.0f);
        processor.setParameterValue ("cut", 0.0f);
        processor.setParameterValue ("swing", 66.0f);
        processor.getStateInformation (state);
    }

    QuorblixProcessor restored;
    restored.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    EXPECT_FLOAT_EQ (restored.getRawValue ("chaos"), 61.0f);
    EXPECT_EQ (restored.getCutIndex(), 0);
    EXPECT_FLOAT_EQ (restored.getRawValue ("swing"), 66.0f);
}

TEST_F (ShellTest, UnconnectedOutputChannelsAreCleared)
{
    QuorblixProcessor processor;
    // Without an input bus, whatever the host left in the buffer is not signal. The 0.5 written
    // below plays the part of such leftovers and must not be heard.
    ASSERT_TRUE (processor.setBusesLayout (layoutOf (Set::disabled(), Set::stereo())));
    processor.prepareToPlay (48000.0, 64);

    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < 64; ++i)
            buffer.setSample (channel, i, 0.5f);

    processor.processBlock (buffer, midi);
    EXPECT_EQ (buffer.getMagnitude (0, 0, 64), 0.0f);
    EXPECT_EQ (buffer.getMagnitude (1, 0, 64), 0.0f);
}

TEST_F (ShellTest, LiteEditionSplitsTheParametersAndRenamesTheProduct)
{
    // The LITE switch lasts for the whole process, so it runs in a child process of its own.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    // A failed EXPECT inside the child wouldn't reach this process, so the checks are joined into
    // one bool that becomes the exit code. They also show that LITE lists 3 parameters to the
    // host, yet findParameter() still finds "swing", and that getName() stays the same while the
    // program name and the log file carry "LITE".
    EXPECT_EXIT (
        {
            QuorblixProcessor lite (QuorblixProcessor::Edition::lite);
            const bool ok = lite.getName() == "QUORBLIX" && lite.isLiteEdition() && lite.getParameters().size() == 3
                            && lite.getParameters()[0]->getName (20) == "Cut" && lite.getCutIndex() == 2
                            && std::abs (lite.getChaos() - 0.3f) < 1.0e-6f && std::abs (lite.getRawValue ("mix") - 40.0f) < 1.0e-4f
                            && lite.findParameter ("swing") != nullptr && lite.getBypassParameter() != nullptr
                            && lite.getNumPrograms() == 1 && lite.getProgramName (0) == "QUORBLIX LITE"
                            && ProductInfo::isLiteProcess() && LogWriter::getLogFile().getFileName() == "QUORBLIX LITE.log"
                            && LogWriter::getLogFile().loadFileAsString().contains ("---- QUORBLIX LITE 1.0.0 opened");
            std::exit (ok ? 0 : 1);
        },
        testing::ExitedWithCode (0), "");
}
} // namespace
