#pragma once

#include "Parameters.h"
#include "dsp/TindrelEngine.h"

#include <atomic>
#include <optional>

class YWTindrelProcessor : public juce::AudioProcessor
{
public:
    YWTindrelProcessor();
    ~YWTindrelProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void reset() override;

    using AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    juce::AudioProcessorParameter* getBypassParameter() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    // What setStateInformation does, saying whether the block was accepted (a rejected one changes nothing).
    bool restoreState (const void* data, int sizeInBytes);

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    juce::AudioProcessorValueTreeState parameters;

private:
    yw::HostTiming readHostTiming (int numSamples);
    yw::EngineParams readEngineParams() const;
    void publishMeters (const yw::BlockMeters& meters, double hostBpm);
    std::optional<juce::ValueTree> understoodTree (const juce::XmlElement& saved) const;

    yw::TindrelEngine engine;

    const yw::params::References params { parameters };

    // The host's tempo last seen, audio thread only: a block whose host gives no tempo runs on at it.
    double lastHostBpm = 120.0;

    // Where the host's sample time would stand at the next block if its transport runs on.
    std::optional<juce::int64> nextHostSample;

public:
    // Written by the audio thread, taken by the editor's timer.
    std::atomic<float> meterPkL { 0.0f };
    std::atomic<float> meterPkR { 0.0f };
    std::atomic<float> meterRmsL { 0.0f };
    std::atomic<float> meterRmsR { 0.0f };
    std::atomic<int> meterStep { 0 };
    std::atomic<double> meterBpm { 120.0 };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (YWTindrelProcessor)
};
