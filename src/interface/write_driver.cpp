#include "interface/write_driver.h"

#include <cstddef>

#include "codec/byte_stream.h"
#include "codec/file_access.h"
#include "codec/io_mode.h"
#include "codec/scan_record.h"
#include "encoder/input_selection.h"
#include "encoder/scan/coding_tables.h"
#include "encoder/scan/progressive_body.h"
#include "encoder/scan/write_pipeline.h"
#include "encoder/write_frame.h"
#include "interface/call_entry.h"
#include "interface/lifecycle.h"
#include "interface/validate_properties.h"

namespace {

constexpr int32_t kMaxRestartInterval = 65535;

bool isPackedInput(int32_t pixelColor, int32_t pixelSubsampling) {
  return pixelColor == RMX_COLOR_YCBCR && pixelSubsampling == RMX_SUBSAMPLING_422;
}

// The frame's components' quantisation identifiers, unless the caller's tables
// name them.
void assignQuantTables(const CODEC_PROPERTIES* cp, JPEG_PROPERTIES* jp, int32_t code) {
  FRAME_HEADER& frame = jp->frame;
  const int32_t n = cp->jpeg_channels;
  if (jp->use_caller_quant_tables == 0) {
    for (int32_t i = 0; i < n; ++i) {
      int32_t& id = frame.components[i].quant_table_id;
      if (i == 0) {
        id = 0;
      } else if (code == RMX_SUBSAMPLING_NONE) {
        // Every other component on table 1, as on a record just initialised:
        // never the identifiers a frame read or written earlier left.
        id = 1;
      } else if (i <= 2) {
        // Codes 1..4 follow the caller's flag.
        id = cp->color_conversion != 0 ? 1 : 0;
      } else {
        id = 0;
      }
    }
  }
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

// What the write has delivered: for a file, the bytes that reached it.
void reportByteCount(CODEC_PROPERTIES* cp, JPEG_PROPERTIES* jp) {
  jp->jpeg_buffer_size = streamBytesDelivered(&jp->stream);
  cp->jpeg_buffer_size = jp->jpeg_buffer_size;
}

// Every return of rmxWrite goes through here. A write stopped after an MCU keeps
// its scan, stream and file for the same write again; anything else ends the
// write: the file is closed (a failed close is the result of a write that
// succeeded) and its scan dropped.
int32_t endWrite(CODEC_PROPERTIES* cp, int32_t status, const CALL_REQUEST& request) {
  JPEG_PROPERTIES* jp = &cp->jpeg_properties;
  CALL_STATE* state = callState(jp);
  restorePixelOrigin(jp, state);
  if (status == RMX_STATUS_INTERRUPT_SUCCESS) {
    const int32_t kept = keepCall(state, CALL_STATE_WRITE_STOPPED, cp, request);
    if (kept == RMX_STATUS_SUCCESS) return status;
    status = kept;
  }
  forgetCall(state);
  releaseCurrentScan(jp);
  const int32_t closed = closeStreamFile(&jp->stream);
  return status == RMX_STATUS_SUCCESS ? closed : status;
}

}  // namespace

int32_t writeImage(CODEC_PROPERTIES* cp, int32_t mode) {
  JPEG_PROPERTIES* jp = &cp->jpeg_properties;
  BYTE_STREAM* stream = &jp->stream;
  CALL_STATE* state = callState(jp);
  jp->io_mode = mode;
  stream->coder_state = stream->workspace->coder_state;
  state->pixel_origin = jp->pixel_buffer;
  const CALL_REQUEST request = describeRequest(cp, mode);
  const bool own = cp->use_jpeg_properties == 0;
  // The input routine a new image write chooses; a stopped write goes on with its scan's.
  MCU_INPUT_ROUTINE input = nullptr;

  // The request alone.
  int32_t status = RMX_STATUS_SUCCESS;
  if (own) {
    status = validateProperties(cp);
  } else if (!innerPixelsUsable(cp, true)) {
    status = RMX_STATUS_INVALID_JPEG_PROPERTIES;
  }
  // The component array holds four entries; nothing beyond them is ever built.
  if (status == RMX_STATUS_SUCCESS && (cp->jpeg_channels < 1 || cp->jpeg_channels > kMaxWriteComponents)) {
    status = RMX_STATUS_INVALID_JPEG_PROPERTIES;
  }
  if (status == RMX_STATUS_SUCCESS && (jp->restart_interval < 0 || jp->restart_interval > kMaxRestartInterval)) {
    status = RMX_STATUS_INVALID_JPEG_PROPERTIES;
  }
  // A caller-kept record names the JPEG size twice: the frame header takes the
  // public fields, the MCU grid and the input the inner ones. An image whose
  // scan would not fit its frame is refused before any byte.
  if (status == RMX_STATUS_SUCCESS && !own && isImageWrite(mode) &&
      (jp->jpeg_width != cp->jpeg_width || jp->jpeg_height != cp->jpeg_height)) {
    status = RMX_STATUS_INVALID_JPEG_PROPERTIES;
  }
  if (status != RMX_STATUS_SUCCESS) return endWrite(cp, status, request);

  // The one place where this write decides between going on and starting
  // afresh. A stopped write goes on only with its description unchanged; a
  // changed one would put other frames' MCUs into its stream.
  const bool stopped = state->kind == CALL_STATE_WRITE_STOPPED && state->request.mode == mode;
  const bool resume = stopped && state->request == request && sameJpeg(state, cp, request);
  if (stopped && !resume) return endWrite(cp, RMX_STATUS_INVALID_JPEG_PROPERTIES, request);
  if (!resume) {
    dropEarlierCalls(jp, state, mode);
    if (own) {
      copyPublicFieldsIn(cp, jp, CALL_DIRECTION_WRITE);
      jp->pixel_line_step = static_cast<int32_t>(pixelLineStep(cp, true));
    }
  }
  movePixelOriginToFirstRow(cp, state);

  if (!resume) {
    // Every frame and table field the write uses, from the request; every check
    // that can refuse it, before the target file is created.
    // Packed Y Cb Y Cr pixels carry chroma for pixel pairs: the frame is always
    // sampled 2x1, 1x1, 1x1, whatever code the caller named, so the input
    // routines never read past the caller's rows. (Raw planes replace the pixels
    // and follow the caller's code.)
    int32_t code = cp->jpeg_subsampling;
    if (jp->raw_planes == nullptr && isPackedInput(jp->pixel_color, jp->pixel_subsampling)) {
      jp->jpeg_subsampling = RMX_SUBSAMPLING_422;
      code = RMX_SUBSAMPLING_422;
    }
    installDefaultTables(jp);
    setUpWriteFrame(jp, cp->jpeg_channels, cp->jpeg_width, cp->jpeg_height, code);
    assignQuantTables(cp, jp, code);
    if (isImageWrite(mode)) {
      if (!frameFitsMcuBuffer(jp->frame)) return endWrite(cp, RMX_STATUS_INVALID_JPEG_PROPERTIES, request);
      if (jp->raw_planes == nullptr && !pixelsCoverImage(jp)) {
        return endWrite(cp, RMX_STATUS_INVALID_JPEG_PROPERTIES, request);
      }
      if (jp->progressive_scan_count != 0 && !progressiveScriptExists(jp)) {
        return endWrite(cp, RMX_STATUS_INVALID_JPEG_PROPERTIES, request);
      }
      status = selectMcuInputRoutine(jp, &input);
      if (status != RMX_STATUS_SUCCESS) return endWrite(cp, status, request);
    }
    status = checkWriteTables(jp);
    if (status != RMX_STATUS_SUCCESS) return endWrite(cp, status, request);

    if (isFileMode(mode)) {
      stream->file_handle = openFile(cp->jpeg_file_name, FILE_ACCESS_READ | FILE_ACCESS_WRITE);
      if (stream->file_handle == nullptr) return endWrite(cp, RMX_STATUS_INVALID_FILE_NAME, request);
    }
    stream->byte_count = 0;
    stream->pixel_cursor = jp->pixel_buffer;
    status = writeJpegHeader(jp);
    // Its quantisers serve later abbreviated writes until a read.
    if (status == RMX_STATUS_SUCCESS && !isAbbreviatedWrite(mode)) state->tables |= CALL_TABLES_FROM_WRITE;
    if (status != RMX_STATUS_SUCCESS || isTablesWrite(mode)) {
      // What the stream holds, also when the header failed part-way.
      reportByteCount(cp, jp);
      return endWrite(cp, status, request);
    }
  }
  if (!isImageWrite(mode)) return endWrite(cp, RMX_STATUS_SUCCESS, request);

  const uintptr_t area = reinterpret_cast<uintptr_t>(jp->mcu_block_area);
  jp->mcu_blocks = reinterpret_cast<int16_t*>(jp->mcu_block_area + ((0u - area) & 31u));
  const int32_t result =
      jp->progressive_scan_count != 0 ? writeProgressiveBody(jp, input) : writeSequentialBody(jp, input);
  jp->no_frame_header = 1;
  reportByteCount(cp, jp);
  if (result == RMX_STATUS_INTERRUPT_SUCCESS) reportStoppedMcuInPixels(jp);
  return endWrite(cp, result, request);
}
