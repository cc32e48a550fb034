// Writes the editor's artwork (tools/art/) into a folder: zarn_art_generator <folder>.
// The committed copies live in assets/editor/; the build target zarn_art regenerates them.
#include "tools/art/editor_art.h"

#include <cstdio>
#include <exception>
#include <fstream>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    try {
        for (const zarn::art::ArtAsset& asset : zarn::art::generateEditorArt()) {
            const std::string path = std::string(argv[1]) + "/" + asset.fileName;
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(asset.bytes.data()), std::streamsize(asset.bytes.size()));
            if (!out) {
                std::fprintf(stderr, "art_generator: cannot write %s\n", path.c_str());
                return 1;
            }
            std::printf("%-14s %8zu bytes\n", asset.fileName.c_str(), asset.bytes.size());
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "art_generator: %s\n", e.what());
        return 1;
    }
    return 0;
}
