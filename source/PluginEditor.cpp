#include "PluginEditor.h"

YWTindrelEditor::YWTindrelEditor (YWTindrelProcessor& owner)
    : AudioProcessorEditor (owner)
{
    setSize (980, 800);
}

void YWTindrelEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff0d0b12));
}
