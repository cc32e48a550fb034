// Passes 5 to 7: skybox reflection, emission, and the conversion to 8-bit pixels.
#include "gui/pbr_passes.h"
#include "gui/pbr_kernels_avx2.h"
#include "gui/pbr_tile_images.h"

#include <utility>

namespace norix {

using namespace pbr;

namespace {

// Where four pixels sample one skybox level each: level, column, rows, and the vertical weights
// in 14 bits packed as (upper, lower) 16-bit pairs for pmaddwd. Every level keeps one trailing
// pixel past each row, so the pair (x0, x0 + 1) can always be read; where the sample is clamped
// to the last column its horizontal weight is 0.
template <int lanes>
struct LevelSpotsOf {
    // Each array carries the alignas(32), so locateSpots can store into it with aligned 16-byte
    // stores and locateSpots8 with aligned 32-byte stores. One slot per lane: the level index, the
    // left column x0, the rows y0 and y1, and the packed pair of vertical weights.
    alignas(32) int32_t level[lanes], x0[lanes], y0[lanes], y1[lanes], weights[lanes];
};
using LevelSpots = LevelSpotsOf<4>;

// One axis of the bilinear taps of four lanes, as bilinearTap: u clamped below at 0 (NaN too),
// both taps on the last pixel past it (there f = 0).
[[gnu::always_inline]] inline void locateAxis(__m128 u, __m128 size, __m128i& i0, __m128i& i1, __m128& f)
{
    u = _mm_max_ps(u, _mm_setzero_ps());
    // last is the final real pixel index of the level. The padded pixel sits one past it, at index
    // size.
    const __m128 last = _mm_sub_ps(size, splat(1.0f));
    // Lanes at or past the last real pixel are not inside, and get both taps and f = 0 in the
    // steps below.
    const __m128 inside = _mm_cmplt_ps(u, last);
    // u is already at least 0, so truncation equals floor. For example, u = 3.25 gives i0 = 3.
    i0 = _mm_cvttps_epi32(_mm_min_ps(u, last));
    // Inside, f is the fractional part: u = 3.25 gives f = 0.25. Outside, the mask zeroes f, so
    // only the i0 tap counts.
    f = _mm_and_ps(inside, _mm_sub_ps(u, _mm_cvtepi32_ps(i0)));
    // The inside mask is all ones, which is -1 as an integer, so subtracting it gives i1 = i0 + 1.
    // Outside, i1 = i0. For example, size 8 and u = 7.3 give i0 = i1 = 7 and f = 0.
    i1 = _mm_sub_epi32(i0, _mm_castps_si128(inside));
}

// Level index (whole, 0..12, as floats), sample point (x, y) on level 0 of wk x hk. Returns the
// horizontal weights of the second column.
[[gnu::always_inline]] inline __m128 locateSpots(__m128 level, __m128 x, __m128 y, float wk, float hk, LevelSpots& out)
{
    // The level is already whole, so truncation only converts it to an integer index into the
    // SkyLevel table.
    const __m128i index = _mm_cvttps_epi32(level);
    _mm_store_si128(reinterpret_cast<__m128i*>(out.level), index);
    // Writing 127 - index into the exponent field builds the float 2^-index exactly. For example,
    // index 3 gives exponent 124, which is 0.125.
    const __m128 scale = _mm_castsi128_ps(_mm_slli_epi32(_mm_sub_epi32(_mm_set1_epi32(127), index), 23)); // 2^-level
    // Truncating the scaled size gives the level's pixel count. For example, wk = 1001 at level 3
    // gives 125.125, truncated to 125.
    const __m128 width = _mm_cvtepi32_ps(_mm_cvttps_epi32(_mm_mul_ps(splat(wk), scale)));  // wk >> level
    const __m128 height = _mm_cvtepi32_ps(_mm_cvttps_epi32(_mm_mul_ps(splat(hk), scale)));
    __m128i x0, x1, y0, y1;
    __m128 fx, fy;
    // This maps the level 0 coordinate to the level's pixel-centre grid. For example, x = 100.5 on
    // level 1 gives 49.75, so x0 = 49 and fx = 0.75.
    locateAxis(_mm_sub_ps(_mm_mul_ps(x, scale), splat(0.5f)), width, x0, x1, fx);
    locateAxis(_mm_sub_ps(_mm_mul_ps(y, scale), splat(0.5f)), height, y0, y1, fy);
    _mm_store_si128(reinterpret_cast<__m128i*>(out.x0), x0);
    _mm_store_si128(reinterpret_cast<__m128i*>(out.y0), y0);
    _mm_store_si128(reinterpret_cast<__m128i*>(out.y1), y1);
    // lower is the weight of row y1, which is fy rounded to 14 bits. upper = 16384 - lower, so the
    // two weights always sum exactly to 16384. Both fit in a signed 16-bit word.
    const __m128i lower = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(fy, splat(16384.0f)), splat(0.5f)));
    const __m128i upper = _mm_sub_epi32(_mm_set1_epi32(16384), lower);
    // lower goes in the high word and upper in the low word. pmaddwd on the interleaved (top,
    // bottom) words then gives top × upper + bottom × lower. The largest result, 255 × 16384, fits
    // in int32.
    _mm_store_si128(reinterpret_cast<__m128i*>(out.weights), _mm_or_si128(_mm_slli_epi32(lower, 16), upper));
    // Only x0 is stored, because the caller reads x0 and x0 + 1 in one 8-byte load. The horizontal
    // weight stays in float so the caller can fold it into its gains.
    return fx;
}

// A skybox level's rows, looked up once per tile.
struct SkyLevel {
    // This is the first byte of level row 0. Rows are addressed in bytes, so the pitch need not be
    // a multiple of the pixel size.
    const std::byte* pixels;
    int64_t pitch;

    // y is widened to int64 before it is multiplied by the pitch, so the row offset is computed in
    // 64 bits.
    const ColorRGBA8* row(int32_t y) const { return reinterpret_cast<const ColorRGBA8*>(pixels + y * pitch); }
};

// The vertical mixes of one lane's two columns on its level, channels 0..255 times 16384.
template <typename Spots>
[[gnu::always_inline]] inline void verticalPair(const SkyLevel* levels, const Spots& s, int lane, __m128& left, __m128& right)
{
    // The lane's own level is used; lanes of one group may sit on different levels.
    const SkyLevel& level = levels[s.level[lane]];
    const __m128i zero = _mm_setzero_si128();
    // The 8-byte load takes pixels x0 and x0 + 1 of row y0, widened to 16-bit words in the order
    // r0 g0 b0 a0 r1 g1 b1 a1.
    const __m128i top = _mm_unpacklo_epi8(
        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(level.row(s.y0[lane]) + s.x0[lane])), zero);
    const __m128i bottom = _mm_unpacklo_epi8(
        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(level.row(s.y1[lane]) + s.x0[lane])), zero);
    // The packed (lower, upper) pair is broadcast, so every channel gets the same vertical
    // weights.
    const __m128i weights = _mm_set1_epi32(s.weights[lane]);
    // The low interleave pairs each channel of column x0 as (top, bottom). pmaddwd returns top ×
    // upper + bottom × lower, one int32 per channel. The high interleave does the same for column
    // x0 + 1.
    left = _mm_cvtepi32_ps(_mm_madd_epi16(_mm_unpacklo_epi16(top, bottom), weights));
    right = _mm_cvtepi32_ps(_mm_madd_epi16(_mm_unpackhi_epi16(top, bottom), weights));
}

// Each level as an image with one trailing pixel per row, a copy of the row's last pixel.
void padSkyboxLevels(Mipmap<ColorRGBA8>& map)
{
    // Every level, level 0 included, gets the duplicated pixel, because any level can be sampled.
    for (size_t i = 0; i < map.levelCount(); ++i) {
        OwnedImage<ColorRGBA8>& level = map.level(i);
        const int32_t w = level.width(), h = level.height();
        OwnedImage<ColorRGBA8> padded;
        padded.resize(w, h, 0, 16, 1);
        // std::as_const picks the const view of the old image as the source. The copy covers only
        // its w × h pixels.
        copyPixels(std::as_const(level).view(), padded.view(), {0, 0, w, h});
        // The duplicated pixel means a pair read at x0 = w - 1 finds a defined colour at column w,
        // where the horizontal weight is 0.
        for (int32_t y = 0; y < h; ++y)
            padded.row(y)[w] = padded.row(y)[w - 1];
        // The padded image replaces the level in place, so the level count and order stay the
        // same.
        level = std::move(padded);
    }
}

// What every row of a tile shares.
struct SkyTile {
    // This table holds per-level row pointers, indexed by the level slots of LevelSpotsOf.
    const SkyLevel* levels;
    float wd, hd, wk, hk; // user area and skybox level 0 sizes
    // This is the deepest usable level index, kept as a float so it can clamp the lod-derived
    // level with min.
    float lastLevel;
    float strength; // amount / 255, Cd's 1 / 255 and the vertical weights' 1 / 16384
};

// locateAxis of eight lanes.
[[gnu::target("avx2,fma"), gnu::always_inline]] inline void locateAxis8(__m256 u, __m256 size, __m256i& i0, __m256i& i1,
                                                                       __m256& f)
{
    // This is the same clamp as in locateAxis; max returns its second operand, 0, for NaN.
    u = _mm256_max_ps(u, _mm256_setzero_ps());
    const __m256 last = _mm256_sub_ps(size, _mm256_set1_ps(1.0f));
    // The ordered less-than is false at and past the last pixel, as in the four-lane version.
    const __m256 inside = _mm256_cmp_ps(u, last, _CMP_LT_OS);
    i0 = _mm256_cvttps_epi32(_mm256_min_ps(u, last));
    f = _mm256_and_ps(inside, _mm256_sub_ps(u, _mm256_cvtepi32_ps(i0)));
    // Inside lanes get i0 + 1; the others repeat i0.
    i1 = _mm256_sub_epi32(i0, _mm256_castps_si256(inside));
}

// locateSpots of eight lanes.
[[gnu::target("avx2,fma"), gnu::always_inline]] inline __m256 locateSpots8(__m256 level, __m256 x, __m256 y, float wk,
                                                                          float hk, LevelSpotsOf<8>& out)
{
    const __m256i index = _mm256_cvttps_epi32(level);
    _mm256_store_si256(reinterpret_cast<__m256i*>(out.level), index);
    // This builds 2^-index per lane, as in locateSpots.
    const __m256 scale = _mm256_castsi256_ps(_mm256_slli_epi32(_mm256_sub_epi32(_mm256_set1_epi32(127), index), 23));
    const __m256 width = _mm256_cvtepi32_ps(_mm256_cvttps_epi32(_mm256_mul_ps(_mm256_set1_ps(wk), scale)));
    const __m256 height = _mm256_cvtepi32_ps(_mm256_cvttps_epi32(_mm256_mul_ps(_mm256_set1_ps(hk), scale)));
    __m256i x0, x1, y0, y1;
    __m256 fx, fy;
    const __m256 half = _mm256_set1_ps(0.5f);
    locateAxis8(_mm256_sub_ps(_mm256_mul_ps(x, scale), half), width, x0, x1, fx);
    locateAxis8(_mm256_sub_ps(_mm256_mul_ps(y, scale), half), height, y0, y1, fy);
    _mm256_store_si256(reinterpret_cast<__m256i*>(out.x0), x0);
    _mm256_store_si256(reinterpret_cast<__m256i*>(out.y0), y0);
    _mm256_store_si256(reinterpret_cast<__m256i*>(out.y1), y1);
    // These are the 14-bit vertical weights, packed as in locateSpots. They sum to 16384.
    const __m256i lower = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(fy, _mm256_set1_ps(16384.0f)), half));
    const __m256i upper = _mm256_sub_epi32(_mm256_set1_epi32(16384), lower);
    _mm256_store_si256(reinterpret_cast<__m256i*>(out.weights), _mm256_or_si256(_mm256_slli_epi32(lower, 16), upper));
    return fx;
}

// The AVX2 build of one tile row: the geometry eight pixels at a time (lanes past the row get a
// flat surface of material (255, 0, 0), as SurfaceLanes pads), the samples one pixel at a time.
[[gnu::target("avx2,fma")]] void skyboxRowAvx2(const SkyTile& sky, const ColorRGB32F* normals, const ColorL32F* curvatures,
                                               const ColorRGBA8* material, const ColorRGBA8* diffuse, ColorRGBA32F* a,
                                               int32_t column, int32_t row, int32_t count)
{
    const __m256 half = _mm256_set1_ps(0.5f), one = _mm256_set1_ps(1.0f);
    // spread is wk × hk / 100000. For example, a 1024 × 512 skybox gives 5.24288.
    const __m256 spread = _mm256_set1_ps(sky.wk * sky.hk * 0.00001f), lastLevel = _mm256_set1_ps(sky.lastLevel);
    const __m256 toUnit = _mm256_set1_ps(1.0f / 255.0f);
    for (int32_t i = 0; i < count; i += 8) {
        // The count is clamped to the pixels left in the row, so the last group reads no further
        // than the row's end.
        const SurfaceLanes8 in = loadSurface8(normals + i, curvatures + i, material + i, std::min(8, count - i));
        const __m256 nx = in.nx, ny = in.ny, nz = in.nz, curvature = in.curvature;
        const int lanes = std::min(8, count - i);
        // Material byte 0 drives the level of detail and byte 1 the gain, both scaled to 0..1.
        const __m256 mr = _mm256_mul_ps(_mm256_cvtepi32_ps(byteOf(in.material, 0)), toUnit);
        const __m256 mg = _mm256_mul_ps(_mm256_cvtepi32_ps(byteOf(in.material, 1)), toUnit);

        const ViewLanes8 view = viewLanes8(column + i, row, sky.wd, sky.hd);
        const __m256 viewX = view.x, viewY = view.y, viewZ = view.z;

        // d2 = 2 (V·n), the dot product of the view and normal vectors across the three axes.
        const __m256 d2 = _mm256_mul_ps(_mm256_set1_ps(2.0f),
                                        _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(viewX, nx), _mm256_mul_ps(viewY, ny)),
                                                      _mm256_mul_ps(viewZ, nz)));
        // Only the x and y of the reflected vector R = V - d2 n are needed, because the skybox is
        // looked up from those two alone.
        const __m256 rx = _mm256_sub_ps(viewX, _mm256_mul_ps(d2, nx)), ry = _mm256_sub_ps(viewY, _mm256_mul_ps(d2, ny));
        // log2Linear of 1 + curvature x spread.
        const __m256i bits = _mm256_castps_si256(_mm256_add_ps(one, _mm256_mul_ps(curvature, spread)));
        // The exponent field minus the 127 bias gives the whole part of log2.
        const __m256 exponent = _mm256_cvtepi32_ps(_mm256_sub_epi32(_mm256_srli_epi32(bits, 23), _mm256_set1_epi32(127)));
        const __m256 mantissa = _mm256_cvtepi32_ps(_mm256_and_si256(bits, _mm256_set1_epi32(0x7FFFFF)));
        // The mantissa over 2^23 adds a linear fraction. For example, 3.0 gives 1 + 0.5 = 1.5
        // rather than 1.585, and 1.0 gives 0.
        const __m256 log2 = _mm256_add_ps(exponent, _mm256_mul_ps(mantissa, _mm256_set1_ps(1.0f / 8388608.0f)));
        // lod = 6 mr + log2 / 2. For example, mr = 0.5 and log2 = 2 give lod 4.
        __m256 lod = _mm256_add_ps(_mm256_mul_ps(mr, _mm256_set1_ps(6.0f)), _mm256_mul_ps(half, log2));
        lod = _mm256_min_ps(_mm256_max_ps(lod, _mm256_setzero_ps()), _mm256_set1_ps(64.0f)); // NaN gives 0
        // Truncating the clamped lod gives the near level and the fractional part gives the far
        // weight. For example, lod 4.3 gives whole 4 and fraction 0.3.
        const __m256 whole = _mm256_cvtepi32_ps(_mm256_cvttps_epi32(lod));
        const __m256 fraction = _mm256_sub_ps(lod, whole);
        // rx from 1 to -1 maps across the level 0 pixel centres from 0.5 to wk - 0.5, mirrored
        // horizontally. For example, wk = 1024 and rx = 0 give 512. In sy, ry maps the other way
        // round.
        const __m256 sx = _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(half, _mm256_mul_ps(half, rx)), _mm256_set1_ps(sky.wk - 1.0f)), half);
        const __m256 sy = _mm256_add_ps(_mm256_mul_ps(_mm256_add_ps(half, _mm256_mul_ps(half, ry)), _mm256_set1_ps(sky.hk - 1.0f)), half);
        LevelSpotsOf<8> near, far;
        // The near and far levels are both clamped to lastLevel. When whole is at or past it, both
        // read the same level and the fraction only mixes two equal samples.
        const __m256 fxNear = locateSpots8(_mm256_min_ps(whole, lastLevel), sx, sy, sky.wk, sky.hk, near);
        const __m256 fxFar = locateSpots8(_mm256_min_ps(_mm256_add_ps(whole, one), lastLevel), sx, sy, sky.wk, sky.hk, far);
        const __m256 gain = _mm256_mul_ps(_mm256_set1_ps(sky.strength), mg);
        // farGain = gain × fraction and nearGain = gain × (1 - fraction), so the two levels
        // together always carry the whole gain.
        const __m256 farGain = _mm256_mul_ps(gain, fraction);
        const __m256 nearGain = _mm256_sub_ps(gain, farGain);
        alignas(32) float c[4][8];
        // c0 and c1 weight the near level's left and right columns by 1 - fx and fx. c2 and c3 do
        // the same for the far level. They go to memory so the per-lane loop can broadcast them.
        _mm256_store_ps(c[0], _mm256_sub_ps(nearGain, _mm256_mul_ps(nearGain, fxNear)));
        _mm256_store_ps(c[1], _mm256_mul_ps(nearGain, fxNear));
        _mm256_store_ps(c[2], _mm256_sub_ps(farGain, _mm256_mul_ps(farGain, fxFar)));
        _mm256_store_ps(c[3], _mm256_mul_ps(farGain, fxFar));
        // Only real lanes are sampled. The spots of the padded lanes are computed but never read.
        for (int lane = 0; lane < lanes; ++lane) {
            // verticalPair of the near and the far level side by side: halves [near | far].
            const SkyLevel& nearLevel = sky.levels[near.level[lane]];
            const SkyLevel& farLevel = sky.levels[far.level[lane]];
            const auto pixels = [&](const SkyLevel& level, int32_t y, int32_t x) {
                return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(level.row(y) + x));
            };
            // The near pair sits in the low 64 bits and the far pair in the high 64 bits. Widening
            // to 16-bit words puts the near level in the low 128-bit half and the far level in the
            // high half.
            const __m256i top = _mm256_cvtepu8_epi16(_mm_unpacklo_epi64(pixels(nearLevel, near.y0[lane], near.x0[lane]),
                                                                        pixels(farLevel, far.y0[lane], far.x0[lane])));
            const __m256i bottom = _mm256_cvtepu8_epi16(_mm_unpacklo_epi64(
                pixels(nearLevel, near.y1[lane], near.x0[lane]), pixels(farLevel, far.y1[lane], far.x0[lane])));
            // The near weights go to the low half and the far weights to the high half, matching
            // the halves of top and bottom, since pmaddwd works within each half.
            const __m256i weights = _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_set1_epi32(near.weights[lane])),
                                                            _mm_set1_epi32(far.weights[lane]), 1);
            const __m256 left = _mm256_cvtepi32_ps(_mm256_madd_epi16(_mm256_unpacklo_epi16(top, bottom), weights));
            const __m256 right = _mm256_cvtepi32_ps(_mm256_madd_epi16(_mm256_unpackhi_epi16(top, bottom), weights));
            // Each half multiplies its left column by its left weight and its right column by its
            // right weight. The low half uses c0 and c1, the high half c2 and c3.
            const __m256 sums = _mm256_add_ps(_mm256_mul_ps(left, join(_mm_set1_ps(c[0][lane]), _mm_set1_ps(c[2][lane]))),
                                              _mm256_mul_ps(right, join(_mm_set1_ps(c[1][lane]), _mm_set1_ps(c[3][lane]))));
            // Adding the halves sums the near and far contributions into one RGBA vector.
            const __m128 total = _mm_add_ps(_mm256_castps256_ps128(sums), _mm256_extractf128_ps(sums, 1));
            const __m128 gained = _mm_mul_ps(total, loadRGBA8(diffuse[i + lane]));
            // The pass adds to the accumulator rather than writing it, so the light already
            // gathered there is kept.
            store(a[i + lane], _mm_add_ps(load(a[i + lane]), gained));
        }
    }
}

} // namespace

// --- 5. Skybox reflections ----------------------------------------------------------------------

PassSkyboxReflections::PassSkyboxReflections(int32_t workerCount) : CompositorPass(workerCount) {}

PassSkyboxReflections::~PassSkyboxReflections() = default;

void PassSkyboxReflections::assignSkybox(OwnedImage<ColorRGBA8>&& image)
{
    // The old skybox is dropped first, so an empty image leaves none, and tileBody then adds
    // nothing.
    skybox_.reset();
    OwnedImage<ColorRGBA8> base = std::move(image);
    if (base.empty())
        return;
    // The nothrow new turns a failed allocation into a null pointer, which is then reported
    // through raiseOutOfMemory.
    auto map = std::unique_ptr<Mipmap<ColorRGBA8>>(new (std::nothrow) Mipmap<ColorRGBA8>());
    if (!map)
        raiseOutOfMemory();
    const int32_t w = base.width(), h = base.height();
    // The chain is asked for 12 levels below level 0, which is the bound that the 13-slot table in
    // tileBody relies on.
    map->allocateLevels(12, w, h);
    map->level(0) = std::move(base);
    // Each level is built from the one before it, so the order of the loop matters. Levels 1 and 2
    // use the box filter; deeper levels use the cubic filter.
    for (size_t i = 1; i < map->levelCount(); ++i) {
        const MipmapQuality quality = i <= 2 ? MipmapQuality::box : MipmapQuality::cubic;
        const IntRect whole{0, 0, map->level(i - 1).width(), map->level(i - 1).height()};
        // The dirty rect is the whole previous level, so every pixel of level i is generated.
        map->generateLevel(halveDirtyRect(whole, quality, whole.maxX, whole.maxY), quality, int32_t(i));
    }
    // Padding runs once every level exists.
    padSkyboxLevels(*map);
    // skybox_ is set only after the whole chain is built and padded.
    skybox_ = std::move(map);
}

// R = V - 2 (V.n) n; lod = material r 6 / 255 + log2(1 + curvature Wk Hk / 100000) / 2. The
// geometry runs four pixels at a time, the samples one pixel at a time.
template <bool wide>
[[gnu::always_inline]] inline void PassSkyboxReflections::tileBody(const CompositorBuffers& b, const IntRect& tile, int t)
{
    if (!skybox_)
        return;
    const int32_t tw = tile.width(), th = tile.height();
    const ImageRGB32F& normals = tileImage(b.normals, tile, t);
    const ImageL32F& curvatures = tileImage(b.curvatures, tile, t);
    ImageRGBA32F& acc = tileImage(b.accumulators, tile, t);
    // wd and hd are the size of the diffuse image's level 0; viewLanes uses them to build view
    // vectors from pixel positions.
    const float wd = float(b.diffuse->level(0).width()), hd = float(b.diffuse->level(0).height());
    const float wk = float(skybox_->level(0).width()), hk = float(skybox_->level(0).height());
    const __m128 spread = splat(wk * hk * 0.00001f), half = splat(0.5f);
    // amount / 255, Cd's 1 / 255 and the 14-bit scale of the vertical weights.
    const __m128 strength = splat(amount * (1.0f / 255.0f) * (1.0f / 255.0f) * (1.0f / 16384.0f));
    // This is the deepest level index tileBody may sample. For example, 13 levels give 12.
    const __m128 lastLevel = splat(float(std::min<size_t>(skybox_->levelCount(), 13) - 1));
    SkyLevel levels[13]; // allocateLevels keeps at most 12 levels below level 0
    // Row pointers are looked up once per tile, so the per-pixel sampling does no level lookups.
    for (size_t i = 0; i < std::min<size_t>(skybox_->levelCount(), 13); ++i) {
        const auto view = skybox_->level(i).view();
        levels[i] = {reinterpret_cast<const std::byte*>(view.pixels), view.pitch};
    }

    // The AVX2 row gets the same constants as the four-lane loop below, its strength included.
    const SkyTile sky{levels, wd, hd, wk, hk, float(std::min<size_t>(skybox_->levelCount(), 13) - 1),
                      amount * (1.0f / 255.0f) * (1.0f / 255.0f) * (1.0f / 16384.0f)};
    for (int32_t j = 0; j < th; ++j) {
        const int32_t y = tile.minY + j;
        // Material and diffuse come from whole images at image coordinates. Normals, curvatures
        // and the accumulator are tile images indexed from 0.
        const ColorRGBA8* material = b.material->level(0).row(y) + tile.minX;
        const ColorRGBA8* diffuse = b.diffuse->level(0).row(y) + tile.minX;
        ColorRGBA32F* a = acc.row(j);
        // The continue skips the four-lane loop, so each row is processed by exactly one of the
        // two paths.
        if constexpr (wide) {
            skyboxRowAvx2(sky, normals.row(j), curvatures.row(j), material, diffuse, a, tile.minX, y, tw);
            continue;
        }
        for (int32_t i = 0; i < tw; i += 4) {
            // lanes is the number of pixels left in the group, 1 to 4. SurfaceLanes pads the rest.
            const int lanes = std::min(4, tw - i);
            const SurfaceLanes in(normals.row(j) + i, curvatures.row(j) + i, material + i, lanes);
            const ViewLanes v(tile.minX + i, y, wd, hd);
            const __m128 nx = in.nx, ny = in.ny, nz = in.nz;
            const __m128 d2 = _mm_mul_ps(splat(2.0f), _mm_add_ps(_mm_add_ps(_mm_mul_ps(v.x, nx), _mm_mul_ps(v.y, ny)),
                                                                 _mm_mul_ps(v.z, nz)));
            const __m128 rx = _mm_sub_ps(v.x, _mm_mul_ps(d2, nx)), ry = _mm_sub_ps(v.y, _mm_mul_ps(d2, ny));
            __m128 lod = _mm_add_ps(_mm_mul_ps(in.mr, splat(6.0f)),
                                    _mm_mul_ps(half, log2Linear(_mm_add_ps(splat(1.0f),
                                                                           _mm_mul_ps(in.curvature, spread)))));
            lod = _mm_min_ps(_mm_max_ps(lod, _mm_setzero_ps()), splat(64.0f)); // NaN gives 0
            // Trilinear: levels i and i + 1 around lod (clamped to the chain), mixed by its
            // fraction; a whole lod gives level i exactly.
            const __m128 whole = _mm_cvtepi32_ps(_mm_cvttps_epi32(lod));
            const __m128 fraction = _mm_sub_ps(lod, whole);
            const __m128 sx = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(half, _mm_mul_ps(half, rx)), splat(wk - 1.0f)), half);
            const __m128 sy = _mm_add_ps(_mm_mul_ps(_mm_add_ps(half, _mm_mul_ps(half, ry)), splat(hk - 1.0f)), half);
            // Weights of the four columns a lane reads (near left, right; far left, right), with
            // the trilinear fraction, the 14-bit vertical scale and the lane's gain folded in.
            LevelSpots near, far;
            const __m128 fxNear = locateSpots(_mm_min_ps(whole, lastLevel), sx, sy, wk, hk, near);
            const __m128 fxFar = locateSpots(_mm_min_ps(_mm_add_ps(whole, splat(1.0f)), lastLevel), sx, sy, wk, hk, far);
            const __m128 gain = _mm_mul_ps(strength, in.mg);
            const __m128 farGain = _mm_mul_ps(gain, fraction);
            const __m128 nearGain = _mm_sub_ps(gain, farGain);
            __m128 c0 = _mm_sub_ps(nearGain, _mm_mul_ps(nearGain, fxNear)), c1 = _mm_mul_ps(nearGain, fxNear);
            __m128 c2 = _mm_sub_ps(farGain, _mm_mul_ps(farGain, fxFar)), c3 = _mm_mul_ps(farGain, fxFar);
            // The transpose gives each lane one vector of its four weights: near left, near right,
            // far left and far right.
            _MM_TRANSPOSE4_PS(c0, c1, c2, c3);
            const __m128 laneWeights[4] = {c0, c1, c2, c3};
            for (int lane = 0; lane < lanes; ++lane) {
                __m128 nearLeft, nearRight, farLeft, farRight;
                verticalPair(levels, near, lane, nearLeft, nearRight);
                verticalPair(levels, far, lane, farLeft, farRight);
                const __m128 w = laneWeights[lane];
                // The shuffles broadcast the weights: 0x00 for element 0 and 0x55 for element 1,
                // the near pair; 0xAA and 0xFF for elements 2 and 3, the far pair.
                const __m128 nearSum = _mm_add_ps(_mm_mul_ps(nearLeft, _mm_shuffle_ps(w, w, 0x00)),
                                                  _mm_mul_ps(nearRight, _mm_shuffle_ps(w, w, 0x55)));
                const __m128 farSum = _mm_add_ps(_mm_mul_ps(farLeft, _mm_shuffle_ps(w, w, 0xAA)),
                                                 _mm_mul_ps(farRight, _mm_shuffle_ps(w, w, 0xFF)));
                // The reflected colour is tinted by the pixel's diffuse colour before it is added.
                const __m128 gained = _mm_mul_ps(_mm_add_ps(nearSum, farSum), loadRGBA8(diffuse[i + lane]));
                store(a[i + lane], _mm_add_ps(load(a[i + lane]), gained));
            }
        }
    }
}

// --- 6. Emissive contribution -------------------------------------------------------------------

constexpr int emissiveLevels = emissionLevels;
// There is one weight per level, handed to the rows at begin so each level's rows arrive
// pre-scaled.
constexpr float emissiveWeights[emissiveLevels] = {0.00117647f, 0.00176471f, 0.00147059f, 0.00088235f,
                                                   0.00058823f};

// The per-tile row buffers are sized once for the largest tile.
void PassEmissiveContribution::prepareBuffers(int32_t, int32_t, int32_t tileWidth, int32_t tileHeight)
{
    rows_.prepare(tileWidth, tileHeight);
}

template <bool wide>
[[gnu::always_inline]] inline void PassEmissiveContribution::tileBody(const CompositorBuffers& b, const IntRect& tile, int t)
{
    const int32_t tw = tile.width(), th = tile.height();
    ImageRGBA32F& acc = tileImage(b.accumulators, tile, t);
    const Mipmap<ColorRGBA8>& diffuse = *b.diffuse;
    // Rows carry their level's weight, so the pixels only mix and add.
    const auto state = rows_.begin<wide>(diffuse, tile, t, emissiveWeights);
    for (int32_t j = 0; j < th; ++j) {
        // For each level there are an upper row, a lower row and the vertical weight between them.
        LevelRows<ColorRGBA32F>::RowPair pairs[emissiveLevels];
        for (int level = 0; level < emissiveLevels; ++level)
            pairs[level] = rows_.rowPair(diffuse, state, level, tile.minY + j);
        ColorRGBA32F* a = acc.row(j);
        if constexpr (wide) {
            // The AVX2 kernel takes plain arrays of the rows and weights in level order.
            const ColorRGBA32F* upper[emissiveLevels];
            const ColorRGBA32F* lower[emissiveLevels];
            float weights[emissiveLevels];
            for (int level = 0; level < emissiveLevels; ++level) {
                upper[level] = pairs[level].upper;
                lower[level] = pairs[level].lower;
                weights[level] = pairs[level].weight;
            }
            addEmissionRowAvx2(a, upper, lower, weights, tw);
            continue;
        }
        for (int32_t i = 0; i < tw; ++i) {
            // Two partial sums alternate by the parity of the level, to shorten the chain of
            // additions. The first one starts from the accumulator.
            __m128 sums[2] = {load(a[i]), _mm_setzero_ps()};
#pragma GCC unroll 5
            for (int level = 0; level < emissiveLevels; ++level) {
                const __m128 top = load(pairs[level].upper[i]);
                // The mix is upper + weight × (lower - upper): weight 0 gives the upper row and
                // weight 1 the lower row.
                const __m128 mixed =
                    _mm_add_ps(top, _mm_mul_ps(splat(pairs[level].weight), _mm_sub_ps(load(pairs[level].lower[i]), top)));
                sums[level & 1] = _mm_add_ps(sums[level & 1], mixed);
            }
            store(a[i], _mm_add_ps(sums[0], sums[1]));
        }
    }
}

// --- 7. Clamp and convert to 8 bits -------------------------------------------------------------

// The AVX2 build's conversion of whole groups of eight pixels of a row, by the same steps per
// channel as the four-pixel loop below (integer results: the two loops agree exactly). Returns
// how many pixels it converted.
[[gnu::target("avx2,fma"), gnu::always_inline]] static inline __m256i convertPair(const ColorRGBA32F* p)
{
    const __m256 scaled = _mm256_mul_ps(_mm256_loadu_ps(&p->r), _mm256_set1_ps(255.99f));
    return _mm256_cvttps_epi32(_mm256_min_ps(_mm256_max_ps(scaled, _mm256_setzero_ps()), _mm256_set1_ps(255.0f)));
}

[[gnu::target("avx2,fma")]] static int32_t convertEightsAvx2(const ColorRGBA32F* a, ColorRGBA8* out, int32_t count)
{
    // The colour mask keeps the r, g and b bytes, and opaque forces alpha to 255.
    const __m256i opaque = _mm256_set1_epi32(int32_t(0xFF000000u)), colourMask = _mm256_set1_epi32(0x00FFFFFF);
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    int32_t i = 0;
    // Only whole groups of eight are converted. Any remainder is left to the four-pixel loop and
    // the single-pixel loop.
    for (; i + 8 <= count; i += 8) {
        // Packing works within 128-bit halves: pixels come out as 0 2 4 6 | 1 3 5 7.
        const __m256i p0213 = _mm256_packs_epi32(convertPair(a + i), convertPair(a + i + 2));
        const __m256i p4657 = _mm256_packs_epi32(convertPair(a + i + 4), convertPair(a + i + 6));
        // The order (0, 4, 1, 5, 2, 6, 3, 7) puts the dwords back as pixels 0 to 7.
        const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(p0213, p4657), order);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                            _mm256_or_si256(_mm256_and_si256(bytes, colourMask), opaque));
    }
    // This is count rounded down to a multiple of eight. For example, 21 gives 16.
    return i;
}

// max(v, 0) yields 0 for NaN (the second operand wins when either is NaN), so the truncating
// conversion only ever sees 0..255.
template <bool wide>
[[gnu::always_inline]] inline void PassClampAndConvertTo8bit::tileBody(const CompositorBuffers& b, const IntRect& tile, int t)
{
    const int32_t tw = tile.width(), th = tile.height();
    const ImageRGBA32F& acc = tileImage(b.accumulators, tile, t);
    // The scale of 255.99 lets a value of 1.0 reach 255 after truncation, while the min keeps
    // larger values at 255.
    const __m128 scale = splat(255.99f), zero = _mm_setzero_ps(), top = splat(255.0f);
    const __m128i opaque = _mm_set1_epi32(int32_t(0xFF000000u));
    const __m128i colourMask = _mm_set1_epi32(0x00FFFFFF);
    const auto convert = [&](const ColorRGBA32F& p) {
        return _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(_mm_mul_ps(load(p), scale), zero), top));
    };
    for (int32_t j = 0; j < th; ++j) {
        const ColorRGBA32F* a = acc.row(j);
        // The output is the whole image, so the tile's rows and columns are offset by its origin.
        ColorRGBA8* out = b.output.row(tile.minY + j) + tile.minX;
        int32_t i = 0;
        // In the AVX2 build, the later loops start after the pixels that convertEightsAvx2 already
        // wrote.
        if constexpr (wide)
            i = convertEightsAvx2(a, out, tw);
        // The results are always 0..255, so the saturating packs only narrow the values: first to
        // words, then to bytes.
        for (; i + 4 <= tw; i += 4) {
            const __m128i p01 = _mm_packs_epi32(convert(a[i]), convert(a[i + 1]));
            const __m128i p23 = _mm_packs_epi32(convert(a[i + 2]), convert(a[i + 3]));
            const __m128i bytes = _mm_or_si128(_mm_and_si128(_mm_packus_epi16(p01, p23), colourMask), opaque);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), bytes);
        }
        for (; i < tw; ++i) {
            // The pixel is packed twice, and only the low dword is used.
            const __m128i p = _mm_packs_epi32(convert(a[i]), convert(a[i]));
            const int32_t word = (_mm_cvtsi128_si32(_mm_packus_epi16(p, p)) & 0x00FFFFFF) | int32_t(0xFF000000u);
            // memcpy writes the four bytes to the output without a typed 32-bit store to a
            // ColorRGBA8.
            std::memcpy(out + i, &word, 4);
        }
    }
}

NORIX_PBR_PROCESS_TILE(PassSkyboxReflections)
NORIX_PBR_PROCESS_TILE(PassEmissiveContribution)
NORIX_PBR_PROCESS_TILE(PassClampAndConvertTo8bit)

} // namespace norix
