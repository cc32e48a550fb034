#include "formats/lv2/lv2_client.h"
#include "formats/lv2/lv2_descriptors.h"
#include "tests/formats/lv2_test_client.h"
#include "tests/formats/lv2_test_host.h"

#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

using namespace norix;

namespace {

// What a host hands a UI and what it hears back from it.
struct UiHost {
    struct Write {
        uint32_t port, size, protocol;
        float value;
    };
    static void write(LV2UI_Controller controller, uint32_t port, uint32_t size, uint32_t protocol, const void* buffer)
    {
        static_cast<UiHost*>(controller)->writes.push_back({port, size, protocol, *static_cast<const float*>(buffer)});
    }
    static void touch(LV2UI_Feature_Handle handle, uint32_t port, bool grabbed)
    {
        static_cast<UiHost*>(handle)->log.push_back((grabbed ? "grab " : "release ") + std::to_string(port));
    }
    static int resize(LV2UI_Feature_Handle handle, int width, int height)
    {
        auto* host = static_cast<UiHost*>(handle);
        host->log.push_back("host resize " + std::to_string(width) + "x" + std::to_string(height));
        return host->resizeAnswer;
    }

    // Features of a full host: instance access to `instance`, a parent window, resize and touch.
    const LV2_Feature* const* features(LV2_Handle instance)
    {
        instanceAccess = {LV2_INSTANCE_ACCESS_URI, instance};
        list = {&instanceAccess, &parent, &resizeFeature, &touchFeature, host.list()[0], nullptr};
        return list.data();
    }

    lv2test::HostFeatures host;
    std::vector<Write> writes;
    std::vector<std::string> log;
    int resizeAnswer = 0;
    LV2UI_Resize resizeRecord{this, resize};
    LV2UI_Touch touchRecord{this, touch};
    LV2_Feature instanceAccess{};
    LV2_Feature parent{LV2_UI__parent, reinterpret_cast<void*>(uintptr_t(0x1234))};
    LV2_Feature resizeFeature{LV2_UI__resize, &resizeRecord};
    LV2_Feature touchFeature{LV2_UI__touch, &touchRecord};
    std::vector<const LV2_Feature*> list;
};

#ifdef _WIN32
const std::string openedInParent = "open 4660 backend 0 client";
#else
const std::string openedInParent = "open 4660 backend 4 client";
#endif

class LV2Ui : public ::testing::Test {
protected:
    void SetUp() override
    {
        lv2test::RecordingGraphics::windowsCanOpen = true;
        instance = plugin->instantiate(plugin, 48000, "", ui.host.list());
        ASSERT_NE(instance, nullptr);
    }
    void TearDown() override
    {
        plugin->cleanup(instance);
        lv2test::RecordingGraphics::windowsCanOpen = true; // the AAX editor tests share the double
    }

    lv2test::Lv2TestClient& client() { return static_cast<lv2test::Lv2TestClient&>(adapter().client()); }
    LV2Client& adapter() { return *static_cast<LV2Client*>(instance); }
    LV2UI_Handle create(LV2UI_Widget* widget, const LV2_Feature* const* features)
    {
        return descriptor->instantiate(descriptor, "", "", UiHost::write, &ui, widget, features);
    }

    LV2DescriptorTable table{lv2test::makeTestClient};
    const LV2_Descriptor* plugin = table.plugin(0);
    const LV2UI_Descriptor* descriptor = table.ui(0);
    LV2_Handle instance = nullptr;
    UiHost ui;
};

// The editor open on an instance, and what the echo tests do to parameter 3: the host's port
// events, the editor's drags (each step as its widget makes it), the host's idle turns and its runs,
// which read the control port the host keeps for parameter 3 (the others stay unconnected).
class LV2UiEchoes : public LV2Ui {
protected:
    void SetUp() override
    {
        LV2Ui::SetUp();
        handle = create(&widget, ui.features(instance));
        ASSERT_NE(handle, nullptr);
        port = float(client().parameter(3).currentNormalized()); // the host holds the plug-in's value
        plugin->connect_port(instance, 3, &port);
    }
    void TearDown() override
    {
        if (handle)
            descriptor->cleanup(handle);
        LV2Ui::TearDown();
    }
    void event(float value) { descriptor->port_event(handle, 3, sizeof(float), 0, &value); }
    void drag(std::initializer_list<float> steps)
    {
        adapter().hostEditBegin(3);
        for (float step : steps) {
            client().parameter(3).applyHostNormalizedValue(step);
            adapter().hostAutomate(3, step);
        }
        adapter().hostEditEnd(3);
    }
    void idle(int turns)
    {
        for (int i = 0; i < turns; ++i)
            adapter().idleEditorUI();
    }
    void run(int runs)
    {
        for (int i = 0; i < runs; ++i)
            plugin->run(instance, 16);
    }
    // The editor (opened again if a case closed it) drags the parameter from the port's 0.6 to 0.1.
    void dragFromThePortsValue()
    {
        if (!handle)
            handle = create(&widget, ui.features(instance));
        ASSERT_NE(handle, nullptr);
        client().parameter(3).applyHostNormalizedValue(0.6f);
        port = 0.6f;
        run(1);
        drag({0.3f, 0.1f});
    }

    LV2UI_Widget widget = nullptr;
    LV2UI_Handle handle = nullptr;
    float port = 0;
};

} // namespace

TEST_F(LV2Ui, WithoutInstanceAccessNoUiAndNoEditor)
{
    LV2UI_Widget widget = nullptr;
    const LV2_Feature* const empty[] = {nullptr};
    EXPECT_EQ(create(&widget, nullptr), nullptr);
    EXPECT_EQ(create(&widget, empty), nullptr);
    EXPECT_EQ(create(&widget, ui.host.list()), nullptr);
    LV2_Feature nullInstance{LV2_INSTANCE_ACCESS_URI, nullptr};
    const LV2_Feature* const withNull[] = {&nullInstance, nullptr};
    EXPECT_EQ(create(&widget, withNull), nullptr);
    EXPECT_EQ(client().editorsCreated, 0);
    EXPECT_EQ(widget, nullptr);
}

TEST_F(LV2Ui, OpensInTheHostParentSizesTheHostAndReopensOnTheSameEditor)
{
    LV2UI_Widget widget = nullptr;
    LV2UI_Handle handle = create(&widget, ui.features(instance));
    ASSERT_EQ(handle, instance);
    EXPECT_NE(widget, nullptr);
    EXPECT_EQ(client().editorLog, std::vector<std::string>{openedInParent});
    EXPECT_EQ(ui.log, std::vector<std::string>{"host resize 900x520"});

    descriptor->cleanup(handle);
    ASSERT_EQ(create(&widget, ui.features(instance)), instance);
    descriptor->cleanup(handle);
    EXPECT_EQ(client().editorLog, (std::vector<std::string>{openedInParent, "close", openedInParent, "close"}));
    EXPECT_EQ(client().editorsCreated, 1);
}

// What the editor's widgets do with a parameter: hear each change and read the value then.
struct ShownValue : IParameterListener {
    void parameterValueChanged(Parameter& parameter) override { shown.push_back(parameter.currentNormalized()); }
    void parameterEditBegan(Parameter&) override {}
    void parameterEditEnded(Parameter&) override {}
    std::vector<double> shown;
};

TEST_F(LV2Ui, APortEventShowsTheHostsValueInTheEditorWithoutARun)
{
    LV2UI_Widget widget = nullptr;
    LV2UI_Handle handle = create(&widget, ui.features(instance));
    ASSERT_NE(handle, nullptr);
    Parameter& level = client().parameter(3);
    ShownValue editor;
    level.attachListener(editor);

    // The host, not running the plug-in, moves the control and tells the UI.
    const float moved = 0.75f;
    descriptor->port_event(handle, 3, sizeof(float), 0, &moved);
    EXPECT_EQ(level.currentNormalized(), 0.75);
    EXPECT_EQ(editor.shown, std::vector<double>{0.75});
    EXPECT_TRUE(client().renders.empty()) << "no run in between";
    EXPECT_TRUE(ui.writes.empty()) << "the host's own change is not written back to it";

    // Events that carry no new value for a parameter change nothing and tell nobody.
    const float value = 0.5f, same = 0.75f, nan = NAN, inf = INFINITY;
    const double wide = 0.5;
    const uint32_t parameterCount = uint32_t(client().parameterCount());
    struct Ignored {
        const char* what;
        uint32_t port, size, protocol;
        const void* buffer;
    };
    for (const Ignored& c : {Ignored{"the value it holds", 3, 4, 0, &same}, Ignored{"NaN", 3, 4, 0, &nan},
                             Ignored{"infinity", 3, 4, 0, &inf}, Ignored{"another protocol", 3, 4, 1, &value},
                             Ignored{"another size", 3, 8, 0, &wide}, Ignored{"no buffer", 3, 4, 0, nullptr},
                             Ignored{"the first audio port", parameterCount, 4, 0, &value},
                             Ignored{"a port past all ports", 100000, 4, 0, &value}}) {
        descriptor->port_event(handle, c.port, c.size, c.protocol, c.buffer);
        EXPECT_EQ(level.currentNormalized(), 0.75) << c.what;
    }
    EXPECT_EQ(editor.shown.size(), 1u);

    // While the editor drags the control, the host's late echoes of the drag do not pull it back.
    adapter().hostEditBegin(3);
    const float echo = 0.6f;
    descriptor->port_event(handle, 3, sizeof(float), 0, &echo);
    EXPECT_EQ(level.currentNormalized(), 0.75);
    adapter().hostEditEnd(3);
    descriptor->port_event(handle, 3, sizeof(float), 0, &echo);
    EXPECT_FLOAT_EQ(float(level.currentNormalized()), 0.6f);

    // The next run reads the host's port, which holds what the host told the UI.
    float port = echo;
    plugin->connect_port(instance, 3, &port);
    plugin->activate(instance);
    plugin->run(instance, 16);
    EXPECT_FLOAT_EQ(float(level.currentNormalized()), 0.6f);
    level.detachListener(editor);
    descriptor->cleanup(handle);
}

// Some hosts set the control ports with the plug-in not running (a preset chosen with the transport
// stopped) and send the UI no port event: once the host's runs have stopped, the editor's next idle
// turn takes the ports' values as a run would, and the run that follows finds nothing left to take.
TEST_F(LV2Ui, AnIdleTurnShowsWhatTheHostSetInThePortsWithoutARunOrAnEvent)
{
    const auto* idle = static_cast<const LV2UI_Idle_Interface*>(descriptor->extension_data(LV2_UI__idleInterface));
#ifdef _WIN32
    GTEST_SKIP() << "the editor's own timer drives its window: the host has no idle turn to give";
#endif
    ASSERT_NE(idle, nullptr);
    LV2UI_Widget widget = nullptr;
    LV2UI_Handle handle = create(&widget, ui.features(instance));
    ASSERT_NE(handle, nullptr);
    std::vector<float> ports(size_t(client().parameterCount()));
    for (size_t i = 0; i < ports.size(); ++i) {
        ports[i] = float(client().parameter(int32_t(i)).currentNormalized());
        plugin->connect_port(instance, uint32_t(i), &ports[i]);
    }
    plugin->activate(instance);
    plugin->run(instance, 16);
    idle->idle(handle); // the turns see the host run, then stop
    std::this_thread::sleep_for(LV2Client::hostStoppedAfter);
    ShownValue editor;
    client().parameter(3).attachListener(editor);
    const double before4 = client().parameter(4).currentNormalized();
    const size_t rendersBefore = client().renders.size();

    // The preset: a value, a value past the range, a broken one.
    ports[3] = 0.75f, ports[5] = 1.5f, ports[4] = NAN;
    EXPECT_TRUE(editor.shown.empty()) << "nothing told yet";
    idle->idle(handle);
    EXPECT_EQ(client().parameter(3).currentNormalized(), 0.75);
    EXPECT_EQ(client().parameter(5).currentNormalized(), 1.0) << "limited";
    EXPECT_EQ(client().parameter(4).currentNormalized(), before4) << "a broken value never reaches a parameter";
    EXPECT_EQ(editor.shown, std::vector<double>{0.75});
    EXPECT_EQ(client().renders.size(), rendersBefore) << "no run in between";
    EXPECT_TRUE(ui.writes.empty()) << "the host's own change is not written back to it";

    plugin->run(instance, 16);
    idle->idle(handle);
    EXPECT_EQ(editor.shown, std::vector<double>{0.75}) << "taken once";
    client().parameter(3).detachListener(editor);
    descriptor->cleanup(handle);
}

namespace {

// Calls act at the first change it hears of.
struct OnFirstChange : IParameterListener {
    explicit OnFirstChange(std::function<void()> act) : act(std::move(act)) {}
    void parameterValueChanged(Parameter&) override
    {
        if (auto first = std::exchange(act, nullptr))
            first();
    }
    void parameterEditBegan(Parameter&) override {}
    void parameterEditEnded(Parameter&) override {}
    std::function<void()> act;
};

} // namespace

// A host that starts again may find the editor's idle turn taking the ports it set while stopped:
// the host's run begins while the turn takes them, or the turn comes while the run is under way.
// Each is made here by one side calling the other in its middle. The run renders what the host wrote
// before it, and the turn takes nothing while a run is under way.
TEST_F(LV2UiEchoes, ARunAndAnIdleTurnThatMeetLeaveThePortsToTheRun)
{
    Parameter& level = client().parameter(3);
    float rendered = NAN;
    client().onRender = [&](testclient::TestClient& rendering, int32_t) {
        rendered = float(rendering.parameter(3).currentNormalized());
    };
    auto stopTheHost = [&] {
        idle(1); // the turns see the host run, then stop
        std::this_thread::sleep_for(LV2Client::hostStoppedAfter);
    };
    port = 0.6f;
    run(1);
    stopTheHost();

    // A preset chosen while stopped, then the automation back at the value the last run took: the run
    // begins as the turn stores the preset's value.
    OnFirstChange restart([&] {
        port = 0.6f;
        run(1);
    });
    level.attachListener(restart);
    port = 0.3f;
    idle(1);
    level.detachListener(restart);
    ASSERT_FALSE(restart.act) << "the turn took the preset's value";
    EXPECT_FLOAT_EQ(rendered, 0.6f) << "the run that began during the turn";
    run(1);
    EXPECT_FLOAT_EQ(rendered, 0.6f) << "the next run";

    // The turn comes while a run renders, and finds the value the host's automation has already
    // written for its next run.
    stopTheHost();
    float duringTheRun = NAN;
    client().onRender = [&](testclient::TestClient&, int32_t) {
        port = 0.8f;
        idle(1);
        duringTheRun = float(level.currentNormalized());
    };
    port = 0.4f;
    run(1);
    EXPECT_FLOAT_EQ(duringTheRun, 0.4f) << "the turn took nothing while the run was under way";
    client().onRender = nullptr;
    run(1);
    EXPECT_FLOAT_EQ(float(level.currentNormalized()), 0.8f);
}

// Hosts echo each value the editor writes, some a few idle turns late: after a drag has ended, the
// echoes of its earlier steps must not pull the parameter back. The echo of the last value ends the
// wait; a host that never echoes is believed again a bounded number of idle turns after the end.
TEST_F(LV2UiEchoes, LateEchoesOfADragAfterItsEndAreDroppedAndTheHostIsBelievedAgain)
{
    Parameter& level = client().parameter(3);

    drag({0.2f, 0.3f, 0.4f});
    idle(3);
    event(0.2f);
    event(0.3f);
    EXPECT_FLOAT_EQ(float(level.currentNormalized()), 0.4f) << "late echoes of earlier steps";
    event(0.4f); // the last one comes back: the host's events are its own again
    event(0.9f);
    EXPECT_FLOAT_EQ(float(level.currentNormalized()), 0.9f) << "automation after the echo";

    // A host that never echoes: its change is dropped while an echo could still come, then taken.
    drag({0.5f});
    idle(LV2Client::echoFilterTurns - 1);
    event(0.1f);
    EXPECT_FLOAT_EQ(float(level.currentNormalized()), 0.5f);
    idle(1);
    event(0.1f);
    EXPECT_FLOAT_EQ(float(level.currentNormalized()), 0.1f);

    // A host that echoes at once: the last step's echo, during the drag, already ends the wait.
    adapter().hostEditBegin(3);
    level.applyHostNormalizedValue(0.6f);
    adapter().hostAutomate(3, 0.6f);
    event(0.6f);
    adapter().hostEditEnd(3);
    event(0.15f);
    EXPECT_FLOAT_EQ(float(level.currentNormalized()), 0.15f) << "automation right after the drag";

    // Other parameters are never held back.
    drag({0.7f});
    const float other = 0.35f;
    descriptor->port_event(handle, 4, sizeof(float), 0, &other);
    EXPECT_FLOAT_EQ(float(client().parameter(4).currentNormalized()), 0.35f);
}

// A host value that differs from the echo awaited is dropped, but it may be the host's own change
// (its automation overriding the drag), which the plug-in then runs at: once the wait ends without a
// newer value from the host or the editor, the editor shows the last value dropped.
TEST_F(LV2UiEchoes, AHostValueDroppedWhileAnEchoIsAwaitedIsShownWhenTheWaitEnds)
{
    Parameter& level = client().parameter(3);
    struct Case {
        const char* what;
        std::function<void()> afterTheAnswer;
        float shown;
    };
    const Case cases[] = {
        {"nothing newer", [] {}, 0.1f},
        {"the echo comes after it", [&] { event(0.5f); }, 0.5f},
        {"the editor writes again", [&] { drag({0.6f}); }, 0.6f},
        {"the host changes it again", [&] { event(0.3f); }, 0.3f},
    };
    for (const Case& c : cases) {
        level.applyHostNormalizedValue(0.9f);
        drag({0.5f});
        event(0.1f); // the host's automation answers the drag once
        EXPECT_FLOAT_EQ(float(level.currentNormalized()), 0.5f) << c.what << ": dropped while the echo is awaited";
        c.afterTheAnswer();
        idle(LV2Client::echoFilterTurns + 1);
        EXPECT_FLOAT_EQ(float(level.currentNormalized()), c.shown) << c.what;
        idle(LV2Client::echoFilterTurns + 1);
        event(0.9f); // nothing is left held for later
        EXPECT_FLOAT_EQ(float(level.currentNormalized()), 0.9f) << c.what;
    }

    // A value dropped while the editor holds a control without moving it is shown after the release,
    // unless the host sent a newer one after the release.
    struct Held {
        const char* what;
        std::function<void()> afterTheRelease;
        float shown;
    };
    const Held held[] = {{"nothing newer", [] {}, 0.25f}, {"a newer host value", [&] { event(0.4f); }, 0.4f}};
    for (const Held& c : held) {
        level.applyHostNormalizedValue(0.9f);
        adapter().hostEditBegin(3);
        event(0.25f);
        EXPECT_FLOAT_EQ(float(level.currentNormalized()), 0.9f) << c.what;
        adapter().hostEditEnd(3);
        c.afterTheRelease();
        idle(1);
        EXPECT_FLOAT_EQ(float(level.currentNormalized()), c.shown) << c.what;
    }
}

// The host owns the control port. One that holds it and ignores the editor's writes (automation
// playback) sends neither an echo nor a value, and its runs see a port that never changes: when the
// wait for the echo ends, the parameter, and with it the editor, returns to the port's value. Only a
// run that read the port after the write tells; a host that took the write keeps it.
TEST_F(LV2UiEchoes, AnEditorWriteTheHostNeverTookGivesWayToThePortWhenTheWaitEnds)
{
    Parameter& level = client().parameter(3);
    ShownValue editor;
    level.attachListener(editor);
    struct Case {
        const char* what;
        float portFirst;
        int runsFirst;
        float atTheWaitsEnd;
        float portThen;
        float shown;
    };
    for (const Case& c : {Case{"the host ignores the write", 0.6f, 4, 0.6f, 0.6f, 0.6f},
                          Case{"the host takes it without an echo", 0.1f, 4, 0.1f, 0.1f, 0.1f},
                          Case{"the host runs only after the wait", 0.6f, 0, 0.1f, 0.6f, 0.6f},
                          Case{"one run, which read the port before the host took it", 0.6f, 1, 0.1f, 0.1f, 0.1f}}) {
        level.applyHostNormalizedValue(0.6f);
        port = 0.6f;
        run(1);
        drag({0.3f, 0.1f});
        port = c.portFirst;
        run(c.runsFirst);
        idle(LV2Client::echoFilterTurns - 1);
        EXPECT_FLOAT_EQ(float(level.currentNormalized()), 0.1f) << c.what << ": while an echo may come";
        idle(1);
        EXPECT_FLOAT_EQ(float(level.currentNormalized()), c.atTheWaitsEnd) << c.what << ": when the wait ends";
        port = c.portThen;
        run(2);
        idle(1);
        EXPECT_FLOAT_EQ(float(level.currentNormalized()), c.shown) << c.what;
        EXPECT_FLOAT_EQ(float(editor.shown.back()), c.shown) << c.what;
        idle(LV2Client::echoFilterTurns);
        run(1);
        EXPECT_FLOAT_EQ(float(level.currentNormalized()), c.shown) << c.what << ": and stays";
    }

    // While the editor holds the control, its value wins; the wait begins at the release.
    level.applyHostNormalizedValue(0.6f);
    port = 0.6f;
    run(1);
    adapter().hostEditBegin(3);
    level.applyHostNormalizedValue(0.2f);
    adapter().hostAutomate(3, 0.2f);
    run(4);
    idle(LV2Client::echoFilterTurns + 5);
    EXPECT_FLOAT_EQ(float(level.currentNormalized()), 0.2f) << "held";
    adapter().hostEditEnd(3);
    idle(LV2Client::echoFilterTurns - 1);
    EXPECT_FLOAT_EQ(float(level.currentNormalized()), 0.2f) << "released, while an echo may come";
    idle(1);
    EXPECT_FLOAT_EQ(float(level.currentNormalized()), 0.6f) << "released, after the wait";
    level.detachListener(editor);
}

// The host closes the editor before the wait for an echo ends: no idle turn comes any more, so the
// next run takes the port's value again, whether the host ignored the write or took it.
TEST_F(LV2UiEchoes, ClosingTheEditorEndsTheWaitsAndTheNextRunTakesThePort)
{
    Parameter& level = client().parameter(3);
    for (const float portAtClose : {0.6f, 0.1f}) {
        dragFromThePortsValue();
        if (HasFatalFailure())
            return;
        port = portAtClose;
        run(2);
        idle(3);
        descriptor->cleanup(handle);
        handle = nullptr;
        EXPECT_FLOAT_EQ(float(level.currentNormalized()), 0.1f) << portAtClose << ": until the next run";
        run(1);
        EXPECT_FLOAT_EQ(float(level.currentNormalized()), portAtClose);
    }
}

TEST_F(LV2Ui, WithoutWidgetOnlyTheHostLinkIsStored)
{
    EXPECT_EQ(create(nullptr, ui.features(instance)), instance);
    EXPECT_TRUE(client().editorLog.empty());
    adapter().hostAutomate(5, 0.25f);
    ASSERT_EQ(ui.writes.size(), 1u);
    EXPECT_EQ(ui.writes[0].port, 5u);
    EXPECT_EQ(ui.writes[0].size, 4u);
    EXPECT_EQ(ui.writes[0].protocol, 0u);
    EXPECT_EQ(ui.writes[0].value, 0.25f);
}

TEST_F(LV2Ui, AWindowThatCannotOpenIsAFailedUi)
{
    lv2test::RecordingGraphics::windowsCanOpen = false;
    LV2UI_Widget widget = nullptr;
    EXPECT_EQ(create(&widget, ui.features(instance)), nullptr);
    EXPECT_EQ(widget, nullptr);
    EXPECT_TRUE(ui.log.empty()) << "no size reported for a window that isn't there";
}

TEST_F(LV2Ui, ResizeInterfaceResizesTheEditorOrReportsFailure)
{
    const auto* resize = static_cast<const LV2UI_Resize*>(descriptor->extension_data(LV2_UI__resize));
    ASSERT_NE(resize, nullptr);
    EXPECT_EQ(descriptor->extension_data("urn:nothing"), nullptr);
    EXPECT_NE(resize->ui_resize(nullptr, 1000, 600), 0) << "no UI";
    EXPECT_NE(resize->ui_resize(instance, 1000, 600), 0) << "no editor yet";

    LV2UI_Widget widget = nullptr;
    LV2UI_Handle handle = create(&widget, ui.features(instance));
    EXPECT_EQ(resize->ui_resize(handle, 1000, 600), 0);
    int32_t width = 0, height = 0;
    client().editor()->editorSize(width, height);
    EXPECT_EQ(width, 1000);
    EXPECT_EQ(height, 600);
    descriptor->cleanup(handle);
    EXPECT_NE(resize->ui_resize(handle, 800, 500), 0) << "window closed";
}

TEST_F(LV2Ui, IdleInterfaceLetsTheHostLoopDriveTheEditor)
{
    const auto* idle = static_cast<const LV2UI_Idle_Interface*>(descriptor->extension_data(LV2_UI__idleInterface));
#ifdef _WIN32
    EXPECT_EQ(idle, nullptr) << "the editor's own timer drives its window";
    return;
#endif
    ASSERT_NE(idle, nullptr);
    EXPECT_EQ(idle->idle(instance), 0) << "no editor yet: nothing to do";
    LV2UI_Widget widget = nullptr;
    LV2UI_Handle handle = create(&widget, ui.features(instance));
    EXPECT_EQ(idle->idle(handle), 0);
    EXPECT_EQ(idle->idle(handle), 0);
    EXPECT_EQ(client().editorLog, (std::vector<std::string>{openedInParent, "idle", "idle"}));
}

TEST_F(LV2Ui, HostCommandReachesTouchWriteAndResizeFeatures)
{
    LV2UI_Widget widget = nullptr;
    ASSERT_NE(create(&widget, ui.features(instance)), nullptr);
    ui.log.clear();
    adapter().hostEditBegin(3);
    adapter().hostAutomate(3, 0.5f);
    adapter().hostAutomate(-1, 0.5f);
    adapter().hostAutomate(7, 0.5f); // past the last parameter
    adapter().hostEditEnd(3);
    EXPECT_EQ(ui.log, (std::vector<std::string>{"grab 3", "release 3"}));
    ASSERT_EQ(ui.writes.size(), 1u);
    EXPECT_EQ(ui.writes[0].port, 3u);

    EXPECT_TRUE(client().requestEditorResize(640, 400));
    ui.resizeAnswer = 1;
    EXPECT_FALSE(adapter().hostResizeRequest(640, 400));
    EXPECT_EQ(client().pluginFormatId(), PluginFormatId::lv2);
    EXPECT_EQ(client().hostApplication(), HostKind::unknown);

    // A UI created without touch and resize features reports neither.
    const LV2_Feature* const bare[] = {&ui.instanceAccess, nullptr};
    ASSERT_NE(create(nullptr, bare), nullptr);
    ui.log.clear();
    adapter().hostEditBegin(3);
    EXPECT_FALSE(adapter().hostResizeRequest(640, 400));
    EXPECT_TRUE(ui.log.empty());
}

// A wait for the echo that ended with neither the echo nor a dropped host value leaves the return to
// the port's value due until a run has read the port after the write. The editor closed before such
// a run ends that for good too: the next run takes the port's value, the write the host never took
// gives way.
TEST_F(LV2UiEchoes, ClosingTheEditorAfterAWaitEndedWithNoRunSinceLetsTheNextRunTakeThePort)
{
    Parameter& level = client().parameter(3);
    for (const int runsAfterTheWrite : {0, 1}) {
        SCOPED_TRACE(runsAfterTheWrite);
        dragFromThePortsValue();
        if (HasFatalFailure())
            return;
        run(runsAfterTheWrite); // the first run after a write may have read the port before it
        idle(LV2Client::echoFilterTurns);
        EXPECT_FLOAT_EQ(float(level.currentNormalized()), 0.1f) << "the wait has ended; the port's value awaits a run";
        descriptor->cleanup(handle);
        handle = nullptr;
        run(1);
        EXPECT_FLOAT_EQ(float(level.currentNormalized()), 0.6f) << "the host's port, unchanged since the write";
    }
}
