#pragma once
// What an offscreen editor window shows, as an RGBA image for comparing and writing PNGs.
#include "graphics/image.h"
#include "gui/offscreen_window.h"

namespace testkit {

// The window's screen holds B, G, R, A bytes (the native frame layout); the picture is opaque.
inline norix::OwnedImage<norix::ColorRGBA8> screenshot(const norix::OffscreenWindow& window)
{
    norix::OwnedImage<norix::ColorRGBA8> image;
    image.resize(window.width(), window.height());
    for (int32_t y = 0; y < window.height(); ++y)
        for (int32_t x = 0; x < window.width(); ++x) {
            const uint32_t p = window.screen().at(x, y);
            image.at(x, y) = {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p), 255};
        }
    return image;
}

} // namespace testkit
