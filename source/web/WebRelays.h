#pragma once

#include "WebBrowserComponent.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace yw::web
{
// The native end of one slider on the page, addressed as "__juce__slider" + name.
class WebSliderRelay : public OptionsBuilder<WebBrowserComponent::Options>,
                       private WebViewLifetimeListener
{
public:
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void sliderValueChanged (WebSliderRelay*) = 0;
        virtual void sliderDragStarted (WebSliderRelay*) = 0;
        virtual void sliderDragEnded (WebSliderRelay*) = 0;
        virtual void initialUpdateRequested (WebSliderRelay*) = 0;
    };

    explicit WebSliderRelay (juce::StringRef nameIn);

    void setValue (float newValue);
    float getValue() const { return value; }

    void addListener (Listener* l) { listeners.add (l); }
    void removeListener (Listener* l) { listeners.remove (l); }

    void emitEvent (const juce::var& payload);

    WebBrowserComponent::Options buildOptions (const WebBrowserComponent::Options& initialOptions) override;

private:
    void handleEvent (const juce::var& event);
    void webViewConstructed (WebBrowserComponent* browser) override { webView = browser; }
    void webViewDestructed (WebBrowserComponent* browser) override;

    const juce::String name;
    const juce::Identifier eventId;
    WebBrowserComponent* webView = nullptr;
    float value = 0.0f;
    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE (WebSliderRelay)
};

// The native end of one on/off control on the page, addressed as "__juce__toggle" + name.
class WebToggleButtonRelay : public OptionsBuilder<WebBrowserComponent::Options>,
                             private WebViewLifetimeListener
{
public:
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void toggleStateChanged (bool newState) = 0;
        virtual void initialUpdateRequested() = 0;
    };

    explicit WebToggleButtonRelay (juce::StringRef nameIn);

    void setToggleState (bool newState);
    bool getToggleState() const { return state; }

    void addListener (Listener* l) { listeners.add (l); }
    void removeListener (Listener* l) { listeners.remove (l); }

    void emitEvent (const juce::var& payload);

    WebBrowserComponent::Options buildOptions (const WebBrowserComponent::Options& initialOptions) override;

private:
    void handleEvent (const juce::var& event);
    void webViewConstructed (WebBrowserComponent* browser) override { webView = browser; }
    void webViewDestructed (WebBrowserComponent* browser) override;

    const juce::String name;
    const juce::Identifier eventId;
    WebBrowserComponent* webView = nullptr;
    bool state = false;
    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE (WebToggleButtonRelay)
};

// Keeps a parameter and a slider relay in step; values travel in the parameter's own units.
class WebSliderParameterAttachment : private WebSliderRelay::Listener
{
public:
    WebSliderParameterAttachment (juce::RangedAudioParameter& parameterIn, WebSliderRelay& relayIn,
                                  juce::UndoManager* undoManager);
    ~WebSliderParameterAttachment() override;

private:
    void sendInitialUpdate();
    void sliderValueChanged (WebSliderRelay*) override;
    void sliderDragStarted (WebSliderRelay*) override { attachment.beginGesture(); }
    void sliderDragEnded (WebSliderRelay*) override { attachment.endGesture(); }
    void initialUpdateRequested (WebSliderRelay*) override { sendInitialUpdate(); }

    WebSliderRelay& relay;
    juce::RangedAudioParameter& parameter;
    juce::ParameterAttachment attachment;

    JUCE_DECLARE_NON_COPYABLE (WebSliderParameterAttachment)
};

class WebToggleButtonParameterAttachment : private WebToggleButtonRelay::Listener
{
public:
    WebToggleButtonParameterAttachment (juce::RangedAudioParameter& parameterIn, WebToggleButtonRelay& relayIn,
                                        juce::UndoManager* undoManager);
    ~WebToggleButtonParameterAttachment() override;

private:
    void sendInitialUpdate();
    void toggleStateChanged (bool newState) override { attachment.setValueAsCompleteGesture (newState ? 1.0f : 0.0f); }
    void initialUpdateRequested() override { sendInitialUpdate(); }

    WebToggleButtonRelay& relay;
    juce::RangedAudioParameter& parameter;
    juce::ParameterAttachment attachment;

    JUCE_DECLARE_NON_COPYABLE (WebToggleButtonParameterAttachment)
};
}
