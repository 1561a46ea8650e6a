/*
 * Takes codec records through rmxInit, rmxRead, rmxWrite and rmxFree and checks the result codes,
 * the fields left behind and the number of live platform blocks. A record starts as garbage, so
 * rmxInit has to come first, and rmxFree has to come before the record goes out of scope, because
 * the unique_ptr owns only the record and not the blocks it points to. The block count and the
 * armed allocation failure are shared state outside the record, so tests compare against a count
 * taken at their start and disarm the failure after use. The file tests route closes through a
 * fake platform that counts them and can make them fail.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

#include "codec/coefficient_buffer.h"
#include "codec/file_access.h"
#include "codec/scan_record.h"
#include "decoder/scan/resume_table.h"
#include "decoder/smooth_upsampling.h"
#include "platform/platform_heap.h"
#include "platform/platform_hooks.h"
#include "primitives/huffman_decoder_state.h"
#include "rmx.h"
#include "support/fake_platform.h"

namespace {

// Records are large; keep them off the test stack and start from garbage, since
// rmxInit must not depend on what the memory held.
std::unique_ptr<CODEC_PROPERTIES> garbageRecord() {
  auto record = std::make_unique<CODEC_PROPERTIES>();
  // make_unique has zeroed the record, which would hide a field that rmxInit forgets. The pattern
  // makes such a field non-zero, and a forgotten pointer non-null.
  std::memset(record.get(), 0xA5, sizeof(CODEC_PROPERTIES));
  return record;
}

TEST(Lifecycle, PublicDefaultsByteForByte) {
  auto record = garbageRecord();
  ASSERT_EQ(rmxInit(record.get()), 0);

  // The public part as rmxInit must leave it, padding included.
  uint8_t expected[104] = {};
  // Values are placed at the compiler's own field offsets, so the expected bytes follow the struct
  // layout. Whatever is not put here stays zero and is expected to be zero in the record too.
  auto put = [&](size_t offset, int32_t value) { std::memcpy(expected + offset, &value, 4); };
  put(offsetof(CODEC_PROPERTIES, pixel_channels), 3);
  put(offsetof(CODEC_PROPERTIES, pixel_color), 2);
  put(offsetof(CODEC_PROPERTIES, jpeg_channels), 3);
  put(offsetof(CODEC_PROPERTIES, jpeg_color), 3);
  put(offsetof(CODEC_PROPERTIES, jpeg_subsampling), 1);
  put(offsetof(CODEC_PROPERTIES, color_conversion), 1);
  put(offsetof(CODEC_PROPERTIES, resampling), 1);
  put(offsetof(CODEC_PROPERTIES, jpeg_quality), 75);
  // A byte comparison also covers fields not named above: one left at 0xA5 by rmxInit makes it
  // fail.
  EXPECT_EQ(std::memcmp(record.get(), expected, sizeof(expected)), 0);

  EXPECT_EQ(rmxFree(record.get()), 0);
}

// The working part holds heap addresses that differ between runs, so it is checked field by field
// instead of against a fixed byte image.
TEST(Lifecycle, WorkingDefaults) {
  auto record = garbageRecord();
  ASSERT_EQ(rmxInit(record.get()), 0);
  const JPEG_PROPERTIES& jp = record->jpeg_properties;

  EXPECT_EQ(jp.io_mode, -1);
  // An OR of integers is zero only when each operand is zero, so one check covers the group. On
  // failure it shows the combined bits, not which field was wrong.
  EXPECT_EQ(jp.roi_left | jp.roi_top | jp.roi_right | jp.roi_bottom, 0);
  EXPECT_EQ(jp.spare_switch, 1);
  EXPECT_EQ(jp.mcu_routine_code, 0);
  EXPECT_EQ(jp.interrupt_after_mcu, 0);
  EXPECT_EQ(jp.pixel_buffer, nullptr);
  EXPECT_EQ(jp.pixel_channels, 3);
  EXPECT_EQ(jp.pixel_color, 2);
  EXPECT_EQ(jp.pixel_line_step, 0);
  EXPECT_EQ(jp.jpeg_channels, 3);
  EXPECT_EQ(jp.jpeg_color, 3);
  EXPECT_EQ(jp.jpeg_subsampling, 1);
  EXPECT_EQ(jp.color_conversion, 1);
  EXPECT_EQ(jp.resampling, 1);
  EXPECT_EQ(jp.jpeg_quality, 75);
  EXPECT_EQ(jp.quant_table_count | jp.quant_tables_defined | jp.huffman_table_pairs, 0);
  EXPECT_EQ(jp.ac_huffman_tables_defined | jp.dc_huffman_tables_defined, 0);
  EXPECT_EQ(jp.use_caller_quant_tables | jp.use_caller_huffman_tables, 0);
  EXPECT_EQ(jp.no_frame_header, 1);
  EXPECT_EQ(jp.current_scan, nullptr);
  EXPECT_EQ(jp.roi_resume_table, nullptr);
  EXPECT_EQ(jp.mcu_blocks, nullptr);
  EXPECT_EQ(jp.raw_planes, nullptr);
  EXPECT_EQ(jp.coefficient_buffer, nullptr);
  EXPECT_EQ(jp.smooth_ring, nullptr);
  EXPECT_EQ(jp.progressive_scan_count, 0);
  EXPECT_EQ(jp.adobe_version, 100);
  EXPECT_EQ(jp.jfif_version, 0x0101);
  EXPECT_EQ(jp.jfif_density_units, 0);
  EXPECT_EQ(jp.jfif_x_density, 1);
  EXPECT_EQ(jp.jfif_y_density, 1);
  EXPECT_EQ(jp.jpeg_comment, nullptr);
  EXPECT_EQ(jp.jpeg_comment_size, 0);
  // Component 0 selects table 0 and the other three select table 1, for AC and DC alike.
  const int32_t selectors[4] = {0, 1, 1, 1};
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(jp.ac_table_selectors[i], selectors[i]);
    EXPECT_EQ(jp.dc_table_selectors[i], selectors[i]);
    EXPECT_EQ(jp.quant_table_by_id[i], nullptr);
    EXPECT_EQ(jp.ac_huffman_table_by_id[i], nullptr);
    EXPECT_EQ(jp.dc_huffman_table_by_id[i], nullptr);
    EXPECT_EQ(jp.quant_table_specs[i].table_bytes, nullptr);
  }
  for (const HUFFMAN_TABLE_SPEC& table : jp.huffman_table_specs) {
    EXPECT_EQ(table.bits, nullptr);
    EXPECT_EQ(table.huffval, nullptr);
  }

  // Quantisation tables: zeroed, entries at a 16-byte boundary inside the storage.
  for (const QUANT_TABLE& table : jp.quant_tables) {
    EXPECT_EQ(table.precision | table.table_id, 0);
    const uint8_t* values = reinterpret_cast<const uint8_t*>(table.values);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(values) % 16, 0u);
    EXPECT_GE(values, table.storage);
    // The aligned start may lie some bytes into the storage, so the 128 bytes of entries must
    // still end within it. With a start 8 bytes in, for example, the storage needs at least 136
    // bytes.
    EXPECT_LE(values + 128, table.storage + sizeof(table.storage));
  }

  // Eight zeroed 1644-byte table buffers, no table class or identifier yet.
  for (int32_t id = 0; id < 4; ++id) {
    for (const HUFFMAN_TABLE_SLOT* slot : {&jp.dc_huffman_tables[id], &jp.ac_huffman_tables[id]}) {
      EXPECT_EQ(slot->table_class | slot->table_id, 0);
      // ASSERT rather than EXPECT, since the memcmp below would read through a null pointer.
      ASSERT_NE(slot->table, nullptr);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(slot->table) % 16, 0u);
      const std::vector<uint8_t> zeros(1644, 0);
      EXPECT_EQ(std::memcmp(slot->table, zeros.data(), zeros.size()), 0);
    }
  }

  // Frame: 4 components with quantisation tables 0, 1, 1, 1.
  EXPECT_EQ(jp.frame.component_count, 4);
  EXPECT_EQ(jp.frame.frame_width | jp.frame.frame_height | jp.frame.sample_precision, 0);
  ASSERT_NE(jp.frame.components, nullptr);
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(jp.frame.components[i].quant_table_id, i == 0 ? 0 : 1);
    EXPECT_EQ(jp.frame.components[i].h_sampling | jp.frame.components[i].v_sampling, 0);
  }

  // Stream and workspace.
  const BYTE_STREAM& stream = jp.stream;
  EXPECT_EQ(stream.file_handle, nullptr);
  EXPECT_EQ(stream.cursor, nullptr);
  EXPECT_EQ(stream.byte_count | stream.bytes_left | stream.buffer_capacity | stream.pending_marker, 0);
  ASSERT_NE(stream.workspace, nullptr);
  EXPECT_EQ(stream.workspace->scan_header_size, 0);
  EXPECT_NE(stream.workspace->coder_state, nullptr);
  EXPECT_EQ(stream.workspace->encoder_mcu_routine, nullptr);
  EXPECT_EQ(stream.workspace->decoder_mcu_routine, nullptr);

  EXPECT_EQ(rmxFree(record.get()), 0);
}

TEST(Lifecycle, EveryAllocationFailureLeavesNothing) {
  const int64_t before = liveBlocks();
  auto record = garbageRecord();
  ASSERT_EQ(rmxInit(record.get()), 0);
  // The difference counts only what rmxInit allocated: the record comes from operator new and is
  // not among the 11 blocks.
  const int64_t blocks = liveBlocks() - before;
  EXPECT_EQ(blocks, 11);  // workspace, coder state, 8 table buffers, component array
  ASSERT_EQ(rmxFree(record.get()), 0);
  ASSERT_EQ(liveBlocks(), before);

  // Each pass fails a different allocation. With k = 1 nothing has been allocated yet, while with
  // k = 11 ten blocks exist and have to be given back before rmxInit returns -5.
  for (int64_t k = 1; k <= blocks; ++k) {
    auto failing = garbageRecord();
    // Armed after the record has been created and disarmed right after rmxInit, so that only the
    // allocations of rmxInit are affected.
    platformFailAllocationAt(k);
    EXPECT_EQ(rmxInit(failing.get()), -5) << "allocation " << k;
    platformFailAllocationAt(0);
    EXPECT_EQ(liveBlocks(), before) << "allocation " << k;
    const JPEG_PROPERTIES& jp = failing->jpeg_properties;
    // These pointers held 0xA5 bytes before the call. A failed rmxInit must still null them, or
    // the rmxFree below would follow garbage addresses.
    EXPECT_EQ(jp.stream.workspace, nullptr);
    EXPECT_EQ(jp.frame.components, nullptr);
    for (int32_t id = 0; id < 4; ++id) {
      EXPECT_EQ(jp.dc_huffman_tables[id].table, nullptr);
      EXPECT_EQ(jp.ac_huffman_tables[id].table, nullptr);
    }
    // A record left by a failed init is safe to free.
    EXPECT_EQ(rmxFree(failing.get()), 0);
  }
}

TEST(Lifecycle, FreeReleasesEverythingOnceAndGuardsLaterCalls) {
  const int64_t before = liveBlocks();
  auto record = garbageRecord();
  ASSERT_EQ(rmxInit(record.get()), 0);
  // rmxInit leaves this field and the next at 0, so they are made non-zero here. Otherwise the
  // zero checks after rmxFree would pass even if it reset nothing.
  record->jpeg_properties.use_caller_huffman_tables = 1;
  record->jpeg_properties.quant_table_count = 2;
  ASSERT_EQ(rmxFree(record.get()), 0);
  EXPECT_EQ(liveBlocks(), before);
  const JPEG_PROPERTIES& jp = record->jpeg_properties;
  EXPECT_EQ(jp.stream.workspace, nullptr);
  EXPECT_EQ(jp.frame.components, nullptr);
  EXPECT_EQ(jp.frame.component_count, 0);
  EXPECT_EQ(jp.use_caller_huffman_tables, 0);
  EXPECT_EQ(jp.quant_table_count, 0);

  // A second rmxFree finds null pointers and succeeds without lowering the block count again.
  EXPECT_EQ(rmxFree(record.get()), 0);
  EXPECT_EQ(liveBlocks(), before);

  // Read and write on a released record refuse instead of touching freed blocks.
  EXPECT_EQ(rmxRead(record.get(), RMX_MODE_READ_IMAGE_BUFFER), -8);
  EXPECT_EQ(rmxWrite(record.get(), RMX_MODE_WRITE_IMAGE_BUFFER), -8);
  EXPECT_EQ(rmxRead(nullptr, RMX_MODE_READ_IMAGE_BUFFER), -8);
  EXPECT_EQ(rmxInit(nullptr), -8);
  EXPECT_EQ(rmxFree(nullptr), -8);
}

// Takes the block from the platform heap, so that it is counted by liveBlocks and can be released
// by rmxFree. Zero filling leaves pointers that a test does not set null.
void* zeroedBlock(size_t size) {
  void* block = platformAlignedAlloc(size, 16);
  std::memset(block, 0, size);
  return block;
}

// Blocks a decode leaves on the record: all of them go with rmxFree, the smoothing
// ring too although smoothing has been switched off since.
TEST(Lifecycle, FreeReleasesTheBlocksOfEarlierCalls) {
  const int64_t before = liveBlocks();
  auto record = garbageRecord();
  ASSERT_EQ(rmxInit(record.get()), 0);
  // The reference stays valid after rmxFree, which releases the blocks hanging off the record but
  // not the record itself. The checks at the end rely on this.
  JPEG_PROPERTIES& jp = record->jpeg_properties;

  SCAN_RECORD* scan = static_cast<SCAN_RECORD*>(zeroedBlock(sizeof(SCAN_RECORD)));
  // This array is reachable only through the scan record, so rmxFree has to release it before the
  // scan record.
  scan->scan_components = static_cast<SCAN_COMPONENT*>(zeroedBlock(3 * sizeof(SCAN_COMPONENT)));
  jp.current_scan = scan;

  auto* table = static_cast<ROI_RESUME_ENTRY*>(zeroedBlock(kRoiResumeEntries * sizeof(ROI_RESUME_ENTRY)));
  // Entries 0, 3, 6 and so on own a decoder state while those between keep a null one, so the
  // release has to cope with both kinds in one table.
  for (int32_t i = 0; i < kRoiResumeEntries; i += 3) ASSERT_EQ(allocHuffDecoderState(&table[i].bit_state), PRIMITIVE_STATUS_OK);
  jp.roi_resume_table = table;

  // The record lies at the front of the buffer's first piece.
  auto* coefficients = static_cast<IMAGE_COEF_BUFFER*>(zeroedBlock(sizeof(IMAGE_COEF_BUFFER) + 64 * sizeof(COEF_BLOCK)));
  // Both pointers name the same block, so it may be released only once, and the piece pointers
  // must be read before the block holding them goes.
  coefficients->piece_memory[0] = coefficients;
  jp.coefficient_buffer = coefficients;
  jp.smooth_ring = static_cast<SMOOTH_RING*>(zeroedBlock(4096));
  // The ring must be released because its pointer is set, not because the switch is on.
  jp.smooth_upsampling = 0;

  EXPECT_EQ(rmxFree(record.get()), 0);
  EXPECT_EQ(liveBlocks(), before);
  EXPECT_EQ(jp.current_scan, nullptr);
  EXPECT_EQ(jp.roi_resume_table, nullptr);
  EXPECT_EQ(jp.coefficient_buffer, nullptr);
  EXPECT_EQ(jp.smooth_ring, nullptr);
}

TEST(Lifecycle, WrongDirectionModesHaveNoSideEffect) {
  auto record = garbageRecord();
  ASSERT_EQ(rmxInit(record.get()), 0);
  // Together the two loops cover modes 0 to 21: rmxRead refuses 8 to 13 and rmxWrite refuses the
  // other sixteen.
  for (int32_t mode = 8; mode <= 13; ++mode) {
    EXPECT_EQ(rmxRead(record.get(), mode), -8) << mode;
  }
  for (int32_t mode : {0, 1, 2, 3, 4, 5, 6, 7, 14, 15, 16, 17, 18, 19, 20, 21}) {
    EXPECT_EQ(rmxWrite(record.get(), mode), -8) << mode;
  }
  // Still the value from rmxInit, so a refused mode is turned away before it is recorded.
  EXPECT_EQ(record->jpeg_properties.io_mode, -1);
  EXPECT_EQ(rmxFree(record.get()), 0);
}

TEST(Lifecycle, FreeClosesAnOpenFile) {
  FAKE_PLATFORM_FILES fake;
  TEMP_FILE file("lifecycle");
  const uint8_t byte = 0xFF;
  file.write(&byte, 1);
  const int64_t before = liveBlocks();

  struct CASE {
    bool close_fails;
    int32_t first_result;
  };
  for (const CASE c : {CASE{false, 0}, CASE{true, -9}}) {
    auto record = garbageRecord();
    ASSERT_EQ(rmxInit(record.get()), 0);
    record->jpeg_properties.stream.file_handle = openFile(file.path(), FILE_ACCESS_READ);
    ASSERT_NE(record->jpeg_properties.stream.file_handle, nullptr);
    // The fake outlives both cases, so the count restarts here and the final check sees the closes
    // of one record only.
    fake.faults().close_calls = 0;
    fake.faults().fail_close = c.close_fails;
    // A failed close still drops the handle and releases every block.
    EXPECT_EQ(rmxFree(record.get()), c.first_result);
    EXPECT_EQ(record->jpeg_properties.stream.file_handle, nullptr);
    EXPECT_EQ(liveBlocks(), before);
    // Succeeds even after a first result of -9, because the handle is already gone. The close
    // count of 1 shows that the failed close is not tried again.
    EXPECT_EQ(rmxFree(record.get()), 0);
    EXPECT_EQ(fake.faults().close_calls, 1);
  }
}

TEST(Lifecycle, WriteValidatesAndClosesAFileLeftOpen) {
  FAKE_PLATFORM_FILES fake;
  TEMP_FILE file("write");
  const uint8_t byte = 0;
  file.write(&byte, 1);
  auto record = garbageRecord();
  ASSERT_EQ(rmxInit(record.get()), 0);
  uint8_t pixels[16] = {};
  record->pixel_buffer = pixels;
  record->pixel_width = 2;
  record->pixel_height = 2;
  record->pixel_subsampling = 1;
  record->jpeg_properties.stream.file_handle = openFile(file.path(), FILE_ACCESS_READ);
  // The call ends with -3, yet the mode is recorded and the open file is closed, so returning
  // early on this error must not skip those steps.
  EXPECT_EQ(rmxWrite(record.get(), RMX_MODE_WRITE_IMAGE_FILE), -3);
  EXPECT_EQ(record->jpeg_properties.io_mode, RMX_MODE_WRITE_IMAGE_FILE);
  EXPECT_EQ(record->jpeg_properties.stream.file_handle, nullptr);
  EXPECT_EQ(fake.faults().close_calls, 1);
  // The stream borrows the coder state that the workspace owns. It is a second pointer to one
  // block, not another block to release.
  EXPECT_EQ(record->jpeg_properties.stream.coder_state, record->jpeg_properties.stream.workspace->coder_state);
  EXPECT_EQ(rmxFree(record.get()), 0);
}

TEST(Lifecycle, FreeWithDamagedComponentCountStillReleases) {
  const int64_t before = liveBlocks();
  auto record = garbageRecord();
  ASSERT_EQ(rmxInit(record.get()), 0);
  // rmxInit set this to 4. The bad count has to be reported as -8 without cutting the release
  // short, and the following rmxFree returns 0, so the bad count must not survive the first call.
  record->jpeg_properties.frame.component_count = 256;
  EXPECT_EQ(rmxFree(record.get()), -8);
  EXPECT_EQ(liveBlocks(), before);
  EXPECT_EQ(rmxFree(record.get()), 0);
}

}  // namespace
