/*
 * Ties controls on a web page to plug-in parameters in two layers. A relay takes the page's events
 * in handleEvent, keeps the last value or state, and has listener interfaces through which others
 * follow it; an attachment is such a listener and drives a juce::ParameterAttachment from those
 * calls. When a relay reports that an initial update is wanted, its attachment answers with
 * sendInitialUpdate. Attachments hold plain references, so the relay and the parameter must both
 * outlive them.
 */
#pragma once

#include "WebBrowserComponent.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace yw::web
{
// What both kinds of relay share: an event id on the page's side, an entry in the page's initialisation
// data, and the web view to emit to while it exists.
class WebRelay : public OptionsBuilder<WebBrowserComponent::Options>,
                 private WebViewLifetimeListener
{
public:
    void emitEvent (const juce::var& payload);

    // Takes the options by const reference and returns new ones, so several relays can be chained
    // by passing the result of one to the next.
    WebBrowserComponent::Options buildOptions (const WebBrowserComponent::Options& initialOptions) override;

protected:
    WebRelay (const juce::String& nameIn, const juce::String& eventPrefix, const juce::String& initialisationKeyIn);

    virtual void handleEvent (const juce::var& event) = 0;

    const juce::String name;

private:
    void webViewConstructed (WebBrowserComponent* browser) override { webView = browser; }
    void webViewDestructed (WebBrowserComponent* browser) override;

    const juce::Identifier eventId;
    const juce::String initialisationKey;
    // Not owned, and null until webViewConstructed stores the browser, so a relay can exist before
    // its view does.
    WebBrowserComponent* webView = nullptr;

    JUCE_DECLARE_NON_COPYABLE (WebRelay)
};

// The native end of one slider on the page, addressed as "__juce__slider" + name.
class WebSliderRelay : public WebRelay
{
public:
    struct Listener
    {
        virtual ~Listener() = default;
        // Carries no value: a listener reads it from the relay with getValue(), unlike
        // toggleStateChanged, which passes the new state along.
        virtual void sliderValueChanged (WebSliderRelay*) = 0;
        virtual void sliderDragStarted (WebSliderRelay*) = 0;
        virtual void sliderDragEnded (WebSliderRelay*) = 0;
        virtual void initialUpdateRequested (WebSliderRelay*) = 0;
    };

    explicit WebSliderRelay (juce::StringRef nameIn);

    void setValue (float newValue);
    float getValue() const { return value; }

    void addListener (Listener* l) { listeners.add (l); }
    // The list holds raw pointers and owns nothing, so a listener must be removed before it is
    // destroyed.
    void removeListener (Listener* l) { listeners.remove (l); }

private:
    void handleEvent (const juce::var& event) override;

    // Starts at zero whatever the parameter holds, so getValue() says nothing about the parameter
    // until a first value has been set.
    float value = 0.0f;
    juce::ListenerList<Listener> listeners;
};

// The native end of one on/off control on the page, addressed as "__juce__toggle" + name.
class WebToggleButtonRelay : public WebRelay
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

private:
    void handleEvent (const juce::var& event) override;

    bool state = false;
    juce::ListenerList<Listener> listeners;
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
    // Begin and end must come in pairs around a drag, so that the host sees its many value changes
    // as one gesture.
    void sliderDragStarted (WebSliderRelay*) override { attachment.beginGesture(); }
    void sliderDragEnded (WebSliderRelay*) override { attachment.endGesture(); }
    void initialUpdateRequested (WebSliderRelay*) override { sendInitialUpdate(); }

    WebSliderRelay& relay;
    juce::RangedAudioParameter& parameter;
    // Calls back on the message thread, even when the host changes the parameter from another one.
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
    // A click has no drag around it, so begin, set and end happen in one call. The value is in the
    // parameter's own units, not normalised: true sends 1.0, which is the top of a 0 to 1 range.
    void toggleStateChanged (bool newState) override { attachment.setValueAsCompleteGesture (newState ? 1.0f : 0.0f); }
    void initialUpdateRequested() override { sendInitialUpdate(); }

    WebToggleButtonRelay& relay;
    juce::RangedAudioParameter& parameter;
    juce::ParameterAttachment attachment;

    JUCE_DECLARE_NON_COPYABLE (WebToggleButtonParameterAttachment)
};
}
