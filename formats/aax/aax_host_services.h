#pragma once
// AAX_VHostServices: the host's assertion and trace log, held process-wide from ACFStartup to
// ACFShutdown. Created through the host's component factory in versions 1 and 2; a missing
// version 1 answers -20004, a missing version 2 -20009.
#include "formats/aax/abi/acf_abi.h"
#include "formats/aax/host_ref.h"

#include <cstdint>

namespace norix {

class AAX_VHostServices {
public:
    // Creates the host services object through the host's factory, versions 1 and 2.
    explicit AAX_VHostServices(void* hostUnknown);

    bool hasHostServices() const { return static_cast<bool>(v1_); }

    acf::Result assertionFailed(const char* file, int32_t line, const char* note) const;            // v1 entry 3
    acf::Result logTrace(int32_t priority, const char* text) const;                                 // v1 entry 4
    acf::Result logTraceWithStack(int32_t priority, int32_t stackPriority, const char* text) const; // v2 entry 5

private:
    HostRef v1_, v2_;
};

} // namespace norix
