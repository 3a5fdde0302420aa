#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace yw
{
    // Settings files hold a few short preferences; one far larger is not ours to read.
    inline constexpr juce::int64 maxPreferencesFileBytes = 64 * 1024;

    // Opens the interface settings file. A file that exists but does not read as settings (damaged, too large,
    // not readable) is first moved aside, beside it with ".unreadable" added to its name, so that the first
    // preference written cannot destroy what it held; the preferences then start from their defaults. Where
    // it cannot be moved, preferences live in memory only and nothing is written over it.
    std::unique_ptr<juce::PropertiesFile> openPreferences (const juce::File& file, const juce::PropertiesFile::Options& options);
}
