#pragma once

#include "HostTransport.h"
#include "MeterFeed.h"
#include "Parameters.h"
#include "SessionState.h"
#include "dsp/TindrelEngine.h"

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
    const yw::SessionState session { parameters };
    yw::TindrelEngine engine;
    // The parameters' current values as the engine's record, read once a block.
    const yw::params::References parameterHandles { parameters };
    yw::HostTransport transport;

public:
    // Written by the audio thread, taken by the editor's timer.
    yw::MeterFeed meters;

    // The feed's values, reachable as the processor's own members too.
    std::atomic<float>& meterPkL = meters.level (yw::MeterField::pkL);
    std::atomic<float>& meterPkR = meters.level (yw::MeterField::pkR);
    std::atomic<float>& meterRmsL = meters.level (yw::MeterField::rmsL);
    std::atomic<float>& meterRmsR = meters.level (yw::MeterField::rmsR);
    std::atomic<int>& meterStep = meters.step;
    std::atomic<double>& meterBpm = meters.bpm;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (YWTindrelProcessor)
};
