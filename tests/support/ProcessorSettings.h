#pragma once

#include "PluginProcessor.h"

// Sets a parameter of the processor to a value in its own units (a choice by its index, a switch by 0 or
// 1), through the host's normalised value, as a host's control does.
inline void setParameter (YWTindrelProcessor& processor, const juce::String& id, float value)
{
    auto* parameter = processor.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// Sets the sixteen steps from a pattern where 'x' marks a step that is on.
inline void setPattern (YWTindrelProcessor& processor, const char* steps)
{
    for (int i = 0; i < yw::params::numSteps; ++i)
        setParameter (processor, yw::params::stepId (i), steps[i] == 'x' ? 1.0f : 0.0f);
}
