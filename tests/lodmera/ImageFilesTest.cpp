// The generated image files: what the simulated drives accept and the tests send.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/lodmera/ModuleLibrary.h"
#include "tests/support/TempDir.h"
#include "tools/fwimage/ImageFormat.h"

namespace lodmera_test {
namespace image_files_test_file {

std::string imagePath(const std::string& directory, const char* name) { return directory + "/" + name; }

TEST(ImageFormat, Crc32IsTheStandardCheckValue) {
    // The drives and the generator share this CRC; the IEEE check value pins the polynomial,
    // reflection and final inversion.
    const std::string digits = "123456789";
    EXPECT_EQ(fwimage::crc32(reinterpret_cast<const uint8_t*>(digits.data()), digits.size()), 0xCBF43926u);
}

TEST(ImageFiles, HaveTheCatalogueSizesAndHeaders) {
    for (const ExpectedImage& expected : kExpectedImages) {
        SCOPED_TRACE(expected.name);
        std::vector<uint8_t> image = readFileBytes(imagePath(FWIMAGE_DIR, expected.name));
        ASSERT_EQ(image.size(), expected.size);
        auto header = fwimage::parseImage(image.data(), image.size());
        ASSERT_TRUE(header.has_value());
        EXPECT_EQ(header->kind, expected.bootPackage ? fwimage::Kind::BootPackage : fwimage::Kind::Firmware);
        EXPECT_EQ(header->totalLength, expected.size);
        EXPECT_EQ(header->family, "Saldrick");
        EXPECT_EQ(header->revision, expected.revision);
        EXPECT_EQ(header->variant, expected.variant);
        // Header bytes past the variant are reserved and zero.
        for (std::size_t i = fwimage::kOffVariant + fwimage::kVariantSize; i < fwimage::kHeaderSize; ++i)
            EXPECT_EQ(image[i], 0) << "header byte " << i;
    }
}

TEST(ImageFiles, BodiesHaveNoZeroBytesAndDifferFromEachOther) {
    std::vector<std::vector<uint8_t>> images;
    for (const ExpectedImage& expected : kExpectedImages) {
        images.push_back(readFileBytes(imagePath(FWIMAGE_DIR, expected.name)));
        const std::vector<uint8_t>& image = images.back();
        ASSERT_GT(image.size(), fwimage::kHeaderSize) << expected.name;
        std::size_t zeros = 0;
        for (std::size_t i = fwimage::kHeaderSize; i < image.size(); ++i) zeros += image[i] == 0;
        EXPECT_EQ(zeros, 0u) << expected.name;
    }
    for (std::size_t a = 0; a < images.size(); ++a) {
        for (std::size_t b = a + 1; b < images.size(); ++b) {
            // Compare bodies only: equal-sized images of one family could share a header prefix.
            std::size_t common = std::min(images[a].size(), images[b].size());
            EXPECT_FALSE(std::equal(images[a].begin() + fwimage::kHeaderSize, images[a].begin() + common,
                                    images[b].begin() + fwimage::kHeaderSize))
                << kExpectedImages[a].name << " and " << kExpectedImages[b].name;
        }
    }
}

TEST(ImageFiles, CorruptedOrTruncatedCopiesAreRefused) {
    std::vector<uint8_t> image = readFileBytes(imagePath(FWIMAGE_DIR, kExpectedImages[0].name));
    ASSERT_TRUE(fwimage::parseImage(image.data(), image.size()).has_value());
    EXPECT_FALSE(fwimage::parseImage(image.data(), image.size() - 1).has_value());
    image[image.size() / 2] ^= 0x01;
    EXPECT_FALSE(fwimage::parseImage(image.data(), image.size()).has_value());
}

TEST(ImageGenerator, WritesIdenticalBytesOnEveryRun) {
    dravo::testsupport::TempDir first;
    dravo::testsupport::TempDir second;
    for (const auto* directory : {&first, &second}) {
        std::string command = std::string("'") + FWIMAGE_GENERATOR + "' '" + directory->path().string() + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    for (const ExpectedImage& expected : kExpectedImages) {
        SCOPED_TRACE(expected.name);
        std::vector<uint8_t> built = readFileBytes(imagePath(FWIMAGE_DIR, expected.name));
        EXPECT_EQ(readFileBytes(first.file(expected.name)), built);
        EXPECT_EQ(readFileBytes(second.file(expected.name)), built);
    }
}

}  // namespace image_files_test_file
}  // namespace lodmera_test
