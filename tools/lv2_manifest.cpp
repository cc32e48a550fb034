// zarn_lv2_manifest: writes an LV2 bundle's manifest.ttl from the plug-in library itself. It loads
// the built library, asks its GenerateManifestFromClient export for the Turtle text (once for the
// length, once for the text) and writes it out.
// Usage: zarn_lv2_manifest LIBRARY BINARY_FILE_NAME OUTPUT.ttl
#include "platform/module.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using GenerateManifest = int32_t (*)(char* outBuffer, int32_t outBufferSize, const char* binaryFileName,
                                     int32_t binaryFileNameLength);

int fail(const std::string& message)
{
    std::fprintf(stderr, "zarn_lv2_manifest: %s\n", message.c_str());
    return 1;
}

bool writeFile(const std::string& path, const std::vector<char>& text)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && written;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: zarn_lv2_manifest LIBRARY BINARY_FILE_NAME OUTPUT.ttl\n");
        return 2;
    }
    void* library = norix::platform::openLibrary(argv[1]);
    if (!library)
        return fail(std::string("cannot load ") + argv[1]);
    auto generate = reinterpret_cast<GenerateManifest>(norix::platform::findSymbol(library, "GenerateManifestFromClient"));
    if (!generate)
        return fail("the library has no GenerateManifestFromClient export");

    const std::string binaryName = argv[2];
    const auto nameLength = static_cast<int32_t>(binaryName.size());
    const int32_t length = generate(nullptr, 0, binaryName.data(), nameLength);
    if (length <= 0)
        return fail("the library could not write its manifest");
    std::vector<char> text(static_cast<size_t>(length));
    if (generate(text.data(), length, binaryName.data(), nameLength) != length)
        return fail("the manifest changed between two calls");
    norix::platform::closeLibrary(library);
    if (!writeFile(argv[3], text))
        return fail(std::string("cannot write ") + argv[3]);
    return 0;
}
