// A small LV2 host of our own, built on lilv: it runs the built bundle block by block and talks to it
// through its atom ports the way Ardour does.
#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BuiltBundles.h"
#include "model/ParameterManifest.h"
#include "JumpCases.h"
#include "TransportCases.h"

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int maxBlock = std::max (transport::blockLength, jumps::blockLength);

class UridMap
{
public:
    LV2_URID map (const std::string& uri)
    {
        const auto [it, added] = ids.emplace (uri, (LV2_URID) ids.size() + 1);
        if (added)
            uris.push_back (uri);
        return it->second;
    }

    std::string unmap (LV2_URID id) const { return id >= 1 && id <= uris.size() ? uris[id - 1] : std::string(); }

    LV2_URID_Map feature { this, [] (LV2_URID_Map_Handle self, const char* uri)
                           { return static_cast<UridMap*> (self)->map (uri); } };

private:
    std::map<std::string, LV2_URID> ids;
    std::vector<std::string> uris;
};

struct LoadedBundle
{
    LoadedBundle()
    {
        // lilv turns the folder into a file URI itself, spaces included.
        LilvNode* bundle = lilv_new_file_uri (world, nullptr, YW_LV2_BUNDLE "/");
        lilv_world_load_bundle (world, bundle);
        lilv_node_free (bundle);

        LilvNode* uri = lilv_new_uri (world, YW_LV2_URI);
        plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
        lilv_node_free (uri);

        // The plug-in's own description (dsp.ttl) is read when first asked for.
        if (plugin != nullptr)
            lilv_plugin_get_num_ports (plugin);
    }

    ~LoadedBundle()
    {
        nodes.clear();
        lilv_world_free (world);
    }

    LoadedBundle (const LoadedBundle&) = delete;
    LoadedBundle& operator= (const LoadedBundle&) = delete;

    LilvNode* uri (const char* text) { return nodes.emplace_back (lilv_new_uri (world, text), lilv_node_free).get(); }

    ::LilvWorld* world = lilv_world_new();
    const LilvPlugin* plugin = nullptr;
    std::vector<std::unique_ptr<LilvNode, void (*) (LilvNode*)>> nodes;
};

// How a host passes bufs:maxBlockLength: the atom type it names and the size of the variable it points to.
struct BlockLengthOption
{
    const char* name;
    const char* type;
    uint32_t size;
};

constexpr BlockLengthOption lv2BlockLength { "atom:Int of 4 bytes (LV2, Ardour, jalv)", LV2_ATOM__Int, 4 };

// One running instance with stereo audio, the two atom ports and the enabled port.
class Lv2Host
{
public:
    explicit Lv2Host (BlockLengthOption blockLength = lv2BlockLength)
    {
        if (lilv.plugin == nullptr)
            return;

        options[0] = { LV2_OPTIONS_INSTANCE, 0, uridMap.map (LV2_BUF_SIZE__maxBlockLength), blockLength.size,
                       uridMap.map (blockLength.type),
                       blockLength.size == sizeof (int64_t) ? (const void*) &maxBlockLength64 : &maxBlockLength32 };

        instance = lilv_plugin_instantiate (lilv.plugin, sampleRate, features);
        if (instance == nullptr)
            return;

        for (int c = 0; c < 2; ++c)
        {
            connect (("audio_in_" + std::to_string (c + 1)).c_str(), input[c].data());
            connect (("audio_out_" + std::to_string (c + 1)).c_str(), output[c].data());
        }

        connect ("in", toPlugin.data());
        connect ("out", fromPlugin.data());
        connect ("latency", &latency);
        connect ("freeWheeling", &freeWheeling);
        connect ("enabled", &enabled);
        lilv_instance_activate (instance);
    }

    ~Lv2Host()
    {
        if (instance != nullptr)
        {
            lilv_instance_deactivate (instance);
            lilv_instance_free (instance);
        }
    }

    bool isRunning() const { return instance != nullptr; }

    LV2_URID urid (const std::string& uri) { return uridMap.map (uri); }

    // Runs one block of a constant input; `events` writes what the host sends at its start. Returns the number
    // of events the plug-in sent back.
    int run (int numSamples, float inputLevel, const std::function<void (LV2_Atom_Forge&)>& events = {})
    {
        return run (numSamples, [inputLevel] (int, int) { return inputLevel; }, events);
    }

    // The same with an input given sample by sample.
    int run (int numSamples, const std::function<float (int channel, int index)>& inputAt,
             const std::function<void (LV2_Atom_Forge&)>& events = {})
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < numSamples; ++i)
                input[(size_t) c][(size_t) i] = inputAt (c, i);

        lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (toPlugin.data()), toPlugin.size() * sizeof (uint64_t));
        LV2_Atom_Forge_Frame sequence;
        lv2_atom_forge_sequence_head (&forge, &sequence, 0);
        if (events)
            events (forge);
        lv2_atom_forge_pop (&forge, &sequence);

        // The plug-in reads the room it may write into from the output atom's size.
        auto* out = reinterpret_cast<LV2_Atom_Sequence*> (fromPlugin.data());
        out->atom.size = (uint32_t) (fromPlugin.size() * sizeof (uint64_t) - sizeof (LV2_Atom));
        out->atom.type = urid (LV2_ATOM__Chunk);

        lilv_instance_run (instance, (uint32_t) numSamples);

        int count = 0;
        parameterSets.clear();
        if (out->atom.type == urid (LV2_ATOM__Sequence))
            LV2_ATOM_SEQUENCE_FOREACH (out, event)
            {
                lastEventFromPlugin.assign (reinterpret_cast<const char*> (&event->body),
                                            sizeof (LV2_Atom) + event->body.size);
                if (const auto set = lastParameterSet(); ! set.first.empty())
                    parameterSets.push_back (set);
                ++count;
            }
        return count;
    }

    // The plug-in's whole state, saved and restored through the LV2 state interface as a host does with a
    // session.
    std::unique_ptr<LilvState, void (*) (LilvState*)> saveState()
    {
        return { lilv_state_new_from_instance (lilv.plugin, instance, &uridMap.feature, nullptr, nullptr, nullptr,
                                               nullptr, nullptr, nullptr, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE,
                                               features),
                 lilv_state_free };
    }

    void restoreState (const LilvState& state)
    {
        lilv_state_restore (&state, instance, nullptr, nullptr, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features);
    }

    // Loads one of the bundle's presets, chosen by its name, as a host's preset menu does. False if there is
    // none of that name.
    bool loadPreset (const std::string& name)
    {
        bool loaded = false;
        LilvNodes* presets = lilv_plugin_get_related (lilv.plugin, lilv.uri (LV2_PRESETS__Preset));
        LILV_FOREACH (nodes, i, presets)
        {
            const LilvNode* preset = lilv_nodes_get (presets, i);
            lilv_world_load_resource (lilv.world, preset);
            LilvNode* label = lilv_world_get (lilv.world, preset, lilv.uri ("http://www.w3.org/2000/01/rdf-schema#label"), nullptr);
            if (label != nullptr && name == lilv_node_as_string (label))
                if (LilvState* state = lilv_state_new_from_world (lilv.world, &uridMap.feature, preset))
                {
                    restoreState (*state);
                    lilv_state_free (state);
                    loaded = true;
                }
            lilv_node_free (label);
        }
        lilv_nodes_free (presets);
        return loaded;
    }

    // A patch:Set of one parameter, its value in the parameter's own range.
    void setParameter (LV2_Atom_Forge& f, const std::string& id, float value)
    {
        lv2_atom_forge_frame_time (&f, 0);
        LV2_Atom_Forge_Frame object;
        lv2_atom_forge_object (&f, &object, 0, urid (LV2_PATCH__Set));
        lv2_atom_forge_key (&f, urid (LV2_PATCH__property));
        lv2_atom_forge_urid (&f, urid (std::string (YW_LV2_URI) + ":" + id));
        lv2_atom_forge_key (&f, urid (LV2_PATCH__value));
        lv2_atom_forge_float (&f, value);
        lv2_atom_forge_pop (&f, &object);
    }

    // What Audacity 3.2 sends in every block: the speed and the frame only.
    void sendFrame (LV2_Atom_Forge& f, int64_t frame, float speed)
    {
        lv2_atom_forge_frame_time (&f, 0);
        LV2_Atom_Forge_Frame object;
        lv2_atom_forge_object (&f, &object, 0, urid (LV2_TIME__Position));
        lv2_atom_forge_key (&f, urid (LV2_TIME__speed));
        lv2_atom_forge_float (&f, speed);
        lv2_atom_forge_key (&f, urid (LV2_TIME__frame));
        lv2_atom_forge_long (&f, frame);
        lv2_atom_forge_pop (&f, &object);
    }

    // A patch:Get of every property, for the plug-in or, given a subject, for that.
    void getParameters (LV2_Atom_Forge& f, std::optional<std::string> subject = {})
    {
        lv2_atom_forge_frame_time (&f, 0);
        LV2_Atom_Forge_Frame object;
        lv2_atom_forge_object (&f, &object, 0, urid (LV2_PATCH__Get));
        if (subject)
        {
            lv2_atom_forge_key (&f, urid (LV2_PATCH__subject));
            lv2_atom_forge_urid (&f, urid (*subject));
        }
        lv2_atom_forge_pop (&f, &object);
    }

    // The fields Ardour sends, in its order; never time:beat.
    // A host that gives the running beat too adds `beat`, counted in the meter's beats.
    void sendPosition (LV2_Atom_Forge& f, int64_t frame, float speed, int64_t bar, float barBeat, float bpm,
                       int beatUnit = 4, float beatsPerBar = 4.0f, std::optional<double> beat = {})
    {
        lv2_atom_forge_frame_time (&f, 0);
        LV2_Atom_Forge_Frame object;
        lv2_atom_forge_object (&f, &object, 0, urid (LV2_TIME__Position));
        lv2_atom_forge_key (&f, urid (LV2_TIME__frame));
        lv2_atom_forge_long (&f, frame);
        lv2_atom_forge_key (&f, urid (LV2_TIME__speed));
        lv2_atom_forge_float (&f, speed);
        lv2_atom_forge_key (&f, urid (LV2_TIME__bar));
        lv2_atom_forge_long (&f, bar);
        lv2_atom_forge_key (&f, urid (LV2_TIME__barBeat));
        lv2_atom_forge_float (&f, barBeat);
        lv2_atom_forge_key (&f, urid (LV2_TIME__beatUnit));
        lv2_atom_forge_int (&f, beatUnit);
        lv2_atom_forge_key (&f, urid (LV2_TIME__beatsPerBar));
        lv2_atom_forge_float (&f, beatsPerBar);
        lv2_atom_forge_key (&f, urid (LV2_TIME__beatsPerMinute));
        lv2_atom_forge_float (&f, bpm);
        if (beat)
        {
            lv2_atom_forge_key (&f, urid (LV2_TIME__beat));
            lv2_atom_forge_double (&f, *beat);
        }
        lv2_atom_forge_pop (&f, &object);
    }

    float outputSample (int channel, int index) const { return output[(size_t) channel][(size_t) index]; }

    // The parameter and value of the last patch:Set the plug-in sent, or an empty id.
    std::pair<std::string, float> lastParameterSet()
    {
        const auto* object = reinterpret_cast<const LV2_Atom_Object*> (lastEventFromPlugin.data());
        if (lastEventFromPlugin.empty() || object->body.otype != urid (LV2_PATCH__Set))
            return {};

        const LV2_Atom* property = nullptr;
        const LV2_Atom* value = nullptr;
        lv2_atom_object_get (object, urid (LV2_PATCH__property), &property, urid (LV2_PATCH__value), &value, 0);
        if (property == nullptr || property->type != urid (LV2_ATOM__URID) || value == nullptr || value->type != urid (LV2_ATOM__Float))
            return {};

        const auto uri = uridMap.unmap (reinterpret_cast<const LV2_Atom_URID*> (property)->body);
        return { uri.substr (uri.rfind (':') + 1), reinterpret_cast<const LV2_Atom_Float*> (value)->body };
    }

    float enabled = 1.0f;

    // Every patch:Set of the last block, in the order sent.
    std::vector<std::pair<std::string, float>> parameterSets;

private:
    void connect (const char* symbol, void* data)
    {
        LilvNode* name = lilv_new_string (lilv.world, symbol);
        const LilvPort* port = lilv_plugin_get_port_by_symbol (lilv.plugin, name);
        lilv_node_free (name);
        ASSERT_NE (port, nullptr) << symbol;
        lilv_instance_connect_port (instance, lilv_port_get_index (lilv.plugin, port), data);
    }

    LoadedBundle lilv;
    UridMap uridMap;

    const int32_t maxBlockLength32 = maxBlock;
    const int64_t maxBlockLength64 = maxBlock;
    LV2_Options_Option options[2] {};   // the block length, set by the constructor, and the end mark
    const LV2_Feature mapFeature { LV2_URID__map, &uridMap.feature };
    const LV2_Feature optionsFeature { LV2_OPTIONS__options, options };
    const LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    const LV2_Feature* const features[4] { &mapFeature, &optionsFeature, &boundedFeature, nullptr };

    LilvInstance* instance = nullptr;
    std::string lastEventFromPlugin;
    LV2_Atom_Forge forge = [this] { LV2_Atom_Forge f; lv2_atom_forge_init (&f, &uridMap.feature); return f; }();
    std::array<std::vector<float>, 2> input { std::vector<float> (maxBlock), std::vector<float> (maxBlock) };
    std::array<std::vector<float>, 2> output { std::vector<float> (maxBlock), std::vector<float> (maxBlock) };
    std::vector<uint64_t> toPlugin = std::vector<uint64_t> (8192);
    std::vector<uint64_t> fromPlugin = std::vector<uint64_t> (8192);
    float latency = 0.0f;
    float freeWheeling = 0.0f;
};

// A host's tempo map: 124 bpm in 4/4 until bar 3, then 90 bpm. Bars count from 0, as LV2 hosts send them.
struct TempoMap
{
    static constexpr double changeBeat = 8.0;
    static constexpr double bpmBefore = 124.0, bpmAfter = 90.0;

    static double framesPerBeat (double bpm) { return sampleRate * 60.0 / bpm; }
    static double changeFrame() { return changeBeat * framesPerBeat (bpmBefore); }

    static double frameOfBeat (double beat)
    {
        return beat < changeBeat ? beat * framesPerBeat (bpmBefore)
                                 : changeFrame() + (beat - changeBeat) * framesPerBeat (bpmAfter);
    }

    static double beatAtFrame (double frame)
    {
        return frame < changeFrame() ? frame / framesPerBeat (bpmBefore)
                                     : changeBeat + (frame - changeFrame()) / framesPerBeat (bpmAfter);
    }

    static double tempoAtFrame (double frame) { return frame < changeFrame() ? bpmBefore : bpmAfter; }
};

// A gate with no attack, release or effect path at 1/16; `pattern` has an "x" for each open step. The default
// is open, closed, open, closed…: every rising edge starts an even sixteenth.
void setPureGate (Lv2Host& host, LV2_Atom_Forge& f, const std::string& pattern = "x.x.x.x.x.x.x.x.")
{
    const std::pair<const char*, float> settings[] = { { "mix", 0.0f }, { "depth", 1.0f }, { "attack", 0.0f },
                                                       { "release", 0.0f }, { "swing", 0.0f }, { "chop", 3.0f },
                                                       { "gate", 1.0f }, { "triplet", 0.0f } };
    for (const auto& [id, value] : settings)
        host.setParameter (f, id, value);

    for (int step = 0; step < 16; ++step)
        host.setParameter (f, "step" + std::to_string (step), pattern[(size_t) step] == 'x' ? 1.0f : 0.0f);
}

// A pure gate played through one transport of the table from frame 0; the first channel of the output.
std::vector<float> renderTransport (const transport::Case& c, const std::string& pattern, int64_t firstFrame = 0)
{
    Lv2Host host;
    if (! host.isRunning())
        return {};

    host.run (maxBlock, 1.0f, [&] (LV2_Atom_Forge& f)
    {
        setPureGate (host, f, pattern);
        host.sendPosition (f, 0, 0.0f, 0, 0.0f, 124.0f, c.denominator, (float) c.numerator);
    });
    for (int block = 0; block < 40; ++block)
        host.run (maxBlock, 1.0f);

    // Like Ardour, a position at the start of every block while the transport rolls; Qtractor only in the
    // blocks where its bar, beat or tempo changed.
    const auto length = transport::framesToRender (c);
    std::vector<float> rendered;
    rendered.reserve ((size_t) length);
    std::optional<transport::Position> lastSent;

    for (int64_t frame = firstFrame; frame < length; frame += maxBlock)
    {
        const auto p = transport::positionAt (c, frame);
        const bool sends = c.host != transport::Host::qtractor || ! lastSent || p.bar != lastSent->bar
                           || p.beat != lastSent->beat || p.bpm != lastSent->bpm;
        if (sends)
            lastSent = p;

        host.run (maxBlock, 1.0f, [&] (LV2_Atom_Forge& f)
        {
            if (sends)
                host.sendPosition (f, p.frame, 1.0f, p.bar, (float) p.barBeat, (float) p.bpm, c.denominator,
                                   (float) c.numerator, p.beat);
        });
        for (int i = 0; i < maxBlock; ++i)
            rendered.push_back (host.outputSample (0, i));
    }
    return rendered;
}
}

TEST (Lv2Host, RunsWithTheBlockLengthInEveryIntegerTypeHostsGiveIt)
{
    const BlockLengthOption forms[] = {
        lv2BlockLength,
        { "atom:Int of 8 bytes (Audacity 3.2)", LV2_ATOM__Int, 8 },
        { "atom:Long of 8 bytes", LV2_ATOM__Long, 8 },
        { "atom:Long of 4 bytes", LV2_ATOM__Long, 4 },
    };

    for (const auto& form : forms)
    {
        Lv2Host host (form);
        ASSERT_TRUE (host.isRunning()) << form.name;

        // Prepared for the host's longest block: a block of that length runs, and the voice comes through.
        float loudest = 0.0f;
        for (int block = 0; block < 4; ++block)
        {
            host.run (maxBlock, 0.5f);
            for (int i = 0; i < maxBlock; ++i)
                loudest = std::max (loudest, std::abs (host.outputSample (0, i)));
        }
        EXPECT_GT (loudest, 0.1f) << form.name;
    }
}

TEST (Lv2Host, GateStaysOnTheHostGridThroughATempoChangeAndARelocationAndSendsNothingBack)
{
    Lv2Host host;
    ASSERT_TRUE (host.isRunning());

    // The settings arrive while the transport stands; the ramps settle before it rolls.
    // Nothing changes inside the plug-in, so it has nothing to tell the host in any block.
    int blocksWithMessages = 0;

    blocksWithMessages += host.run (maxBlock, 1.0f, [&] (LV2_Atom_Forge& f)
    {
        setPureGate (host, f);
        host.sendPosition (f, 0, 0.0f, 0, 0.0f, (float) TempoMap::bpmBefore);
    }) > 0;
    for (int block = 0; block < 40; ++block)
        blocksWithMessages += host.run (maxBlock, 1.0f) > 0;

    // Rolls from bar 1 through the tempo change at bar 3 to bar 7, relocates to bar 5 and plays on to bar 8.
    const int64_t relocateAt = (int64_t) TempoMap::frameOfBeat (24.0);
    const int64_t relocateTo = (int64_t) std::llround (TempoMap::frameOfBeat (16.0));
    const int64_t stopAt = (int64_t) TempoMap::frameOfBeat (28.0);
    const int64_t tempoChange = (int64_t) std::ceil (TempoMap::changeFrame());

    std::vector<int64_t> hostFrames;   // the host's frame of every rendered sample
    std::vector<float> rendered;
    int64_t frame = 0;
    bool relocated = false;
    double sentTempo = -1.0;
    int64_t expectedFrame = -1;

    while (frame < stopAt || ! relocated)
    {
        if (! relocated && frame >= relocateAt)
        {
            frame = relocateTo;
            relocated = true;
        }

        // A block ends at the tempo change, so the new tempo arrives with the block that starts there.
        int64_t blockLength = maxBlock;
        if (frame < tempoChange)
            blockLength = std::min<int64_t> (blockLength, tempoChange - frame);

        const double tempo = TempoMap::tempoAtFrame ((double) frame);
        const bool transportChanged = frame != expectedFrame || tempo != sentTempo;

        blocksWithMessages += host.run ((int) blockLength, 1.0f, [&] (LV2_Atom_Forge& f)
        {
            if (! transportChanged)
                return;

            const double beat = TempoMap::beatAtFrame ((double) frame);
            const auto bar = (int64_t) std::floor (beat / 4.0);
            host.sendPosition (f, frame, 1.0f, bar, (float) (beat - 4.0 * (double) bar), (float) tempo);
        }) > 0;

        sentTempo = tempo;
        for (int i = 0; i < blockLength; ++i)
        {
            hostFrames.push_back (frame + i);
            rendered.push_back (host.outputSample (0, i));
        }
        frame += blockLength;
        expectedFrame = frame;
    }

    EXPECT_EQ (blocksWithMessages, 0);

    // Every rise of the gate is on an even sixteenth of the host's grid; every even sixteenth has its rise.
    constexpr float threshold = 0.01f;
    std::vector<int64_t> rises;
    for (size_t i = 1; i < rendered.size(); ++i)
        if (rendered[i - 1] <= threshold && rendered[i] > threshold)
            rises.push_back (hostFrames[i]);

    std::vector<int64_t> offTheGrid, missing;
    for (const auto rise : rises)
    {
        const auto sixteenth = std::llround (TempoMap::beatAtFrame ((double) rise) * 4.0);
        const auto gridFrame = TempoMap::frameOfBeat ((double) sixteenth / 4.0);
        if (sixteenth % 2 != 0 || std::abs ((double) rise - gridFrame) > 1.0)
            offTheGrid.push_back (rise);
    }

    for (int sixteenth = 2; sixteenth < 28 * 4; sixteenth += 2)
    {
        const auto gridFrame = TempoMap::frameOfBeat (sixteenth / 4.0);
        const bool played = gridFrame < (double) relocateAt || gridFrame > (double) relocateTo + 2.0;
        const bool risen = std::any_of (rises.begin(), rises.end(),
                                        [&] (int64_t rise) { return std::abs ((double) rise - gridFrame) <= 1.0; });
        if (played && ! risen)
            missing.push_back (sixteenth);
    }

    EXPECT_TRUE (offTheGrid.empty()) << offTheGrid.size() << " of " << rises.size()
                                     << " rises off the grid, the first at frame " << offTheGrid.front();
    EXPECT_TRUE (missing.empty()) << missing.size() << " sixteenths without their rise, the first is "
                                  << missing.front();
    EXPECT_GT (rises.size(), 50u);
}

TEST (Lv2Host, GateRisesOnTheHostsGridInEveryTransportOfTheTable)
{
    for (const auto& c : transport::cases)
        for (const double fromBeat : { 0.0, transport::midSongBeat })
        {
            // Qtractor places only whole beats, so a start inside a beat is placed from the next beat on.
            if (c.host == transport::Host::qtractor && fromBeat != 0.0)
                continue;

            const auto firstFrame = transport::frameOfBeat (c, fromBeat);
            const auto rendered = renderTransport (c, "x.x.x.x.x.x.x.x.", firstFrame);
            ASSERT_FALSE (rendered.empty());

            const auto verdict = transport::judge (c, rendered, firstFrame);
            std::printf ("[ LV2      ] %-38s from quarter %5.2f: largest deviation %4.1f samples, in the ramp %4.1f, "
                         "first beat %4.1f; rises %d of %d\n", c.name, fromBeat, verdict.largestDeviation,
                         verdict.largestDeviationInRamp, verdict.largestDeviationSettling, verdict.rises, verdict.expectedRises);
            EXPECT_EQ (verdict.offTheGrid, 0) << c.name << " from quarter " << fromBeat << ": " << verdict.firstFault;
            EXPECT_EQ (verdict.rises, verdict.expectedRises) << c.name << " from quarter " << fromBeat;
        }
}

// Audacity applies an effect to a selection saying in every block that its transport plays, always at frame 0
// (only its real-time path counts the frames on). The chop runs on by itself at the tempo it knows, 120 bpm.
TEST (Lv2Host, AHostWhoseFrameStandsStillWhilePlayingGetsAChopThatRunsOn)
{
    Lv2Host host;
    ASSERT_TRUE (host.isRunning());
    host.run (maxBlock, 1.0f, [&] (LV2_Atom_Forge& f) { setPureGate (host, f); });
    for (int block = 0; block < 40; ++block)
        host.run (maxBlock, 1.0f);

    std::vector<float> rendered;
    for (int block = 0; block < 200; ++block)
    {
        host.run (maxBlock, 1.0f, [&] (LV2_Atom_Forge& f) { host.sendFrame (f, 0, 1.0f); });
        for (int i = 0; i < maxBlock; ++i)
            rendered.push_back (host.outputSample (0, i));
    }

    // Open, closed, open…: a rise every two sixteenths, 12000 samples at 120 bpm.
    std::vector<size_t> rises;
    for (size_t i = 1; i < rendered.size(); ++i)
        if (rendered[i - 1] <= 0.01f && rendered[i] > 0.01f)
            rises.push_back (i);

    ASSERT_GE (rises.size(), rendered.size() / 12000 - 1);
    for (size_t r = 1; r < rises.size(); ++r)
        EXPECT_NEAR ((double) (rises[r] - rises[r - 1]), 12000.0, 1.0) << "rise " << r;
}

// The grid alone cannot tell a beat off; with only the first step open the gate rises once a bar, on its first
// beat, whichever way the host counts its beats.
TEST (Lv2Host, TheChopStartsOnTheHostsBar)
{
    for (const auto& c : transport::cases)
    {
        if (c.numerator != 4 || c.denominator != 4 || c.map == transport::Map::ramp)
            continue;

        const auto rendered = renderTransport (c, "x...............");
        ASSERT_FALSE (rendered.empty());

        const transport::TempoMap tempo { c.map };
        std::vector<std::string> faults;
        int rises = 0;
        // From the second bar on: how the first one opens depends on where the stopped transport left the gate.
        for (size_t i = (size_t) tempo.frameOfBeat (2.0); i < rendered.size(); ++i)
        {
            if (! (rendered[i - 1] <= 0.01f && rendered[i] > 0.01f))
                continue;
            ++rises;
            const double quarter = tempo.beatAtFrame ((double) i);
            const double barStart = std::ceil (tempo.frameOfBeat (4.0 * std::round (quarter / 4.0)) - 1.0e-9);
            if (std::abs ((double) i - barStart) > 1.0)
                faults.push_back ("rise at quarter " + std::to_string (quarter));
        }

        EXPECT_TRUE (faults.empty()) << c.name << ": " << faults.size() << " rises off the bar, the first " << faults.front();
        int bars = 0;
        for (double quarter = 4.0; tempo.frameOfBeat (quarter) < (double) rendered.size() - 1.0; quarter += 4.0)
            ++bars;
        EXPECT_EQ (rises, bars) << c.name;
    }
}

TEST (Lv2Host, ARestoredSessionReportsEveryParameterOnceThenNothing)
{
    Lv2Host saved, reopened;
    ASSERT_TRUE (saved.isRunning());
    ASSERT_TRUE (reopened.isRunning());

    const std::pair<const char*, float> changes[] = { { "mix", 0.2f }, { "chop", 1.0f }, { "step3", 1.0f },
                                                      { "step0", 0.0f }, { "swing", 0.9f }, { "out", -6.0f } };
    saved.run (maxBlock, 0.0f, [&] (LV2_Atom_Forge& f)
    {
        for (const auto& [id, value] : changes)
            saved.setParameter (f, id, value);
    });
    const auto state = saved.saveState();
    ASSERT_NE (state, nullptr);

    // The fresh instance has told the host nothing: all its parameters are at their defaults.
    for (int block = 0; block < 3; ++block)
        EXPECT_EQ (reopened.run (maxBlock, 0.0f), 0);

    const auto reportsAfterRestoring = [] (Lv2Host& host, const LilvState& restored)
    {
        host.restoreState (restored);
        host.run (maxBlock, 0.0f);
        std::map<std::string, std::vector<float>> reports;
        for (const auto& [id, value] : host.parameterSets)
            reports[id].push_back (value);

        // Then quiet while nothing changes.
        int eventsLater = 0;
        for (int block = 0; block < 5; ++block)
            eventsLater += host.run (maxBlock, 0.0f);
        EXPECT_EQ (eventsLater, 0);
        return reports;
    };

    const auto reopenedReports = reportsAfterRestoring (reopened, *state);
    ASSERT_EQ (reopenedReports.size(), yw::params::numParameters);
    for (const auto& [id, values] : reopenedReports)
        EXPECT_EQ (values.size(), 1u) << id;
    for (const auto& [id, value] : changes)
        EXPECT_NEAR (reopenedReports.at (id).front(), value, 1.0e-5f) << id;

    // The saved instance, given its own session back, reports the same values for the parameters left alone.
    EXPECT_EQ (reportsAfterRestoring (saved, *state), reopenedReports);

    // Each report is what Ardour and Qtractor take one for (a Float of a URID property, or it would not count
    // above): sent on the output port that carries patch:Message, of a property the plug-in lists as writable,
    // in the type the property's range names (Qtractor drops any other type; Ardour keeps Float values only).
    LoadedBundle lilv;
    ASSERT_NE (lilv.plugin, nullptr);
    LilvNode* outSymbol = lilv_new_string (lilv.world, "out");
    const LilvPort* out = lilv_plugin_get_port_by_symbol (lilv.plugin, outSymbol);
    lilv_node_free (outSymbol);
    ASSERT_NE (out, nullptr);
    EXPECT_TRUE (lilv_port_supports_event (lilv.plugin, out, lilv.uri (LV2_PATCH__Message)));
    for (const auto& [id, values] : reopenedReports)
    {
        auto* property = lilv.uri ((std::string (YW_LV2_URI) + ":" + id).c_str());
        EXPECT_TRUE (lilv_world_ask (lilv.world, lilv_plugin_get_uri (lilv.plugin), lilv.uri (LV2_PATCH__writable),
                                     property)) << id;
        EXPECT_TRUE (lilv_world_ask (lilv.world, property, lilv.uri ("http://www.w3.org/2000/01/rdf-schema#range"),
                                     lilv.uri (LV2_ATOM__Float))) << id;
    }
}

// Qtractor lists the parameters with the values the plug-in answers to its patch:Get.
TEST (Lv2Host, APatchGetIsAnsweredWithEveryParametersValueOnce)
{
    Lv2Host host;
    ASSERT_TRUE (host.isRunning());

    host.run (maxBlock, 0.0f, [&] (LV2_Atom_Forge& f)
    {
        host.setParameter (f, "delay", 0.68f);
        host.setParameter (f, "chop", 4.0f);
    });

    // Asked about another subject, the plug-in has nothing to say.
    EXPECT_EQ (host.run (maxBlock, 0.0f, [&] (LV2_Atom_Forge& f) { host.getParameters (f, "urn:another:plugin"); }), 0);

    for (const auto& subject : { std::optional<std::string>(), std::optional<std::string> (YW_LV2_URI) })
    {
        host.run (maxBlock, 0.0f, [&] (LV2_Atom_Forge& f) { host.getParameters (f, subject); });
        std::map<std::string, float> answer (host.parameterSets.begin(), host.parameterSets.end());
        EXPECT_EQ (host.parameterSets.size(), yw::params::numParameters);
        EXPECT_EQ (answer.size(), yw::params::numParameters);
        EXPECT_NEAR (answer["delay"], 0.68f, 1.0e-6f);
        EXPECT_EQ (answer["chop"], 4.0f);
        EXPECT_EQ (answer["div"], 2.0f);   // its default, "1/8D"
        EXPECT_EQ (answer["step0"], 1.0f);
        EXPECT_EQ (answer["step2"], 0.0f);

        EXPECT_EQ (host.run (maxBlock, 0.0f), 0);
    }
}

TEST (Lv2Host, BypassIsReportedToTheHostOnlyWhenItsSwitchChanges)
{
    Lv2Host host;
    ASSERT_TRUE (host.isRunning());

    // Switched off: one patch:Set of bypass on, then quiet; switched on again: bypass off, then quiet.
    const struct { float enabled; int eventsBack; float bypass; } blocks[] = {
        { 1.0f, 0 }, { 1.0f, 0 },
        { 0.0f, 1, 1.0f }, { 0.0f, 0 }, { 0.0f, 0 },
        { 1.0f, 1, 0.0f }, { 1.0f, 0 },
    };

    for (const auto& block : blocks)
    {
        host.enabled = block.enabled;
        ASSERT_EQ (host.run (maxBlock, 0.5f), block.eventsBack) << "enabled " << block.enabled;
        if (block.eventsBack > 0)
        {
            EXPECT_EQ (host.lastParameterSet(), std::make_pair (std::string ("bypass"), block.bypass));
        }
    }
}

// Hosts sort and label plug-ins by their class (lilv_plugin_get_class): a rhythmic gate is a gate.
TEST (Lv2Turtle, ThePluginIsAGate)
{
    LoadedBundle lilv;
    ASSERT_NE (lilv.plugin, nullptr);

    EXPECT_TRUE (lilv_world_ask (lilv.world, lilv_plugin_get_uri (lilv.plugin),
                                 lilv.uri ("http://www.w3.org/1999/02/22-rdf-syntax-ns#type"),
                                 lilv.uri (LV2_CORE__GatePlugin)));
}

TEST (Lv2Turtle, ScalePointsAreTheParametersOwnValues)
{
    LoadedBundle lilv;
    ASSERT_NE (lilv.plugin, nullptr);

    auto* scalePoint = lilv.uri (LV2_CORE__scalePoint);
    auto* minimum = lilv.uri (LV2_CORE__minimum);
    auto* maximum = lilv.uri (LV2_CORE__maximum);
    auto* value = lilv.uri ("http://www.w3.org/1999/02/22-rdf-syntax-ns#value");
    auto* label = lilv.uri ("http://www.w3.org/2000/01/rdf-schema#label");
    auto* parameterClass = lilv.uri (LV2_CORE_PREFIX "Parameter");
    auto* rdfType = lilv.uri ("http://www.w3.org/1999/02/22-rdf-syntax-ns#type");

    // The label a host shows for a point must select that choice when the host sends the point's value.
    const std::map<std::string, std::vector<std::string>> choices = {
        { "chop", { "OFF", "1/4", "1/8", "1/16", "1/32" } },
        { "div", { "1/16", "1/8", "1/8D", "1/4", "1/4D" } },
    };

    LilvNodes* parameters = lilv_world_find_nodes (lilv.world, nullptr, rdfType, parameterClass);
    int checked = 0;

    LILV_FOREACH (nodes, i, parameters)
    {
        const LilvNode* parameter = lilv_nodes_get (parameters, i);
        const std::string uri = lilv_node_as_uri (parameter);
        const std::string id = uri.substr (uri.rfind (':') + 1);

        LilvNodes* points = lilv_world_find_nodes (lilv.world, parameter, scalePoint, nullptr);
        if (lilv_nodes_size (points) > 0)
        {
            LilvNode* low = lilv_world_get (lilv.world, parameter, minimum, nullptr);
            LilvNode* high = lilv_world_get (lilv.world, parameter, maximum, nullptr);
            ASSERT_NE (low, nullptr) << id;
            ASSERT_NE (high, nullptr) << id;

            std::map<float, std::string> labelAt;
            LILV_FOREACH (nodes, p, points)
            {
                const LilvNode* point = lilv_nodes_get (points, p);
                LilvNode* pointValue = lilv_world_get (lilv.world, point, value, nullptr);
                LilvNode* pointLabel = lilv_world_get (lilv.world, point, label, nullptr);
                ASSERT_NE (pointValue, nullptr) << id;
                ASSERT_NE (pointLabel, nullptr) << id;
                labelAt[lilv_node_as_float (pointValue)] = lilv_node_as_string (pointLabel);
                lilv_node_free (pointValue);
                lilv_node_free (pointLabel);
            }

            // Whole steps from the minimum to the maximum, one point each.
            const auto lowest = lilv_node_as_float (low), highest = lilv_node_as_float (high);
            ASSERT_EQ (labelAt.size(), (size_t) (highest - lowest) + 1) << id;
            float expected = lowest;
            for (const auto& [pointValue, text] : labelAt)
                EXPECT_EQ (pointValue, expected++) << id << " " << text;

            if (const auto found = choices.find (id); found != choices.end())
            {
                std::vector<std::string> texts;
                for (const auto& entry : labelAt)
                    texts.push_back (entry.second);
                EXPECT_EQ (texts, found->second) << id;
            }

            lilv_node_free (low);
            lilv_node_free (high);
            ++checked;
        }
        lilv_nodes_free (points);
    }
    lilv_nodes_free (parameters);

    // The two choices, bypass, gate, triplet and the 16 steps.
    EXPECT_EQ (checked, 21);
}

// The bundle's presets are the page's 50 (their values are checked through JUCE's hosting), each with a name a
// host can list; the plug-in's one program, which selects nothing, is none of them.
TEST (Lv2Turtle, ThePagesPresetsAreTheOnlyPresetsAndHaveNames)
{
    LoadedBundle lilv;
    ASSERT_NE (lilv.plugin, nullptr);

    LilvNodes* presets = lilv_plugin_get_related (lilv.plugin, lilv.uri (LV2_PRESETS__Preset));
    EXPECT_EQ (lilv_nodes_size (presets), 50u);

    int named = 0, namedDefault = 0;
    LILV_FOREACH (nodes, i, presets)
    {
        const LilvNode* preset = lilv_nodes_get (presets, i);
        lilv_world_load_resource (lilv.world, preset);
        if (LilvNode* name = lilv_world_get (lilv.world, preset, lilv.uri ("http://www.w3.org/2000/01/rdf-schema#label"), nullptr))
        {
            ++named;
            namedDefault += std::string (lilv_node_as_string (name)) == "Default" ? 1 : 0;
            lilv_node_free (name);
        }
    }
    EXPECT_EQ (named, 50);
    EXPECT_EQ (namedDefault, 0);
    lilv_nodes_free (presets);
}

namespace
{
// The jump schedule of JumpCases.h through a fresh instance, interleaved; `change` runs at the start of the
// block it is given: the events it writes go with that block, a preset it loads comes before it.
std::vector<float> renderJumpSchedule (const std::function<void (Lv2Host&, LV2_Atom_Forge*, int block)>& change)
{
    Lv2Host host;
    if (! host.isRunning())
    {
        ADD_FAILURE() << "the LV2 did not start";
        return {};
    }

    std::vector<float> rendered;
    rendered.reserve ((size_t) (2 * jumps::numBlocks * jumps::blockLength));

    for (int block = 0; block < jumps::numBlocks; ++block)
    {
        change (host, nullptr, block);
        const auto start = (int64_t) block * jumps::blockLength;
        host.run (jumps::blockLength, [start] (int c, int i) { return jumps::inputSample (c, start + i); },
                  [&] (LV2_Atom_Forge& f) { change (host, &f, block); });
        for (int i = 0; i < jumps::blockLength; ++i)
            for (int c = 0; c < 2; ++c)
                rendered.push_back (host.outputSample (c, i));
    }
    return rendered;
}
}

TEST (Lv2Jumps, EveryParameterJumpSoundsAsIfSetFromTheStart)
{
    const auto table = jumps::parameters();
    jumps::Largest largest;

    for (const auto& jump : jumps::jumpsOf (table))
    {
        const auto setAt = [&] (int when, float value)
        {
            return [&jump, when, value] (Lv2Host& host, LV2_Atom_Forge* f, int block)
            {
                if (f != nullptr && block == when)
                    host.setParameter (*f, jump.parameter->id, value);
            };
        };
        const auto from = setAt (0, jump.from), to = setAt (jumps::jumpBlock, jump.to);
        const auto jumped = renderJumpSchedule ([&] (Lv2Host& host, LV2_Atom_Forge* f, int block)
        {
            from (host, f, block);
            to (host, f, block);
        });
        const auto fromStart = renderJumpSchedule (setAt (0, jump.to));

        const auto difference = jumps::largestDifferenceOnceInputStarts (jumped, fromStart);
        EXPECT_LE (difference, jumps::tolerance) << jump.name();
        largest.offer (difference, jump.name());
    }
    std::printf ("[ LV2      ] largest difference after a parameter jump: %.3g (%s)\n", largest.difference,
                 largest.where.c_str());
}

TEST (Lv2Jumps, EveryPresetLoadedMidStreamSoundsAsIfLoadedFromTheStart)
{
    std::vector<std::string> names;
    {
        LoadedBundle lilv;
        ASSERT_NE (lilv.plugin, nullptr);
        LilvNodes* presets = lilv_plugin_get_related (lilv.plugin, lilv.uri (LV2_PRESETS__Preset));
        LILV_FOREACH (nodes, i, presets)
        {
            const LilvNode* preset = lilv_nodes_get (presets, i);
            lilv_world_load_resource (lilv.world, preset);
            if (LilvNode* label = lilv_world_get (lilv.world, preset, lilv.uri ("http://www.w3.org/2000/01/rdf-schema#label"), nullptr))
            {
                names.push_back (lilv_node_as_string (label));
                lilv_node_free (label);
            }
        }
        lilv_nodes_free (presets);
    }
    ASSERT_EQ (names.size(), 50u);

    jumps::Largest largest;

    for (const auto& name : names)
    {
        const auto loadAt = [&name] (int when)
        {
            return [&name, when] (Lv2Host& host, LV2_Atom_Forge* f, int block)
            {
                if (f == nullptr && block == when)
                {
                    EXPECT_TRUE (host.loadPreset (name)) << name;
                }
            };
        };
        const auto jumped = renderJumpSchedule (loadAt (jumps::jumpBlock));
        const auto fromStart = renderJumpSchedule (loadAt (0));

        const auto difference = jumps::largestDifferenceOnceInputStarts (jumped, fromStart);
        EXPECT_LE (difference, jumps::tolerance) << name;
        largest.offer (difference, name);
    }
    std::printf ("[ LV2      ] largest difference after a preset load: %.3g (%s)\n", largest.difference,
                 largest.where.c_str());
}

// A transport that starts inside a closed step: nothing comes through from its first sample, whether the
// plug-in ran stopped before (live, its own clock on an open step) or the start is the first block it hears
// (an export).
TEST (Lv2Host, AStartInsideAClosedStepLetsNothingThrough)
{
    constexpr double bpm = 124.0, startBeat = 0.55;   // the third sixteenth spans beats 0.5 to 0.75
    const int closedFrames = (int) ((0.75 - startBeat) * 60.0 / bpm * sampleRate);

    for (const bool ranStopped : { true, false })
    {
        Lv2Host host;
        ASSERT_TRUE (host.isRunning());

        // The gate alone, every step open but the third, the release at its default.
        const auto settings = [&] (LV2_Atom_Forge& f)
        {
            const std::pair<const char*, float> values[] = { { "mix", 0.0f }, { "depth", 1.0f }, { "swing", 0.0f },
                                                             { "chop", 3.0f }, { "gate", 1.0f }, { "triplet", 0.0f } };
            for (const auto& [id, value] : values)
                host.setParameter (f, id, value);
            for (int step = 0; step < 16; ++step)
                host.setParameter (f, "step" + std::to_string (step), step == 2 ? 0.0f : 1.0f);
        };

        // Stopped, its own clock then standing on the eighth step, open; or only handed the settings, as a host
        // restores a session before it exports.
        if (! ranStopped)
            host.run (0, 0.5f, settings);
        else
        {
            host.run (maxBlock, 0.5f, [&] (LV2_Atom_Forge& f)
            {
                settings (f);
                host.sendPosition (f, 0, 0.0f, 0, 0.0f, (float) bpm);
            });
            for (int block = 1; block < 40; ++block)
                host.run (maxBlock, 0.5f);
        }

        float peak = 0.0f;
        for (int frame = 0; frame + maxBlock <= closedFrames; frame += maxBlock)
        {
            const double beat = startBeat + frame * bpm / 60.0 / sampleRate;
            host.run (maxBlock, 0.5f, [&] (LV2_Atom_Forge& f)
            {
                host.sendPosition (f, frame, 1.0f, 0, (float) beat, (float) bpm);
            });
            for (int i = 0; i < maxBlock; ++i)
                peak = std::max (peak, std::abs (host.outputSample (0, i)));
        }

        std::printf ("[ LV2      ] transport started in a closed step (%s): peak %.4g\n",
                     ranStopped ? "live" : "export", peak);
        EXPECT_LE (peak, 1.0e-6f) << (ranStopped ? "live" : "export");
    }
}
