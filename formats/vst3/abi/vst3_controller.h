/*
 * Declares, in plain C layout, the VST 3 controller-side tables and records: the edit controller
 * and its second table, the unit and program-list queries, and the host's component handler and
 * application objects. Record sizes and offsets are checked by static_asserts, and slot positions
 * are checked by VST3_SLOT, so a reordered field or function fails the build. A plug-in fills
 * ParameterInfo, UnitInfo and ProgramListInfo when the host asks. It reports edits back through
 * the IComponentHandler the host passes to setComponentHandler.
 */
#pragma once
// Our own declarations of the VST 3 controller side: the edit controller and its second
// generation, unit information, and the host objects the controller talks to (the component
// handler and the host application).
#include "formats/vst3/abi/vst3_base.h"

namespace vst3 {

struct ParameterInfo {
    // The flags are single bits to be OR'd into ParameterInfo::flags: an automatable list
    // parameter carries 1 | 8 = 9.
    enum : int32_t {
        kNoFlags = 0,
        kCanAutomate = 1,
        kIsReadOnly = 2,
        kIsWrapAround = 4,
        kIsList = 8,
        kIsHidden = 16,
        kIsProgramChange = 0x8000,
        kIsBypass = 0x10000,
    };
    ParamID id;
    String128 title;
    String128 shortTitle;
    String128 units;
    int32_t stepCount;
    ParamValue defaultNormalizedValue;
    int32_t unitId;
    int32_t flags;
};
// The id ends at 4, and the three 256-byte strings bring the offset to 772 for stepCount. The
// double fits at 776, which is already a multiple of 8, followed by unitId at 784 and flags at
// 788, for a size of 792.
static_assert(sizeof(ParameterInfo) == 792 && offsetof(ParameterInfo, stepCount) == 772 &&
              offsetof(ParameterInfo, defaultNormalizedValue) == 776 && offsetof(ParameterInfo, flags) == 788);

struct UnitInfo {
    int32_t id;
    int32_t parentUnitId;
    String128 name;
    int32_t programListId;
};
// The two int32 fields and the 256-byte name put programListId at 264, for a size of 268.
static_assert(sizeof(UnitInfo) == 268 && offsetof(UnitInfo, programListId) == 264);

struct ProgramListInfo {
    int32_t id;
    String128 name;
    int32_t programCount;
};
// The id and the 256-byte name put programCount at 260, for a size of 264.
static_assert(sizeof(ProgramListInfo) == 264 && offsetof(ProgramListInfo, programCount) == 260);

inline constexpr int32_t kRootUnitId = 0;
inline constexpr int32_t kNoParentUnitId = -1;

// These are distinct bits, so several changes can be reported in one restartComponent call by
// OR'ing them, for example 4 | 8 = 12.
enum : int32_t { kReloadComponent = 1, kIoChanged = 2, kParamValuesChanged = 4, kLatencyChanged = 8 };
// These are the values passed to IEditController2::setKnobMode.
enum : int32_t { kCircularMode = 0, kRelativCircularMode = 1, kLinearMode = 2 };

struct IComponentHandler;
struct IComponentHandlerVtbl {
    VST3_UNKNOWN_SLOTS(IComponentHandler);
    tresult(VST3_CALL* beginEdit)(IComponentHandler* self, ParamID id);
    tresult(VST3_CALL* performEdit)(IComponentHandler* self, ParamID id, ParamValue valueNormalized);
    tresult(VST3_CALL* endEdit)(IComponentHandler* self, ParamID id);
    tresult(VST3_CALL* restartComponent)(IComponentHandler* self, int32_t flags);
};
struct IComponentHandler {
    const IComponentHandlerVtbl* vtbl;
};
// Within this table, beginEdit, performEdit and endEdit occupy entries 3 to 5 ahead of
// restartComponent at 6.
VST3_SLOT(IComponentHandlerVtbl, restartComponent, 6);
inline constexpr Uid IComponentHandler_iid = makeUid(0x93A0BEA3, 0x0BD045DB, 0x8E890B0C, 0xC1E46AC6);

struct IHostApplication;
struct IHostApplicationVtbl {
    VST3_UNKNOWN_SLOTS(IHostApplication);
    tresult(VST3_CALL* getName)(IHostApplication* self, char16* name);
    tresult(VST3_CALL* createInstance)(IHostApplication* self, char* cid, char* iid, void** obj);
};
struct IHostApplication {
    const IHostApplicationVtbl* vtbl;
};
VST3_SLOT(IHostApplicationVtbl, createInstance, 4);
inline constexpr Uid IHostApplication_iid = makeUid(0x58E595CC, 0xDB2D4969, 0x8B6AAF8C, 0x36A664E5);

// IPlugView is only named, because createView hands it back by pointer and nothing here reads its
// table.
struct IPlugView;

struct IEditController;
// As in IComponent, initialize and terminate take entries 3 and 4, and the controller's own slots
// run from setComponentState at 5 to createView at 17.
struct IEditControllerVtbl {
    VST3_UNKNOWN_SLOTS(IEditController);
    tresult(VST3_CALL* initialize)(IEditController* self, FUnknown* context);
    tresult(VST3_CALL* terminate)(IEditController* self);
    tresult(VST3_CALL* setComponentState)(IEditController* self, IBStream* state);
    tresult(VST3_CALL* setState)(IEditController* self, IBStream* state);
    tresult(VST3_CALL* getState)(IEditController* self, IBStream* state);
    int32_t(VST3_CALL* getParameterCount)(IEditController* self);
    tresult(VST3_CALL* getParameterInfo)(IEditController* self, int32_t paramIndex, ParameterInfo* info);
    // The string argument points at a caller-owned String128 to write into.
    tresult(VST3_CALL* getParamStringByValue)(IEditController* self, ParamID id, ParamValue valueNormalized,
                                              char16* string);
    tresult(VST3_CALL* getParamValueByString)(IEditController* self, ParamID id, char16* string,
                                              ParamValue* valueNormalized);
    ParamValue(VST3_CALL* normalizedParamToPlain)(IEditController* self, ParamID id, ParamValue valueNormalized);
    ParamValue(VST3_CALL* plainParamToNormalized)(IEditController* self, ParamID id, ParamValue plainValue);
    ParamValue(VST3_CALL* getParamNormalized)(IEditController* self, ParamID id);
    tresult(VST3_CALL* setParamNormalized)(IEditController* self, ParamID id, ParamValue value);
    tresult(VST3_CALL* setComponentHandler)(IEditController* self, IComponentHandler* handler);
    IPlugView*(VST3_CALL* createView)(IEditController* self, const char* name);
};
struct IEditController {
    const IEditControllerVtbl* vtbl;
};
// Each check pins one slot along the table, so any insertion or removal ahead of these entries
// fails the build.
VST3_SLOT(IEditControllerVtbl, setComponentState, 5);
VST3_SLOT(IEditControllerVtbl, getParameterCount, 8);
VST3_SLOT(IEditControllerVtbl, getParamNormalized, 14);
VST3_SLOT(IEditControllerVtbl, createView, 17);
inline constexpr Uid IEditController_iid = makeUid(0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E);

struct IEditController2;
// This second controller table is separate from IEditController's and begins its own slots at
// entry 3.
struct IEditController2Vtbl {
    VST3_UNKNOWN_SLOTS(IEditController2);
    tresult(VST3_CALL* setKnobMode)(IEditController2* self, int32_t mode);
    tresult(VST3_CALL* openHelp)(IEditController2* self, TBool onlyCheck);
    tresult(VST3_CALL* openAboutBox)(IEditController2* self, TBool onlyCheck);
};
struct IEditController2 {
    const IEditController2Vtbl* vtbl;
};
VST3_SLOT(IEditController2Vtbl, openAboutBox, 5);
inline constexpr Uid IEditController2_iid = makeUid(0x7F4EFE59, 0xF3204967, 0xAC27A3AE, 0xAFB63038);

struct IUnitInfo;
struct IUnitInfoVtbl {
    VST3_UNKNOWN_SLOTS(IUnitInfo);
    int32_t(VST3_CALL* getUnitCount)(IUnitInfo* self);
    tresult(VST3_CALL* getUnitInfo)(IUnitInfo* self, int32_t unitIndex, UnitInfo* info);
    int32_t(VST3_CALL* getProgramListCount)(IUnitInfo* self);
    tresult(VST3_CALL* getProgramListInfo)(IUnitInfo* self, int32_t listIndex, ProgramListInfo* info);
    tresult(VST3_CALL* getProgramName)(IUnitInfo* self, int32_t listId, int32_t programIndex, char16* name);
    tresult(VST3_CALL* getProgramInfo)(IUnitInfo* self, int32_t listId, int32_t programIndex,
                                       const char* attributeId, char16* attributeValue);
    // The answer comes back as a tresult, where kResultTrue (0) means yes and kResultFalse (1)
    // means no.
    tresult(VST3_CALL* hasProgramPitchNames)(IUnitInfo* self, int32_t listId, int32_t programIndex);
    tresult(VST3_CALL* getProgramPitchName)(IUnitInfo* self, int32_t listId, int32_t programIndex, int16_t midiPitch,
                                            char16* name);
    int32_t(VST3_CALL* getSelectedUnit)(IUnitInfo* self);
    tresult(VST3_CALL* selectUnit)(IUnitInfo* self, int32_t unitId);
    tresult(VST3_CALL* getUnitByBus)(IUnitInfo* self, int32_t type, int32_t dir, int32_t busIndex, int32_t channel,
                                     int32_t* unitId);
    tresult(VST3_CALL* setUnitProgramData)(IUnitInfo* self, int32_t listOrUnitId, int32_t programIndex,
                                           IBStream* data);
};
struct IUnitInfo {
    const IUnitInfoVtbl* vtbl;
};
// getProgramName sits at 7 after the four count and info queries, and setUnitProgramData closes
// the table at 14.
VST3_SLOT(IUnitInfoVtbl, getProgramName, 7);
VST3_SLOT(IUnitInfoVtbl, setUnitProgramData, 14);
inline constexpr Uid IUnitInfo_iid = makeUid(0x3D4BD6B5, 0x913A4FD2, 0xA886E768, 0xA5EB92C1);

} // namespace vst3
