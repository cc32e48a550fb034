/*
 * Checks how generateTurtleManifest is called, using writeTurtleManifest's text for the same
 * client as the reference. A null buffer or a negative length only returns the size. A real buffer
 * gets as many bytes as fit, and the full length is still returned. A bad name, or a factory that
 * throws, gives -1 and leaves the buffer untouched.
 */
#include "formats/lv2/lv2_descriptors.h"
#include "tests/formats/lv2_test_client.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace norix;

TEST(LV2ManifestExport, SizingCallCopyCallAndShortBuffers)
{
    const std::string name = "Test.so";
    const int32_t nameLength = static_cast<int32_t>(name.size());
    const std::string expected = writeTurtleManifest(*lv2test::makeTestClient(), name);
    // The sizing call's result must equal the reference text's length, with no terminator counted.
    const int32_t length = generateTurtleManifest(lv2test::makeTestClient, nullptr, 0, name.data(), nameLength);
    ASSERT_EQ(length, static_cast<int32_t>(expected.size()));
    EXPECT_EQ(generateTurtleManifest(lv2test::makeTestClient, nullptr, 1 << 20, name.data(), nameLength), length)
        << "a null buffer only sizes";

    std::string text(static_cast<size_t>(length), '\0');
    EXPECT_EQ(generateTurtleManifest(lv2test::makeTestClient, text.data(), length, name.data(), nameLength), length);
    EXPECT_EQ(text, expected);
    // The library name passed in appears as the binary.
    EXPECT_NE(text.find("lv2:binary <Test.so> ;"), std::string::npos);
    EXPECT_NE(text.find("vendor:preset2\n"), std::string::npos);

    // A buffer shorter than the manifest gets exactly as many bytes as it holds.
    std::vector<char> shortBuffer(116, '#');
    // The full length is returned even here, so a caller can compare it with its buffer size and
    // tell the text was cut.
    EXPECT_EQ(generateTurtleManifest(lv2test::makeTestClient, shortBuffer.data(), 100, name.data(), nameLength), length);
    EXPECT_EQ(std::string(shortBuffer.data(), 100), expected.substr(0, 100));
    EXPECT_EQ(std::string(shortBuffer.data() + 100, 16), std::string(16, '#'));
}

TEST(LV2ManifestExport, BadArgumentsFailWithoutTouchingTheBuffer)
{
    std::vector<char> buffer(64, '#');
    // A negative name length is refused.
    EXPECT_EQ(generateTurtleManifest(lv2test::makeTestClient, buffer.data(), 64, "x.so", -1), -1);
    EXPECT_EQ(generateTurtleManifest(lv2test::makeTestClient, buffer.data(), 64, nullptr, 4), -1);
    EXPECT_EQ(std::string(buffer.data(), 64), std::string(64, '#'));
    // A null name with zero length counts as empty, not as bad.
    EXPECT_GT(generateTurtleManifest(lv2test::makeTestClient, nullptr, 0, nullptr, 0), 0) << "an empty name is allowed";
    // A negative buffer length is treated as a sizing call and writes nothing.
    EXPECT_EQ(generateTurtleManifest(lv2test::makeTestClient, buffer.data(), -5, "x.so", 4),
              generateTurtleManifest(lv2test::makeTestClient, nullptr, 0, "x.so", 4));
    EXPECT_EQ(std::string(buffer.data(), 64), std::string(64, '#'));
}

TEST(LV2ManifestExport, AFailingClientIsAFailedManifest)
{
    // The factory throws bad_alloc; the call must return -1 rather than let the exception out.
    auto failing = []() -> std::unique_ptr<Client> { throw std::bad_alloc(); };
    EXPECT_EQ(generateTurtleManifest(failing, nullptr, 0, "x.so", 4), -1);
}
