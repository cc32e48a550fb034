#pragma once
// What the display tests share: a Zarn client with a recording host, a stand-in editor root with
// its input router, the editor's font, images to draw into, and a checker for the host's record
// of edit gestures.
#include "engine/zarn_client.h"
#include "graphics/embedded_font.h"
#include "graphics/font.h"
#include "gui/event_routing.h"
#include "tests/client/test_client.h"
#include "tests/graphics/png_writer.h"
#include "tests/gui/fake_editor.h"
#include "tests/gui/widget_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <string>

namespace displaytest {

using namespace norix;

struct DisplayFixture {
    testclient::RecordingHostCommand host;
    std::unique_ptr<zarn::ZarnClient> client = makeClient<zarn::ZarnClient>();
    guitest::FakeRoot root;
    InputRouter router{root, *root.context};
    Font font{embeddedFontData()};

    DisplayFixture()
    {
        client->setHostCommand(&host);
        root.assignPosition({0, 0, 800, 550});
    }

    FloatParameter& floatParameter(int index) { return dynamic_cast<FloatParameter&>(client->parameter(index)); }
    BoolParameter& boolParameter(int index) { return dynamic_cast<BoolParameter&>(client->parameter(index)); }
    double value(int index) { return client->floatParameterValue(index); }
    bool on(int index) { return client->boolParameterValue(index); }
    // Sets a value as the host would (no gesture recorded).
    void set(int index, double value)
    {
        Parameter& p = client->parameter(index);
        if (auto* f = dynamic_cast<FloatParameter*>(&p))
            p.applyHostNormalizedValue(f->valueToNormalized(value));
        else
            p.applyHostNormalizedValue(value);
    }
};

// Checks the host's record: every automation inside an open gesture of its parameter, every end
// after a begin, no gesture nested in another of the same parameter, and (when closed is set)
// nothing left open. Returns the first fault, or "".
inline std::string gestureFault(const std::vector<std::string>& calls, bool closed = true)
{
    std::map<int, int> depth;
    for (size_t i = 0; i < calls.size(); ++i) {
        std::istringstream in(calls[i]);
        std::string what;
        int index = -1;
        in >> what >> index;
        if (what == "begin" && ++depth[index] > 1)
            return "call " + std::to_string(i) + ": nested begin of " + std::to_string(index);
        else if (what == "end" && --depth[index] < 0)
            return "call " + std::to_string(i) + ": end without begin of " + std::to_string(index);
        else if (what == "automate" && depth[index] <= 0)
            return "call " + std::to_string(i) + ": change outside a gesture of " + std::to_string(index);
    }
    if (closed)
        for (auto [index, open] : depth)
            if (open != 0)
                return "gesture of " + std::to_string(index) + " left open";
    return "";
}

// An image filled with one colour.
inline OwnedImage<ColorRGBA8> filledImage(int32_t w, int32_t h, ColorRGBA8 c)
{
    OwnedImage<ColorRGBA8> image;
    image.resize(w, h);
    auto v = image.view();
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            v.at(x, y) = c;
    return image;
}

// Largest difference of any channel between the two images inside region, with where it is.
struct ImageDifference {
    int largest = 0;
    int32_t x = -1, y = -1;
};
inline ImageDifference largestDifference(const ImageView<const ColorRGBA8>& a, const ImageView<const ColorRGBA8>& b,
                                         IntRect region)
{
    ImageDifference d;
    for (int32_t y = region.minY; y < region.maxY; ++y)
        for (int32_t x = region.minX; x < region.maxX; ++x) {
            const ColorRGBA8 p = a.at(x, y), q = b.at(x, y);
            const int most = std::max({std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b), std::abs(p.a - q.a)});
            if (most > d.largest)
                d = {most, x, y};
        }
    return d;
}

// Writes an image as an opaque PNG, as the window would show it (for looking at renders).
inline bool writePng(const std::string& path, const ImageView<ColorRGBA8>& image)
{
    std::vector<uint8_t> rgb;
    for (int32_t y = 0; y < image.height; ++y)
        for (int32_t x = 0; x < image.width; ++x) {
            const ColorRGBA8 p = image.at(x, y);
            rgb.insert(rgb.end(), {p.r, p.g, p.b});
        }
    const std::vector<uint8_t> png = norix::test::makePng(uint32_t(image.width), uint32_t(image.height), 8, 2, rgb);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool written = std::fwrite(png.data(), 1, png.size(), file) == png.size();
    return std::fclose(file) == 0 && written;
}

} // namespace displaytest
