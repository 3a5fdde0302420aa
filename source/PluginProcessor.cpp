#include "PluginProcessor.h"
#include "PluginEditor.h"

namespace
{
    void raiseToMaximum (std::atomic<float>& stored, float value)
    {
        auto current = stored.load();

        while (value > current && ! stored.compare_exchange_weak (current, value))
        {
        }
    }
}

YWTindrelProcessor::YWTindrelProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "YWTindrel", yw::params::createLayout())
{
    chopParam = parameters.getRawParameterValue ("chop");
    delayParam = parameters.getRawParameterValue ("delay");
    divParam = parameters.getRawParameterValue ("div");
    reverbParam = parameters.getRawParameterValue ("reverb");
    filterParam = parameters.getRawParameterValue ("filter");
    driveParam = parameters.getRawParameterValue ("drive");
    mixParam = parameters.getRawParameterValue ("mix");
    outParam = parameters.getRawParameterValue ("out");
    bypassParam = parameters.getRawParameterValue ("bypass");
    gateParam = parameters.getRawParameterValue ("gate");
    depthParam = parameters.getRawParameterValue ("depth");
    attackParam = parameters.getRawParameterValue ("attack");
    releaseParam = parameters.getRawParameterValue ("release");
    swingParam = parameters.getRawParameterValue ("swing");
    tripletParam = parameters.getRawParameterValue ("triplet");

    for (int i = 0; i < yw::params::numSteps; ++i)
        stepParams[(size_t) i] = parameters.getRawParameterValue (yw::params::stepId (i));
}

YWTindrelProcessor::~YWTindrelProcessor() = default;

const juce::String YWTindrelProcessor::getName() const
{
    return "YW Tindrel";
}

void YWTindrelProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    nextHostSample.reset();
    engine.prepare (sampleRate, maximumExpectedSamplesPerBlock,
                    juce::jmax (getTotalNumInputChannels(), getTotalNumOutputChannels()));
}

void YWTindrelProcessor::releaseResources()
{
}

void YWTindrelProcessor::reset()
{
    engine.reset();
}

void YWTindrelProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    for (auto channel = getTotalNumInputChannels(); channel < getTotalNumOutputChannels(); ++channel)
        buffer.clear (channel, 0, buffer.getNumSamples());

    const auto timing = readHostTiming (buffer.getNumSamples());
    const auto meters = engine.process (buffer, readEngineParams(), timing);
    publishMeters (meters, timing.bpm);
}

yw::HostTiming YWTindrelProcessor::readHostTiming (int numSamples)
{
    yw::HostTiming timing;
    timing.bpm = meterBpm.load();
    std::optional<juce::int64> hostSample;
    bool hostStopped = false;

    if (auto* host = getPlayHead())
    {
        if (const auto position = host->getPosition())
        {
            if (const auto bpm = position->getBpm())
                timing.bpm = *bpm;

            if (position->getIsPlaying())
            {
                if (const auto ppq = position->getPpqPosition())
                {
                    timing.ppq = *ppq;
                    timing.playing = true;
                }
                // Some hosts give their place in samples but never in beats. A new place (a start or a
                // relocation) sets the beat from the sample time at the current tempo; a place that runs on from
                // the last block lets the clock run on by itself, so a change of tempo never makes the beat jump.
                else if (const auto samples = position->getTimeInSamples(); samples && getSampleRate() > 0.0)
                {
                    hostSample = *samples;

                    if (*samples != nextHostSample)
                    {
                        timing.ppq = (double) *samples / getSampleRate() * timing.bpm / 60.0;
                        timing.playing = true;
                    }
                }
            }
            else
            {
                hostStopped = true;
            }
        }
    }

    // Blocks without any position (some hosts send one only when their transport changes) still count, so
    // the next sample time they give is recognised as running on.
    if (hostStopped)
        nextHostSample.reset();
    else if (hostSample)
        nextHostSample = *hostSample + numSamples;
    else if (nextHostSample)
        *nextHostSample += numSamples;

    return timing;
}

yw::EngineParams YWTindrelProcessor::readEngineParams() const
{
    yw::EngineParams p;
    p.rate = juce::roundToInt (chopParam->load());
    for (size_t i = 0; i < p.steps.size(); ++i)
        p.steps[i] = stepParams[i]->load() > 0.5f;
    p.gateOn = gateParam->load() > 0.5f;
    p.depth = depthParam->load();
    p.attackMs = yw::params::attackMs (attackParam->load());
    p.releaseMs = yw::params::releaseMs (releaseParam->load());
    p.swing = swingParam->load();
    p.triplet = tripletParam->load() > 0.5f;
    p.delayAmount = delayParam->load();
    p.delayDivision = juce::roundToInt (divParam->load());
    p.reverbAmount = reverbParam->load();
    p.filterSetting = filterParam->load();
    p.drive = driveParam->load();
    p.mix = mixParam->load();
    p.outDb = outParam->load();
    p.bypass = bypassParam->load() > 0.5f;
    return p;
}

void YWTindrelProcessor::publishMeters (const yw::BlockMeters& meters, double hostBpm)
{
    raiseToMaximum (meterPkL, meters.peak[0]);
    raiseToMaximum (meterPkR, meters.peak[1]);
    raiseToMaximum (meterRmsL, meters.rms[0]);
    raiseToMaximum (meterRmsR, meters.rms[1]);
    meterStep.store (meters.step);
    meterBpm.store (hostBpm);
}

double YWTindrelProcessor::getTailLengthSeconds() const { return 4.0; }
bool YWTindrelProcessor::acceptsMidi() const { return false; }
bool YWTindrelProcessor::producesMidi() const { return false; }

juce::AudioProcessorParameter* YWTindrelProcessor::getBypassParameter() const
{
    return parameters.getParameter ("bypass");
}

juce::AudioProcessorEditor* YWTindrelProcessor::createEditor()
{
    return new YWTindrelEditor (*this);
}

bool YWTindrelProcessor::hasEditor() const { return true; }

int YWTindrelProcessor::getNumPrograms() { return 1; }
int YWTindrelProcessor::getCurrentProgram() { return 0; }
void YWTindrelProcessor::setCurrentProgram (int) {}
// Hosts list programs by name, and a blank entry reads as a fault; the one program is the plug-in's own.
const juce::String YWTindrelProcessor::getProgramName (int) { return "Default"; }
void YWTindrelProcessor::changeProgramName (int, const juce::String&) {}

void YWTindrelProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    if (const auto xml = parameters.copyState().createXml())
        copyXmlToBinary (*xml, destData);
}

void YWTindrelProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = getXmlFromBinary (data, sizeInBytes);

    // Tags are matched without case, as sessions written by hand or by other tools may differ.
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (parameters.state.getType().toString()))
        return;

    auto restored = juce::ValueTree::fromXml (*xml);
    keepValuesOfMissingParameters (restored);
    parameters.replaceState (restored);
}

void YWTindrelProcessor::keepValuesOfMissingParameters (juce::ValueTree& restored) const
{
    // A parameter the saved tree does not mention keeps its current value, and its child carries that value
    // so that the next save holds it too.
    juce::StringArray missing;

    for (auto* param : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
            if (! restored.getChildWithProperty ("id", ranged->paramID).isValid())
                missing.add (ranged->paramID);

    missing.sort (false);

    for (const auto& id : missing)
    {
        auto* param = parameters.getParameter (id);
        restored.appendChild (juce::ValueTree ("PARAM", { { "id", id },
                                                          { "value", param->convertFrom0to1 (param->getValue()) } }),
                              nullptr);
    }
}

bool YWTindrelProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();

    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == output;
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new YWTindrelProcessor();
}
