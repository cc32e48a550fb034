// Our decoders side by side with the system's libjpeg-turbo and libpng on the same files, made
// in memory at start-up: a 1600 x 1100 baseline JPEG (4:4:4, quality 95, standard tables) and a
// 1600 x 1100 16-bit grey PNG (a smooth height map). After the runs the program prints ours / reference per pair.
// The reference libraries are linked into this program only.
#include "graphics/image_decoding.h"
#include "graphics/png_decoder.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>

using namespace norix;

namespace {

// The generators use these sizes, and so does the width check on our decoder's result.
constexpr int kWidth = 1600, kHeight = 1100;

// A photograph stand-in: smooth shading, edges, fine texture and a little noise, so that the
// JPEG carries a realistic number of coefficients per block.
double scene(int x, int y, int channel)
{
    // Adds smooth shading, ±25 from a checkerboard, a sine texture and a noise term of -11 .. 11
    // (a remainder of 0 .. 22, minus 11), then clamps the sum to 0 .. 255.
    const double fx = x / double(kWidth), fy = y / double(kHeight);
    double v = 110 + 60 * std::sin(6.0 * fx + 2.0 * channel) * std::cos(4.0 * fy - channel);
    // The parity of the 97 x 61-pixel cell index picks the sign, which gives hard edges along the
    // cell borders.
    v += ((x / 97 + y / 61) % 2) ? 25 : -25;                          // edges
    v += 18 * std::sin(x * 0.37 + channel) * std::sin(y * 0.29);       // texture
    v += double((x * 2654435761u ^ y * 40503u ^ unsigned(channel) * 977u) % 23) - 11; // noise
    return std::fmin(255.0, std::fmax(0.0, v));
}

std::vector<uint8_t> makeJpeg()
{
    std::vector<uint8_t> rgb(size_t(kWidth) * kHeight * 3);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            for (int c = 0; c < 3; ++c)
                rgb[(size_t(y) * kWidth + x) * 3 + c] = uint8_t(scene(x, y, c));
    // jpeg_mem_dest has libjpeg allocate the output and report its size in outSize. The bytes are
    // copied into a vector and the buffer is then freed.
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    jpeg_mem_dest(&cinfo, &out, &outSize);
    cinfo.image_width = kWidth;
    cinfo.image_height = kHeight;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 95, TRUE);
    // This must come after jpeg_set_defaults, because the defaults set their own sampling factors.
    for (int c = 0; c < 3; ++c)
        cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
    jpeg_start_compress(&cinfo, TRUE);
    // Feeds one row at a time. next_scanline advances with each write until all 1100 rows are in.
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = rgb.data() + size_t(cinfo.next_scanline) * kWidth * 3;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<uint8_t> bytes(out, out + outSize);
    std::free(out);
    return bytes;
}

// The editor's material maps are smooth 16-bit fields: heights with gentle bumps and ridges.
uint16_t heightMap(int x, int y)
{
    const double fx = x / double(kWidth), fy = y / double(kHeight);
    const double h = 0.5 + 0.2 * std::sin(9.0 * fx) * std::cos(7.0 * fy) + 0.15 * std::sin(31.0 * (fx + fy))
                     + 0.1 * std::cos(57.0 * fx * fy);
    // Clamps to 0 .. 1, then scales and rounds. For example, h = 0.5 gives 32767.5, which lround
    // makes 32768.
    return uint16_t(std::lround(std::fmin(1.0, std::fmax(0.0, h)) * 65535.0));
}

std::vector<uint8_t> makeGreyPng16()
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = kWidth;
    image.height = kHeight;
    image.format = PNG_FORMAT_LINEAR_Y; // 16-bit grey
    std::vector<uint16_t> samples(size_t(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            samples[size_t(y) * kWidth + x] = heightMap(x, y);
    png_alloc_size_t size = 0;
    // The first call has a null buffer, so it only reports the size needed. The second call writes
    // the data, and resize trims the vector to the bytes actually written.
    png_image_write_to_memory(&image, nullptr, &size, 0, samples.data(), 0, nullptr);
    std::vector<uint8_t> bytes(size);
    if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, samples.data(), 0, nullptr))
        std::abort();
    bytes.resize(size);
    return bytes;
}

// Built once on first use. main calls both accessors before running, so generating the files never
// falls inside a timed run.
const std::vector<uint8_t>& jpegFile()
{
    static const std::vector<uint8_t> bytes = makeJpeg();
    return bytes;
}

const std::vector<uint8_t>& pngFile()
{
    static const std::vector<uint8_t> bytes = makeGreyPng16();
    return bytes;
}

// ---- JPEG ------------------------------------------------------------------------------------

// decodeImageToRGBA8 on one file, as the library's image loading does.
void decodeToRgbaOurs(benchmark::State& state, const std::vector<uint8_t>& data)
{
    for (auto _ : state) {
        // Only the width is checked. A failed decode is detected by its width not being 1600.
        OwnedImage<ColorRGBA8> image = decodeImageToRGBA8(data.data(), int64_t(data.size()));
        if (image.width() != kWidth)
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(image.pixels());
    }
}

void jpegOurs(benchmark::State& state)
{
    decodeToRgbaOurs(state, jpegFile());
}
BENCHMARK(jpegOurs)->Unit(benchmark::kMillisecond);

// base must stay the first member. The error handler turns cinfo.err, which points at base, back
// into the whole struct to reach jump.
struct JpegErrorExit {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

void jpegReference(benchmark::State& state)
{
    const std::vector<uint8_t>& data = jpegFile();
    for (auto _ : state) {
        jpeg_decompress_struct cinfo;
        JpegErrorExit err;
        cinfo.err = jpeg_std_error(&err.base);
        // A non-capturing lambda converts to the plain function pointer libjpeg expects. It jumps
        // back to the setjmp below instead of taking libjpeg's default error exit.
        err.base.error_exit = [](j_common_ptr c) { std::longjmp(reinterpret_cast<JpegErrorExit*>(c->err)->jump, 1); };
        // setjmp returns 0 when first called and nonzero only after the error handler jumps. In
        // that case the decompressor is destroyed and the run is marked failed.
        if (setjmp(err.jump)) {
            jpeg_destroy_decompress(&cinfo);
            state.SkipWithError("libjpeg failed");
            break;
        }
        jpeg_create_decompress(&cinfo);
        jpeg_mem_src(&cinfo, data.data(), static_cast<unsigned long>(data.size()));
        jpeg_read_header(&cinfo, TRUE);
        cinfo.out_color_space = JCS_EXT_RGBA; // the same output as ours
        jpeg_start_decompress(&cinfo);
        // Allocates four bytes per pixel to match the RGBA output space, filled one scanline at a
        // time.
        auto* pixels = static_cast<uint8_t*>(std::malloc(size_t(cinfo.output_width) * cinfo.output_height * 4));
        while (cinfo.output_scanline < cinfo.output_height) {
            JSAMPROW row = pixels + size_t(cinfo.output_scanline) * cinfo.output_width * 4;
            jpeg_read_scanlines(&cinfo, &row, 1);
        }
        jpeg_finish_decompress(&cinfo);
        jpeg_destroy_decompress(&cinfo);
        benchmark::DoNotOptimize(pixels);
        std::free(pixels);
    }
}
BENCHMARK(jpegReference)->Unit(benchmark::kMillisecond);

// ---- PNG -------------------------------------------------------------------------------------

void png16Ours(benchmark::State& state)
{
    const std::vector<uint8_t>& data = pngFile();
    for (auto _ : state) {
        int32_t w = 0, h = 0, n = 0;
        // The buffer is released with std::free, the same way as the reference result, so both
        // sides pay for allocation and release.
        uint16_t* pixels = decodePng16(data.data(), int32_t(data.size()), w, h, n, 1);
        if (!pixels)
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(pixels);
        std::free(pixels);
    }
}
BENCHMARK(png16Ours)->Unit(benchmark::kMillisecond);

// libpng's simplified API into one block, 16-bit grey as stored.
uint8_t* referencePng(const std::vector<uint8_t>& data, uint32_t format, size_t bytesPerPixel)
{
    // begin_read reads the header into image. format is set only afterwards, to choose the output
    // layout. bytesPerPixel must match that format: 2 for 16-bit grey.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data.data(), data.size()))
        return nullptr;
    image.format = format;
    auto* pixels = static_cast<uint8_t*>(std::malloc(size_t(image.width) * image.height * bytesPerPixel));
    // A row stride of 0 lets libpng work out the stride from width and format. On failure the
    // buffer is freed and null is returned.
    if (!png_image_finish_read(&image, nullptr, pixels, 0, nullptr)) {
        std::free(pixels);
        return nullptr;
    }
    return pixels;
}

void png16Reference(benchmark::State& state)
{
    const std::vector<uint8_t>& data = pngFile();
    for (auto _ : state) {
        uint8_t* pixels = referencePng(data, PNG_FORMAT_LINEAR_Y, 2);
        if (!pixels)
            state.SkipWithError("libpng failed");
        benchmark::DoNotOptimize(pixels);
        std::free(pixels);
    }
}
BENCHMARK(png16Reference)->Unit(benchmark::kMillisecond);

// The editor's path: the 16-bit map decoded to one 8-bit channel.
void png16To8Ours(benchmark::State& state)
{
    const std::vector<uint8_t>& data = pngFile();
    for (auto _ : state) {
        // DecodedImage owns its pixels, so nothing is freed by hand here.
        DecodedImage image = decodeImage(data.data(), int64_t(data.size()), 1);
        if (!image.pixels)
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(image.pixels.get());
    }
}
BENCHMARK(png16To8Ours)->Unit(benchmark::kMillisecond);

// libpng's raw reader with the 16-to-8 strip, grey expanded to RGBA when asked (the simplified
// API's 8-bit formats would also convert to sRGB gamma, which is not what ours does).
void readPngStripped(benchmark::State& state, bool toRgba)
{
    const std::vector<uint8_t>& data = pngFile();
    for (auto _ : state) {
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        // A cursor over the file in memory. The read callback copies from it and advances it, and
        // a read past the end raises png_error, which jumps to the setjmp above.
        struct Source {
            const uint8_t* p;
            size_t left;
        } source{data.data(), data.size()};
        // pixels is null until allocated, so the error path can always pass it to std::free.
        uint8_t* pixels = nullptr;
        if (setjmp(png_jmpbuf(png))) {
            std::free(pixels);
            png_destroy_read_struct(&png, &info, nullptr);
            state.SkipWithError("libpng failed");
            break;
        }
        png_set_read_fn(png, &source, [](png_structp p, png_bytep out, png_size_t n) {
            auto* s = static_cast<Source*>(png_get_io_ptr(p));
            if (n > s->left)
                png_error(p, "short");
            std::memcpy(out, s->p, n);
            s->p += n;
            s->left -= n;
        });
        png_read_info(png, info);
        // Transforms must be registered before png_read_update_info so that the row size reflects
        // them. strip_16 leaves 8 bits per sample.
        png_set_strip_16(png);
        if (toRgba) {
            // Grey expanded to RGB, plus an 0xFF filler placed after each pixel, gives four bytes
            // per pixel with opaque alpha.
            png_set_gray_to_rgb(png);
            png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
        }
        png_read_update_info(png, info);
        const png_uint_32 h = png_get_image_height(png, info);
        // This is the row size after the transforms: 1600 bytes for grey and 1600 * 4 = 6400 for
        // RGBA.
        const size_t rowBytes = png_get_rowbytes(png, info);
        pixels = static_cast<uint8_t*>(std::malloc(rowBytes * h));
        // The row pointers index into one contiguous block, so the image is read in a single call.
        std::vector<png_bytep> rows(h);
        for (png_uint_32 y = 0; y < h; ++y)
            rows[y] = pixels + size_t(y) * rowBytes;
        png_read_image(png, rows.data());
        png_read_end(png, nullptr);
        png_destroy_read_struct(&png, &info, nullptr);
        benchmark::DoNotOptimize(pixels);
        std::free(pixels);
    }
}

void png16To8Reference(benchmark::State& state)
{
    readPngStripped(state, false);
}
BENCHMARK(png16To8Reference)->Unit(benchmark::kMillisecond);

// decodeImageToRGBA8's path: the map to 8-bit RGBA.
void png16ToRgbaOurs(benchmark::State& state)
{
    decodeToRgbaOurs(state, pngFile());
}
BENCHMARK(png16ToRgbaOurs)->Unit(benchmark::kMillisecond);

void png16ToRgbaReference(benchmark::State& state)
{
    readPngStripped(state, true);
}
BENCHMARK(png16ToRgbaReference)->Unit(benchmark::kMillisecond);

// Keeps each run's time per iteration, to print the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        // Keeps only plain iteration runs, not aggregates, that ran at least once. Each run is
        // keyed by name, and a later run of the same name replaces an earlier one.
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                seconds_[run.benchmark_name()] = run.GetAdjustedRealTime();
        // After recording, the runs are passed on, so the normal console output is unchanged.
        ConsoleReporter::ReportRuns(runs);
    }

    void printRatios() const
    {
        std::printf("\nours / reference (1.0 = as fast as the reference):\n");
        // These names must match the registered function names exactly. A pair with a member that
        // did not run, for example because of a filter, prints nothing.
        const char* pairs[][2] = {{"jpegOurs", "jpegReference"},
                                  {"png16Ours", "png16Reference"},
                                  {"png16To8Ours", "png16To8Reference"},
                                  {"png16ToRgbaOurs", "png16ToRgbaReference"}};
        for (const auto& pair : pairs) {
            const auto ours = seconds_.find(pair[0]), reference = seconds_.find(pair[1]);
            // The reference time must be positive to avoid dividing by zero. For example, 12 ms
            // ours against 10 ms reference prints 1.20.
            if (ours != seconds_.end() && reference != seconds_.end() && reference->second > 0)
                std::printf("  %-16s %.2f\n", pair[0], ours->second / reference->second);
        }
    }

private:
    std::map<std::string, double> seconds_;
};

} // namespace

int main(int argc, char** argv)
{
    // Command-line flags are parsed first. Printing the sizes then forces both files to be
    // generated before any benchmark runs.
    benchmark::Initialize(&argc, argv);
    std::printf("JPEG %zu bytes, PNG %zu bytes\n", jpegFile().size(), pngFile().size());
    RatioReporter reporter;
    // The custom reporter takes the place of the default console output and collects times for the
    // ratios printed after every run.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
