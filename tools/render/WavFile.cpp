/*
 * Turns a WAV file into float samples and writes float samples back out as a WAV. The read side
 * walks the chunks from the front: the format chunk becomes a SampleLayout, and reaching the data
 * chunk has that layout vetted and then used to size, read and decode the audio. The vetting must
 * come first, because the later steps divide by the frame size and pick a decoder without checking
 * either. Refusals while reading are thrown as a UsageError that names the file.
 */
#include "WavFile.h"
#include "FileKind.h"
#include "RenderOptions.h"
#include "dsp/TindrelEngine.h"

#include <cstring>
#include <optional>

// The reader is written here rather than taken from JUCE because JUCE's reader believes the header: a data
// chunk that claims more than the file holds is read as silence, and chunk lengths size its allocations.
namespace
{
constexpr int integerTag = 1;
constexpr int floatTag = 3;
constexpr int extensibleTag = 0xfffe;

// The format chunk's fields as found, not to be relied on until checkLayout has passed them.
struct SampleLayout
{
    int tag = 0;
    int channels = 0;
    juce::uint32 sampleRate = 0;
    int bytesPerFrame = 0;
    int bits = 0;
};

UsageError fault (const juce::File& file, const juce::String& why)
{
    return { file.getFullPathName() + " " + why };
}

bool readExactly (juce::InputStream& in, void* destination, int bytes)
{
    return in.read (destination, bytes) == bytes;
}

SampleLayout readFormatChunk (juce::InputStream& in, juce::uint32 size, const juce::File& file)
{
    if (size < 16)
        throw fault (file, "has a format chunk too short to describe its samples");

    // Zero-filled and capped at 40 bytes: a longer chunk cannot overrun the array, and the caller
    // seeks past the rest. The minimum is taken unsigned, since a size above 2147483647 cast to
    // int first would turn negative.
    juce::uint8 bytes[40] = {};
    if (! readExactly (in, bytes, (int) juce::jmin (size, (juce::uint32) sizeof (bytes))))
        throw fault (file, "is truncated inside its format chunk");

    SampleLayout layout;
    layout.tag = juce::ByteOrder::littleEndianShort (bytes);
    layout.channels = juce::ByteOrder::littleEndianShort (bytes + 2);
    layout.sampleRate = juce::ByteOrder::littleEndianInt (bytes + 4);
    layout.bytesPerFrame = juce::ByteOrder::littleEndianShort (bytes + 12);
    layout.bits = juce::ByteOrder::littleEndianShort (bytes + 14);

    if (layout.tag == extensibleTag)
    {
        // The sub-format is a GUID whose first two bytes are the plain format tag; integer and float
        // share the remaining fourteen.
        static constexpr juce::uint8 commonTail[14] = { 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                        0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
        // The sub-format fills bytes 24 to 39, so a chunk shorter than 40 cannot hold one. An
        // unrecognised one keeps the extensible tag, which checkLayout then refuses.
        const bool known = size >= 40 && std::memcmp (bytes + 26, commonTail, sizeof (commonTail)) == 0;
        layout.tag = known ? juce::ByteOrder::littleEndianShort (bytes + 24) : extensibleTag;
    }

    return layout;
}

void checkLayout (const SampleLayout& layout, const juce::File& file)
{
    if (layout.channels < 1 || layout.channels > 2)
        throw fault (file, "has " + juce::String (layout.channels) + " channels; mono or stereo expected");

    const bool readable = (layout.tag == integerTag && (layout.bits == 8 || layout.bits == 16 || layout.bits == 24 || layout.bits == 32))
                       || (layout.tag == floatTag && (layout.bits == 32 || layout.bits == 64));
    if (! readable)
    {
        const auto kind = layout.tag == integerTag ? juce::String ("integer")
                        : layout.tag == floatTag   ? juce::String ("float")
                                                   : "format 0x" + juce::String::toHexString (layout.tag);
        throw fault (file, "holds " + kind + " samples of " + juce::String (layout.bits) + " bits, which are not supported "
                           "(integer samples of 8, 16, 24 or 32 bits and float samples of 32 or 64 bits are)");
    }

    // Stereo at 24 bits must give 2 * 24 / 8 = 6 bytes per frame; samples padded to four bytes
    // each would give 8 and are refused. Past this point the frame size is at least 1.
    if (layout.bytesPerFrame != layout.channels * layout.bits / 8)
        throw fault (file, "has a format chunk that contradicts itself: " + juce::String (layout.bytesPerFrame)
                           + " bytes per frame for " + juce::String (layout.channels) + " channels of "
                           + juce::String (layout.bits) + " bits");

    using Engine = yw::TindrelEngine;
    if (layout.sampleRate < Engine::lowestSampleRate || layout.sampleRate > Engine::highestSampleRate)
        throw fault (file, "has a sample rate of " + juce::String (layout.sampleRate) + " Hz; the effect runs at "
                           + juce::String (Engine::lowestSampleRate) + " to " + juce::String (Engine::highestSampleRate) + " Hz");
}

// Selects by bit depth alone, relying on checkLayout to have admitted just the supported pairs: 32
// bits is the one depth shared by integers and floats, and the default case is a 64-bit float.
float decodeSample (const juce::uint8* bytes, const SampleLayout& layout)
{
    switch (layout.bits)
    {
        // Eight-bit WAV samples are unsigned with silence at 128, so 0 becomes -1.0 and 255
        // becomes 127 / 128.
        case 8:  return (float) (bytes[0] - 128) / 128.0f;
        // The cast to int16 restores the sign: 0x8000 is -32768 and gives -1.0, where the unsigned
        // value would give +1.0.
        case 16: return (float) (juce::int16) juce::ByteOrder::littleEndianShort (bytes) / 32768.0f;
        case 24: return (float) juce::ByteOrder::littleEndian24Bit (bytes) / 8388608.0f;
        case 32:
        {
            const auto word = juce::ByteOrder::littleEndianInt (bytes);
            if (layout.tag == integerTag)
                return (float) ((double) (juce::int32) word / 2147483648.0);
            float value;
            std::memcpy (&value, &word, sizeof (value));
            return value;
        }
        default:
        {
            const auto word = juce::ByteOrder::littleEndianInt64 (bytes);
            double value;
            std::memcpy (&value, &word, sizeof (value));
            return (float) value;
        }
    }
}

WavAudio readData (juce::InputStream& in, juce::uint32 claimedBytes, const SampleLayout& layout, const juce::File& file)
{
    const auto heldBytes = in.getTotalLength() - in.getPosition();
    if ((juce::int64) claimedBytes > heldBytes)
        throw fault (file, "is truncated: its header claims " + juce::String (claimedBytes / (juce::uint32) layout.bytesPerFrame)
                           + " frames, the file holds " + juce::String (heldBytes / layout.bytesPerFrame));

    // Rounds down, so a trailing partial frame is dropped: 10 bytes at 4 per frame are 2 frames,
    // and 3 bytes count as no audio.
    const auto frames = (juce::int64) claimedBytes / layout.bytesPerFrame;
    if (frames == 0)
        throw fault (file, "holds no audio");
    // Has to precede setSize: it bounds the allocation and keeps the frame count within int for
    // the casts below.
    if (frames > longestInput)
        throw fault (file, "is too long: " + juce::String (frames) + " frames, at most " + juce::String (longestInput) + " are read");

    WavAudio audio;
    audio.sampleRate = layout.sampleRate;
    audio.samples.setSize (layout.channels, (int) frames);

    constexpr int framesPerRead = 4096;
    std::vector<juce::uint8> raw ((size_t) (framesPerRead * layout.bytesPerFrame));
    const int bytesPerSample = layout.bits / 8;

    for (int start = 0; start < (int) frames; start += framesPerRead)
    {
        const int count = juce::jmin (framesPerRead, (int) frames - start);
        if (! readExactly (in, raw.data(), count * layout.bytesPerFrame))
            throw fault (file, "could not be read to its end");

        for (int c = 0; c < layout.channels; ++c)
        {
            auto* destination = audio.samples.getWritePointer (c, start);
            for (int i = 0; i < count; ++i)
            {
                // Channels are interleaved in the file and separate in the buffer: for 16-bit
                // stereo, frame 3 of the second channel starts at byte 3 * 4 + 1 * 2 = 14.
                destination[i] = decodeSample (raw.data() + i * layout.bytesPerFrame + c * bytesPerSample, layout);
                if (! std::isfinite (destination[i]))
                    throw fault (file, "holds samples that are not finite numbers");
            }
        }
    }

    return audio;
}
}

WavAudio readWavFile (const juce::File& file)
{
    switch (kindOf (file))
    {
        case FileKind::missing: throw UsageError { "cannot read " + file.getFullPathName() + ": no such file" };
        case FileKind::folder:  throw UsageError { "cannot read " + file.getFullPathName() + ": it is a folder" };
        case FileKind::special: throw UsageError { "cannot read " + file.getFullPathName() + ": it is not a regular file" };
        case FileKind::regular: break;
    }

    juce::FileInputStream in (file);
    if (in.failedToOpen())
        throw UsageError { "cannot read " + file.getFullPathName() + ": " + in.getStatus().getErrorMessage() };

    char riff[12];
    if (! readExactly (in, riff, sizeof (riff)) || std::memcmp (riff, "RIFF", 4) != 0 || std::memcmp (riff + 8, "WAVE", 4) != 0)
        throw fault (file, "is not a WAV file");

    // Empty until a format chunk has been read, which is how the loop detects a missing, late or
    // repeated one.
    std::optional<SampleLayout> layout;

    for (;;)
    {
        juce::uint8 header[8];
        if (! readExactly (in, header, sizeof (header)))
            throw fault (file, layout ? "has no data chunk" : "has no format chunk");

        const auto size = juce::ByteOrder::littleEndianInt (header + 4);
        const auto start = in.getPosition();

        if (std::memcmp (header, "data", 4) == 0)
        {
            if (! layout)
                throw fault (file, "has its data before its format chunk");
            checkLayout (*layout, file);
            return readData (in, size, *layout, file);
        }

        // Readers differ on which of two format chunks counts, so a file holding two is not read either way.
        if (std::memcmp (header, "fmt ", 4) == 0)
        {
            if (layout)
                throw fault (file, "has two format chunks");
            layout = readFormatChunk (in, size, file);
        }

        // Chunks are padded to an even length.
        const auto next = start + (juce::int64) size + (size & 1);
        if (next > in.getTotalLength())
            throw fault (file, "is truncated: a chunk runs past the end of the file");
        // An absolute seek, because readFormatChunk may have consumed less than the whole chunk.
        // Each pass advances by at least the 8 header bytes, so the loop ends.
        in.setPosition (next);
    }
}

bool writeWav (std::unique_ptr<juce::OutputStream> stream, const juce::AudioBuffer<float>& audio,
               double sampleRate, OutputFormat format)
{
    // JUCE writes 32-bit WAVs as floats.
    const int bits = format == OutputFormat::int16 ? 16 : format == OutputFormat::int24 ? 24 : 32;

    juce::WavAudioFormat wav;
    // createWriterFor takes the raw pointer but leaves ownership with the caller when it returns
    // null, so the unique_ptr is released just after that check; releasing it earlier would leak
    // the stream on failure.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, (unsigned) audio.getNumChannels(), bits, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release();  // now owned by the writer, which flushes it when it goes
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

// The comparison is strict, so exactly 1.0 or -1.0 is not counted. Channels count separately: a
// stereo frame beyond full scale on both sides adds 2.
juce::int64 countClippedSamples (const juce::AudioBuffer<float>& audio)
{
    juce::int64 clipped = 0;
    for (int c = 0; c < audio.getNumChannels(); ++c)
    {
        const auto* samples = audio.getReadPointer (c);
        for (int i = 0; i < audio.getNumSamples(); ++i)
            clipped += std::abs (samples[i]) > 1.0f ? 1 : 0;
    }
    return clipped;
}
