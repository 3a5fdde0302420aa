/*
 * Feeds damaged state blocks to one running YWTindrelProcessor and checks what is left after each.
 * A Mutator holds a valid saved block and returns a changed copy per call; the test saves before
 * and after giving it to setStateInformation, and acceptedByTheReader decides whether the state
 * had to stay as it was. A change is restored into a second processor and compared, and a block of
 * audio is run last. The first processor is carried from block to block, so a failure can depend
 * on earlier blocks as well as on the saved file.
 */
#include "PluginProcessor.h"
#include "SessionState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

// Damaged, hostile and odd state blocks, made from a valid one by a seeded generator. For each: nothing
// crashes, every parameter holds a finite value in its range, a block that is refused changes nothing, an
// accepted one saves a block that restores to the same bytes, and the audio that follows is finite.
// YW_STATE_FUZZ_SEED and YW_STATE_FUZZ_BLOCKS change the first stream's seed and the count of all streams; a failing
// block is saved.
namespace
{
using Bytes = std::string;

juce::MemoryBlock save (YWTindrelProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

// A block is four bytes of magic, four of length, the text and a closing zero byte that the length
// does not count. validText takes the same layout apart, so the two must change together.
Bytes wrap (const Bytes& text, juce::int32 lengthField)
{
    Bytes block (8, '\0');
    const juce::uint32 magic = 0x21324356;
    std::memcpy (block.data(), &magic, 4);
    std::memcpy (block.data() + 4, &lengthField, 4);
    return block + text + '\0';
}

Bytes wrap (const Bytes& text) { return wrap (text, (juce::int32) text.size()); }

class Mutator
{
public:
    // validBlock must be a whole saved block with at least one PARAM element that has a value: the
    // methods below search for these and cut at fixed offsets.
    Mutator (juce::uint64 seed, Bytes validBlock) : random (seed), valid (std::move (validBlock)) {}

    // Cases 0 to 4 damage the block as bytes, header included. Cases 5 to 11 change the text and
    // wrap it again with a matching length, so the damage gets past the header to the XML. The
    // last case combines changes and then flips bits. A further case needs a higher count in pick
    // as well.
    Bytes next()
    {
        switch (pick (13))
        {
            case 0:  return randomBytes();
            case 1:  return valid.substr (0, pick (valid.size() + 1));
            case 2:  return flipBits (valid);
            case 3:  return insert (valid, pick (2) == 0 ? valid : randomText (1 + pick (40)));
            case 4:  return withLengthField (valid);
            case 5:  return wrap (withRoot (validText()));
            case 6:  return wrap (shuffleChildren (validText()));
            case 7:  return wrap (withValue (validText()));
            case 8:  return wrap (withLongAttribute (validText()));
            case 9:  return wrap (nested (validText()));
            case 10: return wrap (withOddMarkup (validText()));
            case 11: return wrap (endingInAnUnfinishedReference (validText()));
            default: return flipBits (wrap (withValue (shuffleChildren (validText()))));
        }
    }

private:
    // Gives 0 to count - 1; a count of 0 is caught first because count - 1 would wrap round to the
    // largest size_t. Adding or reordering calls changes the blocks that follow for a given seed.
    size_t pick (size_t count) { return count == 0 ? 0 : std::uniform_int_distribution<size_t> (0, count - 1) (random); }
    char randomByte() { return (char) pick (256); }

    Bytes validText() const { return valid.substr (8, valid.size() - 9); }

    // The text can end up to four bytes longer than asked, as a five-letter piece such as PARAM
    // may be added when one byte is still wanted. A quarter of the picks are random bytes instead
    // of pieces.
    Bytes randomText (size_t length)
    {
        static const Bytes pieces[] = { "<", ">", "/", "\"", "'", "=", " ", "&", ";", "#", "\xc3", "\xa9", "\xf0",
                                        "\x80", "\xff", "PARAM", "id", "value", "mix", "nan", "-", "1", "e", "9" };
        Bytes text;
        while (text.size() < length)
            text += pick (4) == 0 ? Bytes (1, randomByte()) : pieces[pick (std::size (pieces))];
        return text;
    }

    Bytes randomBytes()
    {
        Bytes bytes;
        const auto length = pick (80);
        for (size_t i = 0; i < length; ++i)
            bytes += randomByte();
        return pick (2) == 0 ? valid.substr (0, 8) + bytes : bytes;
    }

    Bytes flipBits (Bytes bytes)
    {
        for (auto flips = 1 + pick (8); flips > 0 && ! bytes.empty(); --flips)
            bytes[pick (bytes.size())] ^= (char) (1 << pick (8));
        return bytes;
    }

    Bytes insert (Bytes bytes, const Bytes& piece)
    {
        return bytes.insert (pick (bytes.size() + 1), piece);
    }

    // Overwrites bytes 4 to 7, so the block must have at least 8. A third of the lengths are
    // random, the rest fixed ones such as 0, -1 and the largest and smallest 32-bit numbers.
    Bytes withLengthField (Bytes bytes)
    {
        static const juce::int32 lengths[] = { 0, -1, 1, 0x7fffffff, (juce::int32) 0x80000000, 100000000 };
        auto length = pick (3) == 0 ? (juce::int32) random() : lengths[pick (std::size (lengths))];
        std::memcpy (bytes.data() + 4, &length, 4);
        return bytes;
    }

    // The first two roots differ from the real one in case alone and still count as accepted,
    // since acceptedByTheReader ignores case. The others make a block that must be refused.
    Bytes withRoot (Bytes text)
    {
        static const Bytes roots[] = { "ywtindrel", "YWTINDREL", "Other", "YWTindrel2", "PARAM", "YW", "x" };
        const auto root = roots[pick (std::size (roots))];
        auto replaceAll = [&] (const Bytes& from, const Bytes& to)
        {
            for (auto at = text.find (from); at != Bytes::npos; at = text.find (from, at + to.size()))
                text.replace (at, from.size(), to);
        };
        replaceAll ("<YWTindrel>", "<" + root + ">");
        replaceAll ("</YWTindrel>", "</" + root + ">");
        return text;
    }

    // The children of the saved text, each "<PARAM .../>".
    static std::vector<Bytes> children (const Bytes& text, Bytes& head, Bytes& tail)
    {
        std::vector<Bytes> result;
        auto start = text.find ("<PARAM");
        head = text.substr (0, start);
        while (start != Bytes::npos)
        {
            const auto end = text.find ("/>", start) + 2;
            result.push_back (text.substr (start, end - start));
            start = text.find ("<PARAM", end);
            // The tail is set once the last child has been cut; without children it stays empty
            // and head is the whole text. Whatever stood between two children is lost.
            if (start == Bytes::npos)
                tail = text.substr (end);
        }
        return result;
    }

    Bytes shuffleChildren (const Bytes& text)
    {
        Bytes head, tail;
        auto list = children (text, head, tail);
        // One to six times a child is dropped, doubled or swapped, so parameters can be missing,
        // repeated or out of order. Drops can empty the list, hence the second condition.
        for (auto changes = 1 + pick (6); changes > 0 && ! list.empty(); --changes)
        {
            const auto which = pick (list.size());
            switch (pick (3))
            {
                case 0:  list.erase (list.begin() + (long) which); break;
                case 1:  list.insert (list.begin() + (long) pick (list.size()), list[which]); break;
                default: std::swap (list[which], list[pick (list.size())]); break;
            }
        }
        Bytes result = head;
        for (const auto& child : list)
            result += child;
        return result + tail;
    }

    Bytes withValue (Bytes text)
    {
        static const Bytes values[] = { "nan", "-nan", "NaN", "inf", "-inf", "1e999", "-1e999", "1e300", "-1e39",
                                        "3.4e38", "1e-45", "", " ", "abc", "0x10", " 0.5 ", "0.5abc", "-", "+1",
                                        "2.6", "-0", "\xc3\xa9", "\xff", "0.5\" value=\"0.9", "0.1\" id=\"mix",
                                        "0.5e4294967296", "1e-4294967296", "1e", "0.5.5", "1-2", ".", "+", "e" };
        for (auto changes = 1 + pick (4); changes > 0; --changes)
        {
            // Starts at a random place and falls back to the first value when none follows; the 7
            // below is the length of the searched text. Replacements that contain quotes end the
            // attribute early and add another, so an element can get two values or two ids.
            auto at = text.find ("value=\"", pick (text.size()));
            if (at == Bytes::npos)
                at = text.find ("value=\"");
            const auto start = at + 7;
            const auto end = text.find ('"', start);
            text.replace (start, end - start, values[pick (std::size (values))]);
        }
        return text;
    }

    // Cut anywhere, ending in a character reference that JUCE's parser reads on past the end of.
    Bytes endingInAnUnfinishedReference (const Bytes& text)
    {
        static const Bytes endings[] = { "&#x", "&#x4", "&#X4f", "&#", "&#1", "&#65;&#x" };
        // When no PARAM follows the random place, find gives npos and substr keeps the whole text
        // before the ending is added.
        const auto at = pick (2) == 0 ? text.find ("<PARAM", pick (text.size())) : pick (text.size() + 1);
        return text.substr (0, at) + endings[pick (std::size (endings))];
    }

    Bytes withLongAttribute (Bytes text)
    {
        const auto length = (size_t) 1 << (8 + pick (11)); // up to 256 KB
        const auto at = text.find ("<PARAM") + 6;
        // The attribute goes in front of the element's own ones, so the second form gives the
        // first PARAM two ids.
        const auto attribute = pick (2) == 0 ? " note=\"" + Bytes (length, 'n') + "\"" : " id=\"" + Bytes (length, 'i') + "\"";
        return text.insert (at, attribute);
    }

    Bytes nested (Bytes text)
    {
        // A quarter are 1000 to 40999 levels deep, the rest 1 to 12. The closing tags grow at the
        // front to close in reverse: depth 2 opens n0, n1 and closes n1, n0. When they are left
        // out, the PARAM elements end up inside the innermost level.
        const auto depth = pick (4) == 0 ? 1000 + pick (40000) : 1 + pick (12);
        Bytes opening, closing;
        for (size_t i = 0; i < depth; ++i)
        {
            opening += "<n" + std::to_string (i % 3) + " k=\"" + std::to_string (i) + "\">";
            closing = "</n" + std::to_string (i % 3) + ">" + closing;
        }
        const auto at = text.find ("<PARAM");
        return text.insert (at, opening + (pick (2) == 0 ? closing : Bytes()));
    }

    Bytes withOddMarkup (Bytes text)
    {
        static const Bytes pieces[] = { "<!-- a comment -->", "<![CDATA[<PARAM id=\"mix\" value=\"0\"/>]]>", "text",
                                        "<?pi x?>", "<Extra a=\"1\" a=\"2\"/>", "<Extra>words<b/></Extra>",
                                        "<PARAM value=\"0.5\"/>", "<PARAM id=\"\"/>", "<PARAM id=\"legacy\" value=\"nan\"/>",
                                        "<PARAM id=\"x\" v=\"&#xD800;\"/>", "<PARAM id=\"x\" v=\"&#0;\"/>",
                                        "<PARAM id=\"x\" v=\"&#10;&amp;&lt;\"/>", "<!DOCTYPE x>", "<PARAM id=\"mix\">",
                                        "<Other id=\"drive\" value=\"0.9\"/>", "<PARAM id='swing' value='0.7'/>" };
        const auto at = text.find ("<PARAM", pick (text.size()));
        return text.insert (at == Bytes::npos ? text.find ("</YWTindrel>") : at, pieces[pick (std::size (pieces))]);
    }

    std::mt19937_64 random;
    Bytes valid;
};

juce::uint64 environmentNumber (const char* name, juce::uint64 fallback)
{
    // A text that is not a number reads as 0; as the block count that runs nothing and fails the
    // final check on accepted blocks.
    const auto text = juce::SystemStats::getEnvironmentVariable (name, {});
    return text.isEmpty() ? fallback : (juce::uint64) text.getLargeIntValue();
}

// Each parameter's value in its own units (a switch given 0.3 by a host is off, as one given 0).
std::vector<float> valuesOf (YWTindrelProcessor& p)
{
    std::vector<float> result;
    for (auto* parameter : p.getParameters())
        result.push_back (dynamic_cast<juce::RangedAudioParameter*> (parameter)->convertFrom0to1 (parameter->getValue()));
    return result;
}

// The test takes this as the verdict on a block, so it has to follow the same rule as
// setStateInformation: the block parses and the root name matches, whatever its case.
bool acceptedByTheReader (const Bytes& block)
{
    const auto xml = yw::state::parseBlock (block.data(), (int) block.size());
    return xml != nullptr && xml->getTagName().equalsIgnoreCase ("YWTindrel");
}
}

// The blocks come in two streams, each from a seed of its own, so that the test runner can run them side by side.
constexpr int fuzzStreams = 2;

class StateFuzz : public testing::TestWithParam<int>
{
};

TEST_P (StateFuzz, MutatedBlocks)
{
    // To repeat a failure, give its seed as YW_STATE_FUZZ_SEED: stream 0 adds nothing to it. The
    // count must still reach that block, and a stream gets half of YW_STATE_FUZZ_BLOCKS, 50000 by
    // default.
    const auto seed = environmentNumber ("YW_STATE_FUZZ_SEED", 20261216) + (juce::uint64) GetParam();
    const auto count = environmentNumber ("YW_STATE_FUZZ_BLOCKS", 100000) / fuzzStreams;

    YWTindrelProcessor processor;
    processor.setRateAndBufferSizeDetails (48000.0, 64);
    processor.prepareToPlay (48000.0, 64);
    juce::AudioBuffer<float> audio (2, 64);
    juce::MidiBuffer midi;

    const auto good = save (processor);
    Mutator mutator (seed, Bytes (static_cast<const char*> (good.getData()), good.getSize()));
    // A generator apart from the mutator's, so that drawing new settings does not shift the
    // sequence of blocks.
    std::mt19937 settings (seed);
    juce::uint64 accepted = 0;

    for (juce::uint64 n = 0; n < count; ++n)
    {
        // A different starting point now and then, so that "nothing changed" means something.
        if (n % 16 == 0)
            for (auto* parameter : processor.getParameters())
                parameter->setValueNotifyingHost (std::uniform_real_distribution<float> (0.0f, 1.0f) (settings));

        const auto block = mutator.next();
        const auto before = save (processor);
        const auto valuesBefore = valuesOf (processor);
        juce::String failure;

        processor.setStateInformation (block.data(), (int) block.size());
        const auto after = save (processor);

        for (auto* parameter : processor.getParameters())
        {
            const auto value = parameter->getValue();
            const auto id = dynamic_cast<juce::RangedAudioParameter*> (parameter)->paramID;
            const auto raw = processor.parameters.getRawParameterValue (id)->load();
            if (! std::isfinite (value) || value < 0.0f || value > 1.0f || ! std::isfinite (raw))
                failure << id << " holds " << value << " (raw " << raw << "); ";
        }

        if (! acceptedByTheReader (block))
        {
            if (after != before || valuesOf (processor) != valuesBefore)
                failure << "a refused block changed the state; ";
        }
        else if (after != before)
        {
            // An accepted block that leaves the saved state as it was is not counted and skips the
            // restore check.
            ++accepted;
            const auto values = valuesOf (processor);
            // A fresh processor starts from the defaults, so a value that the saved block left out
            // or rounded can come back different here.
            YWTindrelProcessor fresh;
            fresh.setStateInformation (after.getData(), (int) after.getSize());
            if (save (fresh) != after || valuesOf (fresh) != values)
                failure << "the saved block does not restore to the same bytes and values; ";
        }

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 64; ++i)
                audio.setSample (c, i, 0.25f * std::sin ((float) i * 0.3f + (float) c));
        processor.processBlock (audio, midi);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 64; ++i)
                if (! std::isfinite (audio.getSample (c, i)))
                    failure << "output sample " << i << " is not finite; ";

        // FAIL returns from the test, so a stream ends at its first failing block and saves that
        // one.
        if (failure.isNotEmpty())
        {
            const auto file = juce::File::getCurrentWorkingDirectory()
                                  .getChildFile ("state-fuzz-seed" + juce::String (seed) + "-block" + juce::String (n) + ".bin");
            file.replaceWithData (block.data(), block.size());
            FAIL() << "seed " << seed << ", block " << n << ": " << failure << "block saved in " << file.getFullPathName();
        }
    }

    std::cout << count << " blocks from seed " << seed << ", " << accepted << " accepted with a change" << std::endl;
    // With the default count, more than 5000 of a stream's 50000 blocks must have changed
    // something.
    EXPECT_GT (accepted, count / 10); // the generator must reach the restore, not only the checks before it
}

INSTANTIATE_TEST_SUITE_P (Streams, StateFuzz, testing::Range (0, fuzzStreams));
