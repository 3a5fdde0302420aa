#pragma once

#include "ParameterManifest.h"

#include <string>

namespace yw::params
{
// A continuous value as the host shows it, by the kind of text its row gives; always the whole text, and the
// same whatever the process's locale. Text::number reads as JUCE's own text for a float parameter with no
// step (seven decimals), which the host layout keeps.
std::string continuousText (Text text, float value);

// A value of a parameter of the manifest as the host shows it: a choice by its name, a switch as "On" or
// "Off", a continuous value by its row's text.
std::string valueText (const Parameter& parameter, float value);
}
