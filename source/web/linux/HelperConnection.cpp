#include "HelperConnection.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace yw::web
{
namespace
{
    constexpr juce::uint32 quitGraceMs = 3000;
}

std::shared_ptr<HelperConnection> HelperConnection::spawn (const juce::File& executable, const juce::StringArray& arguments)
{
    int sockets[2];

    if (::socketpair (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0)
        return {};

    // dup2 onto the same number would leave close-on-exec set, so keep the helper's end elsewhere.
    if (sockets[1] == protocol::helperSocketDescriptor)
    {
        const auto moved = ::fcntl (sockets[1], F_DUPFD_CLOEXEC, protocol::helperSocketDescriptor + 1);
        ::close (sockets[1]);
        sockets[1] = moved;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2 (&actions, sockets[1], protocol::helperSocketDescriptor);
    posix_spawn_file_actions_addclosefrom_np (&actions, protocol::helperSocketDescriptor + 1);

    // The host may block or catch signals; the helper starts with a clean slate.
    posix_spawnattr_t attributes;
    posix_spawnattr_init (&attributes);
    sigset_t noSignals, allSignals;
    sigemptyset (&noSignals);
    sigfillset (&allSignals);
    posix_spawnattr_setsigmask (&attributes, &noSignals);
    posix_spawnattr_setsigdefault (&attributes, &allSignals);
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<std::string> words { executable.getFullPathName().toStdString() };
    for (const auto& argument : arguments)
        words.push_back (argument.toStdString());

    std::vector<char*> argv;
    for (auto& word : words)
        argv.push_back (word.data());
    argv.push_back (nullptr);

    pid_t pid = -1;
    const auto result = ::posix_spawn (&pid, words.front().c_str(), &actions, &attributes, argv.data(), environ);

    posix_spawn_file_actions_destroy (&actions);
    posix_spawnattr_destroy (&attributes);
    ::close (sockets[1]);

    if (result != 0)
    {
        ::close (sockets[0]);
        return {};
    }

    ::fcntl (sockets[0], F_SETFL, ::fcntl (sockets[0], F_GETFL) | O_NONBLOCK);
    return std::shared_ptr<HelperConnection> (new HelperConnection (pid, sockets[0]));
}

HelperConnection::~HelperConnection()
{
    // Wakes the reader, which closes the socket on its way out; closing never waits for it.
    ::shutdown (socket, SHUT_RDWR);

    if (! readerStarted)
        ::close (socket);

    reaper->reap (pid, quitGraceMs);
}

void HelperConnection::startReading (FrameHandler onFrame, std::function<void()> onEnd)
{
    std::weak_ptr<HelperConnection> weak = shared_from_this();
    readerStarted = true;

    // The thread may outlive this connection, so it touches nothing of it but the socket it owns.
    std::thread ([socket = socket, weak, onFrame = std::move (onFrame), onEnd = std::move (onEnd)]
    {
        protocol::FrameReader frames;
        std::vector<char> buffer (65536);

        for (;;)
        {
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
}

bool HelperConnection::flush()
{
    while (! disconnected && ! outgoing.empty())
    {
        auto& front = outgoing.front();
        const auto written = ::send (socket, front.bytes.data() + front.written,
                                     front.bytes.size() - front.written, MSG_NOSIGNAL);

        if (written < 0)
            return errno != EAGAIN && errno != EINTR; // a dead helper is reported by the reader

        outgoing.frontStarted();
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
