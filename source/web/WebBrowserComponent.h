#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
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
    using EventListener = std::function<void (const juce::var& payload)>;

    class Options
    {
    public:
        Options withNativeIntegrationEnabled (bool enabled = true) const;
        Options withKeepPageLoadedWhenBrowserIsHidden() const;
        Options withResourceProvider (ResourceProvider provider,
                                      std::optional<juce::String> allowedOriginIn = std::nullopt) const;
        Options withNativeFunction (const juce::Identifier& name, NativeFunction function) const;
        Options withEventListener (const juce::Identifier& eventId, EventListener listener) const;
        Options withInitialisationData (const juce::String& name, const juce::var& value) const;
        Options withWebViewLifetimeListener (WebViewLifetimeListener* listener) const;
        Options withOptionsFrom (OptionsBuilder<Options>& builder) const { return builder.buildOptions (*this); }
        // What the component shows where the page is not (yet) drawn, and the line it shows when the
        // page cannot be shown at all.
        Options withBackgroundColour (juce::Colour colour) const;
        Options withFailureText (const juce::String& text, juce::Colour colour) const;

        bool getNativeIntegrationsEnabled() const { return nativeIntegrationEnabled; }
        bool getKeepsPageLoadedWhenBrowserIsHidden() const { return keepPageLoaded; }
        const ResourceProvider& getResourceProvider() const { return resourceProvider; }
        const std::optional<juce::String>& getAllowedOrigin() const { return allowedOrigin; }
        const auto& getNativeFunctions() const { return nativeFunctions; }
        const auto& getEventListeners() const { return eventListeners; }
        const auto& getInitialisationData() const { return initialisationData; }
        const auto& getLifetimeListeners() const { return lifetimeListeners; }
        juce::Colour getBackgroundColour() const { return backgroundColour; }
        const juce::String& getFailureText() const { return failureText; }
        juce::Colour getFailureTextColour() const { return failureTextColour; }

    private:
        bool nativeIntegrationEnabled = false;
        bool keepPageLoaded = false;
        ResourceProvider resourceProvider;
        std::optional<juce::String> allowedOrigin;
        std::vector<std::pair<juce::Identifier, NativeFunction>> nativeFunctions;
        std::vector<std::pair<juce::Identifier, EventListener>> eventListeners;
        std::vector<std::pair<juce::String, juce::var>> initialisationData;
        std::vector<WebViewLifetimeListener*> lifetimeListeners;
        juce::Colour backgroundColour { juce::Colours::black };
        juce::String failureText;
        juce::Colour failureTextColour { juce::Colours::white };
    };

    class EvaluationResult
    {
    public:
        static EvaluationResult success (const juce::var& value) { return { value, {} }; }
        static EvaluationResult failure (const juce::String& message) { return { {}, message }; }

        const juce::var* getResult() const { return error.has_value() ? nullptr : &result; }
        const juce::String* getError() const { return error.has_value() ? &*error : nullptr; }

    private:
        EvaluationResult (const juce::var& r, std::optional<juce::String> e) : result (r), error (std::move (e)) {}

        juce::var result;
        std::optional<juce::String> error;
    };

    using EvaluationCallback = std::function<void (EvaluationResult)>;

    explicit WebBrowserComponent (const Options& options);
    ~WebBrowserComponent() override;

    static juce::String getResourceProviderRoot();

    void goToURL (const juce::String& url);
    void emitEventIfBrowserIsVisible (const juce::Identifier& eventId, const juce::var& object);

    // Runs a script in the page; its result, or an error, reaches the callback once, on the message
    // thread, unless the browser goes first. A caller that stops waiting hands the returned id to
    // abandonEvaluation(), and a result that comes later is dropped. Returns -1 without a callback.
    int evaluateJavascript (const juce::String& script, EvaluationCallback callback = nullptr);
    void abandonEvaluation (int evaluationId);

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

    void resized() override;
    void paint (juce::Graphics&) override;

    // Called by the web view when it cannot show the page, or can again, so the component can say so.
    void showFailure (bool failed);

private:
    void emitEvent (const juce::String& eventId, const juce::var& object);
    void invokeNativeFunction (const juce::var& payload);

    Options options;
    std::unique_ptr<WebViewTransport> transport;
    juce::String currentURL;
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
