#pragma once

#include "HelperProtocol.h"
#include "HelperReaper.h"
#include "LatestValueQueue.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

namespace yw::web
{
// One running helper: its process, the editor's end of the socket and the thread reading it.
class HelperConnection : public std::enable_shared_from_this<HelperConnection>
{
public:
    using FrameHandler = std::function<void (protocol::Frame)>;

    // Starts the helper with the given arguments, its socket on the descriptor the protocol names.
    static std::shared_ptr<HelperConnection> spawn (const juce::File& executable, const juce::StringArray& arguments);

    // Shuts the socket, which tells the helper to go, and leaves the process to the reaper.
    ~HelperConnection();

    // Frames and the end of the stream are handed to the message thread, never after this connection is gone.
    void startReading (FrameHandler onFrame, std::function<void()> onEnd);

    // Frames with the same latest-value key replace each other while they wait, so a stalled helper
    // makes the queue hold one of each rather than grow without bound. Frames without a key pile up, so a
    // helper that leaves more than maxWaitingFrames or maxWaitingBytes waiting is taken to have stopped
    // reading: it is disconnected (its end is reported as if it had quit) and nothing more is sent to it.
    void send (std::vector<std::uint8_t> frame, std::string latestValueKey = {});

    static constexpr size_t maxWaitingFrames = 16384;
    static constexpr size_t maxWaitingBytes = 32u * 1024u * 1024u;

    // Writes what the socket will take; true when everything has been written.
    bool flush();

private:
    HelperConnection (pid_t p, int s) : pid (p), socket (s) {}

    struct Outgoing
    {
        std::vector<std::uint8_t> bytes;
        size_t written = 0;
    };

    juce::SharedResourcePointer<HelperReaper> reaper;
    const pid_t pid;
    const int socket;
    bool readerStarted = false;
    bool disconnected = false;
    LatestValueQueue<Outgoing> outgoing;
    size_t waitingBytes = 0;
};
}
