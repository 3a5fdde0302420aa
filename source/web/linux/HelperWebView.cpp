/*
 * Shows a web page inside the browser component by running it in a helper process and embedding
 * that process's window. The first time the component gets a window on screen, the helper is
 * started and given the remembered script, scale, menu setting and URL. Frames from the helper
 * then drive the rest: one names the window to embed, others are checked and passed to the owner
 * as messages, resource requests or script results. When a start fails or the helper ends, its
 * view and connection are dropped and a timer starts another, up to a fixed number of starts. That
 * same timer flushes unsent data while a connection exists, so a null connection decides which job
 * it has.
 */
#include "HelperWebView.h"
#include "EmbeddingErrorGuard.h"
#include "HelperConnection.h"
#include "HostAccessibility.h"
#include "HostWindowHints.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <cmath>
#include <dlfcn.h>
#include <map>

namespace yw::web
{
namespace
{
    constexpr const char* helperName = "ywtindrel-webview";
    // Counts every attempt in the life of the view, so it allows the first start and two more.
    constexpr int maximumStarts = 3;
    constexpr int restartDelayMs = 1000;
    constexpr int flushRetryMs = 20;

    // A DISPLAY that is set but empty counts as no display.
    bool displayAvailable()
    {
        const auto* display = std::getenv ("DISPLAY");
        return display != nullptr && *display != 0;
    }

    std::string utf8 (const juce::String& s) { return s.toStdString(); }

    using EvaluationError = WebBrowserComponent::EvaluationResult::Error;

    juce::String fromUtf8 (const std::string& s) { return juce::String::fromUTF8 (s.data(), (int) s.size()); }

    // Calls back when the component gets or loses its window on screen, which any ancestor may change.
    class PeerWatcher : public juce::ComponentMovementWatcher
    {
    public:
        PeerWatcher (juce::Component& c, std::function<void()> onChange)
            : ComponentMovementWatcher (&c), changed (std::move (onChange)) {}

        void componentMovedOrResized (bool, bool) override {}
        void componentPeerChanged() override { changed(); }
        // The base class also has an overload that takes a component. Overriding this one alone
        // would hide it, hence the using-declaration below.
        void componentVisibilityChanged() override {}

        using ComponentMovementWatcher::componentVisibilityChanged;

    private:
        std::function<void()> changed;
    };

    // JUCE's embedding posts calls to itself on the message thread, so an embedded view is deleted only
    // after those already posted have run. Its last X requests may name a window that is gone, so the error
    // guard must outlive it: the view goes first, then the guard collects the errors it caused. Should the
    // host's message loop end before the call comes, JUCE deletes this at its shutdown, while its X
    // connection and the guard still work, rather than leaving the views to the calls it throws away.
    class RetiredViews : private juce::DeletedAtShutdown
    {
    public:
        ~RetiredViews() override { clearSingletonInstance(); }

        // Each view gets an id of its own because several may be waiting at once. The posted call
        // captures only that id, so it holds no pointer that could dangle if this object goes
        // first.
        static void retire (std::unique_ptr<juce::XEmbedComponent> view, std::shared_ptr<EmbeddingErrorGuard> guard)
        {
            auto* retired = getInstance();
            const auto id = retired->nextId++;
            retired->views[id] = { std::move (guard), std::move (view) };
            juce::MessageManager::callAsync ([id]
            {
                // Looks the instance up without creating it: after shutdown has deleted it there
                // is nothing left to erase.
                if (auto* r = getInstanceWithoutCreating())
                    r->views.erase (id);
            });
        }

        // The false lets the instance be created again after it was deleted, so a later retire()
        // still works.
        JUCE_DECLARE_SINGLETON_SINGLETHREADED (RetiredViews, false)

    private:
        struct Retired
        {
            std::shared_ptr<EmbeddingErrorGuard> guard; // members go in reverse order: the view first
            std::unique_ptr<juce::XEmbedComponent> view;
        };

        std::map<int, Retired> views;
        int nextId = 0;
    };

    JUCE_IMPLEMENT_SINGLETON (RetiredViews)

    class HelperWebView : public WebViewTransport,
                          private juce::Timer
    {
    public:
        explicit HelperWebView (WebBrowserComponent& ownerIn) : owner (ownerIn) {}

        // The view is handed over here, in the destructor's body, while the owner reference and
        // the error guard can still be used.
        ~HelperWebView() override
        {
            if (connection != nullptr)
                connection->send (protocol::FrameWriter (protocol::Type::quit).finish());

            removeEmbeddedView();
        }

        // The URL is kept even without a connection, so that start() can send it to the first
        // helper and to any that replaces it.
        void goToURL (const juce::String& url) override
        {
            currentURL = url;

            if (connection != nullptr)
                connection->send (protocol::FrameWriter (protocol::Type::navigate).text (utf8 (url)).finish());
        }

        void emitEvent (const juce::String& eventId, const juce::String& json) override
        {
            // The page's own events carry the latest state; the library's own ones must all arrive.
            const auto latestValueKey = eventId.startsWith ("__juce__") ? juce::String() : eventId;
            // The -1 says that nobody waits for a result. An event "gain" travels under the key
            // "gain", while one whose name starts with "__juce__" gets an empty key.
            sendScript (emitByBackendScript (eventId, json), -1, latestValueKey);
        }

        void setHostScale (double scale) override
        {
            hostScale = scale;

            if (connection != nullptr)
                connection->send (protocol::FrameWriter (protocol::Type::hostScale).f64 (scale).finish());
        }

        void setContextMenuTaken (bool taken) override
        {
            contextMenuTaken = taken;

            if (connection != nullptr)
                connection->send (protocol::FrameWriter (protocol::Type::contextMenuTaken).u8 (taken ? 1 : 0).finish());
        }

        // Without a helper no result could ever come, so a caller that waits for one (an id of 0
        // or more) is given an error before this returns.
        void evaluateJavascript (const juce::String& script, int resultId) override
        {
            if (connection == nullptr)
            {
                if (resultId >= 0)
                    owner.handleEvaluationResult (resultId, EvaluationError { EvaluationError::Type::unknown, "no page" });
                return;
            }

            sendScript (script, resultId, {});
        }

    private:
        // Unlike the URL, the scale and the menu setting, scripts are not remembered: one sent
        // while there is no connection is not repeated to the next helper.
        void sendScript (const juce::String& script, int resultId, const juce::String& latestValueKey)
        {
            if (connection == nullptr)
                return;

            // The order of the fields is part of the protocol: result id, key, script. The key
            // also goes to send() beside the finished frame.
            connection->send (protocol::FrameWriter (protocol::Type::evaluate)
                                  .i32 (resultId)
                                  .text (utf8 (latestValueKey))
                                  .text (utf8 (script))
                                  .finish(),
                              utf8 (latestValueKey));
            flushLater();
        }

        void flushLater()
        {
            // A running timer is left alone, because starting it again would restart its
            // countdown: scripts arriving more often than every 20 ms would then keep putting the
            // flush off.
            if (! isTimerRunning())
                startTimer (flushRetryMs);
        }

        void start()
        {
            // Checked before the attempt is counted, so a view without a display or a window uses
            // up none of its starts.
            if (starts >= maximumStarts || ! displayAvailable() || owner.getPeer() == nullptr)
                return;

            // Counted before the helper is opened, so that a failed opening counts too and the
            // retries come to an end.
            ++starts;
            connection = HelperConnection::open (helperExecutable(), owner.getBackgroundColour());

            if (connection == nullptr)
            {
                giveUpOrRetry();
                return;
            }

            connection->startReading ([this] (protocol::Frame f) { handleFrame (std::move (f)); },
                                      [this] { helperEnded(); });

            // The user script and the settings go out before the URL, so the helper has them by
            // the time it is told to load the page.
            connection->send (protocol::FrameWriter (protocol::Type::userScript).text (utf8 (owner.getUserScript())).finish());

            // The setters are reused to repeat the stored values: they store the same value again
            // and, now that there is a connection, send it.
            if (hostScale > 0.0)
                setHostScale (hostScale);

            if (contextMenuTaken)
                setContextMenuTaken (true);

            if (currentURL.isNotEmpty())
                goToURL (currentURL);
        }

        void handleFrame (protocol::Frame frame)
        {
            auto& fields = frame.fields;

            // There is no default label, so a compiler that checks switches over enumerations can
            // point out a frame type that was added but not handled.
            switch (frame.type)
            {
                case protocol::Type::plugId:
                    // Kept even if the component has no window at this moment; peerChanged() then
                    // embeds it later.
                    plugWindow = (unsigned long) fields.u64();
                    embedOnceOnScreen();
                    break;

                case protocol::Type::pageMessage:
                {
                    const auto address = fromUtf8 (fields.text());
                    const auto text = fields.text();

                    // Only the page's own documents may talk to the editor; whatever else the view may have been
                    // made to show is not heard.
                    if (fields.ok() && address.startsWith (WebBrowserComponent::getResourceProviderRoot()))
                        owner.handleMessageFromPage (fromUtf8 (text));
                    break;
                }

                case protocol::Type::resourceRequest:
                {
                    // All fields are read first, in the order they were written, and ok() is asked
                    // once afterwards, before any of them is used.
                    const auto requestId = fields.u32();
                    const auto path = fields.text();

                    if (fields.ok())
                        answerResourceRequest (requestId, fromUtf8 (path));
                    break;
                }

                case protocol::Type::evaluationResult:
                {
                    const auto resultId = fields.i32();
                    const auto succeeded = fields.u8() != 0;
                    const auto text = fromUtf8 (fields.text());

                    if (! fields.ok())
                        break;

                    // Each well-formed result reaches the owner, even a refused one, so that its
                    // caller does not wait on. The limits are checked before the text is parsed as
                    // JSON.
                    if (! succeeded)
                        owner.handleEvaluationResult (resultId, EvaluationError { EvaluationError::Type::javascriptException, text });
                    else if (! isWithinJsonLimits (text, "a script result"))
                        owner.handleEvaluationResult (resultId, EvaluationError { EvaluationError::Type::unsupportedReturnType, "the result was refused" });
                    else
                        owner.handleEvaluationResult (resultId, juce::JSON::fromString (text));
                    break;
                }

                case protocol::Type::pageScale:
                {
                    const auto scale = fields.f64();

                    // Drops NaN, infinities, zero and negative values, none of which can serve as
                    // a scale.
                    if (fields.ok() && std::isfinite (scale) && scale > 0.0)
                        owner.handlePageScale (scale);
                    break;
                }

                case protocol::Type::contextMenu:
                    owner.handleContextMenu();
                    break;

                // Frames for the helper never come back from it.
                case protocol::Type::contextMenuTaken:
                case protocol::Type::userScript:
                case protocol::Type::hostScale:
                case protocol::Type::navigate:
                case protocol::Type::evaluate:
                case protocol::Type::resource:
                case protocol::Type::quit:
                    break;
            }
        }

        // The helper starts once the host has given the editor a window.
        void peerChanged()
        {
            // Repeated at each change, since a new peer brings a new window with its own event
            // mask.
            leaveKeysToHost (owner);

            // Only the very first start happens here. Later ones belong to the timer, so a change
            // of window during the restart delay does not cut it short.
            if (connection == nullptr && starts == 0)
                start();

            embedOnceOnScreen();
        }

        // The helper's window id and the component's own window may come in either order. Both
        // paths call this, and whichever completes the pair embeds; an existing view makes further
        // calls do nothing.
        void embedOnceOnScreen()
        {
            if (plugWindow != 0 && embeddedView == nullptr && owner.getPeer() != nullptr)
                embed (plugWindow);
        }

        void embed (unsigned long windowId)
        {
            removeEmbeddedView();

            // Made before the view, so that it already covers the view's first X requests, and
            // then kept for the views of later helpers.
            if (errorGuard == nullptr)
                errorGuard = std::make_shared<EmbeddingErrorGuard>();

            // The flags let the embedded view take keyboard focus but keep the foreign window from
            // resizing the component.
            embeddedView = std::make_unique<juce::XEmbedComponent> (windowId, true, false);
            owner.addAndMakeVisible (*embeddedView);
            embeddedView->setBounds (owner.getLocalBounds());
            owner.showFailure (false);
            linkAccessibleTree (owner, windowId);
        }

        void answerResourceRequest (std::uint32_t requestId, const juce::String& path)
        {
            const auto resource = owner.handleResourceRequest (path);
            protocol::FrameWriter answer (protocol::Type::resource);
            // A missing resource is answered as well, with flag 0, an empty type and no data, so
            // the frame has the same layout either way. The id ties the answer to its request.
            answer.u32 (requestId).u8 (resource.has_value() ? 1 : 0);

            if (resource.has_value())
                answer.text (utf8 (resource->mimeType)).data (resource->data.data(), resource->data.size());
            else
                answer.text ({}).data (nullptr, 0);

            connection->send (answer.finish());
            flushLater();
        }

        void helperEnded()
        {
            // Cleared first, so that a change of window during the restart delay cannot embed the
            // window of the helper that has gone.
            plugWindow = 0;
            removeEmbeddedView();
            giveUpOrRetry();
        }

        // After the first and second failed starts the timer is set for another in 1000 ms. After
        // the third, starts equals maximumStarts, no timer runs and the failure stays on show.
        void giveUpOrRetry()
        {
            connection.reset();
            owner.showFailure (true);

            // The timer may still be set to flush for the helper that went; from here it only waits for the next start.
            stopTimer();

            if (starts < maximumStarts)
                startTimer (restartDelayMs);
        }

        void removeEmbeddedView()
        {
            if (embeddedView == nullptr)
                return;

            // The owner must let go of the view while this class still holds it. The move then
            // leaves embeddedView null, which is what allows the next embedding; the guard is
            // shared, not given away.
            owner.removeChildComponent (embeddedView.get());
            RetiredViews::retire (std::move (embeddedView), errorGuard);
        }

        // Flushes what the socket could not take at once, or starts the helper again after a failure.
        void timerCallback() override
        {
            if (connection == nullptr)
            {
                // Stopped before start(), not after: a start that fails sets the timer for the
                // next attempt, and stopping afterwards would cancel it. Left running at 1000 ms,
                // it would also keep flushLater() from setting its 20 ms.
                stopTimer();
                start();
                return;
            }

            if (connection->flush())
                stopTimer();
        }

        WebBrowserComponent& owner;
        PeerWatcher peerWatcher { owner, [this] { peerChanged(); } };
        unsigned long plugWindow = 0;
        std::shared_ptr<HelperConnection> connection;
        std::shared_ptr<EmbeddingErrorGuard> errorGuard;
        std::unique_ptr<juce::XEmbedComponent> embeddedView;
        juce::String currentURL;
        // Zero means that no scale was set yet, and start() then sends none.
        double hostScale = 0.0;
        bool contextMenuTaken = false;
        int starts = 0;
    };
}

std::unique_ptr<WebViewTransport> createHelperWebView (WebBrowserComponent& owner)
{
    return std::make_unique<HelperWebView> (owner);
}

// Asks the dynamic linker which file holds this very function. In a plug-in that is the shared
// object, whereas the current executable would be the host. With /opt/x/plugin.so the result is
// /opt/x/ywtindrel-webview; if the lookup fails, it is an empty File.
juce::File helperExecutable()
{
    Dl_info info {};

    if (::dladdr (reinterpret_cast<const void*> (&createHelperWebView), &info) == 0 || info.dli_fname == nullptr)
        return {};

    // A program (rather than a shared object) may be named relative to where it was started.
    auto linked = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (info.dli_fname));

    // The name may not lead to a file from the current directory, for instance when a program was
    // found through PATH; the running executable's own path is used then.
    if (! linked.existsAsFile())
        linked = juce::File::getSpecialLocation (juce::File::currentExecutableFile);

    return linked.getSiblingFile (helperName);
}
}
