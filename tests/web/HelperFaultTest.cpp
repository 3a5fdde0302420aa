// The web view with a helper that misbehaves: a fake one (FakeHelper.cpp) lies where the editor looks for
// the helper, under an X server, so the browser starts it as it would start the real one.

#include "EditorWindow.h"
#include "web/linux/HelperConnection.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <deque>
#include <thread>

#include <sys/socket.h>
#include <unistd.h>

using yw::web::WebBrowserComponent;

namespace
{
const bool windowManagerAtomsMade = makeWindowManagerAtoms();

class HelperFaultTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (windowManagerAtomsMade) << "no X display";
        setenv ("YW_FAKE_HELPER_LOG", startLog.getFile().getFullPathName().toRawUTF8(), 1);
        setenv ("YW_FAKE_HELPER_VIEWS", viewLog.getFile().getFullPathName().toRawUTF8(), 1);
    }

    void TearDown() override { unsetenv ("YW_FAKE_HELPER"); }

    // A browser on screen, which starts the helper, with a function the helper calls and a large file it asks for.
    std::unique_ptr<WebBrowserComponent> openBrowser (const char* misbehaviour)
    {
        setenv ("YW_FAKE_HELPER", misbehaviour, 1);

        auto browser = std::make_unique<WebBrowserComponent> (
            WebBrowserComponent::Options {}
                .withNativeIntegrationEnabled()
                .withEventListener ("chosen", [this] (const juce::var&) { ++eventsHeard; })
                .withNativeFunction ("ping", [this] (const juce::Array<juce::var>&, auto complete)
                {
                    ++pings;
                    complete ("pong");
                })
                .withResourceProvider ([] (const juce::String&)
                {
                    return WebBrowserComponent::Resource { std::vector<std::byte> (200 * 1024, std::byte { 'x' }), "font/ttf" };
                }));

        browser->setBounds (0, 0, 400, 300);
        browser->addToDesktop (0);
        browser->setVisible (true);
        return browser;
    }

    // The times, in milliseconds, at which the helper was started.
    std::vector<juce::int64> starts() const
    {
        std::vector<juce::int64> times;
        for (const auto& line : juce::StringArray::fromLines (startLog.getFile().loadFileAsString()))
            if (line.isNotEmpty())
                times.push_back (line.getLargeIntValue());
        return times;
    }

    int viewsTaken() const { return juce::StringArray::fromLines (viewLog.getFile().loadFileAsString().trim()).size(); }

    juce::TemporaryFile startLog, viewLog;
    int pings = 0;
    int eventsHeard = 0;
};

// Opens socket pairs on a thread of its own, as a host's other threads open descriptors, taking whatever
// numbers the process frees. Each pair is checked before it is closed, and the rest at the end: nothing may
// have been written into the end the process can name, nor that end shut down.
class DescriptorSquatter
{
public:
    DescriptorSquatter()
    {
        thread = std::thread ([this]
        {
            std::deque<std::array<int, 2>> open;

            while (! stop)
            {
                std::array<int, 2> pair {};
                if (::socketpair (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair.data()) == 0)
                    open.push_back (pair);

                // A few hundred at most, so a host's limit on descriptors is never near.
                for (; open.size() > 100; open.pop_front())
                    checkAndClose (open.front());

                std::this_thread::sleep_for (std::chrono::microseconds (200));
            }

            for (auto& pair : open)
                checkAndClose (pair);
        });
    }

    // What was found, once the thread has stopped.
    int finish()
    {
        stop = true;
        thread.join();
        return faults;
    }

    ~DescriptorSquatter()
    {
        if (thread.joinable())
            finish();
    }

private:
    void checkAndClose (const std::array<int, 2>& pair)
    {
        char byte;
        const auto got = ::recv (pair[1], &byte, 1, MSG_DONTWAIT);

        // Bytes, or the end of the stream: someone else wrote to this pair's number, or shut it down.
        if (got >= 0)
            ++faults;

        ::close (pair[0]);
        ::close (pair[1]);
    }

    std::thread thread;
    std::atomic<bool> stop { false };
    int faults = 0;
};
}

TEST_F (HelperFaultTest, DeepOrHugeJsonFromTheHelperIsRefusedAndTheBrowserCarriesOn)
{
    auto browser = openBrowser ("deep-json");

    ASSERT_TRUE (pumpMessagesUntil ([this] { return pings > 0; }, 10000)) << "the call after the deep messages was never answered";
    EXPECT_EQ (pings, 1) << "only the well-formed call reaches the function";
    EXPECT_EQ (eventsHeard, 0);
    EXPECT_EQ (starts().size(), 1u) << "the helper was never dropped";
}

TEST_F (HelperFaultTest, OnlyMessagesFromThePagesOwnDocumentsAreHeard)
{
    auto browser = openBrowser ("messages-from-elsewhere");

    ASSERT_TRUE (pumpMessagesUntil ([this] { return pings > 0; }, 10000)) << "the page's own call was never answered";
    pumpMessagesFor (200);
    EXPECT_EQ (pings, 1) << "calls from other documents reached the function";
    EXPECT_EQ (eventsHeard, 0);
}

TEST_F (HelperFaultTest, AHelperThatStopsReadingIsDisconnectedAndStartedAgain)
{
    // Large answers to its requests, or many small answers to its calls, pile up while it reads nothing.
    for (auto* misbehaviour : { "ask-for-large-files", "call-and-never-read" })
    {
        startLog.getFile().deleteFile();
        auto browser = openBrowser (misbehaviour);

        EXPECT_TRUE (pumpMessagesUntil ([this] { return starts().size() >= 2; }, 20000))
            << misbehaviour << ": the stalled helper was never dropped";
    }
}

TEST_F (HelperFaultTest, TheHelperIsStartedThreeTimesAtMostAndOneSecondApart)
{
    auto browser = openBrowser ("exit-at-once");

    ASSERT_TRUE (pumpMessagesUntil ([this] { return starts().size() >= 3; }, 15000));
    pumpMessagesFor (3000);

    const auto times = starts();
    EXPECT_EQ (times.size(), 3u);

    for (size_t i = 1; i < times.size(); ++i)
        EXPECT_GE (times[i] - times[i - 1], 900) << "start " << i + 1;
}

TEST_F (HelperFaultTest, AHelperThatEndsWhileTheEditorSendsLeavesTheNumbersItsSocketHadAlone)
{
    // The helper asks for thousands of answers and quits; the browser is still answering when its socket ends,
    // while the host's other threads take every number the process frees. Three helpers go that way.
    DescriptorSquatter squatter;
    {
        auto browser = openBrowser ("call-then-exit");
        EXPECT_TRUE (pumpMessagesUntil ([this] { return starts().size() >= 3; }, 20000));
        pumpMessagesFor (1500);
    }

    // The browser gone, a connection's last act (shutting its socket down) has happened too.
    pumpMessagesFor (200);
    EXPECT_EQ (squatter.finish(), 0) << "frames or shutdowns went into descriptors the browser no longer owned";
    EXPECT_GT (pings, 0);
}

TEST_F (HelperFaultTest, AFloodOfMessagesIsCutOffWhereTheyWouldWaitBeyondTheCapAndTheViewStartsAfresh)
{
    struct Lines : juce::Logger
    {
        void logMessage (const juce::String& message) override { lines.add (message); }
        juce::StringArray lines;
    } log;
    juce::Logger::setCurrentLogger (&log);

    constexpr auto cap = yw::web::HelperConnection::maxWaitingFrames;
    setenv ("YW_FAKE_HELPER_FLOOD", juce::String (4 * cap).toRawUTF8(), 1);
    auto browser = openBrowser ("flood-when-asked");
    ASSERT_TRUE (pumpMessagesUntil ([this] { return viewsTaken() == 1; }, 10000));
    pumpMessagesFor (300);

    // The message thread takes nothing for a while, as in a host busy loading a session.
    browser->evaluateJavascript ("1");
    juce::Thread::sleep (3000);

    EXPECT_TRUE (pumpMessagesUntil ([this] { return viewsTaken() == 2; }, 10000)) << "the view was never opened again";
    pumpMessagesFor (500);
    juce::Logger::setCurrentLogger (nullptr);

    EXPECT_GT (eventsHeard, 0);
    EXPECT_LE (eventsHeard, (int) cap) << "of " << 4 * cap << " sent";
    EXPECT_EQ (log.lines.size(), 1) << log.lines.joinIntoString ("\n");
    unsetenv ("YW_FAKE_HELPER_FLOOD");
}
