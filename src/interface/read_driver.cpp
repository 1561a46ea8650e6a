#include "interface/read_driver.h"

#include <cstddef>
#include <cstdint>

#include "codec/byte_stream.h"
#include "codec/coefficient_buffer.h"
#include "codec/file_access.h"
#include "codec/huffman_table_slot.h"
#include "codec/io_mode.h"
#include "codec/scan_record.h"
#include "decoder/scan/marker_loop.h"
#include "decoder/scan/mcu_walk.h"
#include "decoder/scan/table_state.h"
#include "interface/call_entry.h"
#include "interface/lifecycle.h"
#include "interface/validate_properties.h"
#include "primitives/huffman_decode_table.h"
#include "primitives/quant_tables.h"
#include "primitives/standard_tables.h"

namespace {

bool sameRegion(const int32_t a[4], const int32_t b[4]) {
  return a[0] == b[0] && a[1] == b[1] && a[2] == b[2] && a[3] == b[3];
}

// Every return of rmxRead goes through here: the call state says what the record
// now holds for a next call, and nothing else is left open.
int32_t endRead(CODEC_PROPERTIES* cp, int32_t status, const CALL_REQUEST& request) {
  JPEG_PROPERTIES* p = &cp->jpeg_properties;
  CALL_STATE* state = callState(p);
  restorePixelOrigin(p, state);
  int32_t kind = CALL_STATE_NONE;
  if (status == RMX_STATUS_INTERRUPT_SUCCESS) {
    kind = CALL_STATE_READ_STOPPED;
  } else if (status == RMX_STATUS_ROI_SUCCESS && p->current_scan != nullptr) {
    kind = CALL_STATE_REGION;
  } else if (status == RMX_STATUS_SUCCESS && isParamsRead(request.mode) && p->stream.file_handle != nullptr &&
             p->stream.workspace->scan_header_size > 0) {
    kind = CALL_STATE_SOURCE_AT_SCAN;
  }
  if (kind != CALL_STATE_NONE) {
    const int32_t kept = keepCall(state, kind, cp, request);
    if (kept != RMX_STATUS_SUCCESS) status = kept;
  }
  if (kind == CALL_STATE_NONE || status < 0) {
    // Nothing to continue: the file is closed and the scan dropped. Only an
    // interrupted read (1) or a region read (2) may be resumed, so a later read
    // never continues a scan that failed.
    forgetCall(state);
    const int32_t closed = closeStreamFile(&p->stream);
    releaseCurrentScan(p);
    if (status == RMX_STATUS_SUCCESS) status = closed;
  }
  if (status == RMX_STATUS_SUCCESS && isTablesRead(request.mode)) state->tables |= CALL_TABLES_FROM_READ;
  if (state->kind == CALL_STATE_READ_STOPPED) {
    state->reported[0] = p->roi_left;
    state->reported[1] = p->roi_top;
    state->reported[2] = p->roi_right;
    state->reported[3] = p->roi_bottom;
  }
  return status;
}

// Table descriptions may still name the library's constant standard tables (left there
// by a write); the table readers mirror what they read into the table descriptions, so such
// pointers are dropped before anything is read.
void dropStandardTablePointers(JPEG_PROPERTIES* p) {
  for (QUANT_TABLE_SPEC& desc : p->quant_table_specs) {
    if (namesStandardTable(desc.table_bytes)) desc.table_bytes = nullptr;
  }
  for (HUFFMAN_TABLE_SPEC& desc : p->huffman_table_specs) {
    if (namesStandardTable(desc.bits) || namesStandardTable(desc.huffval)) {
      desc.bits = nullptr;
      desc.huffval = nullptr;
    }
  }
}

// The caller's tables of an image read. Counts and identifiers are checked for
// every caller table before any table is loaded, so a refused request changes no table.
int32_t loadCallerTables(JPEG_PROPERTIES* p) {
  const bool loadQuant = p->use_caller_quant_tables != 0 && p->quant_table_count > 0;
  const bool loadHuffman = p->use_caller_huffman_tables != 0 && p->huffman_table_pairs > 0;
  if (loadQuant) {
    if (p->quant_table_count > 4) return RMX_STATUS_BAD_QUANTIZATION_TABLE;
    for (int32_t i = 0; i < p->quant_table_count; ++i) {
      const QUANT_TABLE_SPEC& desc = p->quant_table_specs[i];
      if (desc.table_bytes == nullptr || desc.table_id < 0 || desc.table_id > 3) {
        return RMX_STATUS_BAD_QUANTIZATION_TABLE;
      }
    }
  }
  if (loadHuffman) {
    // Here the count is of leading table descriptions, not of pairs.
    if (p->huffman_table_pairs > 8) return RMX_STATUS_BAD_HUFFMAN_TABLE;
    for (int32_t i = 0; i < p->huffman_table_pairs; ++i) {
      const HUFFMAN_TABLE_SPEC& desc = p->huffman_table_specs[i];
      if (desc.bits == nullptr || desc.huffval == nullptr || desc.table_id < 0 || desc.table_id > 3) {
        return RMX_STATUS_BAD_HUFFMAN_TABLE;
      }
    }
  }
  if (loadQuant) {
    // Description i fills record i whatever its identifier says; the caller places the
    // table of identifier k in caller table k.
    for (int32_t i = 0; i < p->quant_table_count; ++i) {
      const QUANT_TABLE_SPEC& desc = p->quant_table_specs[i];
      QUANT_TABLE* table = &p->quant_tables[i];
      table->precision = 0;
      table->table_id = desc.table_id;
      buildDequantTableChecked(desc.table_bytes, reinterpret_cast<DEQUANT_TABLE*>(table->values));
      setQuantTableDefined(p, i, true);
    }
  }
  if (loadHuffman) {
    for (int32_t i = 0; i < p->huffman_table_pairs; ++i) {
      const HUFFMAN_TABLE_SPEC& desc = p->huffman_table_specs[i];
      const int32_t tableClass = desc.table_class == kTableClassDc ? kTableClassDc : kTableClassAc;
      HUFFMAN_TABLE_SLOT* slot = huffmanTableSlot(p, tableClass, desc.table_id);
      slot->table_class = desc.table_class;
      slot->table_id = desc.table_id;
      if (buildHuffDecodeTableChecked(desc.bits, desc.huffval, slot) != RMX_STATUS_SUCCESS) {
        setHuffmanTableDefined(p, tableClass, desc.table_id, false);
        return RMX_STATUS_BAD_HUFFMAN_TABLE;
      }
      setHuffmanTableDefined(p, tableClass, desc.table_id, true);
    }
  }
  return 0;
}

// The JPEG colour model from the component count and the application segments.
void settleColourCodes(JPEG_PROPERTIES* p) {
  const int32_t n = p->jpeg_channels;
  bool adobeFour = false;
  if (p->adobe_found != 0) {
    if (n == 1) {
      p->jpeg_color = RMX_COLOR_GRAY;
    } else if (n == 3) {
      p->jpeg_color = p->adobe_transform == 0 ? RMX_COLOR_RGB : RMX_COLOR_YCBCR;
    } else if (n == 4) {
      p->pixel_channels = 4;
      p->pixel_color = RMX_COLOR_CMYK;
      p->jpeg_color = p->adobe_transform == 0 ? RMX_COLOR_CMYK : RMX_COLOR_YCCK;
      adobeFour = true;
    }
  } else if (n == 1) {
    p->jpeg_color = RMX_COLOR_GRAY;
  } else if (n == 3 && p->jfif_found != 0) {
    p->jpeg_color = RMX_COLOR_YCBCR;
  }
  if (n != 1 && !adobeFour && p->pixel_color == RMX_COLOR_YCBCR && p->jpeg_color == RMX_COLOR_YCBCR) {
    p->pixel_subsampling = RMX_SUBSAMPLING_422;
  }
}

}  // namespace

READ_PLAN planRead(const CALL_STATE* state, const CODEC_PROPERTIES* cp, CALL_REQUEST* request) {
  const int32_t mode = request->mode;
  const JPEG_PROPERTIES* p = &cp->jpeg_properties;
  constexpr READ_PLAN kAfresh{READ_PLAN_KIND::kAfresh};
  if (state->kind == CALL_STATE_REGION || state->kind == CALL_STATE_READ_STOPPED) workOutSourcePrint(request);
  // Only a call that kept its scan can be gone on with.
  const bool kept = p->current_scan != nullptr;
  switch (state->kind) {
    case CALL_STATE_SOURCE_AT_SCAN:
      return isImageRead(mode) && sameJpeg(state, cp, *request) ? READ_PLAN{READ_PLAN_KIND::kAtScan} : kAfresh;
    case CALL_STATE_REGION: {
      if (!kept || mode != state->request.mode || !sameJpeg(state, cp, *request) || readsWholeImage(p)) {
        return kAfresh;
      }
      // A progressive region read returns 2 once the buffer holds the image.
      const IMAGE_COEF_BUFFER* buffer = p->coefficient_buffer;
      const bool whole = p->progressive_scan_count != 0 && buffer != nullptr && buffer->image_decoded != 0;
      return {whole ? READ_PLAN_KIND::kOutputOnly : READ_PLAN_KIND::kRegion};
    }
    case CALL_STATE_READ_STOPPED: {
      // The region fields as the stopped call handed them back, or as it was asked.
      const CALL_REQUEST& asked = state->request;
      const bool asAsked = sameRegion(request->region, asked.region);
      const bool asReported = sameRegion(request->region, state->reported);
      if (!kept || (!asAsked && !asReported)) return kAfresh;
      CALL_REQUEST same = *request;
      for (int32_t k = 0; k < 4; ++k) same.region[k] = asked.region[k];
      if (same == asked && sameJpeg(state, cp, *request)) return {READ_PLAN_KIND::kContinue};
      // The region fields as handed back describe the MCU where the stopped read
      // stands: an image read that brings them back with anything else changed
      // means to go on, and started afresh it would read that MCU as a region and
      // report a part of the image delivered. The region as asked is a new read.
      return asReported && !asAsked && isImageRead(mode) ? READ_PLAN{READ_PLAN_KIND::kRefused} : kAfresh;
    }
    default:
      return kAfresh;
  }
}

int32_t subsamplingCodeOfFrame(const FRAME_HEADER* frame) {
  const int32_t n = frame->component_count;
  if (n == 1) return RMX_SUBSAMPLING_NONE;
  if (n < 1 || n > 4 || frame->components == nullptr) return RMX_SUBSAMPLING_OTHER;
  auto is = [frame](int32_t k, int32_t h, int32_t v) {
    return frame->components[k].h_sampling == h && frame->components[k].v_sampling == v;
  };
  bool all1x1 = true;
  for (int32_t k = 0; k < n; ++k) all1x1 = all1x1 && is(k, 1, 1);
  if (all1x1) return RMX_SUBSAMPLING_NONE;
  const bool chroma1x1 = n >= 3 && is(1, 1, 1) && is(2, 1, 1);
  if (n == 3 && chroma1x1 && is(0, 2, 2)) return RMX_SUBSAMPLING_420;
  if (n == 3 && chroma1x1 && is(0, 2, 1)) return RMX_SUBSAMPLING_422;
  if (n == 4 && chroma1x1 && is(0, 2, 2) && is(3, 2, 2)) return RMX_SUBSAMPLING_4204;
  if (n == 4 && chroma1x1 && is(0, 2, 1) && is(3, 2, 1)) return RMX_SUBSAMPLING_4224;
  return RMX_SUBSAMPLING_OTHER;
}

int32_t runReadDriver(CODEC_PROPERTIES* cp, int32_t mode) {
  JPEG_PROPERTIES* p = &cp->jpeg_properties;
  BYTE_STREAM* stream = &p->stream;
  CALL_STATE* state = callState(p);
  p->io_mode = mode;
  stream->coder_state = stream->workspace->coder_state;
  state->pixel_origin = p->pixel_buffer;
  CALL_REQUEST request = describeRequest(cp, mode);
  const bool own = cp->use_jpeg_properties == 0;

  if (own) {
    const int32_t status = validateProperties(cp);
    if (status != 0) return endRead(cp, status, request);
  } else if (!innerPixelsUsable(cp, false)) {
    return endRead(cp, RMX_STATUS_INVALID_JPEG_PROPERTIES, request);
  }

  // The one place where this read decides between going on and starting
  // afresh; the steps below and the decoder carry the plan out.
  const READ_PLAN plan = planRead(state, cp, &request);
  const bool afresh = plan.kind == READ_PLAN_KIND::kAfresh;
  // As a stopped write, a stopped read asked to go on otherwise ends.
  if (plan.kind == READ_PLAN_KIND::kRefused) return endRead(cp, RMX_STATUS_INVALID_JPEG_PROPERTIES, request);
  if (afresh) dropEarlierCalls(p, state, mode);
  if (plan.kind == READ_PLAN_KIND::kContinue) {
    // The region fields as the stopped read was asked (they may hold its report).
    for (int32_t k = 0; k < 4; ++k) request.region[k] = state->request.region[k];
    p->roi_left = request.region[0];
    p->roi_top = request.region[1];
    p->roi_right = request.region[2];
    p->roi_bottom = request.region[3];
  }

  // Tables: an image read loads the caller's tables, when it names any, over
  // those the record holds.
  if (isImageRead(mode)) {
    const int32_t status = loadCallerTables(p);
    if (status != 0) return endRead(cp, status, request);
  }
  dropStandardTablePointers(p);

  if (afresh && isFileMode(mode)) {
    stream->file_handle = openFile(cp->jpeg_file_name, FILE_ACCESS_READ);
    if (stream->file_handle == nullptr) return endRead(cp, RMX_STATUS_INVALID_FILE_NAME, request);
  }
  if (own) {
    copyPublicFieldsIn(cp, p, CALL_DIRECTION_READ);
    const int64_t step = pixelLineStep(cp, false);
    if (step < INT32_MIN || step > INT32_MAX) return endRead(cp, RMX_STATUS_INVALID_JPEG_PROPERTIES, request);
    p->pixel_line_step = static_cast<int32_t>(step);
    if (afresh || plan.kind == READ_PLAN_KIND::kAtScan) {
      stream->pending_marker = 0;
      if (stream->file_handle != nullptr) {
        streamSetupFileInput(stream);
      } else {
        streamSetupMemoryInput(stream, cp->jpeg_buffer, cp->jpeg_buffer_size);
      }
    }
  }
  if (afresh) {
    // Counted from the source's first byte: region reads of a file record and
    // seek to these counts.
    streamClearCount(stream);
    forgetEarlierImage(p);
  }
  movePixelOriginToFirstRow(cp, state);
  stream->pixel_cursor = p->pixel_buffer;
  const uintptr_t area = reinterpret_cast<uintptr_t>(p->mcu_block_area);
  p->mcu_blocks = reinterpret_cast<int16_t*>(p->mcu_block_area + ((0u - area) & 31u));

  const int32_t result = decodeJpeg(p, plan);
  if (result == RMX_STATUS_INTERRUPT_SUCCESS) reportStoppedMcuInPixels(p);
  if (result != RMX_STATUS_SUCCESS) return endRead(cp, result, request);

  // The image description comes from a frame header only: a read that met none
  // (a tables read, or a stream of tables alone) leaves it, public and inner,
  // as it was.
  const bool frameRead = p->no_frame_header == 0;
  if (frameRead) settleColourCodes(p);

  // A parameters read leaves the input at the marker of the scan header where
  // it stopped, for the image read that may continue it.
  const int32_t headerSize = stream->workspace->scan_header_size;
  if (isParamsRead(mode) && headerSize > 0) {
    if (stream->file_handle != nullptr) {
      const int64_t back = static_cast<int64_t>(stream->bytes_left) + headerSize;
      if (back > INT32_MAX || !seekFile(stream->file_handle, static_cast<int32_t>(-back), FILE_SEEK_CURRENT)) {
        return endRead(cp, RMX_STATUS_FILE_ERROR, request);
      }
    } else if (stream->cursor - stream->buffer_start >= headerSize) {
      stream->buffer_start = stream->cursor - headerSize;
    }
  }

  if (frameRead) {
    const int32_t subsampling = subsamplingCodeOfFrame(&p->frame);
    p->jpeg_subsampling = subsampling;
    cp->jpeg_subsampling = subsampling;
    cp->jpeg_channels = p->jpeg_channels;
    cp->jpeg_width = p->jpeg_width;
    cp->jpeg_height = p->jpeg_height;
  }
  cp->jpeg_thumbnail_width = p->jpeg_thumbnail_width;
  cp->jpeg_thumbnail_height = p->jpeg_thumbnail_height;
  cp->color_conversion = p->color_conversion;
  cp->resampling = p->resampling;
  cp->jpeg_color = p->jpeg_color;
  cp->pixel_channels = p->pixel_channels;
  cp->pixel_color = p->pixel_color;
  return endRead(cp, RMX_STATUS_SUCCESS, request);
}
