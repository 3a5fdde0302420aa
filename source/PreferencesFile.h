#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace yw
{
    // Settings files hold a few short preferences; one far larger is not ours to read.
    inline constexpr juce::int64 maxPreferencesFileBytes = 64 * 1024;

    // Settings are written two elements deep; JUCE's XML parser recurses once per level, so deeper text is
    // refused before it sees it.
    inline constexpr int maxPreferencesNestingDepth = 4;

    // Opens the interface settings file. Only a regular file (after following links) within those limits is
    // read: a device or a pipe in its place would make the reading endless or never return. A file that exists
    // but does not read as settings (damaged, too large, too deeply nested, not readable, not a regular file)
    // is first moved aside, beside it with ".unreadable" added to its name, so that the first preference
    // written cannot destroy what it held; the preferences then start from their defaults. Where it cannot be
    // moved, preferences live in memory only and nothing is written over it.
    std::unique_ptr<juce::PropertiesFile> openPreferences (const juce::File& file, const juce::PropertiesFile::Options& options);

    // The preferences the page keeps here, both switches. Only these are stored, and only as booleans, so the
    // page cannot grow the file past what openPreferences reads.
    inline constexpr const char* pagePreferenceKeys[] = { "guideSeen", "help" };

    // Stores a value the page sent when its key is one of pagePreferenceKeys and the value a boolean, as "1"
    // or "0"; anything else is left out. Returns whether it was taken.
    bool storePagePreference (juce::PropertiesFile& prefs, const juce::String& key, const juce::var& value);
}
