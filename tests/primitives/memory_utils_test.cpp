/*
 * Checks the basic memory helpers that copy, zero and fill runs of bytes, 16-bit entries and
 * 32-bit entries. Each run sits inside a larger buffer of guard bytes, and the tests vary length
 * and start address so that short heads, short tails and long middles all occur. The row copy
 * kernel is also run with streaming on and off, which must not change the bytes. Rejected calls
 * must leave their buffer as it was.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "primitives/memory_utils.h"
#include "support/noise_bytes.h"

namespace {

constexpr uint8_t kCanary = 0xC5;

using rmxtest::noiseBytes;

// Mostly lengths at or next to 8, 16, 64 and 128, where a block-wise loop changes over to its
// remainder, plus one long run with an odd tail.
const int32_t kLengths[] = {1, 2, 3, 7, 8, 9, 15, 16, 17, 31, 63, 64, 65, 79, 127, 128, 129, 200, 4099};

TEST(MemoryUtils, CopyAndZeroMatchTheReferenceAtEveryAlignment) {
  for (const int32_t length : kLengths) {
    for (int32_t sourceOffset = 0; sourceOffset < 16; sourceOffset += 3) {
      for (int32_t destinationOffset = 0; destinationOffset < 16; ++destinationOffset) {
        const size_t bytes = static_cast<size_t>(length);
        const std::vector<uint8_t> source = noiseBytes(bytes + 32, static_cast<uint32_t>(length * 31 + sourceOffset));
        // The run starts at 16 to 31, so at least 16 guard bytes lie in front and at least 17
        // behind.
        std::vector<uint8_t> got(bytes + 48, kCanary);
        std::vector<uint8_t> expected = got;
        std::memcpy(expected.data() + 16 + destinationOffset, source.data() + sourceOffset, bytes);
        ASSERT_EQ(copyBytes(source.data() + sourceOffset, got.data() + 16 + destinationOffset, length), PRIMITIVE_STATUS_OK);
        ASSERT_EQ(got, expected) << length << " " << sourceOffset << " " << destinationOffset;

        // Zeroing reuses the buffer just filled with copied noise, so a byte that was skipped
        // keeps its old value and is noticed.
        std::memset(expected.data() + 16 + destinationOffset, 0, bytes);
        ASSERT_EQ(zeroBytes(got.data() + 16 + destinationOffset, length), PRIMITIVE_STATUS_OK);
        ASSERT_EQ(got, expected) << length << " " << destinationOffset;
      }
    }
  }
  // The row kernel gives the same bytes with streaming stores.
  const std::vector<uint8_t> source = noiseBytes(5000, 7);
  for (int32_t offset = 0; offset < 16; ++offset) {
    std::vector<uint8_t> plain(5040, kCanary);
    std::vector<uint8_t> streamed(5040, kCanary);
    copyRowKernel(source.data() + 1, plain.data() + offset, 4990, false);
    copyRowKernel(source.data() + 1, streamed.data() + offset, 4990, true);
    // Comparing the full buffers covers the guards too. Together with the check of plain against
    // the source, it also ties the streamed bytes to the source.
    ASSERT_EQ(plain, streamed);
    EXPECT_EQ(std::memcmp(plain.data() + offset, source.data() + 1, 4990), 0);
  }
}

TEST(MemoryUtils, ZeroInt16CountsEntries) {
  std::vector<uint8_t> bytes(300, kCanary);
  for (const int32_t count : {1, 7, 8, 33, 130}) {
    // Refilled for each count, because zeros left by a shorter run would hide entries that the
    // next call failed to clear.
    std::fill(bytes.begin(), bytes.end(), kCanary);
    int16_t* array = reinterpret_cast<int16_t*>(bytes.data() + 16);
    ASSERT_EQ(zeroInt16(array, count), PRIMITIVE_STATUS_OK);
    for (size_t i = 0; i < bytes.size(); ++i) {
      // The count is in entries of two bytes: a count of 7 clears bytes 16 to 29 and nothing else.
      const bool inside = i >= 16 && i < 16 + 2 * static_cast<size_t>(count);
      ASSERT_EQ(bytes[i], inside ? 0 : kCanary) << count << " " << i;
    }
  }
}

TEST(MemoryUtils, FillInt32AtAnyByteAddress) {
  // Four different bytes, so a pattern that is rotated or shifted at an unaligned start cannot
  // match by accident.
  const int32_t value = static_cast<int32_t>(0x8A3B2C1Du);
  for (const int32_t count : {1, 2, 3, 4, 5, 15, 16, 17, 63, 64, 65, 100, 1000}) {
    for (int32_t offset = 0; offset < 20; ++offset) {
      const size_t first = static_cast<size_t>(offset), end = first + 4 * static_cast<size_t>(count);
      std::vector<uint8_t> bytes(4 * static_cast<size_t>(count) + 48, kCanary);
      int32_t* array = reinterpret_cast<int32_t*>(bytes.data() + offset);
      ASSERT_EQ(fillInt32(value, array, count), PRIMITIVE_STATUS_OK);
      for (size_t i = 0; i < bytes.size(); ++i) {
        const bool inside = i >= first && i < end;
        // Expects the low byte first: positions 0 to 3 of an entry hold 1D, 2C, 3B and 8A. The
        // position is counted from the start of the run, not from an aligned address.
        const uint8_t want = inside ? static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * ((i - first) % 4)))
                                    : kCanary;
        ASSERT_EQ(bytes[i], want) << count << " " << offset << " " << i;
      }
    }
  }
}

TEST(MemoryUtils, FailuresWriteNothing) {
  std::vector<uint8_t> buffer(64, kCanary);
  const std::vector<uint8_t> untouched = buffer;
  const uint8_t source[64] = {};
  struct CASE {
    const char* name;
    PRIMITIVE_STATUS got;
    PRIMITIVE_STATUS expected;
  };
  // Null is reported ahead of a bad length. The fill differs from the copy and zero helpers: a
  // count of zero or less is a successful call that writes nothing.
  const CASE cases[] = {
      {"copy null source", copyBytes(nullptr, buffer.data(), 4), PRIMITIVE_STATUS_NULL_POINTER},
      {"copy null destination, bad length", copyBytes(source, nullptr, 0), PRIMITIVE_STATUS_NULL_POINTER},
      {"copy length 0", copyBytes(source, buffer.data(), 0), PRIMITIVE_STATUS_BAD_SIZE},
      {"copy length -1", copyBytes(source, buffer.data(), -1), PRIMITIVE_STATUS_BAD_SIZE},
      {"zero null, bad length", zeroBytes(nullptr, -3), PRIMITIVE_STATUS_NULL_POINTER},
      {"zero length 0", zeroBytes(buffer.data(), 0), PRIMITIVE_STATUS_BAD_SIZE},
      {"zero length negative", zeroBytes(buffer.data(), -64), PRIMITIVE_STATUS_BAD_SIZE},
      {"zero16 null", zeroInt16(nullptr, 4), PRIMITIVE_STATUS_NULL_POINTER},
      {"zero16 count 0", zeroInt16(reinterpret_cast<int16_t*>(buffer.data()), 0), PRIMITIVE_STATUS_BAD_SIZE},
      {"fill count 0", fillInt32(7, reinterpret_cast<int32_t*>(buffer.data()), 0), PRIMITIVE_STATUS_OK},
      {"fill count negative", fillInt32(7, reinterpret_cast<int32_t*>(buffer.data()), -4), PRIMITIVE_STATUS_OK},
  };
  for (const CASE& c : cases) EXPECT_EQ(c.got, c.expected) << c.name;
  EXPECT_EQ(buffer, untouched);
}

}  // namespace
