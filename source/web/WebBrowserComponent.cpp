/*
 * Joins a JUCE component to a web page that a replaceable transport shows. Outgoing events and
 * scripts go to the transport, while the page's messages, file requests and script results come
 * back through the handle methods and are answered from the options fixed at construction. The
 * component itself remembers the URL, host scale, context menu handler and waiting script
 * callbacks, so the page can be unloaded while hidden or the transport replaced without losing
 * that state. The free functions at the end limit incoming JSON and quote outgoing text for
 * scripts.
 */
#include "WebBrowserComponent.h"
#include "linux/HelperWebView.h"

namespace yw::web
{
namespace
{
    const juce::String invokeEventId { "__juce__invoke" };
    const juce::String completeEventId { "__juce__complete" };

    // The page's library expects every one of these lists, even when empty.
    const char* const initialisationLists[] = { "__juce__platform", "__juce__functions", "__juce__registeredGlobalEventIds",
                                                "__juce__sliders", "__juce__toggles", "__juce__comboBoxes" };

    // The reference points into the object's own property set, so use it at once, before another
    // property is added.
    juce::var& listNamed (juce::DynamicObject& data, const juce::String& name)
    {
        if (! data.hasProperty (name))
            data.setProperty (name, juce::Array<juce::var>());

        return *data.getProperties().getVarPointer (name);
    }
}

//==============================================================================
WebBrowserComponent::WebBrowserComponent (const Options& optionsIn)
    : options (optionsIn),
      transport (createHelperWebView (*this))
{
    // An opaque component must cover its whole area, which paint does by filling the background
    // first.
    setOpaque (true);

    for (auto* listener : options.getLifetimeListeners())
        listener->webViewConstructed (this);
}

WebBrowserComponent::~WebBrowserComponent()
{
    // Listeners hear of the end while the transport still exists.
    for (auto* listener : options.getLifetimeListeners())
        listener->webViewDestructed (this);

    // Left to the default order, the transport would outlive the members declared after it, such
    // as the waiting callbacks. Resetting it here means that anything it calls during its own
    // teardown still finds them.
    transport.reset();
}

const juce::String& WebBrowserComponent::getResourceProviderRoot()
{
    static const juce::String root { "juce://juce.backend/" };
    return root;
}

void WebBrowserComponent::goToURL (const juce::String& url)
{
    currentURL = url;
    blankPageShown = false;
    transport->goToURL (url);
}

// Runs on changes of visibility and of the parent hierarchy, since isShowing depends on the
// parents too. Hiding swaps in the blank page once, and showing again reloads currentURL only if
// that swap took place, so repeated calls do not restart a page already loaded.
void WebBrowserComponent::loadOrUnloadPage()
{
    if (currentURL.isEmpty())
        return;

    if (isShowing())
    {
        if (blankPageShown)
            goToURL (currentURL);
    }
    else if (! options.keepsPageLoadedWhenBrowserIsHidden() && ! blankPageShown)
    {
        blankPageShown = true;
        // Goes straight to the transport, because goToURL would overwrite currentURL and lose the
        // page to return to.
        transport->goToURL ("about:blank");
    }
}

void WebBrowserComponent::emitEventIfBrowserIsVisible (const juce::Identifier& eventId, const juce::var& object)
{
    // isVisible reads this component's own flag, not its parents', so events still go out while
    // just a parent is hidden.
    if (isVisible())
        emitEvent (eventId.toString(), object);
}

void WebBrowserComponent::emitEvent (const juce::String& eventId, const juce::var& object)
{
    transport->emitEvent (eventId, juce::JSON::toString (object, true));
}

void WebBrowserComponent::evaluateJavascript (const juce::String& script, EvaluationCallback callback)
{
    if (callback == nullptr)
    {
        transport->evaluateJavascript (script, -1);
        return;
    }

    // Ids count up from 0, so they stay clear of the -1 that asks for no result.
    const auto id = nextEvaluationId++;
    pendingEvaluations[id] = std::move (callback);
    transport->evaluateJavascript (script, id);
}

void WebBrowserComponent::handleEvaluationResult (int requestId, EvaluationResult result)
{
    const auto found = pendingEvaluations.find (requestId);

    // A result whose callback is no longer waiting, for instance after setTransport cleared the
    // map, is dropped here.
    if (found == pendingEvaluations.end())
        return;

    // The callback leaves the map before it runs, so it may start another evaluation, and a second
    // result under the same id finds nothing.
    auto callback = std::move (found->second);
    pendingEvaluations.erase (found);
    callback (std::move (result));
}

void WebBrowserComponent::setHostScale (double scale)
{
    // Kept so that setTransport can pass it to a later transport; 0 means the host gives no scale.
    hostScale = scale;

    // The web view will confirm it; until then the host's figure is the best guess.
    if (scale > 0.0)
        handlePageScale (scale);

    if (transport != nullptr)
        transport->setHostScale (scale);
}

void WebBrowserComponent::handlePageScale (double scale)
{
    // pageScale starts at 1.0, so a first report of 1.0 calls nobody.
    if (scale == pageScale)
        return;

    pageScale = scale;

    if (onPageScaleChanged != nullptr)
        onPageScaleChanged (scale);
}

void WebBrowserComponent::setTransport (std::unique_ptr<WebViewTransport> newTransport)
{
    transport = std::move (newTransport);

    // Scripts given to the old transport can no longer answer, so their callbacks get an error.
    // The new transport is then brought up to the remembered URL, scale and menu setting.
    for (auto& pending : pendingEvaluations)
        pending.second (EvaluationResult::Error { EvaluationResult::Error::Type::unknown, "the page was replaced" });

    pendingEvaluations.clear();

    if (currentURL.isNotEmpty())
        transport->goToURL (currentURL);

    if (hostScale > 0.0)
        transport->setHostScale (hostScale);

    transport->setContextMenuTaken (contextMenuHandler != nullptr);
}

void WebBrowserComponent::setContextMenuHandler (std::function<void()> handler)
{
    contextMenuHandler = std::move (handler);
    // The transport has to know in advance who takes the right-click; an empty handler gives it
    // back to the web view's own menu.
    transport->setContextMenuTaken (contextMenuHandler != nullptr);
}

void WebBrowserComponent::handleContextMenu()
{
    if (contextMenuHandler != nullptr)
        contextMenuHandler();
}

//==============================================================================
void WebBrowserComponent::handleMessageFromPage (const juce::String& message)
{
    if (! options.getNativeIntegrationsEnabled())
        return;

    // Must come before the parse, which recurses with the nesting of the text.
    if (! isWithinJsonLimits (message, "a page message"))
        return;

    const auto parsed = juce::JSON::parse (message);
    const auto eventId = parsed.getProperty ("eventId", {});

    // Text that does not parse gives a void value without an eventId, so it ends here as well.
    if (! eventId.isString())
        return;

    const auto payload = parsed.getProperty ("payload", {});

    if (eventId.toString() == invokeEventId)
    {
        invokeNativeFunction (payload);
        return;
    }

    // Listeners sharing an id are all called, in the order they were added.
    for (const auto& [id, listener] : options.getEventListeners())
        if (id.toString() == eventId.toString())
            listener (payload);
}

void WebBrowserComponent::invokeNativeFunction (const juce::var& payload)
{
    const auto name = payload.getProperty ("name", {}).toString();
    const auto resultId = payload.getProperty ("resultId", {});
    const auto* params = payload.getProperty ("params", {}).getArray();

    for (const auto& [functionName, function] : options.getNativeFunctions())
    {
        if (functionName.toString() != name)
            continue;

        // A native function may answer late; the browser may be gone by then.
        auto completed = std::make_shared<bool> (false);
        // The pointer turns null when the component is deleted, and the shared flag holds across
        // copies of the completion, so the page gets at most one answer per call.
        juce::Component::SafePointer<WebBrowserComponent> self (this);

        function (params != nullptr ? *params : juce::Array<juce::var>(),
                  [self, completed, resultId] (juce::var result)
                  {
                      if (*completed || self == nullptr)
                          return;

                      *completed = true;
                      auto answer = std::make_unique<juce::DynamicObject>();
                      answer->setProperty ("promiseId", resultId);
                      answer->setProperty ("result", result);
                      // The var takes over the released object by reference count. emitEvent is
                      // used directly so that a hidden page still gets its answer.
                      self->emitEvent (completeEventId, answer.release());
                  });
        return;
    }
}

std::optional<WebBrowserComponent::Resource> WebBrowserComponent::handleResourceRequest (const juce::String& path) const
{
    if (options.getResourceProvider() == nullptr)
        return std::nullopt;

    return options.getResourceProvider() (path);
}

juce::String WebBrowserComponent::getUserScript() const
{
    auto data = std::make_unique<juce::DynamicObject>();

    for (auto* name : initialisationLists)
        listNamed (*data, name);

    listNamed (*data, "__juce__platform").append ("linux");

    for (const auto& function : options.getNativeFunctions())
        listNamed (*data, "__juce__functions").append (function.first.toString());

    for (const auto& listener : options.getEventListeners())
        listNamed (*data, "__juce__registeredGlobalEventIds").append (listener.first.toString());

    // Values given under the same name gather in one list, and a name outside the fixed lists gets
    // a list of its own.
    for (const auto& [name, value] : options.getInitialisationData())
        listNamed (*data, name).append (value);

    return "window.__JUCE__ = { initialisationData: " + juce::JSON::toString (juce::var (data.release()), true)
         + ", postMessage: function (message) { window.webkit.messageHandlers.__JUCE__.postMessage (message); } };";
}

//==============================================================================
void WebBrowserComponent::resized()
{
    for (auto* child : getChildren())
        child->setBounds (getLocalBounds());
}

void WebBrowserComponent::paint (juce::Graphics& g)
{
    g.fillAll (options.getBackgroundColour());

    if (failed)
    {
        g.setColour (options.getFailureTextColour());
        g.setFont (18.0f);
        g.drawFittedText (options.getFailureText(), getLocalBounds().reduced (40), juce::Justification::centred, 2);
    }
}

void WebBrowserComponent::showFailure (bool hasFailed)
{
    failed = hasFailed;
    repaint();
}


//==============================================================================
bool isWithinJsonLimits (const juce::String& json, const char* source)
{
    const auto refuse = [source] (const juce::String& why)
    {
        juce::Logger::writeToLog ("YW Tindrel: " + juce::String (source) + " was refused: " + why);
        return false;
    };

    const auto numBytes = json.getNumBytesAsUTF8();

    // Counted in UTF-8 bytes rather than characters; a text of exactly maxJsonBytes passes.
    if (numBytes > maxJsonBytes)
        return refuse (juce::String (numBytes) + " bytes of JSON, more than " + juce::String (maxJsonBytes));

    const auto* bytes = json.toRawUTF8();
    int depth = 0;
    char quote = 0; // JUCE's parser takes strings in single quotes too

    // Brackets, quotes and backslashes are ASCII, which never occurs inside a multi-byte UTF-8 sequence.
    for (size_t i = 0; i < numBytes; ++i)
    {
        const auto c = bytes[i];

        if (quote != 0)
        {
            // Steps over the escaped character, so the \" in "a\"[" does not end the string and
            // the bracket after it is not counted.
            if (c == '\\')
                ++i;
            else if (c == quote)
                quote = 0;
        }
        else if (c == '"' || c == '\'')
        {
            quote = c;
        }
        else if (c == '[' || c == '{')
        {
            // The 64th open level passes and the 65th is refused. Square and curly brackets share
            // one count, since either kind makes the parser recurse.
            if (++depth > maxJsonDepth)
                return refuse ("JSON nested deeper than " + juce::String (maxJsonDepth) + " levels");
        }
        else if ((c == ']' || c == '}') && depth > 0)
        {
            --depth; // one too many at the top ends the parser's reading, so it must not lower the count
        }
    }

    return true;
}

juce::String quoteForJavascript (const juce::String& text)
{
    juce::String quoted;
    quoted.preallocateBytes (text.getNumBytesAsUTF8() + 16);
    quoted << '"';

    for (auto c : text)
    {
        switch (c)
        {
            case '\\': quoted << "\\\\"; break;
            case '"':  quoted << "\\\""; break;
            case '\n': quoted << "\\n"; break;
            case '\r': quoted << "\\r"; break;
            case '\t': quoted << "\\t"; break;
            default:
                if (c < 0x20 || c == 0x2028 || c == 0x2029)
                    quoted << "\\u" << juce::String::toHexString ((int) c).paddedLeft ('0', 4);
                else
                    quoted << juce::String::charToString (c);
        }
    }

    return quoted << '"';
}

// The JSON travels as a string, not as an object literal, so it is quoted once more: {"a":1}
// arrives in the script as "{\"a\":1}".
juce::String emitByBackendScript (const juce::String& eventId, const juce::String& json)
{
    // Events sent before the page's library has made the backend have nobody to reach.
    return "window.__JUCE__ && window.__JUCE__.backend && window.__JUCE__.backend.emitByBackend ("
         + quoteForJavascript (eventId) + ", " + quoteForJavascript (json) + ");";
}
}
