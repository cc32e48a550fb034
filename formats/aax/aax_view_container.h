#pragma once
// AAX_VViewContainer: the host's container of an editor view (its native parent window, resize
// requests, parameter clicks handed back to the host). Looks up view-container versions 1 and 2
// once; without them each operation answers the fixed result noted below and calls nothing.
//
// Threads: the host's UI thread.
#include "formats/aax/abi/acf_abi.h"
#include "formats/aax/host_ref.h"

#include <cstdint>

namespace norix {

// What the native parent of a view is (the container's entry 3).
enum class ViewKind : int32_t { none = 0, nsView = 1, uiView = 2, hwnd = 3 };

class AAX_VViewContainer {
public:
    // Looks up view-container versions 1 and 2 on the host view-container unknown.
    explicit AAX_VViewContainer(void* hostViewContainerUnknown);

    bool hasHostContainer() const { return static_cast<bool>(v1_); }

    // Version 1.
    ViewKind viewKind() const;                                  // entry 3; none without v1
    void* nativeView() const;                                   // entry 4; null without v1
    acf::Result heldModifierKeys(uint32_t* keys) const;         // entry 5; -20009 without v1
    acf::Result requestViewSize(const acf::Point& size) const;  // entry 6; 0 without v1
    // Entries 7-9; -20009 without v1.
    acf::Result forwardParameterPress(const char* id, uint32_t keys) const;
    acf::Result forwardParameterDrag(const char* id, uint32_t keys) const;
    acf::Result forwardParameterRelease(const char* id, uint32_t keys) const;
    // Version 2, entries 10-12; -20009 without it.
    acf::Result forwardParametersPress(const char* const* ids, uint32_t count, uint32_t keys) const;
    acf::Result forwardParametersDrag(const char* const* ids, uint32_t count, uint32_t keys) const;
    acf::Result forwardParametersRelease(const char* const* ids, uint32_t count, uint32_t keys) const;

private:
    HostRef v1_, v2_;
};

} // namespace norix
