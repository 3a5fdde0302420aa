// Opens the editor in a window, with the real helper and page, several times and prints how long each
// opening took to the page's first contentful paint. A measuring program, not a test: run it from
// measure-editor-cpu.sh under an X server.
//   editor-first-paint [openings]

#include "EditorWindow.h"
#include "PluginEditor.h"

#include <algorithm>
#include <iostream>

static bool isNumber (const juce::var& v) { return v.isDouble() || v.isInt64() || v.isInt(); }

int main (int argc, char** argv)
{
    if (! makeWindowManagerAtoms())
    {
        std::cerr << "no X display\n";
        return 1;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    const auto openings = argc > 1 ? std::max (1, std::atoi (argv[1])) : 5;
    YWTindrelProcessor processor;
    std::vector<double> firstPaints;

    for (int i = 0; i < openings; ++i)
    {
        const auto openedSinceEpoch = (double) juce::Time::currentTimeMillis();
        auto editor = std::make_unique<YWTindrelEditor> (processor);
        editor->setTopLeftPosition (0, 0);
        editor->addToDesktop (0);
        editor->setVisible (true);
        auto& browser = dynamic_cast<yw::web::WebBrowserComponent&> (*editor->getChildComponent (0));

        // Where the time goes: until the page's navigation starts (the helper's start, GTK, WebKit's
        // processes), then until the first paint (loading, parsing and running the page).
        const auto paintScript = "[performance.timeOrigin, performance.getEntriesByName('first-contentful-paint')[0].startTime, "
                                 "performance.getEntriesByType('navigation')[0].domInteractive]";
        juce::var painted;
        pumpMessagesUntil ([&]
        {
            painted = evaluateInPage (browser, paintScript, 200);
            return painted.size() == 3 && isNumber (painted[1]);
        }, 20000);

        if (painted.size() != 3 || ! isNumber (painted[1]))
        {
            std::cerr << "the page did not paint\n";
            return 1;
        }

        const auto navigationStarted = (double) painted[0] - openedSinceEpoch;
        firstPaints.push_back (navigationStarted + (double) painted[1]);
        std::cout << "opening " << (i + 1) << ": first contentful paint " << juce::roundToInt (firstPaints.back())
                  << " ms (navigation started after " << juce::roundToInt (navigationStarted)
                  << " ms; from there the document was parsed after " << juce::roundToInt ((double) painted[2])
                  << " ms and first painted after " << juce::roundToInt ((double) painted[1]) << " ms)\n";
        editor.reset();
        pumpMessagesFor (1000);
    }

    std::sort (firstPaints.begin(), firstPaints.end());
    std::cout << "first contentful paint, median of " << openings << ": " << juce::roundToInt (firstPaints[firstPaints.size() / 2]) << " ms\n";
    return 0;
}
