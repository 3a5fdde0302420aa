#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace yw
{
    // Settings files hold a few short preferences; one far larger is not ours to read.
    inline constexpr juce::int64 maxPreferencesFileBytes = 64 * 1024;

    // Settings are written two elements deep; JUCE's XML parser recurses once per level, so deeper text is
    // refused before it sees it.
    inline constexpr int maxPreferencesNestingDepth = 4;

    // The interface settings file, in JUCE's XML settings format: a PROPERTIES root holding one VALUE element
    // per key, with its name and its text in the attributes name and val. It is read and written here rather than
    // by juce::PropertiesFile, which opens the file again by its name to read it: whatever stands there by then
    // (a pipe, a device, text nested deep enough to overflow the parser's stack) is read unchecked.
    //
    // The file is opened once, without waiting (a pipe would block the opening until something writes to it);
    // only a regular file (after following links) within the limits above is read, and what is parsed is the
    // bytes read and checked through that one descriptor. A file that exists but does not read as settings
    // (damaged, too large, too deeply nested, not readable, not a regular file) is first moved aside, beside it
    // with ".unreadable" added to its name, so that the first preference written cannot destroy what it held; the
    // preferences then start from their defaults. Where it cannot be moved, preferences live in memory only and
    // nothing is written over it.
    //
    // Changes are written options.millisecondsBeforeSaving after the last one, at saveIfNeeded, and when the
    // object goes; a failed write is tried again at each of those.
    class PreferencesFile : public juce::PropertySet,
                            private juce::Timer
    {
    public:
        PreferencesFile (const juce::File& file, const juce::PropertiesFile::Options& options);
        ~PreferencesFile() override;

        // Writes the whole set when anything changed since it was last written; true when nothing is left unwritten.
        bool saveIfNeeded();

    private:
        void propertyChanged() override;
        void timerCallback() override;
        bool save();

        juce::File file;
        const juce::PropertiesFile::Options options;
        bool unsaved = false;
    };

    // The preferences the page keeps here, both switches. Only these are stored, and only as booleans, so the
    // page cannot grow the file past what PreferencesFile reads.
    inline constexpr const char* pagePreferenceKeys[] = { "guideSeen", "help" };

    // Stores a value the page sent when its key is one of pagePreferenceKeys and the value a boolean, as "1"
    // or "0"; anything else is left out. Returns whether it was taken.
    bool storePagePreference (PreferencesFile& prefs, const juce::String& key, const juce::var& value);
}
