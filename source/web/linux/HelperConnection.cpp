/*
 * Carries one editor's frames to and from the shared helper over a non-blocking socket. Incoming
 * bytes are read on a detached thread, cut into whole frames and posted to the message thread;
 * outgoing frames wait in a queue that is written as far as the socket allows. The two directions
 * share only the socket and the counters in Shared, so the outgoing queue and its byte count have
 * no lock and must stay off the reader thread. A connection has to be owned by a shared_ptr before
 * reading starts, because the reader's callbacks check a weak reference to it.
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

HelperConnection::Shared::~Shared()
{
    ::close (socket);
}

HelperConnection::~HelperConnection()
{
    // Wakes the reader, if one runs, which lets the socket go on its way out; closing never waits for it.
    ::shutdown (shared->socket, SHUT_RDWR);
    process->viewClosed();
}

void HelperConnection::startReading (FrameHandler onFrame, std::function<void()> onEnd)
{
    std::thread (readUntilTheEnd, shared, weak_from_this(), std::move (onFrame), std::move (onEnd)).detach();
}

// Runs on a thread of its own, which may outlive the connection: it touches nothing of it but what they share.
void HelperConnection::readUntilTheEnd (std::shared_ptr<Shared> shared, std::weak_ptr<HelperConnection> weak,
                                        FrameHandler onFrame, std::function<void()> onEnd)
{
    protocol::FrameReader frames;
    std::vector<char> buffer (65536);
    const auto socket = shared->socket;

    for (;;)
    {
        pollfd p { socket, POLLIN, 0 };

        // The socket is non-blocking, so the wait happens here, without a time limit. After an
        // interrupted poll the read below finds nothing, gives EAGAIN and comes back round.
        if (::poll (&p, 1, -1) < 0 && errno != EINTR)
            break;

        const auto got = ::read (socket, buffer.data(), buffer.size());

        if (got < 0 && (errno == EAGAIN || errno == EINTR))
            continue;

        if (got <= 0)
            break;

        frames.append (buffer.data(), (size_t) got);
        auto overflowing = false;

        while (auto frame = frames.next())
        {
            const auto size = frame->fields.size();
            // Counted before posting: were the callback to run first, its subtraction would wrap
            // the unsigned counters below zero.
            const auto waiting = ++shared->waitingFrames;
            const auto waitingBytes = shared->waitingBytes += size;

            // With 16384 frames waiting the stream goes on; the 16385th trips this and is itself
            // not delivered.
            if (waiting > maxWaitingFrames || waitingBytes > maxWaitingBytes)
            {
                juce::MessageManager::callAsync ([waiting, waitingBytes]
                {
                    juce::Logger::writeToLog ("YW Tindrel: the web view helper sends faster than the editor takes its messages ("
                                              + juce::String (waiting) + " messages, " + juce::String (waitingBytes)
                                              + " bytes waiting); disconnecting it");
                });
                overflowing = true;
                break;
            }

            juce::MessageManager::callAsync ([shared, weak, onFrame, size, f = std::move (*frame)]() mutable
            {
                --shared->waitingFrames;
                shared->waitingBytes -= size;

                if (weak.lock() != nullptr)
                    onFrame (std::move (f));
            });
        }

        if (overflowing)
        {
            // The helper sees its view closed; the editor, the end below, which starts the view afresh.
            ::shutdown (socket, SHUT_RDWR);
            break;
        }

        // A length of zero or above maximumFrameSize leaves no way to find the next frame's start.
        // Whole frames ahead of it have already been posted.
        if (frames.broken())
            break;
    }

    juce::MessageManager::callAsync ([weak, onEnd]
    {
        if (weak.lock() != nullptr)
            onEnd();
    });
}

void HelperConnection::send (std::vector<std::uint8_t> frame, std::string latestValueKey)
{
    if (disconnected)
        return;

    waitingBytes += frame.size();

    // A replaced frame gives its bytes back: 40 new bytes in place of 100 waiting ones lower the
    // count by 60.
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
    ::shutdown (shared->socket, SHUT_RDWR);
    process->abandon();
}

bool HelperConnection::flush()
{
    while (! disconnected && ! outgoing.empty())
    {
        auto& front = outgoing.front();
        const auto written = ::send (shared->socket, front.bytes.data() + front.written,
                                     front.bytes.size() - front.written, MSG_NOSIGNAL);

        // False means the socket is full or the call was interrupted, so the rest needs another
        // flush.
        if (written < 0)
            return errno != EAGAIN && errno != EINTR; // a dead helper is reported by the reader

        outgoing.frontStarted();
        // The socket may take part of a frame: after 60 of 100 bytes, the next round offers 40
        // from offset 60, while waitingBytes still counts all 100.
        front.written += (size_t) written;

        if (front.written == front.bytes.size())
        {
            waitingBytes -= front.bytes.size();
            outgoing.popFront();
        }
    }

    return true;
}
}
