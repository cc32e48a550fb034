#pragma once
// AAX_VAutomationDelegate: where an instance registers its parameters and sends the user's
// gestures and values for automation. Without the host's delegate every operation answers -20004.
//
// Threads: no locks; the owner's threads.
#include "formats/aax/abi/acf_abi.h"
#include "formats/aax/host_ref.h"

#include <cstdint>

namespace norix {

class AAX_VAutomationDelegate {
public:
    // Looks up the automation delegate on the host controller unknown.
    explicit AAX_VAutomationDelegate(void* hostControllerUnknown);

    acf::Result registerParameter(const char* id) const;                  // entry 3
    acf::Result unregisterParameter(const char* id) const;                // entry 4
    acf::Result postValue(const char* id, double value) const;            // entry 5
    acf::Result reportCurrentValue(const char* id, double value) const;   // entry 6
    acf::Result touchParameter(const char* id) const;                     // entry 7
    acf::Result releaseParameter(const char* id) const;                   // entry 8
    acf::Result touchStateOf(const char* id, uint8_t* touched) const;     // entry 9

private:
    HostRef delegate_;
};

} // namespace norix
