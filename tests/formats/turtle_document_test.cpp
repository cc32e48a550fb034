/*
 * Checks the LV2 Turtle manifest writer against one small model. The first test compares the
 * prefix block and the whole mono plug-in subject byte for byte. It then spot-checks the stereo
 * subject, the port groups and the preset that close the document. The editor test checks that
 * each plug-in subject links to a UI subject of the chosen native class, which ends the document.
 * The last test varies the I/O configurations and MIDI flags, partly through
 * turtlePortDescriptions directly, to trace how port indices, symbols, names and groups follow
 * from the channel counts.
 */
#include "formats/lv2/turtle_document.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace norix;

namespace {

// A model built to reach the escaping and number-printing paths: a quote in the vendor, tab,
// quote, apostrophe and backslash in a parameter name, a default that needs many decimals, and a
// preset value no float holds exactly.
ManifestModel smallModel()
{
    ManifestModel model;
    // The quote must come out escaped inside the doap:maintainer literal.
    model.vendorName = "Pel\"mar";
    model.pluginName = "Tiny";
    model.homepageUrl = "https://example.com/tiny/";
    // The code bytes become the hex part of the vendor prefix IRI. The 0x05 byte is padded with a
    // space, and the IRI writer drops that space, so it shows as a single digit.
    model.pluginCode = {0x41, 0x42, 0x05, 0x44};
    // Category 3 gives the lv2:DynamicsPlugin class on each plug-in subject.
    model.category = 3;
    model.minorVersion = 4;
    model.microVersion = 7;
    // One plug-in subject per configuration: 1/1 is written as vendor:mono and 2/2 as
    // vendor:stereo.
    model.ioConfigurations = {{1, 1}, {2, 2}};
    // The second parameter's false flag is what adds the NonAutomable port property in the
    // expected text, and its default must print as 0.000012345678, never in exponent form.
    model.parameters = {{"Gain", true, 0.5}, {"It's\ta \"lock\\\"", false, 1.2345678e-05}};
    // 123456789.0f has no exact float, so the preset prints the nearest float, 123456792.0.
    model.presets = {{"Soft", {0.1f, 123456789.0f}}};
    return model;
}

// Splits on newlines. A last line without a terminator is still kept, and no empty entry follows a
// final newline, so back() is the last text line.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        out.push_back(line);
    return out;
}

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

} // namespace

// With no editor and no MIDI, the mono subject has two control ports (indices 0 and 1), then audio
// input 2, audio output 3, latency 4 and the event input 5, which supports only time positions.
TEST(TurtleDocument, SmallPluginWithoutEditorOrMidi)
{
    const std::string expected = R"(@prefix lv2:  <http://lv2plug.in/ns/lv2core#>.
@prefix atom: <http://lv2plug.in/ns/ext/atom#>.
@prefix doap: <http://usefulinc.com/ns/doap#>.
@prefix foaf: <http://xmlns.com/foaf/0.1/>.
@prefix rdf:  <http://www.w3.org/1999/02/22-rdf-syntax-ns#>.
@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#>.
@prefix urid: <http://lv2plug.in/ns/ext/urid#>.
@prefix ui:   <http://lv2plug.in/ns/extensions/ui#>.
@prefix pset: <http://lv2plug.in/ns/ext/presets#>.
@prefix opts: <http://lv2plug.in/ns/ext/options#>.
@prefix pprops: <http://lv2plug.in/ns/ext/port-props#>.
@prefix pg:   <http://lv2plug.in/ns/ext/port-groups#>.
@prefix vendor: <https://example.com/tiny/4142544#>.

vendor:mono
    a lv2:Plugin, lv2:DynamicsPlugin ;
    lv2:binary <Tiny.so> ;
    doap:name "Tiny Mono" ;
    doap:maintainer [ foaf:name "Pel\"mar" ] ;
    lv2:minorVersion 4 ;
    lv2:microVersion 7 ;
    lv2:optionalFeature opts:options ,
                        urid:map ;
    lv2:port
    [
        a lv2:InputPort , lv2:ControlPort ;
        lv2:index 0 ;
        lv2:symbol "p0" ;
        lv2:name "Gain" ;
        lv2:default 0.5 ;
        lv2:minimum 0.0 ;
        lv2:maximum 1.0 ;
    ] ,
    [
        a lv2:InputPort , lv2:ControlPort ;
        lv2:index 1 ;
        lv2:symbol "p1" ;
        lv2:name "It\'s\ta \"lock\\\"" ;
        lv2:default 0.000012345678 ;
        lv2:minimum 0.0 ;
        lv2:maximum 1.0 ;
        lv2:portProperty <http://kxstudio.sf.net/ns/lv2ext/props#NonAutomable> ;
    ] ,
    [
        a lv2:AudioPort , lv2:InputPort ;
        lv2:index 2;
        lv2:symbol "input_2" ;
        lv2:name "Input" ;
    ] ,
    [
        a lv2:AudioPort , lv2:OutputPort ;
        lv2:index 3;
        lv2:symbol "output_0" ;
        lv2:name "Output" ;
    ] ,
    [
        a lv2:ControlPort , lv2:OutputPort ;
        lv2:index 4;
        lv2:designation lv2:latency ;
        lv2:symbol "latency" ;
        lv2:name "Latency" ;
        lv2:portProperty lv2:reportsLatency, lv2:connectionOptional, pprops:notOnGUI ;
    ] ,
    [
        a lv2:InputPort, atom:AtomPort ;
        atom:bufferType atom:Sequence ;
        lv2:portProperty lv2:connectionOptional ;
        atom:supports <http://lv2plug.in/ns/ext/time#Position> ;
        lv2:designation lv2:control ;
        lv2:index 5;
        lv2:symbol "lv2_events_in" ;
        lv2:name "Events Input"
    ] .
)";
    // Only the head is compared exactly, because the stereo subject, the groups and the preset
    // follow it.
    const std::string document = writeTurtleDocument(smallModel(), "Tiny.so", Lv2UiClass::X11);
    ASSERT_EQ(document.substr(0, expected.size()), expected);

    // For stereo, ports are 0 and 1 for parameters, 2 and 3 for inputs, 4 and 5 for outputs, so
    // the right output is index 5 and latency moves to 6. Input symbols follow the port index,
    // output symbols the output channel.
    const std::string stereoOutputs = R"(        lv2:index 5;
        lv2:symbol "output_1" ;
        lv2:name "Output R" ;
        pg:group vendor:stereo_out ;
        lv2:designation pg:right ;
    ] ,
    [
        a lv2:ControlPort , lv2:OutputPort ;
        lv2:index 6;
)";
    // The stereo subject follows the mono subject's closing "] ." directly, with no blank line
    // between them.
    EXPECT_TRUE(contains(document, "    ] .\nvendor:stereo\n    a lv2:Plugin, lv2:DynamicsPlugin ;\n"));
    EXPECT_TRUE(contains(document, "vendor:stereo\n    a lv2:Plugin, lv2:DynamicsPlugin ;\n    lv2:binary <Tiny.so> ;\n"
                                   "    doap:name \"Tiny Stereo\" ;\n"));
    EXPECT_TRUE(contains(document, stereoOutputs));
    EXPECT_TRUE(contains(document, "        lv2:symbol \"input_3\" ;\n        lv2:name \"Input R\" ;\n"
                                   "        pg:group vendor:stereo_in ;\n        lv2:designation pg:right ;\n"));

    // The document ends with one group subject per stereo side, then the preset. The preset lists
    // every parameter by symbol and applies to every configuration. The value lines keep a
    // trailing space.
    const std::string presetTail = R"(        lv2:name "Events Input"
    ] .

vendor:stereo_in
    a pg:InputGroup , pg:StereoGroup ;
    lv2:symbol "in" ;
    rdfs:label "Input" .

vendor:stereo_out
    a pg:OutputGroup , pg:StereoGroup ;
    lv2:symbol "out" ;
    rdfs:label "Output" .

vendor:preset0
        a pset:Preset ;
        rdfs:label "Soft" ;
        lv2:port [
            lv2:symbol "p0"; pset:value 0.1 
        ] , [
            lv2:symbol "p1"; pset:value 123456792.0 
        ] ;
        lv2:appliesTo vendor:mono , vendor:stereo . 
)";
    EXPECT_EQ(document.substr(document.size() - presetTail.size()), presetTail);
    // Without hasEditor, no UI link or UI subject is written.
    EXPECT_FALSE(contains(document, "ui:ui"));
    EXPECT_FALSE(contains(document, "vendor:ui"));
}

TEST(TurtleDocument, EditorAddsUiLinkAndSubjectOfTheNativeClass)
{
    ManifestModel model = smallModel();
    model.hasEditor = true;
    // X11 adds the idle interface as extension data and as an optional feature. Windows starts
    // directly with noUserResize.
    for (Lv2UiClass uiClass : {Lv2UiClass::X11, Lv2UiClass::Windows}) {
        // The space and quotes in the binary name are dropped by the IRI writer, giving MyLib.so
        // for both lv2:binary and ui:binary.
        const std::string document = writeTurtleDocument(model, "My \"Lib\".so", uiClass);
        const std::string uiSubject = std::string("\nvendor:ui\n") +
                                      (uiClass == Lv2UiClass::X11 ? "    a ui:X11UI;\n"
                                                                    "    lv2:extensionData ui:idleInterface ;\n"
                                                                    "    lv2:optionalFeature ui:idleInterface ,\n"
                                                                    "                        ui:noUserResize ,\n"
                                                                  : "    a ui:WindowsUI;\n"
                                                                    "    lv2:optionalFeature ui:noUserResize ,\n") +
                                      R"(                        ui:resize ,
                        ui:touch ,
                        opts:options ,
                        urid:map ;
    lv2:requiredFeature <http://lv2plug.in/ns/ext/instance-access> ;
    ui:binary <MyLib.so> .
)";
        EXPECT_EQ(document.substr(document.size() - uiSubject.size()), uiSubject);
        EXPECT_TRUE(contains(document, "                        urid:map ;\n    ui:ui vendor:ui;\n    lv2:port\n"));
        EXPECT_TRUE(contains(document, "    lv2:binary <MyLib.so> ;\n"));
    }
}

TEST(TurtleDocument, PortIndicesOfUnusualConfigurations)
{
    ManifestModel model = smallModel();
    model.sendsMidi = true;
    model.receivesMidi = true;
    // 2/0 and 1/2 give the in<N>out<M> subject names; a configuration with both MIDI flags brings
    // in the rsz prefix.
    model.ioConfigurations = {{2, 0}, {1, 2}};
    const std::string document = writeTurtleDocument(model, "Tiny.so");
    EXPECT_TRUE(contains(document, "@prefix opts: <http://lv2plug.in/ns/ext/options#>.\n"
                                   "@prefix rsz:  <http://lv2plug.in/ns/ext/resize-port#>.\n"
                                   "@prefix pprops: <"));
    EXPECT_TRUE(contains(document, "lv2:appliesTo vendor:in2out0 , vendor:in1out2 . \n"));
    EXPECT_TRUE(contains(document, "    doap:name \"Tiny 1 In 2 Out\" ;\n"));

    // Port names and groups go by the channels of each side: a stereo pair is a group.
    EXPECT_TRUE(contains(document, "        lv2:symbol \"input_2\" ;\n        lv2:name \"Input L\" ;\n"
                                   "        pg:group vendor:in2out0_in ;\n        lv2:designation pg:left ;\n"));
    // In 1/2 the single input keeps the plain name "Input" and gets no group, while 2/0 names its
    // pair L and R in a group.
    EXPECT_TRUE(contains(document, "        lv2:symbol \"input_2\" ;\n        lv2:name \"Input\" ;\n    ]"));
    EXPECT_TRUE(contains(document, "        lv2:name \"Output L\" ;\n        pg:group vendor:in1out2_out ;\n"));
    EXPECT_TRUE(contains(document, "\nvendor:in2out0_in\n    a pg:InputGroup , pg:StereoGroup ;\n"));
    EXPECT_TRUE(contains(document, "\nvendor:in1out2_out\n    a pg:OutputGroup , pg:StereoGroup ;\n"));
    // A side with zero or one channel gets no group subject.
    EXPECT_FALSE(contains(document, "vendor:in2out0_out"));
    EXPECT_FALSE(contains(document, "vendor:in1out2_in"));
    // With three inputs, names are numbered, so the third input (index 4) is "Input 3", and no
    // side of two gets pg: terms.
    const std::string threeChannels = turtlePortDescriptions({3, 1}, model.parameters, false, false);
    EXPECT_TRUE(contains(threeChannels, "        lv2:symbol \"input_4\" ;\n        lv2:name \"Input 3\" ;\n    ]"));
    EXPECT_TRUE(contains(threeChannels, "        lv2:symbol \"output_0\" ;\n        lv2:name \"Output\" ;\n    ]"));
    EXPECT_FALSE(contains(threeChannels, "pg:"));
    model.ioConfigurations = {{1, 1}, {3, 3}};
    // Only a side with exactly two channels forms a stereo group, so 1/1 and 3/3 write no pg: term
    // at all.
    EXPECT_FALSE(contains(writeTurtleDocument(model, "Tiny.so"), "pg:")) << "no stereo side, no port groups";

    // 2 inputs, no outputs: no latency port, the event input follows the inputs.
    const std::string noOutputs = turtlePortDescriptions({2, 0}, model.parameters, true, false);
    EXPECT_FALSE(contains(noOutputs, "latency"));
    EXPECT_TRUE(contains(noOutputs, "lv2:index 4;\n        lv2:symbol \"lv2_events_in\""));
    EXPECT_TRUE(contains(noOutputs, "atom:supports <http://lv2plug.in/ns/ext/midi#MidiEvent> ;\n"));

    // A plug-in that sends MIDI: the event input block is followed by the event output block.
    const std::string withOutput = turtlePortDescriptions({1, 2}, model.parameters, false, true);
    const std::vector<std::string> text = lines(withOutput);
    EXPECT_TRUE(contains(withOutput, "        lv2:name \"Events Input\"\n    ] ,\n    [\n        a lv2:OutputPort, atom:AtomPort ;\n"));
    EXPECT_TRUE(contains(withOutput, "        lv2:index 7;\n        lv2:symbol \"lv2_events_out\" ;\n"));
    EXPECT_EQ(text.back(), "    ] .");
    EXPECT_EQ(text[text.size() - 2], "        rsz:minimumSize 2048 ;");
}
