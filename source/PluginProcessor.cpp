/*
 * Connects the host to the engine. For each audio block, the host's timing and the current
 * parameter values go into the engine, and the levels it returns go to the meter feed that the
 * editor reads. Saving and restoring are handed to the session object, and the editor is created
 * on request.
 */
#include "PluginProcessor.h"
#include "PluginEditor.h"

YWTindrelProcessor::YWTindrelProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "YWTindrel", yw::params::createLayout())
{
}

YWTindrelProcessor::~YWTindrelProcessor() = default;

const juce::String YWTindrelProcessor::getName() const
{
    return "YW Tindrel";
}

void YWTindrelProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    transport.forgetPlace();
    // Sized for the larger side, since the host's buffer is shared by inputs and outputs: stereo
    // in and out gives 2.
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

    // Output channels without an input arrive with undefined contents, so they are silenced before
    // the engine runs. With 2 in and 2 out the loop starts at 2 and does nothing.
    for (auto channel = getTotalNumInputChannels(); channel < getTotalNumOutputChannels(); ++channel)
        buffer.clear (channel, 0, buffer.getNumSamples());

    // Read once, so the engine and the published tempo agree for the whole block.
    const auto timing = transport.read (getPlayHead(), getSampleRate(), buffer.getNumSamples());
    meters.publish (engine.process (buffer, parameterHandles.toEngine(), timing), timing.bpm);
}

double YWTindrelProcessor::getTailLengthSeconds() const { return 4.0; }
bool YWTindrelProcessor::acceptsMidi() const { return false; }
bool YWTindrelProcessor::producesMidi() const { return false; }

// Because a parameter is returned, the host's bypass switch moves it and processBlock goes on
// being called.
juce::AudioProcessorParameter* YWTindrelProcessor::getBypassParameter() const
{
    return &parameterHandles.bypass;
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
    session.save (destData);
}

void YWTindrelProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // The host's call has no way to report failure, so the result is dropped here; restoreState
    // gives it to callers that need it.
    restoreState (data, sizeInBytes);
}

bool YWTindrelProcessor::restoreState (const void* data, int sizeInBytes)
{
    return session.restore (data, sizeInBytes);
}

bool YWTindrelProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();

    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    // Mono to mono and stereo to stereo pass; mono to stereo, or a disabled input, is refused.
    return layouts.getMainInputChannelSet() == output;
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new YWTindrelProcessor();
}
