// The displays keep the parts of their picture that change only with the size and the parameters
// between frames. After a parameter change or a resize, an open editor shows exactly what an
// editor opened with that state shows.
#include "editor/zarn_gui.h"
#include "engine/parameter_list.h"
#include "engine/zarn_client.h"
#include "tests/gui/editor_fixture.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace norix;
using namespace zarn;

// Owns a client from construction, but the editor and window exist only after open(), so any
// parameter set before open() is the state the editor starts with. `window` points into the
// editor's window and owns nothing.
struct OpenEditor {
    std::unique_ptr<ZarnClient> client = makeClient<ZarnClient>();
    std::unique_ptr<ZarnGUI> editor;
    OffscreenWindow* window = nullptr;

    void open()
    {
        editor = std::make_unique<ZarnGUI>(*client, guitest::offscreenServices());
        editor->openEditorWindow(nullptr, nullptr, nullptr, WindowBackendKind::platformDefault);
        window = OffscreenWindow::from(editor->editorWindow());
        // One frame right after opening, so screen() already holds a picture when open() returns.
        window->runFrame();
    }
    void set(int index, double value)
    {
        // The cast throws std::bad_cast if the parameter at index is not a FloatParameter. The
        // value is given in plain units and converted to normalized, the way a host would send it.
        auto& p = dynamic_cast<FloatParameter&>(client->parameter(index));
        p.applyHostNormalizedValue(p.valueToNormalized(value));
    }
    void run(int frames) // long enough for every eased value to arrive
    {
        for (int i = 0; i < frames; ++i)
            window->runFrame();
    }
};

// Returns -1 for differing sizes, so an EXPECT_EQ against 0 fails instead of reading outside the
// smaller image. Otherwise it counts the pixels whose values are not equal.
int64_t differingPixels(const OwnedImage<uint32_t>& a, const OwnedImage<uint32_t>& b)
{
    if (a.width() != b.width() || a.height() != b.height())
        return -1;
    int64_t differing = 0;
    for (int32_t y = 0; y < a.height(); ++y)
        for (int32_t x = 0; x < a.width(); ++x)
            differing += a.at(x, y) != b.at(x, y);
    return differing;
}

TEST(KeptLayers, AfterParameterChangesAndAResizeThePictureIsAFreshEditors)
{
    OpenEditor kept;
    kept.open();
    kept.run(60);
    // screen() refers to the window's live image, which later frames overwrite, so the first
    // picture is copied out pixel by pixel.
    const OwnedImage<uint32_t>& before = kept.window->screen();
    OwnedImage<uint32_t> first;
    first.resize(before.width(), before.height());
    for (int32_t y = 0; y < before.height(); ++y)
        for (int32_t x = 0; x < before.width(); ++x)
            first.at(x, y) = before.at(x, y);

    kept.set(param::CompThreshold, -31.0);
    kept.set(param::CompRatio, 5.0);
    kept.set(param::Makeup, 7.5);
    kept.run(120);
    EXPECT_GT(differingPixels(kept.window->screen(), first), 0) << "the change shows";

    // Here the parameters are set before open(), so this editor never held layers built for the
    // old values; matching it shows that nothing kept in `kept` went stale.
    OpenEditor fresh;
    fresh.set(param::CompThreshold, -31.0);
    fresh.set(param::CompRatio, 5.0);
    fresh.set(param::Makeup, 7.5);
    fresh.open();
    fresh.run(120);
    EXPECT_EQ(differingPixels(kept.window->screen(), fresh.window->screen()), 0) << "after the parameter change";

    for (OpenEditor* e : {&kept, &fresh}) {
        e->window->resizeClientArea(1200, 825, false);
        e->run(120);
    }
    EXPECT_EQ(kept.window->screen().width(), 1200);
    // Opened with the final parameters and resized before running any frames, so its layers have
    // only ever been built for the final state. `kept` must match it pixel for pixel.
    OpenEditor resized;
    resized.set(param::CompThreshold, -31.0);
    resized.set(param::CompRatio, 5.0);
    resized.set(param::Makeup, 7.5);
    resized.open();
    resized.window->resizeClientArea(1200, 825, false);
    resized.run(120);
    EXPECT_EQ(differingPixels(kept.window->screen(), resized.window->screen()), 0) << "after the resize";
}

} // namespace
