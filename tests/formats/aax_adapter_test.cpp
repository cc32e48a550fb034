// The AAX adapter linked in, with a test client whose editor records what it is asked, driven by
// the fake ACF host through the same tables a host uses.
#include "client/parameter_kinds.h"
#include "formats/aax/aax_client.h"
#include "formats/aax/aax_entry.h"
#include "formats/aax/acf_unknown.h"
#include "tests/formats/aax_fake_host.h"
#include "tests/formats/lv2_test_client.h"
#include "tests/testkit/allocation_trap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace {

// What makeAaxPluginClient builds for the adapter's tests.
std::function<std::unique_ptr<norix::Client>()>& clientFactory()
{
    // A function-local static, empty until a test assigns it. TearDown clears it, so a replaced
    // client never reaches the next test.
    static std::function<std::unique_ptr<norix::Client>()> factory;
    return factory;
}

} // namespace

// The adapter calls this to build its client. It takes whatever clientFactory holds and falls back
// to the LV2 test client when the factory is empty.
std::unique_ptr<norix::Client> norix::makeAaxPluginClient()
{
    if (clientFactory())
        return clientFactory()();
    return makeClient<lv2test::Lv2TestClient>();
}

namespace {

using namespace aaxtest;
using lv2test::Lv2TestClient;

// The process procedure as the host declares it (the end of the range typed as a plain pointer).
acf::ProcessProcedure pluginProcess()
{
    // FakeInstance then calls the adapter's procedure as a host would, through a pointer of the
    // declared procedure type.
    return reinterpret_cast<acf::ProcessProcedure>(&norix::aaxProcessProcedure);
}

class AAXAdapter : public ::testing::Test {
protected:
    // A snapshot, so that each test is judged by the objects it leaves alive and not by an
    // absolute count.
    void SetUp() override { liveBefore = norix::liveObjectCount(); }
    void TearDown() override
    {
        // Cleared before the checks, so a failing expectation cannot leave a test's factory
        // installed.
        clientFactory() = nullptr;
        // Every test must release every adapter object it created, balance each reference it took,
        // and make no call the fake host did not expect.
        EXPECT_EQ(norix::liveObjectCount(), liveBefore);
        EXPECT_EQ(host.unbalancedReferences(), std::vector<std::string>{});
        EXPECT_EQ(host.unexpectedCalls, std::vector<std::string>{});
    }

    // The instance's client, as the editor object reaches it.
    static Lv2TestClient& clientOf(const FakeInstance& instance)
    {
        // Table entry 50 hands back the instance's norix::Client pointer. The cast holds only
        // because every client built here is an Lv2TestClient or derives from it, as NamedClient
        // does.
        return static_cast<Lv2TestClient&>(*instance.call<norix::Client*>(50));
    }

    FakeHost host;
    int32_t liveBefore = 0;
};

// Calls an entry that writes text for an id into a host string object, ignores its result, and
// returns the text.
std::string hostText(const FakeInstance& instance, size_t entry, const char* id)
{
    HostString text;
    instance.call<Result>(entry, id, text.object());
    return text.text();
}

TEST_F(AAXAdapter, AllInterfacesShareOneCountAndOneUnknown)
{
    // Creating the object raises the live count by one. The first retain returns 1, so creation
    // itself holds no reference.
    void* parameters = norix::aaxCreateParameters();
    ASSERT_NE(parameters, nullptr);
    EXPECT_EQ(norix::liveObjectCount(), liveBefore + 1);
    EXPECT_EQ(acf::callEntry<uint32_t>(parameters, acf::retainEntry), 1u);
    void* versions[3] = {};
    const acfIID ids[] = {uid::IAAXEffectParametersV1, uid::IAAXEffectParametersV2, uid::IAAXEffectParametersV3};
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(acf::callEntry<Result>(parameters, acf::findInterfaceEntry, &ids[i], &versions[i]), 0);
    // All three parameter versions return one and the same pointer, and both routes to IACFUnknown
    // agree.
    EXPECT_TRUE(versions[0] == versions[1] && versions[1] == versions[2]);
    void* unknownA = nullptr;
    void* unknownB = nullptr;
    ASSERT_EQ(acf::callEntry<Result>(versions[0], acf::findInterfaceEntry, &uid::IACFUnknown, &unknownA), 0);
    ASSERT_EQ(acf::callEntry<Result>(parameters, acf::findInterfaceEntry, &uid::IACFUnknown, &unknownB), 0);
    EXPECT_EQ(unknownA, unknownB);
    // Set to a non-null value beforehand, so that the refusal clearing it can be seen.
    void* none = &unknownA;
    EXPECT_EQ(acf::callEntry<Result>(parameters, acf::findInterfaceEntry, &uid::IAAXEffectGUIV1, &none),
              static_cast<Result>(0x80000004));
    EXPECT_EQ(none, nullptr);
    // 1 + three versions + two unknowns; the unknown's release counts the same.
    EXPECT_EQ(acf::callEntry<uint32_t>(unknownA, acf::releaseEntry), 5u);
    for (void* interface : {unknownB, versions[0], versions[1], versions[2]})
        acf::callEntry<uint32_t>(interface, acf::releaseEntry);
    // After four more releases the count is back at 1 and the object is still alive. The final
    // release returns 0, and TearDown's live count confirms it was freed.
    EXPECT_EQ(norix::liveObjectCount(), liveBefore + 1);
    EXPECT_EQ(acf::callEntry<uint32_t>(parameters, acf::releaseEntry), 0u);
}

TEST_F(AAXAdapter, ParameterIdentifiersAndBypass)
{
    FakeInstance instance(host, &norix::aaxCreateParameters, pluginProcess());
    HostString text;
    // By index, 0 is the bypass and 1 has the id "0": the client's parameters follow the bypass,
    // each with its client index as its id. The valid indices are therefore 0 to count, and count
    // + 1 is refused.
    EXPECT_EQ(instance.call<Result>(18, 0, text.object()), 0);
    EXPECT_EQ(text.text(), "MasterBypassID");
    EXPECT_EQ(instance.call<Result>(18, 1, text.object()), 0);
    EXPECT_EQ(text.text(), "0");
    const int32_t count = clientOf(instance).parameterCount();
    EXPECT_EQ(instance.call<Result>(18, count + 1, text.object()), -20010);

    struct IdCase {
        const char* id;
        Result result;
        int32_t index;
    };
    // Looking up an index by id: a leading space is accepted (" 2" gives 3), while trailing junk,
    // a sign, an empty text, a number too long for the type, and "7" on this client are all
    // refused.
    for (const IdCase& c : {IdCase{"0", 0, 1}, IdCase{"MasterBypassID", 0, 0}, IdCase{" 2", 0, 3},
                            IdCase{"2a", -20001, 0}, IdCase{"-1", -20001, 0}, IdCase{"", -20001, 0},
                            IdCase{"99999999999999999999", -20001, 0}, IdCase{"7", -20001, 0}}) {
        int32_t index = 0;
        EXPECT_EQ(instance.call<Result>(17, c.id, &index), c.result) << c.id;
        // The index is only compared on success; what a refusal leaves there is not checked.
        if (c.result == 0) {
            EXPECT_EQ(index, c.index) << c.id;
        }
    }
    int32_t steps = 0;
    // Step counts per id, the bypass having two.
    for (auto [id, expected] : {std::pair{"0", 2}, std::pair{"1", 6}, std::pair{"3", 2048}, std::pair{"MasterBypassID", 2}}) {
        EXPECT_EQ(instance.call<Result>(9, id, &steps), 0);
        EXPECT_EQ(steps, expected) << id;
    }
    uint8_t allowed = 0;
    // Entry 8 refuses the bypass id with -20001.
    EXPECT_EQ(instance.call<Result>(8, "MasterBypassID", &allowed), -20001);
    // Parameter objects are not shared: the host's pointer comes back null, not as it was.
    void* parameterObject = &allowed;
    EXPECT_EQ(instance.invoke(&AAX_IACFEffectParametersTable::GetParameter, "0", &parameterObject), -20001);
    EXPECT_EQ(parameterObject, nullptr);
    EXPECT_EQ(hostText(instance, 10, "MasterBypassID"), "Master Bypass");
    EXPECT_EQ(hostText(instance, 10, "1"), "Mode");

    // The bypass's texts and values.
    double value = -1;
    // Only the exact lowercase "on" reads as 1. A different case or a trailing space reads as 0
    // without an error.
    for (auto [input, expected] : {std::pair{"on", 1.0}, std::pair{"On", 0.0}, std::pair{"on ", 0.0}, std::pair{"off", 0.0}}) {
        HostString typed(input);
        EXPECT_EQ(instance.call<Result>(20, "MasterBypassID", &value, typed.object()), 0);
        EXPECT_EQ(value, expected) << input;
    }
    // Normalized values of 0.5 and above show "on", and lower ones "off". The 8 passed is the size
    // allowed for the text.
    for (auto [normalized, expected] : {std::pair{0.5, "on"}, std::pair{1.0, "on"}, std::pair{0.49, "off"}}) {
        EXPECT_EQ(instance.call<Result>(21, "MasterBypassID", normalized, text.object(), 8), 0);
        EXPECT_EQ(text.text(), expected);
    }
    // Stepped values snap to 0 or 1: a step of 0.5 leaves the bypass on, and a step of -0.6 from
    // on (1.0 − 0.6 = 0.4) turns it off.
    EXPECT_EQ(instance.call<Result>(25, "MasterBypassID", 0.5), 0);
    EXPECT_EQ(instance.value("MasterBypassID"), 1.0);
    EXPECT_EQ(instance.call<Result>(25, "MasterBypassID", -0.6), 0);
    EXPECT_EQ(instance.value("MasterBypassID"), 0.0);

    HostString garbage("not a number");
    // Text that does not parse as a number is refused with -20002.
    EXPECT_EQ(instance.call<Result>(20, "3", &value, garbage.object()), -20002);
    int32_t changes = -1;
    // Entry 39 reports a change counter, which storing one value raises by exactly one.
    instance.call<Result>(39, &changes);
    EXPECT_EQ(instance.setValue("3", 0.75), 0);
    int32_t after = -1;
    instance.call<Result>(39, &after);
    EXPECT_EQ(after, changes + 1);

    // The host saw one automation registration per client parameter, the first of them reading
    // "register 0".
    EXPECT_EQ(host.automation.front(), "register 0");
    EXPECT_EQ(host.automation.size(), static_cast<size_t>(count));
}

TEST_F(AAXAdapter, ValuesAndStepsThatAreNoNumberAreRefused)
{
    FakeInstance instance(host, &norix::aaxCreateParameters, pluginProcess());
    // Values away from their defaults are stored first, so "unchanged" below cannot pass by
    // coincidence.
    ASSERT_EQ(instance.setValue("3", 0.75), 0);
    ASSERT_EQ(instance.setValue("MasterBypassID", 1.0), 0);
    int32_t changes = -1;
    instance.call<Result>(39, &changes);
    // Entries 24 and 29 set a value, 25 and 30 step it.
    for (size_t entry : {24u, 29u, 25u, 30u}) {
        for (const char* id : {"3", "0", "MasterBypassID"}) {
            const double before = instance.value(id);
            // NaN and both infinities are refused with -20043 by every entry and for every kind of
            // id, the bypass included.
            for (double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
                EXPECT_EQ(instance.call<Result>(entry, id, bad), -20043) << "entry " << entry << " " << id << " " << bad;
                EXPECT_EQ(instance.value(id), before) << "entry " << entry << " " << id << " " << bad;
            }
        }
    }
    int32_t after = -1;
    instance.call<Result>(39, &after);
    // The change counter also shows that no refused call stored anything in passing.
    EXPECT_EQ(after, changes) << "nothing was stored";
    EXPECT_EQ(instance.call<Result>(24, "3", 0.5), 0);
    EXPECT_EQ(instance.call<Result>(25, "3", 0.25), 0);
    // Finite values still work, and a step adds to the current value: 0.5 + 0.25 = 0.75.
    EXPECT_EQ(instance.value("3"), 0.75);
}

TEST_F(AAXAdapter, ResetsOutsideRenderingAndRendersWithoutAllocating)
{
    FakeInstance instance(host, &norix::aaxCreateParameters, pluginProcess());
    Lv2TestClient& client = clientOf(instance);
    // Exactly one reset, carrying the host's 48000 Hz and two inputs, and one latency report of
    // 2592.
    ASSERT_EQ(client.resets.size(), 1u) << "reset by initializeEffect, where the host announces its set-up";
    EXPECT_EQ(client.resets[0].sampleRate, 48000.0);
    EXPECT_EQ(client.resets[0].numInputs, 2);
    EXPECT_EQ(host.latencyReports, std::vector<int32_t>{2592});

    // Reserved so that the test client's own render log does not allocate inside the trap.
    client.renders.reserve(64);
    AudioBuffers input(2, 3000, 0.25f), output(2, 3000);
    {
        testkit::AllocationTrap trap;
        instance.render(input.channels(), output.channels(), 3000);
        instance.render(input.channels(), output.channels(), 700);
    }
    EXPECT_EQ(client.resets.size(), 1u) << "nothing new to prepare for";
    // 3000 frames need at least 3 slices of at most 1024, and 700 need at least one more, so at
    // least 4 renders.
    ASSERT_GE(client.renders.size(), 4u) << "3000 frames rendered in slices of at most 1024 (512-frame chunks)";
    EXPECT_EQ(client.renders[0].timeInSamples, host.position);

    // The host changes the rate without telling: the audio callback resets, and the latency goes to
    // the host at its next wake-up, never from the audio callback.
    host.sampleRate = 96000.0f;
    instance.render(input.channels(), output.channels(), 256);
    EXPECT_EQ(client.resets.size(), 2u);
    EXPECT_EQ(host.latencyReports.size(), 1u);
    EXPECT_EQ(instance.invoke(&AAX_IACFEffectParametersTable::TimerWakeup), 0);
    EXPECT_EQ(instance.invoke(&AAX_IACFEffectParametersTable::TimerWakeup), 0);
    // 5184 is twice 2592 at the doubled rate. The second wakeup adds nothing, so the report is
    // sent only once.
    EXPECT_EQ(host.latencyReports, (std::vector<int32_t>{2592, 5184})) << "once";
    // Channels alone: a reset without a new latency report.
    host.inputStem = host.outputStem = 0x00000001;
    instance.render(input.channels(), output.channels(), 256);
    EXPECT_EQ(client.resets.size(), 3u);
    EXPECT_EQ(client.resets.back().numInputs, 1);
    EXPECT_EQ(host.latencyReports.size(), 2u);
}

TEST_F(AAXAdapter, MoreChannelsThanPreparedNeverOverrun)
{
    FakeInstance instance(host, &norix::aaxCreateParameters, pluginProcess());
    // Outputs are prefilled with 3.0, so any sample the adapter never writes would show.
    host.inputStem = host.outputStem = 0x00040004; // four channels; the client has two at most
    AudioBuffers input(4, 2000, 0.5f), output(4, 2000, 3.0f);
    ASSERT_EQ(instance.setValue("MasterBypassID", 1.0), 0);
    for (int call = 0; call < 2; ++call) // 4000 frames: the bypassed input is heard after the latency
        instance.render(input.channels(), output.channels(), 2000);
    // With the 2592-frame latency at 48 kHz, the input appears at frame 592 of the second
    // 2000-frame call, and frame 591 is still silent.
    const auto heardFrom = static_cast<size_t>(host.latencyReports.back() - 2000); // in the second call
    EXPECT_EQ(output.data[0][heardFrom - 1], 0.0f);
    EXPECT_EQ(output.data[0][heardFrom], 0.5f) << "the input, delayed by the latency";
    EXPECT_EQ(output.data[1].back(), 0.5f);
    // The extra channels must be overwritten with silence, not left at the prefilled 3.0.
    EXPECT_EQ(output.data[2], std::vector<float>(2000, 0.0f)) << "channels beyond the plug-in's get silence";
    EXPECT_EQ(output.data[3], std::vector<float>(2000, 0.0f));
}

TEST_F(AAXAdapter, WhenTheHostCannotTellItsSetUpItsBuffersAreLeftAlone)
{
    FakeInstance instance(host, &norix::aaxCreateParameters, pluginProcess());
    AudioBuffers input(2, 64, 0.5f), output(2, 64, 9.0f);
    // This render prepares for two outputs, so a later render that trusted that count would touch
    // a second array that is not there.
    instance.render(input.channels(), output.channels(), 64); // prepared for two outputs
    // The host now runs a mono context, in arrays of exactly one channel, and its controller cannot
    // report the stem formats: nothing past those arrays is read or written, nor anything in them.
    AudioBuffers monoIn(1, 64, 0.5f), monoOut(1, 64, 9.0f);
    host.inputStem = host.outputStem = 0x00000001;
    host.stemsFail = true;
    instance.render(monoIn.channels(), monoOut.channels(), 64);
    // Prefilled with 9.0: the buffer still holding all 9.0 shows nothing was written.
    EXPECT_EQ(monoOut.data[0], std::vector<float>(64, 9.0f));
    host.stemsFail = false;
    host.sampleRate = std::numeric_limits<float>::quiet_NaN();
    instance.render(monoIn.channels(), monoOut.channels(), 64);
    EXPECT_EQ(monoOut.data[0], std::vector<float>(64, 9.0f)) << "a rate that is not a rate renders nothing";
    host.sampleRate = 48000.0f;
    instance.render(monoIn.channels(), monoOut.channels(), 64);
    // Once stems and rate are valid again, the same mono arrays are rendered.
    EXPECT_NE(monoOut.data[0], std::vector<float>(64, 9.0f)) << "told again: rendered";
}

TEST_F(AAXAdapter, HostGivenSizesAreChecked)
{
    FakeInstance instance(host, &norix::aaxCreateParameters, pluginProcess());
    std::array<uint8_t, 8> field{};
    // The eight zero bytes are there so that any partial write into them would show.
    EXPECT_EQ(instance.call<Result>(32, 7, field.data(), uint32_t{4}), -20004);
    EXPECT_EQ(field, (std::array<uint8_t, 8>{})) << "no room for the address: nothing written";

    int32_t size = 0;
    ASSERT_EQ(instance.call<Result>(35, norix::AAXClient::chunkId, &size), 0);
    // Filled with 0xEE, so any write into the header or the data is detectable.
    std::vector<uint8_t> storage(acf::chunkHeaderSize + static_cast<size_t>(size), 0xEE);
    auto* record = reinterpret_cast<acf::ChunkRecord*>(storage.data());
    // The host fills in the data size it allocated: one that says less (or was never filled in)
    // leaves no room for the state, and nothing is written.
    for (int32_t filledIn : {size - 1, 0, -1}) {
        record->fSize = filledIn;
        // Refused with -20007 for every size short of the required one, leaving both the data and
        // the header's version untouched.
        EXPECT_EQ(instance.call<Result>(36, norix::AAXClient::chunkId, record), -20007) << filledIn;
        EXPECT_EQ(storage[acf::chunkHeaderSize], 0xEE) << filledIn;
        EXPECT_EQ(record->fVersion, static_cast<int32_t>(0xEEEEEEEE)) << filledIn;
    }
    record->fSize = -5;
    EXPECT_EQ(instance.call<Result>(37, norix::AAXClient::chunkId, record), -20007);
    int32_t chunkId = -1;
    // Index 1 is refused with -20006, and the output is set to 0.
    EXPECT_EQ(instance.call<Result>(34, 1, &chunkId), -20006);
    EXPECT_EQ(chunkId, 0);
    // An unknown chunk id is refused with -20007, and the size is set to 0.
    EXPECT_EQ(instance.call<Result>(35, uint32_t{1234}, &size), -20007);
    EXPECT_EQ(size, 0);
}

TEST_F(AAXAdapter, EditorIsCreatedOnceAndOpenedTwiceAndLoansEndWithTheView)
{
    FakeInstance instance(host, &norix::aaxCreateParameters, pluginProcess());
    Lv2TestClient& client = clientOf(instance);
    // The instance's private field starts with the AAXClient pointer; its first pointer-sized
    // bytes are read directly.
    auto* aaxClient = static_cast<norix::AAXClient*>(*reinterpret_cast<void* const*>(instance.privateField().data()));
    void* gui = norix::aaxCreateGui();
    // Retained, so the reference count is balanced by the final release.
    acf::callEntry<uint32_t>(gui, acf::retainEntry);
    ASSERT_EQ(acf::callEntry<Result>(gui, 3, host.controllerUnknown()), 0);

    for (int open = 0; open < 2; ++open) {
        // Attaching a view container opens the editor at 900 × 520. While a container is linked,
        // resize requests reach the host.
        ASSERT_EQ(acf::callEntry<Result>(gui, 6, host.viewContainerUnknown()), 0);
        acf::Point size{};
        EXPECT_EQ(acf::callEntry<Result>(gui, 7, &size), 0);
        EXPECT_EQ(size.vert, 520.0f);
        EXPECT_EQ(size.horz, 900.0f);
        EXPECT_TRUE(client.requestEditorResize(640, 480));
        EXPECT_EQ(host.sizeRequests.back().vert, 480.0f);
        EXPECT_NE(aaxClient->linkedViewContainer(), nullptr);
        // Detaching with a null container unlinks it, after which a resize is refused.
        ASSERT_EQ(acf::callEntry<Result>(gui, 6, static_cast<void*>(nullptr)), 0);
        EXPECT_EQ(aaxClient->linkedViewContainer(), nullptr);
        EXPECT_FALSE(client.requestEditorResize(640, 480)) << "no view: nobody to ask";
    }
    // Opened twice, but the editor was created only once: the log shows two open and close pairs.
    EXPECT_EQ(client.editorsCreated, 1);
    EXPECT_EQ(client.editorLog, (std::vector<std::string>{"open 20816 backend 0 client", "close",
                                                          "open 20816 backend 0 client", "close"}));

    // A parent that is not an HWND is never taken for one: no window, and the host is told so.
    EXPECT_EQ(acf::callEntry<Result>(gui, 6, host.foreignViewContainerUnknown()), -20009);
    // The refused parent left no entry in the log, so no editor was opened for it.
    EXPECT_EQ(client.editorLog.size(), 4u);
    EXPECT_EQ(aaxClient->linkedViewContainer(), nullptr);

    // The host refuses a resize, or has no container: neither counts as accepted.
    ASSERT_EQ(acf::callEntry<Result>(gui, 6, host.viewContainerUnknown()), 0);
    // The host refuses the resize with -1, and the client reports it as not accepted.
    host.sizeRequestResult = -1;
    EXPECT_FALSE(client.requestEditorResize(500, 400));
    // A container holding nothing to embed in is refused with -20009, and the earlier link is not
    // kept either.
    EXPECT_EQ(acf::callEntry<Result>(gui, 6, host.emptyViewContainerUnknown()), -20009) << "nothing to embed in";
    EXPECT_FALSE(client.requestEditorResize(500, 400));

    // Dropped with the view still open: the instance no longer holds the container.
    acf::callEntry<Result>(gui, 4);
    EXPECT_EQ(acf::callEntry<uint32_t>(gui, acf::releaseEntry), 0u);
    EXPECT_EQ(aaxClient->linkedViewContainer(), nullptr);
    EXPECT_EQ(client.editorLog.back(), "close");
}

TEST_F(AAXAdapter, GuiWithoutItsInstanceRefusesToOpen)
{
    void* gui = norix::aaxCreateGui();
    acf::callEntry<uint32_t>(gui, acf::retainEntry);
    // Without a controller, both initialising and attaching are refused with -20011.
    EXPECT_EQ(acf::callEntry<Result>(gui, 3, static_cast<void*>(nullptr)), -20011);
    EXPECT_EQ(acf::callEntry<Result>(gui, 6, host.viewContainerUnknown()), -20011) << "no instance behind it";
    acf::Point size{-1, -1};
    // Asking for the size succeeds but leaves the caller's -1 values as they were.
    EXPECT_EQ(acf::callEntry<Result>(gui, 7, &size), 0);
    EXPECT_EQ(size.vert, -1);
    void* none = &size;
    // An unsupported interface is refused with 0x80000004 and the out pointer is cleared, as on
    // the parameters object.
    EXPECT_EQ(acf::callEntry<Result>(gui, 0, &uid::IAAXControllerV1, &none), static_cast<Result>(0x80000004));
    EXPECT_EQ(none, nullptr);
    // Returning 0 means the object is freed, which TearDown's live count then confirms.
    EXPECT_EQ(acf::callEntry<uint32_t>(gui, acf::releaseEntry), 0u);
}

TEST_F(AAXAdapter, FailedDescriptionKeepsTheFailureItWas)
{
    // The fake host fails with -20004, and the describe call must return that same code.
    host.descriptionResult = -20004;
    norix::AAX_VCollection collection(host.hostUnknown());
    EXPECT_EQ(norix::aaxDescribeEffect(collection), -20004) << "not the OR of many failures";
    EXPECT_EQ(host.recording.registeredEffectId, "") << "nothing registered after a failure";
    EXPECT_EQ(host.recording.vendor, "") << "vendor still given (its result ignored)";
}

TEST_F(AAXAdapter, LongNamesAreAlsoGivenCut)
{
    struct NamedClient : Lv2TestClient {
        void describePlugin(norix::PluginDescription& description) override
        {
            Lv2TestClient::describePlugin(description);
            // The name is exactly 40 bytes, longer than both shortened forms.
            description.pluginName = "A plug-in name of forty bytes in length!";
        }
    };
    clientFactory() = [] { return norix::makeClient<NamedClient>(); };
    {
        // The collection is kept in its own scope, so it is gone before the recording is read.
        norix::AAX_VCollection collection(host.hostUnknown());
        EXPECT_EQ(norix::aaxDescribeEffect(collection), 0);
    }
    const std::string name = "A plug-in name of forty bytes in length!";
    ASSERT_EQ(host.recording.effects.size(), 1u);
    // Effect names are given in full and cut to 31 bytes, and product names in full and cut to 16
    // bytes.
    EXPECT_EQ(host.recording.effects[0]->effectNames, (std::vector<std::string>{name, name.substr(0, 31)}));
    EXPECT_EQ(host.recording.productNames, (std::vector<std::string>{name, name.substr(0, 16)}));
    EXPECT_EQ(norix::stemFormatOf(9), 0xFF9C0000u);
}

} // namespace
