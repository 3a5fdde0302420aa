#include "PreferencesFile.h"

#include <gtest/gtest.h>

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
    auto prefs = yw::openPreferences (file, options());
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

        auto prefs = yw::openPreferences (file, options());
        EXPECT_TRUE (prefs->getBoolValue ("help", true));
        EXPECT_EQ (aside.loadFileAsString(), contents);

        prefs->setValue ("help", false);
        ASSERT_TRUE (prefs->saveIfNeeded());
        EXPECT_EQ (aside.loadFileAsString(), contents);
        EXPECT_FALSE (yw::openPreferences (file, options())->getBoolValue ("help", true));
    }
}
