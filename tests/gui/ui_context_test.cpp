/*
 * Checks the UIContext that a FakeRoot owns: how an editor resize request is settled between the
 * host callbacks and the native window, the bounded table of user pointer slots, element lookup by
 * id, and the size queries the context answers from the root. FakeClient and FakeWindow record
 * what the context asks of them. Each table row can then check three things: the returned answer,
 * whether the host was asked, and how the window was resized.
 */
#include "gui/ui_context.h"

#include "tests/gui/fake_editor.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using namespace norix;
using guitest::FakeRoot;

// Host side of a resize. The format and host kind it reports decide which path the context takes,
// and accepts is what it answers.
class FakeClient final : public IClient {
public:
    bool accepts = false;
    PluginFormatId format = PluginFormatId::vst3;
    HostKind host = HostKind::unknown;
    int requests = 0;

    // Counts every call, so a case can tell whether the host was consulted at all. The requested
    // size is ignored.
    bool requestEditorResize(int32_t, int32_t) override
    {
        ++requests;
        return accepts;
    }
    HostKind hostApplication() override { return host; }
    PluginFormatId pluginFormatId() override { return format; }
};

class FakeWindow final : public IWindow {
public:
    bool succeeds = true;
    std::optional<bool> resizedWithParents; // set when resizeClientArea was called

    void pumpOneMessage() override {}
    bool windowClosed() override { return false; }
    int64_t clockMilliseconds() override { return 0; }
    void* nativeHandle() override { return nullptr; }
    // Storing the flag in an optional keeps an empty value (the window was never asked) apart from
    // a call made with false.
    bool resizeClientArea(int32_t, int32_t, bool alsoParents) override
    {
        resizedWithParents = alsoParents;
        return succeeds;
    }
};

// One row of the resize table. An empty windowResizedWithParents means the window must not be
// resized at all.
struct ResizeCase {
    const char* what;
    PixelSize request;
    bool hasHost;
    bool hostAccepts;
    PluginFormatId format;
    HostKind hostKind;
    bool hasWindow;
    bool windowSucceeds;
    bool expected;
    bool hostAsked;
    std::optional<bool> windowResizedWithParents;
};

TEST(UIContext, AskEditorResize)
{
    using F = PluginFormatId;
    const PixelSize current{800, 550}, other{1600, 1100};
    // Rows as the expectations read: the current 800 x 550 succeeds without asking anyone. An
    // accepting VST3 host ends the request, and a refusing one falls back to the window without
    // parents. VST2 resizes the window even after the host accepts, and passes parents only under
    // HostKind::cubase. With no window the request fails after the host refuses. With no host the
    // window decides alone.
    const ResizeCase cases[] = {
        {"current size: yes, nobody asked", current, true, false, F::vst3, HostKind::unknown, true, false, true, false, {}},
        {"VST3 host accepts: it resizes", other, true, true, F::vst3, HostKind::unknown, true, true, true, true, {}},
        {"VST3 host refuses: the window resizes", other, true, false, F::vst3, HostKind::unknown, true, true, true, true, false},
        {"VST2 accepted: the window resizes all the same", other, true, true, F::vst2, HostKind::reaper, true, true, true, true, false},
        {"VST2 in host kind 3: parents too", other, true, false, F::vst2, HostKind::cubase, true, true, true, true, true},
        {"VST3 in host kind 3: no parents", other, true, false, F::vst3, HostKind::cubase, true, true, true, true, false},
        {"the window's answer counts", other, true, false, F::lv2, HostKind::unknown, true, false, false, true, false},
        {"no window: no", other, true, false, F::aax, HostKind::unknown, false, true, false, true, {}},
        {"no host callbacks: the window alone", other, false, false, F::vst2, HostKind::cubase, true, true, true, false, false},
    };
    for (const ResizeCase& c : cases) {
        FakeRoot root;
        FakeClient client;
        FakeWindow window;
        client.accepts = c.hostAccepts;
        client.format = c.format;
        client.host = c.hostKind;
        window.succeeds = c.windowSucceeds;
        // Makes current the size the root already has, which is what lets the first row succeed
        // untouched.
        root.windowSize = current;
        root.host = c.hasHost ? &client : nullptr;
        root.window = c.hasWindow ? &window : nullptr;
        EXPECT_EQ(root.context->askEditorResize(c.request.width, c.request.height), c.expected) << c.what;
        EXPECT_EQ(client.requests > 0, c.hostAsked) << c.what;
        EXPECT_EQ(window.resizedWithParents, c.windowResizedWithParents) << c.what;
    }
}

// The expectations allow slots 0 to 15 only. Storing outside that range fails, reading outside it
// gives null, and a slot never stored also reads null.
TEST(UIContext, UserPointerSlots)
{
    FakeRoot root;
    UIContext& context = *root.context;
    int a = 0, b = 0;
    EXPECT_TRUE(context.storeUserPointer(0, &a));
    EXPECT_TRUE(context.storeUserPointer(15, &b));
    EXPECT_FALSE(context.storeUserPointer(16, &a));
    EXPECT_FALSE(context.storeUserPointer(-1, &a));
    EXPECT_EQ(context.fetchUserPointer(0), &a);
    EXPECT_EQ(context.fetchUserPointer(15), &b);
    EXPECT_EQ(context.fetchUserPointer(1), nullptr);
    EXPECT_EQ(context.fetchUserPointer(16), nullptr);
    EXPECT_EQ(context.fetchUserPointer(-1), nullptr);
}

TEST(UIContext, ElementsById)
{
    FakeRoot root;
    UIElement& knob = root.makeChild<UIElement>(*root.context, 0);
    knob.setId("knob");
    EXPECT_EQ(root.context->elementWithId(nullptr), nullptr);
    // The reserved "__ROOT__" finds the root even though no id was set on it.
    EXPECT_EQ(root.context->elementWithId("__ROOT__"), &root);
    EXPECT_EQ(root.context->elementWithId("knob"), &knob);
    EXPECT_EQ(&root.context->treeRoot(), &root);
}

// Each size query must report what the root holds. The defaults come from the listed rules, and
// the user and window areas come from the root's fields unchanged.
TEST(UIContext, SizesComeFromTheRoot)
{
    FakeRoot root(0, SizeRules::listed(800, 550, {1.0f, 1.25f, 2.0f}));
    root.userSize = {1000, 688};
    root.windowSize = {1010, 700};
    UIContext& context = *root.context;
    EXPECT_EQ(context.defaultEditorSize(), (PixelSize{800, 550}));
    EXPECT_EQ(context.defaultEditorWidth(), 800);
    EXPECT_EQ(context.defaultEditorHeight(), 550);
    EXPECT_EQ(context.userAreaSize(), (PixelSize{1000, 688}));
    EXPECT_EQ(context.windowAreaSizeDevice(), (PixelSize{1010, 700}));
    EXPECT_TRUE(context.editorCanResize());
    EXPECT_EQ(context.uiScaleFactor(), 1.0f);
    // snapToValidSize must agree with the rules' own snapToNearestSize for every width, including
    // 1 and a very large one, with the height at half the width.
    for (int32_t w : {1, 799, 1000, 1300, 1700, 8388608}) {
        int32_t sw = w, sh = w / 2, gw = w, gh = w / 2;
        context.snapToValidSize(sw, sh);
        root.rules.snapToNearestSize(gw, gh);
        EXPECT_EQ(sw, gw) << w;
        EXPECT_EQ(sh, gh) << w;
    }
}

} // namespace
