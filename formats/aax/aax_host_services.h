#pragma once
// Wrappers of the host services an AAX instance uses at run time: controller, transport, automation
// delegate, view container and host services. Each obtains the host's interface versions once, at
// construction, and forwards an operation to a fixed table entry of one version, or answers with a
// fixed result (the host did not give that version) without calling anything.
//
// Threads: no locks; each wrapper is used by the threads of the operation that owns it (the
// controller and transport also by the audio thread, which only reads through them).
#include "formats/aax/abi/acf_abi.h"
#include "formats/aax/host_ref.h"

#include <cstdint>

namespace norix {

class AAX_VController {
public:
    // Looks up controller versions 1-3 and the component factory (kept, not used) on the unknown.
    explicit AAX_VController(void* hostControllerUnknown);

    acf::Result sampleRate(float* rate) const;                 // v1 entry 4
    acf::Result inputStemFormat(int32_t* stemFormat) const;    // v1 entry 5
    acf::Result outputStemFormat(int32_t* stemFormat) const;   // v1 entry 6
    acf::Result currentLatency(int32_t* frames) const;         // v1 entry 7
    acf::Result reportLatency(int32_t frames) const;           // v1 entry 10
    acf::Result automationTimestamp(uint64_t* stamp) const;    // v2 entry 22; writes 0 without v2
    acf::Result isOfflineRender(uint8_t* offline) const;       // v3 entry 25

private:
    HostRef v1_, v2_, v3_, factory_;
};

class AAX_VTransport {
public:
    // Looks up transport versions 1 and 2 on the host controller unknown.
    explicit AAX_VTransport(void* hostControllerUnknown);

    acf::Result tempo(double* beatsPerMinute) const;  // v1 entry 3
    acf::Result isPlaying(uint8_t* playing) const;    // v1 entry 5
    acf::Result samplePosition(int64_t* position) const; // v1 entry 8

private:
    HostRef v1_, v2_;
};

class AAX_VAutomationDelegate {
public:
    // Looks up the automation delegate on the host controller unknown.
    explicit AAX_VAutomationDelegate(void* hostControllerUnknown);

    acf::Result registerParameter(const char* id) const;          // entry 3
    acf::Result unregisterParameter(const char* id) const;        // entry 4
    acf::Result postValue(const char* id, double value) const;    // entry 5
    acf::Result touchParameter(const char* id) const;             // entry 7
    acf::Result releaseParameter(const char* id) const;           // entry 8

private:
    HostRef delegate_;
};

class AAX_VViewContainer {
public:
    // Looks up view-container versions 1 and 2 on the host view-container unknown.
    explicit AAX_VViewContainer(void* hostViewContainerUnknown);

    bool hasHostContainer() const { return static_cast<bool>(v1_); }
    void* nativeView() const;                           // v1 entry 4; null without v1
    acf::Result requestViewSize(const acf::Point& size) const; // v1 entry 6; 0 without v1

private:
    HostRef v1_, v2_;
};

class AAX_VHostServices {
public:
    // Creates the host services object through the host's factory, versions 1 and 2.
    explicit AAX_VHostServices(void* hostUnknown);

    bool hasHostServices() const { return static_cast<bool>(v1_); }

private:
    HostRef v1_, v2_;
};

} // namespace norix
