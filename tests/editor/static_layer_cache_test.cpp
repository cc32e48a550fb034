#include "editor/static_layer_cache.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using norix::ColorRGBA8;
using norix::ImageView;
using norix::IntRect;
using norix::OwnedImage;
using zarn::StaticLayerCache;

struct StaticLayerCacheTest : ::testing::Test {
    OwnedImage<ColorRGBA8> image;
    StaticLayerCache cache;
    std::vector<IntRect> drawn;

    StaticLayerCacheTest()
    {
        image.resize(40, 30);
        for (int32_t y = 0; y < 30; ++y)
            for (int32_t x = 0; x < 40; ++x)
                image.view().at(x, y) = {uint8_t(x), uint8_t(y), 9, 255};
    }

    // The "layer": every channel plus one, so what it was drawn over shows.
    void paint(const IntRect& r)
    {
        const ImageView<ColorRGBA8> view = image.view();
        cache.paint(view, r, [&](const IntRect& rows) {
            drawn.push_back(rows);
            for (int32_t y = rows.minY; y < rows.maxY; ++y)
                for (int32_t x = rows.minX; x < rows.maxX; ++x) {
                    ColorRGBA8& p = view.at(x, y);
                    p = {uint8_t(p.r + 1), uint8_t(p.g + 1), uint8_t(p.b + 1), p.a};
                }
        });
    }
    void restore(const IntRect& r)
    {
        for (int32_t y = r.minY; y < r.maxY; ++y)
            for (int32_t x = r.minX; x < r.maxX; ++x)
                image.view().at(x, y) = {uint8_t(x), uint8_t(y), 9, 255};
    }
};

TEST_F(StaticLayerCacheTest, CopiesOnlyRowsWhoseSpanAndBackgroundMatch)
{
    paint({0, 0, 40, 30});
    EXPECT_EQ(cache.rowsDrawn(), 30);
    restore({0, 0, 40, 30});
    drawn.clear();
    paint({5, 5, 20, 20});
    EXPECT_TRUE(drawn.empty());
    EXPECT_EQ(image.view().at(5, 5), (ColorRGBA8{6, 6, 10, 255}));

    // A changed background pixel redraws its row alone; the rows around it still come from the cache.
    restore({0, 0, 40, 30});
    image.view().at(10, 12) = {100, 100, 100, 255};
    drawn.clear();
    paint({0, 10, 40, 15});
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0], (IntRect{0, 12, 40, 13}));
    EXPECT_EQ(image.view().at(10, 12), (ColorRGBA8{101, 101, 101, 255}));
    EXPECT_EQ(image.view().at(10, 11), (ColorRGBA8{11, 12, 10, 255}));

    // Forgotten, every row is drawn again.
    restore({0, 0, 40, 30});
    cache.forget();
    paint({0, 0, 40, 2});
    EXPECT_EQ(cache.rowsDrawn(), 2);
}

TEST_F(StaticLayerCacheTest, RowsKeptInPartAreDrawnWhenARectangleReachesBeyond)
{
    paint({0, 0, 10, 5});
    paint({20, 0, 30, 5}); // apart from the first span: replaces it
    restore({0, 0, 40, 30});
    paint({0, 0, 10, 5});
    EXPECT_EQ(cache.rowsDrawn(), 5);
    paint({10, 0, 20, 5}); // meets the span: joins it
    restore({0, 0, 40, 30});
    drawn.clear();
    paint({0, 0, 20, 5});
    EXPECT_TRUE(drawn.empty());
    paint({0, 0, 21, 5});
    EXPECT_EQ(cache.rowsDrawn(), 5);
    // A resized view starts empty.
    image.resize(41, 30);
    restore({0, 0, 41, 30});
    paint({0, 0, 10, 5});
    EXPECT_EQ(cache.rowsDrawn(), 5);
}

} // namespace
