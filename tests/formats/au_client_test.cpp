// The Audio Unit adapter's host-command side against a stand-in for the Audio Toolbox: the
// notification function is bound to a recorder here, as DerelictAudioToolboxLoader binds the real
// one on macOS.
#include "core/carbon_loaders.h"
#include "formats/au/au_client.h"
#include "tests/client/test_client.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace norix;

// One record per call into the notification function; fromListener and fromObject keep only
// whether those two arguments were non-null, since the tests check that none was passed.
struct SentEvent {
    au::AudioUnitEvent event;
    bool fromListener;
    bool fromObject;
};

// The recorder is a plain function bound by address and carries no state of its own, so what it
// sees goes here; each test's fixture clears it before the adapter is made.
std::vector<SentEvent> sent;

au::OSStatus recordNotification(au::AUEventListenerRef listener, void* object, const au::AudioUnitEvent* event)
{
    // The event is copied, so a record stays valid after the sender's event is gone.
    sent.push_back({*event, listener != nullptr, object != nullptr});
    return 0;
}

class AUClientTest : public ::testing::Test {
protected:
    AUClientTest()
    {
        sent.clear();
        // Binding the loader's address makes the adapter's notifications land in
        // recordNotification; the destructor puts it back to null so the binding does not outlast
        // the test.
        carbon::AUEventListenerNotify.address = reinterpret_cast<void*>(&recordNotification);
    }
    ~AUClientTest() override { carbon::AUEventListenerNotify.address = nullptr; }

    // The raw testClient pointer is taken before ownership moves into the adapter, so it is valid
    // only while the returned adapter lives. The 4096-frame cap is the value
    // IdentityAndResizeAsTheClientSeesThem expects back.
    std::unique_ptr<AUClient> makeAdapter(HostKind kind = HostKind::unknown)
    {
        testclient::TestClientSetup setup;
        setup.maxFramesPerProcessCall = 4096;
        auto client = makeClient<testclient::TestClient>(setup);
        testClient = client.get();
        return std::make_unique<AUClient>(std::move(client), kind);
    }

    testclient::TestClient* testClient = nullptr;
    // Only the addresses of these two ints matter: they are the unit handles that events are
    // compared against.
    int unitA = 0, unitB = 0;
};

} // namespace

TEST_F(AUClientTest, EditorGestureBecomesBeginChangeEndEventsOfTheFirstUnit)
{
    auto adapter = makeAdapter();
    adapter->setInstanceHandles(&unitA, &unitB);
    // The cast relies on parameter 4 of the test client being a float parameter.
    auto& level = static_cast<FloatParameter&>(adapter->client().parameter(4));
    level.openEditGesture();
    level.setFromEditor(0.75);
    level.closeEditGesture();

    // One open, set, close sequence gives exactly three events, in the order begin gesture, value
    // change, end gesture.
    ASSERT_EQ(sent.size(), 3u);
    const uint32_t expectedTypes[] = {au::kAudioUnitEvent_BeginParameterChangeGesture,
                                      au::kAudioUnitEvent_ParameterValueChange,
                                      au::kAudioUnitEvent_EndParameterChangeGesture};
    for (size_t i = 0; i < 3; ++i) {
        const au::AudioUnitEvent& event = sent[i].event;
        EXPECT_EQ(event.mEventType, expectedTypes[i]) << i;
        EXPECT_EQ(event.mArgument.mParameter.mAudioUnit, &unitA) << i;
        EXPECT_EQ(event.mArgument.mParameter.mParameterID, 4u) << i;
        EXPECT_EQ(event.mArgument.mParameter.mScope, au::kAudioUnitScope_Global) << i;
        EXPECT_EQ(event.mArgument.mParameter.mElement, 0u) << i;
        EXPECT_FALSE(sent[i].fromListener || sent[i].fromObject) << "no sending listener or object";
    }
    EXPECT_FLOAT_EQ(static_cast<float>(level.currentNormalized()), 0.75f) << "the host reads the value from the unit";
}

TEST_F(AUClientTest, UnitInEventsIsTheFirstHandleThatIsSet)
{
    auto adapter = makeAdapter();
    // The handles change between begin and end, so the unit in each event is read when it is sent.
    // With the first handle null the second is used, and with both null the event carries null.
    adapter->setInstanceHandles(nullptr, &unitB);
    adapter->hostEditBegin(7);
    adapter->setInstanceHandles(nullptr, nullptr);
    adapter->hostEditEnd(7);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].event.mArgument.mParameter.mAudioUnit, &unitB);
    EXPECT_EQ(sent[1].event.mArgument.mParameter.mAudioUnit, nullptr);
}

TEST_F(AUClientTest, EventsAreDroppedWhileTheToolboxIsUnbound)
{
    auto adapter = makeAdapter();
    // The address is cleared after the adapter is made, so the check for a bound function happens
    // at each send.
    carbon::AUEventListenerNotify.address = nullptr;
    adapter->hostEditBegin(1);
    adapter->hostAutomate(1, 0.5f);
    adapter->hostEditEnd(1);
    EXPECT_TRUE(sent.empty());
}

TEST_F(AUClientTest, IdentityAndResizeAsTheClientSeesThem)
{
    auto adapter = makeAdapter(HostKind::reaper);
    Client& client = adapter->client();
    EXPECT_EQ(client.hostCommand(), adapter.get());
    EXPECT_EQ(client.pluginFormatId(), PluginFormatId::audioUnit);
    EXPECT_EQ(client.hostApplication(), HostKind::reaper);
    EXPECT_FALSE(client.requestEditorResize(900, 700)) << "nothing asks the host, so nothing was resized";
    EXPECT_EQ(client.maxFramesPerCall(), 4096) << "only VST 3 caps the chunk size";
}

TEST_F(AUClientTest, DestroyingTheAdapterDestroysItsClient)
{
    auto adapter = makeAdapter();
    bool destroyed = false;
    // The hook records the test client's destruction, which only the adapter can trigger once it
    // owns the client.
    testClient->onDestroy = [&] { destroyed = true; };
    adapter.reset();
    EXPECT_TRUE(destroyed);
}
