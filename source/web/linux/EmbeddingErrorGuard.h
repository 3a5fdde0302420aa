#pragma once

namespace yw::web
{
// A helper that dies takes its window with it, and JUCE's embedding then names a window that no
// longer exists. Outside a JUCE application nothing catches that X error, and Xlib's default
// handler ends the host. While any guard lives, errors on JUCE's own X connection are ignored
// (as JUCE does for its own applications); errors on the host's connections go on as before.
class EmbeddingErrorGuard
{
public:
    EmbeddingErrorGuard();
    ~EmbeddingErrorGuard();

    EmbeddingErrorGuard (const EmbeddingErrorGuard&) = delete;
    EmbeddingErrorGuard& operator= (const EmbeddingErrorGuard&) = delete;
};
}
