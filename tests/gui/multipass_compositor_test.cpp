/*
 * Tests MultipassCompositor with RecordingPass, a pass that paints its tile in one flat colour and
 * records the tiles, thread indices, floating-point modes and prepare calls it sees. Each test
 * builds its own ThreadPool and compositor, appends passes through the fixture's add, and calls
 * lightTiles over a 40 x 30 image. SetUp fills that image with {1, 2, 3, 4}, so any pixel no pass
 * touched still reads that colour. The checks cover tile counts, pass order, disabled passes,
 * worker exceptions, the workers' MXCSR, maps of the wrong size and clipping to the output.
 */
#include "gui/multipass_compositor.h"

#include "core/errors.h"
#include "core/fp_control.h"
#include "material_maps.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <vector>

namespace norix {
namespace {

// Paints its tile in one colour and records what it saw.
class RecordingPass final : public CompositorPass {
public:
    RecordingPass(int32_t workers, ColorRGBA8 colour) : CompositorPass(workers), colour_(colour) {}

    void prepareBuffers(int32_t w, int32_t h, int32_t tw, int32_t th) override
    {
        prepared.push_back({w, h, tw, th});
    }
    void processTile(const CompositorBuffers& b, const IntRect& tile, int threadIndex) override
    {
        {
            // Workers call processTile concurrently, so every recorded field is updated under the
            // mutex.
            std::lock_guard lock(mutex);
            threads.insert(threadIndex);
            // Clears the six sticky exception-flag bits of MXCSR, so only the rounding and masking
            // mode is compared and flags raised earlier on a thread do not split equal modes.
            mxcsrSeen.insert(readMxcsr() & ~0x3Fu);
            ++tiles;
        }
        // Throws from inside a worker for exactly one tile, and that tile is never painted.
        if (tile == failOn)
            raiseOutOfMemory();
        // Fills the whole tile, so a later pass overwrites an earlier one; this is how list order
        // shows in the image.
        for (int32_t y = tile.minY; y < tile.maxY; ++y)
            for (int32_t x = tile.minX; x < tile.maxX; ++x)
                b.output.at(x, y) = colour_;
    }

    std::mutex mutex;
    std::set<int> threads;
    std::set<uint32_t> mxcsrSeen;
    int tiles = 0;
    std::vector<std::array<int32_t, 4>> prepared;
    // Matches no tile by default, so a pass throws only once a test sets it.
    IntRect failOn{-1, -1, -1, -1};

private:
    ColorRGBA8 colour_;
};

class MultipassCompositorTest : public testing::Test {
protected:
    void SetUp() override { image.resize(maps.width, maps.height); fill({1, 2, 3, 4}); }

    void fill(ColorRGBA8 c)
    {
        for (int32_t y = 0; y < image.height(); ++y)
            for (int32_t x = 0; x < image.width(); ++x)
                image.at(x, y) = c;
    }
    RecordingPass& add(MultipassCompositor& c, ColorRGBA8 colour)
    {
        // appendPass takes ownership, so a reference is kept first; it stays usable as long as the
        // compositor holds the pass.
        auto pass = std::make_unique<RecordingPass>(c.workerPool().workerCount(), colour);
        RecordingPass& ref = *pass;
        c.appendPass(std::move(pass));
        return ref;
    }
    void light(MultipassCompositor& c, const std::vector<IntRect>& tiles)
    {
        c.lightTiles(image.view(), tiles, maps.diffuse, maps.material, maps.depth);
    }
    // Cuts the whole area into square tiles as the frame pipeline does: 40 x 30 by 16 gives 3
    // columns by 2 rows, 6 tiles, with the last column and row cut short.
    static std::vector<IntRect> grid(int32_t w, int32_t h, int32_t step) { return test::tilesOf({0, 0, w, h}, step, step); }

    // The maps only set the image size in SetUp; their contents are never filled because
    // RecordingPass never reads them.
    test::MaterialMaps maps{40, 30};
    OwnedImage<ColorRGBA8> image;
};

TEST_F(MultipassCompositorTest, NoTilesTouchNoPixelAndRunNoPass)
{
    ThreadPool pool(2, 0, 0);
    MultipassCompositor compositor(pool);
    RecordingPass& pass = add(compositor, {9, 9, 9, 9});
    light(compositor, {});
    EXPECT_EQ(pass.tiles, 0);
    for (int32_t y = 0; y < image.height(); ++y)
        for (int32_t x = 0; x < image.width(); ++x)
            ASSERT_EQ(image.at(x, y), (ColorRGBA8{1, 2, 3, 4}));
}

TEST_F(MultipassCompositorTest, DisabledPassIsSkippedButStillPrepared)
{
    ThreadPool pool(2, 0, 0);
    MultipassCompositor compositor(pool);
    RecordingPass& first = add(compositor, {10, 0, 0, 255});
    RecordingPass& disabled = add(compositor, {20, 0, 0, 255});
    // A disabled pass is skipped by lightTiles but, as checked below, still receives
    // prepareBuffers.
    disabled.enabled = false;
    compositor.prepareBuffers(40, 30, 16, 16);
    light(compositor, grid(40, 30, 16));

    EXPECT_EQ(first.tiles, 6);
    EXPECT_EQ(disabled.tiles, 0);
    ASSERT_EQ(disabled.prepared.size(), 1u);
    EXPECT_EQ(disabled.prepared[0], (std::array<int32_t, 4>{40, 30, 16, 16}));
    // The bottom-right pixel lies in the last, clipped tile and keeps the first pass's colour
    // because the disabled pass painted nothing.
    EXPECT_EQ(image.at(39, 29), (ColorRGBA8{10, 0, 0, 255}));
}

TEST_F(MultipassCompositorTest, PassesRunInListOrderAndOnlyInsideTheTiles)
{
    ThreadPool pool(2, 0, 0);
    MultipassCompositor compositor(pool);
    add(compositor, {10, 0, 0, 255});
    add(compositor, {20, 0, 0, 255});
    // Two disjoint tiles: inside both, the second pass's colour wins, and the pixels just outside
    // each one keep the fill.
    light(compositor, {{0, 0, 8, 8}, {20, 10, 25, 30}});
    EXPECT_EQ(image.at(7, 7), (ColorRGBA8{20, 0, 0, 255}));
    EXPECT_EQ(image.at(24, 29), (ColorRGBA8{20, 0, 0, 255}));
    EXPECT_EQ(image.at(8, 7), (ColorRGBA8{1, 2, 3, 4}));
    EXPECT_EQ(image.at(19, 10), (ColorRGBA8{1, 2, 3, 4}));
}

TEST_F(MultipassCompositorTest, OneWorkerLightsEveryTileAsThreadZero)
{
    ThreadPool pool(1, 0, 0);
    MultipassCompositor compositor(pool);
    RecordingPass& pass = add(compositor, {5, 5, 5, 255});
    light(compositor, grid(40, 30, 8));
    EXPECT_EQ(pass.tiles, 20);
    // 40 x 30 in 8-pixel tiles gives 5 x 4 = 20 tiles, and with a one-worker pool every one of
    // them reports threadIndex 0.
    EXPECT_EQ(pass.threads, (std::set<int>{0}));
}

TEST_F(MultipassCompositorTest, WorkerExceptionComesBackToTheCaller)
{
    ThreadPool pool(2, 0, 0);
    MultipassCompositor compositor(pool);
    RecordingPass& pass = add(compositor, {5, 5, 5, 255});
    const auto tiles = grid(40, 30, 4);
    // 4-pixel tiles give 10 x 8 = 80 tiles; tile 37 throws OutOfMemoryError in a worker, and
    // lightTiles must rethrow it on the calling thread.
    pass.failOn = tiles[37];
    EXPECT_THROW(light(compositor, tiles), OutOfMemoryError);
    // The pool is still usable afterwards.
    pass.failOn = {-1, -1, -1, -1};
    EXPECT_NO_THROW(light(compositor, tiles));
}

TEST_F(MultipassCompositorTest, WorkersTakeTheCallersFloatingPointMode)
{
    ThreadPool pool(2, 0, 0);
    MultipassCompositor compositor(pool);
    RecordingPass& pass = add(compositor, {5, 5, 5, 255});
    // Runs once with pluginMxcsr and once with a second mode, restoring the caller's MXCSR after
    // each run; every tile must report the mode the caller set.
    for (uint32_t mode : {pluginMxcsr, 0x1F80u}) {
        pass.mxcsrSeen.clear();
        const uint32_t saved = readMxcsr();
        writeMxcsr(mode);
        light(compositor, grid(40, 30, 2));
        writeMxcsr(saved);
        EXPECT_EQ(pass.mxcsrSeen, (std::set<uint32_t>{mode & ~0x3Fu}));
    }
}

TEST_F(MultipassCompositorTest, MapsOfAnotherSizeAreRefused)
{
    ThreadPool pool(1, 0, 0);
    MultipassCompositor compositor(pool);
    RecordingPass& pass = add(compositor, {5, 5, 5, 255});
    // small.diffuse is 20 wide while the output and the other maps are 40 x 30, so lightTiles
    // throws CompositorError before any pass runs.
    test::MaterialMaps small(20, 30);
    EXPECT_THROW(compositor.lightTiles(image.view(), std::vector<IntRect>{{0, 0, 4, 4}}, small.diffuse, maps.material,
                                       maps.depth),
                 CompositorError);
    EXPECT_EQ(pass.tiles, 0);
}

TEST_F(MultipassCompositorTest, TilesAreClippedToTheOutput)
{
    ThreadPool pool(1, 0, 0);
    MultipassCompositor compositor(pool);
    RecordingPass& pass = add(compositor, {5, 5, 5, 255});
    // The first tile overhangs the 40 x 30 output and is lit only where it overlaps it; the second
    // lies wholly outside and is dropped, so the pass sees one tile.
    light(compositor, {{30, 20, 50, 40}, {60, 0, 70, 10}});
    EXPECT_EQ(pass.tiles, 1);
    EXPECT_EQ(image.at(39, 29), (ColorRGBA8{5, 5, 5, 255}));
}

} // namespace
} // namespace norix
