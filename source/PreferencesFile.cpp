#include "PreferencesFile.h"

namespace yw
{
namespace
{
    bool readsAsSettings (const juce::File& file)
    {
        if (file.getSize() > maxPreferencesFileBytes)
            return false;

        const auto xml = juce::parseXML (file);
        return xml != nullptr && xml->hasTagName ("PROPERTIES");
    }
}

std::unique_ptr<juce::PropertiesFile> openPreferences (const juce::File& file, const juce::PropertiesFile::Options& options)
{
    if (file.existsAsFile() && ! readsAsSettings (file))
    {
        const auto aside = file.getSiblingFile (file.getFileName() + ".unreadable");

        if (! file.moveFileTo (aside))
            return std::make_unique<juce::PropertiesFile> (juce::File(), options);
    }

    return std::make_unique<juce::PropertiesFile> (file, options);
}
}
