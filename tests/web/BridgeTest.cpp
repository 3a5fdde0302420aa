/*
 * Drives both directions of the link between the plug-in and its web page without a web view. In
 * the Bridge tests, messages are handed straight to the browser component as if the page had
 * posted them, and a page double logs what is sent back; it has to be attached before the step
 * whose output a test reads. The HelperProtocol tests work below that, on the byte frames and on
 * the queue in which newer values replace waiting ones. Everything happens within the calls
 * themselves, so no test here runs a message loop.
 */
#include "PageDouble.h"
#include "web/linux/HelperProtocol.h"
#include "web/linux/LatestValueQueue.h"

#include <gtest/gtest.h>

using yw::web::WebBrowserComponent;
namespace protocol = yw::web::protocol;

namespace
{
// The function keeps a reference to the counter, so the counter must outlive the browser; the
// tests declare it first for that reason. It answers twice on purpose, to show that only the first
// answer reaches the page.
WebBrowserComponent::Options adderOptions (int& calls)
{
    return WebBrowserComponent::Options {}
        .withNativeIntegrationEnabled()
        .withNativeFunction ("add", [&calls] (const juce::Array<juce::var>& args, auto complete)
        {
            ++calls;
            complete ((int) args[0] + (int) args[1]);
            complete ("a second answer must be dropped");
        });
}

// Cuts the JSON out of the script by the text on either side of it, up to the last end marker in
// case the data holds the same words. If the script's wording changes, what is cut out is no
// longer that JSON and the checks of the lists fail.
juce::var initialisationDataOf (const WebBrowserComponent& browser)
{
    const auto script = browser.getUserScript();
    const auto json = script.fromFirstOccurrenceOf ("initialisationData: ", false, false)
                            .upToLastOccurrenceOf (", postMessage:", false, false);
    return juce::JSON::parse (json);
}
}

TEST (Bridge, NativeFunctionAnswersItsPromiseExactlyOnce)
{
    int calls = 0;
    WebBrowserComponent browser (adderOptions (calls));
    auto page = attachPageDouble (browser);

    // The resultId names the promise waiting in the page. It has to come back as promiseId, here
    // 7, with the sum of 2 and 3.
    browser.handleMessageFromPage (R"({"eventId":"__juce__invoke","payload":{"name":"add","params":[2,3],"resultId":7}})");

    EXPECT_EQ (calls, 1);
    const auto answers = page->payloadsOf ("__juce__complete");
    ASSERT_EQ (answers.size(), 1u);
    EXPECT_EQ ((int) answers[0]["promiseId"], 7);
    EXPECT_EQ ((int) answers[0]["result"], 5);
}

TEST (Bridge, MessagesItCannotUseAreIgnored)
{
    int calls = 0;
    WebBrowserComponent browser (adderOptions (calls));
    auto page = attachPageDouble (browser);

    // In turn: no JSON, an object without an event id, an id that is not a string, an array, and a
    // call to a function nobody registered. The last gets no answer either, as the empty log
    // shows.
    for (auto* message : { "not json", "{}", R"({"eventId":5,"payload":{}})", "[1,2]",
                           R"({"eventId":"__juce__invoke","payload":{"name":"missing","params":[],"resultId":1}})" })
        browser.handleMessageFromPage (message);

    EXPECT_EQ (calls, 0);
    EXPECT_TRUE (page->events.empty());
}

TEST (Bridge, DeepOrHugeJsonFromThePageIsRefusedBeforeItIsParsed)
{
    int calls = 0;
    std::vector<juce::var> heard;
    WebBrowserComponent browser (adderOptions (calls).withEventListener ("chosen", [&heard] (const juce::var& p) { heard.push_back (p); }));
    auto page = attachPageDouble (browser);

    // 60,000 levels of nesting, sent below on their own, as an event's payload and as a function's
    // parameters. The fourth message is flat but carries a string of 2 MiB, so it is its size that
    // must get it refused.
    const auto deep = juce::String::repeatedString ("[", 60000) + juce::String::repeatedString ("]", 60000);

    for (const auto& message : { deep,
                                 pageMessage ("chosen", deep),
                                 pageMessage ("__juce__invoke", R"({"name":"add","params":)" + deep + R"(,"resultId":1})"),
                                 pageMessage ("chosen", "\"" + juce::String::repeatedString ("x", 2 * 1024 * 1024) + "\"") })
        browser.handleMessageFromPage (message);

    EXPECT_EQ (calls, 0);
    EXPECT_TRUE (heard.empty());
    EXPECT_TRUE (page->events.empty());

    // Shows that the listener was in place all along and that the refusals did not stop later
    // messages.
    browser.handleMessageFromPage (pageMessage ("chosen", R"({"a":1})"));
    EXPECT_EQ (heard.size(), 1u) << "a well-formed message still arrives";
}

TEST (Bridge, JsonDepthIsCountedOutsideStringsOnly)
{
    const auto nested = [] (int depth) { return juce::String::repeatedString ("[", depth) + juce::String::repeatedString ("]", depth); };

    // Taken from the constant, so the cases at the edge move with the limit.
    const auto limit = yw::web::maxJsonDepth;
    const auto manyBrackets = juce::String::repeatedString ("[{", 1000);

    // Any bracket or brace outside a string counts as a level, so an array around nested (limit)
    // makes limit + 1 and is refused. In the two quote cases, a scanner that lost track would take
    // those brackets for string text and let them pass. The 1000 stray closing brackets must not
    // push the count below zero, or the levels after them would start from -1000 and slip under
    // the limit.
    const struct { juce::String json; bool accepted; } cases[] = {
        { nested (limit), true },
        { nested (limit + 1), false },
        { "[\"" + manyBrackets + "\"]", true },
        { "['" + manyBrackets + "']", true },
        { "[\"a \\\" " + manyBrackets + "\"]", true },        // an escaped quote does not end the string
        { "['\"', " + nested (limit) + "]", false },            // a double quote inside single quotes starts nothing
        { "[\"\\\\\", " + nested (limit) + "]", false },       // an escaped backslash does not escape the quote
        { juce::String::repeatedString ("]", 1000) + nested (limit + 1), false },
        { "{\"k\": " + nested (limit - 1) + "}", true },
        { "{\"k\": " + nested (limit) + "}", false },
    };

    // The failure message shows the first 80 characters, because some cases run to thousands of
    // brackets.
    for (const auto& c : cases)
        EXPECT_EQ (yw::web::isWithinJsonLimits (c.json, "a test"), c.accepted) << c.json.substring (0, 80);
}

TEST (Bridge, EventsFromThePageReachTheirListenerOnly)
{
    std::vector<juce::var> heard;
    WebBrowserComponent browser (WebBrowserComponent::Options {}
                                     .withNativeIntegrationEnabled()
                                     .withEventListener ("chosen", [&heard] (const juce::var& p) { heard.push_back (p); }));

    browser.handleMessageFromPage (pageMessage ("chosen", R"({"a":1})"));
    browser.handleMessageFromPage (pageMessage ("other", R"({"a":2})"));

    // Only "chosen" has a listener; "other" is dropped without disturbing it.
    ASSERT_EQ (heard.size(), 1u);
    EXPECT_EQ ((int) heard[0]["a"], 1);
}

TEST (Bridge, UserScriptDefinesEveryListTheLibraryReads)
{
    int calls = 0;
    yw::web::WebBrowserComponent browser (adderOptions (calls)
                                              .withEventListener ("custom", [] (const juce::var&) {})
                                              .withInitialisationData ("__juce__sliders", "filter")
                                              .withInitialisationData ("__juce__sliders", "mix")
                                              .withInitialisationData ("__juce__toggles", "gate"));

    // Values given under the same name gather into one list in the order they were added, so
    // filter comes before mix.
    const auto data = initialisationDataOf (browser);
    const auto list = [&data] (const char* name) { return juce::JSON::toString (data[name], true); };

    EXPECT_EQ (list ("__juce__platform"), "[\"linux\"]");
    EXPECT_EQ (list ("__juce__functions"), "[\"add\"]");
    EXPECT_EQ (list ("__juce__registeredGlobalEventIds"), "[\"custom\"]");
    EXPECT_EQ (list ("__juce__sliders"), "[\"filter\", \"mix\"]");
    EXPECT_EQ (list ("__juce__toggles"), "[\"gate\"]");
    // No combo box was named, yet the list must be there and empty, since the page's library reads
    // it regardless.
    EXPECT_EQ (list ("__juce__comboBoxes"), "[]");
    EXPECT_TRUE (browser.getUserScript().contains ("window.webkit.messageHandlers.__JUCE__.postMessage"));
}

TEST (Bridge, EventsReachThePageOnlyWhileTheBrowserIsVisible)
{
    WebBrowserComponent browser (WebBrowserComponent::Options {}.withNativeIntegrationEnabled());
    auto page = attachPageDouble (browser);

    // A component starts out invisible, so this event is dropped. It is not kept for later: once
    // the browser is visible, only the second one arrives.
    browser.emitEventIfBrowserIsVisible ("ywMeter", 1);
    browser.setVisible (true);
    browser.emitEventIfBrowserIsVisible ("ywMeter", 2);

    ASSERT_EQ (page->events.size(), 1u);
    EXPECT_EQ ((int) page->events[0].payload, 2);
}

TEST (Bridge, ABrowserOffScreenShowsABlankPageUnlessItsOptionsKeepThePage)
{
    for (const auto keep : { false, true })
    {
        auto options = WebBrowserComponent::Options {}.withNativeIntegrationEnabled();
        // The option has to be set before the browser is built, so each round makes its own.
        WebBrowserComponent browser (keep ? options.withKeepPageLoadedWhenBrowserIsHidden() : options);
        auto page = attachPageDouble (browser);

        // Made visible but on no screen, as an editor a host has not put in a window yet.
        browser.goToURL (WebBrowserComponent::getResourceProviderRoot());
        browser.setVisible (true);

        // In JUCE's terms a component without a window can be visible but not showing. Without the
        // option that is enough to send the page to about:blank, after the address that was asked
        // for.
        const auto expected = keep ? std::vector<juce::String> { "juce://juce.backend/" }
                                   : std::vector<juce::String> { "juce://juce.backend/", "about:blank" };
        EXPECT_EQ (page->addresses, expected) << (keep ? "kept" : "not kept");
    }
}

TEST (Bridge, ARightClickGoesToTheHandlerOnlyWhileOneIsSet)
{
    WebBrowserComponent browser (WebBrowserComponent::Options {}.withNativeIntegrationEnabled());
    auto page = attachPageDouble (browser);
    int menus = 0;

    // Of the three right-clicks only the second finds a handler, which is why the count ends at 1.
    browser.handleContextMenu();
    browser.setContextMenuHandler ([&menus] { ++menus; });
    browser.handleContextMenu();
    browser.setContextMenuHandler (nullptr);
    browser.handleContextMenu();

    EXPECT_EQ (menus, 1);
    EXPECT_EQ (page->contextMenuTaken, (std::vector<bool> { false, true, false })) << "told when attached, then at each change";

    // A page end that comes later is told at once.
    browser.setContextMenuHandler ([] {});
    // The second page double gets a log of its own, so its single entry can only come from being
    // attached.
    auto next = attachPageDouble (browser);
    EXPECT_EQ (next->contextMenuTaken, std::vector<bool> { true });
}

TEST (Bridge, ScriptResultsReachTheirCallerOnce)
{
    WebBrowserComponent browser (WebBrowserComponent::Options {});
    auto page = attachPageDouble (browser);
    std::vector<juce::String> results;

    browser.evaluateJavascript ("1 + 1", [&results] (WebBrowserComponent::EvaluationResult r)
    {
        // An error becomes text in the same list, so an unexpected one shows up in the comparison
        // below.
        results.push_back (r.getResult() != nullptr ? r.getResult()->toString() : "error " + r.getError()->message);
    });

    ASSERT_EQ (page->scripts.size(), 1u);
    // The id sent along with the script is what ties a later result to its caller.
    const auto id = page->scripts[0].second;
    EXPECT_GE (id, 0);

    browser.handleEvaluationResult (id, juce::var (2));
    // The caller was used up by the first result, so a second one under the same id goes nowhere.
    browser.handleEvaluationResult (id, juce::var (3));
    EXPECT_EQ (results, std::vector<juce::String> { "2" });
}

TEST (Bridge, BackendScriptQuotesEverythingAJavascriptStringCannotHold)
{
    const struct { const char* text; const char* quoted; } cases[] = {
        { "plain", "\"plain\"" },
        { "say \"hi\"", "\"say \\\"hi\\\"\"" },
        { "back\\slash", "\"back\\\\slash\"" },
        { "two\nlines\r\ttab", "\"two\\nlines\\r\\ttab\"" },
        { "bell\x07", "\"bell\\u0007\"" },
        { "sep\xe2\x80\xa8" "para\xe2\x80\xa9", "\"sep\\u2028para\\u2029\"" },
        { "\xc3\xb1", "\"\xc3\xb1\"" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (yw::web::quoteForJavascript (juce::String::fromUTF8 (c.text)), juce::String::fromUTF8 (c.quoted)) << c.text;

    // The payload travels as a string holding JSON, so its own quotes are escaped once more. The
    // && chain makes the script do nothing on a page where the bridge is not defined.
    EXPECT_EQ (yw::web::emitByBackendScript ("ywMeter", R"({"a":"b"})"),
               R"(window.__JUCE__ && window.__JUCE__.backend && window.__JUCE__.backend.emitByBackend ("ywMeter", "{\"a\":\"b\"}");)");
}

TEST (HelperProtocol, FramesSurvivePartialReadsBurstsAndLargeBodies)
{
    // 5 MiB with a zero byte inside, so the text must be carried by its length and not end at the
    // first zero.
    std::string large (5 * 1024 * 1024, 'x');
    large[12345] = '\0';

    std::vector<std::uint8_t> stream;
    const auto add = [&stream] (std::vector<std::uint8_t> frame) { stream.insert (stream.end(), frame.begin(), frame.end()); };

    add (protocol::FrameWriter (protocol::Type::plugId).u64 (0x1234567890abcdefull).finish());
    add (protocol::FrameWriter (protocol::Type::resource).u32 (9).u8 (1).text ("font/ttf").text (large).finish());
    for (int i = 0; i < 100; ++i)
        add (protocol::FrameWriter (protocol::Type::evaluate).i32 (-1).text ("ywMeter").text (std::to_string (i)).finish());

    // One byte at a time splits each length and field, 7 makes the cuts fall at shifting places,
    // and the whole stream at once delivers all 102 frames in a single append.
    for (const size_t pieceSize : { size_t (1), size_t (7), size_t (4096), stream.size() })
    {
        protocol::FrameReader reader;
        std::vector<protocol::Frame> frames;

        for (size_t at = 0; at < stream.size(); at += pieceSize)
        {
            reader.append (stream.data() + at, std::min (pieceSize, stream.size() - at));
            // One append can complete several frames or none, so the reader is emptied before more
            // bytes go in.
            while (auto frame = reader.next())
                frames.push_back (std::move (*frame));
        }

        ASSERT_FALSE (reader.broken());
        ASSERT_EQ (frames.size(), 102u) << pieceSize;
        EXPECT_EQ (frames[0].fields.u64(), 0x1234567890abcdefull);

        // Each read moves on to the next field, so the fields must be read in the order and with
        // the types they were written.
        auto resource = frames[1].fields;
        EXPECT_EQ (resource.u32(), 9u);
        EXPECT_EQ (resource.u8(), 1);
        EXPECT_EQ (resource.text(), "font/ttf");
        EXPECT_EQ (resource.text(), large);
        EXPECT_TRUE (resource.ok());

        auto& last = frames[101].fields;
        EXPECT_EQ (last.i32(), -1);
        EXPECT_EQ (last.text(), "ywMeter");
        EXPECT_EQ (last.text(), "99");
    }
}

TEST (HelperProtocol, ImpossibleLengthsAndShortFieldsAreRefused)
{
    protocol::FrameReader reader;
    // Four bytes of 0xff give a length of 4,294,967,295 in either byte order. The reader must give
    // up at once instead of waiting for a body of that size.
    const std::uint8_t hugeLength[] = { 0xff, 0xff, 0xff, 0xff, 'M' };
    reader.append (hugeLength, sizeof (hugeLength));
    EXPECT_FALSE (reader.next().has_value());
    EXPECT_TRUE (reader.broken());

    auto frame = protocol::FrameWriter (protocol::Type::pageMessage).u32 (100).finish(); // claims 100 bytes of text, has none
    protocol::FrameReader second;
    second.append (frame.data(), frame.size());
    auto fields = second.next()->fields; // outlives the frame it was read from
    // A read beyond the end gives an empty text and clears ok(), so a caller can read all the
    // fields first and check once.
    EXPECT_EQ (fields.text(), "");
    EXPECT_FALSE (fields.ok());
}

TEST (HelperProtocol, ALatestValueReplacesOnlyAWaitingOneOfItsKey)
{
    yw::web::LatestValueQueue<std::string> queue;
    // The empty key used below marks items that never replace one another.
    queue.push ("meter", "m1");
    queue.push ({}, "a");
    queue.push ("step", "s1");
    queue.push ({}, "b");
    EXPECT_EQ (queue.push ("meter", "m2"), "m1");  // takes m1's place, and hands it back
    queue.push ({}, "c");                         // unkeyed items all stay
    EXPECT_EQ (queue.size(), 5u);

    std::vector<std::string> order;
    order.push_back (queue.front());
    // From here on m2 can no longer be replaced, though it stays at the front until popFront.
    queue.frontStarted();
    queue.push ("meter", "m3");  // m2 is on its way, so m3 waits behind
    // s1 is still waiting, so s2 takes its place between a and b, while m3 has joined the end
    // behind c.
    queue.push ("step", "s2");

    // The loop's first popFront removes m2, which was already noted above.
    for (queue.popFront(); ! queue.empty(); queue.popFront())
        order.push_back (queue.front());

    EXPECT_EQ (order, (std::vector<std::string> { "m2", "a", "s2", "b", "c", "m3" }));
}
