#pragma once

#include "HelperReaper.h"

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <memory>

namespace yw::web
{
// The web view helper that every editor of this library in the host process shares: one GTK, one WebKit web
// context, one network process and, as far as WebKit allows, one web process for all open editors. Each editor
// gets a socket of its own (handed to the helper over its control socket), on which it speaks the protocol of
// HelperProtocol.h as if it had the helper to itself.
//
// The helper outlives its last editor by a keep-alive (30 s; YW_WEBVIEW_KEEP_ALIVE_MS replaces it), so an editor
// reopened meanwhile shows at once; then its control socket is closed and it quits. It also goes when JUCE shuts
// down, when the library is unloaded, and with the host (it watches the control socket and its parent).
//
// A VST3 and an LV2 of this plug-in loaded in one host are two libraries, each with its own helper.
class HelperProcess : private juce::Timer
{
public:
    // A new view's end of the socket in the shared helper, started when none runs (or the last one ended),
    // with the process the socket belongs to; an empty process when no helper could be started.
    struct View
    {
        std::shared_ptr<HelperProcess> process;
        int socket = -1;
    };

    static View openView (const juce::File& executable, juce::Colour background);

    // A view's socket was closed: its editor has gone.
    void viewClosed();

    // The helper stopped reading: kill it, so every editor that shares it starts afresh with a new one.
    void abandon();

    ~HelperProcess() override;

private:
    HelperProcess (pid_t p, int control) : pid (p), controlSocket (control) {}

    static std::shared_ptr<HelperProcess> spawn (const juce::File& executable);
    int sendNewView (juce::Colour background);
    bool hasEnded() const;
    void end (juce::uint32 graceMs);
    void timerCallback() override;

    class Shared;

    juce::SharedResourcePointer<HelperReaper> reaper;
    const pid_t pid;
    const int controlSocket;
    bool ended = false;
    int openViews = 0;
};
}
