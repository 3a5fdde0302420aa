#pragma once

#include <cstddef>
#include <string>

namespace yw::params
{
// The manifest as JSON, written in one place for every reader: the parameters file the page is built with
// (tools/parameters-json) and the render tool's --list-params print the same records.

// The record of the parameter at `index` in host order, on one line: what a host sees of it (id, name,
// kind, choices or range, default and the default's text, unit label), its step, whether presets set it,
// and, where the page computes how the engine reads the value, the engine's curve at a few settings.
std::string parameterRecord (std::size_t index);

// The whole parameters file: the records one a line, the steps, the preset keys, the meter reading's fields
// and the curves' constants the page computes with.
std::string parametersDocument();
}
