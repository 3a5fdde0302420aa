/*
 * Drives the plug-in's editor without a real web page: a page double takes the page's place and
 * logs what the editor sends it. Tests act as the page by passing messages to the browser
 * component, then check the logged answers, the editor's size or the settings file on disk. The
 * processor and the configuration folder last for a whole test, while editors come and go within
 * it, which is how persistence between sessions is tested. An editor must be opened before any
 * native function is called, because opening sets the browser and the log that the calls use.
 */
#include "PageDouble.h"
#include "PluginEditor.h"
#include "PreferencesFile.h"
#include "UiResources.h"

#include <BinaryData.h>
#include <gtest/gtest.h>

#include <cstdlib>

using yw::web::WebBrowserComponent;

namespace
{
// A fresh configuration folder per test, so no test reads or writes the user's own preferences.
class EditorTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // createTempFile only picks an unused name, so the folder still has to be created.
        configHome = juce::File::createTempFile ("config");
        configHome.createDirectory();
        // Set again before every test, so a test may change or unset the variable without
        // restoring it.
        setenv ("XDG_CONFIG_HOME", configHome.getFullPathName().toRawUTF8(), 1);
    }

    void TearDown() override { configHome.deleteRecursively(); }

    // Opens an editor and points browser and page at it, so later calls go to the editor opened
    // last. The caller owns the editor; browser points into it and dangles once it is destroyed.
    std::unique_ptr<YWTindrelEditor> openEditor()
    {
        auto editor = std::make_unique<YWTindrelEditor> (processor);
        browser = dynamic_cast<WebBrowserComponent*> (editor->getChildComponent (0));
        page = attachPageDouble (*browser);
        return editor;
    }

    // Calls a native function as the page's library does and returns what its promise resolves with.
    juce::var call (const juce::String& name, const juce::String& paramsJson)
    {
        const auto resultId = nextResultId++;
        // The name and parameters are pasted in unescaped, so paramsJson must already be a valid
        // JSON array. No message loop runs before the answers are read, so the function has to
        // answer before this call returns.
        browser->handleMessageFromPage (pageMessage ("__juce__invoke", "{\"name\":\"" + name + "\",\"params\":" + paramsJson
                                                                          + ",\"resultId\":" + juce::String (resultId) + "}"));
        // The log also holds the answers to earlier calls, so the right one is found by its id.
        // Counting the matches catches a missing answer as well as a double one.
        const auto answers = page->payloadsOf ("__juce__complete");
        int matching = 0;
        // A text rather than a void value, so a missing answer cannot pass for a function that
        // returns nothing.
        juce::var result = "no answer";

        for (const auto& answer : answers)
            if ((int) answer["promiseId"] == resultId)
                ++matching, result = answer["result"];

        EXPECT_EQ (matching, 1) << name << " must answer exactly once";
        return result;
    }

    // Spelled out here instead of asking the editor, so a change of the path shows up as a
    // failure.
    juce::File settingsFile() const { return configHome.getChildFile ("Yarrowick/YW Tindrel.settings"); }

    // Reads the file itself, past any copy the editor keeps in memory. The texts in angle brackets
    // tell a missing file from a missing key.
    juce::String storedValue (const juce::String& key) const
    {
        const auto xml = juce::parseXML (settingsFile());
        if (xml == nullptr)
            return "<no file>";
        for (auto* value : xml->getChildWithTagNameIterator ("VALUE"))
            if (value->getStringAttribute ("name") == key)
                return value->getStringAttribute ("val");
        return "<no key>";
    }

    juce::File configHome;
    YWTindrelProcessor processor;
    WebBrowserComponent* browser = nullptr;
    // Shared ownership lets the log be read after its editor has gone.
    std::shared_ptr<PageLog> page;
    // Keeps counting across editors, so an id is not reused within a test.
    int nextResultId = 0;
};

juce::String bodyOf (const WebBrowserComponent::Resource& r)
{
    // The bytes carry no terminating zero, so the length must be passed.
    return juce::String::fromUTF8 (reinterpret_cast<const char*> (r.data.data()), (int) r.data.size());
}
}

TEST_F (EditorTest, ServesThePageFilesByFileNameWithTheirTypes)
{
    auto editor = openEditor();
    const auto provider = editor->createWebOptions().getResourceProvider();

    int pageSize = 0, libraryJsSize = 0, boldSize = 0;
    const auto* storedPage = BinaryData::getNamedResource ("index_html", pageSize);
    BinaryData::getNamedResource ("index_js", libraryJsSize);
    BinaryData::getNamedResource ("PoppinsBold_ttf", boldSize);
    ASSERT_NE (storedPage, nullptr);
    ASSERT_FALSE (juce::String::fromUTF8 (storedPage, 15).startsWithIgnoreCase ("<!doctype")) << "the page is stored without its document type line";

    // A size of -1 means the size is not checked. The 16 is the length of "<!doctype html>" (15)
    // plus a line break, which serving puts before the stored page. The paths show that the
    // folder, a leading slash and a query do not matter: "/juce/index.js" and "/index.js" give the
    // same file.
    const struct { const char* path; const char* mimeType; int size; } found[] = {
        { "", "text/html", 16 + pageSize },
        { "/", "text/html", 16 + pageSize },
        { "/index.html?x=1", "text/html", 16 + pageSize },
        { "/juce/index.js", "text/javascript", libraryJsSize },
        { "/index.js", "text/javascript", libraryJsSize },
        { "juce/check_native_interop.js", "text/javascript", -1 },
        { "/fonts/Poppins-Bold.ttf", "font/ttf", boldSize },
        { "fonts/Poppins-Regular.ttf", "font/ttf", -1 },
        { "/fonts/Poppins-SemiBold.ttf?v=2", "font/ttf", -1 },
        { "/fonts/JetBrainsMono-Regular.ttf", "font/ttf", -1 },
        { "fonts/JetBrainsMono-SemiBold.ttf", "font/ttf", -1 },
    };

    for (const auto& c : found)
    {
        const auto resource = provider (c.path);
        ASSERT_TRUE (resource.has_value()) << c.path;
        EXPECT_EQ (resource->mimeType, c.mimeType) << c.path;
        if (c.size >= 0)
        {
            EXPECT_EQ ((int) resource->data.size(), c.size) << c.path;
        }
    }

    const auto served = bodyOf (*provider ("/"));
    EXPECT_TRUE (served.startsWith ("<!doctype html>\n" + juce::String::fromUTF8 (storedPage, 20)));

    // File names are matched with their case, and a folder path does not fall back to the page as
    // "/" does.
    for (auto* missing : { "/INDEX.HTML", "/fonts/", "/favicon.ico", "/juce/", "/Poppins-Bold.TTF" })
        EXPECT_FALSE (provider (missing).has_value()) << missing;

    // The type lookup, unlike the file lookup, ignores case; an unknown extension gets the generic
    // binary type.
    EXPECT_EQ (yw::ui::mimeTypeFor ("PAGE.HTML"), "text/html");
    EXPECT_EQ (yw::ui::mimeTypeFor ("a.JS"), "text/javascript");
    EXPECT_EQ (yw::ui::mimeTypeFor ("logo.png"), "application/octet-stream");
}

TEST_F (EditorTest, OpensAt980By800WithTheWebViewFillingItAndTheMeterTimerRunning)
{
    auto editor = openEditor();

    EXPECT_EQ (editor->getWidth(), 980);
    EXPECT_EQ (editor->getHeight(), 800);
    EXPECT_EQ (browser->getBounds(), editor->getLocalBounds());
    EXPECT_TRUE (browser->isVisible());
    EXPECT_TRUE (editor->isTimerRunning());
    EXPECT_EQ (editor->getTimerInterval(), 33);
    // Comparing the whole list also fails if the editor loads a second address.
    EXPECT_EQ (page->addresses, std::vector<juce::String> { "juce://juce.backend/" });
}

TEST_F (EditorTest, ResizeKeepsTheWidthAndClampsTheHeight)
{
    auto editor = openEditor();

    // The cases share one editor and build on each other: "[]" keeps the 640 left by 640.9, which
    // is cut rather than rounded to 641. The text "tall" counts as 0 and is raised to 500, whereas
    // "NaN" is no number and keeps the 700 set just before it.
    const struct { const char* params; int height; } cases[] = {
        { "[300]", 500 }, { "[5000]", 1000 }, { "[640.9]", 640 }, { "[]", 640 }, { "[640]", 640 },
        { "[\"tall\"]", 500 }, { "[720, 99]", 720 },
        // Numbers past an int's range are the largest height, not the smallest, and no number at all changes nothing.
        { "[1e10]", 1000 }, { "[2147483648]", 1000 }, { "[1e999]", 1000 }, { "[-1e999]", 500 }, { "[700]", 700 },
        { "[\"NaN\"]", 700 },
    };

    for (const auto& c : cases)
    {
        EXPECT_TRUE (call ("ywResize", c.params).isVoid()) << c.params;
        EXPECT_EQ (editor->getHeight(), c.height) << c.params;
        EXPECT_EQ (editor->getWidth(), 980) << c.params;
        EXPECT_EQ (browser->getHeight(), c.height) << c.params;
    }
}

TEST_F (EditorTest, OpensAtTheHeightThePageLastAskedFor)
{
    {
        auto editor = openEditor();
        // The first request is held to 1000; the second must replace it in the stored preferences.
        call ("ywResize", "[5000]");
        call ("ywResize", "[812]");
    }

    auto editor = openEditor();
    EXPECT_EQ (editor->getHeight(), 812);
    EXPECT_EQ (browser->getHeight(), 812);
    EXPECT_EQ (editor->getWidth(), 980);
    EXPECT_FALSE ((bool) call ("ywGetPrefs", "[]").hasProperty ("editorHeight")) << "the page hears only of its own preferences";

    // Closed before the file is replaced, so this editor cannot write over the text put there by
    // hand.
    editor.reset();
    ASSERT_TRUE (settingsFile().replaceWithText (R"(<PROPERTIES><VALUE name="editorHeight" val="90000"/></PROPERTIES>)"));
    EXPECT_EQ (openEditor()->getHeight(), 1000) << "a stored height is held to the editor's limits";
}

TEST_F (EditorTest, AnnouncesTheSliderAndToggleRelaysInLayoutOrder)
{
    auto editor = openEditor();
    const auto script = browser->getUserScript();
    // The script holds the data as an object literal between these two markers, and the part
    // between them parses as JSON.
    const auto data = juce::JSON::parse (script.fromFirstOccurrenceOf ("initialisationData: ", false, false)
                                               .upToLastOccurrenceOf (", postMessage:", false, false));

    // The relays of the parameters sessions already know, in layout order; one added later comes after them.
    const auto firstIds = [&data] (const char* kind, size_t count, int known)
    {
        juce::StringArray ids;
        if (auto* announced = data[kind].getArray())
            for (const auto& id : *announced)
                ids.add (id.toString());
        EXPECT_EQ ((size_t) ids.size(), count) << kind;
        ids.removeRange (known, ids.size());
        return ids.joinIntoString (" ");
    };
    EXPECT_EQ (firstIds ("__juce__sliders", yw::params::sliderIds.size(), 12),
               "chop delay div reverb filter drive mix out depth attack release swing");
    EXPECT_EQ (firstIds ("__juce__toggles", yw::params::toggleIds.size(), 19),
               "bypass gate triplet step0 step1 step2 step3 step4 step5 step6 step7 step8 step9 step10 step11 step12 "
               "step13 step14 step15");
    EXPECT_EQ (juce::JSON::toString (data["__juce__functions"], true), R"(["ywResize", "ywGetPrefs", "ywSetPref"])");
}

TEST_F (EditorTest, APageThatLoadsLateStillGetsTheValuesRestoredBeforeTheEditorOpened)
{
    // These calls take normalised values from 0 to 1, whereas the page must receive 1 and 6, in
    // the parameters' own units.
    processor.parameters.getParameter ("chop")->setValueNotifyingHost (0.25f); // index 1
    processor.parameters.getParameter ("out")->setValueNotifyingHost (1.0f);   // +6 dB
    processor.parameters.getParameter ("step2")->setValueNotifyingHost (1.0f);
    auto editor = openEditor();

    // The values changed before this editor existed, so the page learns of them by asking, as it
    // does here once it has loaded.
    for (auto* id : { "__juce__sliderchop", "__juce__sliderout", "__juce__togglestep2" })
        browser->handleMessageFromPage (pageMessage (id, R"({"eventType":"requestInitialUpdate"})"));

    EXPECT_EQ ((double) page->payloadsOf ("__juce__sliderchop").back()["value"], 1.0);
    EXPECT_EQ ((double) page->payloadsOf ("__juce__sliderout").back()["value"], 6.0);
    EXPECT_TRUE ((bool) page->payloadsOf ("__juce__togglestep2").back()["value"]);
}

TEST_F (EditorTest, MeterEventTakesTheLevelsAndResetsThem)
{
    auto editor = openEditor();
    processor.meterPkL = 0.9f;
    processor.meterPkR = 1.5f;
    processor.meterRmsL = 0.4f;
    processor.meterRmsR = 0.25f;
    processor.meterStep = 7;
    processor.meterBpm = 123.5;

    // Calling the callback directly, with no message loop running, gives exactly two events
    // whatever the real timer does. The base class reference is used because timerCallback is
    // public there.
    auto& timer = static_cast<juce::Timer&> (*editor);
    timer.timerCallback();
    timer.timerCallback();

    const auto events = page->payloadsOf ("ywMeter");
    ASSERT_EQ (events.size(), 2u);

    auto& first = *events[0].getDynamicObject();
    ASSERT_EQ (first.getProperties().size(), 6);
    // The field order is checked too, since the properties keep the order in which they were
    // added.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (first.getProperties().getName (i).toString(), yw::meterFieldNames[(size_t) i]);

    // 0.9 and 0.4 have no exact float value, so they need a tolerance; 1.5 and 0.25 are exact.
    EXPECT_NEAR ((double) events[0]["pkL"], 0.9, 1e-6);
    EXPECT_EQ ((double) events[0]["pkR"], 1.5) << "levels above full scale pass unclipped";
    EXPECT_NEAR ((double) events[0]["rmsL"], 0.4, 1e-6);
    EXPECT_EQ ((double) events[0]["rmsR"], 0.25);

    // Only the levels are used up by an event; step and tempo stay for the next one.
    for (const auto& e : events)
    {
        EXPECT_EQ ((int) e["step"], 7);
        EXPECT_EQ ((double) e["bpm"], 123.5);
    }

    for (auto* key : { "pkL", "pkR", "rmsL", "rmsR" })
        EXPECT_EQ ((double) events[1][key], 0.0) << key;

    EXPECT_EQ (processor.meterPkL.load(), 0.0f);
}

TEST_F (EditorTest, MeterEventsFollowTheTimerAndStopWithTheEditor)
{
    auto editor = openEditor();
    ASSERT_TRUE (pumpMessagesUntil ([this] { return page->payloadsOf ("ywMeter").size() >= 2; }));

    const auto log = page;
    editor.reset();
    // Counted after the editor is gone; the 120 ms that follow would hold three more ticks of 33
    // ms if the timer still ran.
    const auto count = log->payloadsOf ("ywMeter").size();
    pumpMessagesFor (120);
    EXPECT_EQ (log->payloadsOf ("ywMeter").size(), count);
}

TEST_F (EditorTest, PreferencesStartAtTheirDefaults)
{
    auto editor = openEditor();
    const auto prefs = call ("ywGetPrefs", "[]");

    // A missing property would also convert to false, so the type is checked first.
    EXPECT_TRUE (prefs["guideSeen"].isBool());
    EXPECT_FALSE ((bool) prefs["guideSeen"]);
    EXPECT_TRUE ((bool) prefs["help"]);
    EXPECT_EQ (prefs.getDynamicObject()->getProperties().getName (0).toString(), "guideSeen");
    // Reading the defaults must not create a file.
    EXPECT_FALSE (settingsFile().exists());
}

TEST_F (EditorTest, PreferencesAreWrittenAtOnceAndReadByTheNextEditor)
{
    {
        auto editor = openEditor();
        EXPECT_TRUE (call ("ywSetPref", R"(["help", false])").isVoid());
        EXPECT_EQ (storedValue ("help"), "0") << "written before the call returns";
        call ("ywSetPref", R"(["guideSeen", true])");
    }

    EXPECT_EQ (storedValue ("guideSeen"), "1");
    EXPECT_EQ (storedValue ("help"), "0");

    auto editor = openEditor();
    const auto prefs = call ("ywGetPrefs", "[]");
    EXPECT_FALSE ((bool) prefs["help"]);
    EXPECT_TRUE ((bool) prefs["guideSeen"]);
}

TEST_F (EditorTest, StoredPreferenceTextsReadAsTrueOnlyWithANonZeroLeadingNumber)
{
    // As an older version, or a person editing the file, may have written them.
    for (auto* text : { "true", "0", "", "1", "12abc" })
    {
        // create also makes the missing parent folder, which replaceWithText needs on the first
        // pass.
        ASSERT_TRUE (settingsFile().create());
        ASSERT_TRUE (settingsFile().replaceWithText ("<PROPERTIES><VALUE name=\"guideSeen\" val=\"" + juce::String (text) + "\"/></PROPERTIES>"));
        auto editor = openEditor();
        // The expected value follows the same leading number rule: "12abc" gives 12 and reads as
        // true, while "true" gives 0 and reads as false.
        EXPECT_EQ ((bool) call ("ywGetPrefs", "[]")["guideSeen"], juce::String (text).getIntValue() != 0) << text;
    }
}

TEST_F (EditorTest, WrongArgumentsAndKeysOrValuesThePageDoesNotUseStoreNothingAndStillResolve)
{
    auto editor = openEditor();

    // Covers missing arguments, keys that are not text, unknown or wrongly cased keys, values that
    // are not booleans, and the editor's own height, which the page may not set this way.
    for (auto* params : { "[]", R"(["help"])", R"([5, true])", R"(["", true])", R"([null, true])",
                          R"(["theme", "noche"])", R"(["Help", true])", R"(["guideSeen", "true"])", R"(["help", 0])",
                          R"(["help", {}])", R"(["editorHeight", 600])" })
        EXPECT_TRUE (call ("ywSetPref", params).isVoid()) << params;

    // No valid call is made in this test, so a file could only come from one of the refused ones.
    EXPECT_FALSE (settingsFile().exists());
}

TEST_F (EditorTest, ThePageCannotGrowThePreferencesPastWhatTheNextEditorReads)
{
    {
        auto editor = openEditor();
        call ("ywSetPref", R"(["help", false])");
        call ("ywSetPref", R"(["guideSeen", true])");

        // One huge value goes to an unknown key and one to a known key with the wrong type. Both
        // must be refused, leaving the two small values stored before them readable.
        const auto huge = "\"" + juce::String::repeatedString ("x", 70000) + "\"";
        call ("ywSetPref", "[\"note\", " + huge + "]");
        call ("ywSetPref", "[\"help\", " + huge + "]");
    }

    EXPECT_LT (settingsFile().getSize(), yw::maxPreferencesFileBytes);

    auto editor = openEditor();
    const auto prefs = call ("ywGetPrefs", "[]");
    EXPECT_FALSE ((bool) prefs["help"]);
    EXPECT_TRUE ((bool) prefs["guideSeen"]);
    EXPECT_FALSE (settingsFile().getSiblingFile ("YW Tindrel.settings.unreadable").exists());
}

TEST_F (EditorTest, TheSameValueAgainWritesNothing)
{
    auto editor = openEditor();
    call ("ywSetPref", R"(["help", false])");
    // With the file gone, any further write would show as its return.
    ASSERT_TRUE (settingsFile().deleteFile());

    call ("ywSetPref", R"(["help", false])");
    EXPECT_FALSE (settingsFile().exists());
}

TEST_F (EditorTest, AFailedWriteIsTriedAgainAtTheNextCall)
{
    auto editor = openEditor();
    const auto blocker = configHome.getChildFile ("Yarrowick");
    // A plain file with the folder's name makes creating the settings file fail.
    ASSERT_TRUE (blocker.replaceWithText ("a file where the folder should be"));

    EXPECT_TRUE (call ("ywSetPref", R"(["help", false])").isVoid());
    EXPECT_TRUE ((bool) ! call ("ywGetPrefs", "[]")["help"]) << "the value stays in memory";

    ASSERT_TRUE (blocker.deleteFile());
    // This call's own arguments are refused, yet it still writes the value left over from the
    // failed attempt.
    call ("ywSetPref", R"(["", 1])");
    EXPECT_EQ (storedValue ("help"), "0");
}

TEST_F (EditorTest, PreferencesFollowTheUsersConfigurationFolder)
{
    EXPECT_EQ (YWTindrelEditor::preferencesFile(), settingsFile());

    // The XDG rules accept only absolute paths, so a relative one counts as unset and ~/.config is
    // used. The path is worked out anew on each call, and no editor is opened here, so the user's
    // real file is only named.
    setenv ("XDG_CONFIG_HOME", "relative/folder", 1);
    EXPECT_EQ (YWTindrelEditor::preferencesFile(), juce::File ("~/.config/Yarrowick/YW Tindrel.settings"));

    unsetenv ("XDG_CONFIG_HOME");
    EXPECT_EQ (YWTindrelEditor::preferencesFile(), juce::File ("~/.config/Yarrowick/YW Tindrel.settings"));
}
