// Program switches from two host threads at once: a host that switches again from another thread
// while the plug-in is telling it of the first switch (inside audioMasterAutomate) must still hear
// every value that changed, and end with the values the plug-in really holds; a program chosen on
// one thread while a switch on another holds the bank is not forgotten; a state restored after a
// program chosen while another thread held the bank is told to the host, each value once with the
// state's value, and nothing of that switch, not even by an audio block that runs while the state is
// loading; a state restored on another thread while a switch is telling the host is told the same
// way, whatever point of the tell it comes at (the tell paused there through the adapter's test
// seam), and no value the switch read before it is told after it; a second tell that claims a value
// the first has seen marked is the only one to tell it; and a tell that finds the bank busy is
// finished later, each value once, even when a tell from before a restore finds the bank busy after it.
#include "client/parameter.h"
#include "formats/vst2/vst2_client.h"
#include "formats/vst2/vst2_entry.h"
#include "platform/module.h"
#include "tests/formats/vst2_test_client.h"
#include "tests/formats/vst2_test_host.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <functional>
#include <map>
#include <thread>
#include <vector>

using vst2test::EffectHandle;
using vst2test::HostCall;
using vst2test::TestHost;

namespace {

// Inside the first audioMasterAutomate it hears, the host switches programs from a thread of its
// own and waits for that call to return: the plug-in is then between telling one value of its
// switch and the next.
void switchAgainInsideTheFirstAutomate(TestHost& host, EffectHandle& e, std::function<void()> secondSwitch)
{
    std::atomic<bool> switched{false};
    host.onCall = [&](const HostCall& call) {
        if (call.opcode != vst2::audioMasterAutomate || switched.exchange(true))
            return;
        std::thread(secondSwitch).join();
    };
    e.call(vst2::effSetProgram, 0, 1);
    host.onCall = nullptr;
    ASSERT_TRUE(switched.load()) << "the first switch told nothing";
}

// The last value the host heard for each parameter it was told of.
std::map<int32_t, float> heard(TestHost& host)
{
    std::map<int32_t, float> values;
    for (const HostCall& call : host.callsOf(vst2::audioMasterAutomate))
        values[call.index] = call.opt;
    return values;
}

// A restored state as the host hears it since the `from`th call: each value once, as it is now.
void expectEveryValueToldOnceAsItIs(TestHost& host, EffectHandle& e, size_t from)
{
    std::map<int32_t, int> times;
    for (const HostCall& call : host.callsOf(vst2::audioMasterAutomate, from)) {
        ++times[call.index];
        EXPECT_EQ(call.opt, e->getParameter(e.get(), call.index)) << "parameter " << call.index;
    }
    std::map<int32_t, int> once;
    for (int32_t i = 0; i < e->numParams; ++i)
        once[i] = 1;
    EXPECT_EQ(times, once);
}

// The recording host and an effect started at 48 kHz in 64-frame blocks, with a stereo block that
// process() runs in place.
struct RunningEffect {
    static constexpr int32_t frames = 64;
    TestHost host;
    EffectHandle e{norix::createVst2Effect(vst2test::makeVst2TestClient, TestHost::callback, true)};
    std::vector<float> left = std::vector<float>(frames, 0.5f), right = std::vector<float>(frames, 0.5f);
    std::array<float*, 2> channels{left.data(), right.data()};

    RunningEffect()
    {
        if (e.get())
            e.start(48000.0f, frames);
    }
    void process() { e->processReplacing(e.get(), channels.data(), channels.data(), frames); }
    norix::Client& client() { return norix::VST2Client::fromEffect(e.get())->client(); }
};

} // namespace

TEST(VST2Threads, ASecondSwitchInsideTheFirstsAutomationLosesNoChangedValue)
{
    TestHost host;
    EffectHandle e(norix::createVst2Effect(vst2test::makeVst2TestClient, TestHost::callback, true));
    ASSERT_NE(e.get(), nullptr);
    // Edits of program 0; program 1 holds the defaults (0.25 and 0.5).
    e->setParameter(e.get(), 3, 0.9f);
    e->setParameter(e.get(), 7, 0.8f);
    switchAgainInsideTheFirstAutomate(host, e, [&] { e.call(vst2::effSetProgram, 0, 1); });
    const std::map<int32_t, float> told = heard(host);
    EXPECT_EQ(told, (std::map<int32_t, float>{{3, 0.25f}, {7, 0.5f}}));
    EXPECT_EQ(e.call(vst2::effGetProgram), 1);
}

namespace {

// Runs an action once, from inside the first value change it hears of that meets its condition.
class OnFirstChange : public norix::IParameterListener {
public:
    std::function<bool(norix::Parameter&)> when = [](norix::Parameter&) { return true; };
    std::function<void()> action;
    void parameterValueChanged(norix::Parameter& parameter) override
    {
        if (action && when(parameter) && !done_.exchange(true))
            action();
    }
    void parameterEditBegan(norix::Parameter&) override {}
    void parameterEditEnded(norix::Parameter&) override {}

private:
    std::atomic<bool> done_{false};
};

} // namespace

// The host chooses program 2 on a thread of its own while the switch to program 1 on another holds
// the bank (in the middle of applying program 1's values): that choice must take, once the first
// switch gives the bank back.
TEST(VST2Threads, AProgramChosenWhileAnotherSwitchHoldsTheBankIsSwitchedTo)
{
    TestHost host;
    OnFirstChange listener; // outlives the effect
    EffectHandle e(norix::createVst2Effect(vst2test::makeVst2TestClient, TestHost::callback, true));
    ASSERT_NE(e.get(), nullptr);
    e.call(vst2::effSetProgram, 0, 2);
    e->setParameter(e.get(), 4, 0.75f); // program 2's own value
    e.call(vst2::effSetProgram, 0, 0);
    e->setParameter(e.get(), 3, 0.9f); // undone by program 1
    const size_t toldBefore = host.callsOf(vst2::audioMasterAutomate).size();
    norix::Client& client = norix::VST2Client::fromEffect(e.get())->client();
    listener.action = [&] { std::thread([&] { e.call(vst2::effSetProgram, 0, 2); }).join(); };
    client.parameter(3).attachListener(listener);
    e.call(vst2::effSetProgram, 0, 1);
    client.parameter(3).detachListener(listener);
    EXPECT_EQ(e.call(vst2::effGetProgram), 2);
    EXPECT_EQ(client.presetBank().currentIndex(), 2) << "the choice made meanwhile was forgotten";
    EXPECT_FLOAT_EQ(e->getParameter(e.get(), 4), 0.75f);
    std::map<int32_t, float> told;
    for (const HostCall& call : host.callsOf(vst2::audioMasterAutomate, toldBefore))
        told[call.index] = call.opt;
    EXPECT_EQ(told, (std::map<int32_t, float>{{3, 0.25f}, {4, 0.75f}}));
}

// An audio block on another thread while a restored state is being loaded (the state call holding
// the bank, after it switched to a program chosen while the bank was busy) tells the host nothing of
// that switch: the state takes it back, and the host hears the state's values once it is loaded.
TEST(VST2Threads, AProcessCallDuringARestoreTellsNothingOfTheSwitchBeforeIt)
{
    OnFirstChange listener; // outlives the effect
    RunningEffect running;
    TestHost& host = running.host;
    EffectHandle& e = running.e;
    ASSERT_NE(e.get(), nullptr);
    const auto process = [&] { running.process(); };
    e.call(vst2::effSetProgram, 0, 2);
    e->setParameter(e.get(), 3, 0.125f);
    const std::vector<uint8_t> state = e.chunk();
    e.call(vst2::effSetProgram, 0, 0);
    e->setParameter(e.get(), 3, 0.875f); // undone by program 1
    norix::Client& client = norix::VST2Client::fromEffect(e.get())->client();
    {
        const norix::BankAccess saving = client.presetBank().waitForAccess();
        e.call(vst2::effSetProgram, 0, 1);
    }
    const size_t toldBefore = host.callsOf(vst2::audioMasterAutomate).size();
    listener.when = [](norix::Parameter& p) { return p.hostNormalizedValue() == 0.125; }; // the state's value
    listener.action = [&] { std::thread(process).join(); };
    client.parameter(3).attachListener(listener);
    EXPECT_EQ(e.setChunk(state), 1);
    client.parameter(3).detachListener(listener);
    process();
    expectEveryValueToldOnceAsItIs(host, e, toldBefore);
    EXPECT_EQ(e.call(vst2::effGetProgram), 2);
    EXPECT_FLOAT_EQ(e->getParameter(e.get(), 3), 0.125f);
}

namespace {

using Stage = norix::VST2Client::TellStage;

// Runs an action once, when the adapter's tell loop reaches one stage of one parameter; installed
// for its own lifetime.
class TellPause : public norix::VST2Client::TellSeam {
public:
    TellPause(EffectHandle& e, Stage stage, int32_t index, std::function<void()> action)
        : vst_(*norix::VST2Client::fromEffect(e.get())), stage_(stage), index_(index), action_(std::move(action))
    {
        vst_.setTellSeamForTesting(this);
    }
    ~TellPause() { vst_.setTellSeamForTesting(nullptr); }
    TellPause(const TellPause&) = delete;
    TellPause& operator=(const TellPause&) = delete;
    void reached(Stage stage, int32_t index) override
    {
        if (stage == stage_ && index == index_ && !done_.exchange(true))
            action_();
    }
    bool done() const { return done_.load(); }

private:
    norix::VST2Client& vst_;
    Stage stage_;
    int32_t index_;
    std::function<void()> action_;
    std::atomic<bool> done_{false};
};

// A state of program 2 whose values for 3 and 7 differ from every program's (saved), then program 0
// with edits of 3 and 7 that a switch to program 1 undoes (to 0.25 and 0.5).
std::vector<uint8_t> saveAStateThenEditProgramZero(EffectHandle& e)
{
    e.call(vst2::effSetProgram, 0, 2);
    e->setParameter(e.get(), 3, 0.125f);
    e->setParameter(e.get(), 7, 0.375f);
    std::vector<uint8_t> state = e.chunk();
    e.call(vst2::effSetProgram, 0, 0);
    e->setParameter(e.get(), 3, 0.9f);
    e->setParameter(e.get(), 7, 0.8f);
    return state;
}

void expectTheRestoredState(EffectHandle& e)
{
    EXPECT_EQ(e.call(vst2::effGetProgram), 2);
    EXPECT_FLOAT_EQ(e->getParameter(e.get(), 3), 0.125f);
    EXPECT_FLOAT_EQ(e->getParameter(e.get(), 7), 0.375f);
}

// The preset bank held on a thread of its own, as by a save on another thread: take() returns once
// the bank is taken, release() (or the end of the fixture) gives it back.
class BankHeldElsewhere {
public:
    explicit BankHeldElsewhere(norix::Client& client) : client_(client) {}
    ~BankHeldElsewhere() { release(); }
    BankHeldElsewhere(const BankHeldElsewhere&) = delete;
    BankHeldElsewhere& operator=(const BankHeldElsewhere&) = delete;

    void take()
    {
        holder_ = std::thread([this] {
            const norix::BankAccess bank = client_.presetBank().waitForAccess();
            taken_ = true;
            while (!released_.load())
                std::this_thread::yield();
        });
        while (!taken_.load())
            std::this_thread::yield();
    }
    void release()
    {
        released_ = true;
        if (holder_.joinable())
            holder_.join();
    }

private:
    norix::Client& client_;
    std::thread holder_;
    std::atomic<bool> taken_{false}, released_{false};
};

} // namespace

// The switch to program 1 has read the value of 3 it is to tell (and given the bank back) when the
// host restores a state on another thread: the value read before the restore is not told after
// it, nor is the switch's value of 7, not claimed yet; the host hears the state's values, each once.
TEST(VST2Threads, AStateRestoredBetweenAToldValuesReadAndItsHostCallTellsOnlyTheState)
{
    TestHost host;
    EffectHandle e(norix::createVst2Effect(vst2test::makeVst2TestClient, TestHost::callback, true));
    ASSERT_NE(e.get(), nullptr);
    const std::vector<uint8_t> state = saveAStateThenEditProgramZero(e);
    const size_t toldBefore = host.callsOf(vst2::audioMasterAutomate).size();
    intptr_t restored = 0;
    {
        TellPause pause(e, Stage::valueRead, 3, [&] { std::thread([&] { restored = e.setChunk(state); }).join(); });
        e.call(vst2::effSetProgram, 0, 1);
        ASSERT_TRUE(pause.done()) << "the switch told nothing";
    }
    EXPECT_EQ(restored, 1);
    expectEveryValueToldOnceAsItIs(host, e, toldBefore);
    expectTheRestoredState(e);
}

// The same with the restore only begun: it is applying its values (held inside the change of 3)
// when the tell, past its read, decides whether to call the host, and stays there until the switch
// has returned. The value read before the restore is not told; the state's values are, each once.
TEST(VST2Threads, AStateBeingRestoredWhenATellDecidesTellsOnlyTheState)
{
    TestHost host;
    OnFirstChange listener; // outlives the effect
    EffectHandle e(norix::createVst2Effect(vst2test::makeVst2TestClient, TestHost::callback, true));
    ASSERT_NE(e.get(), nullptr);
    norix::Client& client = norix::VST2Client::fromEffect(e.get())->client();
    const std::vector<uint8_t> state = saveAStateThenEditProgramZero(e);
    const size_t toldBefore = host.callsOf(vst2::audioMasterAutomate).size();
    std::atomic<bool> applying{false}, switchReturned{false};
    listener.when = [](norix::Parameter& p) { return p.hostNormalizedValue() == 0.125; }; // the state's value
    listener.action = [&] {
        applying = true;
        while (!switchReturned.load())
            std::this_thread::yield();
    };
    client.parameter(3).attachListener(listener);
    std::atomic<intptr_t> restored{0};
    std::thread restorer;
    {
        TellPause pause(e, Stage::valueRead, 3, [&] {
            restorer = std::thread([&] { restored = e.setChunk(state); });
            while (!applying.load())
                std::this_thread::yield();
        });
        e.call(vst2::effSetProgram, 0, 1);
        switchReturned = true;
    }
    if (restorer.joinable())
        restorer.join();
    client.parameter(3).detachListener(listener);
    ASSERT_TRUE(applying.load()) << "the switch told nothing";
    EXPECT_EQ(restored.load(), 1);
    expectEveryValueToldOnceAsItIs(host, e, toldBefore);
    expectTheRestoredState(e);
}

// Between the claim of 3 and the read of its value the tell holds the bank: a restore the host starts
// there waits for it. Whenever the restore then comes, the host's last word on each value is the
// state's, and it hears no value but the switch's and the state's; the plug-in holds the state.
TEST(VST2Threads, ARestoreCannotComeBetweenAClaimAndItsRead)
{
    RunningEffect running;
    TestHost& host = running.host;
    EffectHandle& e = running.e;
    ASSERT_NE(e.get(), nullptr);
    norix::Client& client = running.client();
    const std::vector<uint8_t> state = saveAStateThenEditProgramZero(e);
    const size_t toldBefore = host.callsOf(vst2::audioMasterAutomate).size();
    std::atomic<intptr_t> restored{0};
    std::thread restorer;
    {
        TellPause pause(e, Stage::claimed, 3, [&] {
            EXPECT_FALSE(client.presetBank().tryAccess()) << "the bank is free between the claim and the read";
            restorer = std::thread([&] { restored = e.setChunk(state); });
        });
        e.call(vst2::effSetProgram, 0, 1);
        ASSERT_TRUE(pause.done()) << "the switch told nothing";
    }
    restorer.join();
    EXPECT_EQ(restored.load(), 1);
    for (int block = 0; block < 2; ++block) // a tell the restore kept busy is owed to them
        running.process();
    std::map<int32_t, std::vector<float>> told;
    for (const HostCall& call : host.callsOf(vst2::audioMasterAutomate, toldBefore))
        told[call.index].push_back(call.opt);
    for (int32_t i = 0; i < e->numParams; ++i) {
        const std::vector<float>& values = told[i];
        ASSERT_FALSE(values.empty()) << "parameter " << i << " never told";
        EXPECT_EQ(values.back(), e->getParameter(e.get(), i)) << "parameter " << i << ": not the state's value last";
        for (const float value : values)
            EXPECT_TRUE(value == values.back() || value == (i == 3 ? 0.25f : 0.5f))
                << "parameter " << i << ": " << value << ", neither the switch's value nor the state's";
    }
    expectTheRestoredState(e);
}

// Between the check of 3's mark and its claim the tell holds nothing: another thread's call lands
// there and runs to its end (a restore held applying its values runs until the switch returns).
// A restore, finished or under way, tells each value once with the state's value and asks for the
// display, and nothing of the switch it forgot, now or in the process calls after it; another
// switch's tell that claims 3 there is the only one to tell it, and each value is told once with its
// value now. A restore followed by a switch (to program 0) whose tell finds the bank busy owes that
// tell in the restored generation; this tell, from before the restore, then finds the bank busy too
// and must not take the owed one's place: once the bank is free, the process call tells the later
// switch's values, each once, and asks for the display.
TEST(VST2Threads, ACallBetweenATellsCheckAndItsClaim)
{
    enum class Meanwhile { restoreFinished, restoreUnderWay, anotherSwitch, restoreThenABusySwitch };
    for (const Meanwhile meanwhile : {Meanwhile::restoreFinished, Meanwhile::restoreUnderWay, Meanwhile::anotherSwitch,
                                      Meanwhile::restoreThenABusySwitch}) {
        SCOPED_TRACE(meanwhile == Meanwhile::restoreFinished   ? "a restore finished"
                     : meanwhile == Meanwhile::restoreUnderWay ? "a restore under way"
                     : meanwhile == Meanwhile::anotherSwitch   ? "another switch"
                                                               : "a restore, then a switch whose tell finds the bank busy");
        OnFirstChange listener; // outlives the effect
        RunningEffect running;
        TestHost& host = running.host;
        EffectHandle& e = running.e;
        ASSERT_NE(e.get(), nullptr);
        norix::Client& client = running.client();
        const std::vector<uint8_t> state = saveAStateThenEditProgramZero(e); // program 2 keeps the state's values
        const size_t toldBefore = host.callsOf(vst2::audioMasterAutomate).size();
        const size_t displayedBefore = host.callsOf(vst2::audioMasterUpdateDisplay).size();
        std::atomic<bool> applying{false}, switchReturned{false};
        listener.when = [](norix::Parameter& p) { return p.hostNormalizedValue() == 0.125; }; // the state's value
        listener.action = [&] {
            applying = true;
            while (meanwhile == Meanwhile::restoreUnderWay && !switchReturned.load())
                std::this_thread::yield();
        };
        client.parameter(3).attachListener(listener);
        std::atomic<intptr_t> restored{0};
        std::thread other;
        BankHeldElsewhere held(client);
        {
            TellPause pause(e, Stage::checked, 3, [&] {
                if (meanwhile == Meanwhile::anotherSwitch) {
                    std::thread([&] { e.call(vst2::effSetProgram, 0, 2); }).join();
                    return;
                }
                other = std::thread([&] { restored = e.setChunk(state); });
                if (meanwhile != Meanwhile::restoreUnderWay)
                    other.join();
                while (!applying.load())
                    std::this_thread::yield();
                if (meanwhile == Meanwhile::restoreThenABusySwitch) {
                    // The later switch's tell is held at the same point, where the bank is taken
                    // from it; the bank stays taken until the switch to program 1 has returned.
                    std::thread([&] {
                        TellPause busy(e, Stage::checked, 3, [&] { held.take(); });
                        e.call(vst2::effSetProgram, 0, 0);
                        EXPECT_TRUE(busy.done()) << "the later switch told nothing";
                    }).join();
                }
            });
            e.call(vst2::effSetProgram, 0, 1);
            switchReturned = true;
            ASSERT_TRUE(pause.done()) << "the switch told nothing";
        }
        held.release();
        if (other.joinable())
            other.join();
        client.parameter(3).detachListener(listener);
        running.process();
        running.process();
        const std::vector<HostCall> told = host.callsOf(vst2::audioMasterAutomate, toldBefore);
        const size_t displayed = host.callsOf(vst2::audioMasterUpdateDisplay).size() - displayedBefore;
        if (meanwhile == Meanwhile::anotherSwitch) {
            std::map<int32_t, int> times;
            for (const HostCall& call : told) {
                ++times[call.index];
                EXPECT_EQ(call.opt, e->getParameter(e.get(), call.index)) << "parameter " << call.index;
            }
            EXPECT_EQ(times, (std::map<int32_t, int>{{3, 1}, {7, 1}}));
            EXPECT_GE(displayed, 1u);
            EXPECT_EQ(e.call(vst2::effGetProgram), 2);
        } else {
            EXPECT_EQ(restored.load(), 1);
            std::map<int32_t, int> times, expectedTimes;
            std::map<int32_t, float> last;
            for (const HostCall& call : told) {
                ++times[call.index];
                last[call.index] = call.opt;
                EXPECT_FALSE(call.index == 3 ? call.opt == 0.25f : call.index == 7 && call.opt == 0.5f)
                    << "parameter " << call.index << ": the forgotten switch's value";
            }
            for (int32_t i = 0; i < e->numParams; ++i) {
                expectedTimes[i] = 1;
                EXPECT_EQ(last[i], e->getParameter(e.get(), i)) << "parameter " << i;
            }
            if (meanwhile == Meanwhile::restoreThenABusySwitch) {
                expectedTimes[3] = expectedTimes[7] = 2; // the restore's, then the later switch's
                EXPECT_GE(displayed, 2u);
                EXPECT_EQ(e.call(vst2::effGetProgram), 0);
                EXPECT_FLOAT_EQ(e->getParameter(e.get(), 3), 0.9f);
                EXPECT_FLOAT_EQ(e->getParameter(e.get(), 7), 0.8f);
            } else {
                EXPECT_EQ(displayed, 1u) << "the display asked for after the restore";
                expectTheRestoredState(e);
            }
            EXPECT_EQ(times, expectedTimes);
        }
    }
}

// The switch to program 1 has told 3 when another thread takes the bank (a state call, here held by
// the test): the tell of 7 finds it busy and is owed, not waited for. The next process call once the
// bank is free tells 7, once, and asks for the display; unless a restore came first, which forgets it
// and tells the state's values instead, each once.
TEST(VST2Threads, ATellThatFindsTheBankBusyIsFinishedByTheNextProcessCall)
{
    for (const bool restoreMeanwhile : {false, true}) {
        SCOPED_TRACE(restoreMeanwhile ? "a state restored meanwhile" : "the bank only held");
        RunningEffect running;
        TestHost& host = running.host;
        EffectHandle& e = running.e;
        ASSERT_NE(e.get(), nullptr);
        const auto process = [&] { running.process(); };
        norix::Client& client = running.client();
        const std::vector<uint8_t> state = saveAStateThenEditProgramZero(e);
        const size_t toldBefore = host.callsOf(vst2::audioMasterAutomate).size();
        const size_t displayedBefore = host.callsOf(vst2::audioMasterUpdateDisplay).size();
        BankHeldElsewhere held(client);
        {
            TellPause pause(e, Stage::valueRead, 3, [&] { held.take(); });
            e.call(vst2::effSetProgram, 0, 1);
            ASSERT_TRUE(pause.done()) << "the switch told nothing";
        }
        std::vector<HostCall> told = host.callsOf(vst2::audioMasterAutomate, toldBefore);
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].index, 3);
        EXPECT_FLOAT_EQ(told[0].opt, 0.25f);
        EXPECT_EQ(host.callsOf(vst2::audioMasterUpdateDisplay).size(), displayedBefore) << "asked before 7 was told";
        process(); // the bank still busy: nothing yet
        EXPECT_EQ(host.callsOf(vst2::audioMasterAutomate, toldBefore).size(), 1u);
        held.release();
        if (restoreMeanwhile) {
            ASSERT_EQ(e.setChunk(state), 1);
        }
        process();
        process();
        told = host.callsOf(vst2::audioMasterAutomate, toldBefore);
        if (restoreMeanwhile) {
            expectEveryValueToldOnceAsItIs(host, e, toldBefore + 1);
            EXPECT_EQ(host.callsOf(vst2::audioMasterUpdateDisplay).size(), displayedBefore + 1);
            expectTheRestoredState(e);
        } else {
            ASSERT_EQ(told.size(), 2u);
            EXPECT_EQ(told[1].index, 7);
            EXPECT_FLOAT_EQ(told[1].opt, 0.5f);
            EXPECT_EQ(host.callsOf(vst2::audioMasterUpdateDisplay).size(), displayedBefore + 1);
            EXPECT_EQ(e.call(vst2::effGetProgram), 1);
        }
    }
}

// The host restores a state from a thread of its own inside the first audioMasterAutomate of a
// switch, and waits for it: the switch tells nothing more, the restore its values, each once. The
// value whose call the restore came inside returns to the host after the restore's own tell of it:
// the next process call tells it again, as it is now. A program change after it tells the values
// it changed from the restored state, each once, and nothing else.
TEST(VST2Threads, AStateRestoredInsideASwitchsAutomationEndsItsTell)
{
    RunningEffect running;
    TestHost& host = running.host;
    EffectHandle& e = running.e;
    ASSERT_NE(e.get(), nullptr);
    const std::vector<uint8_t> state = saveAStateThenEditProgramZero(e);
    size_t toldBefore = host.callsOf(vst2::audioMasterAutomate).size();
    std::atomic<bool> restored{false};
    host.onCall = [&](const HostCall& call) {
        if (call.opcode != vst2::audioMasterAutomate || restored.exchange(true))
            return;
        std::thread([&] { EXPECT_EQ(e.setChunk(state), 1); }).join();
    };
    e.call(vst2::effSetProgram, 0, 1);
    host.onCall = nullptr;
    ASSERT_TRUE(restored.load()) << "the switch told nothing";
    std::vector<HostCall> told = host.callsOf(vst2::audioMasterAutomate, toldBefore);
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told[0].index, 3);
    EXPECT_EQ(told[0].opt, 0.25f);
    expectEveryValueToldOnceAsItIs(host, e, toldBefore + 1);
    expectTheRestoredState(e);
    toldBefore = host.callsOf(vst2::audioMasterAutomate).size();
    running.process();
    running.process();
    told = host.callsOf(vst2::audioMasterAutomate, toldBefore);
    ASSERT_EQ(told.size(), 1u) << "the value the restore came alongside told again";
    EXPECT_EQ(told[0].index, 3);
    EXPECT_EQ(told[0].opt, 0.125f);
    toldBefore = host.callsOf(vst2::audioMasterAutomate).size();
    e.call(vst2::effSetProgram, 0, 0); // back to program 0's edits
    told = host.callsOf(vst2::audioMasterAutomate, toldBefore);
    std::map<int32_t, float> values;
    for (const HostCall& call : told)
        values[call.index] = call.opt;
    EXPECT_EQ(told.size(), values.size()) << "a value told twice";
    EXPECT_EQ(values, (std::map<int32_t, float>{{3, 0.9f}, {7, 0.8f}}));
}

#ifdef ZARN_VST2_LIBRARY

namespace {

// The built library, loaded for the test's body and one plug-in made from it by a test host.
template <typename Body>
void withBuiltPlugin(Body&& body)
{
    void* library = norix::platform::openLibrary(ZARN_VST2_LIBRARY);
    ASSERT_NE(library, nullptr) << ZARN_VST2_LIBRARY;
    using EntryPoint = vst2::AEffect*(VST2_CALL*)(vst2::HostCallback);
    const auto entry = reinterpret_cast<EntryPoint>(norix::platform::findSymbol(library, "VSTPluginMain"));
    if (entry) {
        TestHost host;
        EffectHandle e(entry(TestHost::callback));
        if (e.get())
            body(host, e);
        else
            ADD_FAILURE() << "no plug-in";
    } else {
        ADD_FAILURE() << "no VSTPluginMain";
    }
    norix::platform::closeLibrary(library);
}

} // namespace

// The built plug-in, as a host that mirrors each value it is told of: after the two switches its
// mirror matches the plug-in's every value.
TEST(VST2Threads, AHostSwitchingFromASecondThreadInsideTheAutomationHearsEveryChangedValue)
{
    withBuiltPlugin([](TestHost& host, EffectHandle& e) {
        std::vector<float> mirror(static_cast<size_t>(e->numParams));
        for (int32_t i = 0; i < e->numParams; ++i)
            mirror[static_cast<size_t>(i)] = e->getParameter(e.get(), i);
        switchAgainInsideTheFirstAutomate(host, e, [&] { e.call(vst2::effSetProgram, 0, 7); });
        const std::map<int32_t, float> told = heard(host);
        for (const auto& [index, value] : told)
            mirror[static_cast<size_t>(index)] = value;
        int32_t missed = 0;
        for (int32_t i = 0; i < e->numParams; ++i)
            if (mirror[static_cast<size_t>(i)] != e->getParameter(e.get(), i))
                ++missed;
        EXPECT_EQ(missed, 0) << "values the host was never told, of " << told.size() << " it heard";
        EXPECT_EQ(e.call(vst2::effGetProgram), 7);
    });
}

// The built plug-in, as a host that saves from one thread (effGetChunk over and over) while it
// chooses programs on another until one finds the bank held and is not switched to at once; it
// then restores the state it saved first and processes. The host hears each of the state's values
// once and nothing of the switch, and the plug-in holds that state.
TEST(VST2Threads, AStateRestoredAfterAProgramChosenWhileASaveHeldTheBankIsToldOnlyAsRestored)
{
    withBuiltPlugin([](TestHost& host, EffectHandle& e) {
        ASSERT_GT(e->numPrograms, 2);
        constexpr int32_t frames = 256;
        e.start(48000.0f, frames);
        const std::vector<uint8_t> saved = e.chunk();
        std::atomic<bool> saving{true};
        std::thread saver([&] {
            while (saving.load())
                e.chunk();
        });
        bool deferred = false;
        for (int attempt = 0; attempt < 20000 && !deferred; ++attempt) {
            const size_t displayed = host.callsOf(vst2::audioMasterUpdateDisplay).size();
            e.call(vst2::effSetProgram, 0, 1 + attempt % (e->numPrograms - 1));
            // A switch made at once tells the host inside the call.
            deferred = host.callsOf(vst2::audioMasterUpdateDisplay).size() == displayed;
        }
        saving = false;
        saver.join();
        ASSERT_TRUE(deferred) << "no program was chosen while the save held the bank";
        const size_t toldBefore = host.callsOf(vst2::audioMasterAutomate).size();
        ASSERT_EQ(e.setChunk(saved), 1);
        std::vector<float> left(frames), right(frames);
        std::array<float*, 2> inputs{left.data(), right.data()}, outputs{left.data(), right.data()};
        std::thread([&] {
            for (int block = 0; block < 4; ++block)
                e->processReplacing(e.get(), inputs.data(), outputs.data(), frames);
        }).join();
        expectEveryValueToldOnceAsItIs(host, e, toldBefore);
        EXPECT_EQ(e.chunk(), saved);
    });
}

#endif // ZARN_VST2_LIBRARY
