#include "PluginProcessor.h"

#include <gtest/gtest.h>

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
    juce::MemoryOutputStream out;
    out.writeInt ((int) magic);
    out.writeInt (lengthField.value_or ((int) xml.getNumBytesAsUTF8()));
    out.write (xml.toRawUTF8(), xml.getNumBytesAsUTF8());
    out.writeByte (0);
    return out.getMemoryBlock();
}

std::map<juce::String, float> values (YWTindrelProcessor& p)
{
    std::map<juce::String, float> result;
    for (auto* param : p.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
            result[ranged->paramID] = ranged->convertFrom0to1 (ranged->getValue());
    return result;
}

void set (YWTindrelProcessor& p, const char* id, float realValue)
{
    auto* param = p.parameters.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (realValue));
}

void restore (YWTindrelProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), (int) block.getSize());
}

const char* const idOrder[] = { "attack", "bypass", "chop", "delay", "depth", "div", "drive", "filter", "gate",
                                "mix", "out", "release", "reverb", "step0", "step1", "step10", "step11", "step12",
                                "step13", "step14", "step15", "step2", "step3", "step4", "step5", "step6", "step7",
                                "step8", "step9", "swing", "triplet" };
}

TEST (State, SavedBlockIsTheBinaryXmlWrapping)
{
    YWTindrelProcessor processor;
    juce::MemoryBlock block ("previous contents that must go", 30);
    processor.getStateInformation (block);

    const auto* bytes = static_cast<const juce::uint8*> (block.getData());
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
    EXPECT_EQ (xml->getNumChildElements(), 31);
    int i = 0;
    for (auto* child : xml->getChildIterator())
    {
        EXPECT_EQ (child->getTagName(), "PARAM");
        EXPECT_EQ (child->getAttributeName (0), "id");
        EXPECT_EQ (child->getAttributeName (1), "value");
        EXPECT_EQ (child->getStringAttribute ("id"), idOrder[i++]);
    }
    EXPECT_EQ (xml->getChildByAttribute ("id", "delay")->getDoubleAttribute ("value"), (double) 0.35f);
}

TEST (State, RoundTripBetweenInstances)
{
    YWTindrelProcessor source;
    set (source, "chop", 1);
    set (source, "filter", -0.42f);
    set (source, "out", -7.5f);
    set (source, "triplet", 1);
    set (source, "step2", 1);
    set (source, "step0", 0);

    YWTindrelProcessor target;
    restore (target, save (source));
    EXPECT_EQ (values (target), values (source));

    const auto before = values (target);
    restore (target, save (target));
    EXPECT_EQ (values (target), before);
}

TEST (State, UnacceptableBlocksChangeNothing)
{
    YWTindrelProcessor source;
    set (source, "mix", 0.1f);
    const auto good = save (source);
    const auto goodText = juce::String::fromUTF8 ((const char*) good.getData() + 8, (int) good.getSize() - 9);

    std::vector<juce::MemoryBlock> bad;
    for (size_t size = 0; size <= 8; ++size)
        bad.emplace_back (good.getData(), size);
    bad.push_back (wrap (goodText, {}, 0x12345678));
    bad.push_back (wrap (goodText, 0));
    bad.push_back (wrap (goodText, -5));
    bad.push_back (wrap ("<YWTindrel><PARAM id=\"mix\" value=\"0.1\"/>"));
    bad.push_back (wrap ("not xml at all"));
    bad.push_back (wrap ("<Other><PARAM id=\"mix\" value=\"0.1\"/></Other>"));

    for (const auto& block : bad)
    {
        YWTindrelProcessor target;
        set (target, "swing", 0.9f);
        const auto before = values (target);
        restore (target, block);
        EXPECT_EQ (values (target), before) << "block of " << block.getSize() << " bytes";
    }
}

TEST (State, TolerantRestore)
{
    YWTindrelProcessor target;
    set (target, "swing", 0.8f);
    set (target, "step3", 0);
    set (target, "mix", 0.9f);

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
    EXPECT_FLOAT_EQ (v["delay"], 0.35f);
    EXPECT_FLOAT_EQ (v["out"], 6.0f);
    EXPECT_FLOAT_EQ (v["div"], 3.0f);
    EXPECT_EQ (target.parameters.getParameter ("div")->getCurrentValueAsText(), "1/4");
    EXPECT_FLOAT_EQ (v["filter"], -1.0f);
    EXPECT_FLOAT_EQ (v["swing"], 0.8f);
    EXPECT_FLOAT_EQ (v["step3"], 0.0f);

    const auto again = save (target);
    const auto saved = juce::AudioProcessor::getXmlFromBinary (again.getData(), (int) again.getSize());
    ASSERT_NE (saved, nullptr);
    EXPECT_NE (saved->getChildByAttribute ("id", "legacyKnob"), nullptr);
    EXPECT_EQ (saved->getNumChildElements(), 32);

    // What the restored tree did not mention is saved with the value it kept.
    YWTindrelProcessor reopened;
    restore (reopened, again);
    EXPECT_EQ (values (reopened), values (target));
}

TEST (State, ChildWithoutValueGivesTheDefault)
{
    YWTindrelProcessor target;
    set (target, "swing", 0.7f);
    restore (target, wrap ("<YWTindrel><PARAM id=\"swing\"/></YWTindrel>"));
    EXPECT_FLOAT_EQ (values (target)["swing"], 0.15f);
}

TEST (State, RestoreNotifiesTheHostLikeAHostChange)
{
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

    EXPECT_TRUE (listener.changed.contains (3));   // reverb changed
    EXPECT_FALSE (listener.changed.contains (6));  // mix already held 0.6
}
