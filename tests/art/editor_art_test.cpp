/*
 * Checks the editor art generator against the committed assets and against itself, then checks
 * each asset's format, size and content. One generator run is cached in a function-local static
 * that every test shares, keyed by file name. Committed files are read as raw bytes. JPEG frame
 * headers are walked by hand to read the coding mode and sampling factors. The overlay is decoded
 * and checked against the editor layout.
 */
#include "tools/art/editor_art.h"

#include "editor/zarn_layout.h"
#include "graphics/image_decoding.h"
#include "graphics/png_decoder.h"
#include "graphics/qoi_decoder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

using namespace zarn;
using zarn::art::ArtAsset;
using zarn::art::Bytes;

namespace {

// Reads a committed asset whole. A missing or unreadable file yields an empty Bytes, which the
// byte-for-byte test reports by name.
Bytes committed(const std::string& name)
{
    std::ifstream in(std::string(ZARN_EDITOR_ASSET_DIR) + "/" + name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Generating takes a moment; the suite shares one run.
const std::map<std::string, Bytes>& generated()
{
    // The lambda runs once, on first use. Later calls and tests compare against that same run; a
    // repeated file name would keep only the last asset's bytes.
    static const std::map<std::string, Bytes> assets = [] {
        std::map<std::string, Bytes> m;
        for (ArtAsset& a : art::generateEditorArt())
            m[a.fileName] = std::move(a.bytes);
        return m;
    }();
    return assets;
}

struct JpegFrame {
    bool baseline = false, progressive = false;
    int width = 0, height = 0, components = 0;
    bool fullChroma = true; // every component sampled 1 x 1
};

// Walks the marker segments up to the first frame header.
JpegFrame readJpegFrame(const Bytes& b)
{
    JpegFrame f;
    // The walk starts at 2 to step over the two start-of-image bytes. Each segment is FF, the
    // marker, then a big-endian length that counts itself but not the marker pair, hence i += 2 +
    // length. Example: FF E0 00 10 at i = 2 moves i to 20.
    for (size_t i = 2; i + 4 <= b.size();) {
        // A byte other than FF ends the walk with the default frame, whose baseline is false, so
        // the JPEG test then fails for that asset.
        if (b[i] != 0xFF)
            break;
        const uint8_t marker = b[i + 1];
        const size_t length = size_t(b[i + 2]) << 8 | b[i + 3];
        if (marker == 0xC0 || marker == 0xC2) {
            f.baseline = marker == 0xC0;
            f.progressive = marker == 0xC2;
            // After the length come precision at i+4, then height, width and the component count.
            // Three bytes per component follow (id, sampling, table), so sampling sits at i+11+3c,
            // and 0x11 means 1 x 1.
            f.height = b[i + 5] << 8 | b[i + 6];
            f.width = b[i + 7] << 8 | b[i + 8];
            f.components = b[i + 9];
            for (int c = 0; c < f.components; ++c)
                f.fullChroma = f.fullChroma && b[i + 11 + size_t(c) * 3] == 0x11;
            return f;
        }
        i += 2 + length;
    }
    return f;
}

} // namespace

TEST(EditorArt, FreshRunMatchesTheCommittedAssetsByteForByte)
{
    // Seven assets are expected: the three JPEGs, the three PNGs and the QOI overlay checked
    // below.
    ASSERT_EQ(generated().size(), 7u);
    for (const auto& [name, bytes] : generated()) {
        const Bytes stored = committed(name);
        EXPECT_FALSE(stored.empty()) << name << " is missing from assets/editor";
        EXPECT_TRUE(stored == bytes) << name << " differs: regenerate with the zarn_art target";
    }
}

TEST(EditorArt, TwoRunsGiveTheSameBytes)
{
    // A second call, compared with the cached first one, catches output that differs between calls
    // within one process.
    for (const ArtAsset& a : art::generateEditorArt())
        EXPECT_TRUE(a.bytes == generated().at(a.fileName)) << a.fileName;
}

TEST(EditorArt, JpegAssetsAreBaselineFullChromaAndDecode)
{
    const struct {
        const char* name;
        int width, height;
    } jpegs[] = {{"diffuse.jpg", 1600, 1100}, {"material.jpg", 1600, 1100}, {"skybox.jpg", 1066, 600}};
    for (const auto& j : jpegs) {
        const Bytes& b = generated().at(j.name);
        const JpegFrame frame = readJpegFrame(b);
        EXPECT_TRUE(frame.baseline && !frame.progressive) << j.name;
        EXPECT_EQ(frame.components, 3) << j.name;
        EXPECT_TRUE(frame.fullChroma) << j.name;
        const norix::DecodedImage image = norix::decodeImage(b.data(), int64_t(b.size()), 3);
        ASSERT_TRUE(image.pixels) << j.name;
        EXPECT_EQ(image.width, j.width) << j.name;
        EXPECT_EQ(image.height, j.height) << j.name;
    }
}

TEST(EditorArt, PngAndQoiAssetsHaveTheirFormats)
{
    const struct {
        const char* name;
        int width, height, channels;
        bool sixteenBit;
    } pngs[] = {{"emissive.png", 1600, 1100, 2, false}, {"depth.png", 1600, 1100, 1, true}, {"logo.png", 118, 104, 4, false}};
    for (const auto& p : pngs) {
        const Bytes& b = generated().at(p.name);
        norix::PngHeader header;
        ASSERT_TRUE(norix::readPngHeader(b.data(), int32_t(b.size()), header)) << p.name;
        EXPECT_EQ(header.width, p.width) << p.name;
        EXPECT_EQ(header.height, p.height) << p.name;
        EXPECT_EQ(header.channels, p.channels) << p.name;
        EXPECT_EQ(header.sixteenBit, p.sixteenBit) << p.name;
        EXPECT_FALSE(norix::decodeImageToRGBA8(b.data(), int64_t(b.size())).empty()) << p.name;
    }
    const Bytes& depth = generated().at("depth.png");
    int32_t w = 0, h = 0, stored = 0;
    uint16_t* samples = norix::decodePng16(depth.data(), int32_t(depth.size()), w, h, stored, 1);
    ASSERT_NE(samples, nullptr);
    // The panel's relief spans several thousand depth units: flat it would not light.
    uint16_t low = 65535, high = 0;
    for (size_t i = 0; i < size_t(w) * size_t(h); ++i) {
        low = std::min(low, samples[i]);
        high = std::max(high, samples[i]);
    }
    std::free(samples);
    // The depth samples span 0 to 65535, so this asks for a spread of more than 5000 units across
    // the image.
    EXPECT_GT(high - low, 5000);

    const Bytes& overlay = generated().at("overlay.qoi");
    norix::QoiDescriptor descriptor;
    uint8_t* pixels = norix::decodeQoi(overlay.data(), int32_t(overlay.size()), &descriptor, 4);
    ASSERT_NE(pixels, nullptr);
    std::free(pixels);
    EXPECT_EQ(descriptor.width, 800u);
    EXPECT_EQ(descriptor.height, 550u);
    EXPECT_EQ(descriptor.channels, 4);
}

TEST(EditorArt, OverlayIsTransparentOverEveryWidgetAndInkedElsewhere)
{
    const Bytes& b = generated().at("overlay.qoi");
    const norix::OwnedImage<norix::ColorRGBA8> overlay = norix::decodeImageToRGBA8(b.data(), int64_t(b.size()));
    ASSERT_EQ(overlay.width(), kDesignWidth);
    ASSERT_EQ(overlay.height(), kDesignHeight);
    for (const WidgetPlacement& p : editorLayout()) {
        // The wholeEditor placements are left out. Every other widget's rectangle, clipped to the
        // image, must have alpha 0 throughout.
        if (p.rule == PlacementRule::wholeEditor)
            continue;
        // The status line reaches past the bottom edge.
        const norix::IntRect r = widgetRect(p.widget, kDesignWidth, kDesignHeight).intersected(overlay.view().bounds());
        int covered = 0;
        for (int32_t y = r.minY; y < r.maxY; ++y)
            for (int32_t x = r.minX; x < r.maxX; ++x)
                covered += overlay.view().at(x, y).a != 0;
        EXPECT_EQ(covered, 0) << p.name;
    }
    // The captions are there: a fair share of the picture carries ink.
    int inked = 0;
    for (int32_t y = 0; y < kDesignHeight; ++y)
        for (int32_t x = 0; x < kDesignWidth; ++x)
            inked += overlay.view().at(x, y).a > 128;
    EXPECT_GT(inked, 500);
}
