// Editors of one process (several instances of the plug-in in a host) hold one decoded copy of
// the background artwork between them, freed when the last of them goes.
#include "editor/zarn_gui.h"
#include "engine/zarn_client.h"
#include "gui/background_artwork.h"
#include "tests/editor/open_editor.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace norix;
using namespace zarn;

using editortest::OpenEditor;

TEST(SharedArtwork, EditorsShareOneDecodedCopyFreedWithTheLast)
{
    auto first = std::make_unique<OpenEditor>(800);
    auto second = std::make_unique<OpenEditor>(1200); // another size: its own resample, the same decode
    const std::shared_ptr<const BackgroundArtwork>& artwork = first->editor->decodedArtwork();
    ASSERT_NE(artwork, nullptr);
    EXPECT_EQ(second->editor->decodedArtwork(), artwork);
    EXPECT_EQ(artwork->diffuse.width(), 1600) << "the artwork at full size, about 17.6 MB";
    EXPECT_EQ(artwork->depth.height(), 1100);
    EXPECT_EQ(second->editor->backgroundDiffuse().width(), 1200);

    const std::weak_ptr<const BackgroundArtwork> held = artwork;
    first.reset();
    EXPECT_FALSE(held.expired()) << "the second editor still shows it";
    second.reset();
    EXPECT_TRUE(held.expired()) << "freed with the last editor";

    OpenEditor later(800);
    ASSERT_NE(later.editor->decodedArtwork(), nullptr) << "decoded again for the next editor";
    EXPECT_EQ(later.editor->decodedArtwork()->material.width(), 1600);
}

} // namespace
