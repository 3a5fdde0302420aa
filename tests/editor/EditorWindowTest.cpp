// The editor in a real window, with the real web view helper and the real page, under an X server.

#include "PluginEditor.h"
#include "EditorWindow.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <thread>

#include <unistd.h>

using yw::web::WebBrowserComponent;

namespace
{
const bool windowManagerAtomsMade = makeWindowManagerAtoms();

juce::File outputFolder()
{
    auto folder = juce::File (juce::SystemStats::getEnvironmentVariable ("YW_TEST_OUTPUT", "/tmp/yw-editor-window"));
    folder.createDirectory();
    return folder;
}

// Processes whose parent is this test.
std::vector<pid_t> childProcesses()
{
    std::vector<pid_t> children;

    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
    {
        const auto stat = entry.getFile().getChildFile ("stat").loadFileAsString();
        const auto afterName = stat.fromLastOccurrenceOf (")", false, false).trim();
        const auto fields = juce::StringArray::fromTokens (afterName, " ", {});

        if (fields.size() > 2 && fields[1].getIntValue() == (int) getpid())
            children.push_back ((pid_t) entry.getFile().getFileName().getIntValue());
    }

    return children;
}

int openDescriptors()
{
    return juce::File ("/proc/self/fd").getNumberOfChildFiles (juce::File::findFilesAndDirectories);
}

// Runs audio blocks of noise (or silence) on a thread of its own, as a host does while the editor
// opens and closes.
class AudioThread
{
public:
    explicit AudioThread (YWTindrelProcessor& p, float amplitude = 0.25f) : processor (p)
    {
        processor.prepareToPlay (48000.0, 512);
        thread = std::thread ([this, amplitude]
        {
            juce::AudioBuffer<float> buffer (2, 512);
            juce::MidiBuffer midi;
            juce::Random random;

            while (! stop)
            {
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < 512; ++i)
                        buffer.setSample (c, i, (random.nextFloat() * 2.0f - 1.0f) * amplitude);

                processor.processBlock (buffer, midi);
                std::this_thread::sleep_for (std::chrono::milliseconds (10));
            }
        });
    }

    ~AudioThread()
    {
        stop = true;
        thread.join();
    }

private:
    YWTindrelProcessor& processor;
    std::atomic<bool> stop { false };
    std::thread thread;
};

// What X clients draw on the screen, rectangle by rectangle, seen from a connection of its own. Without a
// compositing manager every window draws into the screen, so damage on the root window shows all of it.
class ScreenDamage
{
public:
    ScreenDamage() : display (XOpenDisplay (nullptr))
    {
        int errorBase = 0;

        if (display != nullptr && XDamageQueryExtension (display, &eventBase, &errorBase))
            damage = XDamageCreate (display, DefaultRootWindow (display), XDamageReportRawRectangles);
    }

    ~ScreenDamage()
    {
        if (damage != 0)
            XDamageDestroy (display, damage);

        if (display != nullptr)
            XCloseDisplay (display);
    }

    bool works() const { return damage != 0; }

    // The share of area each rectangle drawn within it since the last call covers, smallest first.
    std::vector<double> drawnSinceLastCall (juce::Rectangle<int> area)
    {
        XSync (display, False);
        std::vector<double> shares;

        while (XPending (display) > 0)
        {
            XEvent event;
            XNextEvent (display, &event);

            if (event.type != eventBase + XDamageNotify)
                continue;

            const auto& notify = reinterpret_cast<const XDamageNotifyEvent&> (event);
            const auto part = juce::Rectangle<int> (notify.area.x, notify.area.y, notify.area.width, notify.area.height)
                                  .getIntersection (area);

            if (! part.isEmpty())
                shares.push_back ((double) part.getWidth() * part.getHeight() / ((double) area.getWidth() * area.getHeight()));
        }

        std::sort (shares.begin(), shares.end());
        return shares;
    }

private:
    Display* display = nullptr;
    int eventBase = 0;
    Damage damage = 0;
};

class EditorWindowTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (windowManagerAtomsMade) << "no X display";
        configHome = juce::File::createTempFile ("config");
        configHome.createDirectory();
        setenv ("XDG_CONFIG_HOME", configHome.getFullPathName().toRawUTF8(), 1);
    }

    void TearDown() override
    {
        closeEditor();
        configHome.deleteRecursively();
    }

    void openEditor()
    {
        editor = std::make_unique<YWTindrelEditor> (processor);
        editor->setTopLeftPosition (0, 0);
        editor->addToDesktop (0);
        editor->setVisible (true);
        browser = dynamic_cast<WebBrowserComponent*> (editor->getChildComponent (0));
    }

    void closeEditor() { editor.reset(); }

    juce::var evaluate (const juce::String& script, int timeoutMs = 3000) { return evaluateInPage (*browser, script, timeoutMs); }

    // Waits until the page runs inside the plug-in with its library loaded, and keeps the library at hand.
    static bool waitForPage (WebBrowserComponent& page, int timeoutMs = 20000)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        while (juce::Time::getMillisecondCounter() < end)
        {
            if (evaluateInPage (page, "document.readyState === 'complete' && document.getElementById('srcTag').textContent", 500).toString() == "En vivo")
            {
                evaluateInPage (page, "import('./juce/index.js').then(m => { window.ywLibrary = m; })");
                if (pumpMessagesUntil ([&page] { return (bool) evaluateInPage (page, "!! window.ywLibrary", 500); }, 3000))
                    return true;
            }

            pumpMessagesFor (100);
        }

        return false;
    }

    bool waitForPage (int timeoutMs = 20000) { return waitForPage (*browser, timeoutMs); }

    void saveScreenshot (const juce::String& name)
    {
        pumpMessagesFor (500);
        const auto file = outputFolder().getChildFile (name);
        const auto command = "xwd -root -silent | /usr/bin/convert xwd:- '" + file.getFullPathName() + "'";
        EXPECT_EQ (std::system (command.toRawUTF8()), 0);
    }

    juce::File configHome;
    YWTindrelProcessor processor;
    std::unique_ptr<YWTindrelEditor> editor;
    WebBrowserComponent* browser = nullptr;
};

struct GestureRecorder : juce::AudioProcessorParameter::Listener
{
    std::vector<juce::String> calls;
    void parameterValueChanged (int, float) override { if (calls.empty() || calls.back() != "value") calls.push_back ("value"); }
    void parameterGestureChanged (int, bool starting) override { calls.push_back (starting ? "begin" : "end"); }
};
}

TEST_F (EditorWindowTest, ThePageShowsEveryParameterAndSendsKnobDragsAsGestures)
{
    processor.parameters.getParameter ("filter")->setValueNotifyingHost (0.25f);
    processor.parameters.getParameter ("chop")->setValueNotifyingHost (0.25f);
    processor.parameters.getParameter ("step7")->setValueNotifyingHost (1.0f);
    processor.parameters.getParameter ("gate")->setValueNotifyingHost (0.0f);

    const auto opened = juce::Time::getMillisecondCounterHiRes();
    const auto openedSinceEpoch = (double) juce::Time::currentTimeMillis();
    openEditor();
    ASSERT_TRUE (waitForPage());
    const auto pageReadyMs = juce::Time::getMillisecondCounterHiRes() - opened;
    EXPECT_EQ (editor->getWidth(), 980);
    saveScreenshot ("editor.png");

    for (auto* id : yw::params::sliderIds)
    {
        auto* parameter = processor.parameters.getParameter (id);
        const auto shown = (double) evaluate ("ywLibrary.getSliderState('" + juce::String (id) + "').getScaledValue()");
        EXPECT_NEAR (shown, parameter->convertFrom0to1 (parameter->getValue()), 1e-4) << id;
    }

    for (auto* id : { "bypass", "gate", "triplet" })
        EXPECT_EQ ((bool) evaluate ("ywLibrary.getToggleState('" + juce::String (id) + "').getValue()"),
                   processor.parameters.getParameter (id)->getValue() > 0.5f) << id;

    for (int i = 0; i < yw::params::numSteps; ++i)
        EXPECT_EQ (evaluate ("document.querySelectorAll('#pattern button')[" + juce::String (i) + "].getAttribute('aria-pressed')").toString(),
                   processor.parameters.getParameter (yw::params::stepId (i))->getValue() > 0.5f ? "true" : "false") << i;

    auto* filter = processor.parameters.getParameter ("filter");
    GestureRecorder host;
    filter->addListener (&host);
    evaluate ("const s = ywLibrary.getSliderState('filter'); s.sliderDragStarted(); s.setNormalisedValue(0.9); s.sliderDragEnded(); 1");
    pumpMessagesUntil ([&host] { return host.calls.size() >= 3; });
    filter->removeListener (&host);

    EXPECT_EQ (juce::StringArray (host.calls.data(), (int) host.calls.size()).joinIntoString (" "), "begin value end");
    EXPECT_NEAR (filter->getValue(), 0.9f, 1e-4f);

    // Measured, not judged: the page's own first contentful paint, counted from the editor's construction.
    const auto firstPaint = (double) evaluate ("performance.timeOrigin + performance.getEntriesByName('first-contentful-paint')[0].startTime")
                          - openedSinceEpoch;
    std::ofstream (outputFolder().getChildFile ("first-page-ms.txt").getFullPathName().toStdString())
        << "first contentful paint after the editor opened: " << firstPaint << " ms\n"
        << "page connected to the plug-in (seen by polling every 100 ms): " << pageReadyMs << " ms\n";
}

TEST_F (EditorWindowTest, AutomationAndMeterEventsReachThePage)
{
    AudioThread audio (processor);
    openEditor();
    ASSERT_TRUE (waitForPage());

    std::thread automation ([this] { processor.parameters.getParameter ("step7")->setValueNotifyingHost (1.0f); });
    automation.join();

    EXPECT_TRUE (pumpMessagesUntil ([this]
    {
        return evaluate ("document.querySelectorAll('#pattern button')[7].getAttribute('aria-pressed')", 500).toString() == "true";
    }, 3000)) << "the eighth step lights up";

    evaluate ("window.ywMeters = 0; window.ywRepeats = 0; window.__JUCE__.backend.addEventListener('ywMeter', e => {"
              " const text = JSON.stringify(e); if (text === window.ywLastMeter) window.ywRepeats++;"
              " window.ywLastMeter = text; window.ywMeters++; }); 1");
    pumpMessagesFor (2000);
    const auto perSecond = (double) evaluate ("window.ywMeters") / 2.0;
    EXPECT_GT (perSecond, 10.0);
    EXPECT_LT (perSecond, 40.0);
    std::ofstream (outputFolder().getChildFile ("meter-events-per-second.txt").getFullPathName().toStdString()) << perSecond << "\n";
}

// A still meter sends no event on every tick, only when a reading or the step changes, and a reminder a second.
// (In silence the chop's own clock moves the step a few times a second.)
TEST_F (EditorWindowTest, AnUnchangedMeterReadingIsSentOnlyOnceASecond)
{
    AudioThread silence (processor, 0.0f);
    openEditor();
    ASSERT_TRUE (waitForPage());
    evaluate ("window.ywMeters = 0; window.ywRepeats = 0; window.__JUCE__.backend.addEventListener('ywMeter', e => {"
              " const text = JSON.stringify(e); if (text === window.ywLastMeter) window.ywRepeats++;"
              " window.ywLastMeter = text; window.ywMeters++; }); 1");
    pumpMessagesFor (3000);
    EXPECT_LE ((int) evaluate ("window.ywRepeats"), 4) << "of " << evaluate ("window.ywMeters").toString() << " events";
}

TEST_F (EditorWindowTest, ThePageDrawsNothingInSilenceAndNoFasterThanTheMeterWithSignal)
{
    openEditor();
    ASSERT_TRUE (waitForPage());
    const auto framesDrawn = [this] { return (int) evaluate ("window.ywStats.framesDrawn"); };

    {
        AudioThread silence (processor, 0.0f);
        pumpMessagesFor (1000);
        const auto settled = framesDrawn();
        pumpMessagesFor (2000);
        EXPECT_EQ (framesDrawn() - settled, 0) << "silence with the transport stopped";
    }

    AudioThread noise (processor);
    const auto before = framesDrawn();
    pumpMessagesFor (2000);
    const auto drawn = framesDrawn() - before;
    EXPECT_GT (drawn, 10) << "a signal is drawn";
    EXPECT_LE (drawn, 62) << "at most the meter's 30 readings a second";
}

// The helper's window inside the editor's: the one below it that the helper's GTK named. Zero if none.
::Window helperWindowBelow (Display* display, ::Window window)
{
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;

    if (XQueryTree (display, window, &root, &parent, &children, &count) == 0)
        return 0;

    ::Window found = 0;

    for (unsigned int i = 0; i < count && found == 0; ++i)
    {
        XClassHint names {};

        if (XGetClassHint (display, children[i], &names) != 0)
        {
            if (std::strcmp (names.res_name, "ywtindrel-webview") == 0)
                found = children[i];

            XFree (names.res_name);
            XFree (names.res_class);
        }

        if (found == 0)
            found = helperWindowBelow (display, children[i]);
    }

    if (children != nullptr)
        XFree (children);

    return found;
}

// A host often only hides a plug-in window it closes, with the editor still open in it; an embedder may also unmap
// the helper's window itself. Either way the page is told it is hidden and draws nothing, while the readings go
// on arriving, and draws again once shown.
TEST_F (EditorWindowTest, AHiddenEditorDrawsNothingAndDrawsAgainOnceShown)
{
    openEditor();
    ASSERT_TRUE (waitForPage());
    AudioThread noise (processor);
    evaluate ("window.ywMeters = 0; window.__JUCE__.backend.addEventListener('ywMeter', () => window.ywMeters++); 1");

    const std::unique_ptr<Display, int (*) (Display*)> display (XOpenDisplay (nullptr), XCloseDisplay);
    ASSERT_NE (display, nullptr);
    const auto helperWindow = helperWindowBelow (display.get(), (::Window) editor->getPeer()->getNativeHandle());
    ASSERT_NE (helperWindow, 0u);

    const auto framesDrawn = [this] { return (int) evaluate ("window.ywStats.framesDrawn"); };
    const auto meterEvents = [this] { return (int) evaluate ("window.ywMeters"); };
    const auto pageIs = [this] (const char* visibility)
    {
        return pumpMessagesUntil ([this, visibility] { return evaluate ("document.visibilityState").toString() == visibility; }, 5000);
    };

    struct Case
    {
        const char* what;
        std::function<void (bool)> show;
    };

    for (const auto& c : { Case { "the editor's window hidden", [this] (bool shown) { editor->setVisible (shown); } },
                           Case { "the helper's window unmapped by its embedder", [&] (bool shown)
                                  {
                                      (shown ? XMapWindow : XUnmapWindow) (display.get(), helperWindow);
                                      XFlush (display.get());
                                  } } })
    {
        ASSERT_TRUE (pageIs ("visible")) << c.what;
        c.show (false);
        ASSERT_TRUE (pageIs ("hidden")) << c.what;
        pumpMessagesFor (200);  // a frame already under way when the page was hidden
        const auto frames = framesDrawn();
        const auto events = meterEvents();
        pumpMessagesFor (2000);
        EXPECT_EQ (framesDrawn() - frames, 0) << c.what;
        EXPECT_GT (meterEvents() - events, 20) << c.what << ": the readings still arrive";

        c.show (true);
        ASSERT_TRUE (pageIs ("visible")) << c.what;
        const auto shownFrames = framesDrawn();
        pumpMessagesFor (2000);
        EXPECT_GT (framesDrawn() - shownFrames, 10) << c.what << ": drawn again once shown";
    }
}

// Without GPU compositing the web view copies the bounding box of all that changed in a frame into the
// window, and every pixel of it costs. A moving step or a new reading must not make that the whole view.
// Medians, because a few frames rightly cover more: the step wrapping from the last column to the first,
// or a help text changing beside a new reading.
TEST_F (EditorWindowTest, AStepMoveOrANewReadingRepaintsOnlyPartOfTheView)
{
    ScreenDamage damage;
    ASSERT_TRUE (damage.works()) << "no X damage extension";
    openEditor();
    ASSERT_TRUE (waitForPage());
    const auto view = editor->getScreenBounds();

    struct Case
    {
        float amplitude;
        size_t fewestRepaints;
        double largestMedianShare;
        const char* what;
    };

    // In silence the transport is stopped and the chop runs on its own clock: only the running step moves.
    for (const auto& c : { Case { 0.0f, 4, 0.1, "a step move repaints two columns, not the view" },
                           Case { 0.25f, 10, 0.6, "a new reading repaints the scope and the meter, not the view" } })
    {
        AudioThread audio (processor, c.amplitude);
        pumpMessagesFor (1000);
        damage.drawnSinceLastCall (view);
        pumpMessagesFor (2000);
        const auto shares = damage.drawnSinceLastCall (view);
        ASSERT_GE (shares.size(), c.fewestRepaints) << c.what;
        EXPECT_LT (shares[shares.size() / 2], c.largestMedianShare) << c.what;
    }
}

TEST_F (EditorWindowTest, HelpOffShrinksTheEditorAndStaysOffAfterAReopen)
{
    openEditor();
    ASSERT_TRUE (waitForPage());
    pumpMessagesFor (500);
    const auto withHelp = editor->getHeight();

    // The first click opens the guide; once it is closed the same button switches help.
    evaluate ("document.getElementById('guideBtn').click(); document.getElementById('guideClose').click(); "
              "document.getElementById('guideBtn').click(); 1");
    ASSERT_TRUE (pumpMessagesUntil ([this, withHelp] { return editor->getHeight() < withHelp; }, 3000));
    const auto shrunk = editor->getHeight();
    EXPECT_GE (shrunk, 500);
    EXPECT_EQ (editor->getWidth(), 980);

    closeEditor();
    openEditor();
    ASSERT_TRUE (waitForPage());
    EXPECT_TRUE (pumpMessagesUntil ([this, shrunk] { return editor->getHeight() == shrunk; }, 3000));
    EXPECT_EQ (evaluate ("document.getElementById('guideBtn').getAttribute('aria-pressed')").toString(), "false");
}

TEST_F (EditorWindowTest, AReopenedEditorOpensAtThePagesHeightAndKeepsIt)
{
    openEditor();
    ASSERT_TRUE (waitForPage());
    const auto pageHeight = [this] { return (int) evaluate ("Math.ceil(document.getElementById('plugin').getBoundingClientRect().height)"); };
    ASSERT_TRUE (pumpMessagesUntil ([&] { return editor->getHeight() == pageHeight(); }, 5000));
    const auto height = editor->getHeight();

    closeEditor();
    openEditor();
    EXPECT_EQ (editor->getHeight(), height);

    std::vector<int> heights;
    const auto watch = [&] { if (heights.empty() || heights.back() != editor->getHeight()) heights.push_back (editor->getHeight()); };
    ASSERT_TRUE (pumpMessagesUntil ([&] { watch(); return evaluate ("document.getElementById('srcTag').textContent", 500).toString() == "En vivo"; }, 20000));
    pumpMessagesUntil ([&] { watch(); return false; }, 2000);
    EXPECT_EQ (heights, std::vector<int> { height }) << "no resize follows the opening";
    EXPECT_EQ (pageHeight(), height);
}

// The knob's glow is drawn by the real web view: beside the mix knob's value arc the screen turns
// fuchsia, while beside the bare track on the other side it does not.
TEST_F (EditorWindowTest, AKnobsArcGlowsInTheWebView)
{
    processor.parameters.getParameter ("mix")->setValueNotifyingHost (0.6f); // the arc covers the left side only
    openEditor();
    ASSERT_TRUE (waitForPage());
    evaluate ("document.fonts.ready.then(() => { window.ywSettled = true; }); 1");
    pumpMessagesUntil ([this] { return (bool) evaluate ("!! window.ywSettled", 500); }, 5000);

    const auto dial = juce::JSON::parse (evaluate ("JSON.stringify(document.getElementById('knob-mix').getBoundingClientRect())").toString());
    const auto left = (double) dial["left"], top = (double) dial["top"], size = (double) dial["width"];
    ASSERT_GT (size, 50.0);
    saveScreenshot ("editor-knob-glow.png");
    const auto screen = juce::ImageFileFormat::loadFrom (outputFolder().getChildFile ("editor-knob-glow.png"));
    ASSERT_TRUE (screen.isValid());

    // How much redder and bluer than green the screen is around a point of the knob's 100-unit drawing.
    const auto fuchsiaAt = [&] (double x, double y)
    {
        const auto px = juce::roundToInt (left + x * size / 100.0), py = juce::roundToInt (top + y * size / 100.0);
        double sum = 0.0;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
            {
                const auto c = screen.getPixelAt (px + dx, py + dy);
                sum += (c.getRed() + c.getBlue()) / 2.0 - c.getGreen();
            }
        return sum / 9.0;
    };

    // Two units outside the 4-unit stroke on the 45-unit radius, at nine and at three o'clock.
    const auto besideArc = fuchsiaAt (1.0, 50.0), besideTrack = fuchsiaAt (99.0, 50.0);
    EXPECT_GT (besideArc - besideTrack, 12.0) << "beside the arc " << besideArc << ", beside the track " << besideTrack;
}

TEST_F (EditorWindowTest, AKilledHelperIsReplacedAndTheHostCarriesOn)
{
    AudioThread audio (processor);
    openEditor();
    ASSERT_TRUE (waitForPage());

    const auto helpers = childProcesses();
    ASSERT_EQ (helpers.size(), 1u);
    ::kill (helpers[0], SIGKILL);

    EXPECT_TRUE (waitForPage()) << "a fresh helper shows the page again";
    const auto now = childProcesses();
    EXPECT_EQ (now.size(), 1u);
    EXPECT_NE (now.front(), helpers[0]);
}

// A web server on this machine whose every page posts to the plug-in's bridge, as a remote page would try.
class PostingWebServer
{
public:
    PostingWebServer()
    {
        listener.createListener (0, "127.0.0.1");
        thread = std::thread ([this]
        {
            const std::string body = "<!doctype html><script>window.__JUCE__.postMessage(JSON.stringify({ eventId: "
                                     "'__juce__togglebypass', payload: { eventType: 'valueChanged', value: true } }))</script>";
            const auto answer = "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string (body.size())
                              + "\r\nConnection: close\r\n\r\n" + body;

            while (! stop)
            {
                if (listener.waitUntilReady (true, 100) != 1)
                    continue;

                if (std::unique_ptr<juce::StreamingSocket> client { listener.waitForNextConnection() })
                {
                    char request[4096];
                    client->waitUntilReady (true, 1000);
                    client->read (request, sizeof (request), false);
                    client->write (answer.data(), (int) answer.size());
                }
            }
        });
    }

    ~PostingWebServer()
    {
        stop = true;
        thread.join();
    }

    juce::String address() const { return "http://127.0.0.1:" + juce::String (listener.getBoundPort()) + "/"; }

private:
    juce::StreamingSocket listener;
    std::atomic<bool> stop { false };
    std::thread thread;
};

// Script in the page that tries to take it elsewhere (another scheme in the view, in a frame, in a new window),
// each time with a document that would post to the bridge: the page stays, and the plug-in hears nothing.
TEST_F (EditorWindowTest, ThePageStaysWhereverItIsSentAndOnlyItTalksToThePlugIn)
{
    openEditor();
    ASSERT_TRUE (waitForPage());
    auto* bypass = processor.parameters.getParameter ("bypass");
    ASSERT_EQ (bypass->getValue(), 0.0f);

    evaluate (R"(
        window.ywPoster = (through) => "data:text/html," + encodeURIComponent("<script>" + through + ".postMessage("
            + JSON.stringify(JSON.stringify({ eventId: "__juce__togglebypass", payload: { eventType: "valueChanged", value: true } }))
            + ")</" + "script>");
        1)");

    PostingWebServer server;
    const auto toServer = "location.href = '" + server.address() + "'; 1";

    for (const juce::String attempt : { toServer.toRawUTF8(),
                           "window.open(ywPoster('window.webkit.messageHandlers.__JUCE__')); 1",
                           "const f = document.createElement('iframe'); f.src = ywPoster('window.webkit.messageHandlers.__JUCE__');"
                           " document.body.append(f); 1",
                           "location.href = ywPoster('window.__JUCE__'); 1",
                           "location.href = 'file:///'; 1" })
    {
        evaluate (attempt);
        pumpMessagesFor (1000);
        EXPECT_TRUE (evaluate ("location.href").toString().startsWith ("juce://juce.backend/")) << attempt;
        EXPECT_EQ (bypass->getValue(), 0.0f) << attempt;
    }

    EXPECT_EQ (evaluate ("document.getElementById('srcTag').textContent").toString(), "En vivo");
    EXPECT_EQ (childProcesses().size(), 1u);
}

// Two instances in one host process, each with its editor open, as on two tracks: one helper serves both, each
// page drives its own instance, and either survives what happens to the other.
TEST_F (EditorWindowTest, TwoEditorsShareOneHelperAndEachDrivesItsOwnInstance)
{
    YWTindrelProcessor second;
    AudioThread audio (processor), secondAudio (second);
    openEditor();
    auto secondEditor = std::make_unique<YWTindrelEditor> (second);
    secondEditor->setTopLeftPosition (0, 300);
    secondEditor->addToDesktop (0);
    secondEditor->setVisible (true);
    auto& secondPage = *dynamic_cast<WebBrowserComponent*> (secondEditor->getChildComponent (0));

    ASSERT_TRUE (waitForPage());
    ASSERT_TRUE (waitForPage (secondPage));
    EXPECT_EQ (childProcesses().size(), 1u) << "one helper for both editors";

    // A knob turned in one page moves only the plug-in behind it.
    const auto turn = [] (WebBrowserComponent& page, double value)
    {
        evaluateInPage (page, "ywLibrary.getSliderState('filter').setNormalisedValue(" + juce::String (value) + "); 1");
    };
    auto* filter = processor.parameters.getParameter ("filter");
    auto* secondFilter = second.parameters.getParameter ("filter");
    const auto secondBefore = secondFilter->getValue();
    turn (*browser, 0.9);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return std::abs (filter->getValue() - 0.9f) < 1e-4f; }, 3000));
    EXPECT_EQ (secondFilter->getValue(), secondBefore) << "the first page left the second plug-in alone";
    turn (secondPage, 0.1);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return std::abs (secondFilter->getValue() - 0.1f) < 1e-4f; }, 3000));
    EXPECT_NEAR (filter->getValue(), 0.9f, 1e-4f) << "the second page left the first plug-in alone";

    // Killed, the shared helper is replaced by one that shows both pages again.
    const auto helpers = childProcesses();
    ASSERT_EQ (helpers.size(), 1u);
    ::kill (helpers[0], SIGKILL);
    EXPECT_TRUE (waitForPage()) << "the first page comes back";
    EXPECT_TRUE (waitForPage (secondPage)) << "the second page comes back";
    ASSERT_EQ (childProcesses().size(), 1u);
    EXPECT_NE (childProcesses().front(), helpers[0]);

    // Closing one leaves the other working.
    closeEditor();
    turn (secondPage, 0.6);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return std::abs (secondFilter->getValue() - 0.6f) < 1e-4f; }, 3000));
    second.parameters.getParameter ("step3")->setValueNotifyingHost (1.0f);
    EXPECT_TRUE (pumpMessagesUntil ([&]
    {
        return evaluateInPage (secondPage, "document.querySelectorAll('#pattern button')[3].getAttribute('aria-pressed')", 500).toString() == "true";
    }, 3000)) << "automation still reaches the page left open";

    // Reopened within the keep-alive, the editor shows its page from the helper still running.
    const auto running = childProcesses();
    secondEditor.reset();
    pumpMessagesFor (500);
    EXPECT_EQ (childProcesses(), running) << "the helper waits for the next editor";
    openEditor();
    EXPECT_TRUE (waitForPage());
    EXPECT_EQ (childProcesses(), running);
}

TEST_F (EditorWindowTest, OpeningAndClosingFiftyTimesLeavesNoProcessOrDescriptorBehind)
{
    AudioThread audio (processor);
    // An earlier test's helper may still be waiting for an editor, its control socket open.
    const auto descriptorsBefore = openDescriptors() - (childProcesses().empty() ? 0 : 1);

    for (int i = 0; i < 50; ++i)
    {
        openEditor();
        pumpMessagesFor (i % 10 == 0 ? 1500 : 60);
        const auto closing = juce::Time::getMillisecondCounterHiRes();
        closeEditor();
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - closing, 500.0) << "closing must not wait for the helper";
    }

    // The helper stays for its keep-alive (30 s), in case an editor comes back, then goes.
    EXPECT_LE (childProcesses().size(), 1u);
    EXPECT_TRUE (pumpMessagesUntil ([] { return childProcesses().empty(); }, 45000)) << childProcesses().size() << " helpers left";
    EXPECT_EQ (openDescriptors(), descriptorsBefore);
}

namespace
{
// A display setting as a desktop makes it: an environment variable the web view helper inherits, or the
// Xft.dpi X resource on the root window, which stays set until replaced.
struct DisplaySetting
{
    const char* name;
    const char* variable;
    const char* value;
    const char* resources;
    float hostScale; // 1: the host gives none
    double scale;    // physical pixels per CSS pixel expected

    void apply() const
    {
        if (variable != nullptr)
            setenv (variable, value, 1);

        setRootResources (resources);
    }

    void undo() const
    {
        if (variable != nullptr)
            unsetenv (variable);

        setRootResources (nullptr);
    }

    static void setRootResources (const char* text)
    {
        auto* display = XOpenDisplay (nullptr);
        const auto property = XInternAtom (display, "RESOURCE_MANAGER", False);

        if (text != nullptr)
            XChangeProperty (display, DefaultRootWindow (display), property, XA_STRING, 8, PropModeReplace,
                             reinterpret_cast<const unsigned char*> (text), (int) std::strlen (text));
        else
            XDeleteProperty (display, DefaultRootWindow (display), property);

        XCloseDisplay (display);
    }
};

const DisplaySetting displaySettings[] = {
    { "1x", nullptr, nullptr, nullptr, 1.0f, 1.0 },
    { "gdk-scale-2", "GDK_SCALE", "2", nullptr, 1.0f, 2.0 },
    { "xft-dpi-192", nullptr, nullptr, "Xft.dpi:\t192\n", 1.0f, 2.0 },
    { "gdk-dpi-scale-1.5", "GDK_DPI_SCALE", "1.5", nullptr, 1.0f, 1.5 },
    { "host-scale-2-on-xft-dpi-144", nullptr, nullptr, "Xft.dpi:\t144\n", 2.0f, 2.0 },
};
}

// Whatever the display scale, the page lays out at its own width and the window is its size times the scale:
// nothing is cropped and nothing is laid out for a narrow window.
TEST_F (EditorWindowTest, EveryDisplayScaleShowsTheWholePageAtItsOwnWidth)
{
    for (const auto& setting : displaySettings)
    {
        SCOPED_TRACE (setting.name);
        setting.apply();

        // A host that gives a scale holds the editor in a window of its own, as JUCE's plug-in wrappers do.
        juce::Component hostWindow;

        if (setting.hostScale != 1.0f)
        {
            editor = std::make_unique<YWTindrelEditor> (processor);
            browser = dynamic_cast<WebBrowserComponent*> (editor->getChildComponent (0));
            hostWindow.setBounds (0, 0, 2100, 2100);
            hostWindow.addAndMakeVisible (*editor);
            editor->setScaleFactor (setting.hostScale);
            hostWindow.addToDesktop (0);
            hostWindow.setVisible (true);
        }
        else
        {
            openEditor();
        }

        ASSERT_TRUE (waitForPage());
        const auto cssHeight = [this] { return (int) evaluate ("Math.ceil(document.getElementById('plugin').getBoundingClientRect().height)"); };
        const auto window = [this] { return editor->getScreenBounds(); };
        EXPECT_TRUE (pumpMessagesUntil ([&]
        {
            return window().getHeight() == juce::roundToInt (cssHeight() * setting.scale);
        }, 5000)) << "window " << window().toString() << ", page " << cssHeight() << " CSS pixels high";

        EXPECT_EQ (window().getWidth(), juce::roundToInt (980 * setting.scale));
        EXPECT_EQ ((int) evaluate ("innerWidth"), 980);
        EXPECT_EQ (evaluate ("[document.documentElement.scrollWidth <= innerWidth, document.documentElement.scrollHeight <= innerHeight].join()").toString(),
                   "true,true") << "nothing overflows the view";
        saveScreenshot (juce::String ("editor-scale-") + setting.name + ".png");

        // A host that changes its scale while the editor is open (another screen) resizes it.
        if (setting.hostScale != 1.0f)
        {
            editor->setScaleFactor (1.5f);
            EXPECT_TRUE (pumpMessagesUntil ([&] { return window().getWidth() == 1470 && (int) evaluate ("innerWidth", 500) == 980; }, 5000))
                << "window " << window().toString() << ", page " << evaluate ("innerWidth").toString() << " CSS pixels wide";
        }

        closeEditor();
        setting.undo();
    }
}

// Heights are kept in CSS pixels: a session at scale 2 leaves the next one at 1x the page's own height.
TEST_F (EditorWindowTest, AHeightSavedAtScaleTwoOpensTheNextSessionAtItsOwnHeight)
{
    const auto cssHeight = [this] { return (int) evaluate ("Math.ceil(document.getElementById('plugin').getBoundingClientRect().height)"); };

    setenv ("GDK_SCALE", "2", 1);
    openEditor();
    ASSERT_TRUE (waitForPage());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return editor->getHeight() == 2 * cssHeight(); }, 5000));
    closeEditor();
    unsetenv ("GDK_SCALE");

    openEditor();
    ASSERT_TRUE (waitForPage());
    pumpMessagesFor (1000);
    EXPECT_EQ (editor->getHeight(), cssHeight());
    EXPECT_LT (editor->getHeight(), 1000);
}
