// Release of the blocks that the decoder and the encoder hang on a record between
// calls. rmxFree calls these; the code that builds each record defines how it is
// taken apart. Each takes a non-null pointer and releases everything the record owns
// along with the record itself. All of these records and the blocks inside them come
// from platformAlignedAlloc.
#pragma once

#include <cstdint>

#include "codec/scan_record.h"
#include "primitives/primitive_types.h"
#include "rmx.h"

struct HUFF_DECODER_STATE;

// One entry per MCU row of the region-read resume table: where the row's
// entropy-coded data starts and the decoder state there.
constexpr uint64_t kRoiPositionUnknown = 0xFFFFFFFFu;
constexpr int32_t kRoiResumeEntries = 8192;

struct ROI_RESUME_ENTRY {
  // File image reads: the stream's byte count (a file offset); other reads: the
  // cursor address in the caller's JPEG buffer. kRoiPositionUnknown until recorded.
  uint64_t stream_position;
  int32_t dc_predictors[kMaxScanComponents];
  int32_t pending_marker;
  HUFF_DECODER_STATE* bit_state;  // the entry's own copy of the bit state
};

// The quantised coefficients of a whole image, COEF_BLOCK entries in MCU order
// (MCU after MCU, each MCU's blocks component after component, each component's
// blocks in raster order), with the record describing them at the front of the
// same heap block (codec/coefficient_buffer.h lays it out for an image).
//
// A progressive frame is output MCU by MCU over all its components, so it must
// fit the MCU buffer and the output routines: at most 4 components and 10 blocks
// per MCU.
constexpr int32_t kMaxProgressiveComponents = 4;

// The buffer never grows past this many bytes of blocks (a 2x2, 1x1, 1x1 image
// of about 350 megapixels); a larger frame is refused with "Memory error".
constexpr int64_t kMaxCoefficientBufferBytes = int64_t{1} << 30;

// Successive-approximation state of one coefficient (T.81 G.1.1.1.2): the Al
// down to which its bits are known, or kCoefficientUncoded before its first scan.
constexpr int8_t kCoefficientUncoded = -1;

struct IMAGE_COEF_BUFFER {
  int64_t capacity_blocks;  // blocks the allocation holds
  int64_t image_blocks;     // blocks of the image being decoded
  // Per frame component: the first block of the component inside an MCU and its
  // blocks across and down in one MCU.
  int32_t component_offset[kMaxProgressiveComponents];
  int32_t component_h[kMaxProgressiveComponents];
  int32_t component_v[kMaxProgressiveComponents];
  // The component's own block grid: blocks inside the image (T.81 A.2.2).
  int32_t component_blocks_across[kMaxProgressiveComponents];
  int32_t component_blocks_down[kMaxProgressiveComponents];
  int32_t blocks_per_mcu;
  int32_t mcus_per_row;
  int32_t mcu_rows;
  int32_t component_count;
  // Per component and zig-zag position: the Al its bits are known down to.
  int8_t coefficient_bits[kMaxProgressiveComponents][64];
  // Set once the image has been output from the buffer.
  int32_t output_done;
  // Set once the scan that completes the image has been decoded whole.
  int32_t image_decoded;
  // Decoding: the MCUs [0, written_mcus) hold the image's blocks; every block
  // of a later MCU reads as zero and its memory is not looked at
  // (decoder/coefficient_buffer.h).
  int64_t written_mcus;
  COEF_BLOCK* blocks;  // 16-byte aligned, inside the same heap block
  // Decoding: per block of [0, written_mcus), in the blocks' order, the zig-zag
  // positions 1..63 whose coefficient is non-zero, kept by the scans that write
  // the block, so that a refinement knows them without reading the block.
  // After the blocks, in the same heap block.
  uint64_t* ac_masks;
};

// Four rows of MCU slots in MCU_BUFFER layout (components in order, each
// component's blocks in raster order, 64 samples a block). Slot s of a row holds
// MCU column s - 1; slot 0 and slot mcus_per_row + 1 are the left and right
// margins. Two-way smoothing: row 0 holds the MCU row above the one written,
// row 1 the row written, row 2 the row being received, row 3 the bottom margin.
// Horizontal smoothing uses row 1 only.
struct SMOOTH_RING {
  int16_t* ring_rows[4];
  int32_t ring_mcu_row;   // the MCU row ring row 2 is receiving
  int32_t row_blocks;     // capacity: blocks per ring row (slots x blocks per slot)
  int16_t* storage;       // the one 32-byte-aligned allocation the rows are carved from
  // Whether the fused smoothed output applies to the read in progress: 0 not
  // yet known, 1 yes, -1 no. Cleared by every scan decode that smooths, before
  // its first MCU.
  int32_t fused_output;
};

// The scan in progress with its component array.
void releaseScanRecord(SCAN_RECORD* scan);
// The scan the record keeps between calls (`current_scan`), if any, released and
// cleared.
void releaseCurrentScan(JPEG_PROPERTIES* properties);
// The resume table of region reads: every entry's bit-state copy, then the table.
void releaseRoiResumeTable(ROI_RESUME_ENTRY* table);
// The whole-image coefficient buffer.
void releaseCoefficientBuffer(IMAGE_COEF_BUFFER* buffer);
// The smoothing ring with its row storage.
void releaseSmoothRing(SMOOTH_RING* ring);
