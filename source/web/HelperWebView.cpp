// This file talks to JUCE's X connection directly, so it asks for JUCE's X declarations.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "HelperWebView.h"
#include "HelperProtocol.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <deque>
#include <thread>

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program. spawn() passes it on, so the helper inherits the
// host's environment, DISPLAY included.
extern char** environ;

namespace yw::web
{
namespace
{
    constexpr const char* helperName = "ywtindrel-webview";
    constexpr int maximumStarts = 3;
    constexpr int restartDelayMs = 1000;
    constexpr juce::uint32 quitGraceMs = 3000;

    // Waits for helpers that were told to quit or have died, and kills those that linger.
    // The one place where helper processes are reaped, so no pid is ever waited for twice.
    class HelperReaper : private juce::Thread
    {
    public:
        HelperReaper() : juce::Thread ("YW Tindrel helper reaper") {}

        ~HelperReaper() override
        {
            // The thread has to stop first, because the loop below reads the list without the
            // lock. Whatever is left is killed whatever its deadline, so the blocking waitpid has
            // a process that is about to end.
            stopThread (2000);

            for (const auto& waiting : pids)
            {
                ::kill (waiting.pid, SIGKILL);
                ::waitpid (waiting.pid, nullptr, 0);
            }
        }

        void reap (pid_t pid, juce::uint32 graceMs)
        {
            // kill() and waitpid() read 0 and negative numbers as process groups or as many
            // processes at once, so such a value must never enter the list.
            if (pid <= 0)
                return;

            {
                const juce::ScopedLock lock (mutex);
                pids.push_back ({ pid, juce::Time::getMillisecondCounter() + graceMs });
            }

            // The thread ends whenever its list runs empty, so a new entry may have to start it
            // again. The lock is released by now, since run() takes the same one.
            if (! isThreadRunning())
                startThread();

            notify();
        }

    private:
        struct Waiting
        {
            pid_t pid;
            juce::uint32 deadline;
        };

        void run() override
        {
            while (! threadShouldExit())
            {
                {
                    const juce::ScopedLock lock (mutex);
                    const auto now = juce::Time::getMillisecondCounter();

                    pids.erase (std::remove_if (pids.begin(), pids.end(),
                                                [now] (const Waiting& w)
                                                {
                                                    // WNOHANG makes this a poll: it returns the pid once
                                                    // the process has ended, which also clears its
                                                    // zombie, and 0 while it still runs. Past the
                                                    // deadline the kill is sent, but the entry stays
                                                    // until a later pass, 50 ms on, collects the
                                                    // process.
                                                    if (::waitpid (w.pid, nullptr, WNOHANG) == w.pid)
                                                        return true;

                                                    if (now >= w.deadline)
                                                        ::kill (w.pid, SIGKILL);

                                                    return false;
                                                }),
                                pids.end());

                    if (pids.empty())
                        return;
                }

                wait (50);
            }
        }

        juce::CriticalSection mutex;
        std::vector<Waiting> pids;
    };

    // A helper that dies takes its window with it, and JUCE's embedding then names a window that no
    // longer exists. Outside a JUCE application nothing catches that X error, and Xlib's default
    // handler ends the host. While an editor may embed, errors on JUCE's own connection are ignored
    // (as JUCE does for its own applications); errors on the host's connections go on as before.
    class EmbeddingErrorGuard
    {
    public:
        EmbeddingErrorGuard()
        {
            // Editors share one installed handler, counted by users: only the first guard installs
            // it and only the last removes it. The count is a plain int, so guards must be created
            // and destroyed on the message thread.
            if (users++ == 0)
            {
                juceDisplay = juce::XWindowSystem::getInstance()->getDisplay();
                previous = juce::X11Symbols::getInstance()->xSetErrorHandler (ignoreJuceErrors);
            }
        }

        ~EmbeddingErrorGuard()
        {
            if (--users > 0)
                return;

            auto* x = juce::X11Symbols::getInstance();

            // X errors arrive some time after the request that caused them. The sync waits until
            // the server has answered everything sent so far, so late errors still meet this
            // handler and not the one about to be restored.
            if (juceDisplay != nullptr)
                x->xSync (juceDisplay, False);

            // Only put the old handler back if nobody has replaced ours in the meantime.
            if (auto current = x->xSetErrorHandler (previous); current != ignoreJuceErrors)
                x->xSetErrorHandler (current);
        }

    private:
        static int ignoreJuceErrors (::Display* display, XErrorEvent* event)
        {
            // previous is still null until xSetErrorHandler has returned, and then there is no
            // handler to pass an error on to. Xlib ignores the value returned.
            if (display == juceDisplay || previous == nullptr)
                return 0;

            return previous (display, event);
        }

        // An X error handler belongs to the whole process and is a plain function without a
        // context pointer, so its state has to be static.
        static inline int users = 0;
        static inline ::Display* juceDisplay = nullptr;
        static inline XErrorHandler previous = nullptr;
    };

    bool displayAvailable()
    {
        const auto* display = std::getenv ("DISPLAY");
        // A variable that is set but empty counts as no display.
        return display != nullptr && *display != 0;
    }

    //==============================================================================
    // One running helper: its process, the editor's end of the socket and the thread reading it.
    class Connection : public std::enable_shared_from_this<Connection>
    {
    public:
        using FrameHandler = std::function<void (const protocol::Frame&)>;

        // Starts the helper with one end of a socket pair on an agreed descriptor number and keeps
        // the other end. An empty pointer means that it could not be started; start() then treats
        // it as a failed attempt.
        static std::shared_ptr<Connection> spawn (const juce::File& executable)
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
            // The actions run in the child in the order they were added. The copy made by dup2 has
            // no close-on-exec flag and so survives into the helper; the next action closes every
            // higher number, which keeps the host's other files and sockets out of it. Were the
            // two swapped, the socket could be closed before it was copied.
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

            const auto path = executable.getFullPathName().toStdString();
            char* const arguments[] = { const_cast<char*> (path.c_str()), nullptr };
            pid_t pid = -1;
            // posix_spawn returns its error number directly instead of setting errno; 0 means that
            // pid has been filled in.
            const auto result = ::posix_spawn (&pid, path.c_str(), &actions, &attributes, arguments, environ);

            posix_spawn_file_actions_destroy (&actions);
            posix_spawnattr_destroy (&attributes);
            ::close (sockets[1]);

            if (result != 0)
            {
                ::close (sockets[0]);
                return {};
            }

            ::fcntl (sockets[0], F_SETFL, ::fcntl (sockets[0], F_GETFL) | O_NONBLOCK);
            // The constructor is private, which rules out std::make_shared. The object must be
            // owned by a shared_ptr before startReading() runs, because that calls
            // shared_from_this(). The socket is non-blocking so that send() never stalls the
            // message thread.
            return std::shared_ptr<Connection> (new Connection (pid, sockets[0]));
        }

        // The order matters: the shutdown wakes the reader from its endless poll, the join waits
        // until it no longer uses this object, and only then is the descriptor closed, so its
        // number cannot be reused under the reader.
        ~Connection()
        {
            ::shutdown (socket, SHUT_RDWR);

            if (reader.joinable())
                reader.join();

            ::close (socket);
            reaper->reap (pid, quitGraceMs);
        }

        // Frames and the end of the stream are handed to the message thread, never after this connection is gone.
        void startReading (FrameHandler onFrame, std::function<void()> onEnd)
        {
            // A weak pointer, because a shared one held by the thread would keep the connection
            // alive, and its destructor, which ends the thread, would never run. The raw this in
            // the thread is valid because the destructor joins.
            std::weak_ptr<Connection> weak = shared_from_this();

            reader = std::thread ([this, weak, onFrame = std::move (onFrame), onEnd = std::move (onEnd)]
            {
                protocol::FrameReader frames;
                std::vector<char> buffer (65536);

                for (;;)
                {
                    pollfd p { socket, POLLIN, 0 };

                    // An interrupted poll falls through to the read, which finds nothing on the
                    // non-blocking socket, reports EAGAIN and goes round again.
                    if (::poll (&p, 1, -1) < 0 && errno != EINTR)
                        break;

                    const auto got = ::read (socket, buffer.data(), buffer.size());

                    if (got < 0 && (errno == EAGAIN || errno == EINTR))
                        continue;

                    // 0 is the end of the stream: the helper has closed its end or exited, or the
                    // destructor has shut the socket down.
                    if (got <= 0)
                        break;

                    frames.append (buffer.data(), (size_t) got);

                    // A read follows no frame boundaries: it may complete several frames or none,
                    // and the reader keeps an unfinished one for the next read.
                    while (auto frame = frames.next())
                        juce::MessageManager::callAsync ([weak, onFrame, f = std::move (*frame)]
                        {
                            // The check and the call both run on the message thread, where the
                            // connection is also released, so it cannot vanish between them.
                            if (weak.lock() != nullptr)
                                onFrame (f);
                        });

                    if (frames.broken())
                        break;
                }

                // Posted after all the frames, so the owner handles what the helper last sent
                // before it learns of the end. If the destructor caused the end, the weak pointer
                // has expired and nothing is called.
                juce::MessageManager::callAsync ([weak, onEnd]
                {
                    if (weak.lock() != nullptr)
                        onEnd();
                });
            });
        }

        // Frames with the same latest-value key replace each other while they wait, so a stalled
        // helper makes the queue hold one of each rather than grow without bound.
        void send (std::vector<std::uint8_t> frame, const juce::String& latestValueKey = {})
        {
            if (latestValueKey.isNotEmpty())
            {
                for (auto& waiting : outgoing)
                {
                    // Only an untouched frame may be replaced. Once some of its bytes are out, the
                    // helper expects the rest of that same frame, and swapping it would garble
                    // everything after it. The replacement keeps the old frame's place in the
                    // queue.
                    if (waiting.key == latestValueKey && waiting.written == 0)
                    {
                        waiting.bytes = std::move (frame);
                        return;
                    }
                }
            }

            outgoing.push_back ({ latestValueKey, std::move (frame), 0 });
            flush();
        }

        // True when everything has been written.
        bool flush()
        {
            while (! outgoing.empty())
            {
                auto& front = outgoing.front();
                // MSG_NOSIGNAL turns a write to a dead helper into an error; otherwise SIGPIPE
                // could end the host.
                const auto written = ::send (socket, front.bytes.data() + front.written,
                                             front.bytes.size() - front.written, MSG_NOSIGNAL);

                // A full socket gives false, which keeps the caller's timer going. Any other error
                // gives true, so the timer stops instead of retrying.
                if (written < 0)
                    return errno != EAGAIN && errno != EINTR; // a dead helper is reported by the reader

                // The socket may take only part of a frame: if 60000 of 100000 bytes go out,
                // written becomes 60000 and the next round offers the remaining 40000.
                front.written += (size_t) written;

                if (front.written == front.bytes.size())
                    outgoing.pop_front();
            }

            return true;
        }

        pid_t getPid() const { return pid; }

    private:
        Connection (pid_t p, int s) : pid (p), socket (s) {}

        struct Outgoing
        {
            juce::String key;
            std::vector<std::uint8_t> bytes;
            size_t written;
        };

        juce::SharedResourcePointer<HelperReaper> reaper;
        const pid_t pid;
        const int socket;
        std::thread reader;
        // Only send() and flush() touch the queue, both on the message thread and never on the
        // reader, so it needs no lock.
        std::deque<Outgoing> outgoing;
    };

    //==============================================================================
    class HelperWebView : public WebViewTransport,
                          private juce::Timer
    {
    public:
        explicit HelperWebView (WebBrowserComponent& ownerIn) : owner (ownerIn) {}

        ~HelperWebView() override
        {
            if (connection != nullptr)
                connection->send (protocol::FrameWriter (protocol::Type::quit).finish());

            // This still calls into the owner, which therefore has to be alive when the transport
            // is destroyed.
            removeEmbeddedView();
        }

        void goToURL (const juce::String& url) override
        {
            // Remembered even while a helper is running, because start() sends it again to each
            // new one.
            currentURL = url;

            if (connection != nullptr)
                connection->send (protocol::FrameWriter (protocol::Type::navigate).text (url.toStdString()).finish());
        }

        void emitEvent (const juce::String& eventId, const juce::String& json) override
        {
            // The page's own events carry the latest state; the library's own ones must all arrive.
            const auto latestValueKey = eventId.startsWith ("__juce__") ? juce::String() : eventId;
            sendScript (emitByBackendScript (eventId, json), -1, latestValueKey);
        }

        void evaluateJavascript (const juce::String& script, int resultId) override
        {
            if (connection == nullptr)
            {
                // With no helper, no answer would ever come, so a caller waiting on an id is told
                // at once. Negative ids expect no result.
                if (resultId >= 0)
                    owner.handleEvaluationResult (resultId, WebBrowserComponent::EvaluationResult::failure ("no page"));
                return;
            }

            sendScript (script, resultId, {});
        }

        void showingChanged (bool isShowing) override
        {
            // The helper is started only when the view first shows. A running timer without a
            // connection means that a restart is already due, and showing the view again does not
            // cut that delay short.
            if (isShowing && connection == nullptr && ! gaveUp && ! isTimerRunning())
                start();
        }

    private:
        void sendScript (const juce::String& script, int resultId, const juce::String& latestValueKey)
        {
            if (connection == nullptr)
                return;

            connection->send (protocol::FrameWriter (protocol::Type::evaluate)
                                  .i32 (resultId)
                                  .text (latestValueKey.toStdString())
                                  .text (script.toStdString())
                                  .finish(),
                              latestValueKey);
            // Covers whatever the socket did not take at once; timerCallback() stops the timer as
            // soon as flush() returns true.
            startTimer (20);
        }

        void start()
        {
            // Returning here uses up no attempt, so a later showing can try again.
            if (! displayAvailable() || owner.getPeer() == nullptr)
                return;

            // Counted before the launch, so a missing executable uses up an attempt too. Nothing
            // resets the count: if every launch fails at once, the tries come at about 0, 1 and 2
            // seconds, and the third failure is final.
            ++starts;
            const auto executable = helperExecutable();

            if (executable.existsAsFile())
                connection = Connection::spawn (executable);

            if (connection == nullptr)
            {
                giveUpOrRetry();
                return;
            }

            // Created before any window can be embedded and kept across restarts.
            if (errorGuard == nullptr)
                errorGuard = std::make_shared<EmbeddingErrorGuard>();

            connection->startReading ([this] (const protocol::Frame& f) { handleFrame (f); },
                                      [this] { helperEnded(); });

            // The stream keeps its order, so the helper has the user script before it is told to
            // load a page.
            connection->send (protocol::FrameWriter (protocol::Type::userScript).text (owner.getUserScript().toStdString()).finish());

            if (currentURL.isNotEmpty())
                goToURL (currentURL);
        }

        void handleFrame (const protocol::Frame& frame)
        {
            auto fields = frame.fields();

            switch (frame.type)
            {
                case protocol::Type::plugId:
                {
                    const auto windowId = fields.u64();
                    // A window id may arrive while an earlier view is still embedded, so that one
                    // goes first.
                    removeEmbeddedView();
                    embeddedView = std::make_unique<juce::XEmbedComponent> ((unsigned long) windowId, true, false);
                    owner.addAndMakeVisible (*embeddedView);
                    embeddedView->setBounds (owner.getLocalBounds());
                    owner.showFailure (false);
                    break;
                }

                case protocol::Type::pageMessage:
                {
                    const auto text = fields.text();
                    if (fields.ok())
                        owner.handleMessageFromPage (juce::String::fromUTF8 (text.data(), (int) text.size()));
                    break;
                }

                case protocol::Type::resourceRequest:
                {
                    const auto requestId = fields.u32();
                    const auto path = fields.text();

                    if (! fields.ok())
                        break;

                    const auto resource = owner.handleResourceRequest (juce::String::fromUTF8 (path.data(), (int) path.size()));
                    protocol::FrameWriter answer (protocol::Type::resource);
                    // The id is sent back so that the helper can match the answer to its request.
                    // Found or not, the frame has the same fields, with empty text and data after
                    // a 0 flag.
                    answer.u32 (requestId).u8 (resource.has_value() ? 1 : 0);

                    if (resource.has_value())
                        answer.text (resource->mimeType.toStdString()).data (resource->data.data(), resource->data.size());
                    else
                        answer.text ({}).data (nullptr, 0);

                    connection->send (answer.finish());
                    startTimer (20);
                    break;
                }

                case protocol::Type::evaluationResult:
                {
                    // Each read moves on through the frame, so these statements must keep the
                    // order in which the fields were written. ok() is asked after the last one and
                    // covers them all.
                    const auto resultId = fields.i32();
                    const auto succeeded = fields.u8() != 0;
                    const auto text = juce::String::fromUTF8 (fields.text().c_str());

                    if (fields.ok())
                        owner.handleEvaluationResult (resultId, succeeded ? WebBrowserComponent::EvaluationResult::success (juce::JSON::fromString (text))
                                                                          : WebBrowserComponent::EvaluationResult::failure (text));
                    break;
                }

                default:
                    break;
            }
        }

        void helperEnded()
        {
            removeEmbeddedView();
            // The reader posted this call as its last act, so the join in the destructor is short.
            // The posted message holds its own copy of the handler, which is why the connection
            // may be destroyed from inside it.
            connection.reset();
            giveUpOrRetry();
        }

        void giveUpOrRetry()
        {
            connection.reset();

            if (starts >= maximumStarts)
            {
                gaveUp = true;
                owner.showFailure (true);
                return;
            }

            owner.showFailure (true);
            // The flush and the restart share one timer; this call also replaces a 20 ms interval
            // still running for the old connection.
            startTimer (restartDelayMs);
        }

        // JUCE's embedding posts calls to itself on the message thread; it is deleted only after those
        // already posted have run. Its last X requests may name a window that is gone, so the error
        // guard lives as long.
        void removeEmbeddedView()
        {
            if (embeddedView == nullptr)
                return;

            owner.removeChildComponent (embeddedView.get());
            // The lambda does nothing itself: the view is deleted when the message is discarded.
            // It is held by a shared_ptr because a std::function has to be copyable, which a
            // captured unique_ptr would prevent.
            juce::MessageManager::callAsync ([view = std::shared_ptr<juce::XEmbedComponent> (std::move (embeddedView)),
                                              guard = errorGuard] {});
        }

        // Flushes what the socket could not take at once, or starts the helper again after a failure.
        void timerCallback() override
        {
            if (connection == nullptr)
            {
                // Stopped before start(), since a failing start sets the timer for the next
                // attempt, and stopping afterwards would cancel it. If the view is hidden,
                // showingChanged() starts the helper later.
                stopTimer();

                if (owner.isShowing())
                    start();

                return;
            }

            if (connection->flush())
                stopTimer();
        }

        WebBrowserComponent& owner;
        std::shared_ptr<Connection> connection;
        std::shared_ptr<EmbeddingErrorGuard> errorGuard;
        std::unique_ptr<juce::XEmbedComponent> embeddedView;
        juce::String currentURL;
        int starts = 0;
        bool gaveUp = false;
    };
}

std::unique_ptr<WebViewTransport> createHelperWebView (WebBrowserComponent& owner)
{
    return std::make_unique<HelperWebView> (owner);
}

// Looks for the helper beside the binary that contains this code, which for a plug-in is its
// shared object and not the host's program. A plug-in at /a/b/Plugin.so gives
// /a/b/ywtindrel-webview. An empty result fails the existsAsFile() test in start().
juce::File helperExecutable()
{
    Dl_info info {};

    if (::dladdr (reinterpret_cast<const void*> (&createHelperWebView), &info) == 0 || info.dli_fname == nullptr)
        return {};

    // A program (rather than a shared object) may be named relative to where it was started.
    auto linked = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (info.dli_fname));

    // A program found through PATH may be known by its bare name, which leads nowhere from the
    // working directory; the running executable's own path is used then.
    if (! linked.existsAsFile())
        linked = juce::File::getSpecialLocation (juce::File::currentExecutableFile);

    return linked.getSiblingFile (helperName);
}
}
