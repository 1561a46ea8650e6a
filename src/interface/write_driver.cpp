#include "interface/write_driver.h"

#include <cstddef>

#include "codec/file_access.h"
#include "codec/frame_grid.h"
#include "codec/io_mode.h"
#include "codec/scan_record.h"
#include "encoder/coding_tables.h"
#include "encoder/progressive_body.h"
#include "encoder/write_pipeline.h"
#include "interface/call_entry.h"
#include "interface/validate_properties.h"

namespace {

constexpr int32_t kMaxWriteComponents = 4;
constexpr int32_t kMaxRestartInterval = 65535;

// Every negative result closes a file left open on the record and drops its handle;
// a scan kept for resuming goes with it, since it can no longer reach its file.
int32_t fail(JPEG_PROPERTIES* jp, int32_t status) {
  closeStreamFile(&jp->stream);
  releaseCurrentScan(jp);
  return status;
}

bool createsFile(int32_t mode) { return isWriteMode(mode) && isFileMode(mode); }
bool isPackedInput(int32_t pixelColor, int32_t pixelSubsampling) {
  return pixelColor == RMX_COLOR_YCBCR && pixelSubsampling == RMX_SUBSAMPLING_422;
}

// Sampling factors (H, V) of the components of each JPEG subsampling code.
struct SAMPLING {
  int32_t h;
  int32_t v;
};
constexpr SAMPLING kCodeSampling[5][4] = {
    {{1, 1}, {1, 1}, {1, 1}, {1, 1}},
    {{2, 2}, {1, 1}, {1, 1}, {1, 1}},
    {{2, 1}, {1, 1}, {1, 1}, {1, 1}},
    {{2, 2}, {1, 1}, {1, 1}, {2, 2}},
    {{2, 1}, {1, 1}, {1, 1}, {2, 1}},
};

// The frame's components from the subsampling code, their quantisation
// identifiers (unless the caller's tables name them), and the MCU grid.
void buildFrame(const CODEC_PROPERTIES* cp, JPEG_PROPERTIES* jp, int32_t code) {
  FRAME_HEADER& frame = jp->frame;
  const int32_t n = cp->jpeg_channels;
  frame.component_count = n;
  if (code >= RMX_SUBSAMPLING_NONE && code <= RMX_SUBSAMPLING_4224) {
    for (int32_t i = 0; i < n; ++i) {
      frame.components[i].component_id = i;
      frame.components[i].h_sampling = kCodeSampling[code][i].h;
      frame.components[i].v_sampling = kCodeSampling[code][i].v;
    }
  }
  if (jp->use_caller_quant_tables == 0) {
    for (int32_t i = 0; i < n; ++i) {
      int32_t& id = frame.components[i].quant_table_id;
      if (i == 0) {
        id = 0;
      } else if (code == RMX_SUBSAMPLING_NONE) {
        // Code 0 follows the recomputed conversion flag.
        if (jp->color_conversion != 0 && n > 1) id = 1;
      } else if (i <= 2) {
        // Codes 1..4 follow the caller's flag.
        id = cp->color_conversion != 0 ? 1 : 0;
      } else {
        id = 0;
      }
    }
  }
  frame.sample_precision = 8;
  frame.frame_width = cp->jpeg_width;
  frame.frame_height = cp->jpeg_height;
  int32_t maxH = 1;
  int32_t maxV = 1;
  bool subsampled = false;
  for (int32_t i = 0; i < n; ++i) {
    const FRAME_COMPONENT& c = frame.components[i];
    if (c.h_sampling > maxH) maxH = c.h_sampling;
    if (c.v_sampling > maxV) maxV = c.v_sampling;
    subsampled = subsampled || c.h_sampling != 1 || c.v_sampling != 1;
  }
  jp->resampling = subsampled ? 1 : 0;
  frame.max_h_sampling = maxH;
  frame.max_v_sampling = maxV;
  const bool eightByEight = jp->non_interleaved_scan == 1;
  frame.mcu_width = eightByEight ? 8 : 8 * maxH;
  frame.mcu_height = eightByEight ? 8 : 8 * maxV;
  const FRAME_GRID grid = mcuGrid(jp->jpeg_width, jp->jpeg_height, frame.mcu_width / 8, frame.mcu_height / 8);
  jp->mcus_per_row = grid.mcus_per_row;
  jp->mcu_rows = grid.mcu_rows;
  frame.mcus_per_row = grid.mcus_per_row;
  frame.mcu_count = grid.mcus_per_row * grid.mcu_rows;
}

// Sampling factors the MCU buffer can hold: each 1..4 and at most 10 blocks
// (only a caller-filled record can name others).
bool frameFitsMcuBuffer(const FRAME_HEADER& frame) {
  int32_t blocks = 0;
  for (int32_t i = 0; i < frame.component_count; ++i) {
    const FRAME_COMPONENT& c = frame.components[i];
    if (c.h_sampling < 1 || c.h_sampling > 4 || c.v_sampling < 1 || c.v_sampling > 4) return false;
    blocks += c.h_sampling * c.v_sampling;
  }
  return blocks <= kMaxBlocksPerMcu;
}

// Pixel input must cover the image: its edges come from the JPEG size, and the
// input routines read only inside it.
bool pixelsCoverImage(const JPEG_PROPERTIES* jp) {
  const int64_t rows = jp->pixel_height < 0 ? -static_cast<int64_t>(jp->pixel_height) : jp->pixel_height;
  return jp->pixel_width >= jp->jpeg_width && rows >= jp->jpeg_height;
}

// State that a read, or a write in another mode, left on the record: its scan is
// never resumed as this write, and its file is not this write's file.
void dropForeignState(JPEG_PROPERTIES* jp, int32_t previousMode, int32_t mode) {
  SCAN_RECORD* scan = jp->current_scan;
  const bool resumable = scan != nullptr && scan->owner == SCAN_OWNER_ENCODER && previousMode == mode;
  if (!resumable) {
    releaseCurrentScan(jp);
    closeStreamFile(&jp->stream);
    jp->non_interleaved_scan = 0;
  }
}

void reportByteCount(CODEC_PROPERTIES* cp, JPEG_PROPERTIES* jp) {
  jp->jpeg_buffer_size = jp->stream.byte_count;
  cp->jpeg_buffer_size = jp->stream.byte_count;
}

}  // namespace

int32_t writeImage(CODEC_PROPERTIES* cp, int32_t mode) {
  JPEG_PROPERTIES* jp = &cp->jpeg_properties;
  BYTE_STREAM* stream = &jp->stream;
  const int32_t previousMode = jp->io_mode;
  jp->io_mode = mode;
  stream->coder_state = stream->workspace->coder_state;
  // A read reuses the storage of the quantisers and code tables a write built.
  if (isReadMode(previousMode)) forgetWriteTables(jp);
  if (cp->use_jpeg_properties == 0) {
    const int32_t status = validateProperties(cp);
    if (status != RMX_STATUS_SUCCESS) return fail(jp, status);
  }
  // The component array holds four entries; nothing beyond them is ever built.
  if (cp->jpeg_channels < 1 || cp->jpeg_channels > kMaxWriteComponents) {
    return fail(jp, RMX_STATUS_INVALID_JPEG_PROPERTIES);
  }
  if (jp->restart_interval < 0 || jp->restart_interval > kMaxRestartInterval) {
    return fail(jp, RMX_STATUS_INVALID_JPEG_PROPERTIES);
  }
  dropForeignState(jp, previousMode, mode);
  const bool fresh = jp->current_scan == nullptr;

  if (createsFile(mode) && stream->file_handle == nullptr) {
    stream->file_handle = openFile(cp->jpeg_file_name, FILE_ACCESS_READ | FILE_ACCESS_WRITE);
    if (stream->file_handle == nullptr) return RMX_STATUS_INVALID_FILE_NAME;
  }

  // Packed Y Cb Y Cr pixels carry chroma for pixel pairs: the frame is always
  // sampled 2x1, 1x1, 1x1, whatever code the caller named, so the input routines
  // never read past the caller's rows. (Raw planes replace the pixels and follow
  // the caller's code.)
  int32_t code = cp->jpeg_subsampling;
  if (fresh && cp->use_jpeg_properties == 0) {
    copyPublicFieldsIn(cp, jp, CALL_DIRECTION_WRITE);
    jp->pixel_line_step = static_cast<int32_t>(pixelLineStep(cp, true));
  }
  if (jp->raw_planes == nullptr && isPackedInput(jp->pixel_color, jp->pixel_subsampling)) {
    jp->jpeg_subsampling = RMX_SUBSAMPLING_422;
    code = RMX_SUBSAMPLING_422;
  }

  installDefaultTables(jp);
  jp->color_conversion = 1;
  if (jp->jpeg_color == RMX_COLOR_RGB || jp->jpeg_color == RMX_COLOR_CMYK || jp->pixel_color == RMX_COLOR_YCBCR ||
      jp->pixel_color == RMX_COLOR_GRAY || jp->pixel_color == RMX_COLOR_OTHER) {
    jp->color_conversion = 0;
  }
  buildFrame(cp, jp, code);

  if (isImageWrite(mode)) {
    if (!frameFitsMcuBuffer(jp->frame)) return fail(jp, RMX_STATUS_INVALID_JPEG_PROPERTIES);
    if (jp->raw_planes == nullptr && !pixelsCoverImage(jp)) return fail(jp, RMX_STATUS_INVALID_JPEG_PROPERTIES);
  }

  if (fresh) {
    const int32_t tables = checkWriteTables(jp);
    if (tables != RMX_STATUS_SUCCESS) return fail(jp, tables);
    stream->byte_count = 0;
    if (cp->pixel_height < 0 && jp->pixel_buffer != nullptr) {
      jp->pixel_buffer += static_cast<ptrdiff_t>(cp->pixel_height + 1) * jp->pixel_line_step;
    }
    stream->pixel_cursor = jp->pixel_buffer;
    const int32_t header = writeJpegHeader(jp);
    if (header != RMX_STATUS_SUCCESS) return fail(jp, header);
    if (isTablesWrite(mode)) {
      reportByteCount(cp, jp);
      return closeStreamFile(stream);
    }
  }
  if (!isImageWrite(mode)) return closeStreamFile(stream);

  const uintptr_t area = reinterpret_cast<uintptr_t>(jp->mcu_block_area);
  jp->mcu_blocks = reinterpret_cast<int16_t*>(jp->mcu_block_area + ((0u - area) & 31u));
  const int32_t result = jp->progressive_scan_count != 0 ? writeProgressiveBody(jp) : writeSequentialBody(jp);
  jp->no_frame_header = 1;
  reportByteCount(cp, jp);
  if (result == RMX_STATUS_INTERRUPT_SUCCESS || result == RMX_STATUS_ROI_SUCCESS) {
    const int64_t right = (static_cast<int64_t>(jp->roi_right) + 1) * 8 * jp->frame.max_h_sampling;
    const int64_t bottom = (static_cast<int64_t>(jp->roi_bottom) + 1) * 8 * jp->frame.max_v_sampling;
    jp->roi_right = static_cast<int32_t>(right < jp->jpeg_width ? right : jp->jpeg_width);
    jp->roi_bottom = static_cast<int32_t>(bottom < jp->jpeg_height ? bottom : jp->jpeg_height);
    return result;
  }
  const int32_t closed = closeStreamFile(stream);
  return closed != RMX_STATUS_SUCCESS ? closed : result;
}
