// Passes 3 and 4: directional and specular light, from the normals and curvature of pass 0.
#include "gui/pbr_passes.h"
#include "gui/pbr_kernels_avx2.h"
#include "gui/pbr_tile_images.h"

#include <cmath>

namespace norix {

using namespace pbr;

// --- 3. Directional light ---------------------------------------------------------------------

namespace {

// The AVX2 build's f of count pixels, eight at a time (lanes past count are computed from
// copies of the last pixel and dropped).
[[gnu::target("avx2,fma")]] void directionalAmountsAvx2(const ColorRGB32F* normals, const ColorRGBA8* material,
                                                        Vec3f direction, const float* slope, const float* offset,
                                                        float* f, int32_t count)
{
    // The light direction is broadcast once per call, so each of the eight-pixel steps below only
    // loads normals and material and looks up the two tables.
    const __m256 dx = _mm256_set1_ps(direction.x), dy = _mm256_set1_ps(direction.y), dz = _mm256_set1_ps(direction.z);
    for (int32_t i = 0; i < count; i += 8) {
        // The loop runs only while i < count, so lanes is at least 1 and lanes - 1 below is a
        // valid index; for count 13 the second step has lanes 5.
        const int lanes = std::min(8, count - i);
        const ColorRGB32F* n = normals + i;
        const ColorRGBA8* m = material + i;
        ColorRGB32F padN[8];
        ColorRGBA8 padM[8];
        if (lanes < 8) {
            for (int lane = 0; lane < 8; ++lane) {
                // Short groups repeat the last real pixel rather than reading past the row, so
                // every lane's material byte is a real one and the table lookups stay in range;
                // those lanes' results are written to f and then ignored by the caller.
                padN[lane] = n[std::min(lane, lanes - 1)];
                padM[lane] = m[std::min(lane, lanes - 1)];
            }
            n = padN;
            m = padM;
        }
        __m128 x0, y0, z0, x1, y1, z1;
        loadXYZ(n, x0, y0, z0);
        loadXYZ(n + 4, x1, y1, z1);
        const __m256 dot = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(join(x0, x1), dx), _mm256_mul_ps(join(y0, y1), dy)),
                                         _mm256_mul_ps(join(z0, z1), dz));
        // The eight r bytes are copied out so each lane can index the 256-entry slope and offset
        // tables; AVX2 has no byte-indexed float lookup here, so the lanes are set one by one.
        const uint8_t r[8] = {m[0].r, m[1].r, m[2].r, m[3].r, m[4].r, m[5].r, m[6].r, m[7].r};
        const __m256 slopes = _mm256_setr_ps(slope[r[0]], slope[r[1]], slope[r[2]], slope[r[3]], slope[r[4]],
                                             slope[r[5]], slope[r[6]], slope[r[7]]);
        const __m256 offsets = _mm256_setr_ps(offset[r[0]], offset[r[1]], offset[r[2]], offset[r[3]], offset[r[4]],
                                              offset[r[5]], offset[r[6]], offset[r[7]]);
        // This is an aligned store, which needs f + i on a 32-byte boundary: f is declared
        // alignas(32) and i steps by 8 floats. Even a short last group writes all eight floats,
        // and the 64-float chunk keeps those writes inside f.
        _mm256_store_ps(f + i, _mm256_add_ps(_mm256_mul_ps(dot, slopes), offsets));
    }
}

} // namespace

// f = (n.L / 2 + 1/2 - e) / (1 - e) with e = 0.24 - mr / 2, unclamped: below the wrap it darkens.
// Per material r byte, f = n.L slope + offset.
template <bool wide>
[[gnu::always_inline]] inline void PassDirectionalLight::tileBody(const CompositorBuffers& b, const IntRect& tile, int t)
{
    const int32_t tw = tile.width(), th = tile.height();
    const ImageRGB32F& normals = tileImage(b.normals, tile, t);
    ImageRGBA32F& acc = tileImage(b.accumulators, tile, t);
    // The tables are rebuilt on each tile call from constants alone. Worked values: r = 0 gives e
    // = 0.24, slope 0.658, offset 0.342; r = 255 gives e = -0.26, slope 0.397, offset 0.603. At
    // n.L = -1 with r = 0, f = -0.316, so it darkens.
    float slope[256], offset[256];
    for (int r = 0; r < 256; ++r) {
        const float e = 0.24f - 0.5f * (float(r) * (1.0f / 255.0f));
        slope[r] = 0.5f / (1.0f - e);
        offset[r] = (0.5f - e) / (1.0f - e);
    }
    // The 1/255 is folded into the light colour once per tile rather than once per pixel.
    const __m128 light = _mm_mul_ps(vec(colour.x, colour.y, colour.z), splat(1.0f / 255.0f));
    // Chunks of 64 pixels keep f a small stack array no matter the tile width; the last chunk of a
    // row may be shorter.
    constexpr int32_t chunk = 64;
    alignas(32) float f[chunk];
    for (int32_t j = 0; j < th; ++j) {
        const ColorRGB32F* n = normals.row(j);
        // Material and diffuse come from the full-size level 0 and need the tile's minX offset.
        // The normals row comes from the thread's tile image and is already tile-relative.
        const ColorRGBA8* material = b.material->level(0).row(tile.minY + j) + tile.minX;
        const ColorRGBA8* diffuse = b.diffuse->level(0).row(tile.minY + j) + tile.minX;
        ColorRGBA32F* a = acc.row(j);
        for (int32_t start = 0; start < tw; start += chunk) {
            const int32_t count = std::min(chunk, tw - start);
            if constexpr (wide) {
                directionalAmountsAvx2(n + start, material + start, direction, slope, offset, f, count);
            } else {
                for (int32_t k = 0; k < count; ++k) {
                    const int32_t i = start + k;
                    const float dot = n[i].r * direction.x + n[i].g * direction.y + n[i].b * direction.z;
                    f[k] = dot * slope[material[i].r] + offset[material[i].r];
                }
            }
            // f holds count values for this chunk, matching a + start and diffuse + start.
            addLightRow<wide>(a + start, diffuse + start, light, f, count);
        }
    }
}

// --- 4. Specular light ------------------------------------------------------------------------

PassSpecularLight::PassSpecularLight(int32_t workerCount) : CompositorPass(workerCount), rows_(workerCount)
{
    // Exponents fall from about 548 at index 0 to 2.24 at index 255. The table is public, and
    // tileBody reads it again each tile, including the inverses it derives from it.
    for (int i = 0; i < 256; ++i)
        exponentTable[i] = std::exp(5.5f * (1.0f - float(i) / 255.0f)) * 0.8f * 2.8f;
}

void PassSpecularLight::prepareBuffers(int32_t width, int32_t, int32_t, int32_t)
{
    // Groups of eight start at any tile's first column, so a row reaches seven values past the
    // last pixel.
    rowLength_ = 0;
    // Worked example: width 10 rounds up to 16, then 8 more gives 24 floats per row. A group of
    // eight starting at any minX up to the last column stays inside this length.
    const size_t length = width > 0 ? ((size_t(width) + 7) & ~size_t(7)) + 8 : 0;
    // The single block holds the three rows back to back: ln c, exponent, weight.
    rows_.resize(3 * length);
    rowLength_ = length;
}


namespace {

// What every row of a tile shares.
struct SpecularTile {
    // These are held as four-lane splats for the SSE path; the AVX path widens lane 0 of each.
    __m128 lx, ly, lz;  // the light direction
    // The image's full width and height, which give each pixel's view direction from its absolute
    // column and row.
    float wd, hd;       // the user area's size
    const float* exponents; // exponentTable
    const float* inverses;  // 1 / (q + 1)
};

// logPositive of eight lanes.
[[gnu::target("avx2,fma"), gnu::always_inline]] inline __m256 logPositive8(__m256 x)
{
    // The float's exponent and mantissa are split. The exponent field minus 127 gives e, and the
    // mantissa is forced into [1, 2).
    const __m256i bits = _mm256_castps_si256(x);
    __m256i exponent = _mm256_sub_epi32(_mm256_srli_epi32(bits, 23), _mm256_set1_epi32(127));
    __m256 m = _mm256_or_ps(_mm256_castsi256_ps(_mm256_and_si256(bits, _mm256_set1_epi32(0x007FFFFF))), _mm256_set1_ps(1.0f));
    const __m256 big = _mm256_cmp_ps(m, _mm256_set1_ps(1.41421356f), _CMP_GT_OS);
    // In big lanes the compare mask reads as integer -1, so subtracting it adds 1 to the exponent.
    exponent = _mm256_sub_epi32(exponent, _mm256_castps_si256(big));
    // Where m > sqrt(2) it is halved, keeping z = m - 1 within about -0.29 to 0.41 so the
    // polynomial stays accurate.
    m = _mm256_sub_ps(_mm256_or_ps(_mm256_and_ps(big, _mm256_mul_ps(m, _mm256_set1_ps(0.5f))), _mm256_andnot_ps(big, m)),
                      _mm256_set1_ps(1.0f));
    const __m256 e = _mm256_cvtepi32_ps(exponent);
    const __m256 z = m;
    const __m256 z2 = _mm256_mul_ps(z, z);
    const float coefficients[] = {-1.1514610310e-1f, 1.1676998740e-1f, -1.2420140846e-1f, 1.4249322787e-1f,
                                  -1.6668057665e-1f, 2.0000714765e-1f, -2.4999993993e-1f, 3.3333331174e-1f};
    __m256 p = _mm256_set1_ps(7.0376836292e-2f);
    // The polynomial is evaluated Horner style, one multiply and one add per coefficient.
    for (float c : coefficients)
        p = _mm256_add_ps(_mm256_mul_ps(p, z), _mm256_set1_ps(c));
    __m256 r = _mm256_mul_ps(_mm256_mul_ps(p, z), z2);
    r = _mm256_add_ps(r, _mm256_mul_ps(e, _mm256_set1_ps(-2.12194440e-4f)));
    r = _mm256_sub_ps(r, _mm256_mul_ps(z2, _mm256_set1_ps(0.5f)));
    r = _mm256_add_ps(z, r);
    return _mm256_add_ps(r, _mm256_mul_ps(e, _mm256_set1_ps(0.693359375f)));
}

// expClamped of eight lanes.
[[gnu::target("avx2,fma"), gnu::always_inline]] inline __m256 expClamped8(__m256 x)
{
    // The clamp keeps the scale's biased exponent valid: x = 88 gives n = 127, so the field is
    // 254, and x = -87 gives n = -126, so the field is 1.
    x = _mm256_min_ps(_mm256_max_ps(x, _mm256_set1_ps(-87.0f)), _mm256_set1_ps(88.0f));
    // cvtps rounds to nearest, so r is the small remainder of x after taking off n steps.
    const __m256i n = _mm256_cvtps_epi32(_mm256_mul_ps(x, _mm256_set1_ps(1.44269504088896341f)));
    const __m256 nf = _mm256_cvtepi32_ps(n);
    __m256 r = _mm256_sub_ps(x, _mm256_mul_ps(nf, _mm256_set1_ps(0.693359375f)));
    r = _mm256_sub_ps(r, _mm256_mul_ps(nf, _mm256_set1_ps(-2.12194440e-4f)));
    const float coefficients[] = {1.3981999507e-3f, 8.3334519073e-3f, 4.1665795894e-2f, 1.6666665459e-1f,
                                  5.0000001201e-1f};
    __m256 p = _mm256_set1_ps(1.9875691500e-4f);
    for (float c : coefficients)
        p = _mm256_add_ps(_mm256_mul_ps(p, r), _mm256_set1_ps(c));
    p = _mm256_add_ps(_mm256_mul_ps(_mm256_mul_ps(p, r), r), _mm256_add_ps(r, _mm256_set1_ps(1.0f)));
    // Shifting n + 127 into the exponent field builds the float 2^n directly.
    const __m256 scale = _mm256_castsi256_ps(_mm256_slli_epi32(_mm256_add_epi32(n, _mm256_set1_epi32(127)), 23));
    return _mm256_mul_ps(p, scale);
}

// Copies one lane of v's low half into all eight lanes. Only lanes 0 to 3 exist in v, so lane must
// be below 4.
[[gnu::target("avx2,fma"), gnu::always_inline]] inline __m256 broadcast(__m128 v, int lane)
{
    return _mm256_permutevar8x32_ps(_mm256_castps128_ps256(v), _mm256_set1_epi32(lane));
}

// The AVX2 build of steps (1) and (2) of a tile row, eight pixels at a time; lanes past the row
// get a flat surface of material (255, 0, 0), as SurfaceLanes pads.
[[gnu::target("avx2,fma")]] void specularRowAvx2(const SpecularTile& shared, const ColorRGB32F* normals,
                                                 const ColorL32F* curvatures, const ColorRGBA8* material,
                                                 int32_t column, int32_t row, int32_t count, float* lnCosine,
                                                 float* exponent, float* weight)
{
    const __m256 one = _mm256_set1_ps(1.0f), half = _mm256_set1_ps(0.5f);
    const __m256 lx = broadcast(shared.lx, 0), ly = broadcast(shared.ly, 0), lz = broadcast(shared.lz, 0);
    const __m256 toUnit = _mm256_set1_ps(1.0f / 255.0f);
    for (int32_t i = 0; i < count; i += 8) {
        // Padding lanes get material r = 255, so oneMinusMr is 0 and their weight is exactly 0.
        const SurfaceLanes8 in = loadSurface8(normals + i, curvatures + i, material + i, std::min(8, count - i));
        const __m256 nx = in.nx, ny = in.ny, nz = in.nz, curvature = in.curvature;
        const __m256i index = byteOf(in.material, 0);
        // 1 - mr from the byte: a fused 1 - r x (1 / 255) would leave roughest material a trace.
        const __m256 oneMinusMr = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_sub_epi32(_mm256_set1_epi32(255), index)), toUnit);
        const __m256 mg = _mm256_mul_ps(_mm256_cvtepi32_ps(byteOf(in.material, 1)), toUnit);
        const __m256 mb = _mm256_mul_ps(_mm256_cvtepi32_ps(byteOf(in.material, 2)), toUnit);
        alignas(32) int32_t r[8];
        // The indices are spilled to memory because the exponent and inverse tables are read one
        // lane at a time.
        _mm256_store_si256(reinterpret_cast<__m256i*>(r), index);

        const ViewLanes8 view = viewLanes8(column + i, row, shared.wd, shared.hd);
        const __m256 hx = _mm256_add_ps(view.x, lx);
        const __m256 hy = _mm256_add_ps(view.y, ly);
        const __m256 hz = _mm256_add_ps(view.z, lz);
        const __m256 hInv =
            rsqrtRefined8(_mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(hx, hx), _mm256_mul_ps(hy, hy)), _mm256_mul_ps(hz, hz)));
        const __m256 dot = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(hx, nx), _mm256_mul_ps(hy, ny)), _mm256_mul_ps(hz, nz));
        // c is floored at 0.001 so logPositive8 always gets a positive input; that gives ln c of
        // about -6.9, and the power of a half vector facing away from the normal becomes
        // negligible.
        const __m256 c = _mm256_max_ps(_mm256_mul_ps(dot, hInv), _mm256_set1_ps(0.001f));
        const float* q8 = shared.exponents;
        const float* inv8 = shared.inverses;
        const __m256 q = _mm256_setr_ps(q8[r[0]], q8[r[1]], q8[r[2]], q8[r[3]], q8[r[4]], q8[r[5]], q8[r[6]], q8[r[7]]);
        const __m256 inverse = _mm256_setr_ps(inv8[r[0]], inv8[r[1]], inv8[r[2]], inv8[r[3]], inv8[r[4]], inv8[r[5]],
                                              inv8[r[6]], inv8[r[7]]);
        const __m256 softened =
            _mm256_div_ps(q, _mm256_add_ps(one, _mm256_mul_ps(_mm256_mul_ps(curvature, q), _mm256_set1_ps(0.00004f))));
        // With zero curvature, I = q and N = 1; softening lowers N along with I.
        const __m256 normaliser = _mm256_mul_ps(_mm256_add_ps(softened, one), inverse);
        const __m256 strength = _mm256_mul_ps(_mm256_mul_ps(_mm256_sub_ps(one, _mm256_mul_ps(half, mg)), _mm256_set1_ps(10.0f)),
                                              _mm256_mul_ps(oneMinusMr, mb));
        const int32_t x = column + i;
        // The rows are indexed by absolute image column, so the caller passes weight + tile.minX.
        _mm256_storeu_ps(lnCosine + x, logPositive8(c));
        _mm256_storeu_ps(exponent + x, softened);
        _mm256_storeu_ps(weight + x, _mm256_mul_ps(strength, normaliser));
    }
    // A second sweep over the same groups of eight applies c^I. It reads every lane, padding
    // included, from the values the first loop stored.
    for (int32_t x = column; x < column + count; x += 8) {
        const __m256 power = expClamped8(_mm256_mul_ps(_mm256_loadu_ps(exponent + x), _mm256_loadu_ps(lnCosine + x)));
        _mm256_storeu_ps(weight + x, _mm256_mul_ps(_mm256_loadu_ps(weight + x), power));
    }
}

} // namespace

// Per tile row: (1) four pixels at a time, the half vector's cosine c, the curvature-softened
// exponent I and the weight (1 - mg/2) 10 (1 - mr) N mb, N = (I + 1) / (q + 1), into the thread's
// rows; (2) the power c^I = exp(I ln c) four at a time; (3) each pixel gains colour Cd times it.
template <bool wide>
[[gnu::always_inline]] inline void PassSpecularLight::tileBody(const CompositorBuffers& b, const IntRect& tile, int t)
{
    const int32_t tw = tile.width(), th = tile.height();
    // Groups of four or eight starting at minX can write up to six floats past the last column, so
    // rows must reach maxX + 7.
    if (size_t(tile.maxX) + 7 > rowLength_)
        throw CompositorError("Specular rows not prepared for this width");
    // block also raises CompositorError if the thread index or prepared size does not fit.
    float* lnCosine = rows_.block(t, 3 * rowLength_);
    float* exponent = lnCosine + rowLength_;
    float* weight = exponent + rowLength_;
    const ImageRGB32F& normals = tileImage(b.normals, tile, t);
    const ImageL32F& curvatures = tileImage(b.curvatures, tile, t);
    ImageRGBA32F& acc = tileImage(b.accumulators, tile, t);
    const float wd = float(b.diffuse->level(0).width()), hd = float(b.diffuse->level(0).height());
    const __m128 lx = splat(direction.x), ly = splat(direction.y), lz = splat(direction.z);
    const __m128 one = splat(1.0f), half = splat(0.5f);
    float inverse[256]; // 1 / (q + 1)
    // The inverses are taken from exponentTable on each tile, so edits to the table between frames
    // are picked up.
    for (int r = 0; r < 256; ++r)
        inverse[r] = 1.0f / (exponentTable[r] + 1.0f);

    const SpecularTile shared{lx, ly, lz, wd, hd, exponentTable, inverse};
    const __m128 light = _mm_mul_ps(vec(colour.x, colour.y, colour.z), splat(1.0f / 255.0f));
    for (int32_t j = 0; j < th; ++j) {
        const int32_t y = tile.minY + j;
        const ColorRGBA8* material = b.material->level(0).row(y) + tile.minX;
        const ColorRGBA8* diffuse = b.diffuse->level(0).row(y) + tile.minX;
        // The AVX2 path does steps (1) and (2) in specularRowAvx2, then skips the SSE loops with
        // continue.
        if constexpr (wide) {
            specularRowAvx2(shared, normals.row(j), curvatures.row(j), material, tile.minX, y, tw, lnCosine, exponent,
                            weight);
            addLightRow<wide>(acc.row(j), diffuse, light, weight + tile.minX, tw);
            continue;
        }
        for (int32_t i = 0; i < tw; i += 4) {
            // Four-lane surface loads; a short last group gets padded lanes whose values land in
            // the row slack.
            const SurfaceLanes in(normals.row(j) + i, curvatures.row(j) + i, material + i, std::min(4, tw - i));
            const ViewLanes v(tile.minX + i, y, wd, hd);
            const __m128 hx = _mm_add_ps(v.x, lx), hy = _mm_add_ps(v.y, ly), hz = _mm_add_ps(v.z, lz);
            const __m128 hInv = rsqrtRefined(
                _mm_add_ps(_mm_add_ps(_mm_mul_ps(hx, hx), _mm_mul_ps(hy, hy)), _mm_mul_ps(hz, hz)));
            const __m128 dot = _mm_add_ps(_mm_add_ps(_mm_mul_ps(hx, in.nx), _mm_mul_ps(hy, in.ny)),
                                          _mm_mul_ps(hz, in.nz));
            const __m128 c = _mm_max_ps(_mm_mul_ps(dot, hInv), splat(0.001f));
            const __m128 q = _mm_setr_ps(exponentTable[in.materialIndex[0]], exponentTable[in.materialIndex[1]],
                                         exponentTable[in.materialIndex[2]], exponentTable[in.materialIndex[3]]);
            const __m128 softened = _mm_div_ps(
                q, _mm_add_ps(one, _mm_mul_ps(_mm_mul_ps(in.curvature, q), splat(0.00004f))));
            const __m128 normaliser = _mm_mul_ps(
                _mm_add_ps(softened, one),
                _mm_setr_ps(inverse[in.materialIndex[0]], inverse[in.materialIndex[1]], inverse[in.materialIndex[2]],
                            inverse[in.materialIndex[3]]));
            const __m128 strength = _mm_mul_ps(
                _mm_mul_ps(_mm_sub_ps(one, _mm_mul_ps(half, in.mg)), splat(10.0f)),
                _mm_mul_ps(_mm_sub_ps(one, in.mr), in.mb));
            const int32_t x = tile.minX + i;
            _mm_storeu_ps(lnCosine + x, logPositive(c));
            _mm_storeu_ps(exponent + x, softened);
            _mm_storeu_ps(weight + x, _mm_mul_ps(strength, normaliser));
        }
        // This loop can run up to three floats past maxX; those floats were written by the padded
        // lanes above and stay within rowLength_.
        for (int32_t x = tile.minX; x < tile.maxX; x += 4) {
            const __m128 power = expClamped(_mm_mul_ps(_mm_loadu_ps(exponent + x), _mm_loadu_ps(lnCosine + x)));
            _mm_storeu_ps(weight + x, _mm_mul_ps(_mm_loadu_ps(weight + x), power));
        }
        // Only tw weights, starting at the tile's first column, reach the accumulator.
        addLightRow<wide>(acc.row(j), diffuse, light, weight + tile.minX, tw);
    }
}

// Each expansion defines the pass's processTile, which chooses the AVX2 or baseline tileBody at
// run time.
NORIX_PBR_PROCESS_TILE(PassDirectionalLight)
NORIX_PBR_PROCESS_TILE(PassSpecularLight)

} // namespace norix
