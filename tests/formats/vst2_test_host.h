#pragma once
// A small VST2 host for the adapter's tests: a host callback that records what the plug-in asks
// and answers as configured, and an effect handle that drives the dispatcher and process calls.
// The callback carries no user pointer, so one TestHost at a time is the current host.
#include "formats/vst2/abi/vst2_abi.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace vst2test {

struct HostCall {
    int32_t opcode;
    int32_t index;
    intptr_t value;
    float opt;
};

class TestHost {
public:
    TestHost() { current = this; }
    ~TestHost() { current = nullptr; }
    TestHost(const TestHost&) = delete;
    TestHost& operator=(const TestHost&) = delete;

    static intptr_t VST2_CALL callback(vst2::AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                       float opt)
    {
        return current ? current->answer(effect, opcode, index, value, ptr, opt) : 0;
    }

    // Calls of one opcode so far (time requests are counted, not recorded).
    std::vector<HostCall> callsOf(int32_t opcode)
    {
        std::lock_guard lock(mutex_);
        std::vector<HostCall> found;
        std::copy_if(calls_.begin(), calls_.end(), std::back_inserter(found),
                     [&](const HostCall& c) { return c.opcode == opcode; });
        return found;
    }
    // Those calls from the `from`th on (a count callsOf gave earlier), in order.
    std::vector<HostCall> callsOf(int32_t opcode, size_t from)
    {
        std::vector<HostCall> all = callsOf(opcode);
        all.erase(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())));
        return all;
    }

    // Answers.
    bool giveTime = false;
    vst2::VstTimeInfo time{};
    std::string productString = "Test Host";
    intptr_t productAnswer = 1;
    bool productWithoutTerminator = false; // fills the whole buffer the plug-in gave, no zero
    intptr_t canSizeWindow = 1;
    intptr_t sizeWindowAnswer = 1;
    std::atomic<int> timeRequests{0};
    std::vector<unsigned char> lastMidiOut;
    // Runs inside every recorded call, as a host's handler that calls the plug-in back.
    std::function<void(const HostCall&)> onCall;

    static inline TestHost* current = nullptr;

private:
    intptr_t answer(vst2::AEffect*, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt)
    {
        if (opcode == vst2::audioMasterGetTime) {
            ++timeRequests;
            return giveTime ? reinterpret_cast<intptr_t>(&time) : 0;
        }
        {
            std::lock_guard lock(mutex_);
            calls_.push_back({opcode, index, value, opt});
        }
        if (onCall)
            onCall({opcode, index, value, opt});
        switch (opcode) {
        case vst2::audioMasterGetProductString:
            if (productWithoutTerminator)
                std::memset(ptr, 'A', vst2::kVstMaxProductStrLen);
            else
                std::strncpy(static_cast<char*>(ptr), productString.c_str(), vst2::kVstMaxProductStrLen - 1);
            return productAnswer;
        case vst2::audioMasterCanDo:
            return std::strcmp(static_cast<const char*>(ptr), "sizeWindow") == 0 ? canSizeWindow : 0;
        case vst2::audioMasterSizeWindow:
            return sizeWindowAnswer;
        default:
            return 0;
        }
    }

    std::mutex mutex_;
    std::vector<HostCall> calls_;
};

// An effect as a host holds it; closes it at the end unless closed already.
class EffectHandle {
public:
    explicit EffectHandle(vst2::AEffect* effect) : effect_(effect) {}
    ~EffectHandle() { close(); }
    EffectHandle(const EffectHandle&) = delete;
    EffectHandle& operator=(const EffectHandle&) = delete;

    vst2::AEffect* operator->() const { return effect_; }
    vst2::AEffect* get() const { return effect_; }
    intptr_t call(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0.0f)
    {
        return effect_->dispatcher(effect_, opcode, index, value, ptr, opt);
    }
    void close()
    {
        if (effect_)
            call(vst2::effClose);
        effect_ = nullptr;
    }
    // The usual start: rate, block size, processing on.
    void start(float sampleRate, intptr_t blockSize)
    {
        call(vst2::effSetSampleRate, 0, 0, nullptr, sampleRate);
        call(vst2::effSetBlockSize, 0, blockSize);
        call(vst2::effMainsChanged, 0, 1);
    }
    std::vector<uint8_t> chunk()
    {
        void* data = nullptr;
        const intptr_t size = call(vst2::effGetChunk, 0, 0, &data);
        const auto* bytes = static_cast<const uint8_t*>(data);
        return size > 0 && data ? std::vector<uint8_t>(bytes, bytes + size) : std::vector<uint8_t>{};
    }
    intptr_t setChunk(std::vector<uint8_t> bytes)
    {
        return call(vst2::effSetChunk, 0, static_cast<intptr_t>(bytes.size()), bytes.data());
    }
    std::string text(int32_t opcode, int32_t index = 0)
    {
        char buffer[256];
        std::memset(buffer, 0x7F, sizeof buffer);
        call(opcode, index, 0, buffer);
        return std::string(buffer, strnlen(buffer, sizeof buffer));
    }

private:
    vst2::AEffect* effect_;
};

// A list of MIDI events in the host's layout: the record over-allocated to hold every pointer.
class EventList {
public:
    explicit EventList(size_t count) : events_(count), storage_(sizeof(vst2::VstEvents) + count * sizeof(void*))
    {
        auto* list = reinterpret_cast<vst2::VstEvents*>(storage_.data());
        list->numEvents = static_cast<int32_t>(count);
        auto** slots = reinterpret_cast<vst2::VstEvent**>(storage_.data() + offsetof(vst2::VstEvents, events));
        for (size_t i = 0; i < count; ++i) {
            events_[i] = {};
            events_[i].type = vst2::kVstMidiType;
            events_[i].byteSize = sizeof(vst2::VstMidiEvent);
            events_[i].deltaFrames = static_cast<int32_t>(i % 64);
            events_[i].midiData[0] = static_cast<char>(0x90);
            events_[i].midiData[1] = static_cast<char>(60 + i % 12);
            events_[i].midiData[2] = 100;
            slots[i] = reinterpret_cast<vst2::VstEvent*>(&events_[i]);
        }
    }
    vst2::VstEvents* list() { return reinterpret_cast<vst2::VstEvents*>(storage_.data()); }
    vst2::VstMidiEvent& event(size_t i) { return events_[i]; }

private:
    std::vector<vst2::VstMidiEvent> events_;
    std::vector<unsigned char> storage_;
};

} // namespace vst2test
