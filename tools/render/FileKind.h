#pragma once

#include <juce_core/juce_core.h>

#include <sys/stat.h>

// What a path names, links followed. Only regular files are read to their end or replaced: a device such as
// /dev/zero never ends, a pipe blocks until someone writes to it, and replacing either with a file would break
// what it stands for.
enum class FileKind { missing, folder, regular, special };

inline FileKind kindOf (const juce::File& file)
{
    struct stat info;
    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return FileKind::missing;
    if (S_ISDIR (info.st_mode))
        return FileKind::folder;
    return S_ISREG (info.st_mode) ? FileKind::regular : FileKind::special;
}
