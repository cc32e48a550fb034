// An editor whose window cannot be seen (the host unmapped it) draws nothing while the audio
// keeps feeding it, and its first frame once shown is the picture of an editor seen all along.
#include "editor/zarn_gui.h"
#include "engine/zarn_client.h"
#include "tests/editor/open_editor.h"
#include "tests/testkit/moving_feedback.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

using namespace norix;
using namespace zarn;

using editortest::OpenEditor;

TEST(HiddenEditor, DrawsNothingThenCatchesUpInOneFrame)
{
    OpenEditor seen, hidden;
    int step = 0;
    auto feedBoth = [&](int frames) {
        for (const int end = step + frames; step < end; ++step)
            for (OpenEditor* open : {&seen, &hidden}) {
                FeedbackRecord r = testkit::movingFeedbackRecord(step);
                open->editor->receiveFeedback(&r);
                open->window->runFrame();
            }
    };
    feedBoth(20); // past the gain map's first frames, which hold its trails back
    hidden.window->setShown(false);
    const int paintsBefore = hidden.window->paintCount();
    const int seenBefore = seen.window->paintCount();
    feedBoth(40);
    EXPECT_GT(seen.window->paintCount(), seenBefore + 20) << "the displays move with the feed";
    EXPECT_EQ(hidden.window->paintCount(), paintsBefore) << "nothing drawn while it cannot be seen";

    hidden.window->setShown(true);
    EXPECT_EQ(hidden.window->paintCount(), paintsBefore + 1) << "one frame catches up";
    const auto& a = seen.window->screen();
    const auto& b = hidden.window->screen();
    ASSERT_EQ(a.width(), b.width());
    int64_t differing = 0;
    for (int32_t y = 0; y < a.height(); ++y)
        for (int32_t x = 0; x < a.width(); ++x)
            differing += a.at(x, y) != b.at(x, y);
    EXPECT_EQ(differing, 0) << "the picture of an editor seen all along";
}

} // namespace
