#include "interface/read_driver.h"

#include <cstddef>
#include <cstdint>

#include "codec/byte_stream.h"
#include "codec/file_access.h"
#include "codec/huffman_table_slot.h"
#include "codec/scan_record.h"
#include "decoder/marker_loop.h"
#include "decoder/table_state.h"
#include "interface/call_entry.h"
#include "interface/validate_properties.h"
#include "primitives/huffman_decode_table.h"
#include "primitives/quant_tables.h"
#include "primitives/standard_tables.h"

namespace {

bool opensFile(int32_t mode) { return isReadMode(mode) && isFileMode(mode); }

// Every error ends the read: the file is closed and the scan it was decoding is
// dropped. Only an interrupted read (1) or a region read (2) may be resumed, so a
// later read never continues a scan that failed.
int32_t failRead(JPEG_PROPERTIES* p, int32_t status) {
  closeStreamFile(&p->stream);
  releaseCurrentScan(p);
  return status;
}

// With `use_jpeg_properties` the caller fills the inner fields and nothing is
// validated; still, the output routines address rows through the inner buffer,
// line step and width, so these three must allow every row to be written inside
// the buffer: a buffer, a step whose sign follows the height (a bottom-up buffer
// walks upward), and rows at least as long as the pixels they carry.
bool innerPixelsUsable(const CODEC_PROPERTIES* cp, const JPEG_PROPERTIES* p) {
  if (!isPixelMode(p->io_mode) || p->raw_planes != nullptr) return true;
  if (p->pixel_buffer == nullptr) return false;
  const int64_t step = p->pixel_line_step;
  // The driver moves a bottom-up buffer by the public height, the output routines
  // clip by the inner one: the step must agree with both.
  const int32_t heights[2] = {p->pixel_height, cp->pixel_height};
  for (const int32_t height : heights) {
    if ((height < 0 && step > 0) || (height > 0 && step < 0)) return false;
  }
  const int64_t rowBytes = static_cast<int64_t>(p->pixel_width) * p->pixel_channels;
  return rowBytes <= (step < 0 ? -step : step);
}

// State an earlier write leaves that a read must not use.
void dropWriteState(JPEG_PROPERTIES* p, int32_t previousMode) {
  // A scan record of an interrupted write is the encoder's; it is never resumed as a read.
  if (p->current_scan != nullptr && p->current_scan->owner != SCAN_OWNER_DECODER) {
    releaseCurrentScan(p);
  }
  // A write builds encoder tables into the same records and slots.
  if (isWriteMode(previousMode)) p->defined_tables = 0;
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
  const int32_t previousMode = p->io_mode;
  p->io_mode = mode;
  stream->coder_state = stream->workspace->coder_state;

  if (cp->use_jpeg_properties == 0) {
    const int32_t status = validateProperties(cp);
    if (status != 0) return failRead(p, status);
  } else if (!innerPixelsUsable(cp, p)) {
    return failRead(p, RMX_STATUS_INVALID_JPEG_PROPERTIES);
  }
  dropWriteState(p, previousMode);
  // A memory read takes the caller's buffer: a file an earlier file read left
  // open, and any scan kept in it, belong to another source.
  if (!isFileMode(mode) && stream->file_handle != nullptr) {
    closeStreamFile(stream);
    releaseCurrentScan(p);
  }
  // Reads that stop before the image data decode no scan: they parse the stream
  // from its start instead of resuming one an earlier image read left.
  // They also describe the stream from its start, so nothing of the way an
  // earlier image was coded may steer them or the image read that follows.
  if (stopsBeforeImage(mode)) {
    releaseCurrentScan(p);
    p->non_interleaved_scan = 0;
  }

  // Tables, by mode: an image read loads the caller's tables, when it names any,
  // over those the record holds; any other read starts without tables.
  if (isImageRead(mode)) {
    const int32_t status = loadCallerTables(p);
    if (status != 0) return failRead(p, status);
  } else {
    if (stopsBeforeImage(mode)) p->no_frame_header = 1;
    p->quant_tables_defined = 0;
    p->quant_table_count = 0;
    p->ac_huffman_tables_defined = 0;
    p->dc_huffman_tables_defined = 0;
    p->huffman_table_pairs = 0;
  }
  dropStandardTablePointers(p);

  // A file left open by an earlier call is used again, whatever the name now says.
  bool openedNow = false;
  if (opensFile(mode) && stream->file_handle == nullptr) {
    stream->file_handle = openFile(cp->jpeg_file_name, FILE_ACCESS_READ);
    if (stream->file_handle == nullptr) return failRead(p, RMX_STATUS_INVALID_FILE_NAME);
    openedNow = true;
  }

  if (cp->use_jpeg_properties == 0) {
    copyPublicFieldsIn(cp, p, CALL_DIRECTION_READ);
    const int64_t step = pixelLineStep(cp, false);
    if (step < INT32_MIN || step > INT32_MAX) return failRead(p, RMX_STATUS_INVALID_JPEG_PROPERTIES);
    p->pixel_line_step = static_cast<int32_t>(step);
    if (p->current_scan == nullptr) {
      stream->pending_marker = 0;
      if (stream->file_handle != nullptr) {
        streamSetupFileInput(stream);
      } else {
        streamSetupMemoryInput(stream, cp->jpeg_buffer, cp->jpeg_buffer_size);
      }
      if (mode == RMX_MODE_READ_THUMBNAIL_FILE && !seekFile(stream->file_handle, 0, FILE_SEEK_BEGIN)) {
        return failRead(p, RMX_STATUS_FILE_ERROR);
      }
      // Input read from its first byte describes its own image, also when no SOI
      // comes first (a segment before it can hide it); a file left at a scan
      // header continues the image an earlier read described.
      if (stream->file_handle == nullptr || openedNow || mode == RMX_MODE_READ_THUMBNAIL_FILE) {
        forgetEarlierImage(p);
      }
    }
  }
  // A bottom-up buffer: the first image row is the last row in memory.
  if (cp->pixel_height < 0 && p->pixel_buffer != nullptr) {
    p->pixel_buffer += static_cast<ptrdiff_t>(cp->pixel_height + 1) * p->pixel_line_step;
  }
  stream->pixel_cursor = p->pixel_buffer;
  const uintptr_t area = reinterpret_cast<uintptr_t>(p->mcu_block_area);
  p->mcu_blocks = reinterpret_cast<int16_t*>(p->mcu_block_area + ((0u - area) & 31u));

  const int32_t result = decodeJpeg(p);
  if (result == RMX_STATUS_INTERRUPT_SUCCESS) {
    // The MCU just output, as pixel limits.
    const int64_t right = (static_cast<int64_t>(p->roi_right) + 1) * 8 * p->frame.max_h_sampling;
    const int64_t bottom = (static_cast<int64_t>(p->roi_bottom) + 1) * 8 * p->frame.max_v_sampling;
    p->roi_right = static_cast<int32_t>(right < p->jpeg_width ? right : p->jpeg_width);
    p->roi_bottom = static_cast<int32_t>(bottom < p->jpeg_height ? bottom : p->jpeg_height);
    return result;
  }
  if (result == RMX_STATUS_ROI_SUCCESS) return result;
  if (result < 0) return failRead(p, result);

  settleColourCodes(p);

  // Leave the input at the marker of the scan header where the read stopped.
  const int32_t headerSize = stream->workspace->scan_header_size;
  if (stream->file_handle != nullptr &&
      (mode == RMX_MODE_READ_PARAMS_FILE || mode == RMX_MODE_READ_TABLES_FILE ||
       mode == RMX_MODE_READ_ABBREVIATED_FILE || mode == RMX_MODE_READ_HALF_FILE ||
       mode == RMX_MODE_READ_QUARTER_FILE || mode == RMX_MODE_READ_EIGHTH_FILE ||
       mode == RMX_MODE_READ_THUMBNAIL_FILE)) {
    const int64_t back = static_cast<int64_t>(stream->bytes_left) + headerSize;
    if (back > INT32_MAX || !seekFile(stream->file_handle, static_cast<int32_t>(-back), FILE_SEEK_CURRENT)) {
      return failRead(p, RMX_STATUS_FILE_ERROR);
    }
  } else if ((mode == RMX_MODE_READ_PARAMS_BUFFER || mode == RMX_MODE_READ_THUMBNAIL_BUFFER) &&
             stream->cursor - stream->buffer_start >= headerSize) {
    stream->buffer_start = stream->cursor - headerSize;
  }

  const int32_t subsampling = subsamplingCodeOfFrame(&p->frame);
  p->jpeg_subsampling = subsampling;
  cp->jpeg_subsampling = subsampling;
  cp->jpeg_channels = p->jpeg_channels;
  cp->jpeg_width = p->jpeg_width;
  cp->jpeg_height = p->jpeg_height;
  cp->jpeg_thumbnail_width = p->jpeg_thumbnail_width;
  cp->jpeg_thumbnail_height = p->jpeg_thumbnail_height;
  cp->color_conversion = p->color_conversion;
  cp->resampling = p->resampling;
  cp->jpeg_color = p->jpeg_color;
  cp->pixel_channels = p->pixel_channels;
  cp->pixel_color = p->pixel_color;

  if (mode == RMX_MODE_READ_IMAGE_FILE || mode == RMX_MODE_READ_TABLES_FILE ||
      mode == RMX_MODE_READ_ABBREVIATED_FILE) {
    const int32_t status = closeStreamFile(stream);
    if (status != 0) return status;
  }
  return 0;
}
