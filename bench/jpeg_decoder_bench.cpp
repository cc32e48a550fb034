// JPEG decoding: the inverse transform's shortcuts against the full transform, and whole decodes
// of the test files (sequential 4:2:0 with DCT-domain upsampling, progressive, grey).
#include "graphics/image_decoding.h"
#include "graphics/jpeg_transform.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

using namespace norix;

namespace {

// Sets the first lastCount coefficients in zigzag order to values in [-300, 300] and leaves the
// rest zero; the fixed seed gives every call with the same count the same block.
std::vector<int16_t> randomBlock(int lastCount)
{
    std::mt19937 random(5);
    std::uniform_int_distribution<int> value(-300, 300);
    std::vector<int16_t> block(64, 0);
    for (int k = 0; k < lastCount; ++k)
        block[kJpegZigzag[k]] = int16_t(value(random));
    return block;
}

void idctShortcut(benchmark::State& state)
{
    const int n = int(state.range(0));
    const std::vector<int16_t> block = randomBlock(n);
    uint8_t samples[64];
    for (auto _ : state) {
        // Given the same count the block was built with, the dispatcher knows how far along the
        // zigzag the nonzero coefficients can reach.
        idctBlockDispatch(n, block.data(), samples);
        benchmark::DoNotOptimize(samples);
    }
}
BENCHMARK(idctShortcut)->Arg(1)->Arg(3)->Arg(10)->Arg(28)->Arg(64);

void idctFull(benchmark::State& state)
{
    const std::vector<int16_t> block = randomBlock(int(state.range(0)));
    uint8_t samples[64];
    for (auto _ : state) {
        idctReference(block.data(), samples);
        benchmark::DoNotOptimize(samples);
    }
}
// Counts 10 and 64 repeat two of the shortcut cases on identical blocks.
BENCHMARK(idctFull)->Arg(10)->Arg(64);

std::vector<uint8_t> fixture(const char* name)
{
    std::ifstream file(std::string(ZARN_GRAPHICS_FIXTURE_DIR) + "/" + name, std::ios::binary);
    // Reads the whole file as bytes; a file that cannot be opened gives an empty vector.
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void decodeFile(benchmark::State& state, const char* name)
{
    // Read once, outside the loop, so the iterations time only the decode and the image it
    // returns.
    const std::vector<uint8_t> data = fixture(name);
    for (auto _ : state) {
        OwnedImage<ColorRGBA8> image = decodeImageToRGBA8(data.data(), int64_t(data.size()));
        benchmark::DoNotOptimize(image.pixels());
    }
}
BENCHMARK_CAPTURE(decodeFile, sequential420, "s420.jpg");
BENCHMARK_CAPTURE(decodeFile, progressive420, "progressive420.jpg");
BENCHMARK_CAPTURE(decodeFile, grey, "grey.jpg");

} // namespace
