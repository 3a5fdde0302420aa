/*
 * Carries frames between the message thread and one view's non-blocking socket. A detached thread
 * reads and posts whole frames to the message thread, while send() queues and flush() writes on
 * the caller's thread with no lock, so both belong on one thread. A dead helper, a broken stream
 * and an overfull queue all end the same way: the reader leaves its loop, closes the socket and
 * posts onEnd.
 */
#include "HelperConnection.h"

#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace yw::web
{
std::shared_ptr<HelperConnection> HelperConnection::open (const juce::File& executable, juce::Colour background)
{
    auto view = HelperProcess::openView (executable, background);

    if (view.process == nullptr)
        return {};

    return std::shared_ptr<HelperConnection> (new HelperConnection (std::move (view)));
}

HelperConnection::~HelperConnection()
{
    // Wakes the reader, which closes the socket on its way out; closing never waits for it.
    ::shutdown (socket, SHUT_RDWR);

    // Once a reader runs, the descriptor is its to close; a second close could hit an unrelated
    // file that got the same number.
    if (! readerStarted)
        ::close (socket);

    process->viewClosed();
}

void HelperConnection::startReading (FrameHandler onFrame, std::function<void()> onEnd)
{
    // Needs an owning shared_ptr, which open() provides. A strong reference in the thread would
    // keep the destructor, and so the shutdown that ends the thread, from ever running.
    std::weak_ptr<HelperConnection> weak = shared_from_this();
    readerStarted = true;

    // The thread may outlive this connection, so it touches nothing of it but the socket it owns.
    std::thread ([socket = socket, weak, onFrame = std::move (onFrame), onEnd = std::move (onEnd)]
    {
        protocol::FrameReader frames;
        std::vector<char> buffer (65536);

        for (;;)
        {
            // The socket is non-blocking, so without this wait the loop would spin on EAGAIN.
            pollfd p { socket, POLLIN, 0 };

            if (::poll (&p, 1, -1) < 0 && errno != EINTR)
                break;

            const auto got = ::read (socket, buffer.data(), buffer.size());

            if (got < 0 && (errno == EAGAIN || errno == EINTR))
                continue;

            if (got <= 0)
                break;

            frames.append (buffer.data(), (size_t) got);

            while (auto frame = frames.next())
                juce::MessageManager::callAsync ([weak, onFrame, f = std::move (*frame)]() mutable
                {
                    if (weak.lock() != nullptr)
                        onFrame (std::move (f));
                });

            if (frames.broken())
                break;
        }

        ::close (socket);

        // Posted after the frames, so onEnd runs once they have all been handled.
        juce::MessageManager::callAsync ([weak, onEnd]
        {
            if (weak.lock() != nullptr)
                onEnd();
        });
    }).detach();
}

void HelperConnection::send (std::vector<std::uint8_t> frame, std::string latestValueKey)
{
    if (disconnected)
        return;

    // Added before the replaced frame is taken off, so the unsigned count cannot wrap: 100 bytes
    // waiting and a 40-byte replacement give 140, then 40.
    waitingBytes += frame.size();

    if (const auto replaced = outgoing.push (std::move (latestValueKey), { std::move (frame), 0 }))
        waitingBytes -= replaced->bytes.size();

    flush();

    if (outgoing.size() <= maxWaitingFrames && waitingBytes <= maxWaitingBytes)
        return;

    juce::Logger::writeToLog ("YW Tindrel: the web view helper has stopped reading (" + juce::String (outgoing.size())
                              + " messages, " + juce::String (waitingBytes) + " bytes waiting); disconnecting it");

    // The reader sees the end of the stream and reports it, which starts a new helper if any start is left.
    disconnected = true;
    outgoing = {};
    waitingBytes = 0;
    ::shutdown (socket, SHUT_RDWR);
    process->abandon();
}

bool HelperConnection::flush()
{
    while (! disconnected && ! outgoing.empty())
    {
        auto& front = outgoing.front();
        const auto written = ::send (socket, front.bytes.data() + front.written,
                                     front.bytes.size() - front.written, MSG_NOSIGNAL);

        // False means the socket is full or the call was interrupted. Other errors return true
        // with frames still queued, so a caller repeating until true does not go on forever.
        if (written < 0)
            return errno != EAGAIN && errno != EINTR; // a dead helper is reported by the reader

        outgoing.frontStarted();
        front.written += (size_t) written;

        if (front.written == front.bytes.size())
        {
            // A frame counts in full until its last byte is written: with 600 of 1000 bytes sent,
            // it still adds 1000.
            waitingBytes -= front.bytes.size();
            outgoing.popFront();
        }
    }

    return true;
}
}
