// Exact decodes of the JPEG fixtures, hashed: the djpeg comparisons allow a tolerance, these
// catch any change at all (DCT-domain chroma upsampling included). ZARN_REGENERATE_GOLDEN=1
// rewrites the table instead of checking it.
#include "graphics/image_decoding.h"

#include "fixture_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace norix {
namespace {

// 64-bit FNV-1a: each byte is xored in and then multiplied by the prime, so a change in any byte
// or in byte order changes the hash.
uint64_t fnv1a(const uint8_t* p, int64_t n)
{
    uint64_t h = 0xcbf29ce484222325ull;
    for (int64_t i = 0; i < n; ++i)
        h = (h ^ p[i]) * 0x100000001b3ull;
    return h;
}

std::map<std::string, std::string> decodeAll()
{
    std::map<std::string, std::string> hashes;
    // Each name here must exist as a .jpg fixture; readFixture throws otherwise.
    const char* files[] = {"s444", "s422", "s440", "s420", "grey", "restart444", "progressive420",
                           "progressive420_restart", "progressive_grey"};
    for (const char* name : files) {
        const std::vector<uint8_t> data = test::readFixture(std::string(name) + ".jpg");
        // Each file is decoded twice, to 1 and 4 channels, giving keys such as "s420/1" and
        // "s420/4".
        for (int32_t channels : {1, 4}) {
            const DecodedImage image = decodeImage(data.data(), int64_t(data.size()), channels);
            // %016llx zero-pads to sixteen hex digits, so every stored hash has the same width; 17
            // leaves room for the terminator.
            char hex[17];
            std::snprintf(hex, sizeof hex, "%016llx",
                          static_cast<unsigned long long>(fnv1a(image.pixels.get(), image.byteCount)));
            hashes[std::string(name) + "/" + std::to_string(channels)] = hex;
        }
    }
    return hashes;
}

TEST(DecodedGolden, JpegFixturesDecodeExactlyAsRecorded)
{
    const std::string path = test::fixturePath("decoded_hashes.txt");
    const std::map<std::string, std::string> actual = decodeAll();
    const char* regenerate = std::getenv("ZARN_REGENERATE_GOLDEN");
    // Only the exact value "1" rewrites the file.
    if (regenerate && std::string(regenerate) == "1") {
        std::ofstream out(path);
        for (const auto& [key, hash] : actual)
            out << key << ' ' << hash << '\n';
        // GTEST_SKIP returns from the test, so a regenerating run reports a skip rather than
        // comparing against what it just wrote.
        GTEST_SKIP() << "rewrote " << path;
    }
    std::ifstream in(path);
    ASSERT_TRUE(in.good()) << "missing " << path << " (run with ZARN_REGENERATE_GOLDEN=1)";
    std::map<std::string, std::string> expected;
    std::string key, hash;
    // Reads whitespace-separated key and hash pairs until extraction fails.
    while (in >> key >> hash)
        expected[key] = hash;
    // Comparing whole maps also fails when a fixture is added or dropped, not only when a hash
    // changes.
    EXPECT_EQ(actual, expected);
}

} // namespace
} // namespace norix
