// Opens the editor in a window, with the real helper and page, several times and prints how long each
// opening took to the page's first contentful paint: the first opening starts the helper, the later ones
// (a second apart) find it waiting. Then two instances in this one process open their editors side by side,
// and the memory of every process below this one is printed with one editor open and with two.
// A measuring program, not a test: run it from measure-editor-cpu.sh under an X server.
//   editor-first-paint [openings]

#include "EditorWindow.h"
#include "PluginEditor.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string>

#include <unistd.h>

namespace
{
bool isNumber (const juce::var& v) { return v.isDouble() || v.isInt64() || v.isInt(); }

std::unique_ptr<YWTindrelEditor> openEditor (YWTindrelProcessor& processor, int y)
{
    auto editor = std::make_unique<YWTindrelEditor> (processor);
    editor->setTopLeftPosition (0, y);
    editor->addToDesktop (0);
    editor->setVisible (true);
    return editor;
}

// Milliseconds from openedSinceEpoch to the page's first contentful paint, printed with where the time went; a
// negative figure when the page did not paint.
double firstPaint (YWTindrelEditor& editor, double openedSinceEpoch, const char* what)
{
    auto& browser = dynamic_cast<yw::web::WebBrowserComponent&> (*editor.getChildComponent (0));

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
        std::cerr << what << ": the page did not paint; it answered " << juce::JSON::toString (painted, true) << "\n";
        return -1.0;
    }

    const auto navigationStarted = (double) painted[0] - openedSinceEpoch;
    const auto total = navigationStarted + (double) painted[1];
    std::cout << what << ": first contentful paint " << juce::roundToInt (total)
              << " ms (navigation started after " << juce::roundToInt (navigationStarted)
              << " ms; from there the document was parsed after " << juce::roundToInt ((double) painted[2])
              << " ms and first painted after " << juce::roundToInt ((double) painted[1]) << " ms)\n";
    return total;
}

std::vector<int> processesBelow (int parent)
{
    std::vector<int> found;

    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
    {
        const auto fields = juce::StringArray::fromTokens (entry.getFile().getChildFile ("stat").loadFileAsString()
                                                               .fromLastOccurrenceOf (")", false, false).trim(), " ", {});
        if (fields.size() > 2 && fields[1].getIntValue() == parent)
        {
            const auto pid = entry.getFile().getFileName().getIntValue();
            found.push_back (pid);
            for (auto below : processesBelow (pid))
                found.push_back (below);
        }
    }

    return found;
}

// A field of /proc/PID/smaps_rollup in MB.
double rollup (int pid, const juce::String& field)
{
    for (const auto& line : juce::StringArray::fromLines (juce::File ("/proc/" + juce::String (pid) + "/smaps_rollup").loadFileAsString()))
        if (line.startsWith (field + ":"))
            return line.fromFirstOccurrenceOf (":", false, false).trim().getDoubleValue() / 1024.0;
    return 0.0;
}

// Proportional set size (pages shared between processes divided among them) and private pages, per process
// below this one: the web view's whole cost, the host's own memory left out.
void printMemory (const char* state)
{
    std::cout << "== " << state << "\n";
    double pssTotal = 0.0, privateTotal = 0.0;

    for (auto pid : processesBelow ((int) getpid()))
    {
        const auto name = juce::File (juce::File ("/proc/" + juce::String (pid) + "/exe").getLinkedTarget()).getFileName();
        const auto pss = rollup (pid, "Pss"), own = rollup (pid, "Private_Clean") + rollup (pid, "Private_Dirty");
        pssTotal += pss;
        privateTotal += own;
        std::printf ("%-24s PSS %6.1f MB, private %6.1f MB\n", name.toRawUTF8(), pss, own);
    }

    std::printf ("%-24s PSS %6.1f MB, private %6.1f MB\n", "all", pssTotal, privateTotal);
}
}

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
        auto editor = openEditor (processor, 0);
        const auto painted = firstPaint (*editor, openedSinceEpoch, ("opening " + std::to_string (i + 1)).c_str());

        if (painted < 0.0)
        {
            std::cerr << "the page did not paint\n";
            return 1;
        }

        firstPaints.push_back (painted);
        editor.reset();
        pumpMessagesFor (1000);
    }

    std::sort (firstPaints.begin() + 1, firstPaints.end());
    if (openings > 1)
        std::cout << "reopened within the keep-alive, first contentful paint, median of " << openings - 1 << ": "
                  << juce::roundToInt (firstPaints[1 + (firstPaints.size() - 1) / 2]) << " ms\n";

    // Two instances in this process, as on two tracks of a host.
    auto first = openEditor (processor, 0);
    firstPaint (*first, (double) juce::Time::currentTimeMillis(), "one editor");
    pumpMessagesFor (3000);
    printMemory ("one editor open");

    YWTindrelProcessor secondProcessor;
    auto second = openEditor (secondProcessor, 100);
    if (firstPaint (*second, (double) juce::Time::currentTimeMillis(), "second editor, the first still open") < 0.0)
    {
        std::cerr << "the second page did not paint\n";
        return 1;
    }
    pumpMessagesFor (3000);
    printMemory ("two editors open");
    return 0;
}
