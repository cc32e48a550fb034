#pragma once
// A small VST 3 host for the adapter's tests: the host objects a plug-in talks to (byte stream,
// parameter changes, component handler, host application, plug frame), a plug-in instance with
// every interface looked up, and audio blocks. Built only on our own ABI declarations, so the same
// host drives the adapter in-process and the built library through its exports (also under wine).
#include "formats/vst3/abi/vst3_audio.h"
#include "formats/vst3/abi/vst3_controller.h"
#include "formats/vst3/abi/vst3_factory.h"
#include "formats/vst3/abi/vst3_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <string>
#include <utility>
#include <vector>

namespace vst3test {

using namespace vst3;

// The host object behind an interface pointer (the interface record is its first member).
template <typename Object, typename Face>
Object& objectOf(Face* face)
{
    return *reinterpret_cast<Object*>(face);
}

// Host objects live on the test's stack; references are only counted, for checks.
template <typename Object, typename Face>
struct Counted {
    static uint32_t VST3_CALL addRef(Face* face) { return static_cast<uint32_t>(++objectOf<Object>(face).refs); }
    static uint32_t VST3_CALL release(Face* face) { return static_cast<uint32_t>(--objectOf<Object>(face).refs); }
    static tresult VST3_CALL query(Face* face, const char* iid, void** obj)
    {
        if (Object::iid().matches(iid) || FUnknown_iid.matches(iid)) {
            ++objectOf<Object>(face).refs;
            *obj = face;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
};

// A byte stream in memory. readLimit (when >= 0) makes every read stop at that position, as a
// stream that breaks off does; failReads makes reads fail outright; failShortReads makes a read
// that reaches the end fail while still delivering (and counting) the bytes it found, as some
// hosts' streams do.
struct MemoryStream {
    IBStream face{&table};
    int32_t refs = 1;
    std::vector<uint8_t> bytes;
    size_t position = 0;
    long readLimit = -1;
    bool failReads = false;
    bool failShortReads = false;

    MemoryStream() = default;
    explicit MemoryStream(std::vector<uint8_t> content) : bytes(std::move(content)) {}
    static Uid iid() { return IBStream_iid; }

    static tresult VST3_CALL read(IBStream* f, void* buffer, int32_t count, int32_t* done)
    {
        auto& s = objectOf<MemoryStream>(f);
        if (s.failReads)
            return kResultFalse;
        size_t end = s.readLimit >= 0 ? std::min(s.bytes.size(), static_cast<size_t>(s.readLimit)) : s.bytes.size();
        const size_t n = std::min(static_cast<size_t>(std::max(count, 0)), end > s.position ? end - s.position : 0);
        if (n > 0)
            std::memcpy(buffer, s.bytes.data() + s.position, n);
        s.position += n;
        if (done)
            *done = static_cast<int32_t>(n);
        return s.failShortReads && n < static_cast<size_t>(std::max(count, 0)) ? kResultFalse : kResultOk;
    }
    static tresult VST3_CALL write(IBStream* f, void* buffer, int32_t count, int32_t* done)
    {
        auto& s = objectOf<MemoryStream>(f);
        const auto* from = static_cast<const uint8_t*>(buffer);
        s.bytes.resize(std::max(s.bytes.size(), s.position + static_cast<size_t>(count)));
        if (count > 0)
            std::memcpy(s.bytes.data() + s.position, from, static_cast<size_t>(count));
        s.position += static_cast<size_t>(count);
        if (done)
            *done = count;
        return kResultOk;
    }
    static tresult VST3_CALL seek(IBStream* f, int64_t pos, int32_t mode, int64_t* result)
    {
        auto& s = objectOf<MemoryStream>(f);
        const int64_t base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? static_cast<int64_t>(s.position)
                                                                          : static_cast<int64_t>(s.bytes.size());
        s.position = static_cast<size_t>(std::clamp<int64_t>(base + pos, 0, static_cast<int64_t>(s.bytes.size())));
        if (result)
            *result = static_cast<int64_t>(s.position);
        return kResultOk;
    }
    static tresult VST3_CALL tell(IBStream* f, int64_t* pos)
    {
        *pos = static_cast<int64_t>(objectOf<MemoryStream>(f).position);
        return kResultOk;
    }
    static constexpr IBStreamVtbl table = {Counted<MemoryStream, IBStream>::query, Counted<MemoryStream, IBStream>::addRef,
                                           Counted<MemoryStream, IBStream>::release, read, write, seek, tell};
};

struct ValueQueue {
    IParamValueQueue face{&table};
    ParamID id = 0;
    std::vector<std::pair<int32_t, double>> points;

    static ParamID VST3_CALL getParameterId(IParamValueQueue* f) { return objectOf<ValueQueue>(f).id; }
    static int32_t VST3_CALL getPointCount(IParamValueQueue* f)
    {
        return static_cast<int32_t>(objectOf<ValueQueue>(f).points.size());
    }
    static tresult VST3_CALL getPoint(IParamValueQueue* f, int32_t index, int32_t* offset, double* value)
    {
        auto& q = objectOf<ValueQueue>(f);
        if (index < 0 || static_cast<size_t>(index) >= q.points.size())
            return kInvalidArgument;
        *offset = q.points[static_cast<size_t>(index)].first;
        *value = q.points[static_cast<size_t>(index)].second;
        return kResultOk;
    }
    static tresult VST3_CALL addPoint(IParamValueQueue* f, int32_t offset, double value, int32_t* index)
    {
        auto& q = objectOf<ValueQueue>(f);
        if (index)
            *index = static_cast<int32_t>(q.points.size());
        q.points.emplace_back(offset, value);
        return kResultOk;
    }
    static tresult VST3_CALL query(IParamValueQueue*, const char*, void** obj)
    {
        *obj = nullptr;
        return kNoInterface;
    }
    static uint32_t VST3_CALL refs(IParamValueQueue*) { return 1; }
    static constexpr IParamValueQueueVtbl table = {query, refs, refs, getParameterId, getPointCount, getPoint, addPoint};
};

struct ParameterChanges {
    IParameterChanges face{&table};
    std::deque<ValueQueue> queues;

    void add(ParamID id, std::vector<std::pair<int32_t, double>> points)
    {
        queues.emplace_back();
        queues.back().id = id;
        queues.back().points = std::move(points);
    }
    static int32_t VST3_CALL getParameterCount(IParameterChanges* f)
    {
        return static_cast<int32_t>(objectOf<ParameterChanges>(f).queues.size());
    }
    static IParamValueQueue* VST3_CALL getParameterData(IParameterChanges* f, int32_t index)
    {
        auto& c = objectOf<ParameterChanges>(f);
        return index >= 0 && static_cast<size_t>(index) < c.queues.size() ? &c.queues[static_cast<size_t>(index)].face
                                                                          : nullptr;
    }
    // As the host's list of output changes: one queue per parameter, made on first use.
    static IParamValueQueue* VST3_CALL addParameterData(IParameterChanges* f, const ParamID* id, int32_t* index)
    {
        auto& c = objectOf<ParameterChanges>(f);
        auto found = std::find_if(c.queues.begin(), c.queues.end(), [&](const ValueQueue& q) { return q.id == *id; });
        if (found == c.queues.end()) {
            c.add(*id, {});
            found = c.queues.end() - 1;
        }
        if (index)
            *index = static_cast<int32_t>(found - c.queues.begin());
        return &found->face;
    }
    // The last point given for id, or NaN when there is none.
    double last(ParamID id) const
    {
        for (const ValueQueue& q : queues)
            if (q.id == id && !q.points.empty())
                return q.points.back().second;
        return std::nan("");
    }
    static tresult VST3_CALL query(IParameterChanges*, const char*, void** obj)
    {
        *obj = nullptr;
        return kNoInterface;
    }
    static uint32_t VST3_CALL refs(IParameterChanges*) { return 1; }
    static constexpr IParameterChangesVtbl table = {query, refs, refs, getParameterCount, getParameterData,
                                                    addParameterData};
};

// Records the plug-in's calls, from any thread. While the test is inside one of the host's calls
// into the plug-in (asHostCall, as a host holding its own lock around it), a call on the same thread
// is also recorded in reentered: a host would wait on itself there. Calls from the plug-in's own
// threads are recorded under a lock; read `calls` once they are done (waitForCalls, or snapshot).
struct ComponentHandler {
    IComponentHandler face{&table};
    std::atomic<int32_t> refs{1};
    std::vector<std::string> calls;
    std::vector<std::string> reentered;
    std::atomic<int> restarts{0};
    std::thread::id hostCallThread;
    std::mutex lock;
    std::condition_variable changed;

    ComponentHandler() = default;
    ComponentHandler(const ComponentHandler&) = delete;
    ComponentHandler& operator=(const ComponentHandler&) = delete;
    // A host keeps its handler alive while the plug-in holds it: the notifier's thread may still be
    // inside a call on it, with a reference of its own, after the controller let go.
    ~ComponentHandler()
    {
        const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (refs.load() != 1 && std::chrono::steady_clock::now() < bound)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(refs.load(), 1) << "the plug-in still holds the component handler";
    }

    static Uid iid() { return IComponentHandler_iid; }
    static tresult log(IComponentHandler* f, std::string call)
    {
        auto& handler = objectOf<ComponentHandler>(f);
        {
            const std::lock_guard<std::mutex> guard(handler.lock);
            if (handler.hostCallThread == std::this_thread::get_id())
                handler.reentered.push_back(call);
            handler.calls.push_back(std::move(call));
        }
        handler.changed.notify_all();
        return kResultOk;
    }
    // Runs body as the host's own call into the plug-in.
    template <typename Body>
    void asHostCall(Body&& body)
    {
        {
            const std::lock_guard<std::mutex> guard(lock);
            hostCallThread = std::this_thread::get_id();
        }
        body();
        const std::lock_guard<std::mutex> guard(lock);
        hostCallThread = {};
    }
    std::vector<std::string> snapshot()
    {
        const std::lock_guard<std::mutex> guard(lock);
        return calls;
    }
    // Waits (at most 10 s, a failure's bound, not a measure) until count calls were made.
    bool waitForCalls(size_t count)
    {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(10), [&] { return calls.size() >= count; });
    }
    static tresult VST3_CALL beginEdit(IComponentHandler* f, ParamID id) { return log(f, "begin " + std::to_string(id)); }
    static tresult VST3_CALL performEdit(IComponentHandler* f, ParamID id, double)
    {
        return log(f, "perform " + std::to_string(id));
    }
    static tresult VST3_CALL endEdit(IComponentHandler* f, ParamID id) { return log(f, "end " + std::to_string(id)); }
    static tresult VST3_CALL restartComponent(IComponentHandler* f, int32_t flags)
    {
        const tresult result = log(f, "restart " + std::to_string(flags));
        ++objectOf<ComponentHandler>(f).restarts; // the last thing done with the handler in the call
        return result;
    }
    static constexpr IComponentHandlerVtbl table = {
        Counted<ComponentHandler, IComponentHandler>::query, Counted<ComponentHandler, IComponentHandler>::addRef,
        Counted<ComponentHandler, IComponentHandler>::release, beginEdit, performEdit, endEdit, restartComponent};
};

// The base of a component handler that a test scripts: references counted in `refs`, edits taken and
// forgotten. Handler gives restartComponent, and may give its own addRef or release (they hide these).
template <typename Handler>
struct ScriptedHandler {
    static Handler& of(IComponentHandler* f) { return objectOf<Handler>(f); }
    static tresult VST3_CALL query(IComponentHandler*, const char*, void** obj)
    {
        *obj = nullptr;
        return kNoInterface;
    }
    static uint32_t VST3_CALL addRef(IComponentHandler* f) { return static_cast<uint32_t>(++of(f).refs); }
    static uint32_t VST3_CALL release(IComponentHandler* f) { return static_cast<uint32_t>(--of(f).refs); }
    static tresult VST3_CALL edit(IComponentHandler*, ParamID) { return kResultOk; }
    static tresult VST3_CALL perform(IComponentHandler*, ParamID, double) { return kResultOk; }
};

// The table of a scripted handler; its first member is `IComponentHandler face{&scriptedTable<Handler>}`.
template <typename Handler>
constexpr IComponentHandlerVtbl scriptedTable = {Handler::query, Handler::addRef,  Handler::release, Handler::edit,
                                                 Handler::perform, Handler::edit, Handler::restartComponent};

struct HostApplication {
    IHostApplication face{&table};
    int32_t refs = 1;
    std::u16string name = u"Zarn Test Host";

    FUnknown* context() { return reinterpret_cast<FUnknown*>(&face); }
    static Uid iid() { return IHostApplication_iid; }
    static tresult VST3_CALL getName(IHostApplication* f, char16* out)
    {
        const std::u16string& name = objectOf<HostApplication>(f).name;
        std::fill(out, out + kString128Units, u'\0');
        std::copy_n(name.begin(), std::min<size_t>(name.size(), kString128Units - 1), out);
        return kResultOk;
    }
    static tresult VST3_CALL createInstance(IHostApplication*, char*, char*, void** obj)
    {
        *obj = nullptr;
        return kNoInterface;
    }
    static constexpr IHostApplicationVtbl table = {
        Counted<HostApplication, IHostApplication>::query, Counted<HostApplication, IHostApplication>::addRef,
        Counted<HostApplication, IHostApplication>::release, getName, createInstance};
};

struct PlugFrame {
    IPlugFrame face{&table};
    int32_t refs = 1;
    tresult answer = kResultOk;
    std::vector<std::string> calls;

    static Uid iid() { return IPlugFrame_iid; }
    static tresult VST3_CALL resizeView(IPlugFrame* f, IPlugView*, ViewRect* rect)
    {
        auto& frame = objectOf<PlugFrame>(f);
        frame.calls.push_back("resize " + std::to_string(rect->right) + "x" + std::to_string(rect->bottom));
        return frame.answer;
    }
    static constexpr IPlugFrameVtbl table = {Counted<PlugFrame, IPlugFrame>::query,
                                             Counted<PlugFrame, IPlugFrame>::addRef,
                                             Counted<PlugFrame, IPlugFrame>::release, resizeView};
};

// A host frame that offers its run loop, as Linux hosts do; the loop records the plug-in's timer.
struct TestRunLoop {
    IRunLoop face{&table};
    ITimerHandler* timer = nullptr;
    uint64_t periodMs = 0;
    int registrations = 0;

    static TestRunLoop& of(IRunLoop* f) { return *reinterpret_cast<TestRunLoop*>(f); }
    // One turn of the host's loop: the timer fires when one is registered.
    void tick()
    {
        if (timer)
            timer->vtbl->onTimer(timer);
    }
    static tresult VST3_CALL query(IRunLoop* f, const char* iid, void** obj)
    {
        *obj = IRunLoop_iid.matches(iid) || FUnknown_iid.matches(iid) ? f : nullptr;
        return *obj ? kResultOk : kNoInterface;
    }
    static uint32_t VST3_CALL count(IRunLoop*) { return 1; }
    static tresult VST3_CALL noEvents(IRunLoop*, IEventHandler*, int) { return kResultFalse; }
    static tresult VST3_CALL noEventsToDrop(IRunLoop*, IEventHandler*) { return kResultFalse; }
    static tresult VST3_CALL registerTimer(IRunLoop* f, ITimerHandler* handler, uint64_t ms)
    {
        of(f).timer = handler;
        of(f).periodMs = ms;
        ++of(f).registrations;
        return kResultOk;
    }
    static tresult VST3_CALL unregisterTimer(IRunLoop* f, ITimerHandler* handler)
    {
        if (of(f).timer != handler)
            return kInvalidArgument;
        of(f).timer = nullptr;
        return kResultOk;
    }
    static constexpr IRunLoopVtbl table = {query, count, count, noEvents, noEventsToDrop, registerTimer, unregisterTimer};
};

// A host context that offers the host's run loop (as the controller's initialize sees it).
struct ContextWithRunLoop {
    FUnknown face{&table};
    TestRunLoop* loop = nullptr;

    static tresult VST3_CALL query(FUnknown* f, const char* iid, void** obj)
    {
        *obj = IRunLoop_iid.matches(iid) ? &objectOf<ContextWithRunLoop>(f).loop->face : nullptr;
        return *obj ? kResultOk : kNoInterface;
    }
    static uint32_t VST3_CALL count(FUnknown*) { return 1; }
    static constexpr FUnknownVtbl table = {query, count, count};
};

struct FrameWithRunLoop {
    IPlugFrame face{&table};
    TestRunLoop* loop = nullptr;

    static tresult VST3_CALL query(IPlugFrame* f, const char* iid, void** obj)
    {
        auto& self = *reinterpret_cast<FrameWithRunLoop*>(f);
        *obj = IRunLoop_iid.matches(iid)                                      ? static_cast<void*>(&self.loop->face)
               : IPlugFrame_iid.matches(iid) || FUnknown_iid.matches(iid) ? static_cast<void*>(f)
                                                                              : nullptr;
        return *obj ? kResultOk : kNoInterface;
    }
    static uint32_t VST3_CALL count(IPlugFrame*) { return 1; }
    static tresult VST3_CALL resizeView(IPlugFrame*, IPlugView*, ViewRect*) { return kResultOk; }
    static constexpr IPlugFrameVtbl table = {query, count, count, resizeView};
};

// Audio for one process call: per-channel buffers, the bus records and the ProcessData.
struct AudioBlock {
    std::vector<std::vector<float>> in, out;
    std::vector<float*> inPointers, outPointers;
    AudioBusBuffers inBus{}, outBus{};
    ProcessData data{};

    AudioBlock(int32_t inputs, int32_t outputs, int32_t frames)
        : in(static_cast<size_t>(inputs), std::vector<float>(static_cast<size_t>(frames))),
          out(static_cast<size_t>(outputs), std::vector<float>(static_cast<size_t>(frames), 12345.0f))
    {
        for (auto& channel : in)
            inPointers.push_back(channel.data());
        for (auto& channel : out)
            outPointers.push_back(channel.data());
        inBus.numChannels = inputs;
        inBus.channelBuffers32 = inPointers.data();
        outBus.numChannels = outputs;
        outBus.channelBuffers32 = outPointers.data();
        data.processMode = kRealtime;
        data.symbolicSampleSize = kSample32;
        data.numSamples = frames;
        data.numInputs = 1;
        data.numOutputs = 1;
        data.inputs = &inBus;
        data.outputs = &outBus;
    }
    bool outputFinite() const
    {
        for (const auto& channel : out)
            for (float sample : channel)
                if (!std::isfinite(sample))
                    return false;
        return true;
    }
};

// One plug-in instance with every interface looked up; releases them all when it goes.
struct Plugin {
    IAudioProcessor* processor = nullptr;
    IComponent* component = nullptr;
    IEditController* controller = nullptr;
    IEditController2* controller2 = nullptr;
    IUnitInfo* units = nullptr;

    Plugin() = default;
    // Takes over the reference of an object's audio processor.
    explicit Plugin(IAudioProcessor* adopted) : processor(adopted)
    {
        if (!processor)
            return;
        query(IComponent_iid, component);
        query(IEditController_iid, controller);
        query(IEditController2_iid, controller2);
        query(IUnitInfo_iid, units);
    }
    static Plugin fromFactory(IPluginFactory3* factory)
    {
        PClassInfo2 info{};
        void* obj = nullptr;
        if (factory->vtbl->getClassInfo2(factory, 0, &info) != kResultOk ||
            factory->vtbl->createInstance(factory, reinterpret_cast<const char*>(info.cid), IAudioProcessor_iid.data(),
                                          &obj) != kResultOk)
            return Plugin();
        return Plugin(static_cast<IAudioProcessor*>(obj));
    }
    Plugin(Plugin&& other) noexcept { swap(other); }
    Plugin& operator=(Plugin&& other) noexcept
    {
        swap(other);
        return *this;
    }
    ~Plugin()
    {
        releaseAll(units, controller2, controller, component, processor);
    }
    explicit operator bool() const { return processor && component && controller && controller2 && units; }

    template <typename Face>
    void query(const Uid& iid, Face*& out)
    {
        void* obj = nullptr;
        processor->vtbl->queryInterface(processor, iid.data(), &obj);
        out = static_cast<Face*>(obj);
    }
    // initialize, then a set-up and activation as hosts do it.
    void start(double rate = 44100.0, int32_t maxBlock = 512, FUnknown* context = nullptr)
    {
        component->vtbl->initialize(component, context);
        setup(rate, maxBlock);
        component->vtbl->setActive(component, 1);
        processor->vtbl->setProcessing(processor, 1);
    }
    tresult setup(double rate, int32_t maxBlock)
    {
        ProcessSetup setup{kRealtime, kSample32, maxBlock, rate};
        return processor->vtbl->setupProcessing(processor, &setup);
    }
    tresult process(AudioBlock& block) { return processor->vtbl->process(processor, &block.data); }
    double value(ParamID id) { return controller->vtbl->getParamNormalized(controller, id); }
    tresult set(ParamID id, double value) { return controller->vtbl->setParamNormalized(controller, id, value); }
    std::vector<uint8_t> state()
    {
        MemoryStream stream;
        component->vtbl->getState(component, &stream.face);
        return stream.bytes;
    }
    tresult restore(MemoryStream& stream) { return component->vtbl->setState(component, &stream.face); }

private:
    void swap(Plugin& other)
    {
        std::swap(processor, other.processor);
        std::swap(component, other.component);
        std::swap(controller, other.controller);
        std::swap(controller2, other.controller2);
        std::swap(units, other.units);
    }
    template <typename... Faces>
    static void releaseAll(Faces*... faces)
    {
        ((faces ? (void)faces->vtbl->release(faces) : (void)0), ...);
    }
};

// A host string as narrow text.
inline std::string narrow(const char16* text, size_t units = kString128Units)
{
    std::string result;
    for (size_t i = 0; i < units && text[i]; ++i)
        result.push_back(static_cast<char>(text[i]));
    return result;
}

} // namespace vst3test
