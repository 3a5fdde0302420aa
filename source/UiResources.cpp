/*
 * Answers the web page's requests from files embedded in the binary, matching on the file name
 * alone and copying the bytes out with a MIME type taken from the extension.
 */
#include "UiResources.h"

#include <BinaryData.h>

#include <cstring>

namespace yw::ui
{
namespace
{
    // The page is stored without it, so it is put back on every answer.
    constexpr char documentTypeLine[] = "<!doctype html>\n";

    juce::String fileNameOf (const juce::String& path)
    {
        const auto withoutQuery = path.upToFirstOccurrenceOf ("?", false, false);

        // A path that is only a query, such as "?v=1", also gets the index page.
        if (withoutQuery.isEmpty() || withoutQuery == "/")
            return "index.html";

        // Folders are dropped: "/assets/app.js?v=2" becomes "app.js".
        return withoutQuery.fromLastOccurrenceOf ("/", false, false);
    }
}

juce::String mimeTypeFor (const juce::String& fileName)
{
    const auto lower = fileName.toLowerCase();

    if (lower.endsWith (".html")) return "text/html";
    if (lower.endsWith (".js"))   return "text/javascript";
    if (lower.endsWith (".ttf"))  return "font/ttf";

    return "application/octet-stream";
}

std::optional<yw::web::WebBrowserComponent::Resource> pageResource (const juce::String& path)
{
    const auto fileName = fileNameOf (path);

    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        // The comparison is case-sensitive, unlike the extension test in mimeTypeFor.
        if (fileName != BinaryData::originalFilenames[i])
            continue;

        int size = 0;
        const auto* data = BinaryData::getNamedResource (BinaryData::namedResourceList[i], size);

        if (data == nullptr)
            return std::nullopt;

        yw::web::WebBrowserComponent::Resource resource;
        // strlen leaves out the terminating zero, so the page's text follows the newline directly;
        // other files get a prefix of 0 and are copied unchanged.
        const auto prefix = fileName == "index.html" ? std::strlen (documentTypeLine) : 0;
        resource.data.resize (prefix + (size_t) size);
        std::memcpy (resource.data.data(), documentTypeLine, prefix);
        std::memcpy (resource.data.data() + prefix, data, (size_t) size);
        resource.mimeType = mimeTypeFor (fileName);
        return resource;
    }

    return std::nullopt;
}
}
