#include <juce_audio_processors/juce_audio_processors.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstunits.h>
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "AllocationCounter.h"
#include "model/ParameterManifest.h"
#include "BuiltBundles.h"
#include "JumpCases.h"
#include "TestPlayHead.h"
#include "TransportCases.h"

namespace
{
struct Expected
{
    const char* name;
    float normalisedDefault;
};

// Host names and normalised defaults, in host order.
const Expected expectedParameters[] = {
    { "Chop", 0.75f }, { "Delay", 0.35f }, { "Delay Time", 0.5f }, { "Reverb", 0.25f }, { "Filter", 0.575f },
    { "Drive", 0.3f }, { "Mix", 0.6f }, { "Output", 12.0f / 18.0f }, { "Bypass", 0.0f }, { "Gate", 1.0f },
    { "Intensidad", 1.0f }, { "Ataque", 0.1f }, { "Release", 0.25f }, { "Swing", 0.15f }, { "Tresillo", 0.0f },
};

const char* const defaultPattern = "xx.xx.x.xx.x..x.";

// The named parameters, then one step each of the pattern.
const int numNamed = (int) std::size (expectedParameters);
const int numListed = numNamed + (int) std::strlen (defaultPattern);

enum class Format { vst3, lv2 };

// The bundles (and VST3 presets) built here, unless the environment names others (an installed package's).
juce::String bundlePath (const char* variable, const char* built)
{
    const auto* chosen = std::getenv (variable);
    return chosen != nullptr ? chosen : built;
}

juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (auto* p : plugin.getParameters())
        if (p->getName (100) == name)
            return p;
    return nullptr;
}

std::string formatName (const testing::TestParamInfo<Format>& info)
{
    return info.param == Format::vst3 ? "VST3" : "LV2";
}

class HostCheck : public testing::TestWithParam<Format>
{
protected:
    std::unique_ptr<juce::AudioPluginInstance> load (double sampleRate = 48000.0, int blockSize = 512)
    {
        juce::OwnedArray<juce::PluginDescription> found;
        std::unique_ptr<juce::AudioPluginFormat> format;

        if (GetParam() == Format::vst3)
        {
            format = std::make_unique<juce::VST3PluginFormat>();
            format->findAllTypesForFile (found, bundlePath ("YW_VST3_BUNDLE", YW_VST3_BUNDLE));
        }
        else
        {
            // JUCE's LV2 host also reads the system's LV2 folders, and mixes another copy installed there (its
            // presets, its binary) with the bundle under test: then that bundle cannot be checked.
            const juce::File bundle (bundlePath ("YW_LV2_BUNDLE", YW_LV2_BUNDLE));
            for (const auto* folder : { "/usr/lib/lv2", "/usr/local/lib/lv2" })
            {
                const auto installed = juce::File (folder).getChildFile (bundle.getFileName());
                if (installed.exists() && installed != bundle)
                {
                    ADD_FAILURE() << "a copy installed in " << folder << " stands in for the bundle under test; remove it";
                    return {};
                }
            }

            format = std::make_unique<juce::LV2PluginFormat>();
            format->searchPathsForPlugins (juce::FileSearchPath (bundle.getParentDirectory().getFullPathName()), true, false);
            format->findAllTypesForFile (found, YW_LV2_URI);
        }

        if (found.isEmpty())
            return {};

        juce::String error;
        auto instance = format->createInstanceFromDescription (*found[0], sampleRate, blockSize, error);
        formats.push_back (std::move (format));  // instances must not outlive their format
        return instance;
    }

    // Renders a two-second 220 Hz tone at half scale and returns the output's RMS.
    static float renderTone (juce::AudioPluginInstance& plugin, double sampleRate, int blockSize)
    {
        plugin.setPlayConfigDetails (2, 2, sampleRate, blockSize);
        plugin.prepareToPlay (sampleRate, blockSize);

        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        double sumOfSquares = 0.0;
        juce::int64 counted = 0;
        const int total = (int) (2.0 * sampleRate);

        for (int start = 0; start < total; start += blockSize)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                const auto value = 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 220.0 * (start + i) / sampleRate);
                buffer.setSample (0, i, value);
                buffer.setSample (1, i, value);
            }

            plugin.processBlock (buffer, midi);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                {
                    const auto y = buffer.getSample (c, i);
                    EXPECT_TRUE (std::isfinite (y));
                    sumOfSquares += (double) y * y;
                    ++counted;
                }
        }

        plugin.releaseResources();
        return (float) std::sqrt (sumOfSquares / (double) counted);
    }

    // Some formats hand parameter changes to the plug-in inside the audio callback.
    static void processSilence (juce::AudioPluginInstance& plugin)
    {
        plugin.setPlayConfigDetails (2, 2, 48000.0, 256);
        plugin.prepareToPlay (48000.0, 256);
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        for (int i = 0; i < 4; ++i)
        {
            buffer.clear();
            plugin.processBlock (buffer, midi);
        }
        plugin.releaseResources();
    }

    std::vector<std::unique_ptr<juce::AudioPluginFormat>> formats;
};
}

TEST_P (HostCheck, ListsTheParametersWithTheirNamesAndDefaults)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (plugin->getName(), "YW Tindrel");

    const auto& parameters = plugin->getParameters();

    // LV2 has no parameter order, and JUCE's LV2 host adds its own switch for the plug-in's bypass port. The
    // table above holds the parameters sessions already know; a parameter added later comes after them.
    const auto numParameters = (int) yw::params::numParameters;
    ASSERT_EQ (parameters.size(), GetParam() == Format::vst3 ? numParameters : numParameters + 1);

    for (int i = 0; i < numListed; ++i)
    {
        const bool isStep = i >= numNamed;
        const auto name = isStep ? "Paso " + juce::String (i - numNamed + 1) : juce::String (expectedParameters[i].name);
        const auto normalisedDefault = isStep ? (defaultPattern[i - numNamed] == 'x' ? 1.0f : 0.0f) : expectedParameters[i].normalisedDefault;

        auto* parameter = GetParam() == Format::vst3 ? parameters[i] : parameterNamed (*plugin, name);
        ASSERT_NE (parameter, nullptr) << name;
        EXPECT_EQ (parameter->getName (100), name) << "index " << i;
        EXPECT_NEAR (parameter->getValue(), normalisedDefault, 1.0e-5f) << name;
    }
}

TEST_P (HostCheck, StateRoundTripsIntoAFreshInstance)
{
    auto source = load();
    auto target = load();
    ASSERT_NE (source, nullptr);
    ASSERT_NE (target, nullptr);

    const std::pair<const char*, float> changes[] = { { "Mix", 0.2f }, { "Filter", 0.1f }, { "Chop", 0.25f },
                                                      { "Paso 3", 1.0f }, { "Paso 1", 0.0f }, { "Swing", 0.9f } };
    for (const auto& [name, value] : changes)
        parameterNamed (*source, name)->setValueNotifyingHost (value);

    processSilence (*source);

    juce::MemoryBlock state;
    source->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);
    target->setStateInformation (state.getData(), (int) state.getSize());
    processSilence (*target);

    for (const auto& [name, value] : changes)
        EXPECT_NEAR (parameterNamed (*target, name)->getValue(), value, 1.0e-5f) << name;
    EXPECT_NEAR (parameterNamed (*target, "Delay")->getValue(), 0.35f, 1.0e-5f);
}

TEST_P (HostCheck, ParameterChangesReachTheAudio)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    const auto loud = renderTone (*plugin, 48000.0, 512);
    parameterNamed (*plugin, "Output")->setValueNotifyingHost (0.0f);  // -12 dB
    const auto quiet = renderTone (*plugin, 48000.0, 512);

    ASSERT_GT (loud, 0.01f);
    EXPECT_NEAR (juce::Decibels::gainToDecibels (quiet / loud), -12.0f, 1.0f);
}

TEST_P (HostCheck, AudioPassesAtCommonRatesAndBlockSizes)
{
    for (const double sampleRate : { 44100.0, 48000.0, 96000.0 })
        for (const int blockSize : { 32, 256, 1024 })
        {
            auto plugin = load (sampleRate, blockSize);
            ASSERT_NE (plugin, nullptr);
            EXPECT_GT (renderTone (*plugin, sampleRate, blockSize), 0.01f) << sampleRate << " Hz, " << blockSize;
        }
}

TEST_P (HostCheck, ALargestBlockNoHostCouldMeanPassesTheAudioThroughAndTheNextPrepareRunsTheEffect)
{
    // Prepared for `largestBlock`, then given blocks of 512: true when every one came out as it went in.
    const auto passesThrough = [] (juce::AudioPluginInstance& plugin, int largestBlock)
    {
        plugin.setPlayConfigDetails (2, 2, 48000.0, largestBlock);
        plugin.prepareToPlay (48000.0, largestBlock);

        juce::AudioBuffer<float> input (2, 512);
        for (int i = 0; i < 512; ++i)
            input.setSample (0, i, 0.5f * std::sin ((float) i * 0.05f)), input.setSample (1, i, -0.25f);

        juce::MidiBuffer midi;
        bool unchanged = true;
        for (int block = 0; block < 20; ++block)
        {
            auto buffer = input;
            plugin.processBlock (buffer, midi);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 512; ++i)
                    unchanged = unchanged && buffer.getSample (c, i) == input.getSample (c, i);
        }

        plugin.releaseResources();
        return unchanged;
    };

    // A count near 2^31 made the VST3 wrapper throw std::bad_alloc to the host and the LV2 wrapper zero-fill
    // gigabytes; less than one sample ended the process.
    for (const int refused : { std::numeric_limits<int>::max(), 1 << 28, 0, -5 })
    {
        auto plugin = load (48000.0, refused);
        ASSERT_NE (plugin, nullptr) << refused;
        EXPECT_TRUE (passesThrough (*plugin, refused)) << refused;
        EXPECT_FALSE (passesThrough (*plugin, 512)) << "prepared for 512 after " << refused;
    }
}

TEST_P (HostCheck, ABlockLongerThanPreparedSoundsAsBlocksOfThePreparedSize)
{
    // A host must not send more samples than it prepared the plug-in for; one that does must neither corrupt
    // memory nor lose its place in the bar, and gets the audio that blocks of the prepared size would give.
    constexpr double sampleRate = 48000.0, bpm = 120.0;
    constexpr int prepared = 512, sent = 2 * prepared + 276;

    TestPlayHead wholeTransport, slicedTransport;
    auto whole = load (sampleRate, prepared);
    auto sliced = load (sampleRate, prepared);
    ASSERT_NE (whole, nullptr);
    ASSERT_NE (sliced, nullptr);

    for (auto* transport : { &wholeTransport, &slicedTransport })
    {
        transport->info.setIsPlaying (true);
        transport->info.setBpm (bpm);
    }
    whole->setPlayHead (&wholeTransport);
    sliced->setPlayHead (&slicedTransport);

    for (auto* plugin : { whole.get(), sliced.get() })
    {
        plugin->setPlayConfigDetails (2, 2, sampleRate, prepared);
        plugin->prepareToPlay (sampleRate, prepared);
    }

    // The host's place, `offset` samples into the block that starts at `start`.
    const auto moveTo = [&] (TestPlayHead& transport, juce::int64 start, int offset)
    {
        const auto beatsAtStart = 3.3 + (double) start / sampleRate * bpm / 60.0;
        transport.info.setTimeInSamples (start + offset);
        transport.info.setPpqPosition (beatsAtStart + offset / sampleRate * bpm / 60.0);
    };

    juce::AudioBuffer<float> input (2, sent), wholeOutput (2, sent), slicedOutput (2, sent);
    juce::MidiBuffer midi;

    for (int block = 0; block < 12; ++block)
    {
        const auto start = (juce::int64) block * sent;
        for (int i = 0; i < sent; ++i)
        {
            const auto value = 0.5f * (float) std::sin (0.03 * (double) (start + i));
            input.setSample (0, i, value);
            input.setSample (1, i, -value);
        }

        wholeOutput.makeCopyOf (input);
        moveTo (wholeTransport, start, 0);
        whole->processBlock (wholeOutput, midi);

        slicedOutput.makeCopyOf (input);
        for (int offset = 0; offset < sent; offset += prepared)
        {
            const auto length = std::min (prepared, sent - offset);
            juce::AudioBuffer<float> slice (slicedOutput.getArrayOfWritePointers(), 2, offset, length);
            moveTo (slicedTransport, start, offset);
            sliced->processBlock (slice, midi);
        }

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < sent; ++i)
                ASSERT_NEAR (wholeOutput.getSample (c, i), slicedOutput.getSample (c, i), 1.0e-6f)
                    << "block " << block << ", channel " << c << ", sample " << i;
    }

    // Preparing again after such blocks is where a corrupted heap used to end the host.
    for (auto* plugin : { whole.get(), sliced.get() })
    {
        plugin->releaseResources();
        plugin->prepareToPlay (sampleRate, prepared);
        plugin->releaseResources();
    }
}

// JUCE's VST3 host lists programs only when there are several, so the program list is read from the
// plug-in's unit info, where hosts and Steinberg's validator find it.
juce::StringArray vst3ProgramNames (juce::AudioPluginInstance& plugin)
{
    struct ComponentOf : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
        Steinberg::Vst::IComponent* component = nullptr;
    } visitor;
    plugin.getExtensions (visitor);

    Steinberg::Vst::IUnitInfo* units = nullptr;
    if (visitor.component == nullptr
        || visitor.component->queryInterface (Steinberg::Vst::IUnitInfo::iid, (void**) &units) != Steinberg::kResultOk)
        return {};

    juce::StringArray names;
    Steinberg::Vst::ProgramListInfo list {};
    if (units->getProgramListCount() == 1 && units->getProgramListInfo (0, list) == Steinberg::kResultOk)
    {
        for (Steinberg::int32 i = 0; i < list.programCount; ++i)
        {
            Steinberg::Vst::String128 name {};
            units->getProgramName (list.id, i, name);
            names.add (juce::String (juce::CharPointer_UTF16 (reinterpret_cast<juce::CharPointer_UTF16::CharType*> (name))));
        }
    }
    units->release();
    return names;
}

const juce::var& pagePresets()
{
    static const auto presets = juce::JSON::parse (juce::File (YW_PAGE_PRESETS));
    return presets;
}

juce::StringArray pagePresetNames()
{
    juce::StringArray names;
    for (const auto& preset : *pagePresets().getArray())
        names.add (preset["name"].toString());
    return names;
}

// The plug-in has one program, which the VST3 reports to hosts that ask for its program list; the presets are
// the page's alone, so the LV2's programs in JUCE's LV2 host (its presets) are exactly those.
TEST_P (HostCheck, OneProgramAndOnlyThePagesPresets)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    if (GetParam() == Format::vst3)
    {
        EXPECT_EQ (vst3ProgramNames (*plugin).joinIntoString ("|"), "Default");
    }
    else
    {
        juce::StringArray names;
        for (int i = 0; i < plugin->getNumPrograms(); ++i)
            names.add (plugin->getProgramName (i));
        auto expected = pagePresetNames();
        names.sort (false);
        expected.sort (false);
        EXPECT_EQ (names.joinIntoString ("|"), expected.joinIntoString ("|"));
    }
}

// The plug-in's own saved parameters (id -> value in its units), read out of the state the host keeps for it.
std::map<juce::String, double> savedParameters (juce::AudioPluginInstance& plugin, Format format)
{
    juce::MemoryBlock hostState, ownState;
    plugin.getStateInformation (hostState);

    if (format == Format::vst3)
    {
        // JUCE's VST3 host keeps the component's state in base64 (the plug-in's block, then the wrapper's own).
        const auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
        if (xml != nullptr && xml->getChildByName ("IComponent") != nullptr)
            ownState.fromBase64Encoding (xml->getChildByName ("IComponent")->getAllSubText());
    }
    else
    {
        // JUCE's LV2 host keeps the state as Turtle, where the plug-in's block is a base64 string.
        const auto afterKey = hostState.toString().fromFirstOccurrenceOf (juce::String (YW_LV2_URI) + ":StateString>", false, false);
        ownState.fromBase64Encoding (afterKey.trimStart().trimCharactersAtStart ("\"").upToFirstOccurrenceOf ("\"", false, false));
    }

    std::map<juce::String, double> values;
    if (const auto xml = juce::AudioProcessor::getXmlFromBinary (ownState.getData(), (int) ownState.getSize()))
        for (const auto* parameter : xml->getChildWithTagNameIterator ("PARAM"))
            values[parameter->getStringAttribute ("id")] = parameter->getDoubleAttribute ("value");
    return values;
}

// As a VST3 host loads a .vstpreset file: the file's class must be the plug-in's.
bool loadVstPreset (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& file)
{
    struct Loader : juce::ExtensionsVisitor
    {
        explicit Loader (const juce::MemoryBlock& f) : file (f) {}
        void visitVST3Client (const VST3Client& client) override { loaded = client.setPreset (file); }
        const juce::MemoryBlock& file;
        bool loaded = false;
    } loader { file };
    plugin.getExtensions (loader);
    return loader.loaded;
}

// The name a .vstpreset's meta information gives its preset: the "Name" attribute of the XML in its "Info" chunk,
// found through the chunk list the header points to.
juce::String vstPresetName (const juce::MemoryBlock& file)
{
    juce::MemoryInputStream in (file, false);
    in.setPosition (40);
    in.setPosition (in.readInt64());
    char id[5] {};
    if (in.read (id, 4) != 4 || juce::String (id) != "List")
        return {};
    for (auto entries = in.readInt(); entries > 0; --entries)
    {
        in.read (id, 4);
        const auto offset = in.readInt64();
        const auto size = in.readInt64();
        if (juce::String (id) != "Info" || offset < 0 || size < 0 || offset + size > (juce::int64) file.getSize())
            continue;
        const auto xml = juce::parseXML (juce::String::fromUTF8 (static_cast<const char*> (file.getData()) + offset, (int) size));
        if (xml != nullptr && xml->hasTagName ("MetaInfo"))
            for (const auto* attribute : xml->getChildWithTagNameIterator ("Attribute"))
                if (attribute->getStringAttribute ("id") == "Name")
                    return attribute->getStringAttribute ("value");
    }
    return {};
}

// Every preset of the page, chosen in the host's own way (the LV2's from JUCE's LV2 host, which lists them through
// lilv; the VST3's from the .vstpreset files the build installs), sets what the page's preset sets and leaves
// everything else, the output level and bypass among it, at its default.
TEST_P (HostCheck, HostPresetsSetWhatThePagesPresetsSet)
{
    auto fresh = load();
    auto plugin = load();
    ASSERT_NE (fresh, nullptr);
    ASSERT_NE (plugin, nullptr);
    const auto defaults = savedParameters (*fresh, GetParam());
    ASSERT_EQ (defaults.size(), yw::params::numParameters);

    std::map<juce::String, int> programs;
    for (int i = 0; i < plugin->getNumPrograms(); ++i)
        programs[plugin->getProgramName (i)] = i;

    ASSERT_EQ (pagePresets().size(), 50);
    for (const auto& preset : *pagePresets().getArray())
    {
        const auto name = preset["name"].toString();

        if (GetParam() == Format::vst3)
        {
            juce::MemoryBlock file;
            ASSERT_TRUE (juce::File (bundlePath ("YW_VST3_PRESETS", YW_VST3_PRESETS_DIR)).getChildFile (name.replaceCharacter ('/', '-') + ".vstpreset").loadFileAsData (file)) << name;
            ASSERT_TRUE (loadVstPreset (*plugin, file)) << name;
            // The file's name has a dash for the slash ("Stutter 1-32"); the name hosts show from it does not.
            EXPECT_EQ (vstPresetName (file), name);
        }
        else
        {
            ASSERT_EQ (programs.count (name), 1u) << name;
            plugin->setCurrentProgram (programs[name]);
        }

        auto expected = defaults;
        for (const auto& [key, value] : preset.getDynamicObject()->getProperties())
        {
            if (key == juce::Identifier ("pattern"))
                for (int step = 0; step < 16; ++step)
                    expected["step" + juce::String (step)] = value.toString()[step] == 'x' ? 1.0 : 0.0;
            else if (key != juce::Identifier ("name") && key != juce::Identifier ("level"))
                expected[key.toString()] = value.isBool() ? ((bool) value ? 1.0 : 0.0) : (double) value;
        }

        const auto loaded = savedParameters (*plugin, GetParam());
        ASSERT_EQ (loaded.size(), expected.size()) << name;
        for (const auto& [id, value] : expected)
            EXPECT_NEAR (loaded.at (id), value, 1.0e-6) << name << ": " << id;
    }
}

TEST_P (HostCheck, ProcessingAllocatesNothingInTheHostedPlugin)
{
    auto plugin = load (48000.0, 512);
    ASSERT_NE (plugin, nullptr);
    plugin->setPlayConfigDetails (2, 2, 48000.0, 512);
    plugin->prepareToPlay (48000.0, 512);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    buffer.clear();

    // The first blocks may set things up; after them every block runs as the hundredth does.
    for (int block = 0; block < 8; ++block)
        plugin->processBlock (buffer, midi);

    for (int block = 0; block < 200; ++block)
    {
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), block % 2 == 0 ? 0.25f : -0.25f, 512);

        resetAllocationCount();
        {
            CountAllocationsHere scope;
            plugin->processBlock (buffer, midi);
        }
        ASSERT_EQ (allocationsCounted(), 0) << "block " << block;
    }

    // The count is live: saving the state allocates, in the host's wrapper and in the plug-in.
    resetAllocationCount();
    {
        CountAllocationsHere scope;
        juce::MemoryBlock state;
        plugin->getStateInformation (state);
    }
    EXPECT_GT (allocationsCounted(), 0);
    plugin->releaseResources();
}

INSTANTIATE_TEST_SUITE_P (Formats, HostCheck, testing::Values (Format::vst3, Format::lv2), formatName);

// The VST3 under JUCE's hosting, its play head in the test's hands; the LV2 twin of this test is the project's
// own LV2 host's (Lv2HostTest), which sends LV2's own position messages.
TEST (Vst3Transport, GateRisesOnTheHostsGridInEveryTransportOfTheTable)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, bundlePath ("YW_VST3_BUNDLE", YW_VST3_BUNDLE));
    ASSERT_FALSE (found.isEmpty());

    for (const auto& c : transport::cases)
        for (const double fromBeat : { 0.0, transport::midSongBeat })
        {
            // Qtractor's habits are those of its LV2 position messages.
            if (c.host == transport::Host::qtractor)
                continue;

            juce::String error;
            auto plugin = format.createInstanceFromDescription (*found[0], transport::sampleRate, transport::blockLength, error);
            ASSERT_NE (plugin, nullptr) << error;

            TestPlayHead playHead;
            playHead.info.setIsPlaying (false);
            playHead.info.setBpm (124.0);
            playHead.info.setTimeSignature (juce::AudioPlayHead::TimeSignature { c.numerator, c.denominator });
            plugin->setPlayHead (&playHead);
            plugin->setPlayConfigDetails (2, 2, transport::sampleRate, transport::blockLength);
            plugin->prepareToPlay (transport::sampleRate, transport::blockLength);

            // A pure gate: open, closed, open, closed… at 1/16, no attack or release, nothing of the effect path.
            const std::pair<juce::String, float> settings[] = { { "Mix", 0.0f }, { "Intensidad", 1.0f }, { "Ataque", 0.0f },
                                                                { "Release", 0.0f }, { "Swing", 0.0f }, { "Chop", 0.75f },
                                                                { "Gate", 1.0f }, { "Tresillo", 0.0f } };
            for (const auto& [name, value] : settings)
                parameterNamed (*plugin, name)->setValueNotifyingHost (value);
            for (int step = 0; step < 16; ++step)
                parameterNamed (*plugin, "Paso " + juce::String (step + 1))->setValueNotifyingHost (step % 2 == 0 ? 1.0f : 0.0f);

            juce::AudioBuffer<float> buffer (2, transport::blockLength);
            juce::MidiBuffer midi;
            for (int block = 0; block < 40; ++block)
            {
                for (int ch = 0; ch < 2; ++ch)
                    juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 1.0f, transport::blockLength);
                plugin->processBlock (buffer, midi);
            }

            const auto length = transport::framesToRender (c);
            const double barLength = c.numerator * 4.0 / c.denominator;
            std::vector<float> rendered;
            rendered.reserve ((size_t) length);
            playHead.info.setIsPlaying (true);

            const auto firstFrame = transport::frameOfBeat (c, fromBeat);
            for (juce::int64 frame = firstFrame; frame < length; frame += transport::blockLength)
            {
                const auto p = transport::positionAt (c, frame);
                playHead.info.setTimeInSamples (p.frame);
                playHead.info.setPpqPosition (p.ppq);
                playHead.info.setBpm (p.bpm);
                playHead.info.setBarCount (p.bar);
                playHead.info.setPpqPositionOfLastBarStart ((double) p.bar * barLength);

                for (int ch = 0; ch < 2; ++ch)
                    juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 1.0f, transport::blockLength);
                plugin->processBlock (buffer, midi);
                rendered.insert (rendered.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + transport::blockLength);
            }

            plugin->releaseResources();

            const auto verdict = transport::judge (c, rendered, firstFrame);
            std::printf ("[ VST3     ] %-38s from quarter %5.2f: largest deviation %4.1f samples, in the ramp %4.1f, "
                         "first beat %4.1f; rises %d of %d\n", c.name, fromBeat, verdict.largestDeviation,
                         verdict.largestDeviationInRamp, verdict.largestDeviationSettling, verdict.rises, verdict.expectedRises);
            EXPECT_EQ (verdict.offTheGrid, 0) << c.name << " from quarter " << fromBeat << ": " << verdict.firstFault;
            EXPECT_EQ (verdict.rises, verdict.expectedRises) << c.name << " from quarter " << fromBeat;
        }
}

std::unique_ptr<juce::AudioPluginInstance> loadVst3 (double sampleRate, int blockSize)
{
    static juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, bundlePath ("YW_VST3_BUNDLE", YW_VST3_BUNDLE));
    if (found.isEmpty())
        return {};
    juce::String error;
    return format.createInstanceFromDescription (*found[0], sampleRate, blockSize, error);
}

// The jump schedule of JumpCases.h through a fresh VST3, interleaved; `change` runs before the block it is
// given, between the blocks as a host's message thread does.
std::vector<float> renderJumpSchedule (const std::function<void (juce::AudioPluginInstance&, int block)>& change)
{
    auto plugin = loadVst3 (jumps::sampleRate, jumps::blockLength);
    if (plugin == nullptr)
    {
        ADD_FAILURE() << "the VST3 did not load";
        return {};
    }
    plugin->setPlayConfigDetails (2, 2, jumps::sampleRate, jumps::blockLength);
    plugin->prepareToPlay (jumps::sampleRate, jumps::blockLength);

    juce::AudioBuffer<float> buffer (2, jumps::blockLength);
    juce::MidiBuffer midi;
    std::vector<float> rendered;
    rendered.reserve ((size_t) (2 * jumps::numBlocks * jumps::blockLength));

    for (int block = 0; block < jumps::numBlocks; ++block)
    {
        change (*plugin, block);
        const auto start = (juce::int64) block * jumps::blockLength;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < jumps::blockLength; ++i)
                buffer.setSample (c, i, jumps::inputSample (c, start + i));
        plugin->processBlock (buffer, midi);
        for (int i = 0; i < jumps::blockLength; ++i)
            for (int c = 0; c < 2; ++c)
                rendered.push_back (buffer.getSample (c, i));
    }
    plugin->releaseResources();
    return rendered;
}

TEST (Vst3Jumps, EveryParameterJumpSoundsAsIfSetFromTheStart)
{
    const auto table = jumps::parameters();
    jumps::Largest largest;

    for (const auto& jump : jumps::jumpsOf (table))
    {
        const auto index = (int) (jump.parameter - table.data());
        const auto set = [&] (juce::AudioPluginInstance& plugin, float value)
        {
            plugin.getParameters()[index]->setValueNotifyingHost (jump.parameter->normalised (value));
        };
        const auto jumped = renderJumpSchedule ([&] (juce::AudioPluginInstance& plugin, int block)
        {
            if (block == 0)
                set (plugin, jump.from);
            if (block == jumps::jumpBlock)
                set (plugin, jump.to);
        });
        const auto fromStart = renderJumpSchedule ([&] (juce::AudioPluginInstance& plugin, int block)
        {
            if (block == 0)
                set (plugin, jump.to);
        });

        const auto difference = jumps::largestDifferenceOnceInputStarts (jumped, fromStart);
        EXPECT_LE (difference, jumps::tolerance) << jump.name();
        largest.offer (difference, jump.name());
    }
    std::printf ("[ VST3     ] largest difference after a parameter jump: %.3g (%s)\n", largest.difference,
                 largest.where.c_str());
}

TEST (Vst3Jumps, EveryPresetLoadedMidStreamSoundsAsIfLoadedFromTheStart)
{
    jumps::Largest largest;

    for (const auto& name : pagePresetNames())
    {
        juce::MemoryBlock file;
        ASSERT_TRUE (juce::File (bundlePath ("YW_VST3_PRESETS", YW_VST3_PRESETS_DIR)).getChildFile (name.replaceCharacter ('/', '-') + ".vstpreset").loadFileAsData (file)) << name;

        const auto jumped = renderJumpSchedule ([&] (juce::AudioPluginInstance& plugin, int block)
        {
            if (block == jumps::jumpBlock)
            {
                EXPECT_TRUE (loadVstPreset (plugin, file)) << name;
            }
        });
        const auto fromStart = renderJumpSchedule ([&] (juce::AudioPluginInstance& plugin, int block)
        {
            if (block == 0)
            {
                EXPECT_TRUE (loadVstPreset (plugin, file)) << name;
            }
        });

        const auto difference = jumps::largestDifferenceOnceInputStarts (jumped, fromStart);
        EXPECT_LE (difference, jumps::tolerance) << name;
        largest.offer (difference, name.toStdString());
    }
    std::printf ("[ VST3     ] largest difference after a preset load: %.3g (%s)\n", largest.difference,
                 largest.where.c_str());
}

// A transport that starts inside a closed step: nothing comes through from its first sample, whether the
// plug-in ran stopped before (live, its own clock on an open step) or the start is the first block it hears
// (an export).
TEST (Vst3Transport, AStartInsideAClosedStepLetsNothingThrough)
{
    constexpr double bpm = 124.0, startBeat = 0.55;   // the third sixteenth spans beats 0.5 to 0.75
    const int closedFrames = (int) ((0.75 - startBeat) * 60.0 / bpm * transport::sampleRate);

    for (const bool ranStopped : { true, false })
    {
        auto plugin = loadVst3 (transport::sampleRate, transport::blockLength);
        ASSERT_NE (plugin, nullptr);
        TestPlayHead playHead;
        playHead.info.setIsPlaying (false);
        playHead.info.setBpm (bpm);
        plugin->setPlayHead (&playHead);
        plugin->setPlayConfigDetails (2, 2, transport::sampleRate, transport::blockLength);
        plugin->prepareToPlay (transport::sampleRate, transport::blockLength);

        // The gate alone, every step open but the third, the release at its default.
        const std::pair<juce::String, float> settings[] = { { "Mix", 0.0f }, { "Intensidad", 1.0f }, { "Swing", 0.0f },
                                                            { "Chop", 0.75f }, { "Gate", 1.0f }, { "Tresillo", 0.0f } };
        for (const auto& [name, value] : settings)
            parameterNamed (*plugin, name)->setValueNotifyingHost (value);
        for (int step = 0; step < 16; ++step)
            parameterNamed (*plugin, "Paso " + juce::String (step + 1))->setValueNotifyingHost (step == 2 ? 0.0f : 1.0f);

        juce::AudioBuffer<float> buffer (2, transport::blockLength);
        juce::MidiBuffer midi;
        const auto runBlock = [&]
        {
            for (int c = 0; c < 2; ++c)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 0.5f, transport::blockLength);
            plugin->processBlock (buffer, midi);
        };

        // Stopped long enough to take the settings; its own clock then stands on the eighth step, open.
        for (int block = 0; block < (ranStopped ? 40 : 1); ++block)
            runBlock();
        if (! ranStopped)
        {
            plugin->releaseResources();
            plugin->prepareToPlay (transport::sampleRate, transport::blockLength);
        }

        playHead.info.setIsPlaying (true);
        float peak = 0.0f;
        for (int frame = 0; frame + transport::blockLength <= closedFrames; frame += transport::blockLength)
        {
            playHead.info.setTimeInSamples (frame);
            playHead.info.setPpqPosition (startBeat + frame * bpm / 60.0 / transport::sampleRate);
            runBlock();
            peak = std::max (peak, buffer.getMagnitude (0, transport::blockLength));
        }
        plugin->releaseResources();

        std::printf ("[ VST3     ] transport started in a closed step (%s): peak %.4g\n",
                     ranStopped ? "live" : "export", peak);
        EXPECT_LE (peak, 1.0e-6f) << (ranStopped ? "live" : "export");
    }
}

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
