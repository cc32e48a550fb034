/*
 * Builds the LV2 Turtle document from a ManifestModel by appending lines to one string.
 * writeTurtleDocument writes the prefix block, then one plug-in subject per I/O configuration,
 * then one subject per preset and, when there is an editor, the UI subject. Each plug-in subject
 * takes its port list from turtlePortDescriptions and adds a group subject for each stereo side.
 * The port builders return only their inner property lines; turtlePortDescriptions wraps each in
 * brackets, joins them with commas and ends the subject with a period. Port indices follow one
 * order throughout: controls, audio inputs, audio outputs, latency, event input, event output.
 */
#include "formats/lv2/turtle_document.h"

#include "formats/lv2/turtle_text.h"

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/port-groups/port-groups.h>
#include <lv2/port-props/port-props.h>
#include <lv2/presets/presets.h>
#include <lv2/resize-port/resize-port.h>
#include <lv2/time/time.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

namespace norix {

namespace {

// Matches the width of "    lv2:optionalFeature ", so objects continued on later lines sit under
// the first one.
constexpr std::string_view continuationIndent = "                        "; // 24 spaces
// Written as a port property of each parameter that the model marks as not host automatable.
constexpr std::string_view nonAutomableIri = "http://kxstudio.sf.net/ns/lv2ext/props#NonAutomable";

// Text of a port block's property lines; the caller wraps it in "    [" and "    ] ,|.".
using PortBlock = std::string;

// Texts are joined by appending: GCC's -O3 warnings misfire on "literal" + std::string.
template <typename... Parts>
std::string cat(const Parts&... parts)
{
    // Each part passes through std::string_view, so literals, std::string and string_view can be
    // mixed in one call.
    std::string out;
    (out.append(std::string_view(parts)), ...);
    return out;
}

// Like cat, but appends to an existing string and ends the line; line(out, "") writes an empty
// line.
template <typename... Parts>
void line(std::string& out, const Parts&... parts)
{
    (out.append(std::string_view(parts)), ...);
    out += '\n';
}

template <typename... Parts>
std::string quoted(const Parts&... parts)
{
    return cat("\"", parts..., "\"");
}

std::string decimal(long long value)
{
    return std::to_string(value);
}

// A side of two channels is a stereo pair: hosts that build one stream per group (GStreamer) need
// the pair declared as a group; without it they see two mono streams.
bool isStereo(int32_t channels)
{
    return channels == 2;
}

// True when any configuration has a side of two channels; this decides whether the pg: prefix is
// declared.
bool hasStereoSide(const ManifestModel& model)
{
    for (const ManifestIO& io : model.ioConfigurations) {
        if (isStereo(io.numInputs) || isStereo(io.numOutputs))
            return true;
    }
    return false;
}

void appendPrefixBlock(std::string& out, const ManifestModel& model)
{
    struct Prefix {
        std::string_view name;
        std::string_view iri;
        bool present;
    };
    // A prefix is declared only where the document uses it. rsz: serves only the event output
    // port, which is written when the model sends MIDI, and pg: serves only the stereo groups. The
    // padding after each name lines up the IRIs.
    const Prefix prefixes[] = {
        {"lv2:  ", LV2_CORE_PREFIX, true},      {"atom: ", LV2_ATOM_PREFIX, true},
        {"doap: ", "http://usefulinc.com/ns/doap#", true},
        {"foaf: ", "http://xmlns.com/foaf/0.1/", true},
        {"rdf:  ", "http://www.w3.org/1999/02/22-rdf-syntax-ns#", true},
        {"rdfs: ", "http://www.w3.org/2000/01/rdf-schema#", true},
        {"urid: ", LV2_URID_PREFIX, true},      {"ui:   ", LV2_UI_PREFIX, true},
        {"pset: ", LV2_PRESETS_PREFIX, true},   {"opts: ", LV2_OPTIONS_PREFIX, true},
        {"rsz:  ", LV2_RESIZE_PORT_PREFIX, model.sendsMidi},
        {"pprops: ", LV2_PORT_PROPS_PREFIX, true},
        {"pg:   ", LV2_PORT_GROUPS_PREFIX, hasStereoSide(model)},
    };
    for (const Prefix& prefix : prefixes) {
        if (prefix.present)
            line(out, "@prefix ", prefix.name, "<", prefix.iri, ">.");
    }
    // The vendor prefix ends in '#', so "vendor:" plus a configuration name or "ui" names a
    // subject under the plug-in's URI prefix.
    line(out, "@prefix vendor: ", turtleIri(lv2UriPrefix(model.homepageUrl, model.pluginCode)), ".");
    line(out, "");
}

std::string subjectName(const ManifestIO& io)
{
    // For example, 2 inputs and 2 outputs give "vendor:stereo", while 1 input and 2 outputs give
    // "vendor:in1out2".
    return cat("vendor:", lv2ConfigurationName(io.numInputs, io.numOutputs));
}

std::string groupName(const ManifestIO& io, bool input)
{
    // There is one group per side and configuration, for example "vendor:stereo_in" and
    // "vendor:stereo_out".
    return cat(subjectName(io), input ? "_in" : "_out");
}

// Hosts list each plug-in of the bundle by its name, side by side (and some key presets and
// script commands by it): with more than one, the name says which it is, "Zarn Stereo". The URIs
// that sessions store stay as they were.
std::string pluginNameOf(const ManifestModel& model, const ManifestIO& io)
{
    // A single configuration keeps the plain name; otherwise a configuration with 3 inputs and 4
    // outputs, for example, gets " 3 In 4 Out" appended.
    if (model.ioConfigurations.size() < 2)
        return model.pluginName;
    if (io.numInputs == 1 && io.numOutputs == 1)
        return cat(model.pluginName, " Mono");
    if (io.numInputs == 2 && io.numOutputs == 2)
        return cat(model.pluginName, " Stereo");
    return cat(model.pluginName, " ", decimal(io.numInputs), " In ", decimal(io.numOutputs), " Out");
}

// Control ports take indices 0 to P-1, so the symbol "p<index>" is also the symbol a preset uses
// for value index. Values are normalized, which is why the range is fixed at 0..1 and the default
// is written as a float.
PortBlock controlPortBlock(size_t index, const ManifestParameter& parameter)
{
    PortBlock block;
    line(block, "        a lv2:InputPort , lv2:ControlPort ;");
    line(block, "        lv2:index ", decimal(index), " ;");
    line(block, "        lv2:symbol ", quoted("p", decimal(index)), " ;");
    line(block, "        lv2:name ", turtleLiteral(parameter.displayName), " ;");
    line(block, "        lv2:default ", turtleDecimal(static_cast<float>(parameter.defaultNormalized)), " ;");
    line(block, "        lv2:minimum 0.0 ;");
    line(block, "        lv2:maximum 1.0 ;");
    if (!parameter.hostAutomatable)
        line(block, "        lv2:portProperty <", nonAutomableIri, "> ;");
    return block;
}

// One audio port as a user reads it: "Input" or "Output" alone, "... L" and "... R" of a stereo
// pair (which is then a port group), numbered from 1 otherwise.
struct AudioPort {
    bool input;
    long long index;
    int32_t channel;
    int32_t channels;
};

// Examples: one channel gives "Input"; channel 1 of a stereo side gives "Output R"; channel 2 of a
// four-channel side gives "Input 3".
std::string audioPortName(const AudioPort& port)
{
    const std::string_view side = port.input ? "Input" : "Output";
    if (port.channels == 1)
        return std::string(side);
    if (isStereo(port.channels))
        return cat(side, port.channel == 0 ? " L" : " R");
    return cat(side, " ", decimal(port.channel + 1));
}

// Input symbols carry the port index, output symbols the output number: hosts store symbols in
// their sessions, so both stay as they were first published.
PortBlock audioPortBlock(const ManifestIO& io, const AudioPort& port)
{
    // Example with 3 parameters and stereo in and out: the inputs get indices 3 and 4 and symbols
    // "input_3" and "input_4"; the outputs get indices 5 and 6 but symbols "output_0" and
    // "output_1".
    const long long number = port.input ? port.index : port.channel;
    PortBlock block;
    line(block, port.input ? "        a lv2:AudioPort , lv2:InputPort ;" : "        a lv2:AudioPort , lv2:OutputPort ;");
    line(block, "        lv2:index ", decimal(port.index), ";");
    line(block, "        lv2:symbol ", quoted(port.input ? "input_" : "output_", decimal(number)), " ;");
    line(block, "        lv2:name ", quoted(audioPortName(port)), " ;");
    // Only a stereo side joins a group, and appendStereoGroups declares that group under the same
    // name.
    if (isStereo(port.channels)) {
        line(block, "        pg:group ", groupName(io, port.input), " ;");
        line(block, "        lv2:designation ", port.channel == 0 ? "pg:left" : "pg:right", " ;");
    }
    return block;
}

// Reports latency to the host; turtlePortDescriptions adds this port only when there are audio
// outputs.
PortBlock latencyPortBlock(long long index)
{
    PortBlock block;
    line(block, "        a lv2:ControlPort , lv2:OutputPort ;");
    line(block, "        lv2:index ", decimal(index), ";");
    line(block, "        lv2:designation lv2:latency ;");
    line(block, "        lv2:symbol ", quoted("latency"), " ;");
    line(block, "        lv2:name ", quoted("Latency"), " ;");
    line(block, "        lv2:portProperty lv2:reportsLatency, lv2:connectionOptional, pprops:notOnGUI ;");
    return block;
}

// This port is always added, so every plug-in subject has at least one port. It always accepts
// time positions, and accepts MIDI only when the model receives it.
PortBlock eventInputBlock(long long index, bool receivesMidi)
{
    PortBlock block;
    line(block, "        a lv2:InputPort, atom:AtomPort ;");
    line(block, "        atom:bufferType atom:Sequence ;");
    line(block, "        lv2:portProperty lv2:connectionOptional ;");
    if (receivesMidi)
        line(block, "        atom:supports <" LV2_MIDI__MidiEvent "> ;");
    line(block, "        atom:supports <" LV2_TIME__Position "> ;");
    line(block, "        lv2:designation lv2:control ;");
    line(block, "        lv2:index ", decimal(index), ";");
    line(block, "        lv2:symbol ", quoted("lv2_events_in"), " ;");
    line(block, "        lv2:name ", quoted("Events Input"));
    return block;
}

// Added only when the model sends MIDI; rsz:minimumSize asks the host for a buffer of at least
// 2048 bytes.
PortBlock eventOutputBlock(long long index)
{
    PortBlock block;
    line(block, "        a lv2:OutputPort, atom:AtomPort ;");
    line(block, "        atom:bufferType atom:Sequence ;");
    line(block, "        lv2:portProperty lv2:connectionOptional ;");
    line(block, "        atom:supports <" LV2_MIDI__MidiEvent "> ;");
    line(block, "        lv2:designation lv2:control ;");
    line(block, "        lv2:index ", decimal(index), ";");
    line(block, "        lv2:symbol ", quoted("lv2_events_out"), " ;");
    line(block, "        lv2:name ", quoted("Events Output"), " ;");
    line(block, "        rsz:minimumSize 2048 ;");
    return block;
}

// Declares one stereo group subject, for example "vendor:stereo_in" with symbol "in" and label
// "Input".
void appendStereoGroup(std::string& out, const ManifestIO& io, bool input)
{
    line(out, "");
    line(out, groupName(io, input));
    line(out, input ? "    a pg:InputGroup , pg:StereoGroup ;" : "    a pg:OutputGroup , pg:StereoGroup ;");
    line(out, "    lv2:symbol ", quoted(input ? "in" : "out"), " ;");
    line(out, "    rdfs:label ", quoted(input ? "Input" : "Output"), " .");
}

void appendStereoGroups(std::string& out, const ManifestIO& io)
{
    if (isStereo(io.numInputs))
        appendStereoGroup(out, io, true);
    if (isStereo(io.numOutputs))
        appendStereoGroup(out, io, false);
}

// Each statement written here ends in " ;"; the port list then closes the subject with " .", so
// the stereo groups that follow are separate subjects.
void appendPluginSubject(std::string& out, const ManifestModel& model, const ManifestIO& io,
                         std::string_view binaryIri)
{
    line(out, subjectName(io));
    // lv2PluginClassText returns ", lv2:...Plugin" or nothing, so an unknown category leaves "a
    // lv2:Plugin" on its own.
    line(out, "    a lv2:Plugin", lv2PluginClassText(model.category), " ;");
    line(out, "    lv2:binary ", binaryIri, " ;");
    line(out, "    doap:name ", turtleLiteral(pluginNameOf(model, io)), " ;");
    line(out, "    doap:maintainer [ foaf:name ", turtleLiteral(model.vendorName), " ] ;");
    line(out, "    lv2:minorVersion ", decimal(model.minorVersion), " ;");
    line(out, "    lv2:microVersion ", decimal(model.microVersion), " ;");
    // The plug-in reads both when a host gives them and runs without them: hosts refuse a plug-in
    // that requires what they do not give.
    line(out, "    lv2:optionalFeature opts:options ,");
    line(out, continuationIndent, "urid:map ;");
    // Refers to the subject that appendUiSubject writes, which exists under the same condition.
    if (model.hasEditor)
        line(out, "    ui:ui vendor:ui;");
    out += turtlePortDescriptions(io, model.parameters, model.receivesMidi, model.sendsMidi);
    appendStereoGroups(out, io);
}

void appendPresetValues(std::string& out, const std::vector<float>& values)
{
    // A preset without values has no lv2:port statement at all, so the subject stays valid.
    if (values.empty())
        return;
    line(out, "        lv2:port [");
    // Value j becomes the blank node for symbol "p<j>". Nodes are joined by "] , [", and the last
    // one closes with "] ;", which leaves the subject open for the next statement.
    for (size_t j = 0; j < values.size(); ++j) {
        line(out, "            lv2:symbol ", quoted("p", decimal(j)), "; pset:value ",
             turtleDecimal(values[j]), " ");
        line(out, j + 1 < values.size() ? "        ] , [" : "        ] ;");
    }
}

void appendPresetSubject(std::string& out, const ManifestModel& model, size_t n)
{
    const ManifestPreset& preset = model.presets[n];
    line(out, "");
    line(out, "vendor:preset", decimal(n));
    line(out, "        a pset:Preset ;");
    line(out, "        rdfs:label ", turtleLiteral(preset.name), " ;");
    appendPresetValues(out, preset.normalizedValues);
    // With no configuration there is no lv2:appliesTo object, so a bare "." ends the subject.
    if (model.ioConfigurations.empty()) {
        line(out, "        .");
        return;
    }
    std::string appliesTo = "        lv2:appliesTo ";
    // Example with two configurations: "        lv2:appliesTo vendor:mono , vendor:stereo . ".
    for (size_t i = 0; i < model.ioConfigurations.size(); ++i) {
        appliesTo += subjectName(model.ioConfigurations[i]);
        appliesTo += i + 1 < model.ioConfigurations.size() ? " , " : " . ";
    }
    line(out, appliesTo);
}

// Writes "vendor:ui", the subject that each plug-in names in ui:ui. The X11 and Windows branches
// differ only in the UI class and the idle interface lines, and both then continue the same
// optional feature list.
void appendUiSubject(std::string& out, std::string_view binaryIri, Lv2UiClass uiClass)
{
    line(out, "");
    line(out, "vendor:ui");
    if (uiClass == Lv2UiClass::X11) {
        // The X11 editor draws from the host's idle calls (a Win32 window has its own timer): hosts
        // learn from these two lines that they should call it.
        line(out, "    a ui:X11UI;");
        line(out, "    lv2:extensionData ui:idleInterface ;");
        line(out, "    lv2:optionalFeature ui:idleInterface ,");
        line(out, continuationIndent, "ui:noUserResize ,");
    } else {
        line(out, "    a ui:WindowsUI;");
        line(out, "    lv2:optionalFeature ui:noUserResize ,");
    }
    // The editor reads neither options nor URIDs: a host that gives neither still shows it.
    line(out, continuationIndent, "ui:resize ,");
    line(out, continuationIndent, "ui:touch ,");
    line(out, continuationIndent, "opts:options ,");
    line(out, continuationIndent, "urid:map ;");
    // This is a required feature, not an optional one: a host without instance access cannot load
    // this UI.
    line(out, "    lv2:requiredFeature <" LV2_INSTANCE_ACCESS_URI "> ;");
    line(out, "    ui:binary ", binaryIri, " .");
}

} // namespace

// Worked order for 3 parameters, stereo in and out, and sendsMidi: controls 0-2, inputs 3-4,
// outputs 5-6, latency 7, event input 8, event output 9.
std::string turtlePortDescriptions(const ManifestIO& io, const std::vector<ManifestParameter>& parameters,
                                   bool receivesMidi, bool sendsMidi)
{
    std::vector<PortBlock> blocks;
    const long long p = static_cast<long long>(parameters.size());
    for (size_t i = 0; i < parameters.size(); ++i)
        blocks.push_back(controlPortBlock(i, parameters[i]));
    for (int32_t j = 0; j < io.numInputs; ++j)
        blocks.push_back(audioPortBlock(io, {true, p + j, j, io.numInputs}));
    for (int32_t j = 0; j < io.numOutputs; ++j)
        blocks.push_back(audioPortBlock(io, {false, p + io.numInputs + j, j, io.numOutputs}));
    long long next = p + io.numInputs + io.numOutputs;
    // There is no latency port without audio outputs, so with no outputs the event input takes
    // index p + numInputs.
    if (io.numOutputs > 0)
        blocks.push_back(latencyPortBlock(next++));
    blocks.push_back(eventInputBlock(next++, receivesMidi));
    if (sendsMidi)
        blocks.push_back(eventOutputBlock(next++));

    std::string out;
    line(out, "    lv2:port");
    // Blocks are separated by commas and the last is followed by a period. The event input block
    // keeps the list from ever being empty, so the period is always written.
    for (size_t k = 0; k < blocks.size(); ++k) {
        line(out, "    [");
        out += blocks[k];
        line(out, k + 1 < blocks.size() ? "    ] ," : "    ] .");
    }
    return out;
}

std::string writeTurtleDocument(const ManifestModel& model, std::string_view binaryFileName, Lv2UiClass uiClass)
{
    std::string out;
    appendPrefixBlock(out, model);
    // Computed once and shared by every plug-in subject's lv2:binary and by the UI's ui:binary.
    const std::string binaryIri = turtleIri(binaryFileName);
    for (const ManifestIO& io : model.ioConfigurations)
        appendPluginSubject(out, model, io, binaryIri);
    // Preset subjects follow all plug-in subjects and are named "vendor:preset<n>" by their
    // position in the model.
    for (size_t n = 0; n < model.presets.size(); ++n)
        appendPresetSubject(out, model, n);
    if (model.hasEditor)
        appendUiSubject(out, binaryIri, uiClass);
    return out;
}

} // namespace norix
