#pragma once

#include "HelperProcess.h"
#include "HelperProtocol.h"
#include "LatestValueQueue.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

namespace yw::web
{
// One editor's view in the shared helper: the editor's end of the view's socket and the thread reading it.
class HelperConnection : public std::enable_shared_from_this<HelperConnection>
{
public:
    using FrameHandler = std::function<void (protocol::Frame)>;

    // Opens a view in the shared helper (HelperProcess), starting the helper when none runs; empty when that fails.
    static std::shared_ptr<HelperConnection> open (const juce::File& executable, juce::Colour background);

    // Shuts the socket, which tells the helper to drop the view; the helper itself stays for its other views
    // or its keep-alive.
    ~HelperConnection();

    // Frames and the end of the stream are handed to the message thread, never after this connection is gone.
    void startReading (FrameHandler onFrame, std::function<void()> onEnd);

    // Frames with the same latest-value key replace each other while they wait, so a stalled helper
    // makes the queue hold one of each rather than grow without bound. Frames without a key pile up, so a
    // helper that leaves more than maxWaitingFrames or maxWaitingBytes waiting is taken to have stopped
    // reading: it is disconnected (its end is reported as if it had quit) and nothing more is sent to it. As the
    // helper is stuck for every view, it is killed, and every editor that shared it starts afresh.
    void send (std::vector<std::uint8_t> frame, std::string latestValueKey = {});

    static constexpr size_t maxWaitingFrames = 16384;
    static constexpr size_t maxWaitingBytes = 32u * 1024u * 1024u;

    // Writes what the socket will take; true when everything has been written.
    bool flush();

private:
    explicit HelperConnection (HelperProcess::View view) : process (std::move (view.process)), socket (view.socket) {}

    struct Outgoing
    {
        std::vector<std::uint8_t> bytes;
        size_t written = 0;
    };

    const std::shared_ptr<HelperProcess> process;
    const int socket;
    bool readerStarted = false;
    bool disconnected = false;
    LatestValueQueue<Outgoing> outgoing;
    size_t waitingBytes = 0;
};
}
