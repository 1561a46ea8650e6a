#include "decoder/scan/marker_loop.h"

#include <cstring>

#include "codec/byte_stream.h"
#include "codec/decode_facts.h"
#include "codec/io_mode.h"
#include "codec/marker_reader.h"
#include "codec/markers.h"
#include "codec/scan_record.h"
#include "decoder/scan/app_segment_readers.h"
#include "decoder/scan/mcu_walk.h"
#include "decoder/output_selection.h"
#include "decoder/scan/progressive_source.h"
#include "decoder/scan/read_plan.h"
#include "decoder/scan/resume_table.h"
#include "decoder/scan/segment_readers.h"
#include "decoder/ycc_in_place.h"
#include "platform/platform_heap.h"

namespace {

// Components of a one-component-scan image whose arrival is tracked.
constexpr int32_t kMaxTrackedComponents = 30;

// What the loop does after a scan decoder returned.
enum class SCAN_OUTCOME { Continue, Return };

// Runs `current_scan` as `plan` says (the call's plan for a kept scan, kAfresh
// for one whose header this call read) and settles its record by the result
// (which goes to *result).
SCAN_OUTCOME runCurrentScan(JPEG_PROPERTIES* p, const READ_PLAN& plan, bool* convertedWholeImage,
                           int32_t* result) {
  BYTE_STREAM* stream = &p->stream;
  SCAN_RECORD* scan = p->current_scan;
  // The frame as this read of the scan outputs it: the MCU follows the scan's
  // layout and the flags this call's pixels. Pixels no output serves end the
  // read before anything is decoded; the sink chooses the routines.
  const int32_t described = describeFrame(p);
  if (described != 0) {
    *result = described;
    return SCAN_OUTCOME::Return;
  }
  const int32_t status = decodeScan(stream, scan, p, plan);
  const int32_t componentCount = scan->scan_component_count;

  if (status == RMX_STATUS_INTERRUPT_SUCCESS || status == RMX_STATUS_ROI_SUCCESS) {
    if (status == RMX_STATUS_ROI_SUCCESS && p->non_interleaved_scan == 1) {
      // The last component of a region read of a one-component-scan image has arrived.
      if (p->color_conversion != 0) {
        convertImageYccToRgbInPlace(p);
        *convertedWholeImage = true;
      }
      releaseCurrentScan(p);
      return SCAN_OUTCOME::Continue;
    }
    p->interrupt_after_mcu = 0;
    *result = status;
    return SCAN_OUTCOME::Return;
  }
  if (p->progressive_scan_count == 0) stream->scan_component_index += componentCount;
  if (status == RMX_STATUS_SUCCESS) {
    releaseCurrentScan(p);
    return SCAN_OUTCOME::Continue;
  }
  *result = status;  // the failed scan stays in current_scan
  return SCAN_OUTCOME::Return;
}

// Scan header (SOS) of a new scan: read it, settle the counters and run the scan.
SCAN_OUTCOME startScan(JPEG_PROPERTIES* p, bool* convertedWholeImage, int32_t* result) {
  BYTE_STREAM* stream = &p->stream;
  auto* scan = static_cast<SCAN_RECORD*>(platformAlignedAlloc(sizeof(SCAN_RECORD), 16));
  if (scan == nullptr) {
    *result = RMX_STATUS_MEMORY_ERROR;
    return SCAN_OUTCOME::Return;
  }
  std::memset(scan, 0, sizeof(SCAN_RECORD));

  int32_t status = beginDecodeScan(stream, scan, p);
  if (status != 0) {
    releaseScanRecord(scan);
    *result = status;
    return SCAN_OUTCOME::Return;
  }
  if (stopsBeforeImage(p->io_mode)) {
    // Stop with the count at the scan's marker, so that a following image read
    // (or the repositioning of rmxRead) starts there.
    streamCountBack(stream, stream->workspace->scan_header_size);
    releaseScanRecord(scan);
    *result = 0;
    return SCAN_OUTCOME::Return;
  }
  scan->restart_state = p->restart_interval;
  // Rows recorded for region reads belong to the scan they were recorded in.
  resetRoiResumeTable(p);
  // Classified before the one-component flag is set: the scans of a progressive
  // image are never the channel-by-channel scans of a sequential one.
  const bool sequential = scan->spectral_start == 0 && scan->spectral_end == 63 &&
                          scan->approx_high == 0 && scan->approx_low == 0 &&
                          p->progressive_scan_count == 0;
  p->non_interleaved_scan =
      (sequential && scan->scan_component_count < p->frame.component_count) ? 1 : 0;
  if (!sequential) {
    status = beginProgressiveScan(p, scan);
    if (status != 0) {
      releaseScanRecord(scan);
      *result = status;
      return SCAN_OUTCOME::Return;
    }
  }
  if (p->non_interleaved_scan == 1) {
    // T.81 B.2.3: each component in exactly one scan of a sequential image.
    uint32_t& scanned = decodeFacts(p)->components_scanned;
    for (int32_t j = 0; j < scan->scan_component_count; ++j) {
      const int32_t index = scan->scan_components[j].frame_component_index;
      if (index >= kMaxTrackedComponents) continue;
      if ((scanned >> index) & 1) {
        releaseScanRecord(scan);
        *result = RMX_STATUS_DATA_ERROR;
        return SCAN_OUTCOME::Return;
      }
      scanned |= 1u << index;
    }
  }
  if (p->non_interleaved_scan == 1) p->ac_complete_components += scan->scan_component_count;
  p->current_scan = scan;
  return runCurrentScan(p, {READ_PLAN_KIND::kAfresh}, convertedWholeImage, result);
}

int32_t readRestartInterval(BYTE_STREAM* stream, JPEG_PROPERTIES* p) {
  // DRI, T.81 B.2.4.4: the segment is taken as its 2-byte interval whatever
  // greater length it declares.
  int32_t payload = 0;
  int32_t interval = 0;
  int32_t status = readSegmentLength(stream, &payload);
  if (status != 0) return status;
  status = streamGetWord(stream, &interval);
  if (status != 0) return status;
  p->restart_interval = interval;
  return 0;
}

// End of image (EOI).
int32_t endOfImage(JPEG_PROPERTIES* p, bool convertedWholeImage) {
  if (isTablesRead(p->io_mode)) {
    // A stream of tables alone (T.81 B.5) ends here: what it is for is its tables.
    const int32_t tables = p->quant_tables_defined + p->dc_huffman_tables_defined + p->ac_huffman_tables_defined;
    return tables > 0 ? 0 : RMX_STATUS_DATA_ERROR;
  }
  if (isParamsRead(p->io_mode)) {
    // The image must have been described: its frame header was read.
    return p->no_frame_header == 0 ? 0 : RMX_STATUS_DATA_ERROR;
  }
  const int32_t n = p->frame.component_count;
  if (p->non_interleaved_scan != 0 && p->progressive_scan_count == 0 && n < kMaxTrackedComponents &&
      decodeFacts(p)->components_scanned != (1u << n) - 1) {
    return RMX_STATUS_DATA_ERROR;  // a component no scan brought
  }
  if (p->non_interleaved_scan != 0 && p->color_conversion != 0 && p->progressive_scan_count == 0 &&
      !convertedWholeImage) {
    // Each one-component scan stored only its own channel; convert once all arrived.
    convertImageYccToRgbInPlace(p);
  }
  // A progressive image whose scans never completed it still shows what they gave.
  if (p->progressive_scan_count != 0) return outputIncompleteProgressiveImage(p, readScale(p->io_mode));
  return 0;
}

// Reads markers up to EOI, or to the stop point of a parameters or tables read,
// or until a scan returns 1 or 2, running each scan from its header.
// `convertedWholeImage`: a region read of a one-component-scan image converted
// the image's colours already. Returns 0, 1, 2 or a negative status.
int32_t runMarkerLoop(JPEG_PROPERTIES* p, bool convertedWholeImage) {
  BYTE_STREAM* stream = &p->stream;
  int32_t result = 0;
  for (;;) {
    int32_t code = 0;
    int32_t status = readNextMarker(stream, &code);
    if (status != 0) return status;
    switch (code) {
      case MARKER_SOF0:  // baseline
      case MARKER_SOF1:  // extended sequential
      case MARKER_SOF2:  // progressive
        if (isTablesRead(p->io_mode)) {
          streamCountBack(stream, 2);  // leave the count at the frame marker
          return 0;
        }
        // One frame per image (T.81 B.2.1): a frame header after the first
        // progressive scan would change the geometry under the coefficient buffer.
        if (p->progressive_scan_count != 0) return RMX_STATUS_MULTIPLY_FRAME;
        status = parseSof(stream, p);
        if (status != 0) return status;
        p->no_frame_header = 0;
        if (p->frame.component_count < 1 || p->frame.component_count > 255) return RMX_STATUS_ERROR_COMP;
        p->jpeg_channels = p->frame.component_count;
        p->jpeg_width = p->frame.frame_width;
        p->jpeg_height = p->frame.frame_height;
        // Described once at its header. Reads that stop before the image data
        // output no pixels, so pixels no output serves do not end them: they
        // still report the image's description.
        status = describeFrame(p);
        if (stopsBeforeImage(p->io_mode)) status = 0;
        break;
      case MARKER_SOF3:  // lossless
      case MARKER_SOF5: case MARKER_SOF6: case MARKER_SOF7:  // hierarchical
      case MARKER_JPG:  // reserved
      case MARKER_SOF9: case MARKER_SOF10: case MARKER_SOF11:  // arithmetic-coded
      case MARKER_SOF13: case MARKER_SOF14: case MARKER_SOF15:  // hierarchical arithmetic-coded
        return RMX_STATUS_UNSUPPORTED_FRAME;
      case MARKER_DHT:
        status = parseDht(stream, p);
        break;
      case MARKER_RST0 + 0: case MARKER_RST0 + 1: case MARKER_RST0 + 2: case MARKER_RST0 + 3:
      case MARKER_RST0 + 4: case MARKER_RST0 + 5: case MARKER_RST0 + 6: case MARKER_RST7:
        break;  // a restart marker between segments carries nothing
      case MARKER_SOI:
        forgetEarlierImage(p);
        break;
      case MARKER_EOI:
        return endOfImage(p, convertedWholeImage);
      case MARKER_SOS:
        if (startScan(p, &convertedWholeImage, &result) == SCAN_OUTCOME::Return) return result;
        break;
      case MARKER_DQT:
        status = parseDqt(stream, p);
        break;
      case MARKER_DRI:
        status = readRestartInterval(stream, p);
        break;
      case MARKER_APP0:
        // An abbreviated file read passes APP0 over unread (a thumbnail's bytes
        // may look like markers); an abbreviated memory read reads it.
        status = isAbbreviatedRead(p->io_mode) && isFileMode(p->io_mode) ? skipSegment(stream) : parseApp0(stream, p);
        break;
      case MARKER_APP14:
        status = parseApp14(&p->adobe_found, &p->adobe_version, &p->adobe_flags0, &p->adobe_flags1,
                            &p->adobe_transform, stream);
        break;
      case MARKER_COM:
        status = p->no_frame_header != 0 ? parseComment(stream, p->jpeg_comment, &p->jpeg_comment_size)
                                         : skipSegment(stream);
        break;
      default:
        // DAC, DNL, DHP, EXP, APP1..APP13, APP15, JPG0..JPG13 and reserved codes.
        status = skipSegment(stream);
        break;
    }
    if (status != 0) return status;
  }
}

}  // namespace

void forgetEarlierImage(JPEG_PROPERTIES* p) {
  // The image's size and component count stay as they are until a frame header
  // replaces them: a read that meets none (a stream of tables alone) hands back
  // the description the caller gave.
  p->no_frame_header = 1;
  p->non_interleaved_scan = 0;
  p->restart_interval = 0;
  p->progressive_scan_count = 0;
  p->dc_complete_components = 0;
  p->ac_complete_components = 0;
  decodeFacts(p)->components_scanned = 0;
  p->jfif_found = 0;
  p->adobe_found = 0;
  p->adobe_transform = 0;
  p->jpeg_thumbnail_width = 0;
  p->jpeg_thumbnail_height = 0;
}

int32_t decodeJpeg(JPEG_PROPERTIES* p, const READ_PLAN& plan) {
  BYTE_STREAM* stream = &p->stream;
  const bool keptScan = continuesKeptScan(plan);
  if (!keptScan) streamResetInput(stream);
  if (p->progressive_scan_count == 0) {
    // The counters are a progressive image's; a resumed sequential read keeps
    // the set of components its scans brought.
    if (!keptScan) decodeFacts(p)->components_scanned = 0;
    p->dc_complete_components = 0;
    p->ac_complete_components = 0;
  }
  bool convertedWholeImage = false;
  int32_t result = 0;
  if (keptScan) {
    // The kept scan goes on at once, without reading a marker.
    if (p->non_interleaved_scan == 1 && p->progressive_scan_count == 0) {
      p->ac_complete_components += p->current_scan->scan_component_count;
    }
    if (runCurrentScan(p, plan, &convertedWholeImage, &result) == SCAN_OUTCOME::Return) return result;
  }
  return runMarkerLoop(p, convertedWholeImage);
}
