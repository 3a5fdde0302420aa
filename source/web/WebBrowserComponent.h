#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace yw::web
{
class WebBrowserComponent;

// Something that adds its own options (relays, for example) to a web view's options.
template <typename OptionsType>
class OptionsBuilder
{
public:
    virtual ~OptionsBuilder() = default;
    virtual OptionsType buildOptions (const OptionsType& initialOptions) = 0;
};

// Told when a web view built from options that carry this listener comes and goes.
class WebViewLifetimeListener
{
public:
    virtual ~WebViewLifetimeListener() = default;
    virtual void webViewConstructed (WebBrowserComponent*) = 0;
    virtual void webViewDestructed (WebBrowserComponent*) = 0;
};

// The end of the line that shows the page: a web view in a helper process, or anything that
// stands in for the page. It hands the page's messages and file requests to the browser component.
class WebViewTransport
{
public:
    virtual ~WebViewTransport() = default;
    virtual void goToURL (const juce::String& url) = 0;
    virtual void emitEvent (const juce::String& eventId, const juce::String& json) = 0;
    // A result comes back through WebBrowserComponent::handleEvaluationResult under resultId; -1 asks for none.
    virtual void evaluateJavascript (const juce::String& script, int resultId) = 0;
    // Physical pixels per CSS pixel the host asks for; 0 leaves the page at the desktop's scale.
    virtual void setHostScale (double) {}
    // Whether a right-click goes to WebBrowserComponent::handleContextMenu rather than the web view's own menu.
    virtual void setContextMenuTaken (bool) {}
};

class WebBrowserComponent : public juce::Component
{
public:
    struct Resource
    {
        std::vector<std::byte> data;
        juce::String mimeType;
    };

    using ResourceProvider = std::function<std::optional<Resource> (const juce::String& path)>;
    using NativeFunctionCompletion = std::function<void (juce::var)>;
    using NativeFunction = std::function<void (const juce::Array<juce::var>& arguments, NativeFunctionCompletion)>;
    using NativeEventListener = std::function<void (const juce::var& payload)>;

    // Built by copies, one option a call, as JUCE's own: options that carry a list add to it.
    class Options
    {
    public:
        Options withNativeIntegrationEnabled (bool enabled = true) const { return juce::withMember (*this, &Options::nativeIntegrationEnabled, enabled); }
        Options withKeepPageLoadedWhenBrowserIsHidden() const { return juce::withMember (*this, &Options::keepPageLoaded, true); }
        Options withResourceProvider (ResourceProvider provider) const { return juce::withMember (*this, &Options::resourceProvider, std::move (provider)); }
        Options withNativeFunction (const juce::Identifier& name, NativeFunction function) const { return adding (&Options::nativeFunctions, name, std::move (function)); }
        Options withEventListener (const juce::Identifier& eventId, NativeEventListener listener) const { return adding (&Options::eventListeners, eventId, std::move (listener)); }
        Options withInitialisationData (const juce::String& name, const juce::var& value) const { return adding (&Options::initialisationData, name, value); }
        Options withWebViewLifetimeListener (WebViewLifetimeListener* listener) const { return adding (&Options::lifetimeListeners, listener); }
        Options withOptionsFrom (OptionsBuilder<Options>& builder) const { return builder.buildOptions (*this); }
        // What the component shows where the page is not (yet) drawn, and the line it shows when the
        // page cannot be shown at all.
        Options withBackgroundColour (juce::Colour colour) const { return juce::withMember (*this, &Options::backgroundColour, colour); }
        Options withFailureText (const juce::String& text, juce::Colour colour) const
        {
            return juce::withMember (juce::withMember (*this, &Options::failureText, text), &Options::failureTextColour, colour);
        }

        bool getNativeIntegrationsEnabled() const { return nativeIntegrationEnabled; }
        bool keepsPageLoadedWhenBrowserIsHidden() const { return keepPageLoaded; }
        const ResourceProvider& getResourceProvider() const { return resourceProvider; }
        const auto& getNativeFunctions() const { return nativeFunctions; }
        const auto& getEventListeners() const { return eventListeners; }
        const auto& getInitialisationData() const { return initialisationData; }
        const auto& getLifetimeListeners() const { return lifetimeListeners; }
        juce::Colour getBackgroundColour() const { return backgroundColour; }
        const juce::String& getFailureText() const { return failureText; }
        juce::Colour getFailureTextColour() const { return failureTextColour; }

    private:
        template <typename List, typename... Item>
        Options adding (List Options::* list, Item&&... item) const
        {
            auto copy = *this;
            (copy.*list).emplace_back (std::forward<Item> (item)...);
            return copy;
        }

        bool nativeIntegrationEnabled = false;
        bool keepPageLoaded = false;
        ResourceProvider resourceProvider;
        std::vector<std::pair<juce::Identifier, NativeFunction>> nativeFunctions;
        std::vector<std::pair<juce::Identifier, NativeEventListener>> eventListeners;
        std::vector<std::pair<juce::String, juce::var>> initialisationData;
        std::vector<WebViewLifetimeListener*> lifetimeListeners;
        juce::Colour backgroundColour { juce::Colours::black };
        juce::String failureText;
        juce::Colour failureTextColour { juce::Colours::white };
    };

    // A script's value, or why there is none.
    class EvaluationResult
    {
    public:
        struct Error
        {
            enum class Type { unknown, javascriptException, unsupportedReturnType };

            Type type;
            juce::String message;
        };

        EvaluationResult (const juce::var& result) : value (result) {}
        EvaluationResult (const Error& error) : value (error) {}

        const juce::var* getResult() const { return std::get_if<juce::var> (&value); }
        const Error* getError() const { return std::get_if<Error> (&value); }

    private:
        std::variant<juce::var, Error> value;
    };

    using EvaluationCallback = std::function<void (EvaluationResult)>;

    explicit WebBrowserComponent (const Options& options);
    ~WebBrowserComponent() override;

    static const juce::String& getResourceProviderRoot();

    // The page given here loads again whenever the component is shown again, unless the options keep it loaded
    // while the component is hidden (otherwise a blank page stands in for it meanwhile).
    void goToURL (const juce::String& url);
    void emitEventIfBrowserIsVisible (const juce::Identifier& eventId, const juce::var& object);

    // Runs a script in the page; its result, or an error, reaches the callback once, on the message thread,
    // unless the browser or its page goes first.
    void evaluateJavascript (const juce::String& script, EvaluationCallback callback = nullptr);

    // The page is drawn at a number of physical pixels per CSS pixel: the host's, when it gives one through
    // setHostScale (0: none), else the desktop's as the web view reads it. onPageScaleChanged hears the figure
    // whenever the web view reports a new one, so the window can be sized in CSS pixels times that scale.
    void setHostScale (double scale);
    double getPageScale() const { return pageScale; }
    std::function<void (double)> onPageScaleChanged;

    // Replaces the helper-process web view by another page end, for a host without a display or a test.
    void setTransport (std::unique_ptr<WebViewTransport> newTransport);

    // The page's side, as a transport delivers it.
    void handleMessageFromPage (const juce::String& message);
    std::optional<Resource> handleResourceRequest (const juce::String& path) const;
    void handleEvaluationResult (int requestId, EvaluationResult result);
    void handlePageScale (double scale);

    // The script that defines window.__JUCE__ before the page's own scripts run.
    juce::String getUserScript() const;
    juce::Colour getBackgroundColour() const { return options.getBackgroundColour(); }

    // The page runs in another process, so a right-click in it never reaches JUCE: given a handler, the click
    // calls it in place of the web view's own menu. Without one the web view shows its own.
    void setContextMenuHandler (std::function<void()> handler);
    void handleContextMenu();

    void resized() override;
    void paint (juce::Graphics&) override;
    void visibilityChanged() override { loadOrUnloadPage(); }
    void parentHierarchyChanged() override { loadOrUnloadPage(); }

    // Called by the web view when it cannot show the page, or can again, so the component can say so.
    void showFailure (bool failed);

private:
    void emitEvent (const juce::String& eventId, const juce::var& object);
    void invokeNativeFunction (const juce::var& payload);
    void loadOrUnloadPage();

    Options options;
    std::unique_ptr<WebViewTransport> transport;
    juce::String currentURL;
    bool blankPageShown = false;
    std::function<void()> contextMenuHandler;
    std::map<int, EvaluationCallback> pendingEvaluations;
    int nextEvaluationId = 0;
    double hostScale = 0.0;
    double pageScale = 1.0;
    bool failed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WebBrowserComponent)
};

// JUCE's JSON parser recurses once per level of nesting, so text from the page or the helper is measured
// before it is parsed: a page message or script result nested this deep, or this long, is no message of ours.
inline constexpr int maxJsonDepth = 64;
inline constexpr size_t maxJsonBytes = 1024 * 1024;

// Whether the text is within those limits (strings are skipped, so brackets inside them do not count); when
// it is not, logs one line naming where it came from.
bool isWithinJsonLimits (const juce::String& json, const char* source);

// The JSON text of a backend event, quoted for a script that hands it to the page's library.
juce::String emitByBackendScript (const juce::String& eventId, const juce::String& json);
juce::String quoteForJavascript (const juce::String& text);
}
