#include "PluginEditor.h"
#include "PreferencesFile.h"
#include "UiResources.h"
#include "web/linux/HostWindowHints.h"

#include <cmath>

namespace
{
    constexpr int editorWidth = 980;
    constexpr int initialHeight = 800;
    constexpr int minimumHeight = 500;
    constexpr int maximumHeight = 1000;
    constexpr int meterPeriodMs = 33;
    constexpr int meterReminderTicks = 30;

    // Shown until the page draws, and behind the line that says the page could not be shown.
    const juce::Colour panelColour { 0xff0d0b12 };
    const juce::Colour failureTextColour { 0xffd8d2e6 };
    const char* const failureText = "No se pudo abrir la interfaz. Cierra y abre el plugin.";

    // The last height the page asked for, in CSS pixels, kept with the preferences so that the next editor
    // opens at the page's height: a resize soon after opening can reach a host while it is still embedding
    // or already closing the window. CSS pixels, so a session at another display scale opens at the same page.
    constexpr auto heightKey = "editorHeight";

    juce::PropertiesFile::Options preferencesOptions()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = "YW Tindrel";
        options.filenameSuffix = ".settings";
        options.folderName = "Yarrowick";
        options.osxLibrarySubFolder = "Application Support";
        options.commonToAllUsers = false;
        options.ignoreCaseOfKeyNames = false;
        options.doNotSave = false;
        options.millisecondsBeforeSaving = 3000;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        options.processLock = nullptr;
        return options;
    }

    juce::RangedAudioParameter& parameterWithId (YWTindrelProcessor& processor, const juce::String& id)
    {
        auto* parameter = processor.parameters.getParameter (id);
        jassert (parameter != nullptr); // the id lists and the parameter layout must change together
        return *parameter;
    }
}

YWTindrelEditor::YWTindrelEditor (YWTindrelProcessor& owner)
    : AudioProcessorEditor (owner),
      processorRef (owner),
      prefs (std::make_unique<yw::PreferencesFile> (preferencesFile(), preferencesOptions())),
      sliderRelays ([]
      {
          std::vector<std::unique_ptr<yw::web::WebSliderRelay>> relays;
          for (auto* id : yw::params::sliderIds)
              relays.push_back (std::make_unique<yw::web::WebSliderRelay> (id));
          return relays;
      }()),
      toggleRelays ([]
      {
          std::vector<std::unique_ptr<yw::web::WebToggleButtonRelay>> relays;
          for (auto* id : yw::params::toggleIds)
              relays.push_back (std::make_unique<yw::web::WebToggleButtonRelay> (id));
          return relays;
      }()),
      webView (createWebOptions()),
      pageHeight (juce::jlimit (minimumHeight, maximumHeight, prefs->getIntValue (heightKey, initialHeight)))
{
    for (size_t i = 0; i < sliderRelays.size(); ++i)
        sliderAttachments.push_back (std::make_unique<yw::web::WebSliderParameterAttachment> (
            parameterWithId (processorRef, yw::params::sliderIds[i]), *sliderRelays[i], nullptr));

    for (size_t i = 0; i < toggleRelays.size(); ++i)
        toggleAttachments.push_back (std::make_unique<yw::web::WebToggleButtonParameterAttachment> (
            parameterWithId (processorRef, yw::params::toggleIds[i]), *toggleRelays[i], nullptr));

    addAndMakeVisible (webView);
    webView.goToURL (yw::web::WebBrowserComponent::getResourceProviderRoot());
    webView.onPageScaleChanged = [this] (double) { applyPageSize(); };
    setSize (editorWidth, pageHeight);
    startTimer (meterPeriodMs);
}

YWTindrelEditor::~YWTindrelEditor()
{
    // No meter event may reach a half-destroyed editor.
    stopTimer();
}

juce::File YWTindrelEditor::preferencesFile()
{
    // The user's configuration folder, not JUCE's default of a visible folder in the home directory.
    const auto configured = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    const auto configFolder = juce::File::isAbsolutePath (configured) ? juce::File (configured)
                                                                      : juce::File ("~/.config");
    const auto options = preferencesOptions();
    return configFolder.getChildFile (options.folderName).getChildFile (options.applicationName + options.filenameSuffix);
}

yw::web::WebBrowserComponent::Options YWTindrelEditor::createWebOptions()
{
    using Options = yw::web::WebBrowserComponent::Options;

    auto options = Options {}
        .withNativeIntegrationEnabled()
        .withKeepPageLoadedWhenBrowserIsHidden()
        .withOptionsFrom (controlParameterIndexReceiver)
        .withBackgroundColour (panelColour)
        .withFailureText (juce::String::fromUTF8 (failureText), failureTextColour)
        .withResourceProvider ([] (const juce::String& path) { return yw::ui::pageResource (path); })
        .withNativeFunction ("ywResize", [this] (const juce::Array<juce::var>& arguments, auto complete)
        {
            resizeToPageHeight (arguments);
            complete ({});
        })
        .withNativeFunction ("ywGetPrefs", [this] (const juce::Array<juce::var>&, auto complete)
        {
            complete (getPreferences());
        })
        .withNativeFunction ("ywSetPref", [this] (const juce::Array<juce::var>& arguments, auto complete)
        {
            setPreference (arguments);
            complete ({});
        });

    for (auto& relay : sliderRelays)
        options = options.withOptionsFrom (*relay);

    for (auto& relay : toggleRelays)
        options = options.withOptionsFrom (*relay);

    return options;
}

void YWTindrelEditor::resized()
{
    if (yw::web::keepSizeAgainstHostUnits (*this))
        return;

    webView.setBounds (getLocalBounds());
}

void YWTindrelEditor::setScaleFactor (float newScale)
{
    AudioProcessorEditor::setScaleFactor (newScale);

    // JUCE's wrappers pass 1 also when the host gives no scale at all; then the desktop's applies.
    webView.setHostScale (newScale != 1.0f ? (double) newScale : 0.0);
    applyPageSize();
}

// A host's own menu for a parameter (automation, MIDI learn, …) opens on a right-click on its control, where the
// host offers such menus (a VST3 host with IComponentHandler3); elsewhere the page's right-click stays as it was.
// A VST3 host's context is given before the editor is added to the host's window, and whether it has menus does
// not change, so the host is asked once.
void YWTindrelEditor::parentHierarchyChanged()
{
    auto* host = getHostContext();

    if (hostMenusLookedFor || host == nullptr)
        return;

    hostMenusLookedFor = true;

    if (host->getContextMenuForParameter (processorRef.getParameters().getFirst()) != nullptr)
        webView.setContextMenuHandler ([this] { showHostMenuForControlUnderPointer(); });
}

void YWTindrelEditor::showHostMenuForControlUnderPointer()
{
    auto* parameter = processorRef.getParameters()[controlParameterIndexReceiver.getControlParameterIndex()];
    auto* host = getHostContext();

    if (parameter == nullptr || host == nullptr)
        return;

    if (auto menu = host->getContextMenuForParameter (parameter))
        menu->showNativeMenu (getMouseXYRelative());
}

void YWTindrelEditor::resizeToPageHeight (const juce::Array<juce::var>& arguments)
{
    if (arguments.isEmpty())
        return;

    // Limited as a double: a huge number must give the largest height, not wrap round to the smallest.
    const auto requested = (double) arguments[0];

    if (std::isnan (requested))
        return;

    pageHeight = (int) juce::jlimit ((double) minimumHeight, (double) maximumHeight, requested);
    prefs->setValue (heightKey, pageHeight);
    applyPageSize();
}

// The page always lays out at its own width in CSS pixels; the window is that size times the scale the page
// is drawn at, in whatever units the editor's window has.
void YWTindrelEditor::applyPageSize()
{
    const auto unitsPerCssPixel = webView.getPageScale() / physicalPixelsPerUnit();
    const auto width = juce::roundToInt (editorWidth * unitsPerCssPixel);
    const auto height = juce::roundToInt (pageHeight * unitsPerCssPixel);

    if (width != getWidth() || height != getHeight())
        yw::web::resizeInEmbeddingHost (*this, [&] { setBounds (getX(), getY(), width, height); });
}

double YWTindrelEditor::physicalPixelsPerUnit() const
{
    // The host's scale (a transform on the editor) and the desktop's as JUCE sees it (the window's own).
    const auto* peer = getPeer();
    const auto platformScale = peer != nullptr ? peer->getPlatformScaleFactor() : 1.0;
    return platformScale * getApproximateScaleFactorForComponent (this) * juce::Desktop::getInstance().getGlobalScaleFactor();
}

juce::var YWTindrelEditor::getPreferences() const
{
    auto result = std::make_unique<juce::DynamicObject>();
    result->setProperty ("guideSeen", prefs->getBoolValue ("guideSeen", false));
    result->setProperty ("help", prefs->getBoolValue ("help", true));
    return result.release();
}

void YWTindrelEditor::setPreference (const juce::Array<juce::var>& arguments)
{
    if (arguments.size() < 2 || ! arguments[0].isString())
        return;

    // A key the page does not use stores nothing, but a write that failed earlier is still tried again.
    yw::storePagePreference (*prefs, arguments[0].toString(), arguments[1]);
    prefs->saveIfNeeded();
}

void YWTindrelEditor::timerCallback()
{
    const auto reading = processorRef.meters.take();

    // Every event crosses the socket, the helper and WebKit into the page's script, and the page draws nothing
    // for a reading it already has: a still meter (silence, the step held) sends nothing but a reminder a second,
    // which brings a page that was reloaded or hidden meanwhile up to date.
    if (reading == lastMeterReading && ++ticksSinceMeterEvent < meterReminderTicks)
        return;

    lastMeterReading = reading;
    ticksSinceMeterEvent = 0;

    auto payload = std::make_unique<juce::DynamicObject>();
    for (std::size_t i = 0; i < yw::numMeterFields; ++i)
    {
        // The step goes as the whole number it is.
        const auto value = reading.values[i];
        payload->setProperty (yw::meterFieldNames[i], i == (std::size_t) yw::MeterField::step ? juce::var ((int) value) : juce::var (value));
    }
    webView.emitEventIfBrowserIsVisible ("ywMeter", payload.release());
}
