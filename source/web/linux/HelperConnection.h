#pragma once

#include "HelperProcess.h"
#include "HelperProtocol.h"
#include "LatestValueQueue.h"

#include <juce_events/juce_events.h>

#include <atomic>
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
    // A helper (or a page) that sends faster than the message thread takes its frames, leaving more than
    // maxWaitingFrames or maxWaitingBytes waiting there, is disconnected: its end is reported as if it had quit.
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
    // What the connection shares with its reader thread, which may outlive it. The descriptor is closed when the
    // last of the two lets go, after every call on it: a number closed earlier could meanwhile name another
    // socket of the host's (its audio server's, its display's, another plug-in's).
    struct Shared
    {
        explicit Shared (int s) : socket (s) {}
        ~Shared();

        const int socket;

        // Frames read and handed to the message thread, not yet taken there.
        std::atomic<size_t> waitingFrames { 0 }, waitingBytes { 0 };
    };

    explicit HelperConnection (HelperProcess::View view)
        : process (std::move (view.process)), shared (std::make_shared<Shared> (view.socket)) {}

    static void readUntilTheEnd (std::shared_ptr<Shared>, std::weak_ptr<HelperConnection>, FrameHandler, std::function<void()>);

    struct Outgoing
    {
        std::vector<std::uint8_t> bytes;
        size_t written = 0;
    };

    const std::shared_ptr<HelperProcess> process;
    const std::shared_ptr<Shared> shared;
    bool disconnected = false;
    LatestValueQueue<Outgoing> outgoing;
    size_t waitingBytes = 0;
};
}
