/*
 * Declares the editor window, which shows the plug-in's interface as a page in an embedded web
 * browser component. Relays and attachments tie the page's sliders and toggles to the processor's
 * parameters, while a timer drives periodic work such as sending meter readings. The page also
 * asks for its own height and keeps its preferences through this class.
 */
#pragma once

#include "PluginProcessor.h"
#include "PreferencesFile.h"
#include "web/WebControlParameterIndexReceiver.h"
#include "web/WebRelays.h"

#include <juce_data_structures/juce_data_structures.h>

#include <optional>

class YWTindrelEditor : public juce::AudioProcessorEditor,
                        public juce::Timer
{
public:
    explicit YWTindrelEditor (YWTindrelProcessor&);
    ~YWTindrelEditor() override;

    void resized() override;
    void setScaleFactor (float newScale) override;
    void parentHierarchyChanged() override;
    // The component passed in is ignored: the controls are drawn inside the one web view, so the
    // receiver, told by the page, has to name the parameter.
    int getControlParameterIndex (juce::Component&) override { return controlParameterIndexReceiver.getControlParameterIndex(); }

    yw::web::WebBrowserComponent::Options createWebOptions();

    // Where the interface preferences live for this user.
    static juce::File preferencesFile();

private:
    void timerCallback() override;

    void resizeToPageHeight (const juce::Array<juce::var>& arguments);
    void applyPageSize();
    double physicalPixelsPerUnit() const;
    juce::var getPreferences() const;
    void setPreference (const juce::Array<juce::var>& arguments);
    void showHostMenuForControlUnderPointer();

    YWTindrelProcessor& processorRef;
    std::unique_ptr<yw::PreferencesFile> prefs;
    // Declaration order matters from here: relays are built before the web view and destroyed
    // after it, and the attachments, declared last, go before both the web view and the relays
    // they refer to.
    std::vector<std::unique_ptr<yw::web::WebSliderRelay>> sliderRelays;
    std::vector<std::unique_ptr<yw::web::WebToggleButtonRelay>> toggleRelays;
    yw::web::WebControlParameterIndexReceiver controlParameterIndexReceiver;
    yw::web::WebBrowserComponent webView;
    std::vector<std::unique_ptr<yw::web::WebSliderParameterAttachment>> sliderAttachments;
    std::vector<std::unique_ptr<yw::web::WebToggleButtonParameterAttachment>> toggleAttachments;
    int pageHeight; // CSS pixels, as the page asks for it, whatever the display scale
    bool hostMenusLookedFor = false;

    // The meter's last event, so an unchanged reading is not sent again on every tick.
    std::optional<yw::MeterReading> lastMeterReading;
    int ticksSinceMeterEvent = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (YWTindrelEditor)
};
