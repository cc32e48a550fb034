// A host thread written in C, with asynchronous cancellation, cancelled hundreds of times while it
// calls one entry point of a built library (JACK stops a client's process thread so, and a host
// may do it on any thread): wherever the cancellation lands, the process goes on, and another
// thread's calls into another instance go on meanwhile; the cancelled instance still answers after.
// Each entry runs in a child process of its own, so that one that ends the process or hangs is
// named and the others still run.
//
// Beside them, deterministically, what makes this hold: every function a host is given (exports,
// interface tables, descriptors) has a frame the unwinder passes through (no handler table).
#include "tests/deliverables/cancelled_host.h"
#include "tests/deliverables/smoke_host.h"
#include "tests/deliverables/unwind_tables.h"
#include "tests/deliverables/vst3_module.h"
#include "tests/formats/aax_library_fixture.h"
#include "tests/formats/lv2_test_host.h"
#include "tests/formats/vst2_test_host.h"
#include "tests/formats/vst3_test_host.h"
#include "tests/testkit/polling.h"

#include <gtest/gtest.h>

#include <lv2/ui/ui.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Passed to zc_cancel_repeatedly as `times`, so each entry's child runs this many host threads one
// after another, each cancelled once.
constexpr int cancellationsPerEntry = 300;
// Short blocks: the shorter a call's work, the more often a cancellation lands in the entry's own code.
constexpr int32_t frames = 16;
// The child arms alarm() with this, and SIGALRM's default action ends the process. A hung entry
// then dies by a signal instead of exiting 0, and EXPECT_EXIT reports it under the entry's name.
constexpr unsigned hangSeconds = 300; // a child still running then has hung
// Used as the VST 3 parameter id, the VST 2 parameter index and the LV2 port that connect_port
// rewires. The AAX entries name their parameter by a string instead.
constexpr int32_t thresholdIndex = 5;

// Erases any function pointer type into the untyped one that zc_call.function holds. The host
// calls it back with the signature chosen by call.shape, so the shape given beside it must match
// the real function.
template <typename Function>
void (*entryOf(Function function))(void)
{
    return reinterpret_cast<void (*)(void)>(function);
}

// A function's address, as the unwinder looks it up.
template <typename Function>
const void* codeOf(Function function)
{
    // Copies the pointer's bytes instead of casting, because converting a function pointer to an
    // object pointer is only conditionally supported in C++. The result is the address that
    // unwindtables::frameOf looks up.
    const void* code = nullptr;
    std::memcpy(&code, &function, sizeof code);
    return code;
}

// In the child process: 0 when every host thread calling `call` ended cancelled, the companion's
// calls (another instance, on a thread of its own) went on meanwhile, and `call` still returns.
int cancelWhileOthersCall(const zc_call& call, const zc_call& companion, unsigned seed)
{
    // Holds the number of companion calls that have returned. It is stored as n + 1 after call n,
    // so it counts finished calls, not started ones.
    std::atomic<long> companionCalls{0};
    std::atomic<bool> stop{false};
    // The companion thread starts before any cancellation, so every cancellation lands while
    // another instance is being called.
    std::thread other([&] {
        for (long n = 0; !stop.load(); ++n) {
            zc_call_once(&companion, n);
            companionCalls.store(n + 1);
        }
    });
    // This is 0 only when every one of the host threads ended cancelled; otherwise the host has
    // already printed what went wrong.
    const int cancelled = zc_cancel_repeatedly(&call, cancellationsPerEntry, seed);
    // The snapshot is taken after the last host thread has ended.
    const long before = companionCalls.load();
    // Requiring more than before + 1 means two more calls finished, so at least one started after
    // the snapshot; a call already in flight cannot pass the check alone. With before = 40, the
    // count must reach 42 within 60 seconds.
    const bool wentOn =
        testkit::pollUntil([&] { return companionCalls.load() > before + 1; }, std::chrono::seconds(60));
    // A last call into the cancelled instance on this thread. If a cancellation left its lock
    // held, this blocks until the alarm ends the child.
    zc_call_once(&call, 0); // an instance lock left held would hang here
    // Stop is set only after the check above, so the companion keeps calling throughout it. The
    // join then waits out the companion's current call.
    stop = true;
    other.join();
    if (!wentOn)
        std::fprintf(stderr, "the other thread's calls stopped\n");
    // 1 when either check failed; 2 is left for the case where no instance could be built, so the
    // exit code tells the three outcomes apart.
    return cancelled == 0 && wentOn ? 0 : 1;
}

// Runs each entry of `entries` (name, call maker) in a child process over two instances that
// makeInstance builds there.
template <typename Instance, typename MakeInstance, size_t N>
void expectEveryEntryCancellable(MakeInstance makeInstance,
                                 const std::array<std::pair<const char*, zc_call (*)(Instance&)>, N>& entries)
{
    // Each entry gets a different seed that is the same on every run: 1 becomes 7936 for the first
    // entry and 62845201 for the second, with unsigned wraparound later. Moving an entry in its
    // array changes its seed.
    unsigned seed = 1;
    for (const auto& [name, makeCall] : entries) {
        // Failures from the EXPECT_EXIT below are tagged with the entry's name.
        SCOPED_TRACE(name);
        seed = seed * 7919u + 17u;
        // A death test: the block runs in a child process, and the parent expects exit code 0 with
        // any stderr. Both instances are built inside the child, so a crash or hang affects only
        // this entry. The inner braces run the instances' destructors before std::_Exit, which
        // then ends the process without static destructors or atexit handlers.
        EXPECT_EXIT(
            {
                alarm(hangSeconds);
                int code = 2;
                {
                    auto cancelled = makeInstance();
                    auto companion = makeInstance();
                    if (cancelled->valid() && companion->valid())
                        code = cancelWhileOthersCall(makeCall(*cancelled), makeCall(*companion), seed);
                    else
                        std::fprintf(stderr, "no instance\n");
                }
                std::_Exit(code);
            },
            ::testing::ExitedWithCode(0), "")
            << name;
    }
}

// Turns a frame kind into text so that an EXPECT_STREQ failure shows which kind was found.
const char* describe(unwindtables::Frame frame)
{
    switch (frame) {
    case unwindtables::Frame::undescribed:
        return "no unwind table";
    case unwindtables::Frame::plain:
        return "plain";
    case unwindtables::Frame::withHandlers:
        return "a handler table";
    }
    // Reached only for a value outside the three enumerators.
    return "?";
}

// Every non-null function of a table of count pointers has a plain frame.
void expectPlainFrames(const std::string& what, const void* table, size_t count)
{
    // The table is read as count pointer-sized slots. Null slots are optional functions the
    // plug-in left out and are skipped.
    for (size_t i = 0; i < count; ++i) {
        const void* function = nullptr;
        // memcpy reads slot i from byte offset i * sizeof(void*), with no cast from the table's
        // real type.
        std::memcpy(&function, static_cast<const char*>(table) + i * sizeof function, sizeof function);
        if (function) {
            EXPECT_STREQ(describe(unwindtables::frameOf(function)), "plain") << what << ", entry " << i;
        }
    }
}

template <typename Table>
void expectPlainTable(const std::string& what, const Table* table)
{
    // The table type must consist of whole pointer slots. The slot count is its size divided by
    // the pointer size: a 48-byte table gives 6 slots on a 64-bit target.
    static_assert(sizeof(Table) % sizeof(void*) == 0, "a table of function pointers");
    expectPlainFrames(what, table, sizeof(Table) / sizeof(void*));
}

// The exports of a comma-separated list.
void expectPlainExports(const smoke::Library& library, const char* names)
{
    // getline splits the list at commas. ASSERT_NE returns from this function at the first name
    // not found, so later names in the list go unchecked.
    std::istringstream list(names);
    for (std::string name; std::getline(list, name, ',');) {
        const void* function = library.find<void*>(name.c_str());
        ASSERT_NE(function, nullptr) << name;
        // The export's address, held in a local variable, is checked as a one-slot table.
        expectPlainFrames(name, &function, 1);
    }
}

} // namespace

#ifdef ZARN_VST3_LIBRARY

namespace {

using namespace vst3test;

// Everything one VST 3 instance needs, started and with its saved state. It also holds the two
// streams that the getState and setState entries use.
struct VST3Instance {
    // Members are built in declaration order, so application exists before the body passes its
    // context to start. If fromFactory fails, the body returns early and valid() is false.
    explicit VST3Instance(IPluginFactory3* factory) : plugin(Plugin::fromFactory(factory)), block(2, 2, frames)
    {
        if (!plugin)
            return;
        plugin.start(44100.0, smoke::maxBlock, application.context());
        // The state is taken once, before the reading stream takes its data pointer. The vector is
        // never resized afterwards, so that pointer stays good.
        state = plugin.state();
        const auto size = static_cast<int64_t>(state.size());
        zc_stream_init(&reading, state.data(), size, size, 1);
        // 1 << 20 is 1048576 bytes for getState to write into. The written stream is emptied
        // before each call, so repeated calls do not fill it up.
        written.resize(1 << 20);
        zc_stream_init(&writing, written.data(), 0, static_cast<int64_t>(written.size()), 0);
    }
    // Processing is stopped and the instance deactivated and terminated before the members are
    // destroyed. Plugin is declared after application, so it goes first.
    ~VST3Instance()
    {
        if (!plugin)
            return;
        plugin.processor->vtbl->setProcessing(plugin.processor, 0);
        plugin.component->vtbl->setActive(plugin.component, 0);
        plugin.component->vtbl->terminate(plugin.component);
    }
    // An empty state would leave setState with no bytes to read.
    bool valid() const { return plugin && !state.empty(); }

    HostApplication application; // outlives the instance that holds it
    Plugin plugin;
    AudioBlock block;
    std::vector<uint8_t> state, written;
    zc_stream reading{}, writing{};
};

using VST3Entry = std::pair<const char*, zc_call (*)(VST3Instance&)>;
// Each maker is called once for the cancelled instance and once for the companion, so each call
// points only into its own instance.
const std::array vst3Entries{
    VST3Entry{"setParamNormalized",
              [](VST3Instance& i) {
                  // Per the host's rule, call n sets 0.2 on even n and 0.7 on odd n.
                  return zc_call{.shape = zc_vst3_set_param,
                                 .function = entryOf(i.plugin.controller->vtbl->setParamNormalized),
                                 .self = i.plugin.controller,
                                 .index = thresholdIndex,
                                 .reals = {0.2, 0.7}};
              }},
    VST3Entry{"getParamNormalized",
              [](VST3Instance& i) {
                  return zc_call{.shape = zc_vst3_get_param,
                                 .function = entryOf(i.plugin.controller->vtbl->getParamNormalized),
                                 .self = i.plugin.controller,
                                 .index = thresholdIndex};
              }},
    VST3Entry{"getState",
              [](VST3Instance& i) {
                  // Calls getState with the writing stream as its argument and names the same
                  // stream in .stream, so the host rewinds and empties it before each call.
                  return zc_call{.shape = zc_vst3_pointer,
                                 .function = entryOf(i.plugin.component->vtbl->getState),
                                 .self = i.plugin.component,
                                 .pointers = {&i.writing},
                                 .stream = &i.writing};
              }},
    VST3Entry{"setState",
              [](VST3Instance& i) {
                  // Every call reads the same saved state from its start, because the reading
                  // stream is rewound before each call.
                  return zc_call{.shape = zc_vst3_pointer,
                                 .function = entryOf(i.plugin.component->vtbl->setState),
                                 .self = i.plugin.component,
                                 .pointers = {&i.reading},
                                 .stream = &i.reading};
              }},
    VST3Entry{"process",
              [](VST3Instance& i) {
                  // Processes the instance's own frames-long block. No stream is given, so nothing
                  // is rewound.
                  return zc_call{.shape = zc_vst3_pointer,
                                 .function = entryOf(i.plugin.processor->vtbl->process),
                                 .self = i.plugin.processor,
                                 .pointers = {&i.block.data}};
              }},
    VST3Entry{"setProcessing",
              [](VST3Instance& i) {
                  // Alternates processing off on even calls and on on odd calls.
                  return zc_call{.shape = zc_vst3_bool,
                                 .function = entryOf(i.plugin.processor->vtbl->setProcessing),
                                 .self = i.plugin.processor,
                                 .values = {0, 1}};
              }},
};

} // namespace

TEST(CancelledHostThread, VST3)
{
    // The module is loaded in the parent; each forked child inherits it and builds its instances
    // from the same factory.
    smoke::VST3Module module(ZARN_VST3_LIBRARY);
    ASSERT_NE(module.factory(), nullptr) << module.failure();
    expectEveryEntryCancellable<VST3Instance>([&] { return std::make_unique<VST3Instance>(module.factory()); },
                                              vst3Entries);
}

TEST(EntryFrames, VST3)
{
    smoke::VST3Module module(ZARN_VST3_LIBRARY);
    ASSERT_NE(module.factory(), nullptr) << module.failure();
    // These checks are deterministic and cover the listed exports plus every slot of each
    // interface table; no cancellation is involved.
    expectPlainExports(module.library(), ZARN_VST3_EXPORTS);
    expectPlainTable("factory", module.factory()->vtbl);
    // The plug-in is only created and never started; only its tables are read.
    const Plugin plugin = Plugin::fromFactory(module.factory());
    ASSERT_TRUE(plugin);
    expectPlainTable("processor", plugin.processor->vtbl);
    expectPlainTable("component", plugin.component->vtbl);
    expectPlainTable("controller", plugin.controller->vtbl);
    expectPlainTable("controller2", plugin.controller2->vtbl);
    expectPlainTable("unit info", plugin.units->vtbl);
}

#endif // ZARN_VST3_LIBRARY

#ifdef ZARN_VST2_LIBRARY

namespace {

using Vst2Entry = vst2::AEffect* (*)(vst2::HostCallback);

struct VST2Instance {
    // The effect comes from the VST 2 entry with the test host's callback. If it is null, the body
    // returns early and valid() is false.
    explicit VST2Instance(Vst2Entry entry) : effect(entry(vst2test::TestHost::callback))
    {
        if (!effect.get())
            return;
        effect.start(44100.0f, smoke::maxBlock);
        // The chunk is taken after start and is what effSetChunk sends back on every call.
        chunk = effect.chunk();
    }
    bool valid() const { return effect.get() && !chunk.empty(); }
    vst2::AEffect* self() const { return effect.get(); }
    // Call n passes first on even n and second on odd n as the dispatcher's value argument. The
    // index argument is left at 0.
    zc_call dispatch(int32_t opcode, intptr_t first, intptr_t second, void* pointer)
    {
        return zc_call{.shape = zc_vst2_dispatch,
                       .function = entryOf(effect->dispatcher),
                       .self = self(),
                       .selector = opcode,
                       .values = {first, second},
                       .pointers = {pointer}};
    }

    vst2test::EffectHandle effect;
    smoke::StereoBuffers buffers;
    std::vector<uint8_t> chunk;
    // Where the plug-in writes the address of its chunk on each effGetChunk call.
    void* chunkOut = nullptr;
};

using VST2Entry = std::pair<const char*, zc_call (*)(VST2Instance&)>;
const std::array vst2Entries{
    VST2Entry{"processReplacing",
              [](VST2Instance& i) {
                  // The same input and output buffers are used on every call, with frames as the
                  // sample count.
                  return zc_call{.shape = zc_vst2_process,
                                 .function = entryOf(i.effect->processReplacing),
                                 .self = i.self(),
                                 .index = frames,
                                 .pointers = {i.buffers.inPointers.data(), i.buffers.outPointers.data()}};
              }},
    VST2Entry{"setParameter",
              [](VST2Instance& i) {
                  return zc_call{.shape = zc_vst2_set_param,
                                 .function = entryOf(i.effect->setParameter),
                                 .self = i.self(),
                                 .index = thresholdIndex,
                                 .reals = {0.2, 0.7}};
              }},
    VST2Entry{"getParameter",
              [](VST2Instance& i) {
                  return zc_call{.shape = zc_vst2_get_param,
                                 .function = entryOf(i.effect->getParameter),
                                 .self = i.self(),
                                 .index = thresholdIndex};
              }},
    VST2Entry{"effSetChunk",
              [](VST2Instance& i) {
                  // The size is given as both alternating values, so every call passes the chunk's
                  // full size.
                  const auto size = static_cast<intptr_t>(i.chunk.size());
                  return i.dispatch(vst2::effSetChunk, size, size, i.chunk.data());
              }},
    VST2Entry{"effGetChunk", [](VST2Instance& i) { return i.dispatch(vst2::effGetChunk, 0, 0, &i.chunkOut); }},
    VST2Entry{"effSetProgram", [](VST2Instance& i) { return i.dispatch(vst2::effSetProgram, 1, 2, nullptr); }},
};

} // namespace

TEST(CancelledHostThread, VST2)
{
    smoke::Library library(ZARN_VST2_LIBRARY);
    ASSERT_TRUE(library) << ZARN_VST2_LIBRARY;
    const auto entry = library.find<Vst2Entry>("VSTPluginMain");
    ASSERT_NE(entry, nullptr);
    // The test host is built in the parent and stays alive while every child runs.
    vst2test::TestHost host;
    expectEveryEntryCancellable<VST2Instance>([&] { return std::make_unique<VST2Instance>(entry); }, vst2Entries);
}

TEST(EntryFrames, VST2)
{
    smoke::Library library(ZARN_VST2_LIBRARY);
    ASSERT_TRUE(library) << ZARN_VST2_LIBRARY;
    expectPlainExports(library, ZARN_VST2_EXPORTS);
    vst2test::TestHost host;
    // The callback fields of the AEffect are checked as well as the exports. Null ones, such as an
    // absent process routine, are skipped.
    const vst2test::EffectHandle effect(library.find<Vst2Entry>("VSTPluginMain")(vst2test::TestHost::callback));
    ASSERT_NE(effect.get(), nullptr);
    const void* const functions[] = {
        codeOf(effect->dispatcher),   codeOf(effect->process),      codeOf(effect->processReplacing),
        codeOf(effect->processDoubleReplacing), codeOf(effect->setParameter), codeOf(effect->getParameter)};
    expectPlainFrames("effect", functions, std::size(functions));
}

#endif // ZARN_VST2_LIBRARY

#ifdef ZARN_LV2_LIBRARY

namespace {

struct LV2Instance {
    // Every one of these control ports is connected to a value of 0.25. The audio inputs start at
    // controlPorts, the outputs at controlPorts + 2, and the latency output at controlPorts + 4.
    static constexpr uint32_t controlPorts = 132;

    explicit LV2Instance(const LV2_Descriptor* d) : descriptor(d), host(smoke::maxBlock), controls(controlPorts, 0.25f)
    {
        handle = descriptor->instantiate(descriptor, 44100.0, "", host.list());
        if (!handle)
            return;
        // Every port is connected before activate, so run never sees a port left unconnected.
        for (uint32_t port = 0; port < controlPorts; ++port)
            descriptor->connect_port(handle, port, &controls[port]);
        for (uint32_t c = 0; c < smoke::stereo; ++c) {
            descriptor->connect_port(handle, controlPorts + c, buffers.inPointers[c]);
            descriptor->connect_port(handle, controlPorts + 2 + c, buffers.outPointers[c]);
        }
        descriptor->connect_port(handle, controlPorts + 4, &latency);
        descriptor->activate(handle);
    }
    // Deactivate and cleanup run only when instantiate gave a handle.
    ~LV2Instance()
    {
        if (!handle)
            return;
        descriptor->deactivate(handle);
        descriptor->cleanup(handle);
    }
    bool valid() const { return handle != nullptr; }

    const LV2_Descriptor* descriptor;
    lv2test::HostFeatures host;
    std::vector<float> controls;
    // spareControl gives connect_port a second target, so port thresholdIndex alternates between
    // its own control and this one.
    float spareControl = 0.75f, latency = 0.0f;
    smoke::StereoBuffers buffers;
    LV2_Handle handle = nullptr;
};

using LV2Entry = std::pair<const char*, zc_call (*)(LV2Instance&)>;
const std::array lv2Entries{
    LV2Entry{"run",
             [](LV2Instance& i) {
                 // Runs the instance for frames samples over the buffers connected in the
                 // constructor.
                 return zc_call{
                     .shape = zc_lv2_run, .function = entryOf(i.descriptor->run), .self = i.handle, .index = frames};
             }},
    LV2Entry{"connect_port",
             [](LV2Instance& i) {
                 // Call n connects the port to pointers[n % 2], alternating between the two
                 // floats.
                 return zc_call{.shape = zc_lv2_connect,
                                .function = entryOf(i.descriptor->connect_port),
                                .self = i.handle,
                                .index = thresholdIndex,
                                .pointers = {&i.controls[thresholdIndex], &i.spareControl}};
             }},
    LV2Entry{"activate",
             [](LV2Instance& i) {
                 // Calls activate again and again on an instance that the constructor already
                 // activated.
                 return zc_call{.shape = zc_lv2_handle, .function = entryOf(i.descriptor->activate), .self = i.handle};
             }},
};

} // namespace

TEST(CancelledHostThread, LV2)
{
    smoke::Library library(ZARN_LV2_LIBRARY);
    ASSERT_TRUE(library) << ZARN_LV2_LIBRARY;
    using DescriptorExport = const LV2_Descriptor* (*)(uint32_t);
    // Descriptor 1 is the one the cancellation test instantiates; ASSERT_NE stops the test if the
    // library gives none.
    const LV2_Descriptor* stereo = library.find<DescriptorExport>("lv2_descriptor")(1);
    ASSERT_NE(stereo, nullptr);
    expectEveryEntryCancellable<LV2Instance>([&] { return std::make_unique<LV2Instance>(stereo); }, lv2Entries);
}

TEST(EntryFrames, LV2)
{
    smoke::Library library(ZARN_LV2_LIBRARY);
    ASSERT_TRUE(library) << ZARN_LV2_LIBRARY;
    expectPlainExports(library, ZARN_LV2_EXPORTS);
    using DescriptorExport = const LV2_Descriptor* (*)(uint32_t);
    using UIDescriptorExport = const LV2UI_Descriptor* (*)(uint32_t);
    // Descriptor 0 of each kind is checked; the test stops unless both exist.
    const LV2_Descriptor* plugin = library.find<DescriptorExport>("lv2_descriptor")(0);
    const LV2UI_Descriptor* ui = library.find<UIDescriptorExport>("lv2ui_descriptor")(0);
    ASSERT_TRUE(plugin && ui);
    const void* const pluginFunctions[] = {codeOf(plugin->instantiate), codeOf(plugin->connect_port),
                                           codeOf(plugin->activate),    codeOf(plugin->run),
                                           codeOf(plugin->deactivate),  codeOf(plugin->cleanup),
                                           codeOf(plugin->extension_data)};
    expectPlainFrames("plug-in descriptor", pluginFunctions, std::size(pluginFunctions));
    const void* const uiFunctions[] = {codeOf(ui->instantiate), codeOf(ui->cleanup), codeOf(ui->port_event),
                                       codeOf(ui->extension_data)};
    expectPlainFrames("UI descriptor", uiFunctions, std::size(uiFunctions));
    // The resize interface is required, while the idle interface below is checked only when the UI
    // offers it.
    const auto* resize = static_cast<const LV2UI_Resize*>(ui->extension_data(LV2_UI__resize));
    ASSERT_NE(resize, nullptr);
    expectPlainFrames("UI resize", &resize->ui_resize, 1);
    if (const auto* idle = static_cast<const LV2UI_Idle_Interface*>(ui->extension_data(LV2_UI__idleInterface)))
        expectPlainFrames("UI idle", &idle->idle, 1);
}

#endif // ZARN_LV2_LIBRARY

#ifdef ZARN_AAX_LIBRARY

namespace {

using namespace aaxtest;
using Parameters = AAX_IACFEffectParametersTable;

// Each instance with a fake host of its own: the two instances' threads record into different ones.
struct AAXInstance {
    // Each instance gets its own FakeHost, so the two threads record into different ones. host is
    // declared first, so *host already exists when instance is built from it.
    AAXInstance(acf::CreateCallback create, acf::ProcessProcedure process)
        : host(std::make_unique<FakeHost>()), instance(*host, create, process), procedure(process)
    {
        // The process context refers to this instance's buffers, length and private field.
        // contexts holds a single pointer to it.
        context[acf::context::audioInputs] = buffers.inPointers.data();
        context[acf::context::audioOutputs] = buffers.outPointers.data();
        context[acf::context::bufferLength] = &length;
        context[acf::context::instance] = const_cast<uint8_t*>(instance.privateField().data());
        contexts[0] = context.data();
        // copied is a second buffer the size of the saved chunk, which GetChunk writes into on
        // each call.
        saved = instance.saveChunk(nori);
        copied = saved;
    }
    bool valid() const { return instance.parameters() && !saved.empty(); }
    template <typename Slot>
    zc_call entry(zc_shape shape, Slot Parameters::*member)
    {
        // Reads the table pointer stored at the start of the parameters object, then copies out
        // the slot that slotOf gives for member.
        const void* const* table = *static_cast<const void* const* const*>(instance.parameters());
        void (*function)(void) = nullptr;
        std::memcpy(&function, &table[slotOf(member)], sizeof function);
        return zc_call{.shape = shape, .function = function, .self = instance.parameters()};
    }

    std::unique_ptr<FakeHost> host;
    FakeInstance instance;
    acf::ProcessProcedure procedure;
    smoke::StereoBuffers buffers;
    int32_t length = frames;
    // Slots of the process context, filled by the acf::context indices.
    std::array<void*, 9> context{};
    void* contexts[1] = {};
    std::vector<uint8_t> saved, copied;
    double value = 0.0;
};

using AAXEntry = std::pair<const char*, zc_call (*)(AAXInstance&)>;
const std::array aaxEntries{
    AAXEntry{"process procedure",
             [](AAXInstance& i) {
                 // The procedure takes no self, only the range [contexts, contexts + 1): this
                 // instance's single context.
                 return zc_call{.shape = zc_aax_process,
                                .function = entryOf(i.procedure),
                                .pointers = {i.contexts, i.contexts + 1}};
             }},
    AAXEntry{"SetParameterNormalizedValue",
             [](AAXInstance& i) {
                 zc_call call = i.entry(zc_aax_set_value, &Parameters::SetParameterNormalizedValue);
                 // The parameter is named by this string; reals alternate between 0.2 and 0.7 from
                 // call to call.
                 call.pointers[0] = const_cast<char*>("5");
                 call.reals[0] = 0.2;
                 call.reals[1] = 0.7;
                 return call;
             }},
    AAXEntry{"GetParameterNormalizedValue",
             [](AAXInstance& i) {
                 zc_call call = i.entry(zc_aax_get_value, &Parameters::GetParameterNormalizedValue);
                 call.pointers[0] = const_cast<char*>("5");
                 // The value read on each call goes into the instance's own value field.
                 call.pointers[1] = &i.value;
                 return call;
             }},
    AAXEntry{"GetChunk",
             [](AAXInstance& i) {
                 zc_call call = i.entry(zc_aax_chunk, &Parameters::GetChunk);
                 // index carries nori as the chunk id for both the GetChunk and SetChunk entries.
                 call.index = static_cast<int32_t>(nori);
                 call.pointers[0] = i.copied.data();
                 return call;
             }},
    AAXEntry{"SetChunk",
             [](AAXInstance& i) {
                 zc_call call = i.entry(zc_aax_chunk, &Parameters::SetChunk);
                 call.index = static_cast<int32_t>(nori);
                 call.pointers[0] = i.saved.data();
                 return call;
             }},
};

// The fixture supplies the createParameters and process used below.
class CancelledAAXHostThread : public AAXLibrary {};

} // namespace

TEST_F(CancelledAAXHostThread, AAX)
{
    expectEveryEntryCancellable<AAXInstance>(
        [&] { return std::make_unique<AAXInstance>(createParameters, process); }, aaxEntries);
}

class AAXEntryFrames : public AAXLibrary {};

TEST_F(AAXEntryFrames, AAX)
{
    // The exports are checked through a temporary library object.
    expectPlainExports(smoke::Library(ZARN_AAX_LIBRARY), ZARN_AAX_EXPORTS);
    const void* const callbacks[] = {codeOf(createParameters), codeOf(createGui), codeOf(process)};
    expectPlainFrames("callbacks", callbacks, std::size(callbacks));
    {
        FakeHost instanceHost;
        const FakeInstance instance(instanceHost, createParameters, process);
        ASSERT_NE(instance.parameters(), nullptr);
        // The slots of the parameters object's table are checked, with the count given here.
        expectPlainFrames("effect parameters", *static_cast<const void* const* const*>(instance.parameters()), 52);
    }
    void* gui = createGui();
    ASSERT_NE(gui, nullptr);
    // The GUI object's table is checked the same way; the retain and release entries are then
    // called once each.
    expectPlainFrames("GUI", *static_cast<const void* const* const*>(gui), 13);
    acf::callEntry<uint32_t>(gui, acf::retainEntry);
    acf::callEntry<uint32_t>(gui, acf::releaseEntry);
}

#endif // ZARN_AAX_LIBRARY
