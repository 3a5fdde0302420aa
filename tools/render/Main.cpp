// Renders a WAV file through the plug-in's processor, as a host would, with a simulated transport.

#include "PluginProcessor.h"
#include "Presets.h"
#include "RenderOptions.h"
#include "WaveformPlot.h"
#include "model/ControlCurves.h"
#include "model/ParameterDocument.h"

#include "FileKind.h"

#include <climits>
#include <csignal>
#include <cstring>
#include <iostream>
#include <unistd.h>

namespace
{
struct SimulatedTransport : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override { return info; }
    PositionInfo info;
};

// The temporary files being written, for the handler of a stopping signal to remove: kept in storage fixed
// before the handler can run, as it may only read memory and make system calls.
constexpr int maxPendingOutputs = 3;
char temporaryPaths[maxPendingOutputs][PATH_MAX];
volatile std::sig_atomic_t temporaryCount = 0;

void removeTemporaryFilesAndStop (int signalNumber)
{
    for (int i = 0; i < temporaryCount; ++i)
        ::unlink (temporaryPaths[i]);

    // Ends the way the signal would have ended the tool, so the shell sees it.
    ::signal (signalNumber, SIG_DFL);
    ::raise (signalNumber);
}

// Signals that the user's shell or session sends to stop the tool; one set to be ignored (as for a job run
// with nohup) stays ignored.
void removeTemporaryFilesWhenStopped()
{
    for (const auto signalNumber : { SIGINT, SIGTERM, SIGHUP })
    {
        struct sigaction previous {};
        ::sigaction (signalNumber, nullptr, &previous);
        if (previous.sa_handler == SIG_IGN)
            continue;

        struct sigaction action {};
        action.sa_handler = removeTemporaryFilesAndStop;
        sigemptyset (&action.sa_mask);
        ::sigaction (signalNumber, &action, nullptr);
    }
}

// Every output is written next to its destination first; the destinations are replaced only once all were
// written, so a failed or stopped run leaves nothing behind.
struct PendingOutput
{
    juce::File target;       // as the user named it
    juce::File destination;  // the regular file that is written: the target, or the file a link at it names
    std::function<bool (std::unique_ptr<juce::OutputStream>)> write;
};

void writeAll (const std::vector<PendingOutput>& outputs)
{
    jassert (outputs.size() <= (size_t) maxPendingOutputs);
    std::vector<std::unique_ptr<juce::TemporaryFile>> written;

    for (const auto& output : outputs)
    {
        written.push_back (std::make_unique<juce::TemporaryFile> (output.destination));
        const auto path = written.back()->getFile().getFullPathName();
        if ((size_t) path.getNumBytesAsUTF8() >= sizeof (temporaryPaths[0]))
            throw UsageError { "cannot write " + output.target.getFullPathName() + ": its path is too long" };

        // Registered before the file exists, so no moment leaves it unknown to the handler.
        std::memcpy (temporaryPaths[temporaryCount], path.toRawUTF8(), path.getNumBytesAsUTF8() + 1);
        temporaryCount = temporaryCount + 1;

        std::unique_ptr<juce::OutputStream> stream = written.back()->getFile().createOutputStream();
        if (stream == nullptr || ! output.write (std::move (stream)))
            throw UsageError { "cannot write " + output.target.getFullPathName() };
    }

    for (size_t i = 0; i < outputs.size(); ++i)
        if (! written[i]->overwriteTargetFileWithTemporary())
            throw UsageError { "cannot write " + outputs[i].target.getFullPathName() };
}

// What tells one file from another however its path is written (through links, "..", hard links): the
// device and inode of a file that exists, or of its folder with its name for one still to be made.
struct FileIdentity
{
    dev_t device;
    ino_t inode;
    juce::String nameInFolder;

    bool operator== (const FileIdentity& other) const
    {
        return device == other.device && inode == other.inode && nameInFolder == other.nameInFolder;
    }
};

std::optional<FileIdentity> identityOf (const juce::File& file)
{
    struct stat info;
    if (::stat (file.getFullPathName().toRawUTF8(), &info) == 0)
        return FileIdentity { info.st_dev, info.st_ino, {} };
    if (::stat (file.getParentDirectory().getFullPathName().toRawUTF8(), &info) == 0)
        return FileIdentity { info.st_dev, info.st_ino, file.getFileName() };
    return {};
}

bool sameFile (const juce::File& a, const juce::File& b)
{
    const auto first = identityOf (a);
    return first && first == identityOf (b);
}

// Where an output named `target` is written: the target itself, or the regular file a link there names.
// Anything else is refused, never replaced: a device or a pipe the user named would lose what it stands
// for, and a link to nothing would be replaced by a file where the user expects it to lead.
juce::File destinationOf (const juce::File& target)
{
    const auto where = "cannot write " + target.getFullPathName() + ": ";
    auto destination = target;

    if (target.isSymbolicLink())
    {
        char resolved[PATH_MAX];
        if (::realpath (target.getFullPathName().toRawUTF8(), resolved) == nullptr)
            throw UsageError { where + "it is a link to nothing" };
        destination = juce::File (juce::String::fromUTF8 (resolved));
    }

    switch (kindOf (destination))
    {
        case FileKind::folder:  throw UsageError { where + "it is a folder" };
        case FileKind::special: throw UsageError { where + "it is not a regular file" };
        case FileKind::missing:
        case FileKind::regular: break;
    }

    if (! destination.getParentDirectory().isDirectory())
        throw UsageError { where + "no such folder " + destination.getParentDirectory().getFullPathName() };

    return destination;
}

// The outputs' destinations (the WAV, then the state and the plot when asked for), checked before any audio
// is read, so a long render is not lost to a typing error in an output path.
std::vector<juce::File> checkOutputPaths (const RenderOptions& options)
{
    juce::Array<juce::File> targets { options.output };
    for (const auto& optional : { options.stateToSave, options.plot })
        if (optional != juce::File())
            targets.add (optional);

    std::vector<juce::File> destinations;

    for (int i = 0; i < targets.size(); ++i)
    {
        const auto& target = targets.getReference (i);
        const auto where = "cannot write " + target.getFullPathName() + ": ";
        destinations.push_back (destinationOf (target));

        if (target == options.input || sameFile (destinations.back(), options.input))
            throw UsageError { where + "it is the input file" };
        for (int j = 0; j < i; ++j)
            if (target == targets[j] || sameFile (destinations.back(), destinations[(size_t) j]))
                throw UsageError { where + "it is named twice among the outputs" };
    }

    return destinations;
}

bool writeBytes (std::unique_ptr<juce::OutputStream> stream, const juce::MemoryBlock& bytes)
{
    return stream->write (bytes.getData(), bytes.getSize());
}

void listParameters()
{
    for (std::size_t i = 0; i < yw::params::numParameters; ++i)
        std::cout << yw::params::parameterRecord (i) << "\n";
}

void listPresets()
{
    for (const auto& preset : allPresets())
        std::cout << preset.name << "\t" << preset.level << "\n";
}

void applySettings (YWTindrelProcessor& processor, const juce::StringPairArray& settings)
{
    for (const auto& id : settings.getAllKeys())
    {
        auto* parameter = processor.parameters.getParameter (id);
        if (parameter == nullptr)
            throw UsageError { "unknown parameter id '" + id + "' (see --list-params)" };
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (parseParameterValue (*parameter, settings[id])));
    }
}

void loadState (YWTindrelProcessor& processor, const juce::File& file)
{
    const auto path = file.getFullPathName();
    switch (kindOf (file))
    {
        case FileKind::missing: throw UsageError { "cannot read state file " + path + ": no such file" };
        case FileKind::folder:  throw UsageError { "cannot read state file " + path + ": it is a folder" };
        case FileKind::special: throw UsageError { "cannot read state file " + path + ": it is not a regular file" };
        case FileKind::regular: break;
    }

    // A saved state is a few kilobytes; anything far larger is not one. The read stops just past the limit,
    // also when the file grows while it is read.
    constexpr size_t largestState = 1 << 20;
    juce::FileInputStream in (file);
    juce::MemoryBlock block;
    if (in.failedToOpen())
        throw UsageError { "cannot read state file " + path + ": " + in.getStatus().getErrorMessage() };
    if (in.readIntoMemoryBlock (block, (ssize_t) largestState + 1) > largestState)
        throw UsageError { "state file " + path + " is not a saved state (it is larger than 1 MB)" };

    if (! processor.restoreState (block.getData(), (int) block.getSize()))
        throw UsageError { "state file " + path + " was not accepted: it is not a saved state of this plug-in" };
}

// What the plot says it shows: the preset (or the defaults), whether values were changed, and the tempo.
juce::String describeSettings (const Preset* preset, const RenderOptions& options)
{
    auto text = preset != nullptr ? "Preset \"" + preset->name + "\"" : juce::String ("Default settings");
    juce::StringArray changes;
    for (const auto& id : options.settings.getAllKeys())
        changes.add (id + "=" + options.settings[id]);
    if (! changes.isEmpty())
        text << " with " << changes.joinIntoString (", ");
    return text + ", " + juce::String (options.bpm) + " bpm";
}

StepGrid gridFor (YWTindrelProcessor& processor, const RenderOptions& options, double sampleRate)
{
    namespace ids = yw::params::ids;
    auto value = [&] (const juce::String& id) { return processor.parameters.getRawParameterValue (id)->load(); };

    StepGrid grid;
    grid.sampleRate = sampleRate;
    grid.bpm = options.bpm;
    grid.startBeat = options.startBeat;
    // While the chop is off the gate stays open: no grid.
    const auto rate = juce::roundToInt (value (ids::chop));
    grid.stepBeats = rate == 0 ? 0.0 : yw::curves::stepBeats (rate, value (ids::triplet) > 0.5f);
    grid.swing = value (ids::swing);
    for (int i = 0; i < yw::params::numSteps; ++i)
        grid.steps[(size_t) i] = value (yw::params::stepId (i)) > 0.5f || value (ids::gate) < 0.5f;
    return grid;
}

// Runs `audio` through the processor in place, block by block, as a host would with the simulated transport;
// returns the seconds it took.
double renderInPlace (YWTindrelProcessor& processor, juce::AudioBuffer<float>& audio, double sampleRate, const RenderOptions& options)
{
    const int channels = audio.getNumChannels();
    const auto layout = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    processor.setPlayConfigDetails (channels, channels, sampleRate, options.blockSize);
    juce::AudioProcessor::BusesLayout buses;
    buses.inputBuses.add (layout);
    buses.outputBuses.add (layout);
    processor.setBusesLayout (buses);

    SimulatedTransport transport;
    transport.info.setBpm (options.bpm);
    transport.info.setIsPlaying (options.playing);
    transport.info.setTimeSignature (juce::AudioPlayHead::TimeSignature {});
    processor.setPlayHead (&transport);
    processor.prepareToPlay (sampleRate, options.blockSize);

    juce::MidiBuffer midi;
    const auto started = juce::Time::getMillisecondCounterHiRes();

    for (int start = 0; start < audio.getNumSamples(); start += options.blockSize)
    {
        const int length = juce::jmin (options.blockSize, audio.getNumSamples() - start);
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), channels, start, length);

        const auto samplesDone = (juce::int64) start;
        transport.info.setTimeInSamples (samplesDone);
        transport.info.setTimeInSeconds ((double) samplesDone / sampleRate);
        if (options.playing)
            transport.info.setPpqPosition (options.startBeat + (double) samplesDone / sampleRate * options.bpm / 60.0);
        else
            transport.info.setPpqPosition ({});

        processor.processBlock (block, midi);
    }

    processor.setPlayHead (nullptr);
    return (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
}

int render (const RenderOptions& options)
{
    const auto destinations = checkOutputPaths (options);
    const auto* preset = options.preset.isNotEmpty() ? &findPreset (options.preset) : nullptr;

    auto wav = readWavFile (options.input);
    auto& audio = wav.samples;
    const auto sampleRate = wav.sampleRate;
    const auto input = options.plot != juce::File() ? audio : juce::AudioBuffer<float>();
    const int channels = audio.getNumChannels();

    // The settings asked for, in the order a user would set them: saved state, preset, single values.
    const auto configure = [&] (YWTindrelProcessor& processor)
    {
        if (options.stateToLoad != juce::File())
            loadState (processor, options.stateToLoad);
        if (preset != nullptr)
            applyPreset (processor, *preset);
        applySettings (processor, options.settings);
    };

    YWTindrelProcessor processor;
    configure (processor);
    const auto seconds = renderInPlace (processor, audio, sampleRate, options);

    float peak = 0.0f;
    double sumOfSquares = 0.0;

    for (int c = 0; c < channels; ++c)
    {
        peak = juce::jmax (peak, audio.getMagnitude (c, 0, audio.getNumSamples()));
        const auto* samples = audio.getReadPointer (c);
        for (int i = 0; i < audio.getNumSamples(); ++i)
            sumOfSquares += (double) samples[i] * samples[i];
    }

    std::vector<PendingOutput> outputs;
    auto destination = destinations.begin();
    outputs.push_back ({ options.output, *destination++,
                         [&] (auto stream) { return writeWav (std::move (stream), audio, sampleRate, options.format); } });

    juce::MemoryBlock state;
    if (options.stateToSave != juce::File())
    {
        processor.getStateInformation (state);
        outputs.push_back ({ options.stateToSave, *destination++, [&] (auto stream) { return writeBytes (std::move (stream), state); } });
    }

    juce::MemoryOutputStream png;
    if (options.plot != juce::File())
    {
        // The picture shows the chop apart from the delay and reverb tails: the same input through the same
        // settings with the effect path left out of the mix.
        YWTindrelProcessor gateOnly;
        configure (gateOnly);
        gateOnly.parameters.getParameter (yw::params::ids::mix)->setValueNotifyingHost (0.0f);
        auto gateAlone = input;
        renderInPlace (gateOnly, gateAlone, sampleRate, options);

        const auto image = plotRender (input, gateAlone, audio, gridFor (processor, options, sampleRate),
                                       describeSettings (preset, options));
        juce::PNGImageFormat().writeImageToStream (image, png);
        outputs.push_back ({ options.plot, *destination++, [&] (auto stream) { return writeBytes (std::move (stream), png.getMemoryBlock()); } });
    }

    writeAll (outputs);

    if (const auto clipped = options.format == OutputFormat::float32 ? 0 : countClippedSamples (audio); clipped > 0)
        std::cerr << "tindrel-render: " << clipped << " samples beyond full scale were clipped in "
                  << options.output.getFileName() << " (--bits 32f keeps them)\n";

    const auto duration = audio.getNumSamples() / sampleRate;
    const auto rms = std::sqrt (sumOfSquares / juce::jmax (1, audio.getNumSamples() * channels));
    std::cout << "rendered " << options.output.getFileName() << ": " << juce::String (duration, 2) << " s, "
              << sampleRate << " Hz, " << channels << (channels == 1 ? " channel" : " channels")
              << ", peak " << juce::String (juce::Decibels::gainToDecibels (peak, -120.0f), 1) << " dBFS"
              << ", RMS " << juce::String (juce::Decibels::gainToDecibels ((float) rms, -120.0f), 1) << " dBFS"
              << ", " << juce::String (duration / juce::jmax (seconds, 1.0e-9), 0) << "x realtime\n";
    return 0;
}
}

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juce;
    removeTemporaryFilesWhenStopped();

    try
    {
        juce::StringArray args;
        for (int i = 1; i < argc; ++i)
            args.add (juce::String::fromUTF8 (argv[i]));
        const auto options = parseRenderOptions (args);

        if (options.listParameters)
        {
            listParameters();
            return 0;
        }

        if (options.listPresets)
        {
            listPresets();
            return 0;
        }

        return render (options);
    }
    catch (const UsageError& error)
    {
        std::cerr << "tindrel-render: " << error.message << "\n";
        return 2;
    }
}
