// The web view with a helper that misbehaves: a fake one (FakeHelper.cpp) lies where the editor looks for
// the helper, under an X server, so the browser starts it as it would start the real one.

#include "EditorWindow.h"

#include <gtest/gtest.h>

#include <cstdlib>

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

    juce::TemporaryFile startLog;
    int pings = 0;
    int eventsHeard = 0;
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
