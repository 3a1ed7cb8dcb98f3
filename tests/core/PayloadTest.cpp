/*
 * Checks a byte buffer whose copies share memory until one of them appends, and the bounded copy
 * function memCopy. Reading outside the buffer throws, while a failed allocation or an oversized
 * append is reported as fatal and leaves a payload that can still be queried. Hooks from
 * TestSeams.h force allocation failures and show the bytes at release. Both hooks act beyond a
 * single payload, so the tests switch them off again before their final checks.
 */
#include "dravo/core/Payload.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <vector>

#include <boost/core/demangle.hpp>

#include "dravo/core/Memory.h"
#include "dravo/core/Status.h"
#include "dravo/core/TestSeams.h"
#include "tests/support/LogCapture.h"

namespace payload_test_file {

using dravo::core::Payload;
using dravo::core::Status;
using dravo::testsupport::LogCapture;

// Returns the status code for an out-of-bounds error, -1 for a different Status and -2 when
// nothing is thrown. A result of -2 therefore means that the index was accepted.
int outOfBoundsCode(const Payload& payload, uint32_t index) {
    try {
        payload.at(index);
    } catch (const Status& status) {
        return status == dravo::core::statuses::outOfBounds() ? status.code : -1;
    }
    return -2;
}

TEST(Payload, DefaultIsEmptyWithoutBuffer) {
    Payload payload;
    EXPECT_EQ(payload.size(), 0u);
    EXPECT_EQ(payload.data(), nullptr);
    EXPECT_EQ(outOfBoundsCode(payload, 0), 14);
}

TEST(Payload, SizedBufferIsZeroedAndAligned) {
    Payload payload(16);
    ASSERT_NE(payload.data(), nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(payload.data()) % 4096, 0u);
    EXPECT_EQ(std::vector<uint8_t>(payload.data(), payload.data() + 16), std::vector<uint8_t>(16, 0));
    // Index 15 is the last valid one for 16 bytes; an index equal to the size is already outside.
    EXPECT_EQ(outOfBoundsCode(payload, 15), -2);
    EXPECT_EQ(outOfBoundsCode(payload, 16), 14);
}

TEST(Payload, ZeroSizeAllocatesWithoutFailureReport) {
    LogCapture capture;
    Payload payload(0);
    EXPECT_EQ(payload.size(), 0u);
    EXPECT_EQ(capture.standardError(), "");
}

TEST(Payload, ByteConstructorCopiesAndNullSourceLeavesZeros) {
    const uint8_t bytes[] = {1, 2, 3};
    Payload copy(bytes, 3);
    EXPECT_EQ(std::vector<uint8_t>(copy.data(), copy.data() + 3), std::vector<uint8_t>({1, 2, 3}));
    // A null source is allowed with a nonzero size: the buffer is made and keeps its zeros.
    Payload zeros(nullptr, 3);
    EXPECT_EQ(std::vector<uint8_t>(zeros.data(), zeros.data() + 3), std::vector<uint8_t>(3, 0));
}

TEST(Payload, CopiesShareAndAppendMovesOnlyItsOwnPayload) {
    Payload a(4);
    Payload b;
    b = a;
    Payload c(a);
    *a.data() = 0x5A;
    EXPECT_EQ(*b.at(0), 0x5A);
    EXPECT_EQ(*c.at(0), 0x5A);

    const uint8_t extra = 0x77;
    // The append gives this payload a new buffer of five bytes, while the other two go on sharing
    // the old one. A pointer taken from data() before an append must not be used for the payload
    // afterwards.
    a.append(&extra, 1);
    EXPECT_EQ(a.size(), 5u);
    EXPECT_EQ(*a.at(0), 0x5A);
    EXPECT_EQ(*a.at(4), 0x77);
    EXPECT_EQ(b.size(), 4u);
    EXPECT_EQ(b.data(), c.data());
    EXPECT_NE(a.data(), b.data());
    *b.data() = 0x11;
    EXPECT_EQ(*a.at(0), 0x5A);

    // Appending nothing still detaches this payload from the others.
    uint8_t* shared = b.data();
    // The third payload still holds the old buffer, so its address cannot be handed out again and
    // the comparison below is reliable.
    b.append(nullptr, 0);
    EXPECT_NE(b.data(), shared);
    EXPECT_EQ(*b.at(0), 0x11);
    EXPECT_EQ(c.data(), shared);
}

TEST(Payload, AppendPastFourGigabytesIsRefusedAndLeavesPayloadUnchanged) {
    LogCapture capture;
    Payload payload(2);
    uint8_t* before = payload.data();
    // The sum 2 + 4294967295 is 4294967297, which would wrap to 1 in 32 bits. The null source
    // spares the test a real array of that size.
    payload.append(nullptr, std::numeric_limits<uint32_t>::max());
    EXPECT_EQ(payload.size(), 2u);
    EXPECT_EQ(payload.data(), before);
    EXPECT_EQ(capture.standardError().rfind("[fatal] ", 0), 0u);
}

// Four single bytes need no alignment, so an offset such as 5 is judged by range alone.
struct Quad {
    uint8_t bytes[4];
};

TEST(Payload, SafeCastChecksTheWholeStructure) {
    Payload payload(8);
    payload.data()[4] = 0xAB;
    // Offset 4 plus size 4 is exactly 8, the last position that fits. Offset 5 would end at 9 and
    // is refused below.
    Quad* view = payload.safeCast<Quad*>(4);
    EXPECT_EQ(view->bytes[0], 0xAB);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(view), payload.data() + 4);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(payload.safeCast<const uint32_t*>()), payload.data());

    LogCapture capture;
    // The name in the message is that of the pointer type, but the size is that of the structure
    // it points to.
    std::string expected = "Cast (with offsets) with payload data out of range!\nPayload size: 8\nStructure Name: " +
                           boost::core::demangle(typeid(Quad*).name()) + "\nStructure Size: 4\nOffset: 5";
    try {
        payload.safeCast<Quad*>(5);
        FAIL() << "no exception";
    } catch (const std::out_of_range& error) {
        EXPECT_EQ(error.what(), expected);
    }
    EXPECT_EQ(capture.records().at(0).severity, "fatal");
    EXPECT_TRUE(capture.hasMessageContaining(expected));
    EXPECT_TRUE(capture.standardError().ends_with(expected));
    // Offset plus size must not wrap around 32 bits into a "valid" view.
    EXPECT_THROW(payload.safeCast<Quad*>(std::numeric_limits<uint32_t>::max() - 1), std::out_of_range);
}

std::vector<uint8_t> releasedBytes;
// The bytes are copied during the call, because the buffer is about to be released and cannot be
// looked at later.
void recordRelease(const uint8_t* data, uint32_t size) { releasedBytes.assign(data, data + size); }

TEST(Payload, LastReleaseWipesTheBytes) {
    releasedBytes.clear();
    dravo::core::testing::setReleaseObserver(recordRelease);
    {
        const uint8_t secret[] = {0xDE, 0xAD, 0xBE, 0xEF};
        Payload first(secret, 4);
        {
            Payload second = first;
        }
        // The inner copy is gone but the outer payload still holds the buffer, so no release may
        // have been seen yet.
        EXPECT_TRUE(releasedBytes.empty());
    }
    dravo::core::testing::setReleaseObserver(nullptr);
    // Four zeros prove two things: a release took place, as the list would otherwise be empty, and
    // the bytes were wiped before the observer saw them.
    EXPECT_EQ(releasedBytes, std::vector<uint8_t>(4, 0));
}

TEST(Payload, FailedAllocationGivesEmptyPayloadAndFatalReport) {
    LogCapture capture;
    dravo::core::testing::setAllocationFailure(true);
    Payload payload(64);
    const uint8_t byte = 1;
    Payload appended(&byte, 1);
    Payload grown(8);
    // The constructor has already failed, so this appends to an empty payload and fails as well.
    grown.append(&byte, 1);
    dravo::core::testing::setAllocationFailure(false);

    for (const Payload* p : {&payload, &appended, &grown}) {
        EXPECT_EQ(p->size(), 0u);
        EXPECT_EQ(p->data(), nullptr);
        EXPECT_EQ(outOfBoundsCode(*p, 0), 14);
        EXPECT_THROW(p->safeCast<uint32_t*>(), std::out_of_range);
    }
    EXPECT_TRUE(capture.standardError().starts_with("[fatal] "));
    EXPECT_NE(capture.standardError().find("createBuffer: Unable to allocate data with a size of 64 and alignment of 4096"),
              std::string::npos);
    // A payload emptied by a failed allocation is not spoiled: once memory is available again, an
    // append fills it from size 0.
    payload.append(&byte, 1);
    EXPECT_EQ(payload.size(), 1u);
    EXPECT_EQ(*payload.at(0), 1);
}

TEST(MemCopy, ResultsAndReports) {
    struct Row {
        bool nullDestination;
        bool nullSource;
        uint64_t destinationSize;
        uint64_t sourceSize;
        int32_t result;
        bool reported;
    };
    // Sizes that do not fit are reported first, then null pointers give 22, and only then does the
    // size give 34. So the first row returns 22 and still leaves a report, while a null source
    // with fitting sizes stays silent.
    const Row rows[] = {
        {true, false, 4, 8, 22, true},    // the size report comes before the pointer test
        {false, false, 4, 8, 34, true},
        {false, false, 0, 0, 0, false},
        {false, true, 8, 4, 22, false},
        {false, false, 8, 4, 0, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.destinationSize << "/" << row.sourceSize);
        LogCapture capture;
        uint8_t destination[8] = {9, 9, 9, 9, 9, 9, 9, 9};
        const uint8_t source[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        int32_t result = dravo::core::memory::memCopy(row.nullDestination ? nullptr : destination,
                                                      row.destinationSize, row.nullSource ? nullptr : source,
                                                      row.sourceSize);
        EXPECT_EQ(result, row.result);
        // The destination starts as nines, a value the source lacks. Copying 4 bytes gives 1, 2,
        // 3, 4, 9, 9, 9, 9, and a failed call must leave the nines alone.
        std::vector<uint8_t> expected(8, 9);
        if (result == 0) {
            std::memcpy(expected.data(), source, row.sourceSize);
        }
        EXPECT_EQ(std::vector<uint8_t>(destination, destination + 8), expected);
        std::string error = capture.standardError();
        if (row.reported) {
            EXPECT_TRUE(error.starts_with("[fatal] "));
            EXPECT_TRUE(error.ends_with(
                "memCopy: Invalid call to memCopy: source size (8) is greater than destination size (4)"));
        } else {
            EXPECT_EQ(error, "");
        }
    }
}

}  // namespace payload_test_file
