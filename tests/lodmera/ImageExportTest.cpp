// GetTargetFirmwareBinary: the program's two-call fetch of an image by name.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/lodmera/ModuleLibrary.h"

namespace lodmera_test {
namespace image_export_test_file {

// Checks the export that hands out a firmware image by name, for every entry of kExpectedImages
// and for names that are not in it. A caller first asks with a capacity that is too small, gets 37
// and the image size, then calls again with a buffer of that size and gets 0 and the bytes.
// Failures with 36 differ in what they leave in size: the image size when only the buffer is
// missing, 0 for an unknown name, and the old value when the input pointer is null.
constexpr uint8_t kFill = 0xEE;

class ImageExport : public ModuleTest<&ModuleLibrary::binary> {
protected:
    // The length passed excludes the string's terminator, so the export has to find the end of the
    // name from the length alone.
    uint32_t fetch(const std::string& name, uint8_t* buffer, uint32_t* size) {
        return module->binary(bytesOf(name), static_cast<uint32_t>(name.size()), buffer, size);
    }
};

TEST_F(ImageExport, SizeQueryThenExactBufferGivesTheFileBytes) {
    for (const ExpectedImage& expected : kExpectedImages) {
        SCOPED_TRACE(expected.name);
        uint32_t size = 1024;
        // Capacity is judged before the buffer pointer: 1024 is less than any image here, so the
        // null buffer yields 37 and not 36.
        ASSERT_EQ(fetch(expected.name, nullptr, &size), 37u);
        ASSERT_EQ(size, expected.size);

        // A heap buffer of exactly the announced size: the sanitizer sees any write past it.
        std::vector<uint8_t> image(size, kFill);
        // size carries the announced length from the first call into this one as the capacity.
        ASSERT_EQ(fetch(expected.name, image.data(), &size), 0u);
        EXPECT_EQ(size, expected.size);
        EXPECT_TRUE(image == readFileBytes(std::string(FWIMAGE_DIR) + "/" + expected.name));
    }
}

TEST_F(ImageExport, TooSmallOrMissingBufferReportsTheImageSize) {
    for (const ExpectedImage& expected : kExpectedImages) {
        SCOPED_TRACE(expected.name);
        std::vector<uint8_t> shortBuffer(expected.size - 1, kFill);
        uint32_t size = expected.size - 1;
        EXPECT_EQ(fetch(expected.name, shortBuffer.data(), &size), 37u);
        EXPECT_EQ(size, expected.size);
        // No partial image may be written: all bytes of the short buffer must still hold the fill.
        EXPECT_EQ(std::count(shortBuffer.begin(), shortBuffer.end(), kFill),
                  static_cast<std::ptrdiff_t>(shortBuffer.size()));

        // Room enough but no buffer: a failure that still tells the size.
        for (uint32_t capacity : {expected.size, expected.size + 1}) {
            size = capacity;
            EXPECT_EQ(fetch(expected.name, nullptr, &size), 36u);
            EXPECT_EQ(size, expected.size);
        }
    }
}

TEST_F(ImageExport, NamesOutsideTheCatalogueFailWithSizeZero) {
    // Near misses of real names: other letter case, one character cut off or added, a leading
    // blank, a file extension. Names must match exactly.
    const std::vector<std::string> unknown = {
        "", "zks3_qvl050b2pb_512", "ZKS3_QVL050B2PB_512", "ZKS3_QVL050b2PB_51", "ZKS3_QVL050b2PB_5120",
        " ZKS3_QVL050b2PB_512", "2_QV_54K_2263_BootISPTotal_Package_signed.bin"};
    for (const std::string& name : unknown) {
        SCOPED_TRACE(name);
        std::vector<uint8_t> buffer(1024, kFill);
        uint32_t size = 1024;
        EXPECT_EQ(fetch(name, buffer.data(), &size), 36u);
        EXPECT_EQ(size, 0u);
        EXPECT_EQ(std::count(buffer.begin(), buffer.end(), kFill), 1024);

        size = 1024;
        EXPECT_EQ(fetch(name, nullptr, &size), 36u);
        EXPECT_EQ(size, 0u);
    }
}

TEST_F(ImageExport, NameEndsAtTheFirstNulInsideTheInput) {
    const ExpectedImage& boot = kExpectedImages.back();
    // Adding the character '\0' puts a real NUL inside the string, and input.size() counts it and
    // the tail after it.
    std::string input = std::string(boot.name) + '\0' + "junk after the name";
    uint32_t size = 1024;
    EXPECT_EQ(module->binary(bytesOf(input), static_cast<uint32_t>(input.size()), nullptr, &size), 37u);
    EXPECT_EQ(size, boot.size);

    // Only inputLength bytes belong to the caller: a length short of the name misses it.
    size = 1024;
    EXPECT_EQ(module->binary(bytesOf(input), 5, nullptr, &size), 36u);
    EXPECT_EQ(size, 0u);
}

TEST_F(ImageExport, NullInputOrSizeFailsWithoutWritingTheSize) {
    const std::string name = kExpectedImages[0].name;
    uint32_t size = 1024;
    // A null input leaves size at 1024, unlike an unknown name, which sets it to 0.
    EXPECT_EQ(module->binary(nullptr, 0, nullptr, &size), 36u);
    EXPECT_EQ(size, 1024u);
    std::vector<uint8_t> buffer(16, kFill);
    EXPECT_EQ(module->binary(bytesOf(name), static_cast<uint32_t>(name.size()), buffer.data(), nullptr), 36u);
    EXPECT_EQ(std::count(buffer.begin(), buffer.end(), kFill), 16);
}

}  // namespace image_export_test_file
}  // namespace lodmera_test
