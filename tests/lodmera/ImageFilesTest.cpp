// The generated image files: what the simulated drives accept and the tests send.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/host/ImageFormat.h"
#include "tests/lodmera/ModuleLibrary.h"
#include "tests/support/TempDir.h"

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

// The build tree may be shared, and the generator used to write "<image>.tmp" with a plain
// open: a link planted there had it overwrite the link's target, and a pipe there hung the
// build. Both names stay as they were planted, and every image is written whole.
TEST(ImageGenerator, PassesALinkAndAPipePlantedAtTheOldTemporaryNames) {
    dravo::testsupport::TempDir output;
    dravo::testsupport::TempDir elsewhere;
    const std::string victim = elsewhere.file("victim");
    dravo::testsupport::writeText(victim, "not the generator's\n");
    const std::string linkName = std::string(kExpectedImages[0].name) + ".tmp";
    const std::string pipeName = std::string(kExpectedImages[1].name) + ".tmp";
    std::filesystem::create_symlink(victim, output.file(linkName));
    ASSERT_EQ(::mkfifo(output.file(pipeName).c_str(), 0600), 0);

    // A generator that opens the pipe blocks for good: the bound turns that into a failure.
    const std::string command =
        std::string("timeout 60 '") + FWIMAGE_GENERATOR + "' '" + output.path().string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    EXPECT_EQ(dravo::testsupport::readText(victim), "not the generator's\n");
    EXPECT_TRUE(std::filesystem::is_symlink(output.file(linkName)));
    EXPECT_TRUE(std::filesystem::is_fifo(output.file(pipeName)));
    std::set<std::string> expectedNames{linkName, pipeName};
    for (const ExpectedImage& expected : kExpectedImages) {
        SCOPED_TRACE(expected.name);
        expectedNames.insert(expected.name);
        EXPECT_FALSE(std::filesystem::is_symlink(output.file(expected.name)));
        EXPECT_EQ(readFileBytes(output.file(expected.name)), readFileBytes(imagePath(FWIMAGE_DIR, expected.name)));
    }
    // Nothing else is left behind: no temporary of the writer.
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(output.path())) names.insert(entry.path().filename());
    EXPECT_EQ(names, expectedNames);
}

}  // namespace image_files_test_file
}  // namespace lodmera_test
