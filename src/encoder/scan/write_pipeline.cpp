/*
 * Writes a sequential JPEG in two steps: writeJpegHeader starts the stream and puts out what
 * precedes the frame, and writeSequentialBody adds the frame and scan headers, the coded MCUs and
 * the end marker. Both append to the stream held in the JPEG_PROPERTIES record, so the header must
 * come first. The first status other than success ends a call. current_scan links one body call to
 * the next: null means that a scan has yet to begin, anything else is a stopped scan to go on
 * with.
 */
#include "encoder/scan/write_pipeline.h"

#include "codec/byte_stream.h"
#include "codec/io_mode.h"
#include "codec/scan_record.h"
#include "encoder/scan/app_segment_writers.h"
#include "encoder/scan/coding_tables.h"
#include "encoder/scan/mcu_walk.h"
#include "encoder/scan/scan_plan.h"
#include "encoder/scan/segment_writers.h"
#include "platform/platform_heap.h"
#include "primitives/huffman_encoder_state.h"
#include "primitives/primitive_status.h"
#include "rmx_version.h"

// The version in brackets is the project's, as the version record shows it.
const char kIdentificationText[] = "Orvan(R) JPEG Library, version " RMX_INTERNAL_VERSION_TEXT;
const int32_t kIdentificationTextSize = static_cast<int32_t>(sizeof kIdentificationText);

namespace {

constexpr size_t kRecordAlignment = 16;
// Adobe colour transforms (APP14): none, or YCCK.
constexpr uint8_t kAdobeTransformNone = 0;
constexpr uint8_t kAdobeTransformYcck = 2;

// Modes 8 to 11 write the tables; 12 and 13 rely on tables known from before.
bool writesTables(int32_t mode) { return isWriteMode(mode) && !isAbbreviatedWrite(mode); }

// A decoder cannot tell RGB from YCbCr, or CMYK from YCCK, by the component count, so RGB, CMYK
// and YCCK data get an APP14 with its transform byte. Other colours, grey among them, fall to the
// JFIF segment.
int32_t writeApplicationSegment(JPEG_PROPERTIES* p) {
  BYTE_STREAM* stream = &p->stream;
  switch (p->jpeg_color) {
    case RMX_COLOR_RGB:
    case RMX_COLOR_CMYK:
      return writeAdobeApp14(p->adobe_version, kAdobeTransformNone, p->adobe_flags0, p->adobe_flags1, stream);
    case RMX_COLOR_YCCK:
      return writeAdobeApp14(p->adobe_version, kAdobeTransformYcck, p->adobe_flags0, p->adobe_flags1, stream);
    default:
      return writeJfifApp0(p->jfif_version, p->jfif_density_units, p->jfif_x_density, p->jfif_y_density,
                           nullptr, 0, 0, stream);
  }
}

int32_t writeTablesHeader(JPEG_PROPERTIES* p) {
  int32_t status = writeApplicationSegment(p);
  if (status != RMX_STATUS_SUCCESS) return status;
  if (p->jpeg_comment != nullptr) {
    status = writeComment(reinterpret_cast<const uint8_t*>(p->jpeg_comment), p->jpeg_comment_size, &p->stream);
  } else {
    status = writeComment(reinterpret_cast<const uint8_t*>(kIdentificationText), kIdentificationTextSize,
                          &p->stream);
  }
  if (status != RMX_STATUS_SUCCESS) return status;
  status = emitCodingTables(p);
  if (status != RMX_STATUS_SUCCESS) return status;
  // A tables-only stream ends here, so no body call belongs after it.
  if (isTablesWrite(p->io_mode)) return writeEoi(&p->stream);
  return RMX_STATUS_SUCCESS;
}

// The scan over every frame component, resume position and predictors zero.
SCAN_RECORD* newSequentialScan(const JPEG_PROPERTIES* p) {
  auto* scan = static_cast<SCAN_RECORD*>(platformAlignedAlloc(sizeof(SCAN_RECORD), kRecordAlignment));
  if (scan == nullptr) return nullptr;
  *scan = SCAN_RECORD{};
  const int32_t n = p->frame.component_count;
  scan->scan_component_count = n;
  scan->spectral_end = 63;
  // At least one entry, so that a frame without components does not ask for a block of zero bytes,
  // whose null result could pass for lack of memory.
  const int32_t entries = n > 0 ? n : 1;
  scan->scan_components = static_cast<SCAN_COMPONENT*>(
      platformAlignedAlloc(static_cast<size_t>(entries) * sizeof(SCAN_COMPONENT), kRecordAlignment));
  if (scan->scan_components == nullptr) {
    platformAlignedFree(scan);
    return nullptr;
  }
  for (int32_t i = 0; i < n; ++i) {
    SCAN_COMPONENT& c = scan->scan_components[i];
    c = SCAN_COMPONENT{};
    c.frame_component_index = i;
    c.h_sampling = p->frame.components[i].h_sampling;
    c.v_sampling = p->frame.components[i].v_sampling;
  }
  return scan;
}

// Clearing current_scan keeps the next body call from resuming a released record. The scan passed
// in need not have been stored there.
void releaseScan(JPEG_PROPERTIES* p, SCAN_RECORD* scan) {
  releaseScanRecord(scan);
  p->current_scan = nullptr;
}

// The frame and scan headers, then the scan's plan.
int32_t beginSequentialScan(JPEG_PROPERTIES* p, SCAN_RECORD* scan, MCU_INPUT_ROUTINE input) {
  BYTE_STREAM* stream = &p->stream;
  int32_t status = writeSof0(&p->frame, stream);
  // An interval of 0 means no restart markers, which is also the state without a DRI segment, so
  // none is written.
  if (status == RMX_STATUS_SUCCESS && p->restart_interval != 0) status = writeDri(p->restart_interval, stream);
  if (status == RMX_STATUS_SUCCESS) status = writeSos(p->dc_table_selectors, p->ac_table_selectors, scan, stream);
  if (status == RMX_STATUS_SUCCESS) status = streamFlushOutput(stream);
  if (status != RMX_STATUS_SUCCESS) return status;
  return planSequentialScan(p, scan, input);
}

}  // namespace

int32_t writeJpegHeader(JPEG_PROPERTIES* p) {
  BYTE_STREAM* stream = &p->stream;
  // coder_state must already point to the encoder state here, since it is used before
  // streamInitOutput sets the stream up.
  const int32_t reset = publicStatusOf(resetHuffEncoderState(static_cast<HUFF_ENCODER_STATE*>(stream->coder_state)),
                                       PRIMITIVE_WORK::BIT_STATE);
  if (reset != RMX_STATUS_SUCCESS) return reset;
  streamInitOutput(p->jpeg_buffer, p->jpeg_buffer_size, stream);
  int32_t status = writeSoi(stream);
  if (status == RMX_STATUS_SUCCESS) {
    if (writesTables(p->io_mode)) {
      status = writeTablesHeader(p);
    } else if (isAbbreviatedWrite(p->io_mode)) {
      status = prepareAbbreviatedTables(p);
    }
  }
  if (status != RMX_STATUS_SUCCESS) return status;
  return streamFlushOutput(stream);
}

int32_t writeSequentialBody(JPEG_PROPERTIES* p, MCU_INPUT_ROUTINE input) {
  SCAN_RECORD* scan = p->current_scan;
  // For a stopped scan the headers are already out, so this block is skipped and `input` goes
  // unused.
  if (scan == nullptr) {
    scan = newSequentialScan(p);
    if (scan == nullptr) return RMX_STATUS_MEMORY_ERROR;
    const int32_t status = beginSequentialScan(p, scan, input);
    if (status != RMX_STATUS_SUCCESS) {
      releaseScan(p, scan);
      return status;
    }
  }
  const int32_t result = encodeSequentialScan(p, scan, &p->stream);
  if (result == RMX_STATUS_INTERRUPT_SUCCESS) {
    // Cleared so that the stop request does not carry over to the resuming call.
    p->interrupt_after_mcu = 0;
    p->current_scan = scan;
    return result;
  }
  // Done before the result is checked, so success and failure alike leave no scan behind; EOI
  // follows only a completed scan.
  releaseScan(p, scan);
  if (result != RMX_STATUS_SUCCESS) return result;
  const int32_t status = writeEoi(&p->stream);
  if (status != RMX_STATUS_SUCCESS) return status;
  return streamFlushOutput(&p->stream);
}
