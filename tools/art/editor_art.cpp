/*
 * Builds every artwork file in a fixed order. The background maps are rendered once and encoded as
 * separate JPEG and PNG files, then the skybox follows. The overlay and the logo are drawn with
 * one font built from the embedded font data. The overlay's inked items are checked against the
 * widget layout before it is encoded, so an overlap stops generation with an error.
 */
#include "tools/art/editor_art.h"

#include "editor/zarn_layout.h"
#include "graphics/embedded_font.h"
#include "graphics/font.h"
#include "tools/art/logo.h"
#include "tools/art/overlay.h"
#include "tools/art/panel_maps.h"
#include "tools/art/skybox.h"

#include <stdexcept>

namespace zarn::art {
namespace {

// Captions are placed by hand around the widgets; make sure none of them strays onto one.
void checkOverlayClearOfWidgets(const InkLayer& overlay)
{
    // Every overlap is gathered before throwing, so a single error names all offending captions.
    // Placements using the wholeEditor rule are skipped, since they span the whole editor.
    std::string faults;
    for (const WidgetPlacement& placement : editorLayout()) {
        if (placement.rule == PlacementRule::wholeEditor)
            continue;
        const norix::IntRect widget = widgetRect(placement.widget, kDesignWidth, kDesignHeight);
        for (const InkItem& item : overlay.items())
            if (!item.bounds.intersected(widget).empty())
                faults += " '" + item.label + "' on " + std::string(placement.name) + ";";
    }
    if (!faults.empty())
        throw std::runtime_error("overlay ink covers widgets:" + faults);
}

} // namespace

std::vector<ArtAsset> generateEditorArt()
{
    std::vector<ArtAsset> assets;
    const PanelMaps maps = renderPanelMaps(kMapWidth, kMapHeight);
    assets.push_back({"diffuse.jpg", encodeJpeg(maps.diffuse.data(), kMapWidth, kMapHeight, kJpegQuality)});
    // Emissive goes out as two-channel grey plus alpha PNG.
    assets.push_back({"emissive.png", encodePng8(maps.emissive.data(), kMapWidth, kMapHeight, 2)});
    assets.push_back({"material.jpg", encodeJpeg(maps.material.data(), kMapWidth, kMapHeight, kJpegQuality)});
    assets.push_back({"depth.png", encodePng16Grey(maps.depth.data(), kMapWidth, kMapHeight)});

    const std::vector<uint8_t> skybox = renderSkybox(kSkyboxWidth, kSkyboxHeight);
    assets.push_back({"skybox.jpg", encodeJpeg(skybox.data(), kSkyboxWidth, kSkyboxHeight, kJpegQuality)});

    // One Font serves both the overlay and the logo, so glyphs it caches while drawing the overlay
    // are available to the logo.
    norix::Font font(norix::embeddedFontData());
    const InkLayer overlay = renderOverlay(font);
    checkOverlayClearOfWidgets(overlay);
    assets.push_back({"overlay.qoi", encodeQoiRgba(overlay.bytes().data(), overlay.width(), overlay.height())});

    const InkLayer logo = renderLogo(font);
    assets.push_back({"logo.png", encodePng8(logo.bytes().data(), logo.width(), logo.height(), 4)});
    return assets;
}

} // namespace zarn::art
