#include "decoder/upsampled_output.h"

#include <algorithm>

#include "codec/frame_grid.h"
#include "codec/mcu_buffer.h"
#include "codec/scan_record.h"
#include "decoder/generic_output.h"
#include "decoder/mcu_placement.h"
#include "decoder/ycc_in_place.h"

namespace {

// Fills `width` x `height` pixels of the staging plane from h x v blocks of one
// component (box upsampling): each sample a hx x vx cell when the factors
// divide the MCU; otherwise (say vertical factors 3 and 2, which T.81 allows)
// every pixel takes the sample it falls on, so no pixel is left unwritten.
void stageReplicated(const COEF_BLOCK* blocks, int32_t h, int32_t v, int32_t width, int32_t height,
                     COMPONENT_STAGING_PLANE* plane) {
  const int32_t hx = width / (8 * h);
  const int32_t vx = height / (8 * v);
  if (hx < 1 || vx < 1 || 8 * h * hx != width || 8 * v * vx != height) {
    for (int32_t y = 0; y < height; ++y) {
      const int32_t sy = y * 8 * v / height;
      for (int32_t x = 0; x < width; ++x) {
        const int32_t sx = x * 8 * h / width;
        plane->v[kStagingPitch * y + x] = sampleToByte(blocks[(sy / 8) * h + sx / 8].v[8 * (sy % 8) + sx % 8]);
      }
    }
    return;
  }
  for (int32_t by = 0; by < v; ++by) {
    for (int32_t bx = 0; bx < h; ++bx) {
      const int16_t* s = blocks[by * h + bx].v;
      for (int32_t y = 0; y < 8; ++y) {
        for (int32_t x = 0; x < 8; ++x) {
          const uint8_t value = sampleToByte(s[8 * y + x]);
          const int32_t px = (8 * bx + x) * hx;
          const int32_t py = (8 * by + y) * vx;
          for (int32_t dy = 0; dy < vx; ++dy) {
            uint8_t* dst = plane->v + kStagingPitch * (py + dy) + px;
            for (int32_t dx = 0; dx < hx; ++dx) dst[dx] = value;
          }
        }
      }
    }
  }
}

}  // namespace

int32_t writeMcuUpsampled(JPEG_PROPERTIES* p, int32_t mcuColumn, int32_t mcuRow) {
  const SCAN_RECORD* scan = p->current_scan;
  if (scan == nullptr || scan->scan_components == nullptr) return 0;
  const FRAME_HEADER& frame = p->frame;
  const int32_t maxH = frame.max_h_sampling;
  const int32_t maxV = frame.max_v_sampling;
  const int32_t scanCount = scan->scan_component_count;
  const int32_t channels = p->pixel_channels;
  const bool single = scanCount == 1;
  if (maxH < 1 || maxV < 1 || maxH > 4 || maxV > 4) return 0;

  int32_t width = 8 * maxH;
  int32_t height = 8 * maxV;
  if (single) {
    if (scan->scan_components[0].frame_component_index >= channels) return 0;
    const SCAN_COMPONENT& c = scan->scan_components[0];
    width = 8 * (maxH / scanComponentH(frame, c));
    height = 8 * (maxV / scanComponentV(frame, c));
  }
  ptrdiff_t corner = 0;
  MCU_CLIP_RECT clip;
  if (placeMcu(p, width, height, mcuColumn, mcuRow, 0, &corner, &clip) != 0) return MCU_ROUTINE_OUTSIDE_REGION;

  // Each component goes to the channel of its frame index, whatever order the
  // scans bring them in; B,G,R pixels from an RGB image run backwards.
  const bool reversed = p->pixel_color == RMX_COLOR_BGR && p->jpeg_color == RMX_COLOR_RGB;
  const auto channelByte = [reversed](int32_t index) { return reversed ? 2 - index : index; };
  const bool grey = p->jpeg_color == RMX_COLOR_GRAY;

  alignas(32) COMPONENT_STAGING_PLANE plane;
  const COEF_BLOCK* cursor = mcuBuffer(p);
  int32_t usedBlocks = 0;
  const int32_t written = std::min(scanCount, channels);
  const int32_t storedComponents = grey ? std::min(written, 1) : written;
  for (int32_t k = 0; k < storedComponents; ++k) {
    const SCAN_COMPONENT& c = scan->scan_components[k];
    const int32_t h = scanComponentH(frame, c);
    const int32_t v = scanComponentV(frame, c);
    if (h < 1 || v < 1 || h > maxH || v > maxV) return 0;
    const int32_t blocksH = single ? 1 : h;
    const int32_t blocksV = single ? 1 : v;
    if (usedBlocks + blocksH * blocksV > kMcuBufferBlocks) return 0;
    stageReplicated(cursor, blocksH, blocksV, width, height, &plane);
    const int32_t index = c.frame_component_index;
    if (channelByte(index) >= 0) storeStagedComponent(p, clip, index, corner, channelByte(index), plane);
    cursor += blocksH * blocksV;
    usedBlocks += blocksH * blocksV;
  }
  if (grey || storedComponents == 0) return 0;

  // Trailing channels past the components: with CMYK-coded pixels from an RGB or
  // YCbCr image the fourth byte becomes 255. A scan of a multi-scan image writes
  // them only when it brings the image's last component (the stream counts the
  // components of the scans before it).
  int32_t m = written;
  if (scanCount < frame.component_count) {
    m = p->stream.scan_component_index + scanCount >= frame.component_count ? frame.component_count
                                                                             : channels;
  }
  if (p->pixel_color == RMX_COLOR_OTHER && p->jpeg_color == RMX_COLOR_OTHER) return 0;
  for (int32_t index = m; index < channels && channelByte(index) >= 0; ++index) {
    storeStagedComponent(p, clip, index, corner, channelByte(index), plane);
  }
  return 0;
}

int32_t writeMcuUpsampledFromFrame(JPEG_PROPERTIES* p, int32_t mcuColumn, int32_t mcuRow) {
  const FRAME_HEADER& frame = p->frame;
  const int32_t maxH = frame.max_h_sampling;
  const int32_t maxV = frame.max_v_sampling;
  const int32_t count = frame.component_count;
  const int32_t channels = p->pixel_channels;
  if (maxH < 1 || maxV < 1 || maxH > 4 || maxV > 4 || frame.components == nullptr) return 0;
  ptrdiff_t corner = 0;
  MCU_CLIP_RECT clip;
  if (placeMcu(p, 8 * maxH, 8 * maxV, mcuColumn, mcuRow, 0, &corner, &clip) != 0) return -8;

  const bool reversed = p->pixel_color == RMX_COLOR_BGR && p->jpeg_color == RMX_COLOR_RGB;
  int32_t position = reversed ? 2 : 0;
  const int32_t direction = reversed ? -1 : 1;
  const bool grey = p->jpeg_color == RMX_COLOR_GRAY;

  alignas(32) COMPONENT_STAGING_PLANE plane;
  const COEF_BLOCK* cursor = mcuBuffer(p);
  int32_t usedBlocks = 0;
  const int32_t written = std::min(count, channels);
  const int32_t storedComponents = grey ? std::min(written, 1) : written;
  for (int32_t k = 0; k < storedComponents; ++k) {
    const int32_t h = frameComponentH(frame, k);
    const int32_t v = frameComponentV(frame, k);
    if (h > maxH || v > maxV || usedBlocks + h * v > kMcuBufferBlocks) return 0;
    stageReplicated(cursor, h, v, 8 * maxH, 8 * maxV, &plane);
    if (position >= 0) storeStagedComponent(p, clip, k, corner, position, plane);
    position += direction;
    cursor += h * v;
    usedBlocks += h * v;
  }
  if (grey || storedComponents == 0) return 0;
  if (p->pixel_color == RMX_COLOR_OTHER && p->jpeg_color == RMX_COLOR_OTHER) return 0;
  // Trailing channels past the components (255 in the fourth byte of CMYK-coded
  // pixels from an RGB or YCbCr image).
  for (int32_t index = written; index < channels && position >= 0; ++index) {
    storeStagedComponent(p, clip, index, corner, position, plane);
    position += direction;
  }
  return 0;
}

int32_t writeMcuUpsampledConverted(JPEG_PROPERTIES* p, int32_t mcuColumn, int32_t mcuRow) {
  if (p->progressive_scan_count != 0) {
    writeMcuUpsampledFromFrame(p, mcuColumn, mcuRow);
  } else {
    writeMcuUpsampled(p, mcuColumn, mcuRow);
  }
  const int32_t pc = p->pixel_color;
  if (pc == RMX_COLOR_RGB || pc == RMX_COLOR_BGR || pc == RMX_COLOR_CMYK) {
    return convertMcuYccToRgbInPlace(p, &p->stream, mcuColumn, mcuRow);
  }
  return 0;
}
