// The VST2 adapter through its entry, the way a host drives it: the effect record, the opcode
// table, text limits, chunks, the three process variants, time information and the hand-off of
// set-up changes and MIDI to the audio thread.
#include "formats/vst2/vst2_client.h"
#include "formats/vst2/vst2_entry.h"
#include "tests/formats/vst2_test_client.h"
#include "tests/formats/vst2_test_host.h"
#include "tests/testkit/allocation_trap.h"
#include "tests/testkit/polling.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>

using namespace norix;
using vst2test::EffectHandle;
using vst2test::TestHost;
using vst2test::Vst2TestClient;

namespace {

// Vst2TestClient: 8 parameters, 3 presets, configurations 1/1 and 2/2, chunks of at most 512.
constexpr int32_t parameterCount = 8;

struct Instance {
    explicit Instance(bool offerEditor = true)
        : effect(createVst2Effect(vst2test::makeVst2TestClient, TestHost::callback, offerEditor))
    {
    }
    VST2Client& adapter() { return *VST2Client::fromEffect(effect.get()); }
    Vst2TestClient& client() { return static_cast<Vst2TestClient&>(adapter().client()); }

    TestHost host;
    EffectHandle effect;
};

struct StereoBuffers {
    explicit StereoBuffers(size_t frames, float input = 0.5f, float output = 0.0f)
        : in{std::vector<float>(frames, input), std::vector<float>(frames, input)},
          out{std::vector<float>(frames, output), std::vector<float>(frames, output)}
    {
    }
    float** inputs()
    {
        inPointers = {in[0].data(), in[1].data()};
        return inPointers.data();
    }
    float** outputs()
    {
        outPointers = {out[0].data(), out[1].data()};
        return outPointers.data();
    }
    std::array<std::vector<float>, 2> in, out;
    std::array<float*, 2> inPointers{}, outPointers{};
};

} // namespace

TEST(VST2Entry, EffectRecordDescribesTheClient)
{
    Instance instance;
    vst2::AEffect* e = instance.effect.get();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->magic, 0x56737450);
    EXPECT_EQ(e->flags, 0x1031);
    EXPECT_EQ(e->uniqueID, 0x54737431); // 'Tst1'
    EXPECT_EQ(e->version, 0x10001); // 1.0.1, a byte per part
    EXPECT_EQ(e->numPrograms, 3);
    EXPECT_EQ(e->numParams, parameterCount);
    EXPECT_EQ(e->numInputs, 2);
    EXPECT_EQ(e->numOutputs, 2);
    EXPECT_EQ(e->initialDelay, 2381);
    EXPECT_EQ(e->ioRatio, 1.0f);
    EXPECT_TRUE(e->dispatcher && e->process && e->processReplacing && e->processDoubleReplacing &&
                e->setParameter && e->getParameter);
    // The client receives MIDI: the host was told once.
    EXPECT_EQ(instance.host.callsOf(vst2::audioMasterWantMidi).size(), 1u);
    EXPECT_EQ(instance.client().hostCommand()->hostFormatId(), PluginFormatId::vst2);

    Instance withoutEditor(false);
    EXPECT_EQ(withoutEditor.effect->flags, 0x1030);
}

TEST(VST2Entry, NullHostCallbackGivesNoEffectAndAllocatesNothing)
{
    testkit::AllocationTrap trap;
    EXPECT_EQ(createVst2Effect(vst2test::makeVst2TestClient, nullptr, true), nullptr);
}

TEST(VST2Entry, LegalConfigurationForTheHostsChannels)
{
    const std::vector<IOConfiguration> list = {{1, 1}, {2, 2}};
    struct Case {
        int32_t in, out, legalIn, legalOut;
    };
    for (const Case& c : {Case{1, 2, 1, 1}, Case{2, 2, 2, 2}, Case{6, 6, 2, 2}, Case{1, 1, 1, 1}, Case{0, 0, 2, 2}}) {
        const IOConfiguration legal = chooseLegalConfiguration(list, c.in, c.out);
        EXPECT_EQ(legal.numInputs, c.legalIn) << c.in << "/" << c.out;
        EXPECT_EQ(legal.numOutputs, c.legalOut) << c.in << "/" << c.out;
    }
    const IOConfiguration none = chooseLegalConfiguration({}, 3, 5);
    EXPECT_EQ(none.numInputs, 3);
    EXPECT_EQ(none.numOutputs, 5);
}

TEST(VST2Dispatcher, OpcodeTable)
{
    Instance instance;
    auto& e = instance.effect;
    struct Case {
        int32_t opcode;
        const char* text;
        intptr_t expected;
    };
    const Case cases[] = {
        {vst2::effIdentify, nullptr, 0x4E764566},
        {vst2::effGetVstVersion, nullptr, 2400},
        {vst2::effGetPlugCategory, nullptr, 1},
        {vst2::effGetProgram, nullptr, 0},
        {vst2::effGetTailSize, nullptr, 0},
        {vst2::effSetProcessPrecision, nullptr, 0},
        {64, nullptr, 0},
        {-1, nullptr, 0},
        {vst2::effCanDo, "receiveVstTimeInfo", 1},
        {vst2::effCanDo, "receiveVstEvents", 1},
        {vst2::effCanDo, "receiveVstMidiEvent", 1},
        {vst2::effCanDo, "sendVstEvents", 0},
        {vst2::effCanDo, "receiveVstTimeInfoX", 0},
        {vst2::effCanDo, "", 0},
        {vst2::effCanDo, nullptr, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(e.call(c.opcode, 0, 0, const_cast<char*>(c.text)), c.expected) << c.opcode << " " << (c.text ? c.text : "");

    // Programs: an index outside the bank changes nothing.
    EXPECT_EQ(e.call(vst2::effSetProgram, 0, 2), 0);
    EXPECT_EQ(e.call(vst2::effGetProgram), 2);
    EXPECT_EQ(e.call(vst2::effSetProgram, 0, 3), 0);
    EXPECT_EQ(e.call(vst2::effSetProgram, 0, -1), 0);
    EXPECT_EQ(e.call(vst2::effGetProgram), 2);
    EXPECT_EQ(e.text(vst2::effGetProgramNameIndexed, 1), "Preset 1");
    char name[24];
    EXPECT_EQ(e.call(vst2::effGetProgramNameIndexed, 3, 0, name), 0);

    // Parameters.
    EXPECT_EQ(e.call(vst2::effCanBeAutomated, 0), 1);
    EXPECT_EQ(e.call(vst2::effCanBeAutomated, parameterCount), 0);
    EXPECT_EQ(e.call(vst2::effString2Parameter, 3, 0, const_cast<char*>("0.25")), 1);
    EXPECT_FLOAT_EQ(e->getParameter(e.get(), 3), 0.25f);
    for (const char* text : {"loud", "nan", "inf", "-inf", "1e39"}) // the last is infinite as a float
        EXPECT_EQ(e.call(vst2::effString2Parameter, 3, 0, const_cast<char*>(text)), 0) << text;
    EXPECT_EQ(e.call(vst2::effString2Parameter, parameterCount, 0, const_cast<char*>("0.5")), 0);
    EXPECT_FLOAT_EQ(e->getParameter(e.get(), 3), 0.25f);
    e->setParameter(e.get(), 3, 0.75f);
    e->setParameter(e.get(), parameterCount, 0.1f); // ignored
    e->setParameter(e.get(), -1, 0.1f);
    EXPECT_FLOAT_EQ(e->getParameter(e.get(), 3), 0.75f);
    EXPECT_EQ(e->getParameter(e.get(), parameterCount), 0.0f);

    // Pins.
    vst2::VstPinProperties pin;
    ASSERT_EQ(e.call(vst2::effGetInputProperties, 0, 0, &pin), 1);
    EXPECT_EQ(pin.flags, 3);
    EXPECT_STREQ(pin.label, "Input 0");
    ASSERT_EQ(e.call(vst2::effGetOutputProperties, 1, 0, &pin), 1);
    EXPECT_EQ(pin.flags, 1);
    EXPECT_STREQ(pin.label, "Output 1");
    EXPECT_EQ(e.call(vst2::effGetInputProperties, 2, 0, &pin), 0);
    EXPECT_EQ(e.call(vst2::effGetInputProperties, -1, 0, &pin), 0);
    EXPECT_EQ(e.call(vst2::effGetInputProperties, 0, 0, nullptr), 0);

    // Set-up: refused values change nothing; the block size result never reads as success.
    EXPECT_EQ(e.call(vst2::effSetBlockSize, 0, -1), 0);
    EXPECT_EQ(e.call(vst2::effSetSampleRate, 0, 0, nullptr, NAN), 0);
    EXPECT_EQ(e.call(vst2::effSetSampleRate, 0, 0, nullptr, -48000.0f), 0);
    const Vst2Setup setup = instance.adapter().announcedSetup();
    EXPECT_EQ(setup.blockSize, 128);
    EXPECT_EQ(setup.sampleRate, 44100.0f);

    // Speaker arrangements: 1 when processed as given.
    vst2::VstSpeakerArrangementHead mono{0, 1}, stereo{1, 2}, six{0, 6};
    EXPECT_EQ(e.call(vst2::effSetSpeakerArrangement, 0, reinterpret_cast<intptr_t>(&stereo), &stereo), 1);
    EXPECT_EQ(e.call(vst2::effSetSpeakerArrangement, 0, reinterpret_cast<intptr_t>(&mono), &stereo), 0);
    EXPECT_EQ(instance.adapter().announcedSetup().legalOutputs, 1);
    EXPECT_EQ(e.call(vst2::effSetSpeakerArrangement, 0, reinterpret_cast<intptr_t>(&six), &six), 0);
    EXPECT_EQ(e.call(vst2::effSetSpeakerArrangement, 0, 0, &stereo), 0);
    EXPECT_EQ(e.call(vst2::effSetSpeakerArrangement, 0, reinterpret_cast<intptr_t>(&stereo), nullptr), 0);
}

TEST(VST2Dispatcher, TextsAreCutToTheHostsBuffers)
{
    Instance instance;
    auto& e = instance.effect;
    EXPECT_EQ(e.text(vst2::effGetEffectName), std::string(Vst2TestClient::longName).substr(0, 31));
    EXPECT_EQ(e.text(vst2::effGetVendorString), std::string(Vst2TestClient::longVendor).substr(0, 63));
    EXPECT_EQ(e.text(vst2::effGetProductString), std::string(Vst2TestClient::longVendor).substr(0, 63));
    EXPECT_EQ(e.text(vst2::effGetParamName, 7), std::string("Detector frequency response"));
    EXPECT_EQ(e.text(vst2::effGetParamLabel, 7), "Hz-scal");
    EXPECT_EQ(e.text(vst2::effGetParamLabel, 3), "%");
    EXPECT_LE(e.text(vst2::effGetParamDisplay, 2).size(), 7u);
    EXPECT_EQ(e.text(vst2::effGetParamDisplay, 1), "2");
    for (int32_t opcode : {vst2::effGetParamLabel, vst2::effGetParamDisplay, vst2::effGetParamName})
        EXPECT_EQ(e.text(opcode, parameterCount), "") << opcode;

    // Program names: 15 characters whole, 24 cut to 23, a host text without its zero read to 23.
    e.call(vst2::effSetProgramName, 0, 0, const_cast<char*>("Low End Control"));
    EXPECT_EQ(e.text(vst2::effGetProgramName), "Low End Control");
    e.call(vst2::effSetProgramName, 0, 0, const_cast<char*>("ABCDEFGHIJKLMNOPQRSTUVWX"));
    EXPECT_EQ(e.text(vst2::effGetProgramName), "ABCDEFGHIJKLMNOPQRSTUVW");
    std::array<char, 24> unterminated;
    unterminated.fill('x');
    e.call(vst2::effSetProgramName, 0, 0, unterminated.data());
    EXPECT_EQ(e.text(vst2::effGetProgramName), std::string(23, 'x'));
    EXPECT_EQ(e.text(vst2::effGetProgramNameIndexed, 0), std::string(23, 'x'));
    e.call(vst2::effSetProgramName, 0, 0, nullptr); // changes nothing
    e.call(vst2::effGetProgramName, 0, 0, nullptr);
    EXPECT_EQ(e.text(vst2::effGetProgramName), std::string(23, 'x'));

    // The 8-byte parameter buffers are never overrun.
    std::array<char, 16> guarded;
    guarded.fill('#');
    e.call(vst2::effGetParamLabel, 7, 0, guarded.data());
    EXPECT_EQ(std::string(guarded.data() + 8, 8), std::string(8, '#'));
}

TEST(VST2Dispatcher, AProgramTellsTheHostOfEachValueItChangedWithNoLockHeld)
{
    Instance instance;
    auto& e = instance.effect;
    e->setParameter(e.get(), 3, 0.9f); // an edit of program 0; every program holds the defaults
    // The host's handler asks for the state from another thread, as a host saving meanwhile does:
    // it would wait for good if the switch still held the state lock.
    std::atomic<bool> answered{false};
    bool answeredInTime = false;
    std::thread saver;
    instance.host.onCall = [&](const vst2test::HostCall& call) {
        if (call.opcode != vst2::audioMasterAutomate || saver.joinable())
            return;
        saver = std::thread([&] {
            e.chunk();
            answered = true;
        });
        answeredInTime = testkit::pollUntil([&] { return answered.load(); }, std::chrono::seconds(3));
    };
    e.call(vst2::effSetProgram, 0, 1);
    instance.host.onCall = nullptr;
    ASSERT_TRUE(saver.joinable());
    saver.join();
    EXPECT_TRUE(answeredInTime) << "the state lock was held while calling the host";
    auto automated = instance.host.callsOf(vst2::audioMasterAutomate);
    ASSERT_EQ(automated.size(), 1u) << "only the value the program changed";
    EXPECT_EQ(automated[0].index, 3);
    EXPECT_FLOAT_EQ(automated[0].opt, 0.25f);
    EXPECT_EQ(instance.host.callsOf(vst2::audioMasterUpdateDisplay).size(), 1u);

    e.call(vst2::effSetProgram, 0, 0); // back: the edit returns
    automated = instance.host.callsOf(vst2::audioMasterAutomate);
    ASSERT_EQ(automated.size(), 2u);
    EXPECT_FLOAT_EQ(automated[1].opt, 0.9f);
    e.call(vst2::effSetProgram, 0, 5); // outside the bank: nothing
    EXPECT_EQ(instance.host.callsOf(vst2::audioMasterUpdateDisplay).size(), 2u);
}

// A program change never waits (some hosts send it on the audio thread): while another thread
// holds the bank (saving, restoring, renaming), the switch is made, and told, by the next process
// call.
TEST(VST2Dispatcher, AProgramChosenWhileTheBankIsBusyIsSwitchedByTheNextProcessCall)
{
    Instance instance;
    auto& e = instance.effect;
    e.start(48000.0f, 64);
    e->setParameter(e.get(), 3, 0.9f); // an edit of program 0; every program holds the defaults
    StereoBuffers buffers(64);
    {
        const BankAccess saving = instance.client().presetBank().waitForAccess();
        e.call(vst2::effSetProgram, 0, 1);
        e->processReplacing(e.get(), buffers.inputs(), buffers.outputs(), 64);
        EXPECT_FLOAT_EQ(e->getParameter(e.get(), 3), 0.9f) << "still busy";
        EXPECT_TRUE(instance.host.callsOf(vst2::audioMasterUpdateDisplay).empty());
    }
    e->processReplacing(e.get(), buffers.inputs(), buffers.outputs(), 64);
    EXPECT_EQ(e.call(vst2::effGetProgram), 1);
    EXPECT_FLOAT_EQ(e->getParameter(e.get(), 3), 0.25f);
    EXPECT_EQ(instance.host.callsOf(vst2::audioMasterAutomate).size(), 1u);
    EXPECT_EQ(instance.host.callsOf(vst2::audioMasterUpdateDisplay).size(), 1u);
    e->processReplacing(e.get(), buffers.inputs(), buffers.outputs(), 64);
    EXPECT_EQ(instance.host.callsOf(vst2::audioMasterUpdateDisplay).size(), 1u) << "switched and told once";
}

namespace {

// A program the host chooses while another thread holds the bank (as a save in progress does).
void chooseWhileTheBankIsBusy(Instance& instance, int32_t program)
{
    const BankAccess saving = instance.client().presetBank().waitForAccess();
    instance.effect.call(vst2::effSetProgram, 0, program);
    EXPECT_EQ(instance.effect.call(vst2::effGetProgram), program) << "reported from the moment it is chosen";
}

using ParameterValues = std::array<float, parameterCount>;

ParameterValues valuesOf(EffectHandle& e)
{
    ParameterValues values{};
    for (int32_t i = 0; i < parameterCount; ++i)
        values[static_cast<size_t>(i)] = e->getParameter(e.get(), i);
    return values;
}

// The automation since the `from`th call: each told value is the parameter's value now, and each
// parameter that differs from `before` is told once, every other never. Returns the times each was told.
std::array<int, parameterCount> expectEachChangeToldOnce(Instance& instance, size_t from, const ParameterValues& before)
{
    EffectHandle& e = instance.effect;
    std::array<int, parameterCount> timesTold{};
    for (const vst2test::HostCall& call : instance.host.callsOf(vst2::audioMasterAutomate, from)) {
        ++timesTold[static_cast<size_t>(call.index)];
        EXPECT_EQ(call.opt, e->getParameter(e.get(), call.index)) << call.index;
    }
    for (int32_t i = 0; i < parameterCount; ++i) {
        const bool changed = e->getParameter(e.get(), i) != before[static_cast<size_t>(i)];
        EXPECT_EQ(timesTold[static_cast<size_t>(i)], changed ? 1 : 0) << "parameter " << i;
    }
    return timesTold;
}

// A restored state as the host hears it since the `from`th call: each value once, as it is now.
void expectEveryValueToldOnceAsItIs(Instance& instance, size_t from)
{
    EffectHandle& e = instance.effect;
    std::array<int, parameterCount> timesTold{};
    for (const vst2test::HostCall& call : instance.host.callsOf(vst2::audioMasterAutomate, from)) {
        ++timesTold[static_cast<size_t>(call.index)];
        EXPECT_EQ(call.opt, e->getParameter(e.get(), call.index)) << call.index;
    }
    std::array<int, parameterCount> once{};
    once.fill(1);
    EXPECT_EQ(timesTold, once);
}

float chunkValue(const std::vector<uint8_t>& chunk, size_t index)
{
    float value = 0.0f;
    std::memcpy(&value, chunk.data() + 24 + 4 * index, sizeof value);
    return value;
}

} // namespace

// A program chosen while the bank is busy is the program for every call the host makes after,
// before any process call: the state it saves, a state it restores, the name it gives.
TEST(VST2Dispatcher, AProgramChosenWhileTheBankIsBusyIsTheProgramOfEveryLaterStateCall)
{
    StereoBuffers buffers(64);
    {
        Instance instance;
        auto& e = instance.effect;
        e.start(48000.0f, 64);
        e->setParameter(e.get(), 3, 0.9f); // an edit of program 0; every program holds the defaults
        chooseWhileTheBankIsBusy(instance, 1);
        const std::vector<uint8_t> saved = e.chunk();
        ASSERT_EQ(saved.size(), 24u + 4u * parameterCount);
        EXPECT_EQ(saved[16], 1) << "the chunk's program";
        EXPECT_FLOAT_EQ(chunkValue(saved, 3), 0.25f);
        // The host hears of the values from the next process call, once.
        EXPECT_TRUE(instance.host.callsOf(vst2::audioMasterAutomate).empty()) << "told inside the host's call";
        e->processReplacing(e.get(), buffers.inputs(), buffers.outputs(), 64);
        e->processReplacing(e.get(), buffers.inputs(), buffers.outputs(), 64);
        const auto automated = instance.host.callsOf(vst2::audioMasterAutomate);
        ASSERT_EQ(automated.size(), 1u);
        EXPECT_EQ(automated[0].index, 3);
        EXPECT_FLOAT_EQ(automated[0].opt, 0.25f);
        EXPECT_EQ(instance.host.callsOf(vst2::audioMasterUpdateDisplay).size(), 1u);
    }
    {
        Instance instance;
        auto& e = instance.effect;
        e.start(48000.0f, 64);
        e.call(vst2::effSetProgram, 0, 2);
        e->setParameter(e.get(), 3, 0.125f);
        const std::vector<uint8_t> restored = e.chunk();
        e.call(vst2::effSetProgram, 0, 0);
        chooseWhileTheBankIsBusy(instance, 1);
        ASSERT_EQ(e.setChunk(restored), 1);
        e->processReplacing(e.get(), buffers.inputs(), buffers.outputs(), 64);
        EXPECT_EQ(e.call(vst2::effGetProgram), 2) << "the restored state, not the earlier choice";
        EXPECT_FLOAT_EQ(e->getParameter(e.get(), 3), 0.125f);
    }
    {
        Instance instance;
        auto& e = instance.effect;
        chooseWhileTheBankIsBusy(instance, 2);
        EXPECT_EQ(e.text(vst2::effGetProgramName), "Preset 2");
        e.call(vst2::effSetProgramName, 0, 0, const_cast<char*>("Renamed"));
        EXPECT_EQ(e.text(vst2::effGetProgramNameIndexed, 2), "Renamed");
        EXPECT_EQ(e.text(vst2::effGetProgramNameIndexed, 0), "Preset 0");
    }
}

// A program the host chose while the bank was busy is switched to first, the state then overwrites
// what that switch changed: the host hears each restored value once, then a request for the
// display, and nothing of the switch (hosts that keep a copy of each value, as Ardour, catch it up
// only so). A refused state leaves the switch standing, and the switch is told.
TEST(VST2Dispatcher, AStateRestoredAfterAProgramChosenWhileTheBankWasBusyIsToldWhole)
{
    StereoBuffers buffers(64);
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "refused state" : "restored state");
        Instance instance;
        auto& e = instance.effect;
        e.start(48000.0f, 64);
        e.call(vst2::effSetProgram, 0, 2);
        e->setParameter(e.get(), 3, 0.125f);
        e->setParameter(e.get(), 4, 0.625f);
        std::vector<uint8_t> state = e.chunk();
        if (refused)
            state[0] ^= 0xFF;
        e.call(vst2::effSetProgram, 0, 0);
        for (const int32_t index : {3, 4, 5}) // edits of program 0, which program 1 undoes
            e->setParameter(e.get(), index, 0.875f);
        const size_t toldBefore = instance.host.callsOf(vst2::audioMasterAutomate).size();
        const size_t displayedBefore = instance.host.callsOf(vst2::audioMasterUpdateDisplay).size();
        chooseWhileTheBankIsBusy(instance, 1);
        EXPECT_EQ(e.setChunk(state), refused ? 0 : 1);
        e->processReplacing(e.get(), buffers.inputs(), buffers.outputs(), 64);
        e->processReplacing(e.get(), buffers.inputs(), buffers.outputs(), 64);
        const std::vector<vst2test::HostCall> told = instance.host.callsOf(vst2::audioMasterAutomate, toldBefore);
        EXPECT_EQ(instance.host.callsOf(vst2::audioMasterUpdateDisplay).size(), displayedBefore + 1);
        if (!refused) {
            expectEveryValueToldOnceAsItIs(instance, toldBefore);
            EXPECT_EQ(e.call(vst2::effGetProgram), 2);
            EXPECT_FLOAT_EQ(e->getParameter(e.get(), 3), 0.125f);
            EXPECT_FLOAT_EQ(e->getParameter(e.get(), 5), 0.25f);
            // Switches after the restore are told as ever: program 0 kept its edits.
            const size_t toldAfterRestore = toldBefore + told.size();
            e.call(vst2::effSetProgram, 0, 0);
            const auto later = instance.host.callsOf(vst2::audioMasterAutomate);
            ASSERT_EQ(later.size(), toldAfterRestore + 3);
            for (size_t i = toldAfterRestore; i < later.size(); ++i)
                EXPECT_FLOAT_EQ(later[i].opt, 0.875f) << later[i].index;
        } else {
            EXPECT_EQ(e.call(vst2::effGetProgram), 1);
            ASSERT_EQ(told.size(), 3u) << "the switch the refused state left standing";
            for (const vst2test::HostCall& call : told)
                EXPECT_FLOAT_EQ(call.opt, 0.25f) << call.index;
        }
    }
}

// A restored state tells the host each of its values once, with the state's value, and asks for the
// display once, also when a switch before the restore changed values and never told them (chosen
// while the bank was busy, switched to by the restore itself): none of that switch's values is told.
// A program change after it tells exactly the values it changed from that state, each once with its
// value now, and asks for the display once. A change to the restored program changes nothing and
// tells nothing. The same whether the program change is made at once or, the bank busy,
// by a process call or by a state call the host makes before it (which switches, then owes the tell
// to the process call only when its switch changed something).
TEST(VST2Dispatcher, AProgramChangeAfterARestoredStateTellsOnlyWhatItChanged)
{
    enum class Change { atOnce, whileBusy, whileBusyThenStateCall };
    StereoBuffers buffers(64);
    for (const bool untoldSwitchBefore : {false, true})
        for (const Change change : {Change::atOnce, Change::whileBusy, Change::whileBusyThenStateCall})
            for (const int32_t program : {0, 2}) {
                SCOPED_TRACE(std::string(untoldSwitchBefore ? "an untold switch before the restore" : "plain restore") +
                             (change == Change::whileBusy                ? ", program change while the bank is busy"
                              : change == Change::whileBusyThenStateCall ? ", program change while the bank is busy, "
                                                                           "switched by a state call"
                                                                         : "") +
                             (program == 2 ? ", to the restored program" : ""));
                Instance instance;
                auto& e = instance.effect;
                e.start(48000.0f, 64);
                e.call(vst2::effSetProgram, 0, 2);
                e->setParameter(e.get(), 3, 0.125f);
                e->setParameter(e.get(), 4, 0.625f);
                e->setParameter(e.get(), 5, 0.875f);
                const std::vector<uint8_t> state = e.chunk();
                e.call(vst2::effSetProgram, 0, 0);
                for (const int32_t index : {3, 5, 6}) // program 0's edits; 5 is the state's value too
                    e->setParameter(e.get(), index, 0.875f);
                e.call(vst2::effSetProgram, 0, 1); // program 0 keeps its edits
                if (untoldSwitchBefore) {
                    e.call(vst2::effSetProgram, 0, 0);
                    chooseWhileTheBankIsBusy(instance, 1); // switched to by the restore, never told
                }
                const size_t toldBeforeRestore = instance.host.callsOf(vst2::audioMasterAutomate).size();
                const size_t displayedBeforeRestore = instance.host.callsOf(vst2::audioMasterUpdateDisplay).size();
                ASSERT_EQ(e.setChunk(state), 1);
                expectEveryValueToldOnceAsItIs(instance, toldBeforeRestore);
                const size_t toldBefore = instance.host.callsOf(vst2::audioMasterAutomate).size();
                const size_t displayedBefore = instance.host.callsOf(vst2::audioMasterUpdateDisplay).size();
                EXPECT_EQ(displayedBefore, displayedBeforeRestore + 1) << "the display after the restore";
                const ParameterValues restored = valuesOf(e);
                EXPECT_FLOAT_EQ(restored[3], 0.125f);
                EXPECT_FLOAT_EQ(restored[4], 0.625f);
                EXPECT_FLOAT_EQ(restored[5], 0.875f);
                e->processReplacing(e.get(), buffers.inputs(), buffers.outputs(), 64);
                EXPECT_EQ(instance.host.callsOf(vst2::audioMasterAutomate).size(), toldBefore) << "the state told again";
                EXPECT_EQ(instance.host.callsOf(vst2::audioMasterUpdateDisplay).size(), displayedBefore)
                    << "the display asked for again";
    
                if (change == Change::atOnce)
                    e.call(vst2::effSetProgram, 0, program);
                else
                    chooseWhileTheBankIsBusy(instance, program);
                if (change == Change::whileBusyThenStateCall) {
                    EXPECT_EQ(e.chunk()[16], program) << "the state call's program";
                    EXPECT_EQ(instance.host.callsOf(vst2::audioMasterAutomate).size(), toldBefore)
                        << "told inside the host's call";
                }
                e->processReplacing(e.get(), buffers.inputs(), buffers.outputs(), 64);
                e->processReplacing(e.get(), buffers.inputs(), buffers.outputs(), 64);
    
                const std::array<int, parameterCount> timesTold =
                    expectEachChangeToldOnce(instance, toldBefore, restored);
                EXPECT_EQ(e.call(vst2::effGetProgram), program);
                EXPECT_EQ(instance.host.callsOf(vst2::audioMasterUpdateDisplay).size(),
                          displayedBefore + (program == 0 ? 1 : 0));
                if (program == 0) {
                    // What that means here: 3 and 6 back to program 0's edits, 4 to its default; 5 the same.
                    EXPECT_EQ(timesTold, (std::array<int, parameterCount>{0, 0, 0, 1, 1, 0, 1, 0}));
                    EXPECT_FLOAT_EQ(e->getParameter(e.get(), 4), 0.25f);
                }
            }
}

// Each switch tells the host each value it changed exactly once, and nothing else: a value once told
// is not told again by a later switch that leaves it as it is, whether the switch is made at once or,
// the bank being busy, by a process call.
TEST(VST2Dispatcher, EachSwitchTellsEachValueItChangedOnce)
{
    Instance instance;
    auto& e = instance.effect;
    e.start(48000.0f, 64);
    StereoBuffers buffers(64);
    for (int32_t round = 0; round < 24; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        if (round % 2 == 0) // an edit of the program the round leaves
            e->setParameter(e.get(), 3 + round % 5, 0.0625f * static_cast<float>(1 + round % 9));
        const ParameterValues before = valuesOf(e);
        const size_t toldBefore = instance.host.callsOf(vst2::audioMasterAutomate).size();
        const int32_t program = (round + 1) % 3;
        if (round % 3 == 1)
            chooseWhileTheBankIsBusy(instance, program);
        else
            e.call(vst2::effSetProgram, 0, program);
        e->processReplacing(e.get(), buffers.inputs(), buffers.outputs(), 64);
        e->processReplacing(e.get(), buffers.inputs(), buffers.outputs(), 64);
        expectEachChangeToldOnce(instance, toldBefore, before);
    }
}

TEST(VST2Dispatcher, ChunkGetSetAndARejectedChunkChangesNothing)
{
    Instance instance;
    auto& e = instance.effect;
    e.call(vst2::effSetProgram, 0, 1);
    e->setParameter(e.get(), 3, 0.125f);
    const std::vector<uint8_t> saved = e.chunk();
    ASSERT_EQ(saved.size(), 24u + 4u * parameterCount);
    EXPECT_EQ(std::vector<uint8_t>(saved.begin(), saved.begin() + 4), (std::vector<uint8_t>{0x0B, 0x20, 0xBA, 0x92}));

    // A second request releases the first chunk and gives the same bytes.
    EXPECT_EQ(e.chunk(), saved);

    e.call(vst2::effSetProgram, 0, 2);
    e->setParameter(e.get(), 3, 0.875f);
    EXPECT_EQ(e.setChunk(saved), 1);
    EXPECT_EQ(e.call(vst2::effGetProgram), 1);
    EXPECT_FLOAT_EQ(e->getParameter(e.get(), 3), 0.125f);

    e->setParameter(e.get(), 3, 0.5f);
    const std::vector<uint8_t> before = e.chunk();
    std::vector<uint8_t> badMagic = saved;
    badMagic[0] ^= 0xFF;
    std::vector<uint8_t> badPreset = saved;
    badPreset[16] = 3;
    std::vector<uint8_t> shortValues(saved.begin(), saved.end() - 4);
    for (const auto& bad : {badMagic, badPreset, shortValues, std::vector<uint8_t>(saved.begin(), saved.begin() + 3)})
        EXPECT_EQ(e.setChunk(bad), 0);
    EXPECT_EQ(e.call(vst2::effSetChunk, 0, -1, const_cast<uint8_t*>(saved.data())), 0);
    EXPECT_EQ(e.call(vst2::effSetChunk, 0, intptr_t{1} << 30, const_cast<uint8_t*>(saved.data())), 0);
    EXPECT_EQ(e.call(vst2::effSetChunk, 0, 552, nullptr), 0);
    EXPECT_EQ(e.call(vst2::effGetChunk, 0, 0, nullptr), 0);
    EXPECT_EQ(e.chunk(), before);
}

TEST(VST2Audio, ActivationResetsOnceAndProcessingAllocatesNothingMore)
{
    Instance instance;
    auto& e = instance.effect;
    e.start(48000.0f, 256);
    ASSERT_EQ(instance.client().resets.size(), 1u);
    EXPECT_EQ(instance.client().resets[0].sampleRate, 48000.0);
    EXPECT_EQ(instance.client().resets[0].maxFrames, 256);
    EXPECT_EQ(e->initialDelay, 2592);

    StereoBuffers buffers(256);
    instance.client().renders.reserve(64);
    instance.client().blocks.reserve(64);
    {
        testkit::AllocationTrap trap;
        e->processReplacing(e.get(), buffers.inputs(), buffers.outputs(), 256);
    }
    EXPECT_EQ(instance.client().resets.size(), 1u);

    // Off and on again: one reset, at the switch-on, not in the next block.
    e.call(vst2::effMainsChanged, 0, 0);
    e.call(vst2::effMainsChanged, 0, 1);
    EXPECT_EQ(instance.client().resets.size(), 2u);
    e->processReplacing(e.get(), buffers.inputs(), buffers.outputs(), 256);
    EXPECT_EQ(instance.client().resets.size(), 2u);

    // Repeating the set-up while processing changes nothing; a change is applied by the next block.
    e.call(vst2::effSetBlockSize, 0, 256);
    e.call(vst2::effSetSampleRate, 0, 0, nullptr, 48000.0f);
    e->processReplacing(e.get(), buffers.inputs(), buffers.outputs(), 256);
    EXPECT_EQ(instance.client().resets.size(), 2u);
    e.call(vst2::effSetBlockSize, 0, 64);
    e->processReplacing(e.get(), buffers.inputs(), buffers.outputs(), 64);
    ASSERT_EQ(instance.client().resets.size(), 3u);
    EXPECT_EQ(instance.client().resets[2].maxFrames, 64);
}

TEST(VST2Audio, ProcessWithoutActivationResetsFirst)
{
    Instance instance;
    StereoBuffers buffers(128);
    instance.effect->processReplacing(instance.effect.get(), buffers.inputs(), buffers.outputs(), 128);
    ASSERT_EQ(instance.client().resets.size(), 1u);
    EXPECT_EQ(instance.client().resets[0].sampleRate, 44100.0);
    EXPECT_EQ(instance.client().resets[0].maxFrames, 128);
    EXPECT_EQ(buffers.out[0][0], 0.25f);
}

TEST(VST2Audio, ARefusedRateGivesSilenceUntilAnAcceptedOne)
{
    Instance instance;
    auto& e = instance.effect;
    e.start(1000.0f, 128); // below what the client accepts
    StereoBuffers buffers(128, 0.5f, 7.0f);
    e->processReplacing(e.get(), buffers.inputs(), buffers.outputs(), 128);
    e->processReplacing(e.get(), buffers.inputs(), buffers.outputs(), 128);
    EXPECT_EQ(buffers.out[0][0], 0.0f);
    EXPECT_EQ(buffers.out[1][127], 0.0f);
    EXPECT_TRUE(instance.client().resets.empty());
    EXPECT_TRUE(instance.client().blocks.empty());

    e.call(vst2::effSetSampleRate, 0, 0, nullptr, 48000.0f); // while processing: the next block
    e->processReplacing(e.get(), buffers.inputs(), buffers.outputs(), 128);
    ASSERT_EQ(instance.client().resets.size(), 1u);
    EXPECT_EQ(buffers.out[0][0], 0.25f);
}

TEST(VST2Audio, ThreeProcessVariants)
{
    Instance instance;
    auto& e = instance.effect;
    e.start(44100.0f, 64);

    // Replacing, with a block longer than announced: processed in slices, nothing overflows.
    StereoBuffers single(300);
    for (size_t k = 0; k < 300; ++k)
        single.in[0][k] = static_cast<float>(k);
    e->processReplacing(e.get(), single.inputs(), single.outputs(), 300);
    for (size_t k = 0; k < 300; ++k)
        ASSERT_EQ(single.out[0][k], static_cast<float>(k) * 0.5f) << k;

    // In place: the host hands the same buffers as inputs and outputs.
    StereoBuffers inPlace(64, 0.5f);
    e->processReplacing(e.get(), inPlace.inputs(), inPlace.inputs(), 64);
    EXPECT_EQ(inPlace.in[0][63], 0.25f);

    // Double: the client sees the nearest float, the result is widened exactly.
    std::vector<double> din(64, 0.1), dout0(64, 9.0), dout1(64, 9.0);
    std::array<double*, 2> dins{din.data(), din.data()}, douts{dout0.data(), dout1.data()};
    e->processDoubleReplacing(e.get(), dins.data(), douts.data(), 64);
    EXPECT_EQ(instance.client().blocks.back().firstInput, 0.1f);
    EXPECT_EQ(dout0[10], static_cast<double>(0.1f * 0.5f));

    // Accumulating: added to what the host's outputs hold.
    StereoBuffers accumulate(64, 0.5f, 0.5f);
    e->process(e.get(), accumulate.inputs(), accumulate.outputs(), 64);
    EXPECT_EQ(accumulate.out[0][5], 0.75f);

    // Mono in, stereo out: legal 1/1, the second output is silent after every replacing call.
    vst2::VstSpeakerArrangementHead mono{0, 1}, stereo{1, 2};
    e.call(vst2::effMainsChanged, 0, 0);
    e.call(vst2::effSetSpeakerArrangement, 0, reinterpret_cast<intptr_t>(&mono), &stereo);
    e.call(vst2::effMainsChanged, 0, 1);
    StereoBuffers mono2(64, 0.5f, 7.0f);
    e->processReplacing(e.get(), mono2.inputs(), mono2.outputs(), 64);
    EXPECT_EQ(instance.client().resets.back().numInputs, 1);
    EXPECT_EQ(mono2.out[0][0], 0.25f);
    EXPECT_EQ(mono2.out[1][0], 0.0f);
    e->processDoubleReplacing(e.get(), dins.data(), douts.data(), 64);
    EXPECT_EQ(dout1[3], 0.0);

    // Missing channel arrays and zero or negative frame counts are survived.
    e->processReplacing(e.get(), nullptr, nullptr, 64);
    e->processReplacing(e.get(), single.inputs(), single.outputs(), 0);
    e->processReplacing(e.get(), single.inputs(), single.outputs(), -5);
}

TEST(VST2Audio, TimeInformationFromTheHost)
{
    Instance instance;
    auto& e = instance.effect;
    e.start(44100.0f, 512);
    StereoBuffers buffers(100);
    auto& blocks = instance.client().blocks;

    // No time from the host: tempo 120, not playing, position counting the frames.
    e->processReplacing(e.get(), buffers.inputs(), buffers.outputs(), 100);
    e->processReplacing(e.get(), buffers.inputs(), buffers.outputs(), 100);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[1].time.timeInSamples, 100);
    EXPECT_EQ(blocks[1].time.tempo, 120.0);
    EXPECT_FALSE(blocks[1].time.hostIsPlaying);

    instance.host.giveTime = true;
    instance.host.time = {};
    instance.host.time.samplePos = 99.6;
    instance.host.time.sampleRate = 44100;
    instance.host.time.tempo = 140;
    instance.host.time.flags = vst2::kVstTempoValid | vst2::kVstTransportPlaying;
    e->processReplacing(e.get(), buffers.inputs(), buffers.outputs(), 100);
    EXPECT_EQ(blocks.back().time.timeInSamples, 100);
    EXPECT_EQ(blocks.back().time.tempo, 140.0);
    EXPECT_TRUE(blocks.back().time.hostIsPlaying);

    // A tempo without its flag, a sample rate of 0 or a broken position: the defaults.
    instance.host.time.flags = vst2::kVstTransportPlaying;
    e->processReplacing(e.get(), buffers.inputs(), buffers.outputs(), 100);
    EXPECT_EQ(blocks.back().time.tempo, 120.0);
    instance.host.time.samplePos = NAN;
    e->processReplacing(e.get(), buffers.inputs(), buffers.outputs(), 100);
    EXPECT_EQ(blocks.back().time.timeInSamples, 400);
    instance.host.time.sampleRate = 0;
    instance.host.time.samplePos = 5;
    e->processReplacing(e.get(), buffers.inputs(), buffers.outputs(), 100);
    EXPECT_EQ(blocks.back().time.timeInSamples, 500);
    EXPECT_FALSE(blocks.back().time.hostIsPlaying);
}

TEST(VST2Audio, MidiFromTheHostReachesTheNextBlock)
{
    Instance instance;
    auto& e = instance.effect;
    e.start(44100.0f, 256);
    vst2test::EventList events(5);
    events.list()->events[1] = nullptr; // a hole in the list is skipped
    events.event(2).type = vst2::kVstSysExType;
    EXPECT_EQ(e.call(vst2::effProcessEvents, 0, 0, events.list()), 1);
    StereoBuffers buffers(64);
    e->processReplacing(e.get(), buffers.inputs(), buffers.outputs(), 64);
    EXPECT_EQ(instance.client().blocks.back().incomingMidi, 3u);

    vst2test::EventList empty(0);
    EXPECT_EQ(e.call(vst2::effProcessEvents, 0, 0, empty.list()), 1);
    EXPECT_EQ(e.call(vst2::effProcessEvents, 0, 0, nullptr), 0);
}

TEST(VST2Audio, FloodsOfEventsAndSetUpCallsNeverHang)
{
    Instance instance;
    auto& e = instance.effect;
    e.start(44100.0f, 256);
    StereoBuffers buffers(256);

    // More events than the hand-off holds: the surplus is dropped, the call returns.
    vst2test::EventList flood(10000);
    EXPECT_EQ(e.call(vst2::effProcessEvents, 0, 0, flood.list()), 1);
    EXPECT_EQ(e.call(vst2::effProcessEvents, 0, 0, flood.list()), 1);
    e->processReplacing(e.get(), buffers.inputs(), buffers.outputs(), 256);
    EXPECT_GT(instance.client().blocks.back().incomingMidi, 0u);
    EXPECT_LE(instance.client().blocks.back().incomingMidi, Vst2EventRing::capacity);
    // The ring was drained: new events arrive again.
    vst2test::EventList few(4);
    e.call(vst2::effProcessEvents, 0, 0, few.list());
    e->processReplacing(e.get(), buffers.inputs(), buffers.outputs(), 256);
    EXPECT_EQ(instance.client().blocks.back().incomingMidi, 4u);

    // 5000 set-up calls while not processing: coalesced, one reset at the switch-on.
    e.call(vst2::effMainsChanged, 0, 0);
    const size_t resets = instance.client().resets.size();
    for (int i = 0; i < 5000; ++i) {
        e.call(vst2::effSetSampleRate, 0, 0, nullptr, 44100.0f + static_cast<float>(i % 7));
        e.call(vst2::effSetBlockSize, 0, 64 + i % 5);
    }
    e.call(vst2::effMainsChanged, 0, 1);
    ASSERT_EQ(instance.client().resets.size(), resets + 1);
    EXPECT_EQ(instance.client().resets.back().sampleRate, 44100.0 + 4999 % 7);
    EXPECT_EQ(instance.client().resets.back().maxFrames, 64 + 4999 % 5);
}

TEST(VST2Audio, HostThreadsAndTheAudioThreadAtOnce)
{
    Instance instance;
    auto& e = instance.effect;
    e.start(44100.0f, 128);
    instance.client().renders.reserve(1 << 20);
    instance.client().blocks.reserve(1 << 20);
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread audio([&] {
        StereoBuffers buffers(128);
        while (!stop.load()) {
            e->processReplacing(e.get(), buffers.inputs(), buffers.outputs(), 128);
            blocks.fetch_add(1);
        }
    });
    vst2test::EventList events(64);
    for (int i = 0; i < 5000; ++i) {
        e.call(vst2::effSetSampleRate, 0, 0, nullptr, 48000.0f);
        e.call(vst2::effSetBlockSize, 0, 128);
        e.call(vst2::effProcessEvents, 0, 0, events.list());
        if (i % 1000 == 0) {
            e.call(vst2::effMainsChanged, 0, 0);
            e.call(vst2::effMainsChanged, 0, 1);
        }
    }
    // The audio thread keeps going throughout.
    const int seen = blocks.load();
    EXPECT_TRUE(testkit::pollUntil([&] { return blocks.load() >= seen + 10; })) << "the audio thread stopped";
    stop = true;
    audio.join();
}

TEST(VST2HostCommand, CallsIntoTheHost)
{
    Instance instance;
    IHostCommand& command = instance.adapter().hostCommand();
    command.hostEditBegin(5);
    command.hostAutomate(5, 0.75f);
    command.hostEditEnd(5);
    ASSERT_EQ(instance.host.callsOf(vst2::audioMasterAutomate).size(), 1u);
    EXPECT_EQ(instance.host.callsOf(vst2::audioMasterAutomate)[0].index, 5);
    EXPECT_EQ(instance.host.callsOf(vst2::audioMasterAutomate)[0].opt, 0.75f);
    EXPECT_EQ(instance.host.callsOf(vst2::audioMasterBeginEdit)[0].index, 5);
    EXPECT_EQ(instance.host.callsOf(vst2::audioMasterEndEdit)[0].index, 5);

    // Resizing: asked when the host can size windows, or when it is Live whatever it answers.
    instance.host.productString = "Some DAW";
    EXPECT_TRUE(command.hostResizeRequest(800, 600));
    ASSERT_EQ(instance.host.callsOf(vst2::audioMasterSizeWindow).size(), 1u);
    EXPECT_EQ(instance.host.callsOf(vst2::audioMasterSizeWindow)[0].index, 800);
    EXPECT_EQ(instance.host.callsOf(vst2::audioMasterSizeWindow)[0].value, 600);
    instance.host.canSizeWindow = -1;
    EXPECT_FALSE(command.hostResizeRequest(800, 600));
    EXPECT_EQ(instance.host.callsOf(vst2::audioMasterSizeWindow).size(), 1u);
    instance.host.productString = "Ableton LIVE";
    instance.host.canSizeWindow = 0;
    EXPECT_TRUE(command.hostResizeRequest(800, 600));
    EXPECT_EQ(command.hostApplicationKind(), HostKind::live);

    instance.host.productAnswer = 0;
    EXPECT_EQ(command.hostApplicationKind(), HostKind::unknown);
    // A product string without its zero is read no further than the buffer.
    instance.host.productAnswer = 1;
    instance.host.productWithoutTerminator = true;
    EXPECT_EQ(command.hostApplicationKind(), hostKindFromName(std::string(64, 'a').c_str()));
}

TEST(VST2Dispatcher, EditorOpcodes)
{
    Instance instance;
    auto& e = instance.effect;
    vst2::ERect* rect = nullptr;
    ASSERT_EQ(e.call(vst2::effEditGetRect, 0, 0, &rect), 1);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->right, 800);
    EXPECT_EQ(rect->bottom, 600);
    EXPECT_EQ(e.call(vst2::effEditGetRect, 0, 0, nullptr), 0);
    // The test editor's window system refuses to open a window: not reported as success.
    EXPECT_EQ(e.call(vst2::effEditOpen, 0, 0, nullptr), 0);
    EXPECT_EQ(e.call(vst2::effEditClose), 1);

    Instance withoutEditor(false);
    EXPECT_EQ(withoutEditor.effect.call(vst2::effEditGetRect, 0, 0, &rect), 0);
    EXPECT_EQ(withoutEditor.effect.call(vst2::effEditOpen), 0);
    EXPECT_EQ(withoutEditor.client().editor(), nullptr);
}
