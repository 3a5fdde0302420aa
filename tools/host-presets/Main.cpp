// Writes the page's presets as presets the hosts list in their own menus, at build time:
//   tindrel-host-presets --lv2 BUNDLE_DIR PLUGIN_URI --vst3 OUT_DIR
// Each preset's state is what the real processor saves after the preset was chosen as the page chooses it, so
// loading one in a host sets exactly what the page sets (the output level and bypass stay at their defaults).
// LV2: one pset:Preset a preset in BUNDLE_DIR/factory-presets.ttl, announced in the bundle's manifest.ttl.
// VST3: one NAME.vstpreset a preset in OUT_DIR (a slash in the name becomes a dash), holding the component's state as
// the VST3 wrapper saves it and the preset's own name in its meta information.

#include "PluginProcessor.h"
#include "Presets.h"
#include "RenderOptions.h"

#include <iostream>

namespace
{
juce::MemoryBlock stateAfterChoosing (const Preset& preset)
{
    YWTindrelProcessor processor;
    applyPreset (processor, preset);
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return state;
}

// A name fit for a URI and a file name: lower case, no accents, words joined by dashes.
juce::String slug (const juce::String& name)
{
    static const juce::String accented = juce::String::fromUTF8 ("áéíóúüñÁÉÍÓÚÜÑ");
    const auto plain = name.replaceCharacters (accented, "aeiouunAEIOUUN").toLowerCase();
    juce::String result;
    for (auto c : plain)
        result << (juce::CharacterFunctions::isLetterOrDigit (c) ? juce::String::charToString (c) : "-");
    while (result.contains ("--"))
        result = result.replace ("--", "-");
    return result.trimCharactersAtStart ("-").trimCharactersAtEnd ("-");
}

juce::String turtleString (const juce::String& text)
{
    return "\"" + text.replace ("\\", "\\\\").replace ("\"", "\\\"") + "\"";
}

// JUCE's LV2 client restores a state string stored under this key (see its `retrieve`).
void writeLv2Presets (const juce::File& bundle, const juce::String& pluginUri)
{
    const auto stateKey = pluginUri + ":StateString";
    const juce::String marker ("\n# The page's presets, written by tindrel-host-presets.\n");
    juce::String presets, manifest;
    presets << "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
               "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
               "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
               "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n\n";
    manifest << marker << "<" << stateKey << ">\n\ta rdf:Property ;\n\trdfs:label \"State\" .\n\n";

    for (const auto& preset : allPresets())
    {
        const auto uri = "<" + pluginUri + "/presets/" + slug (preset.name) + ">";
        presets << uri << "\n"
                << "\ta pset:Preset ;\n"
                << "\tlv2:appliesTo <" << pluginUri << "> ;\n"
                << "\trdfs:label " << turtleString (preset.name) << " ;\n"
                << "\tstate:state [ <" << stateKey << "> " << turtleString (stateAfterChoosing (preset).toBase64Encoding())
                << " ] .\n\n";
        manifest << uri << "\n"
                 << "\ta pset:Preset ;\n"
                 << "\tlv2:appliesTo <" << pluginUri << "> ;\n"
                 << "\trdfs:seeAlso <factory-presets.ttl> .\n\n";
    }

    const auto manifestFile = bundle.getChildFile ("manifest.ttl");
    const auto existing = manifestFile.loadFileAsString();
    // JUCE rewrites the manifest on every build of the bundle; a build that did not leaves ours in place once.
    const auto ownPart = existing.indexOf (marker);
    const auto jucePart = ownPart < 0 ? existing : existing.substring (0, ownPart);

    if (! bundle.getChildFile ("factory-presets.ttl").replaceWithText (presets, false, false, "\n")
        || ! manifestFile.replaceWithText (jucePart + manifest, false, false, "\n"))
        throw UsageError { "cannot write the LV2 presets into " + bundle.getFullPathName() };
}

// The meta information of a .vstpreset: hosts that show a preset's name from it show the page's name, slash
// included, where the file's name has a dash.
juce::String vstPresetMetaInfo (const juce::String& presetName)
{
    juce::XmlElement info ("MetaInfo");
    const auto addAttribute = [&] (const char* id, const juce::String& value)
    {
        auto* attribute = info.createNewChildElement ("Attribute");
        attribute->setAttribute ("id", id);
        attribute->setAttribute ("value", value);
        attribute->setAttribute ("type", "string");
        attribute->setAttribute ("flags", "writeProtected");
    };
    addAttribute ("MediaType", "VstPreset");
    addAttribute ("PlugInName", JucePlugin_Name);
    addAttribute ("PlugInCategory", JucePlugin_Vst3Category);
    addAttribute ("Name", presetName);
    return info.toString();
}

// A .vstpreset file: a header naming the plug-in's component class, the component's state, the meta information,
// and a list of the chunks in the file.
juce::MemoryBlock vstPresetFile (const juce::MemoryBlock& componentState, const juce::String& presetName)
{
    // JUCE's VST3 component class id: 0xABCDEF01, 0x9182FAEB, then the manufacturer and plug-in codes.
    const auto classId = juce::String ("ABCDEF019182FAEB") + juce::String::toHexString ((juce::int64) JucePlugin_ManufacturerCode).paddedLeft ('0', 8).toUpperCase()
                         + juce::String::toHexString ((juce::int64) JucePlugin_PluginCode).paddedLeft ('0', 8).toUpperCase();
    const juce::int64 headerSize = 4 + 4 + 32 + 8;

    const auto metaInfo = vstPresetMetaInfo (presetName);
    const auto metaInfoSize = (juce::int64) metaInfo.getNumBytesAsUTF8();
    const auto metaInfoStart = headerSize + (juce::int64) componentState.getSize();

    juce::MemoryOutputStream out;
    out.write ("VST3", 4);
    out.writeInt (1);
    out.write (classId.toRawUTF8(), 32);
    out.writeInt64 (metaInfoStart + metaInfoSize);
    out.write (componentState.getData(), componentState.getSize());
    out.write (metaInfo.toRawUTF8(), (size_t) metaInfoSize);
    out.write ("List", 4);
    out.writeInt (2);
    out.write ("Comp", 4);
    out.writeInt64 (headerSize);
    out.writeInt64 ((juce::int64) componentState.getSize());
    out.write ("Info", 4);
    out.writeInt64 (metaInfoStart);
    out.writeInt64 (metaInfoSize);
    return out.getMemoryBlock();
}

void writeVst3Presets (const juce::File& folder)
{
    folder.deleteRecursively();
    if (! folder.createDirectory())
        throw UsageError { "cannot create " + folder.getFullPathName() };

    for (const auto& preset : allPresets())
    {
        // Hosts show the file's name; a slash ("Stutter 1/32") cannot be in it.
        const auto fileName = preset.name.replaceCharacter ('/', '-') + ".vstpreset";
        const auto file = vstPresetFile (stateAfterChoosing (preset), preset.name);
        if (! folder.getChildFile (fileName).replaceWithData (file.getData(), file.getSize()))
            throw UsageError { "cannot write the VST3 presets into " + folder.getFullPathName() };
    }
}
}

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const juce::StringArray args (argv + 1, argc - 1);

    try
    {
        const auto lv2 = args.indexOf ("--lv2");
        const auto vst3 = args.indexOf ("--vst3");
        const auto lv2Complete = lv2 < 0 || lv2 + 2 < args.size();
        const auto vst3Complete = vst3 < 0 || vst3 + 1 < args.size();
        if ((lv2 < 0 && vst3 < 0) || ! lv2Complete || ! vst3Complete)
            throw UsageError { "usage: tindrel-host-presets [--lv2 BUNDLE_DIR PLUGIN_URI] [--vst3 OUT_DIR]" };

        if (lv2 >= 0)
            writeLv2Presets (juce::File::getCurrentWorkingDirectory().getChildFile (args[lv2 + 1]), args[lv2 + 2]);
        if (vst3 >= 0)
            writeVst3Presets (juce::File::getCurrentWorkingDirectory().getChildFile (args[vst3 + 1]));
        return 0;
    }
    catch (const UsageError& error)
    {
        std::cerr << "tindrel-host-presets: " << error.message << "\n";
        return 2;
    }
}
