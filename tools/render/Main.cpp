// Renders a WAV file through the plug-in's processor, as a host would, with a simulated transport.

#include "PluginProcessor.h"
#include "RenderOptions.h"
#include "WaveformPlot.h"

#include <iostream>

namespace
{
struct SimulatedTransport : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override { return info; }
    PositionInfo info;
};

juce::AudioBuffer<float> readWav (const juce::File& file, double& sampleRate)
{
    if (! file.existsAsFile())
        throw UsageError { "cannot read " + file.getFullPathName() + ": no such file" };

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr)
        throw UsageError { file.getFullPathName() + " is not a readable WAV file" };
    if (reader->numChannels < 1 || reader->numChannels > 2)
        throw UsageError { file.getFullPathName() + " has " + juce::String (reader->numChannels) + " channels; mono or stereo expected" };

    juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    sampleRate = reader->sampleRate;
    return audio;
}

// Writes next to the target and renames, so a failed run leaves no partial file behind.
// The writer gets the stream and may take it over.
void writeAtomically (const juce::File& target, const std::function<bool (std::unique_ptr<juce::OutputStream>)>& write)
{
    const juce::TemporaryFile temporary (target);
    std::unique_ptr<juce::OutputStream> stream = temporary.getFile().createOutputStream();

    if (stream == nullptr || ! write (std::move (stream)) || ! temporary.overwriteTargetFileWithTemporary())
        throw UsageError { "cannot write " + target.getFullPathName() };
}

bool writeBytes (std::unique_ptr<juce::OutputStream> stream, const juce::MemoryBlock& bytes)
{
    return stream->write (bytes.getData(), bytes.getSize());
}

void writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate)
{
    writeAtomically (file, [&] (std::unique_ptr<juce::OutputStream> stream)
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (stream.get(), sampleRate, (unsigned) audio.getNumChannels(), 24, {}, 0));
        if (writer == nullptr)
            return false;
        stream.release();  // now owned by the writer, which flushes it when it goes
        return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    });
}

void listParameters()
{
    YWTindrelProcessor processor;
    const auto& list = processor.getParameters();
    for (int i = 0; i < list.size(); ++i)
        std::cout << describeParameter (i, *dynamic_cast<juce::RangedAudioParameter*> (list[i])) << "\n";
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

StepGrid gridFor (YWTindrelProcessor& processor, const RenderOptions& options, double sampleRate)
{
    static constexpr double stepBeats[] = { 0.0, 1.0, 0.5, 0.25, 0.125 };
    auto value = [&] (const char* id) { return processor.parameters.getRawParameterValue (id)->load(); };

    StepGrid grid;
    grid.sampleRate = sampleRate;
    grid.bpm = options.bpm;
    grid.startBeat = options.startBeat;
    const auto rate = juce::jlimit (0, 4, juce::roundToInt (value ("chop")));
    grid.stepBeats = stepBeats[rate] * (value ("triplet") > 0.5f ? 2.0 / 3.0 : 1.0);
    for (int i = 0; i < 16; ++i)
        grid.steps[(size_t) i] = value (yw::params::stepId (i).toRawUTF8()) > 0.5f || value ("gate") < 0.5f;
    return grid;
}

int render (const RenderOptions& options)
{
    double sampleRate = 0.0;
    auto audio = readWav (options.input, sampleRate);
    const auto input = audio;
    const int channels = audio.getNumChannels();

    YWTindrelProcessor processor;

    if (options.stateToLoad != juce::File())
    {
        juce::MemoryBlock state;
        if (! options.stateToLoad.loadFileAsData (state))
            throw UsageError { "cannot read state file " + options.stateToLoad.getFullPathName() };
        processor.setStateInformation (state.getData(), (int) state.getSize());
    }

    applySettings (processor, options.settings);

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

    float peak = 0.0f;
    double sumOfSquares = 0.0;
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

    const auto seconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;

    for (int c = 0; c < channels; ++c)
    {
        peak = juce::jmax (peak, audio.getMagnitude (c, 0, audio.getNumSamples()));
        const auto* samples = audio.getReadPointer (c);
        for (int i = 0; i < audio.getNumSamples(); ++i)
            sumOfSquares += (double) samples[i] * samples[i];
    }

    writeWav (options.output, audio, sampleRate);

    if (options.stateToSave != juce::File())
    {
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        writeAtomically (options.stateToSave, [&] (auto stream) { return writeBytes (std::move (stream), state); });
    }

    if (options.plot != juce::File())
    {
        const auto image = plotBeforeAndAfter (input, audio, gridFor (processor, options, sampleRate));
        juce::MemoryOutputStream png;
        juce::PNGImageFormat().writeImageToStream (image, png);
        writeAtomically (options.plot, [&] (auto stream) { return writeBytes (std::move (stream), png.getMemoryBlock()); });
    }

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

    try
    {
        const auto options = parseRenderOptions (juce::StringArray (argv + 1, argc - 1));

        if (options.listParameters)
        {
            listParameters();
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
