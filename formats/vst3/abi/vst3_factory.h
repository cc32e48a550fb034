/*
 * Plain structs reproduce the byte layout of a module's factory records, so they can be read
 * straight from a module's memory. Each interface is a struct holding only a pointer to a table of
 * function pointers, called as obj->vtbl->fn(obj, ...) with the object passed first. One table
 * lays out the methods of all three factory generations in order, so the newest pointer type also
 * reaches the older generations' slots. The static_asserts fix each record's size and field
 * offsets, so a build that pads differently fails instead of misreading records.
 */
#pragma once
// Our own declarations of the VST 3 class factory: the factory and class records and the factory
// interface in its three generations (the third extends the second, which extends the first).
#include "formats/vst3/abi/vst3_base.h"

namespace vst3 {

struct PFactoryInfo {
    enum : int32_t { kNameSize = 64, kURLSize = 256, kEmailSize = 128 };
    enum : int32_t { kNoFlags = 0, kClassesDiscardable = 1, kComponentNonDiscardable = 8, kUnicode = 16 };
    char vendor[kNameSize];
    char url[kURLSize];
    char email[kEmailSize];
    int32_t flags;
};
// 64 + 256 + 128 = 448 bytes of strings put flags at 448, and its four bytes end the record at
// 452, so no padding may enter.
static_assert(sizeof(PFactoryInfo) == 452 && offsetof(PFactoryInfo, flags) == 448);

inline constexpr int32_t kManyInstances = 0x7FFFFFFF;
inline constexpr int32_t kCategorySize = 32;
inline constexpr int32_t kClassNameSize = 64;
inline constexpr int32_t kVendorSize = 64;
inline constexpr int32_t kVersionSize = 64;
inline constexpr int32_t kSubCategoriesSize = 128;

struct PClassInfo {
    uint8_t cid[16];
    int32_t cardinality;
    char category[kCategorySize];
    char name[kClassNameSize];
};
// 16 + 4 + 32 = 52 puts name at 52, and 52 + 64 = 116 ends the record.
static_assert(sizeof(PClassInfo) == 116 && offsetof(PClassInfo, name) == 52);

// Its first four fields match PClassInfo's at the same offsets, so its first 116 bytes read the
// same.
struct PClassInfo2 {
    uint8_t cid[16];
    int32_t cardinality;
    char category[kCategorySize];
    char name[kClassNameSize];
    uint32_t classFlags;
    char subCategories[kSubCategoriesSize];
    char vendor[kVendorSize];
    char version[kVersionSize];
    char sdkVersion[kVersionSize];
};
static_assert(sizeof(PClassInfo2) == 440 && offsetof(PClassInfo2, classFlags) == 116 &&
              offsetof(PClassInfo2, subCategories) == 120 && offsetof(PClassInfo2, vendor) == 248 &&
              offsetof(PClassInfo2, version) == 312 && offsetof(PClassInfo2, sdkVersion) == 376);

struct PClassInfoW {
    uint8_t cid[16];
    int32_t cardinality;
    char category[kCategorySize];
    // Two bytes per unit: 64 units take 128 bytes, so classFlags lands at 180 here against 116 in
    // PClassInfo2.
    char16 name[kClassNameSize];
    uint32_t classFlags;
    char subCategories[kSubCategoriesSize];
    char16 vendor[kVendorSize];
    char16 version[kVersionSize];
    char16 sdkVersion[kVersionSize];
};
static_assert(sizeof(PClassInfoW) == 696 && offsetof(PClassInfoW, classFlags) == 180 &&
              offsetof(PClassInfoW, subCategories) == 184 && offsetof(PClassInfoW, vendor) == 312 &&
              offsetof(PClassInfoW, version) == 440 && offsetof(PClassInfoW, sdkVersion) == 568);

// Class flags of an audio module class.
enum : uint32_t { kDistributable = 1, kSimpleModeSupported = 2 };

struct IPluginFactory3;
struct IPluginFactory3Vtbl {
    VST3_UNKNOWN_SLOTS(IPluginFactory3);
    tresult(VST3_CALL* getFactoryInfo)(IPluginFactory3* self, PFactoryInfo* info);
    int32_t(VST3_CALL* countClasses)(IPluginFactory3* self);
    tresult(VST3_CALL* getClassInfo)(IPluginFactory3* self, int32_t index, PClassInfo* info);
    tresult(VST3_CALL* createInstance)(IPluginFactory3* self, const char* cid, const char* iid, void** obj);
    tresult(VST3_CALL* getClassInfo2)(IPluginFactory3* self, int32_t index, PClassInfo2* info);
    tresult(VST3_CALL* getClassInfoUnicode)(IPluginFactory3* self, int32_t index, PClassInfoW* info);
    tresult(VST3_CALL* setHostContext)(IPluginFactory3* self, FUnknown* context);
};
struct IPluginFactory3 {
    const IPluginFactory3Vtbl* vtbl;
};
// Slot numbers count the unknown slots first: getFactoryInfo follows them at 3, and each later
// member adds one, up to setHostContext at 9.
VST3_SLOT(IPluginFactory3Vtbl, getFactoryInfo, 3);
VST3_SLOT(IPluginFactory3Vtbl, createInstance, 6);
VST3_SLOT(IPluginFactory3Vtbl, getClassInfo2, 7);
VST3_SLOT(IPluginFactory3Vtbl, setHostContext, 9);

inline constexpr Uid IPluginFactory_iid = makeUid(0x7A4D811C, 0x52114A1F, 0xAED9D2EE, 0x0B43BF9F);
inline constexpr Uid IPluginFactory2_iid = makeUid(0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB);
inline constexpr Uid IPluginFactory3_iid = makeUid(0x4555A2AB, 0xC1234E57, 0x9B122910, 0x36878931);

// The module's one factory export.
using GetPluginFactoryProc = IPluginFactory3*(VST3_CALL*)();

} // namespace vst3
