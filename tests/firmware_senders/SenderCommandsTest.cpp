// The senders' drive commands as they are built, before any drive sees them.
#include <gtest/gtest.h>

#include <vector>

#include "dravo/features/firmware_update/SenderCommands.h"

namespace sender_commands_test_file {

namespace wire = dravo::features::firmware_update::sender_commands;

std::vector<std::uint8_t> bytes(const dravo::core::Payload& p)
{
    return std::vector<std::uint8_t>(p.data(), p.data() + p.size());
}

TEST(SenderCommands, DownloadChunkRegisters)
{
    struct Case {
        std::uint8_t subcommand;
        std::uint16_t blocks, offset;
        std::uint8_t count, lbaLow, lbaMid, lbaHigh;
    } cases[] = {
        {0x03, 256, 0, 0x00, 0x01, 0x00, 0x00},
        {0x03, 44, 256, 0x2C, 0x00, 0x00, 0x01},
        {0x0E, 255, 0x1234, 0xFF, 0x00, 0x34, 0x12},
        {0x03, 1, 0xFFFF, 0x01, 0x00, 0xFF, 0xFF},
    };
    for (const auto& c : cases) {
        auto command = wire::downloadChunk(c.subcommand, c.blocks, c.offset);
        const auto& tf = command.currentTaskFile;
        EXPECT_EQ(tf.features, c.subcommand);
        EXPECT_EQ(tf.sectorCount, c.count) << c.blocks;
        EXPECT_EQ(tf.lbaLow, c.lbaLow) << c.blocks;
        EXPECT_EQ(tf.lbaMid, c.lbaMid) << c.offset;
        EXPECT_EQ(tf.lbaHigh, c.lbaHigh) << c.offset;
        EXPECT_EQ(tf.device, 0x40);
        EXPECT_EQ(tf.command, 0x92);
        EXPECT_TRUE(command.dataOut);
        EXPECT_EQ(command.transferBlocks, c.blocks);
    }
}

TEST(SenderCommands, DeferredActivationMovesNoData)
{
    auto command = wire::activateDeferred();
    const auto& tf = command.currentTaskFile;
    EXPECT_EQ(tf.features, 0x0F);
    EXPECT_EQ(tf.sectorCount, 0x00);
    EXPECT_EQ(tf.lbaLow, 0x01);
    EXPECT_EQ(tf.lbaMid, 0x00);
    EXPECT_EQ(tf.lbaHigh, 0x00);
    EXPECT_EQ(tf.command, 0x92);
    EXPECT_TRUE(command.dataNone);
    EXPECT_FALSE(command.dataOut);
    EXPECT_EQ(command.transferBlocks, 0u);
}

TEST(SenderCommands, WriteBufferCdbsOfTenThousandBytes)
{
    struct Case {
        std::uint32_t offset, length, blocks;
        std::vector<std::uint8_t> cdb;
    } cases[] = {
        {0, 4096, 8, {0x3B, 0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00}},
        {4096, 4096, 8, {0x3B, 0x07, 0x00, 0x00, 0x10, 0x00, 0x00, 0x10, 0x00, 0x00}},
        {8192, 1808, 4, {0x3B, 0x07, 0x00, 0x00, 0x20, 0x00, 0x00, 0x07, 0x10, 0x00}},
        {0xFFF000, 4096, 1, {0x3B, 0x07, 0x00, 0xFF, 0xF0, 0x00, 0x00, 0x10, 0x00, 0x00}},
    };
    for (const auto& c : cases) {
        auto command = wire::writeBuffer(c.offset, c.length, c.blocks);
        EXPECT_EQ(bytes(command.cdb), c.cdb) << c.offset;
        EXPECT_EQ(command.transferBlocks, c.blocks);
        EXPECT_EQ(command.transferBytes, c.length);
        EXPECT_TRUE(command.dataOut);
        EXPECT_EQ(command.getName(), "WriteBuffer");
    }
}

TEST(SenderCommands, ImageDownloadAndCommitFields)
{
    dravo::commands::nvme::FirmwareImageDownload download;
    wire::setImageDownload(download, 1024, 3072);
    EXPECT_EQ(download.submissionEntry.cdw10, 1023u);
    EXPECT_EQ(download.submissionEntry.cdw11, 3072u);
    EXPECT_EQ(download.transferBytes, 4096u);
    EXPECT_EQ(download.submissionEntry.cdw0 & 0xFF, 0x11u);
    EXPECT_EQ(download.submissionEntry.nsid, 0u);
    wire::setImageDownload(download, 1, 1024);  // one object serves every chunk
    EXPECT_EQ(download.submissionEntry.cdw10, 0u);
    EXPECT_EQ(download.transferBytes, 4u);

    struct Case {
        std::uint8_t slot, action;
        std::uint32_t cdw10;
    } cases[] = {{1, 1, 0x09}, {0, 0, 0x00}, {7, 3, 0x1F}, {2, 2, 0x12}, {9, 1, 0x09}};
    for (const auto& c : cases) {
        auto commit = wire::firmwareCommit(c.slot, c.action);
        EXPECT_EQ(commit.submissionEntry.cdw10, c.cdw10) << int(c.slot) << "/" << int(c.action);
        EXPECT_EQ(commit.submissionEntry.cdw0 & 0xFF, 0x10u);
        EXPECT_EQ(commit.getName(), "FirmwareActivate");
    }
}

TEST(SenderCommands, ImageChunkZeroFillsPastTheEndAndNeverReadsThere)
{
    std::vector<std::uint8_t> raw{1, 2, 3, 4, 5, 6};
    dravo::core::Payload image(raw.data(), 6);
    auto inside = wire::imageChunk(image, 2, 3);
    ASSERT_TRUE(inside);
    EXPECT_EQ(bytes(*inside), (std::vector<std::uint8_t>{3, 4, 5}));
    auto tail = wire::imageChunk(image, 4, 4);
    ASSERT_TRUE(tail);
    EXPECT_EQ(bytes(*tail), (std::vector<std::uint8_t>{5, 6, 0, 0}));
    auto atEnd = wire::imageChunk(image, 6, 2);
    ASSERT_TRUE(atEnd);
    EXPECT_EQ(bytes(*atEnd), (std::vector<std::uint8_t>{0, 0}));
    EXPECT_FALSE(wire::imageChunk(image, 7, 1));
    EXPECT_FALSE(wire::imageChunk(dravo::core::Payload(), 0, 4));
}

}  // namespace sender_commands_test_file
