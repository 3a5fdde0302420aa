#include "PluginProcessor.h"
#include "DecimalNumber.h"
#include "PluginEditor.h"
#include "StateBlock.h"

namespace
{
    void raiseToMaximum (std::atomic<float>& stored, float value)
    {
        auto current = stored.load();

        while (value > current && ! stored.compare_exchange_weak (current, value))
        {
        }
    }

    // A child's value as a number, or nothing where it holds none: no value, an empty one, text that is not
    // one whole decimal number, or a number that is not finite (NaN, an infinity, beyond double precision).
    std::optional<float> readValue (const juce::XmlElement& child)
    {
        const auto number = yw::readDecimal (child.getStringAttribute ("value"));

        if (! number || ! std::isfinite (*number))
            return {};

        // Beyond single precision a number is only far outside every range, and clamps like one.
        return (float) juce::jlimit<double> (std::numeric_limits<float>::lowest(), std::numeric_limits<float>::max(), *number);
    }

    // The sample time a block starting at `start` runs on to; none past the largest a host can give, so a
    // host near that end is taken as relocating in every block rather than overflowing the count.
    std::optional<juce::int64> sampleAfter (juce::int64 start, int numSamples)
    {
        if (start > std::numeric_limits<juce::int64>::max() - numSamples)
            return {};
        return start + numSamples;
    }

    juce::ValueTree parameterChild (const juce::String& id, float value)
    {
        return juce::ValueTree ("PARAM", { { "id", id }, { "value", value } });
    }

    // A child of no known parameter as it was (a tree holds no text, so text between elements goes); nothing
    // when one of its values would not read back the same, such as a character reference to a code point
    // that UTF-8 cannot carry.
    std::optional<juce::ValueTree> keptAsItWas (const juce::XmlElement& element)
    {
        juce::ValueTree tree (element.getTagName());

        for (int i = 0; i < element.getNumAttributes(); ++i)
        {
            const auto name = element.getAttributeName (i);
            const auto value = element.getAttributeValue (i);

            if (! yw::state::isValidUtf8 (value.toRawUTF8(), value.getNumBytesAsUTF8()))
                return {};

            // A repeated attribute counts once, the first, as everywhere else in reading the tree.
            if (! tree.hasProperty (name))
                tree.setProperty (name, value, nullptr);
        }

        for (auto* child : element.getChildIterator())
        {
            if (child->isTextElement())
                continue;

            const auto kept = keptAsItWas (*child);

            if (! kept)
                return {};

            tree.appendChild (*kept, nullptr);
        }

        return tree;
    }
}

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
    lastHostBpm = timing.bpm;
    const auto meters = engine.process (buffer, readEngineParams(), timing);
    publishMeters (meters, timing.bpm);
}

yw::HostTiming YWTindrelProcessor::readHostTiming (int numSamples)
{
    yw::HostTiming timing;
    timing.bpm = lastHostBpm;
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
        nextHostSample = sampleAfter (*hostSample, numSamples);
    else if (nextHostSample)
        nextHostSample = sampleAfter (*nextHostSample, numSamples);

    return timing;
}

yw::EngineParams YWTindrelProcessor::readEngineParams() const
{
    return params.toEngine();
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
    return &params.bypass;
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
    restoreState (data, sizeInBytes);
}

bool YWTindrelProcessor::restoreState (const void* data, int sizeInBytes)
{
    const auto xml = yw::state::parseBlock (data, sizeInBytes);

    // Tags are matched without case, as sessions written by hand or by other tools may differ.
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (parameters.state.getType().toString()))
        return false;

    const auto restored = understoodTree (*xml);
    if (! restored)
        return false;

    parameters.replaceState (*restored);
    return true;
}

std::optional<juce::ValueTree> YWTindrelProcessor::understoodTree (const juce::XmlElement& saved) const
{
    // What the plug-in understood of the saved tree, so that saving again writes exactly what is in use: the
    // first child of each known id with the value its parameter takes (a child without a number gives the
    // default), children of unknown ids as they were, and a parameter the tree does not mention with the
    // value it keeps.
    juce::ValueTree tree (parameters.state.getType());
    juce::StringArray found;

    for (auto* child : saved.getChildIterator())
    {
        if (child->isTextElement())
            continue;

        const auto id = child->getStringAttribute ("id");

        if (auto* parameter = parameters.getParameter (id))
        {
            if (found.contains (id))
                continue;

            found.add (id);
            const auto value = readValue (*child);
            const auto normalised = value ? parameter->convertTo0to1 (*value) : parameter->getDefaultValue();
            tree.appendChild (parameterChild (id, parameter->convertFrom0to1 (normalised)), nullptr);
        }
        else if (const auto kept = keptAsItWas (*child))
        {
            tree.appendChild (*kept, nullptr);
        }
        else
        {
            return {};
        }
    }

    juce::StringArray missing;

    for (auto* parameter : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter); ! found.contains (ranged->paramID))
            missing.add (ranged->paramID);

    missing.sort (false);

    for (const auto& id : missing)
    {
        auto* parameter = parameters.getParameter (id);
        tree.appendChild (parameterChild (id, parameter->convertFrom0to1 (parameter->getValue())), nullptr);
    }

    return tree;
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
