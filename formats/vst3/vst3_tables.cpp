/*
 * Fills the five constant dispatch tables through which the host calls one VST3Client as
 * processor, component, controller, controller2 and unit info. Each slot is a free function that
 * takes the interface pointer the host called through, recovers the owning VST3Client with ownerOf
 * and forwards to the matching operation, so every interface reaches one object with one reference
 * count. Many calls run inside guardedCall or guardedHostCall, whose first argument is the answer
 * given when the call fails by exception. Calls named in the note below first build a
 * HostCallScope. Slots the client leaves out are filled by the generic notImplemented and
 * answerFalse templates.
 */
#include "formats/vst3/vst3_tables.h"

#include "core/entry_guard.h"
#include "core/host_entry.h"
#include "formats/vst3/vst3_client.h"

namespace norix::vst3tables {

using namespace vst3;

namespace {

// Maps any of the object's interface pointers back to the VST3Client that owns it; every slot goes
// through it, so the tables hold no state of their own.
template <typename Face>
VST3Client& self(Face* face)
{
    return ownerOf<VST3Client>(face);
}

// The calls in which a host may hold a lock of its own, change what the notifier tells, or be called
// back (and release us meanwhile) are marked for their duration, holding a reference of their own
// (VST3Client::HostCallScope).

// Lookup and reference counting, the same for every interface.
template <typename Face>
tresult VST3_CALL queryInterface(Face* face, const char* iid, void** obj)
{
    // One lookup for every face: the answer does not depend on which interface the host asked
    // through.
    return self(face).findInterface(iid, obj);
}
template <typename Face>
uint32_t VST3_CALL addRef(Face* face)
{
    return self(face).retainRef();
}
template <typename Face>
uint32_t VST3_CALL release(Face* face)
{
    // Of the two counting calls only release is guarded; if releaseRef fails by exception, the
    // host is told a count of 0.
    return guardedCall(0u, [&] { return self(face).releaseRef(); });
}
// IPluginBase, shared by the component and the controller.
template <typename Face>
tresult VST3_CALL initialize(Face* face, FUnknown* context)
{
    // The scope is built before the guarded call and destroyed after it, so it covers attachToHost
    // and its failure path; a failure answers kOutOfMemory.
    const VST3Client::HostCallScope scope(self(face));
    return guardedCall(kOutOfMemory, [&] { return self(face).attachToHost(context); });
}
template <typename Face>
tresult VST3_CALL terminate(Face* face)
{
    const VST3Client::HostCallScope scope(self(face));
    // Unlike initialize, detaching runs unguarded, inside the scope only.
    return self(face).detachFromHost();
}
// The parameter pack lets one template match any slot's signature; the arguments are ignored, and
// each table instantiates it with that slot's parameter types.
template <typename Face, typename... Args>
tresult VST3_CALL notImplemented(Face*, Args...)
{
    return kNotImplemented;
}
// Component and controller are one object, so the controller already holds the component state the
// host passes it. The answer still matters: hosts (Ardour among them) read the controller's values
// back only when it is kResultOk, and would otherwise later write their stale values over the state.
tresult VST3_CALL setComponentState(IEditController*, IBStream* stream)
{
    // A null stream is still answered kInvalidArgument; any other stream is answered kResultOk
    // without being read.
    return stream ? kResultOk : kInvalidArgument;
}
// For slots answered kResultFalse rather than kNotImplemented; like notImplemented, it ignores its
// arguments.
template <typename Face, typename... Args>
tresult VST3_CALL answerFalse(Face*, Args...)
{
    return kResultFalse;
}

// --- IAudioProcessor ---------------------------------------------------------------------------------
tresult VST3_CALL setBusArrangements(IAudioProcessor* f, SpeakerArrangement* ins, int32_t numIns,
                                     SpeakerArrangement* outs, int32_t numOuts)
{
    return self(f).applyBusLayout(ins, numIns, outs, numOuts);
}
tresult VST3_CALL getBusArrangement(IAudioProcessor* f, int32_t dir, int32_t index, SpeakerArrangement* arr)
{
    return self(f).reportBusLayout(dir, index, arr);
}
tresult VST3_CALL canProcessSampleSize(IAudioProcessor* f, int32_t size)
{
    return self(f).acceptsSampleWidth(size);
}
uint32_t VST3_CALL getLatencySamples(IAudioProcessor* f)
{
    // Runs through guardedHostCall like setup and process, so the query runs in the plug-in's
    // floating-point mode; a failed query reports 0 samples.
    return guardedHostCall(0u, [&] { return self(f).latencyQuery(); });
}
tresult VST3_CALL setupProcessing(IAudioProcessor* f, ProcessSetup* setup)
{
    const VST3Client::HostCallScope scope(self(f));
    // Scope outside, guarded host call inside: the setup runs in the plug-in's floating-point
    // mode, and a failure answers kOutOfMemory.
    return guardedHostCall(kOutOfMemory, [&] { return self(f).applyProcessSetup(setup); });
}
tresult VST3_CALL setProcessing(IAudioProcessor* f, TBool state)
{
    // TBool is an integer; any non-zero value counts as on, here and in activateBus and setActive.
    return self(f).switchProcessing(state != 0);
}
tresult VST3_CALL process(IAudioProcessor* f, ProcessData* data)
{
    // Audio blocks take no HostCallScope, unlike setup and activation; a block that fails by
    // exception answers kInternalError.
    return guardedHostCall(kInternalError, [&] { return self(f).renderHostBlock(data); });
}
uint32_t VST3_CALL getTailSamples(IAudioProcessor* f)
{
    // Answered unguarded, like the bus queries below.
    return self(f).tailQuery();
}

// --- IComponent -----------------------------------------------------------------------------------------
int32_t VST3_CALL getBusCount(IComponent* f, int32_t type, int32_t dir)
{
    return self(f).countBuses(type, dir);
}
tresult VST3_CALL getBusInfo(IComponent* f, int32_t type, int32_t dir, int32_t index, BusInfo* bus)
{
    return self(f).describeBus(type, dir, index, bus);
}
tresult VST3_CALL activateBus(IComponent* f, int32_t type, int32_t dir, int32_t index, TBool state)
{
    return self(f).enableBus(type, dir, index, state != 0);
}
tresult VST3_CALL setActive(IComponent* f, TBool state)
{
    const VST3Client::HostCallScope scope(self(f));
    // Activation holds a scope and runs in guardedHostCall; a failure by exception answers
    // kOutOfMemory.
    return guardedHostCall(kOutOfMemory, [&] { return self(f).activate(state != 0); });
}
tresult VST3_CALL setState(IComponent* f, IBStream* stream)
{
    const VST3Client::HostCallScope scope(self(f));
    // An exception from the load answers kResultFalse, the same answer as a stream that
    // loadComponentState rejects, so the host sees one result for any unusable stream.
    return guardedCall(kResultFalse, [&] { return self(f).loadComponentState(stream); });
}
tresult VST3_CALL getState(IComponent* f, IBStream* stream)
{
    const VST3Client::HostCallScope scope(self(f));
    // A save that fails by exception answers kOutOfMemory; a save whose write to the stream falls
    // short answers kResultFalse from saveComponentState itself.
    return guardedCall(kOutOfMemory, [&] { return self(f).saveComponentState(stream); });
}

// --- IEditController ----------------------------------------------------------------------------------
int32_t VST3_CALL getParameterCount(IEditController* f)
{
    return self(f).hostParameterCount();
}
tresult VST3_CALL getParameterInfo(IEditController* f, int32_t index, ParameterInfo* info)
{
    // A description that fails by exception answers kOutOfMemory, while the two text conversions
    // below answer kResultFalse.
    return guardedCall(kOutOfMemory, [&] { return self(f).describeParameter(index, info); });
}
tresult VST3_CALL getParamStringByValue(IEditController* f, ParamID id, ParamValue value, char16* string)
{
    return guardedCall(kResultFalse, [&] { return self(f).formatParameterValue(id, value, string); });
}
tresult VST3_CALL getParamValueByString(IEditController* f, ParamID id, char16* string, ParamValue* value)
{
    return guardedCall(kResultFalse, [&] { return self(f).parseParameterValue(id, string, value); });
}
ParamValue VST3_CALL normalizedParamToPlain(IEditController* f, ParamID id, ParamValue value)
{
    // Value conversions and reads are unguarded and take no scope.
    return self(f).toPlainValue(id, value);
}
ParamValue VST3_CALL plainParamToNormalized(IEditController* f, ParamID id, ParamValue value)
{
    return self(f).toNormalizedValue(id, value);
}
ParamValue VST3_CALL getParamNormalized(IEditController* f, ParamID id)
{
    return self(f).readNormalizedParameter(id);
}
tresult VST3_CALL setParamNormalized(IEditController* f, ParamID id, ParamValue value)
{
    const VST3Client::HostCallScope scope(self(f));
    // Writing a parameter holds a scope and answers kResultFalse if it fails by exception.
    return guardedCall(kResultFalse, [&] { return self(f).writeNormalizedParameter(id, value); });
}
tresult VST3_CALL setComponentHandler(IEditController* f, IComponentHandler* handler)
{
    const VST3Client::HostCallScope scope(self(f));
    // Handing over the component handler holds a scope but is not guarded.
    return self(f).takeComponentHandler(handler);
}
IPlugView* VST3_CALL createView(IEditController* f, const char* name)
{
    const VST3Client::HostCallScope scope(self(f));
    // If making the editor fails by exception, the host gets a null view.
    return guardedCall(static_cast<IPlugView*>(nullptr), [&] { return self(f).makeEditorView(name); });
}

// --- IEditController2 ---------------------------------------------------------------------------------
tresult VST3_CALL setKnobMode(IEditController2* f, int32_t mode)
{
    return self(f).knobModeRequest(mode);
}

// --- IUnitInfo ----------------------------------------------------------------------------------------
int32_t VST3_CALL getUnitCount(IUnitInfo*)
{
    // One unit, kRootUnitId, covers everything: getSelectedUnit, selectUnit and getUnitByBus below
    // all give or accept only that unit.
    return 1;
}
tresult VST3_CALL getUnitInfo(IUnitInfo* f, int32_t index, UnitInfo* info)
{
    return self(f).describeUnit(index, info);
}
int32_t VST3_CALL getProgramListCount(IUnitInfo*)
{
    // A single program list; describeProgramList answers for its index.
    return 1;
}
tresult VST3_CALL getProgramListInfo(IUnitInfo* f, int32_t index, ProgramListInfo* info)
{
    return self(f).describeProgramList(index, info);
}
tresult VST3_CALL getProgramName(IUnitInfo* f, int32_t listId, int32_t index, char16* name)
{
    // Looking up a preset name answers kResultFalse if it fails by exception.
    return guardedCall(kResultFalse, [&] { return self(f).presetNameAt(listId, index, name); });
}
int32_t VST3_CALL getSelectedUnit(IUnitInfo*)
{
    return kRootUnitId;
}
tresult VST3_CALL selectUnit(IUnitInfo*, int32_t unitId)
{
    // Selecting the root unit succeeds with nothing to change; any other id answers kResultFalse.
    return unitId == kRootUnitId ? kResultOk : kResultFalse;
}
tresult VST3_CALL getUnitByBus(IUnitInfo*, int32_t, int32_t, int32_t, int32_t, int32_t* unitId)
{
    // The bus arguments are ignored because every bus belongs to the root unit; only the output
    // pointer is checked.
    if (!unitId)
        return kInvalidArgument;
    *unitId = kRootUnitId;
    return kResultOk;
}

} // namespace

// Aggregate initialisation fills the vtbl's members in declaration order, so each table must
// follow that order exactly: the lookup and counting slots first, then the interface's own
// methods. A missing or misplaced entry would put a function in the wrong slot.
const IAudioProcessorVtbl processor = {
    hostEntry<&queryInterface<IAudioProcessor>>, hostEntry<&addRef<IAudioProcessor>>,
    hostEntry<&release<IAudioProcessor>>,
    hostEntry<&setBusArrangements>, hostEntry<&getBusArrangement>, hostEntry<&canProcessSampleSize>,
    hostEntry<&getLatencySamples>,
    hostEntry<&setupProcessing>, hostEntry<&setProcessing>, hostEntry<&process>, hostEntry<&getTailSamples>,
};

// Each notImplemented instance is given the parameter types of its slot after the interface
// pointer, so the function pointer type matches that member.
const IComponentVtbl component = {
    hostEntry<&queryInterface<IComponent>>, hostEntry<&addRef<IComponent>>, hostEntry<&release<IComponent>>,
    hostEntry<&initialize<IComponent>>, hostEntry<&terminate<IComponent>>,
    hostEntry<&notImplemented<IComponent, char*>>,                          // getControllerClassId
    hostEntry<&notImplemented<IComponent, int32_t>>,                        // setIoMode
    hostEntry<&getBusCount>, hostEntry<&getBusInfo>,
    hostEntry<&notImplemented<IComponent, RoutingInfo*, RoutingInfo*>>,    // getRoutingInfo
    hostEntry<&activateBus>, hostEntry<&setActive>, hostEntry<&setState>, hostEntry<&getState>,
};

// The controller's own setState and getState are not implemented; its values are saved and loaded
// through the component's getState and setState on the same object.
const IEditControllerVtbl controller = {
    hostEntry<&queryInterface<IEditController>>, hostEntry<&addRef<IEditController>>,
    hostEntry<&release<IEditController>>,
    hostEntry<&initialize<IEditController>>, hostEntry<&terminate<IEditController>>,
    // Component and controller are one object sharing the component state.
    hostEntry<&setComponentState>,
    hostEntry<&notImplemented<IEditController, IBStream*>>,                 // setState
    hostEntry<&notImplemented<IEditController, IBStream*>>,                 // getState
    hostEntry<&getParameterCount>, hostEntry<&getParameterInfo>, hostEntry<&getParamStringByValue>,
    hostEntry<&getParamValueByString>,
    hostEntry<&normalizedParamToPlain>, hostEntry<&plainParamToNormalized>, hostEntry<&getParamNormalized>,
    hostEntry<&setParamNormalized>,
    hostEntry<&setComponentHandler>, hostEntry<&createView>,
};

// Help and about box are answered kResultFalse; only the knob mode is forwarded.
const IEditController2Vtbl controller2 = {
    hostEntry<&queryInterface<IEditController2>>, hostEntry<&addRef<IEditController2>>,
    hostEntry<&release<IEditController2>>,
    hostEntry<&setKnobMode>,
    hostEntry<&answerFalse<IEditController2, TBool>>,                       // openHelp
    hostEntry<&answerFalse<IEditController2, TBool>>,                       // openAboutBox
};

// Unit info forwards the descriptions and preset names. Program info and unit program data are not
// implemented, and pitch names are answered kResultFalse.
const IUnitInfoVtbl unitInfo = {
    hostEntry<&queryInterface<IUnitInfo>>, hostEntry<&addRef<IUnitInfo>>, hostEntry<&release<IUnitInfo>>,
    hostEntry<&getUnitCount>, hostEntry<&getUnitInfo>, hostEntry<&getProgramListCount>, hostEntry<&getProgramListInfo>,
    hostEntry<&getProgramName>,
    hostEntry<&notImplemented<IUnitInfo, int32_t, int32_t, const char*, char16*>>, // getProgramInfo
    hostEntry<&answerFalse<IUnitInfo, int32_t, int32_t>>,                          // hasProgramPitchNames
    hostEntry<&answerFalse<IUnitInfo, int32_t, int32_t, int16_t, char16*>>,        // getProgramPitchName
    hostEntry<&getSelectedUnit>, hostEntry<&selectUnit>, hostEntry<&getUnitByBus>,
    hostEntry<&notImplemented<IUnitInfo, int32_t, int32_t, IBStream*>>,            // setUnitProgramData
};

} // namespace norix::vst3tables
