#include "PreferencesFile.h"
#include "StateBlock.h"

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

    bool readsAsSettings (const juce::File& file)
    {
        const auto bytes = readBoundedRegularFile (file);

        if (! bytes.has_value())
            return false;

        const auto* text = static_cast<const char*> (bytes->getData());
        const auto numBytes = bytes->getSize();

        if (! state::isValidUtf8 (text, numBytes))
            return false;

        if (const auto depth = state::nestingDepth (text, numBytes); depth < 0 || depth > maxPreferencesNestingDepth)
            return false;

        const auto xml = juce::parseXML (juce::String::fromUTF8 (text, (int) numBytes));
        return xml != nullptr && xml->hasTagName ("PROPERTIES");
    }
}

std::unique_ptr<juce::PropertiesFile> openPreferences (const juce::File& file, const juce::PropertiesFile::Options& options)
{
    if (file.existsAsFile() && ! readsAsSettings (file))
    {
        // A rename only: JUCE's move falls back to copying, which would read the device or pipe after all.
        const auto aside = file.getSiblingFile (file.getFileName() + ".unreadable");

        if (std::rename (file.getFullPathName().toRawUTF8(), aside.getFullPathName().toRawUTF8()) != 0)
            return std::make_unique<juce::PropertiesFile> (juce::File(), options);
    }

    return std::make_unique<juce::PropertiesFile> (file, options);
}

bool storePagePreference (juce::PropertiesFile& prefs, const juce::String& key, const juce::var& value)
{
    const auto known = std::any_of (std::begin (pagePreferenceKeys), std::end (pagePreferenceKeys),
                                    [&key] (const char* k) { return key == k; });

    if (! known || ! value.isBool())
        return false;

    prefs.setValue (key, (bool) value);
    return true;
}
}
