/*
 * Brings an instance to life, shuts it down and answers the host's questions about name, programs,
 * buses, bypass and editor. The edition chosen at construction decides the parameter layout, the
 * start values, the editor and which flags mean recording. Construction runs in a fixed order:
 * parameters, LITE settings, cached pointers, last-seen values, saved default, and the timer last,
 * so no tick meets a half-built instance.
 */
#include "processor/QuorblixProcessor.h"

#include "editor/QuorblixEditor.h"
#include "lite/LiteEditor.h"
#include "processor/HiddenSettings.h"
#include "processor/LogWriter.h"
#include "processor/ParameterIds.h"
#include "processor/PresetFolders.h"
#include "processor/ProductInfo.h"
#include "services/BackgroundJobs.h"

// liteEdition is declared before parameters in the class, so it already has its value when the
// layout is chosen from it.
QuorblixProcessor::QuorblixProcessor (Edition edition)
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      liteEdition (edition == Edition::lite),
      parameters (*this, nullptr, "QUORBLIX", createParameterLayout (liteEdition ? LayoutMode::hostOnly : LayoutMode::all))
{
    if (liteEdition)
        initialiseLiteEdition();

    cacheRawValuePointers();

    // The first tick must not take the start values for changes.
    lastChaos = getChaos();
    lastKeep = isOn (ParameterIds::keep);
    lastGroove = isOn (ParameterIds::groove);

    // A new instance opens with the saved default, without being bound to that preset.
    if (! liteEdition && PresetFolders::hasSavedDefault())
        openWithSavedDefault();

    // Paired with processorDestroyed in the destructor.
    BackgroundJobs::processorCreated();
    startTimer (heartbeatMs);
    // Comes after any switch to LITE, so a LITE instance logs itself under the LITE name.
    LogWriter::writeLogLine ("---- " + ProductInfo::getProductName() + " " + ProductInfo::versionText + " opened");
}

QuorblixProcessor::~QuorblixProcessor()
{
    // Stops the ticks before the members they work on are destroyed.
    stopTimer();
    BackgroundJobs::processorDestroyed();
}

void QuorblixProcessor::initialiseLiteEdition()
{
    hiddenSettings = std::make_unique<HiddenSettings>();
    ProductInfo::switchProcessToLite();
    captureBars = 2;
    mixWithPinned = true;
    mixWithTrack = true;

    // Sent to the host as plain changes, not gestures: these are the edition's start values.
    const auto setStartValue = [this] (juce::StringRef id, float plain)
    {
        // Hosts deal in 0..1, so the plain value is converted by the parameter's own range; an
        // unknown ID is skipped.
        if (auto* parameter = findParameter (id))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
    };

    setStartValue (ParameterIds::chaos, 30.0f);
    setStartValue (ParameterIds::mix, 40.0f);
    setStartValue (ParameterIds::cut, 2.0f);
    // Makes isRecording() true from the start for this edition.
    liteThruOn = true;
}

//==============================================================================
const juce::String QuorblixProcessor::getName() const
{
    return "QUORBLIX";
}

double QuorblixProcessor::getTailLengthSeconds() const
{
    return 0.0;
}

bool QuorblixProcessor::acceptsMidi() const
{
    return false;
}

bool QuorblixProcessor::producesMidi() const
{
    return false;
}

juce::AudioProcessorParameter* QuorblixProcessor::getBypassParameter() const
{
    // With a bypass parameter of its own, the plug-in handles bypass inside processBlock.
    return findParameter (ParameterIds::bypass);
}

juce::AudioProcessorEditor* QuorblixProcessor::createEditor()
{
    if (liteEdition)
        return new LiteEditor (*this);

    return new QuorblixEditor (*this);
}

bool QuorblixProcessor::hasEditor() const
{
    return true;
}

int QuorblixProcessor::getNumPrograms()
{
    return 1;
}

int QuorblixProcessor::getCurrentProgram()
{
    return 0;
}

void QuorblixProcessor::setCurrentProgram (int)
{
}

const juce::String QuorblixProcessor::getProgramName (int)
{
    // Hosts list the one program by its name; a blank one reads as broken.
    return liteEdition ? ProductInfo::liteProductName : ProductInfo::fullProductName;
}

void QuorblixProcessor::changeProgramName (int, const juce::String&)
{
}

bool QuorblixProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();
    const auto input = layouts.getMainInputChannelSet();

    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    // Input must match output or be absent: mono to mono passes, mono to stereo is refused, no
    // input to stereo passes.
    return input == output || input.isDisabled();
}

//==============================================================================
bool QuorblixProcessor::isRecording() const
{
    if (liteEdition)
        return liteThruOn.load();

    return thruOn.load() || captureOn.load();
}

double QuorblixProcessor::getSongTempo() const
{
    // Read once, so the test and the result use the same value even if the audio thread stores a
    // new tempo in between. Without a host tempo (0), 120 BPM stands in.
    const auto tempo = hostTempo.load();
    return tempo > 0.0 ? tempo : 120.0;
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
#if defined(QUORBLIX_LITE_EDITION)
    // The edition is fixed when the plug-in is built; the caller owns the new instance.
    return new QuorblixProcessor (QuorblixProcessor::Edition::lite);
#else
    return new QuorblixProcessor (QuorblixProcessor::Edition::full);
#endif
}
