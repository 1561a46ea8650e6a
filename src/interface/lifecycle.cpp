#include "interface/lifecycle.h"

#include <cstddef>
#include <cstring>
#include <initializer_list>

#include "codec/coefficient_buffer.h"
#include "codec/file_access.h"
#include "codec/huffman_table_slot.h"
#include "codec/io_mode.h"
#include "codec/scan_record.h"
#include "decoder/scan/resume_table.h"
#include "decoder/smooth_upsampling.h"
#include "encoder/scan/coding_tables.h"
#include "platform/platform_heap.h"
#include "primitives/huffman_decoder_state.h"
#include "primitives/huffman_encoder_state.h"

namespace {

// The coder-state buffer holds either bit state; the table buffers either table.
int32_t largerSize(PRIMITIVE_STATUS (*first)(int32_t*), PRIMITIVE_STATUS (*second)(int32_t*)) {
  int32_t a = 0;
  int32_t b = 0;
  first(&a);
  second(&b);
  return a > b ? a : b;
}

void* allocZeroed(int32_t size) {
  void* block = platformAlignedAlloc(static_cast<size_t>(size), kBlockAlignment);
  if (block != nullptr) std::memset(block, 0, static_cast<size_t>(size));
  return block;
}

// Zeroes the record but for the two scratch areas rmxInit leaves unwritten (the
// file buffer and the MCU block area), so padding bytes are defined too.
void zeroRecord(CODEC_PROPERTIES* properties) {
  uint8_t* base = reinterpret_cast<uint8_t*>(properties);
  const size_t jp = offsetof(CODEC_PROPERTIES, jpeg_properties);
  const size_t fileBuffer = jp + offsetof(JPEG_PROPERTIES, stream) + offsetof(BYTE_STREAM, file_buffer);
  const size_t afterFileBuffer = fileBuffer + sizeof(properties->jpeg_properties.stream.file_buffer);
  const size_t blockArea = jp + offsetof(JPEG_PROPERTIES, mcu_block_area);
  const size_t afterBlockArea = blockArea + sizeof(properties->jpeg_properties.mcu_block_area);
  std::memset(base, 0, fileBuffer);
  std::memset(base + afterFileBuffer, 0, blockArea - afterFileBuffer);
  std::memset(base + afterBlockArea, 0, sizeof(CODEC_PROPERTIES) - afterBlockArea);
}

void storeDefaults(CODEC_PROPERTIES* properties) {
  properties->pixel_channels = 3;
  properties->pixel_color = RMX_COLOR_BGR;
  properties->pixel_subsampling = RMX_SUBSAMPLING_NONE;
  properties->jpeg_channels = 3;
  properties->jpeg_color = RMX_COLOR_YCBCR;
  properties->jpeg_subsampling = RMX_SUBSAMPLING_420;
  properties->color_conversion = 1;
  properties->resampling = 1;
  properties->jpeg_quality = 75;

  JPEG_PROPERTIES* jp = &properties->jpeg_properties;
  jp->io_mode = RMX_MODE_NONE;
  jp->spare_switch = 1;
  jp->pixel_channels = properties->pixel_channels;
  jp->pixel_color = properties->pixel_color;
  jp->pixel_subsampling = properties->pixel_subsampling;
  jp->jpeg_channels = properties->jpeg_channels;
  jp->jpeg_color = properties->jpeg_color;
  jp->jpeg_subsampling = properties->jpeg_subsampling;
  jp->color_conversion = properties->color_conversion;
  jp->resampling = properties->resampling;
  jp->jpeg_quality = properties->jpeg_quality;
  for (int32_t i = 0; i < 4; ++i) {
    jp->ac_table_selectors[i] = i == 0 ? 0 : 1;
    jp->dc_table_selectors[i] = i == 0 ? 0 : 1;
    // The 64 entries start at the first 16-byte boundary inside the storage, so
    // vector loads of a table are aligned; 168 bytes leave room for any start.
    QUANT_TABLE* table = &jp->quant_tables[i];
    const uintptr_t at = reinterpret_cast<uintptr_t>(table->storage);
    table->values = reinterpret_cast<int16_t*>(table->storage + ((0u - at) & 15u));
  }
  jp->no_frame_header = 1;
  jp->adobe_version = 100;
  jp->jfif_version = 0x0101;
  jp->jfif_x_density = 1;
  jp->jfif_y_density = 1;
}

void releaseTableBuffers(JPEG_PROPERTIES* jp) {
  for (int32_t id = 0; id < 4; ++id) {
    platformAlignedFree(jp->dc_huffman_tables[id].table);
    jp->dc_huffman_tables[id].table = nullptr;
    platformAlignedFree(jp->ac_huffman_tables[id].table);
    jp->ac_huffman_tables[id].table = nullptr;
  }
}

void releaseWorkspace(JPEG_PROPERTIES* jp) {
  CODER_WORKSPACE* workspace = jp->stream.workspace;
  if (workspace != nullptr) {
    clearCallState(callState(jp));
    platformAlignedFree(workspace->coder_state);
    workspace->coder_state = nullptr;
    platformAlignedFree(workspace);
  }
  jp->stream.workspace = nullptr;
  jp->stream.coder_state = nullptr;
}

// Undoes a failed rmxInit: releases what this call obtained, clears the pointers.
int32_t abandonInit(JPEG_PROPERTIES* jp) {
  releaseTableBuffers(jp);
  platformAlignedFree(jp->frame.components);
  jp->frame.components = nullptr;
  releaseWorkspace(jp);
  return RMX_STATUS_MEMORY_ERROR;
}

}  // namespace

int32_t initProperties(CODEC_PROPERTIES* properties) {
  if (properties == nullptr) return RMX_STATUS_INVALID_JPEG_PROPERTIES;
  zeroRecord(properties);
  JPEG_PROPERTIES* jp = &properties->jpeg_properties;

  // The coder workspace comes with the call state behind it, zeroed: no call
  // to continue.
  auto* block = static_cast<RECORD_WORKSPACE*>(allocZeroed(static_cast<int32_t>(sizeof(RECORD_WORKSPACE))));
  if (block == nullptr) return abandonInit(jp);
  CODER_WORKSPACE* workspace = &block->coder.coder;
  jp->stream.workspace = workspace;
  // Zeroed: no scan header read yet, so a read that stops without one steps back by 0.
  workspace->scan_header_size = 0;
  workspace->encoder_mcu_routine = nullptr;
  workspace->decoder_mcu_routine = nullptr;
  workspace->coder_state = allocZeroed(largerSize(getHuffDecoderStateSize, getHuffEncoderStateSize));
  if (workspace->coder_state == nullptr) return abandonInit(jp);

  storeDefaults(properties);

  // Cleared, so a slot never holds stale bytes that could pass for a table
  // (its lookups, read only once built, are left as they come).
  const size_t tableSize = static_cast<size_t>(huffmanSlotBufferSize());
  for (int32_t id = 0; id < 4; ++id) {
    for (HUFFMAN_TABLE_SLOT* slot : {&jp->dc_huffman_tables[id], &jp->ac_huffman_tables[id]}) {
      slot->table = platformAlignedAlloc(tableSize, kBlockAlignment);
      if (slot->table == nullptr) return abandonInit(jp);
      clearHuffmanSlotBuffer(slot->table);
    }
  }

  FRAME_COMPONENT* components =
      static_cast<FRAME_COMPONENT*>(allocZeroed(kInitialComponentCount * static_cast<int32_t>(sizeof(FRAME_COMPONENT))));
  if (components == nullptr) return abandonInit(jp);
  jp->frame.components = components;
  describeNoFrame(&jp->frame);
  return RMX_STATUS_SUCCESS;
}

void describeNoFrame(FRAME_HEADER* frame) {
  FRAME_COMPONENT* components = frame->components;
  *frame = FRAME_HEADER{};
  frame->components = components;
  frame->component_count = kInitialComponentCount;
  for (int32_t i = 0; i < kInitialComponentCount; ++i) {
    components[i] = FRAME_COMPONENT{};
    components[i].quant_table_id = i == 0 ? 0 : 1;
  }
}

int32_t freeProperties(CODEC_PROPERTIES* properties) {
  if (properties == nullptr) return RMX_STATUS_INVALID_JPEG_PROPERTIES;
  JPEG_PROPERTIES* jp = &properties->jpeg_properties;
  int32_t result = RMX_STATUS_SUCCESS;

  // A handle whose close failed is gone all the same: drop it, never close it twice,
  // and go on releasing so nothing leaks.
  result = closeStreamFile(&jp->stream);

  for (int32_t id = 0; id < 4; ++id) {
    jp->quant_table_by_id[id] = nullptr;
    jp->ac_huffman_table_by_id[id] = nullptr;
    jp->dc_huffman_table_by_id[id] = nullptr;
  }

  // A frame can hold at most 255 components (T.81 B.2.2); a larger count means the
  // record was damaged. Report it, but release every block regardless.
  if (jp->frame.component_count > 255 && result == RMX_STATUS_SUCCESS) {
    result = RMX_STATUS_INVALID_JPEG_PROPERTIES;
  }
  platformAlignedFree(jp->frame.components);
  jp->frame.components = nullptr;
  jp->frame.component_count = 0;

  if (jp->coefficient_buffer != nullptr) {
    releaseCoefficientBuffer(jp->coefficient_buffer);
    jp->coefficient_buffer = nullptr;
  }
  // Released whenever present, whatever smooth_upsampling says now.
  if (jp->smooth_ring != nullptr) {
    releaseSmoothRing(jp->smooth_ring);
    jp->smooth_ring = nullptr;
  }
  if (jp->roi_resume_table != nullptr) {
    releaseRoiResumeTable(jp->roi_resume_table);
    jp->roi_resume_table = nullptr;
  }
  releaseCurrentScan(jp);

  std::memset(jp->quant_table_specs, 0, sizeof(jp->quant_table_specs));
  std::memset(jp->huffman_table_specs, 0, sizeof(jp->huffman_table_specs));
  releaseTableBuffers(jp);

  jp->huffman_table_pairs = 0;
  jp->use_caller_quant_tables = 0;
  jp->use_caller_huffman_tables = 0;
  jp->quant_tables_defined = 0;
  jp->quant_table_count = 0;
  jp->ac_huffman_tables_defined = 0;
  jp->dc_huffman_tables_defined = 0;

  releaseWorkspace(jp);
  return result;
}

void dropEarlierCalls(JPEG_PROPERTIES* p, CALL_STATE* state, int32_t mode) {
  closeStreamFile(&p->stream);
  releaseCurrentScan(p);
  resetRoiResumeTable(p);
  forgetCall(state);
  p->non_interleaved_scan = 0;
  if (isWriteMode(mode)) {
    state->tables &= ~CALL_TABLES_FROM_READ;
    p->defined_tables = 0;
    if ((state->tables & CALL_TABLES_FROM_WRITE) == 0) forgetWriteTables(p);
    return;
  }
  if (isTablesRead(mode)) state->tables &= ~CALL_TABLES_FROM_READ;
  if ((state->tables & CALL_TABLES_FROM_READ) == 0) {
    p->defined_tables = 0;
    p->quant_tables_defined = 0;
    p->ac_huffman_tables_defined = 0;
    p->dc_huffman_tables_defined = 0;
    // An image read may name caller tables by these counts.
    if (stopsBeforeImage(mode)) {
      p->quant_table_count = 0;
      p->huffman_table_pairs = 0;
    }
  }
  state->tables &= ~CALL_TABLES_FROM_WRITE;
  p->stream.workspace->scan_header_size = 0;
  describeNoFrame(&p->frame);
}
