// The host-service and description wrappers over the fake ACF host: every member reaches its slot of
// the interface version it belongs to, and answers its fixed result, calling nothing, when the host
// did not give that version.
#include "formats/aax/aax_automation_delegate.h"
#include "formats/aax/aax_collection.h"
#include "formats/aax/aax_controller.h"
#include "formats/aax/aax_host_services.h"
#include "formats/aax/aax_transport.h"
#include "formats/aax/aax_view_container.h"
#include "tests/formats/aax_fake_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

using namespace aaxtest;

// Every wrapper of the adapter, over a controller, a view container and a host unknown (each may
// be null).
struct Wrappers {
    // Members are initialised in declaration order, not in this list's order, so `collection` is
    // built before `effect`, `effect` before `component`, and `component` before `map`. Each of
    // these is made from the one before it, so moving a member declaration above its source would
    // use an unbuilt object.
    Wrappers(void* controllerUnknown, void* viewUnknown, void* hostUnknown)
        : controller(controllerUnknown), transport(controllerUnknown), automation(controllerUnknown),
          view(viewUnknown), services(hostUnknown), collection(hostUnknown), effect(collection.newEffectDescriptor()),
          component(effect.createComponentDescriptor()), map(component.createPropertyMap())
    {
    }
    // The controller, transport and automation wrappers all wrap the same controller unknown. Each
    // one asks it for its own interface versions.
    norix::AAX_VController controller;
    norix::AAX_VTransport transport;
    norix::AAX_VAutomationDelegate automation;
    norix::AAX_VViewContainer view;
    // The host services and the collection both wrap the host unknown. In the second test only
    // this unknown is non-null, and its factory refuses to make anything.
    norix::AAX_VHostServices services;
    norix::AAX_VCollection collection;
    // This is a reference into an object made by `collection`, so it is valid only while
    // `collection` lives. The last test shows the collection releasing every descriptor and map
    // when it goes.
    norix::AAX_VEffectDescriptor& effect;
    norix::AAX_VComponentDescriptor& component;
    // This is a pointer rather than a reference because `createPropertyMap` returns one. Both
    // tests assert it is non-null before any case dereferences it.
    norix::AAX_VPropertyMap* map;
};

// This is one row of the table that both tests walk. The first test checks the call against
// `hostSlot`, and the second checks it against `absent`.
struct ForwardCase {
    // This is the label printed with a failing expectation. Two rows prefix it with their object
    // because both call `attachProperties`.
    const char* member;
    std::function<Result(Wrappers&)> call;
    const char* hostSlot; // what the host sees: "<object> <slot>"; null where the fake answers itself
    // This is the result expected when the interface version holding this member is not available.
    // It is `missing` for a version-1 slot, `tooNew` for a later one, and 0 for the one row whose
    // call yields a bool.
    Result absent;
};

constexpr Result missing = -20004;  // a version-1 interface the host did not give
constexpr Result tooNew = -20009;   // a newer version the host did not give
// The first test expects this value back from every row that names a host slot. It shows the
// wrapper passes the host's result through unchanged.
constexpr Result hostAnswer = 7;    // what the fake's slots without behaviour answer

// Outputs the calls write to.
int32_t i32, i32b;
// These outputs are shared by every row and are never read back by the tests. They only give the
// calls somewhere to write.
uint32_t u32;
int64_t i64, i64b;
uint64_t u64;
uint8_t flag;
float level;
double number;
HostString text;
norix::acf::MidiPacket packet;
// This starts null, so `storeIdListProperty` is recorded as "(17, null, 0)". `readIdListProperty`
// may overwrite it through its address.
const norix::acf::PluginIdTriad* triads = nullptr;
// There are two IDs, matching the count 2 that the plural `forwardParameters*` rows pass.
const char* const ids[] = {"0", "1"};
// There are two meter IDs, matching the count 2 passed to `declareMeters`.
const uint32_t meters[] = {1, 2};

// A fresh vector is built on each call. The rows run in this order against one `Wrappers`, so
// later rows act on whatever earlier rows did to the same descriptors and map.
std::vector<ForwardCase> forwardCases()
{
    using W = Wrappers;
    // Each expected record is laid out as the object, then the interface version if it is above 1,
    // then the slot number, then the arguments. Pointers appear as ptr or null, strings are
    // quoted, and doubles have four decimals. For example, `notifyHostWithoutData(5)` must reach
    // the same slot 20 as `notifyHost`, but as "(5, null, 0)". Hex arguments appear in decimal,
    // such as 0xFFFF as 65535.
    return {
        // Controller.
        {"effectIdentity", [](W& w) { return w.controller.effectIdentity(text.object()); }, "controller 3(ptr)", missing},
        {"sampleRate", [](W& w) { return w.controller.sampleRate(&level); }, nullptr, missing},
        {"inputStemFormat", [](W& w) { return w.controller.inputStemFormat(&i32); }, nullptr, missing},
        {"outputStemFormat", [](W& w) { return w.controller.outputStemFormat(&i32); }, nullptr, missing},
        {"currentLatency", [](W& w) { return w.controller.currentLatency(&i32); }, "controller 7(ptr)", missing},
        {"processingCycles", [](W& w) { return w.controller.processingCycles(36, &i32); }, "controller 8(36, ptr)", missing},
        {"timeOfDaySample", [](W& w) { return w.controller.timeOfDaySample(&i64); }, "controller 9(ptr)", missing},
        {"reportLatency", [](W& w) { return w.controller.reportLatency(12); }, nullptr, missing},
        {"setProcessingCycles", [](W& w) { return w.controller.setProcessingCycles(&i32, &i32b, 1); }, "controller 11(ptr, ptr, 1)", missing},
        {"queuePacket", [](W& w) { return w.controller.queuePacket(3, &u32, 4); }, "controller 12(3, ptr, 4)", missing},
        {"meterLevel", [](W& w) { return w.controller.meterLevel(1, &level); }, "controller 13(1, ptr)", missing},
        {"meterPeak", [](W& w) { return w.controller.meterPeak(1, &level); }, "controller 14(1, ptr)", missing},
        {"resetMeterPeak", [](W& w) { return w.controller.resetMeterPeak(1); }, "controller 15(1)", missing},
        {"meterClipFlag", [](W& w) { return w.controller.meterClipFlag(1, &flag); }, "controller 16(1, ptr)", missing},
        {"resetMeterClip", [](W& w) { return w.controller.resetMeterClip(1); }, "controller 17(1)", missing},
        {"meterTotal", [](W& w) { return w.controller.meterTotal(&u32); }, "controller 18(ptr)", missing},
        {"pollMidiPacket", [](W& w) { return w.controller.pollMidiPacket(&i32, &packet); }, "controller 19(ptr, ptr)", missing},
        {"notifyHost", [](W& w) { return w.controller.notifyHost(5, &u32, 4); }, "controller 2 20(5, ptr, 4)", tooNew},
        {"notifyHostWithoutData", [](W& w) { return w.controller.notifyHostWithoutData(5); }, "controller 2 20(5, null, 0)", tooNew},
        {"hybridLatency", [](W& w) { return w.controller.hybridLatency(&i32); }, "controller 2 21(ptr)", tooNew},
        {"automationTimestamp", [](W& w) { return w.controller.automationTimestamp(&u64); }, "controller 2 22(ptr)", tooNew},
        {"hostAppName", [](W& w) { return w.controller.hostAppName(text.object()); }, "controller 2 23(ptr)", tooNew},
        {"targetPlatform", [](W& w) { return w.controller.targetPlatform(&i32); }, "controller 3 24(ptr)", tooNew},
        {"isOfflineRender", [](W& w) { return w.controller.isOfflineRender(&flag); }, "controller 3 25(ptr)", tooNew},
        // Transport.
        {"tempo", [](W& w) { return w.transport.tempo(&number); }, nullptr, missing},
        {"timeSignature", [](W& w) { return w.transport.timeSignature(&i32, &i32b); }, "transport 4(ptr, ptr)", missing},
        {"isPlaying", [](W& w) { return w.transport.isPlaying(&flag); }, nullptr, missing},
        {"playheadTicks", [](W& w) { return w.transport.playheadTicks(&i64); }, "transport 6(ptr)", missing},
        {"loopRange", [](W& w) { return w.transport.loopRange(&flag, &i64, &i64b); }, "transport 7(ptr, ptr, ptr)", missing},
        {"samplePosition", [](W& w) { return w.transport.samplePosition(&i64); }, nullptr, missing},
        {"ticksAtSample", [](W& w) { return w.transport.ticksAtSample(&i64, 480); }, "transport 9(ptr, 480)", missing},
        {"barBeatAtSample", [](W& w) { return w.transport.barBeatAtSample(&i32, &i32b, &i64, 480); }, "transport 10(ptr, ptr, ptr, 480)", missing},
        {"quarterNoteTicks", [](W& w) { return w.transport.quarterNoteTicks(&u32); }, "transport 11(ptr)", missing},
        {"beatTicks", [](W& w) { return w.transport.beatTicks(&u32); }, "transport 12(ptr)", missing},
        {"selectionStartSample", [](W& w) { return w.transport.selectionStartSample(&i64); }, "transport 2 13(ptr)", tooNew},
        {"timecodeSettings", [](W& w) { return w.transport.timecodeSettings(&i32, &i32b); }, "transport 2 14(ptr, ptr)", tooNew},
        {"feetFramesSettings", [](W& w) { return w.transport.feetFramesSettings(&i32, &i64); }, "transport 2 15(ptr, ptr)", tooNew},
        {"metronomeState", [](W& w) { return w.transport.metronomeState(&i32); }, "transport 2 16(ptr)", tooNew},
        // Automation delegate.
        {"registerParameter", [](W& w) { return w.automation.registerParameter("0"); }, nullptr, missing},
        {"unregisterParameter", [](W& w) { return w.automation.unregisterParameter("0"); }, nullptr, missing},
        {"postValue", [](W& w) { return w.automation.postValue("0", 0.5); }, nullptr, missing},
        {"reportCurrentValue", [](W& w) { return w.automation.reportCurrentValue("0", 0.5); }, "automation delegate 6(\"0\", 0.5000)", missing},
        {"touchParameter", [](W& w) { return w.automation.touchParameter("0"); }, nullptr, missing},
        {"releaseParameter", [](W& w) { return w.automation.releaseParameter("0"); }, nullptr, missing},
        {"touchStateOf", [](W& w) { return w.automation.touchStateOf("0", &flag); }, "automation delegate 9(\"0\", ptr)", missing},
        // View container (kind, native view and size requests: see below).
        {"heldModifierKeys", [](W& w) { return w.view.heldModifierKeys(&u32); }, "view container 5(ptr)", tooNew},
        {"forwardParameterPress", [](W& w) { return w.view.forwardParameterPress("0", 1); }, "view container 7(\"0\", 1)", tooNew},
        {"forwardParameterDrag", [](W& w) { return w.view.forwardParameterDrag("0", 1); }, "view container 8(\"0\", 1)", tooNew},
        {"forwardParameterRelease", [](W& w) { return w.view.forwardParameterRelease("0", 1); }, "view container 9(\"0\", 1)", tooNew},
        {"forwardParametersPress", [](W& w) { return w.view.forwardParametersPress(ids, 2, 1); }, "view container 2 10(ptr, 2, 1)", tooNew},
        {"forwardParametersDrag", [](W& w) { return w.view.forwardParametersDrag(ids, 2, 1); }, "view container 2 11(ptr, 2, 1)", tooNew},
        {"forwardParametersRelease", [](W& w) { return w.view.forwardParametersRelease(ids, 2, 1); }, "view container 2 12(ptr, 2, 1)", tooNew},
        // Host services.
        {"assertionFailed", [](W& w) { return w.services.assertionFailed("file", 12, "note"); }, "host services 3(\"file\", 12, \"note\")", missing},
        {"logTrace", [](W& w) { return w.services.logTrace(1, "text"); }, "host services 4(1, \"text\")", missing},
        {"logTraceWithStack", [](W& w) { return w.services.logTraceWithStack(1, 2, "text"); }, "host services 2 5(1, 2, \"text\")", tooNew},
        // Property map.
        {"storeProperty", [](W& w) { return w.map->storeProperty(60, 1); }, nullptr, missing},
        {"dropProperty", [](W& w) { return w.map->dropProperty(60); }, "property map 5(60)", missing},
        {"storeIdListProperty", [](W& w) { return w.map->storeIdListProperty(17, triads, 0); }, "property map 2 6(17, null, 0)", tooNew},
        {"readIdListProperty", [](W& w) { return w.map->readIdListProperty(17, &triads, &u32) ? hostAnswer : 0; },
         "property map 2 7(17, ptr, ptr)", 0},
        // Collection.
        {"registerEffect", [](W& w) { return w.collection.registerEffect("id", &w.effect); }, nullptr, missing},
        {"setVendorName", [](W& w) { return w.collection.setVendorName("vendor"); }, nullptr, missing},
        {"appendProductName", [](W& w) { return w.collection.appendProductName("name"); }, nullptr, missing},
        {"setProductVersion", [](W& w) { return w.collection.setProductVersion(3); }, nullptr, missing},
        {"collection attachProperties", [](W& w) { return w.collection.attachProperties(w.map); }, "collection 11(ptr)", missing},
        // Effect descriptor.
        {"attachComponent", [](W& w) { return w.effect.attachComponent(&w.component); }, nullptr, missing},
        {"appendEffectName", [](W& w) { return w.effect.appendEffectName("name"); }, nullptr, missing},
        {"addCategoryBits", [](W& w) { return w.effect.addCategoryBits(2); }, nullptr, missing},
        {"bindCategoryBypass", [](W& w) { return w.effect.bindCategoryBypass(2, "0"); }, "effect descriptor 6(2, \"0\")", missing},
        {"registerCreateCallback", [](W& w) { return w.effect.registerCreateCallback(nullptr, 0); }, nullptr, missing},
        {"effect attachProperties", [](W& w) { return w.effect.attachProperties(w.map); }, "effect descriptor 8(ptr)", missing},
        {"addResourcePath", [](W& w) { return w.effect.addResourcePath(0, "path"); }, "effect descriptor 9(0, \"path\")", missing},
        {"describeMeter", [](W& w) { return w.effect.describeMeter(1, "meter", w.map); }, "effect descriptor 10(1, \"meter\", ptr)", missing},
        {"addControlMidiPort", [](W& w) { return w.effect.addControlMidiPort(1, 0, "in", 0xFFFF); }, "effect descriptor 2 11(1, 0, \"in\", 65535)", tooNew},
        // Component descriptor.
        {"resetFields", [](W& w) { return w.component.resetFields(); }, "component descriptor 3()", missing},
        {"declareReservedField", [](W& w) { return w.component.declareReservedField(9, 1); }, "component descriptor 4(9, 1)", missing},
        {"declareAudioInputs", [](W& w) { return w.component.declareAudioInputs(0); }, nullptr, missing},
        {"declareAudioOutputs", [](W& w) { return w.component.declareAudioOutputs(1); }, nullptr, missing},
        {"declareBufferLength", [](W& w) { return w.component.declareBufferLength(2); }, nullptr, missing},
        {"declareSampleRate", [](W& w) { return w.component.declareSampleRate(9); }, "component descriptor 8(9)", missing},
        {"declareClock", [](W& w) { return w.component.declareClock(9); }, "component descriptor 9(9)", missing},
        {"declareSidechainInput", [](W& w) { return w.component.declareSidechainInput(9); }, "component descriptor 10(9)", missing},
        {"declareDataInPort", [](W& w) { return w.component.declareDataInPort(9, 8, 1); }, "component descriptor 11(9, 8, 1)", missing},
        {"declareAuxOutputStem", [](W& w) { return w.component.declareAuxOutputStem(9, 0x00010002, "aux"); },
         "component descriptor 12(9, 65538, \"aux\")", missing},
        {"declarePrivateData", [](W& w) { return w.component.declarePrivateData(5, 4, 0); }, nullptr, missing},
        {"declareDmaInstance", [](W& w) { return w.component.declareDmaInstance(9, 0); }, "component descriptor 14(9, 0)", missing},
        {"declareMidiNode", [](W& w) { return w.component.declareMidiNode(3, 0, "in", 0xFFFF); }, nullptr, missing},
        {"addCpuProcessProcedure",
         [](W& w) { return w.component.addCpuProcessProcedure(nullptr, w.map, nullptr, nullptr, nullptr); }, nullptr, missing},
        {"addDspProcessProcedure",
         [](W& w) { return w.component.addDspProcessProcedure("lib", "proc", w.map, "init", "bg", &u32); },
         "component descriptor 17(\"lib\", \"proc\", ptr, \"init\", \"bg\", ptr)", missing},
        {"declareMeters", [](W& w) { return w.component.declareMeters(9, meters, 2); }, "component descriptor 18(9, ptr, 2)", missing},
        {"declareTemporaryData", [](W& w) { return w.component.declareTemporaryData(9, 4); }, "component descriptor 2 19(9, 4)", tooNew},
        {"addProcessProceduresFromProperties",
         [](W& w) { return w.component.addProcessProceduresFromProperties(w.map, &u32, 1); }, "component descriptor 3 20(ptr, ptr, 1)",
         missing},
    };
}

// This test checks two things: every row with a `hostSlot` reaches exactly that one slot, and
// every interface version taken is given back.
TEST(AAXWrappers, EveryMemberReachesItsSlotOfItsVersion)
{
    FakeHost host;
    {
        // The inner scope destroys the wrappers before the reference check on the last line, so
        // their releases are counted.
        Wrappers wrappers(host.controllerUnknown(), host.viewContainerUnknown(), host.hostUnknown());
        // Without a map, the property-map rows and several descriptor rows would dereference null.
        ASSERT_NE(wrappers.map, nullptr);
        for (const ForwardCase& c : forwardCases()) {
            // The record is cleared before each row, so it holds only that row's calls. A row
            // reaching a second slot, or none, then fails the equality below.
            host.unexpectedCalls.clear();
            // The call is made before the `hostSlot` check. Rows with a null slot still run
            // against the fake and can change its state for later rows; only their results go
            // unchecked.
            const Result result = c.call(wrappers);
            if (!c.hostSlot)
                continue; // the fake answers these itself (the adapter's own tests follow them)
            EXPECT_EQ(result, hostAnswer) << c.member << ": the host's answer, unchanged";
            EXPECT_EQ(host.unexpectedCalls, std::vector<std::string>{c.hostSlot}) << c.member;
        }
        // The view rows below are checked through the fake's own state rather than through
        // `unexpectedCalls`.
        host.unexpectedCalls.clear();
        EXPECT_EQ(wrappers.view.viewKind(), norix::ViewKind::hwnd);
        EXPECT_EQ(wrappers.view.nativeView(), host.nativeParent);
        // The fake records the first brace value as `vert` and the second as `horz`, so {400, 700}
        // must arrive as vert 400 and horz 700.
        EXPECT_EQ(wrappers.view.requestViewSize({400, 700}), 0);
        ASSERT_EQ(host.sizeRequests.size(), 1u);
        EXPECT_EQ(host.sizeRequests[0].vert, 400);
        EXPECT_EQ(host.sizeRequests[0].horz, 700);
    }
    // An empty list means each version obtained by the wrappers was released by the time they were
    // destroyed.
    EXPECT_EQ(host.unbalancedReferences(), std::vector<std::string>{}) << "every version given back";
}

// Here every wrapper lacks its host interface. Each member must return its `absent` value and must
// not call into the host.
TEST(AAXWrappers, EveryMemberWithoutItsHostVersionAnswersItsFixedResult)
{
    FakeHost refusing; // a factory that makes nothing: collection, descriptors and maps have no host object
    refusing.factoryRefuses = true;
    {
        // The controller and view unknowns are null. The host unknown exists, but with the factory
        // refusing, the collection, descriptors and map have no host object behind them.
        Wrappers wrappers(nullptr, nullptr, refusing.hostUnknown());
        // The wrapper still hands out a map object, unlike `create(nullptr)` further down, which
        // yields none.
        ASSERT_NE(wrappers.map, nullptr);
        for (const ForwardCase& c : forwardCases())
            EXPECT_EQ(c.call(wrappers), c.absent) << c.member;
        // The stamp is preset to a nonzero value, so the expectation below shows the wrapper
        // writes 0 itself when version 2 is absent.
        uint64_t stamp = 99;
        EXPECT_EQ(wrappers.controller.automationTimestamp(&stamp), tooNew);
        EXPECT_EQ(stamp, 0u) << "written 0 without version 2";
        EXPECT_EQ(wrappers.view.viewKind(), norix::ViewKind::none);
        EXPECT_EQ(wrappers.view.nativeView(), nullptr);
        // Without a view container there is nobody to refuse the resize, so 0 is expected.
        EXPECT_EQ(wrappers.view.requestViewSize({400, 700}), 0) << "a resize nobody refuses counts as accepted";
        // A null effect still yields `missing` rather than any other result.
        EXPECT_EQ(wrappers.collection.registerEffect("id", nullptr), missing);
        int32_t value = 5;
        EXPECT_FALSE(wrappers.map->readProperty(60, &value));
        EXPECT_EQ(wrappers.map->newestHostMap(), nullptr);
        EXPECT_EQ(wrappers.component.addProcessProceduresFromProperties(nullptr, &u32, 4), missing);
        // An empty record proves that none of the calls above, including the table rows, reached
        // the fake host.
        EXPECT_EQ(refusing.unexpectedCalls, std::vector<std::string>{});
    }
    // A map built straight from a null host unknown does not exist at all.
    EXPECT_EQ(norix::AAX_VPropertyMap::create(nullptr), nullptr) << "no host: no map";
    EXPECT_EQ(refusing.unbalancedReferences(), std::vector<std::string>{});
}

// The same pointer-property sequence runs once with the host's property maps offering version 3
// and once without. Each pass uses a new fake so the records do not mix.
TEST(AAXWrappers, PointerPropertiesWithAndWithoutTheHostsVersion3)
{
    int marker = 0;
    for (bool hostHasV3 : {true, false}) {
        FakeHost host;
        host.propertyMapsHaveV3 = hostHasV3;
        {
            auto map = norix::AAX_VPropertyMap::create(host.hostUnknown());
            ASSERT_NE(map, nullptr);
            // Property 36 stores successfully in both passes, so the wrapper handles it even
            // without version 3.
            EXPECT_EQ(map->storePointerProperty(36, &marker), 0) << hostHasV3;
            const void* read = nullptr;
            EXPECT_TRUE(map->readPointerProperty(36, &read)) << hostHasV3;
            EXPECT_EQ(read, &marker) << hostHasV3;
            // Property 37 was never stored, so reading it reports false.
            EXPECT_FALSE(map->readPointerProperty(37, &read)) << hostHasV3;
            // Property 35 stores only through version 3. Without it, the result is the same code
            // as `tooNew`, unlike property 36 above.
            EXPECT_EQ(map->storePointerProperty(35, &marker), hostHasV3 ? 0 : -20009) << hostHasV3;
            if (!hostHasV3) {
                // Even for the stored property 36, a null output pointer makes the read fail
                // instead of writing through it.
                EXPECT_FALSE(map->readPointerProperty(36, nullptr)) << "a null output reads nothing";
            }
        }
        // Neither pass may touch a host slot that the fake does not handle itself.
        EXPECT_EQ(host.unexpectedCalls, std::vector<std::string>{});
        EXPECT_EQ(host.unbalancedReferences(), std::vector<std::string>{});
    }
}

// This has a process-procedure signature, so its address can be stored through `tableEntry` and
// compared with what the host records.
void nativeProcedure(void* const*, const void*) {}

TEST(AAXWrappers, ProceduresFromPropertiesWithoutTheHostsVersion3)
{
    FakeHost host;
    // With both version-3 interfaces gone, `addProcessProceduresFromProperties` cannot be passed
    // to the host. The adapter must build the procedure from the older slots, which is what the
    // recording below shows.
    host.propertyMapsHaveV3 = false;
    host.componentDescriptorsHaveV3 = false;
    // This points into `host.recording`, which belongs to `host` and so outlives the inner scope.
    RecordedComponent* recorded = nullptr;
    {
        norix::AAX_VCollection collection(host.hostUnknown());
        norix::AAX_VEffectDescriptor& effect = collection.newEffectDescriptor();
        norix::AAX_VComponentDescriptor& component = effect.createComponentDescriptor();
        norix::AAX_VPropertyMap* map = component.createPropertyMap();
        ASSERT_NE(map, nullptr);
        ASSERT_EQ(map->storeProperty(13, 0x40733232), 0);
        ASSERT_EQ(map->storeProperty(54, 64), 0); // a DSP-only property
        ASSERT_EQ(map->storeProperty(60, 1), 0);
        // Property 36 carries the procedure. The recording below must show `nativeProcedure`
        // itself.
        ASSERT_EQ(map->storePointerProperty(36, tableEntry(&nativeProcedure)), 0);
        ASSERT_EQ(effect.attachComponent(&component), 0);
        // This is read after `attachComponent`. `at` throws if the recording holds no such effect
        // or component.
        recorded = host.recording.effects.at(0)->components.at(0);

        // Both entries start at 9, so the closing 0 written into the second slot is visible.
        uint32_t procedureIds[2] = {9, 9};
        // A capacity of 1 leaves no room after the procedure's ID for the terminating 0, so the
        // call fails with this code.
        EXPECT_EQ(component.addProcessProceduresFromProperties(map, procedureIds, 1), -20046) << "no room for the closing 0";
        // A capacity of 2 fits one procedure ID plus the closing 0.
        EXPECT_EQ(component.addProcessProceduresFromProperties(map, procedureIds, 2), 0);
        EXPECT_EQ(procedureIds[1], 0u);
        EXPECT_EQ(recorded->procedure, &nativeProcedure);
        // The host receives a copy of the map without property 54, while the wrapper's own map is
        // left as stored.
        EXPECT_EQ(recorded->properties, (PropertyList{{13, 0x40733232}, {60, 1}})) << "a copy without property 54";
        // After both calls above, the recording holds this declaration twice.
        EXPECT_EQ(std::count(recorded->declarations.begin(), recorded->declarations.end(), "procedure with extras"), 2)
            << "the procedure ID is asked for";
    }
    EXPECT_EQ(host.unexpectedCalls, std::vector<std::string>{});
    // With the scope closed, every map and descriptor made through the collection must have
    // released its host references.
    EXPECT_EQ(host.unbalancedReferences(), std::vector<std::string>{}) << "the collection takes every map and descriptor with it";
}

} // namespace
