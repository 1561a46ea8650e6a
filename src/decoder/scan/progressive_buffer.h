// The progressive decoder's use of the whole-image coefficient buffer (T.81 G.1): the
// quantised coefficients of every block, filled scan by scan and output once the
// image is complete. The layout and its accessors are the codec layer's
// (codec/coefficient_buffer.h); this adds the decoder's start of an image.
//
// Values stay quantised; dequantisation happens at output. Every block an
// image uses reads as zero until a scan codes it, but the blocks are not
// cleared in one pass when the image's first progressive scan begins: the MCUs
// from `written_mcus` on are zero by definition, and the scans, which visit
// MCUs in raster order, clear them only as they reach them (the interleaved DC
// first scan writes whole blocks with streaming stores instead). A frame may
// declare far more MCUs than its data codes: those past the data are never
// touched, and output reads them as zero.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/coefficient_buffer.h"
#include "codec/scan_record.h"
#include "rmx.h"

struct MCU_SINK;

// Makes `properties->coefficient_buffer` ready for the frame just read: the
// layout recorded, every coefficient uncoded, no MCU written. Reuses the buffer when it is large enough, else replaces it. 0, -5
// when the size passes the cap or the heap refuses, -29 for a frame the buffer
// cannot serve (more than 4 components or 10 blocks per MCU).
int32_t prepareCoefficientBuffer(JPEG_PROPERTIES* properties);

// Before a scan writes (or reads to refine) a block of MCU index `end - 1`:
// MCUs up to it are cleared (blocks and masks) and become the image's.
void extendWrittenMcus(IMAGE_COEF_BUFFER* buffer, int64_t end);
inline void reachMcus(IMAGE_COEF_BUFFER* buffer, int64_t end) {
  if (end > buffer->written_mcus) extendWrittenMcus(buffer, end);
}

// The blocks of MCU (column, row) as they read: the buffer's, or all-zero blocks
// for an MCU no scan has reached.
const COEF_BLOCK* readMcuBlocks(const IMAGE_COEF_BUFFER* buffer, int32_t column, int32_t row);

// The read's sink (mcu_sink.h) for whole MCUs of the frame's components in
// frame order, as the buffer holds them. -18 for a component without its
// quantisation table (the tables the components name at output dequantise).
int32_t selectFrameSink(JPEG_PROPERTIES* properties, SCAN_RECORD* scan, int32_t scale, MCU_SINK* sink);

// The buffer is far larger than the caches, and a scan of one component (or the
// output of a region) touches its blocks a stride apart, which the hardware
// prefetchers follow poorly: the blocks a few MCUs ahead are asked for while the
// current ones are decoded or output.
constexpr int32_t kPrefetchMcus = 3;

inline void prefetchBlocks(const COEF_BLOCK* first, int32_t count) {
  const char* bytes = reinterpret_cast<const char*>(first);
  for (int32_t i = 0; i < count * static_cast<int32_t>(sizeof(COEF_BLOCK)); i += 64) {
    __builtin_prefetch(bytes + i, 1);
  }
}

