#include "PreferencesFile.h"
#include "SessionState.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace yw
{
namespace
{
    // The file's bytes when it is a regular file of at most maxPreferencesFileBytes. It is opened without
    // waiting (a pipe would block the opening until something writes to it) and judged by what was opened,
    // so a link to a device or a pipe is refused as surely as the device itself.
    std::optional<juce::MemoryBlock> readBoundedRegularFile (const juce::File& file)
    {
        const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);

        if (fd < 0)
            return std::nullopt;

        std::optional<juce::MemoryBlock> contents;
        struct stat status {};

        if (::fstat (fd, &status) == 0 && S_ISREG (status.st_mode) && status.st_size <= maxPreferencesFileBytes)
        {
            // One byte more than allowed is asked for, so a file that grew since fstat is still caught.
            juce::MemoryBlock bytes ((size_t) maxPreferencesFileBytes + 1);
            size_t got = 0;

            while (got < bytes.getSize())
            {
                const auto n = ::read (fd, static_cast<char*> (bytes.getData()) + got, bytes.getSize() - got);

                if (n < 0 && errno == EINTR)
                    continue;

                if (n <= 0)
                    break;

                got += (size_t) n;
            }

            if (got <= (size_t) maxPreferencesFileBytes)
            {
                bytes.setSize (got);
                contents = std::move (bytes);
            }
        }

        ::close (fd);
        return contents;
    }

    // The settings the bytes hold; nothing unless they are UTF-8 text of a PROPERTIES element nested no deeper
    // than settings are.
    std::unique_ptr<juce::XmlElement> parseSettings (const juce::MemoryBlock& bytes)
    {
        const auto* text = static_cast<const char*> (bytes.getData());
        const auto numBytes = bytes.getSize();

        if (! state::isValidUtf8 (text, numBytes))
            return {};

        if (const auto depth = state::nestingDepth (text, numBytes); depth < 0 || depth > maxPreferencesNestingDepth)
            return {};

        auto xml = juce::parseXML (juce::String::fromUTF8 (text, (int) numBytes));
        return xml != nullptr && xml->hasTagName ("PROPERTIES") ? std::move (xml) : nullptr;
    }
}

PreferencesFile::PreferencesFile (const juce::File& fileIn, const juce::PropertiesFile::Options& optionsIn)
    : PropertySet (optionsIn.ignoreCaseOfKeyNames), file (fileIn), options (optionsIn)
{
    if (! file.existsAsFile())
        return;

    const auto bytes = readBoundedRegularFile (file);

    if (const auto settings = bytes.has_value() ? parseSettings (*bytes) : nullptr)
    {
        for (auto* value : settings->getChildWithTagNameIterator ("VALUE"))
            if (const auto name = value->getStringAttribute ("name"); name.isNotEmpty())
                getAllProperties().set (name, value->getStringAttribute ("val"));

        return;
    }

    // A rename only: JUCE's move falls back to copying, which would read the device or pipe after all.
    const auto aside = file.getSiblingFile (file.getFileName() + ".unreadable");

    if (std::rename (file.getFullPathName().toRawUTF8(), aside.getFullPathName().toRawUTF8()) != 0)
        file = juce::File();
}

PreferencesFile::~PreferencesFile()
{
    saveIfNeeded();
}

bool PreferencesFile::saveIfNeeded()
{
    return ! unsaved || save();
}

void PreferencesFile::propertyChanged()
{
    unsaved = true;

    if (options.millisecondsBeforeSaving > 0)
        startTimer (options.millisecondsBeforeSaving);
}

void PreferencesFile::timerCallback()
{
    stopTimer();
    saveIfNeeded();
}

bool PreferencesFile::save()
{
    stopTimer();

    if (options.doNotSave || file == juce::File() || file.isDirectory() || ! file.getParentDirectory().createDirectory())
        return false;

    juce::XmlElement settings ("PROPERTIES");
    const auto& values = getAllProperties();

    for (int i = 0; i < values.size(); ++i)
    {
        auto* value = settings.createNewChildElement ("VALUE");
        value->setAttribute ("name", values.getAllKeys()[i]);
        value->setAttribute ("val", values.getAllValues()[i]);
    }

    // Written to a temporary file that then takes the settings file's place, as juce::PropertiesFile writes.
    if (! settings.writeTo (file))
        return false;

    unsaved = false;
    return true;
}

bool storePagePreference (PreferencesFile& prefs, const juce::String& key, const juce::var& value)
{
    const auto known = std::any_of (std::begin (pagePreferenceKeys), std::end (pagePreferenceKeys),
                                    [&key] (const char* k) { return key == k; });

    if (! known || ! value.isBool())
        return false;

    prefs.setValue (key, (bool) value);
    return true;
}
}
