// Looks at the editor artwork: zarn_art_preview <asset folder> <output folder>.
// Decodes the seven assets with the library's own decoders and writes PNG views of them (each map
// on its own, the overlay and logo over a dark ground), then lights them the way the editor does:
// for 800 x 550 and 1600 x 1100 the four background assets are decoded and resampled as the PBR
// background does it, the logo is laid into the diffuse map at its place, the maps are lit by the
// editor's PBRCompositor with the editor's seven light settings and the skybox, the overlay is
// resampled and laid over, and the editor's final colour grade applied (lit_<w>x<h>.png, and
// lit_800x550_widgets.png with every widget rectangle outlined). It prints a few lit colours.
#include "core/thread_pool.h"
#include "editor/zarn_layout.h"
#include "graphics/image_decoding.h"
#include "graphics/mipmap.h"
#include "graphics/png_decoder.h"
#include "graphics/resizer.h"
#include "gui/pbr_compositor.h"
#include "tools/art/asset_encoders.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

using namespace norix;

namespace {

using Bytes = std::vector<uint8_t>;

// Reads the whole file as raw bytes. A missing or unreadable file gives an empty vector rather
// than an error, so the failure only shows up later when the decoder returns an empty image and
// main checks for it.
Bytes readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Holds every asset decoded at its stored size. Diffuse carries the emission in its alpha channel,
// and depth keeps 16-bit samples so the depth view can stretch its real range.
struct DecodedAssets {
    OwnedImage<ColorRGBA8> diffuse, material, skybox, overlay, logo;
    OwnedImage<ColorL16> depth;
};

OwnedImage<ColorRGBA8> decodeRGBA(const std::string& path)
{
    const Bytes bytes = readFile(path);
    return decodeImageToRGBA8(bytes.data(), int64_t(bytes.size()));
}

// The diffuse colour with the emissive picture as its alpha, as the background merges them.
OwnedImage<ColorRGBA8> decodeDiffuseWithEmission(const std::string& folder)
{
    OwnedImage<ColorRGBA8> diffuse = decodeRGBA(folder + "diffuse.jpg");
    const Bytes emissiveBytes = readFile(folder + "emissive.png");
    // The indexing below treats the emissive pixels as one byte each, with rows emissive.width
    // long. The emissive picture must therefore be at least as large as the diffuse map.
    const DecodedImage emissive = decodeImage(emissiveBytes.data(), int64_t(emissiveBytes.size()), 1);
    for (int32_t y = 0; y < diffuse.height(); ++y)
        for (int32_t x = 0; x < diffuse.width(); ++x)
            diffuse.at(x, y).a = emissive.pixels.get()[size_t(y) * size_t(emissive.width) + size_t(x)];
    return diffuse;
}

OwnedImage<ColorL16> decodeDepth(const std::string& path)
{
    const Bytes bytes = readFile(path);
    int32_t w = 0, h = 0, stored = 0;
    OwnedImage<ColorL16> depth;
    // The 16-bit samples returned here are handed to depth through adopt. On a failed decode w and
    // h stay 0 and the image is empty, which main reports.
    uint16_t* samples = decodePng16(bytes.data(), int32_t(bytes.size()), w, h, stored, 1);
    depth.adopt(samples, w, h);
    return depth;
}

// Gives the rectangle of the next mip level that covers all of `level`, so each level is rebuilt
// whole rather than from a dirty region.
template <typename P>
IntRect wholeNextLevel(const OwnedImage<P>& level, MipmapQuality quality)
{
    return halveDirtyRect({0, 0, level.width(), level.height()}, quality, level.width(), level.height());
}

// The material maps at one editor size, laid out as the frame pipeline keeps them.
struct Maps {
    Mipmap<ColorRGBA8> diffuse, material;
    Mipmap<ColorL16> depth;
};

void buildMaps(Maps& maps, const DecodedAssets& assets, int32_t w, int32_t h, ImageResizer& resizer)
{
    // The diffuse and depth maps get mip chains that are filled in below, while material is only
    // ever read at level 0.
    maps.diffuse.allocateLevels(5, w, h);
    maps.material.allocateLevels(0, w, h);
    maps.depth.allocateLevels(4, w, h);
    maps.depth.level(0).resize(w, h, 1, 1, 2);
    resizer.resize(assets.diffuse.view(), maps.diffuse.level(0).view(), ResizeFilter::lanczos3);
    resizer.resize(assets.material.view(), maps.material.level(0).view(), ResizeFilter::defaultRule);
    resizer.resize(assets.depth.view(), maps.depth.level(0).view(), ResizeFilter::lanczos3);

    // The logo, as its widget paints it at rest: "over" into the diffuse map, emission scaled by 3/256.
    const IntRect place = zarn::widgetRect(zarn::EditorWidget::logo, w, h);
    OwnedImage<ColorRGBA8> logo;
    logo.resize(place.width(), place.height());
    resizer.resize(assets.logo.view(), logo.view(), ResizeFilter::lanczos3);
    // The loop writes at place.minX + x and place.minY + y without clipping, so the logo's widget
    // rectangle must lie inside the w × h map.
    for (int32_t y = 0; y < place.height(); ++y)
        for (int32_t x = 0; x < place.width(); ++x) {
            const ColorRGBA8 p = logo.at(x, y);
            ColorRGBA8& d = maps.diffuse.level(0).at(place.minX + x, place.minY + y);
            // This is straight-alpha "over" with truncating division by 255. For example, p.a =
            // 255 gives the logo value and p.a = 0 leaves the map unchanged.
            const auto over = [&](uint8_t s, uint8_t t) { return uint8_t((s * p.a + t * (255 - p.a)) / 255); };
            d = {over(p.r, d.r), over(p.g, d.g), over(p.b, d.b), over(p.a, d.a)};
            // Rounds a × 3 / 256 to the nearest integer. For example, a fully emissive 255 becomes
            // (765 + 128) >> 8 = 3, and 42 becomes (126 + 128) >> 8 = 0.
            d.a = uint8_t((d.a * 3 + 128) >> 8);
        }

    // Each level is built from the one above it, so this must run after the logo has been laid
    // into level 0. Level 1 uses the premultiplied box filter, and deeper levels use the cubic
    // filter.
    for (size_t i = 1; i < maps.diffuse.levelCount(); ++i) {
        const MipmapQuality q = i == 1 ? MipmapQuality::premultipliedBox : MipmapQuality::cubic;
        maps.diffuse.generateLevel(wholeNextLevel(maps.diffuse.level(i - 1), q), q, int32_t(i));
    }
    for (size_t i = 1; i < maps.depth.levelCount(); ++i) {
        const MipmapQuality q = i <= 2 ? MipmapQuality::box : MipmapQuality::cubic;
        maps.depth.generateLevel(wholeNextLevel(maps.depth.level(i - 1), q), q, int32_t(i));
    }
    // Writes a ring around depth level 0: one row above and below, one column to the left and two
    // to the right. Each of these pixels copies the nearest edge sample. The ring lies outside
    // 0..w-1 × 0..h-1, so it relies on level 0's storage reaching those pixels.
    OwnedImage<ColorL16>& d = maps.depth.level(0);
    for (int32_t y = -1; y <= h; ++y)
        for (int32_t x = -1; x <= w + 1; ++x)
            if (x < 0 || y < 0 || x >= w || y >= h)
                d.row(y)[x] = d.at(std::clamp(x, 0, w - 1), std::clamp(y, 0, h - 1));
}

void setEditorLights(PBRCompositor& compositor)
{
    // Both direction vectors below have unit length. For example, 0.438² + 0.876² + 0.201² ≈ 1.
    compositor.setObliqueLightColor({0.2352f, 0.2352f, 0.2352f});
    compositor.setDirectionalLightDirection({-0.4380407f, 0.8760814f, 0.2014987f});
    compositor.setDirectionalLightColor({0.43624f, 0.43624f, 0.55104f});
    compositor.setSpecularLightDirection({0.0f, 0.9950371f, 0.09950372f});
    compositor.setSpecularLightColor({0.168f, 0.168f, 0.168f});
    compositor.setOcclusionStrength(0.042f);
    compositor.setSkyboxStrength(0.56f);
}

// Produces 64 × 64 tiles in row-major order, with the last row and column clipped to the frame.
// For example, 800 × 550 gives 13 columns (the last is 768..800) and 9 rows (the last is
// 512..550), 117 tiles in all.
std::vector<IntRect> tilesOf(int32_t w, int32_t h)
{
    std::vector<IntRect> tiles;
    for (int32_t y = 0; y < h; y += 64)
        for (int32_t x = 0; x < w; x += 64)
            tiles.push_back({x, y, std::min(x + 64, w), std::min(y + 64, h)});
    return tiles;
}

// The overlay resampled to the editor's size and laid over with its alpha, as the raw layer does.
void layOverlay(OwnedImage<ColorRGBA8>& frame, const OwnedImage<ColorRGBA8>& overlay, ImageResizer& resizer)
{
    OwnedImage<ColorRGBA8> scaled;
    scaled.resize(frame.width(), frame.height());
    // The overlay is resampled straight to the frame's size, so the same asset fits both editor
    // sizes and the grey preview grounds.
    resizer.resizeImageSrgbAlpha(&overlay.at(0, 0).r, overlay.width(), overlay.height(), 0, &scaled.at(0, 0).r,
                                 scaled.width(), scaled.height(), 0, 4, 3, 0, ResizeFilter::lanczos3);
    for (int32_t y = 0; y < frame.height(); ++y)
        for (int32_t x = 0; x < frame.width(); ++x) {
            const ColorRGBA8 s = scaled.at(x, y);
            ColorRGBA8& d = frame.at(x, y);
            // Multiplying by 32897 and shifting right by 23 divides by 255 for sums up to 255 ×
            // 255. For example, 65025 gives 255. Alpha is composited too, the same way as the
            // colour channels.
            const auto over = [&](uint32_t a, uint32_t b) { return uint8_t(((a * s.a + b * (255 - s.a)) * 32897) >> 23); };
            d = {over(s.r, d.r), over(s.g, d.g), over(s.b, d.b), over(s.a, d.a)};
        }
}

// The editor's final colour grade (lift, gamma, gain, contrast per channel).
void grade(OwnedImage<ColorRGBA8>& frame)
{
    // Each row holds lift, gamma, gain and contrast for red, green and blue in turn. A 256-entry
    // table is built per channel, so each pixel needs only three lookups.
    const float rows[3][4] = {{-0.05f, 0.91f, 1.02f, 0.1f}, {-0.01f, 0.81f, 1.11f, 0.19f}, {0.0f, 0.9f, 1.05f, 0.1f}};
    uint8_t table[3][256];
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 256; ++i) {
            const float t = float(i) / 255.0f;
            // Lift raises or lowers the dark end and gain scales the result. The value is clamped
            // to 0..1, raised to 1/gamma, then blended with its smoothstep by the contrast weight.
            // For example, green 128 gives u ≈ 0.552, v ≈ 0.480 and s ≈ 0.470, and the result is
            // about 122.
            const float u = ((1 - t) * rows[c][0] + t) * rows[c][2];
            const float v = std::clamp(float(std::pow(double(std::clamp(u, 0.0f, 1.0f)), double(1.0f / rows[c][1]))), 0.0f, 1.0f);
            const float s = v * v * (3 - 2 * v);
            // Adding 0.5 before truncating rounds to the nearest value. Red 0 stays 0, because
            // lift pushes u below 0 and the clamp catches it, and red 255 stays 255, because gain
            // pushes u above 1.
            table[c][i] = uint8_t(std::trunc((v * (1 - rows[c][3]) + s * rows[c][3]) * 255 + 0.5f));
        }
    for (int32_t y = 0; y < frame.height(); ++y)
        for (int32_t x = 0; x < frame.width(); ++x) {
            ColorRGBA8& p = frame.at(x, y);
            p = {table[0][p.r], table[1][p.g], table[2][p.b], p.a};
        }
}

void writeFile(const std::string& path, const Bytes& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The first `channels` bytes of every pixel, as a PNG.
void writePng(const std::string& path, const OwnedImage<ColorRGBA8>& image, int32_t channels = 3)
{
    std::vector<uint8_t> bytes;
    bytes.reserve(size_t(image.width()) * size_t(image.height()) * size_t(channels));
    // With one channel only the red byte is written, which is why the grey views fill all three
    // colour channels with the same value. The default of three channels drops alpha.
    for (int32_t y = 0; y < image.height(); ++y)
        for (int32_t x = 0; x < image.width(); ++x) {
            const ColorRGBA8 p = image.at(x, y);
            const uint8_t all[4] = {p.r, p.g, p.b, p.a};
            bytes.insert(bytes.end(), all, all + channels);
        }
    writeFile(path, zarn::art::encodePng8(bytes.data(), image.width(), image.height(), channels));
}

// One picture's straight-alpha pixels laid over a flat dark grey, the picture resampled to w x h.
OwnedImage<ColorRGBA8> overGrey(const OwnedImage<ColorRGBA8>& picture, int32_t w, int32_t h, ImageResizer& resizer)
{
    // The ground is opaque, so the alpha left after layOverlay is always opaque as well.
    OwnedImage<ColorRGBA8> ground;
    ground.resize(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            ground.at(x, y) = {40, 40, 40, 255};
    layOverlay(ground, picture, resizer);
    return ground;
}

// Every map on its own: colour and material as they are, emission x 12, depth stretched to 0..255.
void writeMapViews(const std::string& out, const DecodedAssets& assets, ImageResizer& resizer)
{
    writePng(out + "map_diffuse.png", assets.diffuse);
    writePng(out + "map_material.png", assets.material);
    writePng(out + "skybox.png", assets.skybox);
    OwnedImage<ColorRGBA8> view;
    view.resize(assets.diffuse.width(), assets.diffuse.height());
    // The depth range is found first so that the view can stretch whatever span the depth map
    // actually uses to the full 0..255.
    uint16_t low = 65535, high = 0;
    for (int32_t y = 0; y < assets.depth.height(); ++y)
        for (int32_t x = 0; x < assets.depth.width(); ++x) {
            low = std::min(low, assets.depth.at(x, y).l);
            high = std::max(high, assets.depth.at(x, y).l);
        }
    for (int32_t y = 0; y < view.height(); ++y)
        for (int32_t x = 0; x < view.width(); ++x) {
            // Emission is multiplied by 12 and capped at 255. For example, an alpha of 3 shows as
            // 36, and 22 or more shows as white.
            const auto e = uint8_t(std::min(255, assets.diffuse.at(x, y).a * 12));
            view.at(x, y) = {e, e, e, 255};
        }
    writePng(out + "map_emissive_x12.png", view, 1);
    for (int32_t y = 0; y < view.height(); ++y)
        for (int32_t x = 0; x < view.width(); ++x) {
            // Dividing by max(1, high − low) keeps a flat depth map from dividing by zero; it then
            // shows as black. The loop runs over the diffuse size, so the depth map must be at
            // least that large.
            const auto d = uint8_t((assets.depth.at(x, y).l - low) * 255 / std::max(1, high - low));
            view.at(x, y) = {d, d, d, 255};
        }
    writePng(out + "map_depth.png", view, 1);
    // The overlay and logo are shown at their stored sizes. The logo is also shown at the size of
    // its widget at the design dimensions.
    writePng(out + "overlay_on_grey.png", overGrey(assets.overlay, assets.overlay.width(), assets.overlay.height(), resizer));
    writePng(out + "logo_on_grey.png", overGrey(assets.logo, assets.logo.width(), assets.logo.height(), resizer));
    const IntRect logo = zarn::widgetRect(zarn::EditorWidget::logo, zarn::kDesignWidth, zarn::kDesignHeight);
    writePng(out + "logo_at_design_size.png", overGrey(assets.logo, logo.width(), logo.height(), resizer));
}

void outlineWidgets(OwnedImage<ColorRGBA8>& frame)
{
    // Every placement except the one covering the whole editor gets a one-pixel magenta frame
    // along the inside of its rectangle, clipped to the frame. A rectangle wholly outside the
    // frame draws nothing.
    for (const zarn::WidgetPlacement& placement : zarn::editorLayout()) {
        if (placement.rule == zarn::PlacementRule::wholeEditor)
            continue;
        const IntRect r = zarn::widgetRect(placement.widget, frame.width(), frame.height())
                              .intersected({0, 0, frame.width(), frame.height()});
        for (int32_t y = r.minY; y < r.maxY; ++y)
            for (int32_t x = r.minX; x < r.maxX; ++x)
                if (x == r.minX || y == r.minY || x == r.maxX - 1 || y == r.maxY - 1)
                    frame.at(x, y) = {255, 0, 255, 255};
    }
}

// A few lit colours at 800 x 550, to tune the maps by number.
void printProbes(const OwnedImage<ColorRGBA8>& frame)
{
    // The coordinates are for the 800 × 550 frame and are read without bounds checks, so this is
    // only called at the design size.
    const struct {
        const char* what;
        int32_t x, y;
    } probes[] = {{"plate", 165, 230}, {"plate", 650, 30}, {"seam", 254, 200}, {"gain map window", 400, 150},
                  {"hint window", 400, 518}, {"bottom plate", 160, 540}};
    for (const auto& p : probes) {
        const ColorRGBA8 c = frame.at(p.x, p.y);
        std::printf("%-16s %3d %3d %3d\n", p.what, c.r, c.g, c.b);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <asset folder> <output folder>\n", argv[0]);
        return 2;
    }
    // A slash is appended to each folder so that later paths are built by plain concatenation.
    const std::string in = std::string(argv[1]) + "/", out = std::string(argv[2]) + "/";
    DecodedAssets assets;
    assets.diffuse = decodeDiffuseWithEmission(in);
    assets.material = decodeRGBA(in + "material.jpg");
    assets.depth = decodeDepth(in + "depth.png");
    assets.overlay = decodeRGBA(in + "overlay.qoi");
    assets.logo = decodeRGBA(in + "logo.png");
    assets.skybox = decodeRGBA(in + "skybox.jpg");
    // Any asset that is missing or fails to decode stops the run before anything is written.
    const std::pair<const char*, bool> decoded[] = {
        {"diffuse", !assets.diffuse.empty()}, {"material", !assets.material.empty()},
        {"depth", !assets.depth.empty()},     {"overlay", !assets.overlay.empty()},
        {"logo", !assets.logo.empty()},       {"skybox", !assets.skybox.empty()}};
    for (const auto& [name, ok] : decoded)
        if (!ok) {
            std::fprintf(stderr, "art_preview: %s is missing or does not decode in %s\n", name, in.c_str());
            return 1;
        }
    ImageResizer resizer;
    writeMapViews(out, assets, resizer);

    ThreadPool pool(2, 0, 0);
    PBRCompositor compositor(pool);
    setEditorLights(compositor);
    // The skybox is decoded again here, and that copy is handed to the compositor. The copy in
    // assets stays in use for the map views.
    compositor.skyboxPass().assignSkybox(decodeRGBA(in + "skybox.jpg"));
    // New maps are built for each size, while the compositor and its lights are reused.
    // prepareBuffers resizes the compositor for each size with the same 64-pixel tiles that
    // tilesOf cuts.
    for (const float scale : {1.0f, 2.0f}) {
        const int32_t w = int32_t(zarn::kDesignWidth * scale), h = int32_t(zarn::kDesignHeight * scale);
        Maps maps;
        buildMaps(maps, assets, w, h, resizer);
        compositor.prepareBuffers(w, h, 64, 64);
        OwnedImage<ColorRGBA8> frame;
        frame.resize(w, h, 0, 16, 3);
        // The order matches the editor's: light the maps, lay the overlay over the lit frame, then
        // grade everything.
        compositor.lightTiles(frame.view(), tilesOf(w, h), maps.diffuse, maps.material, maps.depth);
        layOverlay(frame, assets.overlay, resizer);
        grade(frame);
        writePng(out + "lit_" + std::to_string(w) + "x" + std::to_string(h) + ".png", frame);
        // The probes are read and the plain PNG is written before the outlines are drawn, so
        // magenta never reaches the numbers or the clean image.
        if (w == zarn::kDesignWidth) {
            printProbes(frame);
            outlineWidgets(frame);
            writePng(out + "lit_800x550_widgets.png", frame);
        }
    }
    std::printf("previews written to %s\n", out.c_str());
    return 0;
}
