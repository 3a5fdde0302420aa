#pragma once

#include "PluginProcessor.h"

class YWTindrelEditor : public juce::AudioProcessorEditor
{
public:
    explicit YWTindrelEditor (YWTindrelProcessor&);

    void paint (juce::Graphics&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (YWTindrelEditor)
};
