#pragma once

#include "PluginProcessor.h"
#include "web/WebRelays.h"

#include <juce_data_structures/juce_data_structures.h>

#include <optional>
#include <tuple>

class YWTindrelEditor : public juce::AudioProcessorEditor,
                        public juce::Timer
{
public:
    explicit YWTindrelEditor (YWTindrelProcessor&);
    ~YWTindrelEditor() override;

    void resized() override;

    yw::web::WebBrowserComponent::Options createWebOptions();

    // Where the interface preferences live for this user.
    static juce::File preferencesFile();

private:
    void timerCallback() override;

    // What the meter feed last sent to the page; the same reading again is not sent.
    struct MeterReading
    {
        float pkL, pkR, rmsL, rmsR;
        int step;
        double bpm;

        bool operator== (const MeterReading& other) const
        {
            return std::tie (pkL, pkR, rmsL, rmsR, step, bpm)
                == std::tie (other.pkL, other.pkR, other.rmsL, other.rmsR, other.step, other.bpm);
        }
    };

    void resizeToPageHeight (const juce::Array<juce::var>& arguments);
    juce::var getPreferences() const;
    void setPreference (const juce::Array<juce::var>& arguments);

    YWTindrelProcessor& processorRef;
    std::unique_ptr<juce::PropertiesFile> prefs;
    std::vector<std::unique_ptr<yw::web::WebSliderRelay>> sliderRelays;
    std::vector<std::unique_ptr<yw::web::WebToggleButtonRelay>> toggleRelays;
    yw::web::WebBrowserComponent webView;
    std::vector<std::unique_ptr<yw::web::WebSliderParameterAttachment>> sliderAttachments;
    std::vector<std::unique_ptr<yw::web::WebToggleButtonParameterAttachment>> toggleAttachments;
    std::optional<MeterReading> lastMeterSent;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (YWTindrelEditor)
};
