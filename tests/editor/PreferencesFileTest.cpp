#include "PreferencesFile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <array>
#include <atomic>
#include <functional>
#include <future>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
struct PreferencesFolder : ::testing::Test
{
    juce::TemporaryFile folder;
    juce::File file = folder.getFile().getChildFile ("YW Tindrel.settings");
    juce::File aside = folder.getFile().getChildFile ("YW Tindrel.settings.unreadable");

    void SetUp() override { ASSERT_TRUE (folder.getFile().createDirectory()); }
    void TearDown() override { folder.getFile().deleteRecursively(); }

    static juce::PropertiesFile::Options options()
    {
        juce::PropertiesFile::Options o;
        o.storageFormat = juce::PropertiesFile::storeAsXML;
        return o;
    }
};
}

TEST_F (PreferencesFolder, AReadableFileIsReadAndWrittenInPlace)
{
    ASSERT_TRUE (file.replaceWithText (R"(<PROPERTIES><VALUE name="help" val="0"/></PROPERTIES>)"));
    auto prefs = std::make_unique<yw::PreferencesFile> (file, options());
    EXPECT_FALSE (prefs->getBoolValue ("help", true));
    prefs->setValue ("guideSeen", true);
    ASSERT_TRUE (prefs->saveIfNeeded());
    EXPECT_FALSE (aside.exists());
    EXPECT_TRUE (file.loadFileAsString().contains ("guideSeen"));
}

TEST_F (PreferencesFolder, AnUnreadableFileIsKeptAsideBeforeAnythingIsWritten)
{
    // Damaged text, settings of another program, and a file far larger than settings are.
    // Built in a stream: appending to a juce::String 20,000 times copies it over and over.
    juce::MemoryOutputStream hugeText;
    hugeText << "<PROPERTIES>";
    for (int i = 0; i < 20000; ++i)
        hugeText << "<VALUE name=\"k" << i << "\" val=\"1\"/>";
    hugeText << "</PROPERTIES>";
    const auto huge = hugeText.toString();

    for (const auto& contents : { juce::String ("<PROPERTIES><VALUE name=\"help\" val="), juce::String ("<other/>"), huge })
    {
        ASSERT_TRUE (file.replaceWithText (contents));
        aside.deleteFile();

        auto prefs = std::make_unique<yw::PreferencesFile> (file, options());
        EXPECT_TRUE (prefs->getBoolValue ("help", true));
        EXPECT_EQ (aside.loadFileAsString(), contents);

        prefs->setValue ("help", false);
        ASSERT_TRUE (prefs->saveIfNeeded());
        EXPECT_EQ (aside.loadFileAsString(), contents);
        EXPECT_FALSE (std::make_unique<yw::PreferencesFile> (file, options())->getBoolValue ("help", true));
    }
}

TEST_F (PreferencesFolder, WhatIsNotARegularFileIsNeitherReadNorWaitedFor)
{
    // An endless device, a pipe nobody writes to, and links to them. Each is moved aside unread.
    const auto pipe = folder.getFile().getChildFile ("pipe");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);

    const struct { const char* name; std::function<bool()> make; } cases[] = {
        { "a link to /dev/zero", [this] { return ::symlink ("/dev/zero", file.getFullPathName().toRawUTF8()) == 0; } },
        { "a pipe", [this] { return ::mkfifo (file.getFullPathName().toRawUTF8(), 0600) == 0; } },
        { "a link to a pipe", [this, pipe] { return ::symlink (pipe.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()) == 0; } },
    };

    for (const auto& c : cases)
    {
        aside.deleteFile();
        ASSERT_TRUE (c.make()) << c.name;

        auto opening = std::async (std::launch::async, [this] { return std::make_unique<yw::PreferencesFile> (file, options()); });

        if (opening.wait_for (std::chrono::seconds (5)) == std::future_status::timeout)
        {
            // Opening the pipe for writing, and closing it again, lets a reader that waits for a writer go on.
            ::close (::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK));
            ::close (::open (pipe.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK));
            FAIL() << c.name << ": opening the preferences waited";
        }

        auto prefs = opening.get();
        EXPECT_TRUE (prefs->getBoolValue ("help", true)) << c.name;
        EXPECT_TRUE (aside.exists() || aside.isSymbolicLink()) << c.name << " was not moved aside";

        prefs->setValue ("help", false);
        ASSERT_TRUE (prefs->saveIfNeeded()) << c.name;
        EXPECT_FALSE (std::make_unique<yw::PreferencesFile> (file, options())->getBoolValue ("help", true)) << c.name;
        file.deleteFile();
    }
}

TEST_F (PreferencesFolder, SettingsNestedTooDeeplyAreKeptAsideUnparsed)
{
    // Under the size limit, but 21,841 levels deep. JUCE's XML parser recurses once a level, which overflows a
    // stack of a few megabytes (a thread's, or any under the sanitizers); reading on a thread with a small
    // stack makes that a crash in every build.
    const auto deep = juce::String::repeatedString ("<a>", 21841);
    ASSERT_LE (deep.length(), yw::maxPreferencesFileBytes);
    ASSERT_TRUE (file.replaceWithText (deep));

    struct Opening : juce::Thread
    {
        explicit Opening (const juce::File& f) : juce::Thread ("opening", 512 * 1024), target (f) {}
        void run() override { opened = std::make_unique<yw::PreferencesFile> (target, options()); }
        const juce::File& target;
        std::unique_ptr<yw::PreferencesFile> opened;
    } opening (file);

    opening.startThread();
    ASSERT_TRUE (opening.waitForThreadToExit (5000));
    ASSERT_NE (opening.opened, nullptr);
    EXPECT_TRUE (opening.opened->getBoolValue ("help", true));
    EXPECT_EQ (aside.loadFileAsString(), deep);

    // Settings as JUCE writes them, two levels deep, are read.
    ASSERT_TRUE (file.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n  <VALUE name=\"help\" val=\"0\"/>\n</PROPERTIES>\n"));
    EXPECT_FALSE (std::make_unique<yw::PreferencesFile> (file, options())->getBoolValue ("help", true));
}

TEST_F (PreferencesFolder, OnlyThePagesOwnSwitchesAreStored)
{
    auto prefs = std::make_unique<yw::PreferencesFile> (file, options());

    const struct { const char* key; juce::var value; bool taken; } cases[] = {
        { "help", false, true },
        { "guideSeen", true, true },
        { "help", "0", false },
        { "guideSeen", "true", false },
        { "help", 1, false },
        { "help", juce::var(), false },
        { "Help", true, false },
        { "theme", "noche", false },
        { "editorHeight", true, false },
        { "note", juce::String::repeatedString ("x", 70000), false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (yw::storePagePreference (*prefs, c.key, c.value), c.taken) << c.key << " " << c.value.toString().substring (0, 20);

    EXPECT_EQ (prefs->getAllProperties().getAllKeys().joinIntoString (","), "help,guideSeen");
    EXPECT_EQ (prefs->getValue ("help"), "0");
    EXPECT_EQ (prefs->getValue ("guideSeen"), "1");
}

TEST_F (PreferencesFolder, AFileSwappedWhileItIsOpenedIsReadAsItWasCheckedOrNotAtAll)
{
    // Another process keeps putting things in the file's place, each by a rename: settings, a pipe nobody
    // writes to, a link to an endless device, and text nested far deeper than settings are, under the size
    // limit and far over it. Whatever stands there at any moment, the preferences open at once, as the settings
    // or as the defaults. Opened on a thread with a small stack, so a parser that recursed into the nested text
    // would crash in every build.
    const auto prepared = folder.getFile().getChildFile ("prepared");
    ASSERT_TRUE (prepared.createDirectory());
    const auto settings = prepared.getChildFile ("settings"), pipe = prepared.getChildFile ("pipe"),
               zero = prepared.getChildFile ("zero"), deep = prepared.getChildFile ("deep"), huge = prepared.getChildFile ("huge");
    ASSERT_TRUE (settings.replaceWithText (R"(<PROPERTIES><VALUE name="help" val="0"/></PROPERTIES>)"));
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_EQ (::symlink ("/dev/zero", zero.getFullPathName().toRawUTF8()), 0);
    ASSERT_TRUE (deep.replaceWithText (juce::String::repeatedString ("<a>", 21841)));
    ASSERT_TRUE (huge.replaceWithText (juce::String::repeatedString ("<a>", 2'000'000)));

    std::atomic<bool> stop { false };
    std::thread swapper ([&]
    {
        const auto next = folder.getFile().getChildFile ("next").getFullPathName();
        const std::array sources { settings, pipe, zero, deep, huge };

        for (size_t i = 0; ! stop; ++i)
        {
            const auto& source = sources[i % sources.size()];
            ::unlink (next.toRawUTF8());
            ::link (source.getFullPathName().toRawUTF8(), next.toRawUTF8());
            ::rename (next.toRawUTF8(), file.getFullPathName().toRawUTF8());
        }
    });

    struct Opening : juce::Thread
    {
        explicit Opening (const juce::File& f) : juce::Thread ("opening", 512 * 1024), target (f) {}
        void run() override { opened = std::make_unique<yw::PreferencesFile> (target, options()); }
        const juce::File& target;
        std::unique_ptr<yw::PreferencesFile> opened;
    };

    int asSettings = 0;

    for (int round = 0; round < 400; ++round)
    {
        Opening opening (file);
        opening.startThread();

        if (! opening.waitForThreadToExit (5000))
        {
            // A reader that waits for the pipe's writer goes on once one has come and gone.
            ::close (::open (pipe.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK));
            ADD_FAILURE() << "opening the preferences waited, in round " << round;
            opening.waitForThreadToExit (-1);
            break;
        }

        ASSERT_NE (opening.opened, nullptr);
        const auto help = opening.opened->getValue ("help", "default");
        EXPECT_TRUE (help == "0" || help == "default") << help.substring (0, 40);
        asSettings += help == "0" ? 1 : 0;

        // Nothing written over whatever stands there now.
        opening.opened.reset();
    }

    stop = true;
    swapper.join();
    EXPECT_GT (asSettings, 0) << "the settings were never read";
}
