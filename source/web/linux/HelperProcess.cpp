#include "HelperProcess.h"
#include "HelperProtocol.h"
#include "ViewHandOver.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <utility>

extern char** environ;

namespace yw::web
{
namespace
{
    constexpr juce::uint32 quitGraceMs = 3000;
    constexpr int defaultKeepAliveMs = 30000;

    int keepAliveMs()
    {
        const auto* text = std::getenv ("YW_WEBVIEW_KEEP_ALIVE_MS");
        return text != nullptr && *text != 0 ? juce::jmax (0, juce::String (text).getIntValue()) : defaultKeepAliveMs;
    }
}

// Holds the helper that new views go to, through the keep-alive after its last view closed. JUCE deletes it at
// shutdown, while its message thread and the reaper still work, which ends the helper with JUCE.
class HelperProcess::Shared : private juce::DeletedAtShutdown
{
public:
    ~Shared() override { clearSingletonInstance(); }

    JUCE_DECLARE_SINGLETON_SINGLETHREADED (Shared, false)

    std::shared_ptr<HelperProcess> current;
};

JUCE_IMPLEMENT_SINGLETON (HelperProcess::Shared)

HelperProcess::View HelperProcess::openView (const juce::File& executable, juce::Colour background)
{
    auto& current = Shared::getInstance()->current;

    // A helper that died (killed, crashed, or quit at a fault) is replaced; its editors come back one by one as
    // they notice their sockets' end.
    if (current != nullptr && current->hasEnded())
        current.reset();

    if (current == nullptr)
        current = spawn (executable);

    if (current == nullptr)
        return {};

    const auto socket = current->sendNewView (background);

    if (socket < 0)
    {
        current->abandon();
        return {};
    }

    ++current->openViews;
    current->stopTimer();
    return { current, socket };
}

std::shared_ptr<HelperProcess> HelperProcess::spawn (const juce::File& executable)
{
    if (! executable.existsAsFile())
        return {};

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

    auto path = executable.getFullPathName().toStdString();
    char* argv[] = { path.data(), nullptr };

    pid_t pid = -1;
    const auto result = ::posix_spawn (&pid, path.c_str(), &actions, &attributes, argv, environ);

    posix_spawn_file_actions_destroy (&actions);
    posix_spawnattr_destroy (&attributes);
    ::close (sockets[1]);

    if (result != 0)
    {
        ::close (sockets[0]);
        return {};
    }

    // A helper too busy to take a new view's socket must not stall the host: the send fails instead.
    ::fcntl (sockets[0], F_SETFL, ::fcntl (sockets[0], F_GETFL) | O_NONBLOCK);
    return std::shared_ptr<HelperProcess> (new HelperProcess (pid, sockets[0]));
}

int HelperProcess::sendNewView (juce::Colour background)
{
    int sockets[2];

    if (ended || ::socketpair (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0)
        return -1;

    // The view's colour until its page draws rides with its socket, as #RRGGBB.
    const auto colour = ("#" + background.toDisplayString (false)).toStdString();
    const auto sent = viewHandOver::send (controlSocket, sockets[1], colour);
    ::close (sockets[1]);

    if (! sent)
    {
        ::close (sockets[0]);
        return -1;
    }

    ::fcntl (sockets[0], F_SETFL, ::fcntl (sockets[0], F_GETFL) | O_NONBLOCK);
    return sockets[0];
}

bool HelperProcess::hasEnded() const
{
    if (ended)
        return true;

    // The helper never writes to its control socket, so anything to read there is its end.
    pollfd p { controlSocket, POLLIN | POLLRDHUP, 0 };
    return ::poll (&p, 1, 0) > 0 && p.revents != 0;
}

void HelperProcess::viewClosed()
{
    if (--openViews > 0 || ended)
        return;

    if (const auto ms = keepAliveMs(); ms > 0)
        startTimer (ms);
    else
        timerCallback();
}

void HelperProcess::timerCallback()
{
    stopTimer();
    auto& current = Shared::getInstance()->current;

    // The last reference may be this one: the helper is closed as it goes.
    if (openViews == 0 && current.get() == this)
        current.reset();
}

void HelperProcess::abandon()
{
    end (0);

    // Last, as the shared reference may be the last one.
    if (auto* shared = Shared::getInstanceWithoutCreating(); shared != nullptr && shared->current.get() == this)
        shared->current.reset();
}

void HelperProcess::end (juce::uint32 graceMs)
{
    if (std::exchange (ended, true))
        return;

    // Closing the control socket tells the helper to quit; the reaper kills it if it lingers.
    ::shutdown (controlSocket, SHUT_RDWR);
    reaper->reap (pid, graceMs);
}

HelperProcess::~HelperProcess()
{
    stopTimer();
    end (quitGraceMs);
    ::close (controlSocket);
}
}
