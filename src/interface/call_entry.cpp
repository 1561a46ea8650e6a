/*
 * Guards the entry to a read or write, turns the call's arguments into a comparable request, and
 * keeps that request so that a later call can be matched against it. describeRequest builds the
 * request, workOutSourcePrint completes it for a memory read, sameJpeg compares its source with
 * the kept one, and keepCall stores it. The shared state is the CALL_STATE behind the coder
 * workspace, which owns its copy of the file name. The pixel buffer move and its restore form a
 * pair around the work, linked by pixel_origin.
 */
#include "interface/call_entry.h"

#include <cstddef>
#include <cstring>

#include "codec/io_mode.h"
#include "interface/source_print.h"
#include "platform/platform_heap.h"

namespace {

constexpr size_t kNameAlignment = 16;

// Taken in 64 bits so that the most negative 32-bit step can be negated without overflow.
int64_t magnitude(int64_t value) { return value < 0 ? -value : value; }

// A read's memory source, whose bytes the decoder keeps positions and tables of.
bool readsMemory(int32_t mode) { return isReadMode(mode) && !isFileMode(mode); }

}  // namespace

// The workspace pointer is not tested here, so a caller must know it is set, as it is once
// checkCallEntry has returned 0.
CALL_STATE* callState(JPEG_PROPERTIES* p) {
  // The coder workspace is the first member of the block rmxInit allocates.
  return &reinterpret_cast<RECORD_WORKSPACE*>(p->stream.workspace)->call;
}

// Unlike forgetCall, this also clears the tables bits and pixel_origin.
void clearCallState(CALL_STATE* state) {
  platformAlignedFree(state->file_name);
  *state = CALL_STATE{};
}

int32_t checkCallEntry(const CODEC_PROPERTIES* properties, int32_t mode, CALL_DIRECTION direction) {
  if (properties == nullptr) return RMX_STATUS_INVALID_JPEG_PROPERTIES;
  const CODER_WORKSPACE* workspace = properties->jpeg_properties.stream.workspace;
  if (workspace == nullptr || workspace->coder_state == nullptr) return RMX_STATUS_INVALID_JPEG_PROPERTIES;
  // Only the opposite direction is refused, so a mode that is neither a read nor a write passes
  // through.
  const bool wrongDirection = direction == CALL_DIRECTION_READ ? isWriteMode(mode) : isReadMode(mode);
  if (wrongDirection) return RMX_STATUS_INVALID_JPEG_PROPERTIES;
  return RMX_STATUS_SUCCESS;
}

// Calls that move no pixels, or that use raw planes, pass without any look at the buffer.
bool innerPixelsUsable(const CODEC_PROPERTIES* cp, bool writing) {
  const JPEG_PROPERTIES* p = &cp->jpeg_properties;
  if (!isPixelMode(p->io_mode) || p->raw_planes != nullptr) return true;
  if (p->pixel_buffer == nullptr) return false;
  const int64_t step = p->pixel_line_step;
  // The driver moves a bottom-up buffer by the public height, the pixel routines
  // clip by the inner one: the step must agree with both.
  const int32_t heights[2] = {p->pixel_height, cp->pixel_height};
  // A height of 0 accepts either sign of step; otherwise a step of the opposite sign would walk
  // out of the buffer.
  for (const int32_t height : heights) {
    if ((height < 0 && step > 0) || (height > 0 && step < 0)) return false;
  }
  // Packed Y Cb Y Cr pixels written take two bytes a pixel.
  const bool packed = writing && p->pixel_subsampling == RMX_SUBSAMPLING_422;
  // The product is formed in 64 bits so that a large width cannot wrap and pass. A width of 100
  // with 3 channels needs a step of at least 300 either way, or 200 when packed.
  const int64_t rowBytes = static_cast<int64_t>(p->pixel_width) * (packed ? 2 : p->pixel_channels);
  return rowBytes <= magnitude(step);
}

// Names and buffers are copied as pointers and stay the caller's. The line step is not set here,
// although rows are addressed through it.
void copyPublicFieldsIn(const CODEC_PROPERTIES* cp, JPEG_PROPERTIES* jp, CALL_DIRECTION direction) {
  jp->pixel_buffer = cp->pixel_buffer;
  jp->pixel_width = cp->pixel_width;
  jp->pixel_height = cp->pixel_height;
  jp->pixel_row_pad = cp->pixel_row_pad;
  jp->pixel_channels = cp->pixel_channels;
  jp->pixel_color = cp->pixel_color;
  jp->pixel_subsampling = cp->pixel_subsampling;
  jp->jpeg_file_name = cp->jpeg_file_name;
  jp->jpeg_buffer = cp->jpeg_buffer;
  jp->jpeg_buffer_size = cp->jpeg_buffer_size;
  jp->jpeg_color = cp->jpeg_color;
  jp->color_conversion = cp->color_conversion;
  jp->resampling = cp->resampling;
  jp->jpeg_quality = cp->jpeg_quality;
  if (direction == CALL_DIRECTION_WRITE) {
    jp->jpeg_width = cp->jpeg_width;
    jp->jpeg_height = cp->jpeg_height;
    jp->jpeg_channels = cp->jpeg_channels;
    jp->jpeg_subsampling = cp->jpeg_subsampling;
  }
}

CALL_REQUEST describeRequest(const CODEC_PROPERTIES* cp, int32_t mode) {
  const JPEG_PROPERTIES* jp = &cp->jpeg_properties;
  const bool own = cp->use_jpeg_properties == 0;
  const bool writing = isWriteMode(mode);
  // Zeroed first, because requests are compared field by field: whatever does not apply to the
  // mode must be equal in both.
  CALL_REQUEST r{};
  r.mode = mode;
  if (!isFileMode(mode)) {
    r.jpeg_buffer = own ? cp->jpeg_buffer : jp->jpeg_buffer;
    // A write hands its byte count back in the size.
    r.jpeg_buffer_size = writing ? 0 : (own ? cp->jpeg_buffer_size : jp->jpeg_buffer_size);
  }
  r.pixel_buffer = own ? cp->pixel_buffer : jp->pixel_buffer;
  r.pixel_width = own ? cp->pixel_width : jp->pixel_width;
  r.pixel_height = own ? cp->pixel_height : jp->pixel_height;
  // The row layout: the pad, or the line step of a caller-maintained record.
  r.pixel_row_pad = own ? cp->pixel_row_pad : jp->pixel_line_step;
  r.pixel_channels = own ? cp->pixel_channels : jp->pixel_channels;
  r.pixel_color = own ? cp->pixel_color : jp->pixel_color;
  r.pixel_subsampling = own ? cp->pixel_subsampling : jp->pixel_subsampling;
  r.jpeg_channels = own ? cp->jpeg_channels : jp->jpeg_channels;
  r.jpeg_color = own ? cp->jpeg_color : jp->jpeg_color;
  r.color_conversion = own ? cp->color_conversion : jp->color_conversion;
  // This and the other fields read from jp alone are taken from the inner record even when the
  // public fields describe the call.
  r.smooth_upsampling = jp->smooth_upsampling;
  r.raw_planes = jp->raw_planes;
  if (writing) {
    r.jpeg_width = own ? cp->jpeg_width : jp->jpeg_width;
    r.jpeg_height = own ? cp->jpeg_height : jp->jpeg_height;
    r.jpeg_subsampling = own ? cp->jpeg_subsampling : jp->jpeg_subsampling;
    r.jpeg_quality = own ? cp->jpeg_quality : jp->jpeg_quality;
    r.restart_interval = jp->restart_interval;
    // Reduced to 0 or 1, so scan counts of 4 and 10 describe the same request.
    r.progressive = jp->progressive_scan_count != 0 ? 1 : 0;
  } else {
    r.region[0] = jp->roi_left;
    r.region[1] = jp->roi_top;
    r.region[2] = jp->roi_right;
    r.region[3] = jp->roi_bottom;
  }
  return r;
}

void workOutSourcePrint(CALL_REQUEST* request) {
  // A print already present is kept, so the source bytes are not read again when keepCall passes a
  // completed request.
  if (!readsMemory(request->mode) || request->source_print != 0) return;
  const uint64_t print = memorySourcePrint(request->jpeg_buffer, request->jpeg_buffer_size);
  request->source_print = print != 0 ? print : 1;  // 0 means not worked out
}

bool sameJpeg(const CALL_STATE* state, const CODEC_PROPERTIES* cp, const CALL_REQUEST& request) {
  const CALL_REQUEST& kept = state->request;
  if (isFileMode(kept.mode) != isFileMode(request.mode)) return false;
  if (!isFileMode(request.mode)) {
    return kept.jpeg_buffer == request.jpeg_buffer && kept.jpeg_buffer_size == request.jpeg_buffer_size &&
           kept.source_print == request.source_print;
  }
  // The public name is the one a file mode opens.
  return state->file_name != nullptr && cp->jpeg_file_name != nullptr &&
         std::strcmp(state->file_name, cp->jpeg_file_name) == 0;
}

// The request must not be the state's own, since forgetCall clears that one before the copy is
// made.
int32_t keepCall(CALL_STATE* state, int32_t kind, const CODEC_PROPERTIES* cp, const CALL_REQUEST& request) {
  const char* name = isFileMode(request.mode) ? cp->jpeg_file_name : nullptr;
  // A call that goes on keeps the copy it has (one a call, not one an MCU).
  const bool sameName = name != nullptr && state->file_name != nullptr && std::strcmp(name, state->file_name) == 0;
  char* copy = sameName ? state->file_name : nullptr;
  // Detached so that forgetCall does not free the name about to be reused.
  if (sameName) state->file_name = nullptr;
  forgetCall(state);
  if (name != nullptr && copy == nullptr) {
    const size_t length = std::strlen(name);
    copy = static_cast<char*>(platformAlignedAlloc(length + 1, kNameAlignment));
    if (copy == nullptr) return RMX_STATUS_MEMORY_ERROR;
    std::memcpy(copy, name, length + 1);
  }
  // Kind and request are set only after the name is secured, so a failed allocation leaves nothing
  // to continue. The reported region is zero at this point; a caller that needs it must fill it in
  // afterwards.
  state->file_name = copy;
  state->kind = kind;
  state->request = request;
  workOutSourcePrint(&state->request);
  return RMX_STATUS_SUCCESS;
}

// pixel_origin is left alone, so the buffer can still be restored after the call is forgotten.
void forgetCall(CALL_STATE* state) {
  platformAlignedFree(state->file_name);
  state->file_name = nullptr;
  state->kind = CALL_STATE_NONE;
  state->request = CALL_REQUEST{};
  for (int32_t& value : state->reported) value = 0;
}

void movePixelOriginToFirstRow(CODEC_PROPERTIES* cp, CALL_STATE* state) {
  JPEG_PROPERTIES* p = &cp->jpeg_properties;
  // Saved even when no move follows, so the restore needs no condition. A second move before the
  // restore would save the moved pointer as the origin.
  state->pixel_origin = p->pixel_buffer;
  // A bottom-up buffer: the first image row is the last row in memory.
  if (cp->pixel_height < 0 && p->pixel_buffer != nullptr) {
    // Height and step are both negative, so the offset is positive: height -480 and step -1920
    // give -479 * -1920 = 919680 bytes, the start of the last row. The negative step then walks
    // back to the buffer's start.
    p->pixel_buffer += static_cast<ptrdiff_t>(cp->pixel_height + 1) * p->pixel_line_step;
  }
}

void restorePixelOrigin(JPEG_PROPERTIES* p, CALL_STATE* state) { p->pixel_buffer = state->pixel_origin; }

void reportStoppedMcuInPixels(JPEG_PROPERTIES* p) {
  // The index is widened before the addition and products, so they cannot wrap before the clamp.
  // Column 4 with a sampling maximum of 2 gives (4 + 1) * 8 * 2 = 80, reported as 75 in an image
  // 75 pixels wide.
  const int64_t right = (static_cast<int64_t>(p->roi_right) + 1) * 8 * p->frame.max_h_sampling;
  const int64_t bottom = (static_cast<int64_t>(p->roi_bottom) + 1) * 8 * p->frame.max_v_sampling;
  // The MCU indices are overwritten with pixel edges, so this must run once per stop; a second run
  // would scale the edges again.
  p->roi_right = static_cast<int32_t>(right < p->jpeg_width ? right : p->jpeg_width);
  p->roi_bottom = static_cast<int32_t>(bottom < p->jpeg_height ? bottom : p->jpeg_height);
}
