/*
 * Picks between the AVX2 and baseline lighting builds, and provides the scalar light row and the
 * clamped depth window. CPU support is detected once; a relaxed atomic flag lets tests force the
 * baseline.
 */
#include "gui/pbr_kernels.h"

#include <atomic>

namespace norix::pbr {

namespace {

bool processorHasAvx2()
{
#if defined(__x86_64__) || defined(__i386__)
    // Fills the CPU data that __builtin_cpu_supports reads, even if this runs during static
    // initialisation.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
    return false;
#endif
}

// Relaxed ordering is enough because this flag publishes no other data.
std::atomic<bool> avx2Allowed{true};

} // namespace

bool avx2Enabled()
{
    // Detection runs once, on the first call.
    static const bool present = processorHasAvx2();
    return present && avx2Allowed.load(std::memory_order_relaxed);
}

void allowAvx2(bool allowed)
{
    avx2Allowed.store(allowed, std::memory_order_relaxed);
}

void addLightRow(ColorRGBA32F* acc, const ColorRGBA8* diffuse, __m128 light, const float* amounts, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        addLight(acc[i], diffuse[i], light, amounts[i]);
}

void fillDepthWindow(const OwnedImage<ColorL16>& depth, const IntRect& tile, int left, int right, int top,
                     int bottom, float* window, size_t pitch, float scale)
{
    const int32_t w = depth.width(), h = depth.height();
    const int32_t x0 = tile.minX - left, x1 = tile.maxX + right;
    // Example: with w 100, tile.minX 0 and left 2, x0 is -2 and innerBegin is 0, so two leading
    // columns repeat src[0].
    const int32_t innerBegin = std::clamp(x0, 0, w), innerEnd = std::clamp(x1, 0, w);
    for (int32_t y = tile.minY - top; y < tile.maxY + bottom; ++y) {
        const ColorL16* src = depth.row(std::clamp(y, 0, h - 1));
        for (int32_t x = x0; x < innerBegin; ++x)
            window[x - x0] = float(src[0].l) * scale;
        int32_t x = innerBegin;
        // Zero-extended 16-bit values convert to float exactly, so these eight match the scalar
        // loop.
        for (; x + 8 <= innerEnd; x += 8) { // eight samples per SSE2 step, as the scalar loop rounds
            const __m128i words = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x));
            const __m128i zero = _mm_setzero_si128();
            _mm_storeu_ps(window + (x - x0), _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(words, zero)), splat(scale)));
            _mm_storeu_ps(window + (x - x0) + 4,
                          _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpackhi_epi16(words, zero)), splat(scale)));
        }
        for (; x < innerEnd; ++x)
            window[x - x0] = float(src[x].l) * scale;
        // Starting at x0 or later keeps these right-edge copies of src[w - 1] inside the window.
        for (int32_t x = std::max(innerEnd, x0); x < x1; ++x)
            window[x - x0] = float(src[w - 1].l) * scale;
        window += pitch;
    }
}

} // namespace norix::pbr
