/*
 * Saves processors to memory blocks, restores blocks into other processors, and checks both the
 * parameter values and what the next save holds. The helpers take a block from a processor or
 * build one by hand (header, XML text, closing zero), and read the parameters back in their own
 * units, so that two states can be compared as maps. Tests of refusal compare the state before and
 * after the attempt; tests of tolerance feed odd but usable text and check which value each
 * parameter ends up with. Each test makes its own processors, so nothing carries over from one to
 * the next.
 */
#include "ProcessorSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace
{
juce::MemoryBlock save (YWTindrelProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

// Wraps text the way hosts store it: magic number, length, text, zero byte.
juce::MemoryBlock wrap (const juce::String& xml, std::optional<juce::int32> lengthField = {}, juce::uint32 magic = 0x21324356)
{
    // The stream writes integers low byte first, so the default magic comes out as the bytes 56 43
    // 32 21, which the first test looks for.
    juce::MemoryOutputStream out;
    out.writeInt ((int) magic);
    // The length leaves out the closing zero, so a whole block is 9 bytes longer than its text. A
    // given lengthField is written as it is, even 0, so a header can disagree with its text.
    out.writeInt (lengthField.value_or ((int) xml.getNumBytesAsUTF8()));
    out.write (xml.toRawUTF8(), xml.getNumBytesAsUTF8());
    out.writeByte (0);
    return out.getMemoryBlock();
}

// The same from raw bytes, which may be anything but UTF-8.
juce::MemoryBlock wrapBytes (const std::string& text)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt ((int) text.size());
    out.write (text.data(), text.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}

// Converts the normalised values to each parameter's own range, so a choice reads as its index and
// a switch as 0 or 1. Indexing the result with an id it lacks adds that id with 0 instead of
// failing, so ids in the tests must be spelt exactly.
std::map<juce::String, float> values (YWTindrelProcessor& p)
{
    std::map<juce::String, float> result;
    for (auto* param : p.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
            result[ranged->paramID] = ranged->convertFrom0to1 (ranged->getValue());
    return result;
}

// Goes in by the call a host makes, which returns nothing. Tests that need to know whether a block
// was accepted call restoreState instead.
void restore (YWTindrelProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), (int) block.getSize());
}

// The saved block lists the parameters by id, in the byte order of their ids ("step10" before "step2").
std::vector<std::string> idOrder()
{
    std::vector<std::string> ids;
    for (const auto& parameter : yw::params::manifest)
        ids.push_back (parameter.id);
    std::sort (ids.begin(), ids.end());
    return ids;
}
}

TEST (State, SavedBlockIsTheBinaryXmlWrapping)
{
    YWTindrelProcessor processor;
    // The block starts with 30 bytes of other text: a save that appended to it would fail the
    // checks of the first bytes.
    juce::MemoryBlock block ("previous contents that must go", 30);
    processor.getStateInformation (block);

    const auto* bytes = static_cast<const juce::uint8*> (block.getData());
    // Eight bytes of header and the closing zero make 9. The test must stop here on a shorter
    // block, because the unsigned subtractions below would wrap and the reads would run past its
    // end.
    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (bytes[0], 0x56);
    EXPECT_EQ (bytes[1], 0x43);
    EXPECT_EQ (bytes[2], 0x32);
    EXPECT_EQ (bytes[3], 0x21);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    const juce::String text (juce::CharPointer_UTF8 ((const char*) bytes + 8), block.getSize() - 9);
    EXPECT_FALSE (text.containsChar ('\n'));
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <YWTindrel>"));

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getNumChildElements(), (int) yw::params::numParameters);
    const auto ids = idOrder();
    // Walks the expected ids in step with the children. With a child too many, at() throws and the
    // test fails, instead of reading past the list.
    size_t i = 0;
    for (auto* child : xml->getChildIterator())
    {
        EXPECT_EQ (child->getTagName(), "PARAM");
        EXPECT_EQ (child->getAttributeName (0), "id");
        EXPECT_EQ (child->getAttributeName (1), "value");
        EXPECT_EQ (child->getStringAttribute ("id").toStdString(), ids.at (i++));
    }
    // Saved values are floats widened to double, so the expected number is 0.35f, about
    // 0.34999999, and not 0.35. The comparison is exact, so the text must carry enough digits to
    // give that float back.
    EXPECT_EQ (xml->getChildByAttribute ("id", "delay")->getDoubleAttribute ("value"), (double) 0.35f);
}

TEST (State, RoundTripBetweenInstances)
{
    YWTindrelProcessor source;
    setParameter (source, "chop", 1);
    setParameter (source, "filter", -0.42f);
    setParameter (source, "out", -7.5f);
    setParameter (source, "triplet", 1);
    setParameter (source, "step2", 1);
    setParameter (source, "step0", 0);

    YWTindrelProcessor target;
    restore (target, save (source));
    // The maps compare floats exactly; a value rounded on its way through the text would show
    // here.
    EXPECT_EQ (values (target), values (source));

    // A block equal to what the processor holds is accepted too, though nothing changes.
    const auto before = values (target);
    const auto same = save (target);
    EXPECT_TRUE (target.restoreState (same.getData(), (int) same.getSize()));
    EXPECT_EQ (values (target), before);
}

TEST (State, UnacceptableBlocksChangeNothing)
{
    YWTindrelProcessor source;
    setParameter (source, "mix", 0.1f);
    const auto good = save (source);
    // Skips the 8 header bytes and leaves out the closing zero, so wrap can put other headers
    // around a text known to be good.
    const auto goodText = juce::String::fromUTF8 ((const char*) good.getData() + 8, (int) good.getSize() - 9);

    std::vector<juce::MemoryBlock> bad;
    // Nine cut-off blocks, from no bytes at all to a complete header with no text behind it.
    for (size_t size = 0; size <= 8; ++size)
        bad.emplace_back (good.getData(), size);
    // An empty lengthField means the true length, so the magic number is the one thing wrong. The
    // next two blocks keep the magic right and spoil the length.
    bad.push_back (wrap (goodText, {}, 0x12345678));
    bad.push_back (wrap (goodText, 0));
    bad.push_back (wrap (goodText, -5));
    bad.push_back (wrap ("<YWTindrel><PARAM id=\"mix\" value=\"0.1\"/>"));
    bad.push_back (wrap ("not xml at all"));
    // Well-formed, with a child that would be understood, but under a root of another name.
    bad.push_back (wrap ("<Other><PARAM id=\"mix\" value=\"0.1\"/></Other>"));

    for (const auto& block : bad)
    {
        YWTindrelProcessor target;
        // Swing's default is 0.15, so a refusal that reset the parameters would show just as one
        // that took over the block's mix would.
        setParameter (target, "swing", 0.9f);
        const auto before = values (target);
        EXPECT_FALSE (target.restoreState (block.getData(), (int) block.getSize())) << "block of " << block.getSize() << " bytes";
        EXPECT_EQ (values (target), before) << "block of " << block.getSize() << " bytes";
    }
}

TEST (State, TolerantRestore)
{
    YWTindrelProcessor target;
    // The XML below leaves out swing and step3, which must keep these values, but holds mix, which
    // must be replaced.
    setParameter (target, "swing", 0.8f);
    setParameter (target, "step3", 0);
    setParameter (target, "mix", 0.9f);

    // Lower-case root, missing children, a child without value, out-of-range values, an unknown child.
    const juce::String xml = "<?xml version=\"1.0\"?><ywtindrel>"
                             "<PARAM id=\"mix\" value=\"0.2\"/>"
                             "<PARAM id=\"delay\"/>"
                             "<PARAM id=\"out\" value=\"20\"/>"
                             "<PARAM id=\"div\" value=\"2.6\"/>"
                             "<PARAM id=\"filter\" value=\"-3\"/>"
                             "<PARAM id=\"legacyKnob\" value=\"0.5\"/>"
                             "</ywtindrel>";
    restore (target, wrap (xml));

    auto v = values (target);
    EXPECT_FLOAT_EQ (v["mix"], 0.2f);
    // Delay was at its default before the restore too; the next test starts from another value to
    // tell a reset from a value left alone.
    EXPECT_FLOAT_EQ (v["delay"], 0.35f);
    // 20 is clamped to the top of the range, 6. Below, 2.6 is rounded to the nearest choice, index
    // 3, and -3 is clamped to -1.
    EXPECT_FLOAT_EQ (v["out"], 6.0f);
    EXPECT_FLOAT_EQ (v["div"], 3.0f);
    EXPECT_EQ (target.parameters.getParameter ("div")->getCurrentValueAsText(), "1/4");
    EXPECT_FLOAT_EQ (v["filter"], -1.0f);
    EXPECT_FLOAT_EQ (v["swing"], 0.8f);
    EXPECT_FLOAT_EQ (v["step3"], 0.0f);

    const auto again = save (target);
    const auto saved = juce::AudioProcessor::getXmlFromBinary (again.getData(), (int) again.getSize());
    ASSERT_NE (saved, nullptr);
    // The unknown child is carried into the next save, hence one child more than there are
    // parameters.
    EXPECT_NE (saved->getChildByAttribute ("id", "legacyKnob"), nullptr);
    EXPECT_EQ (saved->getNumChildElements(), (int) yw::params::numParameters + 1);

    // What the restored tree did not mention is saved with the value it kept.
    YWTindrelProcessor reopened;
    // The new processor starts from the defaults, so it can only get swing 0.8 from the saved
    // block.
    restore (reopened, again);
    EXPECT_EQ (values (reopened), values (target));
}

TEST (State, ChildWithoutValueGivesTheDefault)
{
    YWTindrelProcessor target;
    // Set away from the default first, so that 0.15 afterwards proves a reset.
    setParameter (target, "swing", 0.7f);
    restore (target, wrap ("<YWTindrel><PARAM id=\"swing\"/></YWTindrel>"));
    EXPECT_FLOAT_EQ (values (target)["swing"], 0.15f);
}

TEST (State, RestoreNotifiesTheHostLikeAHostChange)
{
    // Collects the index of each parameter the processor reports as changed, including any
    // repeats.
    struct Listener : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { changed.add (index); }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        juce::Array<int> changed;
    } listener;

    YWTindrelProcessor target;
    target.addListener (&listener);
    restore (target, wrap ("<YWTindrel><PARAM id=\"reverb\" value=\"0.9\"/><PARAM id=\"mix\" value=\"0.6\"/></YWTindrel>"));
    target.removeListener (&listener);

    // The numbers are places in the processor's parameter list, so they have to follow if
    // parameters are inserted or reordered before them.
    EXPECT_TRUE (listener.changed.contains (3));   // reverb changed
    EXPECT_FALSE (listener.changed.contains (6));  // mix already held 0.6
}

// Text that merely begins with a number, such as "0.5abc", must not be read as 0.5. In
// "0.5e4294967296" the exponent is 2 to the power 32: cut to 32 bits it would be 0, and the text
// would pass for 0.5.
TEST (State, ValuesThatAreNotNumbersGiveTheDefaultAndSaveAsNumbers)
{
    // An exponent of ten or more digits is read as what it is, not wrapped around to a small one.
    for (const auto* text : { "nan", "-nan", "NaN", "inf", "-inf", "1e999", "", "  ", "abc", "0.5abc", "-", "+", ".", "e",
                              "1e", "0.5.5", "1-2", "0x1", "0.5e4294967296", "0.5e+4294967296", "-0.5e4294967296" })
    {
        SCOPED_TRACE (text);
        YWTindrelProcessor target;
        // All three start away from their defaults (0.3, 3 and 1), so the checks below can tell a
        // reset from text that was skipped.
        setParameter (target, "drive", 0.9f);
        setParameter (target, "chop", 1);
        setParameter (target, "gate", 0);
        restore (target, wrap (juce::String ("<YWTindrel>") + "<PARAM id=\"drive\" value=\"" + text + "\"/>"
                               + "<PARAM id=\"chop\" value=\"" + text + "\"/>"
                               + "<PARAM id=\"gate\" value=\"" + text + "\"/></YWTindrel>"));
        auto v = values (target);
        EXPECT_FLOAT_EQ (v["drive"], 0.3f);
        EXPECT_FLOAT_EQ (v["chop"], 3.0f);
        EXPECT_FLOAT_EQ (v["gate"], 1.0f);

        // Saves twice, once for the data and once for the size. Both temporary blocks live until
        // the end of the statement, so the pointer stays valid during the call, and the sizes
        // agree because nothing changes in between.
        const auto saved = juce::AudioProcessor::getXmlFromBinary (save (target).getData(), (int) save (target).getSize());
        ASSERT_NE (saved, nullptr);
        EXPECT_EQ ((float) saved->getChildByAttribute ("id", "drive")->getDoubleAttribute ("value"), 0.3f);
    }

    // Any decimal notation of a number is read as that number.
    for (const auto* text : { "0.5", "+0.5", ".5", "5e-1", "5.E-1", " 0.5 ", "50e-2", "0.000000000005e+11" })
    {
        YWTindrelProcessor target;
        restore (target, wrap (juce::String ("<YWTindrel><PARAM id=\"drive\" value=\"") + text + "\"/></YWTindrel>"));
        // Drive's default is 0.3, so text that was refused would show. The longest one is 5e-12
        // times 1e11, which is 0.5 again.
        EXPECT_FLOAT_EQ (values (target)["drive"], 0.5f) << text;
    }

    // Numbers beyond single precision are far out of range, and clamp.
    YWTindrelProcessor target;
    // Both numbers fit a double but not a float, whose limit is about 3.4e38. They clamp to the
    // nearer end of the range, unlike "1e999" above, which is too large even for a double and
    // gives the default.
    restore (target, wrap ("<YWTindrel><PARAM id=\"out\" value=\"1e300\"/><PARAM id=\"mix\" value=\"-1e39\"/></YWTindrel>"));
    EXPECT_FLOAT_EQ (values (target)["out"], 6.0f);
    EXPECT_FLOAT_EQ (values (target)["mix"], 0.0f);
}

TEST (State, ANaNThatReachedTheEngineDoesNotOutliveAGoodState)
{
    YWTindrelProcessor processor;
    // Taken while every value is still finite; the processor goes back to it after the NaNs.
    const auto good = save (processor);
    processor.setRateAndBufferSizeDetails (48000.0, 256);
    processor.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;

    // Each parameter gets a NaN by the call that reports a change to the host.
    for (auto* p : processor.getParameters())
        p->setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN());

    restore (processor, good);

    // Forty blocks of 256 samples are about 0.2 seconds at 48 kHz. Each is checked, since a NaN
    // caught in a feedback path could surface later than the first block.
    for (int block = 0; block < 40; ++block)
    {
        // processBlock works in place, so the input is written afresh for each block. Counting
        // samples across blocks keeps the sine continuous.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i)
                buffer.setSample (c, i, 0.5f * std::sin ((float) (block * 256 + i) * 0.05f));
        processor.processBlock (buffer, midi);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (c, i))) << "block " << block;
    }
}

TEST (State, BlocksThatWouldTripTheXmlParserAreRefused)
{
    const std::string open = "<YWTindrel><PARAM id=\"mix\" value=\"0.1\"/>";
    // 30,000 elements that are never closed: a parser that calls itself for each level could run
    // out of stack on them.
    std::string deep;
    for (int i = 0; i < 30000; ++i)
        deep += "<a>";

    // Where a block begins with `open`, its mix of 0.1 would show in the saved state if anything
    // were taken before the fault was found. The nine nested elements are well-formed and refused
    // for depth alone. The reference to D800 is plain ASCII, so a check of the UTF-8 bytes cannot
    // catch it.
    const std::vector<juce::MemoryBlock> bad {
        wrapBytes (open + "</YWTindrel>\xf0"),                                     // a lead byte at the very end
        wrapBytes (open + "<PARAM id=\"x\" value=\"\xc3\x28\"/></YWTindrel>"),    // a broken sequence
        wrapBytes (open + "<PARAM id=\"x\" value=\"\xed\xa0\x80\"/></YWTindrel>"), // a surrogate
        wrapBytes (open + "<PARAM id=\"x\" value=\"\xc0\xaf\"/></YWTindrel>"),    // an overlong form
        wrapBytes (open + deep),
        wrapBytes (open + "<a><a><a><a><a><a><a><a><a></a></a></a></a></a></a></a></a></a></YWTindrel>"),
        wrapBytes ("<!DOCTYPE YWTindrel [<!ENTITY e \"0.1\">]>" + open + "</YWTindrel>"),
        wrapBytes (open + "<PARAM id=\"x\" value=\"&#xD800;\"/></YWTindrel>"),
        wrapBytes (open + "<PARAM id=\"x\" value=\"" + std::string (300000, '9') + "\"/></YWTindrel>"),
        // The parser reads on past the end of text that stops inside a character reference.
        wrapBytes ("<YWTindrel>&#x"),
        wrapBytes ("<YWTindrel>&#x4"),
        wrapBytes (open + "&#x"),
        wrapBytes (open + "&#12"),
        wrapBytes (open + "<PARAM id=\"x\" value=\"&#x41\"/></YWTindrel>"),
    };

    for (const auto& block : bad)
    {
        YWTindrelProcessor target;
        // Comparing whole saved blocks also catches an unknown child that was taken in, which the
        // parameter values would not show.
        const auto before = save (target);
        restore (target, block);
        EXPECT_EQ (save (target), before) << "block of " << block.getSize() << " bytes";
    }

    // Nesting a few levels inside an unknown child, comments and attributes holding '>' or "/>" are fine.
    YWTindrelProcessor target;
    // Anything that measures depth by scanning for tag ends must skip quoted text, in single as
    // well as double quotes, or it would miscount here.
    restore (target, wrap ("<!-- saved by hand --><YWTindrel><PARAM id=\"mix\" note=\"a/>b>\" value=\"0.1\"/>"
                           "<extra><a><b c='>'/></a></extra></YWTindrel>"));
    EXPECT_FLOAT_EQ (values (target)["mix"], 0.1f);
}

TEST (State, RestoredTreeHoldsWhatThePluginUnderstood)
{
    // Repeated attributes, a repeated id, a value past the range, a choice between indices, text between
    // children and an unknown child: the first of each counts, and the next save holds the values in use.
    const juce::String xml = "<YWTindrel>text<PARAM id=\"step7\" value=\"0.0\" value=\"1.0\"/>"
                             "<PARAM id=\"mix\" value=\"0.2\"/><PARAM id=\"mix\" value=\"0.9\"/>"
                             "<PARAM id=\"out\" value=\"20\"/><PARAM id=\"div\" value=\"2.6\"/>"
                             "<Legacy id=\"old\" value=\"nan\"><inner x=\"1\"/></Legacy></YWTindrel>";
    YWTindrelProcessor target;
    restore (target, wrap (xml));
    auto v = values (target);
    EXPECT_FLOAT_EQ (v["step7"], 0.0f);
    EXPECT_FLOAT_EQ (v["mix"], 0.2f);

    const auto first = save (target);
    const auto saved = juce::AudioProcessor::getXmlFromBinary (first.getData(), (int) first.getSize());
    ASSERT_NE (saved, nullptr);
    // The two mix children have become one, so the only extra child is Legacy.
    EXPECT_EQ (saved->getNumChildElements(), (int) yw::params::numParameters + 1);
    // The save holds the clamped 6 and the rounded 3, not the 20 and 2.6 of the text that was
    // restored.
    EXPECT_EQ (saved->getChildByAttribute ("id", "out")->getDoubleAttribute ("value"), 6.0);
    EXPECT_EQ (saved->getChildByAttribute ("id", "div")->getDoubleAttribute ("value"), 3.0);
    EXPECT_NE (saved->getChildByName ("Legacy")->getChildByName ("inner"), nullptr);

    // Each round restores the same saved block into a new processor. Saving must give identical
    // bytes: once cleaned up, a state no longer changes by being loaded and saved.
    for (int round = 0; round < 2; ++round)
    {
        YWTindrelProcessor again;
        restore (again, first);
        EXPECT_EQ (save (again), first);
        EXPECT_EQ (values (again), v);
    }
}
