/*
 * Drives the byte stream's read and write calls over memory and over files, checking statuses,
 * bytes and bookkeeping. A fixture owns a zeroed stream with its coder state; a test binds it to a
 * source or target, makes its calls, and often checks that the cursor plus the bytes left still
 * meets the buffer end. Many sizes sit around 4096, the file window's capacity, where refills and
 * flushes happen. Running out is a file error on a file; in memory it is a data error for reads
 * and a too-small buffer for writes. A fake platform layer injects failing reads, writes and
 * seeks.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "codec/byte_stream.h"
#include "codec/file_access.h"
#include "primitives/huffman_encoder_state.h"
#include "support/fake_platform.h"

namespace {

// The i / 251 term keeps the data from repeating every 256 bytes, so a chunk delivered twice or
// dropped shows up: index 0 gives 0, but index 4096 gives (28672 + 16) & 0xFF = 16.
std::vector<uint8_t> pattern(size_t count) {
  std::vector<uint8_t> bytes(count);
  for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>((i * 7 + i / 251) & 0xFF);
  return bytes;
}

// A stream with a bit-state buffer large enough for either coder, as rmxInit makes.
struct STREAM_FIXTURE {
  std::unique_ptr<BYTE_STREAM> stream = std::make_unique<BYTE_STREAM>();
  HUFF_ENCODER_STATE state{};

  // The zeroing comes first, since it would wipe the coder_state pointer. That pointer leads into
  // this fixture, so the stream must not outlive it.
  STREAM_FIXTURE() {
    std::memset(stream.get(), 0, sizeof(BYTE_STREAM));
    stream->coder_state = &state;
  }
  // Closes the file but does not flush it: a test that wants its last buffered bytes in the file
  // calls streamFlushOutput first.
  ~STREAM_FIXTURE() {
    if (stream->file_handle != nullptr) closeFile(stream->file_handle);
  }
  // The stream reads straight from the vector's storage, so `bytes` must outlive the reads and
  // must not be resized meanwhile. A failed ASSERT here leaves only this helper, not the test that
  // called it.
  void memorySource(std::vector<uint8_t>& bytes) {
    streamSetupMemoryInput(stream.get(), bytes.data(), static_cast<int32_t>(bytes.size()));
    ASSERT_EQ(streamResetInput(stream.get()), 0);
  }
  // The handle has to be in the stream before the setup and reset calls. From then on the
  // destructor closes it.
  void fileSource(const char* path) {
    stream->file_handle = openFile(path, FILE_ACCESS_READ);
    ASSERT_NE(stream->file_handle, nullptr);
    streamSetupFileInput(stream.get());
    ASSERT_EQ(streamResetInput(stream.get()), 0);
  }
  // The bytes as a file source (written to `temp`) or as a memory source.
  void source(bool file, std::vector<uint8_t>& bytes, const TEMP_FILE& temp) {
    if (!file) return memorySource(bytes);
    temp.write(bytes.data(), bytes.size());
    fileSource(temp.path());
  }
  // A null buffer with size 0 selects the file target because file_handle is already set; without
  // a handle, a null buffer is a memory target with no room.
  void fileTarget(const char* path) {
    stream->file_handle = openFile(path, FILE_ACCESS_READ | FILE_ACCESS_WRITE);
    ASSERT_NE(stream->file_handle, nullptr);
    ASSERT_EQ(streamInitOutput(nullptr, 0, stream.get()), 0);
  }
  // The window's invariant: cursor, bytes_left and buffer_end move together, so code that changes
  // one by hand must adjust the others.
  bool consistent() const {
    return stream->cursor + stream->bytes_left == stream->buffer_end;
  }
};

// Empty, a single byte, one below, exactly at and one above a 4096-byte chunk, and two chunks plus
// one byte.
const size_t kSourceSizes[] = {0, 1, 4095, 4096, 4097, 8193};

TEST(ByteStream, SourcesReadToTheEnd) {
  for (const bool file : {false, true}) {
    for (const size_t size : kSourceSizes) {
      SCOPED_TRACE((file ? "file " : "memory ") + std::to_string(size));
      std::vector<uint8_t> bytes = pattern(size);
      STREAM_FIXTURE f;
      TEMP_FILE temp("source");
      f.source(file, bytes, temp);
      for (size_t i = 0; i < size; ++i) {
        int32_t value = -1;
        ASSERT_EQ(streamGetByte(f.stream.get(), &value), 0) << i;
        ASSERT_EQ(value, bytes[i]) << i;
        ASSERT_TRUE(f.consistent());
      }
      int32_t value = -1;
      // Asked twice, because the end must be repeatable: the second call gives the same status and
      // neither adds to byte_count.
      EXPECT_EQ(streamGetByte(f.stream.get(), &value), file ? RMX_STATUS_FILE_ERROR : RMX_STATUS_DATA_ERROR);
      EXPECT_EQ(streamGetByte(f.stream.get(), &value), file ? RMX_STATUS_FILE_ERROR : RMX_STATUS_DATA_ERROR);
      EXPECT_EQ(f.stream->byte_count, static_cast<int32_t>(size));
      EXPECT_TRUE(f.consistent());
    }
  }
}

TEST(ByteStream, WordsAcrossAChunkBoundary) {
  std::vector<uint8_t> bytes = pattern(8193);
  TEMP_FILE temp("word");
  temp.write(bytes.data(), bytes.size());
  STREAM_FIXTURE f;
  f.fileSource(temp.path());
  int32_t value = 0;
  for (int i = 0; i < 4095; ++i) ASSERT_EQ(streamGetByte(f.stream.get(), &value), 0);
  // The high byte ends the first chunk and the low byte opens the second: bytes 9 and 16 make
  // 0x0910. A refill between the two must not lose the half already read.
  ASSERT_EQ(streamGetWord(f.stream.get(), &value), 0);
  EXPECT_EQ(value, bytes[4095] << 8 | bytes[4096]);
  // The last byte alone: the word fails on its second byte with the first consumed.
  for (int i = 4097; i < 8192; ++i) ASSERT_EQ(streamGetByte(f.stream.get(), &value), 0);
  EXPECT_EQ(streamGetWord(f.stream.get(), &value), RMX_STATUS_FILE_ERROR);
  EXPECT_EQ(f.stream->byte_count, 8193);
}

// Consumes a source the way the entropy decoders do: straight from the window,
// refilling when it runs low.
TEST(ByteStream, RefillDeliversEveryByteThenPlantsEoiOnce) {
  for (const bool file : {false, true}) {
    for (const size_t size : kSourceSizes) {
      SCOPED_TRACE((file ? "file " : "memory ") + std::to_string(size));
      std::vector<uint8_t> bytes = pattern(size);
      STREAM_FIXTURE f;
      TEMP_FILE temp("refill");
      f.source(file, bytes, temp);
      std::vector<uint8_t> seen;
      int32_t status = 0;
      for (;;) {
        // A window under 128 bytes is refilled even when it still holds data. Near the end of the
        // source the refill still succeeds as long as unread bytes remain; it fails only once the
        // window is empty.
        if (f.stream->bytes_left < 128) {
          status = streamRefill(f.stream.get());
          if (status != 0) break;
          ASSERT_TRUE(f.consistent());
          // Guarantees progress: a successful refill with an empty window would make the loop take
          // 0 bytes for ever.
          ASSERT_GT(f.stream->bytes_left, 0);
        }
        // Take up to 100 bytes, leaving some unread so the refill must keep them.
        const int32_t take = f.stream->bytes_left < 100 ? f.stream->bytes_left : 100;
        seen.insert(seen.end(), f.stream->cursor, f.stream->cursor + take);
        streamAdvance(f.stream.get(), take);
      }
      // One comparison catches lost, repeated and reordered bytes alike, since leftovers carried
      // through a refill land in `seen` exactly once.
      EXPECT_EQ(seen, bytes);
      EXPECT_EQ(f.stream->byte_count, static_cast<int32_t>(size));
      EXPECT_EQ(status, file ? RMX_STATUS_FILE_ERROR : RMX_STATUS_DATA_ERROR);
      EXPECT_EQ(f.stream->pending_marker, 0xD9);
      // With the marker pending, a second refill succeeds and changes nothing.
      EXPECT_EQ(streamRefill(f.stream.get()), 0);
      EXPECT_EQ(f.stream->bytes_left, 0);
      EXPECT_TRUE(f.consistent());
    }
  }
}

// The cursor calls the marker layers use, on both kinds of source: skip across
// chunks, give one byte back, step the count back, start over.
TEST(ByteStream, CursorCallsKeepWindowAndCountInStep) {
  for (const bool file : {false, true}) {
    SCOPED_TRACE(file ? "file" : "memory");
    std::vector<uint8_t> bytes = pattern(9000);
    STREAM_FIXTURE f;
    TEMP_FILE temp("cursor");
    f.source(file, bytes, temp);
    BYTE_STREAM* s = f.stream.get();
    int32_t value = -1;
    ASSERT_EQ(streamSkip(s, 4095), 0);
    ASSERT_EQ(streamGetByte(s, &value), 0);
    ASSERT_EQ(streamGetByte(s, &value), 0);  // the first byte of the second chunk
    EXPECT_EQ(value, bytes[4096]);
    // The byte given back is the first of its chunk, so on a file the step back happens right at
    // the chunk boundary. The count falls from 4097 to 4096 and the next read returns the same
    // byte.
    streamUnreadByte(s);
    EXPECT_EQ(s->byte_count, 4096);
    ASSERT_EQ(streamGetByte(s, &value), 0);
    EXPECT_EQ(value, bytes[4096]);
    EXPECT_TRUE(f.consistent());

    ASSERT_EQ(streamSkip(s, 4000), 0);
    EXPECT_EQ(s->byte_count, 8097);
    ASSERT_EQ(streamGetByte(s, &value), 0);
    EXPECT_EQ(value, bytes[8097]);
    // Zero and negative lengths succeed and move nothing: the count stays at 8097 + 1 = 8098.
    EXPECT_EQ(streamSkip(s, 0), 0);
    EXPECT_EQ(streamSkip(s, -3), 0);
    EXPECT_EQ(s->byte_count, 8098);

    streamCountBack(s, 98);
    EXPECT_EQ(s->byte_count, 8000);
    // Stepping back further than the count stops at 0 instead of going negative.
    streamCountBack(s, 9000);
    EXPECT_EQ(s->byte_count, 0);

    // Past the end: the source's own end status.
    EXPECT_EQ(streamSkip(s, 1000), file ? RMX_STATUS_FILE_ERROR : RMX_STATUS_DATA_ERROR);
    EXPECT_TRUE(f.consistent());
  }
}

TEST(ByteStream, SkipStopsAtTheCountLimit) {
  std::vector<uint8_t> bytes = pattern(64);
  STREAM_FIXTURE f;
  f.memorySource(bytes);
  f.stream->byte_count = INT32_MAX - 10;
  // The count has room for 10 more, so the skip consumes 10 bytes and then fails, although the
  // buffer still holds 54.
  EXPECT_EQ(streamSkip(f.stream.get(), 20), RMX_STATUS_DATA_ERROR);
  EXPECT_EQ(f.stream->byte_count, INT32_MAX);
  EXPECT_EQ(f.stream->cursor, bytes.data() + 10);
  EXPECT_TRUE(f.consistent());
}

TEST(ByteStream, AdvanceClampsToTheWindowAndSaturatesTheCount) {
  std::vector<uint8_t> bytes = pattern(64);
  STREAM_FIXTURE f;
  f.memorySource(bytes);
  BYTE_STREAM* s = f.stream.get();
  streamAdvance(s, -5);
  EXPECT_EQ(s->cursor, bytes.data());
  streamAdvance(s, 10);
  EXPECT_EQ(s->byte_count, 10);
  // Only 54 bytes remain, so the step is cut to 54 and the count ends at 64, not 1010.
  streamAdvance(s, 1000);
  EXPECT_EQ(s->cursor, bytes.data() + 64);
  EXPECT_EQ(s->byte_count, 64);
  EXPECT_TRUE(f.consistent());
  f.memorySource(bytes);
  s->byte_count = INT32_MAX - 1;
  // Unlike streamSkip, the advance is not cut short by the count: the window moves all 8 bytes, 64
  // - 8 = 56, while the count stops at its maximum.
  streamAdvance(s, 8);
  EXPECT_EQ(s->byte_count, INT32_MAX);
  EXPECT_EQ(s->bytes_left, 56);
}

TEST(ByteStream, MarkersByteRunsAndRoomChecks) {
  std::vector<uint8_t> buffer(8, 0x55);
  STREAM_FIXTURE f;
  // The stream is told of 7 bytes out of 8, so the last 0x55 is a guard that reveals a write past
  // the end.
  ASSERT_EQ(streamInitOutput(buffer.data(), 7, f.stream.get()), 0);
  const uint8_t run[3] = {1, 2, 3};
  ASSERT_EQ(streamPutMarker(0xD8, f.stream.get()), 0);
  ASSERT_EQ(streamPutBytes(run, 3, f.stream.get()), 0);
  EXPECT_EQ(streamMakeRoom(f.stream.get(), 128), 0);  // memory: nothing to flush
  EXPECT_EQ(f.stream->bytes_left, 2);
  // A run that does not fit is written as far as it goes: 1 and 2 fill the last two places, then
  // the call fails. The count of 7 includes them.
  EXPECT_EQ(streamPutBytes(run, 3, f.stream.get()), RMX_STATUS_OUTPUT_BUFFER_TOO_SMALL);
  EXPECT_EQ(streamPutMarker(0xD9, f.stream.get()), RMX_STATUS_OUTPUT_BUFFER_TOO_SMALL);
  EXPECT_EQ(f.stream->byte_count, 7);
  const uint8_t expected[8] = {0xFF, 0xD8, 1, 2, 3, 1, 2, 0x55};
  EXPECT_EQ(std::memcmp(buffer.data(), expected, 8), 0);

  TEMP_FILE temp("room");
  {
    STREAM_FIXTURE g;
    g.fileTarget(temp.path());
    std::vector<uint8_t> bytes = pattern(4000);
    ASSERT_EQ(streamPutBytes(bytes.data(), 4000, g.stream.get()), 0);
    ASSERT_EQ(streamMakeRoom(g.stream.get(), 128), 0);  // 96 free: flushed
    EXPECT_EQ(g.stream->bytes_left, 4096);
    EXPECT_EQ(temp.read().size(), 4000u);
    ASSERT_EQ(streamPutBytes(bytes.data(), 3000, g.stream.get()), 0);
    ASSERT_EQ(streamMakeRoom(g.stream.get(), 128), 0);  // 1096 free: kept
    EXPECT_EQ(g.stream->bytes_left, 1096);
    EXPECT_EQ(temp.read().size(), 4000u);
    // The 3000 bytes are still in the buffer and the fixture will not flush them; with this call
    // the file grows from 4000 to 7000.
    ASSERT_EQ(streamFlushOutput(g.stream.get()), 0);
  }
  EXPECT_EQ(temp.read().size(), 7000u);
}

TEST(ByteStream, FailedRefillLeavesAConsistentWindow) {
  std::vector<uint8_t> bytes = pattern(5000);
  TEMP_FILE temp("failedrefill");
  temp.write(bytes.data(), bytes.size());
  // Declared before the stream, so it is destroyed after it and the fixture's closing of the file
  // still runs with the fake in place.
  FAKE_PLATFORM_FILES fake;
  STREAM_FIXTURE f;
  f.fileSource(temp.path());
  ASSERT_EQ(streamRefill(f.stream.get()), 0);
  // Consumes 4000 of the 4096 buffered bytes by hand, leaving 96 that a refill has to preserve.
  f.stream->cursor += 4000;
  f.stream->bytes_left -= 4000;
  fake.faults().fail_read = true;
  EXPECT_EQ(streamRefill(f.stream.get()), RMX_STATUS_FILE_ERROR);
  EXPECT_TRUE(f.consistent());
  ASSERT_EQ(f.stream->bytes_left, 96);
  EXPECT_EQ(std::memcmp(f.stream->cursor, bytes.data() + 4000, 96), 0);
  // The read works again: the stream goes on where it stood.
  fake.faults().fail_read = false;
  ASSERT_EQ(streamRefill(f.stream.get()), 0);
  // The 96 bytes kept plus the file's remaining 904. The failed attempt therefore lost no file
  // data either.
  EXPECT_EQ(f.stream->bytes_left, 1000);
  EXPECT_EQ(std::memcmp(f.stream->cursor, bytes.data() + 4000, 1000), 0);

  int32_t value = 0;
  f.stream->cursor = f.stream->buffer_end;
  f.stream->bytes_left = 0;
  fake.faults().fail_read = true;
  EXPECT_EQ(streamGetByte(f.stream.get(), &value), RMX_STATUS_FILE_ERROR);
  EXPECT_TRUE(f.consistent());
}

TEST(ByteStream, MemoryTargetFull) {
  std::vector<uint8_t> buffer(10, 0x55);
  STREAM_FIXTURE f;
  ASSERT_EQ(streamInitOutput(buffer.data(), 8, f.stream.get()), 0);
  for (int32_t i = 0; i < 4; ++i) ASSERT_EQ(streamPutWord(0x1234 + i, f.stream.get()), 0);
  // Four words filled all 8 bytes, high byte first. Neither failing call may store anything or
  // raise the count, and the two 0x55 bytes beyond the stated size stay as they were.
  EXPECT_EQ(streamPutByte(0xAB, f.stream.get()), RMX_STATUS_OUTPUT_BUFFER_TOO_SMALL);
  EXPECT_EQ(streamPutWord(0xABCD, f.stream.get()), RMX_STATUS_OUTPUT_BUFFER_TOO_SMALL);
  EXPECT_EQ(f.stream->byte_count, 8);
  const uint8_t expected[10] = {0x12, 0x34, 0x12, 0x35, 0x12, 0x36, 0x12, 0x37, 0x55, 0x55};
  EXPECT_EQ(std::memcmp(buffer.data(), expected, 10), 0);
  EXPECT_EQ(streamFlushOutput(f.stream.get()), 0);
}

TEST(ByteStream, NegativeOrMissingMemoryBufferTouchesNothing) {
  std::vector<uint8_t> buffer(16, 0x55);
  STREAM_FIXTURE f;
  // A negative size counts as an empty source, although the pointer is valid.
  streamSetupMemoryInput(f.stream.get(), buffer.data(), -5);
  ASSERT_EQ(streamResetInput(f.stream.get()), 0);
  int32_t value = 0;
  EXPECT_EQ(streamGetByte(f.stream.get(), &value), RMX_STATUS_DATA_ERROR);
  EXPECT_EQ(streamRefill(f.stream.get()), RMX_STATUS_DATA_ERROR);
  EXPECT_EQ(f.stream->bytes_left, 0);

  ASSERT_EQ(streamInitOutput(buffer.data(), INT32_MIN, f.stream.get()), 0);
  EXPECT_EQ(streamPutByte(1, f.stream.get()), RMX_STATUS_OUTPUT_BUFFER_TOO_SMALL);
  ASSERT_EQ(streamInitOutput(nullptr, 100, f.stream.get()), 0);
  EXPECT_EQ(streamPutByte(1, f.stream.get()), RMX_STATUS_OUTPUT_BUFFER_TOO_SMALL);
  EXPECT_EQ(buffer, std::vector<uint8_t>(16, 0x55));
}

TEST(ByteStream, ByteCountNeverWraps) {
  std::vector<uint8_t> buffer(16, 0);
  STREAM_FIXTURE f;
  f.memorySource(buffer);
  f.stream->byte_count = INT32_MAX;
  int32_t value = 0;
  // All 16 bytes are unread, yet the read is refused because the count could not record another
  // byte.
  EXPECT_EQ(streamGetByte(f.stream.get(), &value), RMX_STATUS_DATA_ERROR);
  EXPECT_EQ(f.stream->byte_count, INT32_MAX);
  streamAdvance(f.stream.get(), 1);
  EXPECT_EQ(f.stream->byte_count, INT32_MAX);

  ASSERT_EQ(streamInitOutput(buffer.data(), 16, f.stream.get()), 0);
  f.stream->byte_count = INT32_MAX - 1;
  EXPECT_EQ(streamPutByte(1, f.stream.get()), 0);
  // The buffer has 15 free bytes here; the count limit alone causes the failure and is reported as
  // a full buffer. A file target reports the same limit as a file error.
  EXPECT_EQ(streamPutByte(1, f.stream.get()), RMX_STATUS_OUTPUT_BUFFER_TOO_SMALL);
  EXPECT_EQ(f.stream->byte_count, INT32_MAX);

  TEMP_FILE temp("count");
  STREAM_FIXTURE g;
  g.fileTarget(temp.path());
  g.stream->byte_count = INT32_MAX;
  EXPECT_EQ(streamPutByte(1, g.stream.get()), RMX_STATUS_FILE_ERROR);
  EXPECT_EQ(g.stream->byte_count, INT32_MAX);
}

TEST(ByteStream, FileOutputReadsBackEqual) {
  const std::vector<uint8_t> bytes = pattern(10000);
  TEMP_FILE temp("output");
  {
    STREAM_FIXTURE f;
    f.fileTarget(temp.path());
    // The 5000 words overflow the 4096-byte buffer twice, writing 8192 bytes along the way; the
    // last 1808 reach the file only through the flush below.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
      ASSERT_EQ(streamPutWord(bytes[i] << 8 | bytes[i + 1], f.stream.get()), 0);
    }
    EXPECT_EQ(f.stream->byte_count, 10000);
    ASSERT_EQ(streamFlushOutput(f.stream.get()), 0);
    EXPECT_EQ(f.stream->bytes_left, 4096);
    // Nothing buffered: flushing again writes nothing and succeeds.
    ASSERT_EQ(streamFlushOutput(f.stream.get()), 0);
  }
  EXPECT_EQ(temp.read(), std::string(bytes.begin(), bytes.end()));
}

TEST(ByteStream, FailedWritesAndSeeksGiveFileError) {
  struct CASE {
    const char* name;
    bool fail_write;
    bool short_write;
  };
  for (const CASE c : {CASE{"failed", true, false}, CASE{"short", false, true}}) {
    SCOPED_TRACE(c.name);
    FAKE_PLATFORM_FILES fake;
    TEMP_FILE temp("failwrite");
    STREAM_FIXTURE f;
    f.fileTarget(temp.path());
    // Set after the target is opened, so only later writes are affected. A short write, where
    // fewer bytes go out than asked, must count as a failure just like a refused one.
    fake.faults().fail_write = c.fail_write;
    fake.faults().short_write = c.short_write;
    for (int32_t i = 0; i < 4096; ++i) ASSERT_EQ(streamPutByte(i, f.stream.get()), 0);
    // The 4097th byte needs the full buffer written out.
    EXPECT_EQ(streamPutByte(0, f.stream.get()), RMX_STATUS_FILE_ERROR);
    EXPECT_EQ(f.stream->byte_count, 4096);
    // The fault is still active, so the full buffer cannot be written by an explicit flush either.
    EXPECT_EQ(streamFlushOutput(f.stream.get()), RMX_STATUS_FILE_ERROR);
  }

  FAKE_PLATFORM_FILES fake;
  TEMP_FILE temp("seek");
  const std::vector<uint8_t> bytes = pattern(100);
  temp.write(bytes.data(), bytes.size());
  void* handle = openFile(temp.path(), FILE_ACCESS_READ);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(seekFile(handle, 10, FILE_SEEK_BEGIN), 1);
  EXPECT_EQ(seekFile(handle, -5, FILE_SEEK_CURRENT), 1);
  // The position is 10 - 5 = 5, so this would reach -1. The refused seek must leave it at 5, which
  // the read of bytes[5] confirms.
  EXPECT_EQ(seekFile(handle, -6, FILE_SEEK_CURRENT), 0);  // before the start
  uint8_t byte = 0;
  int32_t got = 0;
  ASSERT_TRUE(readFileChunk(handle, &byte, 1, &got));
  EXPECT_EQ(got, 1);
  EXPECT_EQ(byte, bytes[5]);
  fake.faults().fail_seek = true;
  EXPECT_EQ(seekFile(handle, 0, FILE_SEEK_BEGIN), 0);
  EXPECT_TRUE(closeFile(handle));
}

TEST(ByteStream, MissingBitStateGivesMemoryError) {
  std::vector<uint8_t> buffer(4, 0);
  STREAM_FIXTURE f;
  // Both directions need the coder state: resetting an input and starting an output each refuse a
  // stream without one.
  f.stream->coder_state = nullptr;
  streamSetupMemoryInput(f.stream.get(), buffer.data(), 4);
  EXPECT_EQ(streamResetInput(f.stream.get()), RMX_STATUS_MEMORY_ERROR);
  EXPECT_EQ(streamInitOutput(buffer.data(), 4, f.stream.get()), RMX_STATUS_MEMORY_ERROR);
}

TEST(ByteStream, MissingFileCannotBeOpened) {
  EXPECT_EQ(openFile("rmx_test_no_such_file.jpg", FILE_ACCESS_READ), nullptr);
  EXPECT_EQ(openFile(nullptr, FILE_ACCESS_READ), nullptr);
}

}  // namespace
