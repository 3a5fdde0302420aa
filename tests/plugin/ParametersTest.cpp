/*
 * Checks the parameters a host sees on a fresh YWTindrelProcessor: order, ids, names, ranges,
 * defaults and texts, and how they take bad values. The table is the reference: the first test
 * walks the processor's list by index against its rows, then against the steps. The value texts
 * are checked twice, straight from continuousText and again through the parameters. Tests that
 * need a processor build their own, so the order of the tests does not matter.
 */
#include "PluginProcessor.h"
#include "model/ValueTexts.h"

#include <gtest/gtest.h>

namespace
{
// Values are in the parameter's own units, not normalised. For a choice they are indices, so
// chop's default of 3 in 0 to 4 is its fourth entry, shown as 1/16.
struct Row
{
    const char* id;
    const char* name;
    const char* kind;
    float start, end, defaultValue;
    const char* defaultText;
};

// The whole host-facing table, in host order.
const Row table[] = {
    { "chop", "Chop", "choice", 0, 4, 3, "1/16" },
    { "delay", "Delay", "float", 0, 1, 0.35f, "35%" },
    { "div", "Delay Time", "choice", 0, 4, 2, "1/8D" },
    { "reverb", "Reverb", "float", 0, 1, 0.25f, "25%" },
    { "filter", "Filter", "float", -1, 1, 0.15f, "HP 44 Hz" },
    { "drive", "Drive", "float", 0, 1, 0.3f, "30%" },
    { "mix", "Mix", "float", 0, 1, 0.6f, "60%" },
    { "out", "Output", "float", -12, 6, 0, "0.0000000" },
    { "bypass", "Bypass", "bool", 0, 1, 0, "Off" },
    { "gate", "Gate", "bool", 0, 1, 1, "On" },
    { "depth", "Intensidad", "float", 0, 1, 1, "100%" },
    { "attack", "Ataque", "float", 0, 1, 0.1f, "1.3 ms" },
    { "release", "Release", "float", 0, 1, 0.25f, "21 ms" },
    { "swing", "Swing", "float", 0, 1, 0.15f, "15%" },
    { "triplet", "Tresillo", "bool", 0, 1, 0, "Off" },
};

// The table's rows, then the steps: what sessions and automation already refer to. A parameter added later
// comes after them (the manifest's test holds the whole list to the manifest).
const int numRows = (int) std::size (table);
const int numListed = numRows + yw::params::numSteps;

// These JUCE classes are siblings, so the order of the casts does not matter. No row expects
// "other", so a different kind fails the test.
const char* kindOf (juce::AudioProcessorParameter* p)
{
    if (dynamic_cast<juce::AudioParameterChoice*> (p) != nullptr) return "choice";
    if (dynamic_cast<juce::AudioParameterBool*> (p) != nullptr) return "bool";
    if (dynamic_cast<juce::AudioParameterFloat*> (p) != nullptr) return "float";
    return "other";
}
}

TEST (Parameters, HostListStartsWithTheTableInOrder)
{
    YWTindrelProcessor processor;
    const auto& list = processor.getParameters();
    // Has to end the test on failure, because the loop indexes the list up to numListed. Extra
    // entries at the end are allowed.
    ASSERT_GE (list.size(), numListed);

    for (int i = 0; i < numListed; ++i)
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (list[i]);
        ASSERT_NE (p, nullptr);
        SCOPED_TRACE (p->paramID.toStdString());
        EXPECT_EQ (p->getVersionHint(), 1);
        EXPECT_TRUE (p->isAutomatable());
        EXPECT_FALSE (p->isMetaParameter());

        const auto& range = p->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.skew, 1.0f);

        if (i < numRows)
        {
            const auto& row = table[i];
            EXPECT_EQ (p->paramID, row.id);
            EXPECT_EQ (p->getName (100), row.name);
            EXPECT_STREQ (kindOf (p), row.kind);
            EXPECT_FLOAT_EQ (range.start, row.start);
            EXPECT_FLOAT_EQ (range.end, row.end);
            // Default and current value are both turned back into the parameter's own units, so a
            // fresh processor must also start at its default: filter's 0.575 gives -1 + 0.575 * 2
            // = 0.15.
            EXPECT_FLOAT_EQ (p->convertFrom0to1 (p->getDefaultValue()), row.defaultValue);
            EXPECT_FLOAT_EQ (p->convertFrom0to1 (p->getValue()), row.defaultValue);
            EXPECT_EQ (p->getCurrentValueAsText(), row.defaultText);
            EXPECT_EQ (p->getLabel(), juce::String (row.id) == "out" ? "dB" : "");
            if (std::string (row.kind) == "float")
            {
                EXPECT_EQ (range.interval, 0.0f);
            }
        }
        else
        {
            // The rows end at index 14, so index 15 is step 0. Ids count from 0 but names from 1:
            // the last step is step15, named Paso 16.
            const int step = i - numRows;
            const bool on = yw::params::defaultPattern[step] == 'x';
            EXPECT_EQ (p->paramID, yw::params::stepId (step));
            EXPECT_EQ (p->getName (100), "Paso " + juce::String (step + 1));
            EXPECT_STREQ (kindOf (p), "bool");
            EXPECT_EQ (p->getDefaultValue(), on ? 1.0f : 0.0f);
            EXPECT_EQ (p->getValue(), on ? 1.0f : 0.0f);
        }
    }

    EXPECT_EQ (list[0]->getName (100), "Chop");
    EXPECT_EQ (list[8]->getName (100), "Bypass");
    EXPECT_EQ (list[30]->getName (100), "Paso 16");
}

TEST (Parameters, NormalisedDefaultsAreWhatARelaySees)
{
    YWTindrelProcessor processor;
    // The place within the range, (value - start) / (end - start): chop is 3/4, filter (0.15 + 1)
    // / 2 and out (0 + 12) / 18.
    const std::pair<const char*, float> expected[] = {
        { "chop", 0.75f }, { "div", 0.5f }, { "filter", 0.575f }, { "out", 12.0f / 18.0f },
        { "delay", 0.35f }, { "mix", 0.6f }, { "swing", 0.15f },
    };

    for (const auto& [id, normalised] : expected)
        EXPECT_FLOAT_EQ (processor.parameters.getParameter (id)->getDefaultValue(), normalised) << id;
}

TEST (Parameters, StepIdsCountFromZero)
{
    EXPECT_EQ (yw::params::stepId (0), "step0");
    EXPECT_EQ (yw::params::stepId (9), "step9");
    EXPECT_EQ (yw::params::stepId (10), "step10");
    EXPECT_EQ (yw::params::stepId (15), "step15");
    // The index is written out without a range check, so keeping it within the steps is up to the
    // caller.
    EXPECT_EQ (yw::params::stepId (-1), "step-1");
}

TEST (Parameters, SliderIdsAreTheContinuousAndChoiceParametersInOrder)
{
    YWTindrelProcessor processor;
    juce::StringArray nonSwitches;
    // The steps are switches and drop out here, as bypass, gate and triplet do. A new float or
    // choice parameter must also go into sliderIds, at the matching place, or the lists differ.
    for (auto* p : processor.getParameters())
        if (dynamic_cast<juce::AudioParameterBool*> (p) == nullptr)
            nonSwitches.add (dynamic_cast<juce::RangedAudioParameter*> (p)->paramID);

    juce::StringArray sliders;
    for (auto* id : yw::params::sliderIds)
        sliders.add (id);

    EXPECT_EQ (sliders, nonSwitches);
}

TEST (ParameterTexts, ValueTextsIncludingRoundingAndDeadZone)
{
    using namespace yw::params;
    // The expected numbers fit these curves: high-pass 20 * 200^v, so 0.5 gives 283 Hz; low-pass
    // 20000 * 0.01^|v|, so -0.5 gives 2000 Hz; attack 0.5 + 79.5 * v^2; release 2 + 298 * v^2. The
    // filter is OFF at 0.02 but not at 0.03, on both sides. Two rows fall on a half and go to the
    // even number: 12.5% to 12% and 76.5 ms to 76 ms.
    const struct { Text kind; float value; const char* text; } cases[] = {
        { Text::filter, 0.0f, "OFF" },
        { Text::filter, 0.02f, "OFF" },
        { Text::filter, -0.02f, "OFF" },
        { Text::filter, 0.03f, "HP 23 Hz" },
        { Text::filter, -0.03f, "LP 17419 Hz" },
        { Text::filter, 0.15f, "HP 44 Hz" },
        { Text::filter, 0.5f, "HP 283 Hz" },
        { Text::filter, 1.0f, "HP 4000 Hz" },
        { Text::filter, -0.5f, "LP 2000 Hz" },
        { Text::filter, -1.0f, "LP 200 Hz" },
        { Text::attackMs, 0.0f, "0.5 ms" },
        { Text::attackMs, 0.1f, "1.3 ms" },
        { Text::attackMs, 0.5f, "20.4 ms" },
        { Text::attackMs, 1.0f, "80.0 ms" },
        { Text::releaseMs, 0.0f, "2 ms" },
        { Text::releaseMs, 0.25f, "21 ms" },
        { Text::releaseMs, 0.5f, "76 ms" },
        { Text::releaseMs, 1.0f, "300 ms" },
        { Text::percent, 0.0f, "0%" },
        { Text::percent, 0.125f, "12%" },
        { Text::percent, 0.35f, "35%" },
        { Text::percent, 1.0f, "100%" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (continuousText (c.kind, c.value), c.text) << c.value;
}

TEST (ParameterTexts, HostShowsTheSameTextsThroughTheParameters)
{
    // Hosts that ask for short texts still get the whole one.
    YWTindrelProcessor processor;
    auto* filter = processor.parameters.getParameter ("filter");
    // The second argument is the longest text asked for; obeying the 4 would cut this one to "LP
    // 2".
    EXPECT_EQ (filter->getText (filter->convertTo0to1 (-1.0f), 4), "LP 200 Hz");
    auto* release = processor.parameters.getParameter ("release");
    EXPECT_EQ (release->getText (0.5f, 0), "76 ms");
    auto* div = processor.parameters.getParameter ("div");
    EXPECT_EQ (div->getText (div->convertTo0to1 (4.0f), 0), "1/4D");
}

TEST (Parameters, AValueThatIsNotANumberGivesTheDefaultAndOneOutOfRangeIsClamped)
{
    // A host hands a parameter whatever it has; after a NaN, an infinity or a normalised value outside 0 to 1
    // every parameter must hold a number in its range, also in the value the engine and the saved state read.
    for (const auto bad : { std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                            5.0f, -1.0f, 1.0e30f, -1.0e-30f })
    {
        YWTindrelProcessor processor;

        for (auto* p : processor.getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
            SCOPED_TRACE (ranged->paramID.toStdString() + " given " + std::to_string (bad));
            // Moves mix, for example, from 0.6 to 0.4 first, so that a NaN which was merely
            // ignored would leave 0.4 and fail the check for the default.
            p->setValueNotifyingHost (1.0f - p->getDefaultValue());
            p->setValueNotifyingHost (bad);

            EXPECT_TRUE (std::isfinite (p->getValue()));
            EXPECT_GE (p->getValue(), 0.0f);
            EXPECT_LE (p->getValue(), 1.0f);
            if (std::isnan (bad))
            {
                EXPECT_EQ (p->getValue(), p->getDefaultValue());
            }
            else if (std::isfinite (bad))
            {
                // Finite values go to the nearer end: 5 and 1e30 to 1, -1 and -1e-30 to 0. An
                // infinity is held to the range checks above alone.
                EXPECT_EQ (p->getValue(), bad > 0.5f ? 1.0f : 0.0f);
            }

            // The parameter tree keeps its own copy in the parameter's units, which getValue does
            // not show, so the two are compared after the bad value.
            const auto raw = processor.parameters.getRawParameterValue (ranged->paramID)->load();
            EXPECT_EQ (raw, ranged->convertFrom0to1 (p->getValue()));
        }
    }
}
