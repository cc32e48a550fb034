// Passes 5 to 7: skybox reflection, emission, and the conversion to 8-bit pixels.
#include "gui/pbr_passes.h"
#include "gui/pbr_tile_images.h"

namespace norix {

using namespace pbr;

namespace {

// Bilinear sample of an RGBA8 level at (u, v), channels 0..255: horizontal mixes first.
__m128 bilinearRGBA8(const OwnedImage<ColorRGBA8>& level, float u, float v)
{
    const Tap tx = bilinearTap(u, level.width());
    const Tap ty = bilinearTap(v, level.height());
    const ColorRGBA8* top = level.row(ty.i0);
    const ColorRGBA8* bottom = level.row(ty.i1);
    return mix(mix(loadRGBA8(top[tx.i0]), loadRGBA8(top[tx.i1]), tx.f),
               mix(loadRGBA8(bottom[tx.i0]), loadRGBA8(bottom[tx.i1]), tx.f), ty.f);
}

__m128 sampleLevel(const Mipmap<ColorRGBA8>& map, int level, float x, float y)
{
    const float scale = std::ldexp(1.0f, -level);
    return bilinearRGBA8(map.level(size_t(level)), x * scale - 0.5f, y * scale - 0.5f);
}

// Between the levels on either side of lod (lod >= 0, clamped to the chain).
__m128 trilinear(const Mipmap<ColorRGBA8>& map, float x, float y, float lod)
{
    const int last = int(map.levelCount()) - 1;
    const int whole = int(lod);
    const __m128 a = sampleLevel(map, std::min(whole, last), x, y);
    const float t = lod - float(whole);
    if (t == 0.0f)
        return a;
    const __m128 b = sampleLevel(map, std::min(whole + 1, last), x, y);
    return _mm_add_ps(_mm_mul_ps(splat(t), b), _mm_mul_ps(splat(1.0f - t), a));
}

} // namespace

// --- 5. Skybox reflections ----------------------------------------------------------------------

PassSkyboxReflections::PassSkyboxReflections(int32_t workerCount) : CompositorPass(workerCount) {}

PassSkyboxReflections::~PassSkyboxReflections() = default;

void PassSkyboxReflections::assignSkybox(OwnedImage<ColorRGBA8>&& image)
{
    skybox_.reset();
    OwnedImage<ColorRGBA8> base = std::move(image);
    if (base.empty())
        return;
    auto map = std::unique_ptr<Mipmap<ColorRGBA8>>(new (std::nothrow) Mipmap<ColorRGBA8>());
    if (!map)
        raiseOutOfMemory();
    const int32_t w = base.width(), h = base.height();
    map->allocateLevels(12, w, h);
    map->level(0) = std::move(base);
    for (size_t i = 1; i < map->levelCount(); ++i) {
        const MipmapQuality quality = i <= 2 ? MipmapQuality::box : MipmapQuality::cubic;
        const IntRect whole{0, 0, map->level(i - 1).width(), map->level(i - 1).height()};
        map->generateLevel(halveDirtyRect(whole, quality, whole.maxX, whole.maxY), quality, int32_t(i));
    }
    skybox_ = std::move(map);
}

// R = V - 2 (V.n) n; lod = material r 6 / 255 + log2(1 + curvature Wk Hk / 100000) / 2.
void PassSkyboxReflections::processTile(const CompositorBuffers& b, const IntRect& tile, int t)
{
    if (!skybox_)
        return;
    const int32_t tw = tile.width(), th = tile.height();
    const ImageRGB32F& normals = tileImage(b.normals, tile, t);
    const ImageL32F& curvatures = tileImage(b.curvatures, tile, t);
    ImageRGBA32F& acc = tileImage(b.accumulators, tile, t);
    const float wd = float(b.diffuse->level(0).width()), hd = float(b.diffuse->level(0).height());
    const float wk = float(skybox_->level(0).width()), hk = float(skybox_->level(0).height());
    const float spread = wk * hk * 0.00001f;
    const float strength = amount * (1.0f / 255.0f);

    for (int32_t j = 0; j < th; ++j) {
        const int32_t y = tile.minY + j;
        const ColorRGBA8* material = b.material->level(0).row(y) + tile.minX;
        const ColorRGBA8* diffuse = b.diffuse->level(0).row(y) + tile.minX;
        const ColorRGB32F* n = normals.row(j);
        const ColorL32F* k = curvatures.row(j);
        ColorRGBA32F* a = acc.row(j);
        const float vy0 = float(y) / hd - 0.5f;
        for (int32_t i = 0; i < tw; ++i) {
            const float vx0 = 0.5f - float(tile.minX + i) / wd;
            const float inv = rsqrtRefined(vx0 * vx0 + vy0 * vy0 + 1.0f);
            const float vx = vx0 * inv, vy = vy0 * inv, vz = inv;
            const float d2 = 2.0f * (vx * n[i].r + vy * n[i].g + vz * n[i].b);
            const float rx = vx - d2 * n[i].r, ry = vy - d2 * n[i].g;
            float lod = float(material[i].r) * (6.0f / 255.0f) + 0.5f * log2Linear(1.0f + k[i].l * spread);
            lod = lod > 0.0f ? std::min(lod, 64.0f) : 0.0f; // NaN and overflow stay in the chain
            const __m128 sample = trilinear(*skybox_, (0.5f - 0.5f * rx) * (wk - 1.0f) + 0.5f,
                                            (0.5f + 0.5f * ry) * (hk - 1.0f) + 0.5f, lod);
            const float gain = strength * float(material[i].g) * (1.0f / 255.0f);
            store(a[i], _mm_add_ps(load(a[i]), _mm_mul_ps(_mm_mul_ps(surfaceColour(diffuse[i]), sample), splat(gain))));
        }
    }
}

// --- 6. Emissive contribution -------------------------------------------------------------------

constexpr int emissiveLevels = 5;
constexpr float emissiveWeights[emissiveLevels] = {0.00117647f, 0.00176471f, 0.00147059f, 0.00088235f,
                                                   0.00058823f};

void PassEmissiveContribution::prepareBuffers(int32_t, int32_t, int32_t tileWidth, int32_t)
{
    taps_.resize(size_t(emissiveLevels) * size_t(std::max(tileWidth, 0)));
    columns_.resize(size_t(emissiveLevels) * (size_t(std::max(tileWidth, 0)) + 4));
}

void PassEmissiveContribution::processTile(const CompositorBuffers& b, const IntRect& tile, int t)
{
    const int32_t tw = tile.width(), th = tile.height();
    const size_t columnPitch = size_t(tw) + 4;
    Tap* taps = taps_.block(t, size_t(emissiveLevels) * size_t(tw));
    ColorRGBA32F* columns = columns_.block(t, size_t(emissiveLevels) * columnPitch);
    ImageRGBA32F& acc = tileImage(b.accumulators, tile, t);
    const Mipmap<ColorRGBA8>& diffuse = *b.diffuse;
    const int last = int(diffuse.levelCount()) - 1;

    for (int level = 0; level < emissiveLevels; ++level) {
        const int m = std::min(level + 1, last);
        columnTaps(diffuse.level(size_t(m)), m, tile, taps + level * tw);
    }
    for (int32_t j = 0; j < th; ++j) {
        for (int level = 0; level < emissiveLevels; ++level) {
            const int m = std::min(level + 1, last);
            ColorRGBA32F* column = columns + size_t(level) * columnPitch;
            verticalSamples(diffuse.level(size_t(m)), m, tile.minY + j, taps + level * tw, tw,
                            [column](int32_t k, __m128 v) { store(column[k], v); });
        }
        ColorRGBA32F* a = acc.row(j);
        for (int32_t i = 0; i < tw; ++i) {
            __m128 sum = load(a[i]);
            for (int level = 0; level < emissiveLevels; ++level) {
                const Tap& tx = taps[level * tw + i];
                const ColorRGBA32F* column = columns + size_t(level) * columnPitch;
                const int32_t first = taps[level * tw].i0;
                const __m128 sample = mix(load(column[tx.i0 - first]), load(column[tx.i1 - first]), tx.f);
                sum = _mm_add_ps(sum, _mm_mul_ps(sample, splat(emissiveWeights[level])));
            }
            store(a[i], sum);
        }
    }
}

// --- 7. Clamp and convert to 8 bits -------------------------------------------------------------

// max(v, 0) yields 0 for NaN (the second operand wins when either is NaN), so the truncating
// conversion only ever sees 0..255.
void PassClampAndConvertTo8bit::processTile(const CompositorBuffers& b, const IntRect& tile, int t)
{
    const int32_t tw = tile.width(), th = tile.height();
    const ImageRGBA32F& acc = tileImage(b.accumulators, tile, t);
    const __m128 scale = splat(255.99f), zero = _mm_setzero_ps(), top = splat(255.0f);
    const __m128i opaque = _mm_set1_epi32(int32_t(0xFF000000u));
    const __m128i colourMask = _mm_set1_epi32(0x00FFFFFF);
    const auto convert = [&](const ColorRGBA32F& p) {
        return _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(_mm_mul_ps(load(p), scale), zero), top));
    };
    for (int32_t j = 0; j < th; ++j) {
        const ColorRGBA32F* a = acc.row(j);
        ColorRGBA8* out = b.output.row(tile.minY + j) + tile.minX;
        int32_t i = 0;
        for (; i + 4 <= tw; i += 4) {
            const __m128i p01 = _mm_packs_epi32(convert(a[i]), convert(a[i + 1]));
            const __m128i p23 = _mm_packs_epi32(convert(a[i + 2]), convert(a[i + 3]));
            const __m128i bytes = _mm_or_si128(_mm_and_si128(_mm_packus_epi16(p01, p23), colourMask), opaque);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), bytes);
        }
        for (; i < tw; ++i) {
            const __m128i p = _mm_packs_epi32(convert(a[i]), convert(a[i]));
            const int32_t word = (_mm_cvtsi128_si32(_mm_packus_epi16(p, p)) & 0x00FFFFFF) | int32_t(0xFF000000u);
            std::memcpy(out + i, &word, 4);
        }
    }
}

} // namespace norix
