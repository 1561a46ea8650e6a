#include "decoder/upsampled_output.h"

#include <algorithm>
#include <cstring>

#include <emmintrin.h>

#include "codec/frame_grid.h"
#include "codec/mcu_buffer.h"
#include "codec/scan_record.h"
#include "decoder/generic_output.h"
#include "decoder/mcu_placement.h"
#include "decoder/ycc_in_place.h"

namespace {

// `count` samples (4 or 8) of one row as bytes (plus 128, clamped), each
// repeated `hx` times (1 or 2) across.
inline void stageRowFast(const int16_t* s, int32_t count, int32_t hx, uint8_t* dst) {
  const __m128i shift = _mm_set1_epi16(128);
  const __m128i v = count == 8 ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(s))
                               : _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s));
  __m128i bytes = _mm_packus_epi16(_mm_adds_epi16(v, shift), _mm_setzero_si128());
  if (hx == 2) bytes = _mm_unpacklo_epi8(bytes, bytes);
  const int32_t n = count * hx;
  if (n == 16) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), bytes);
  } else if (n == 8) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), bytes);
  } else {
    const int32_t low = _mm_cvtsi128_si32(bytes);
    std::memcpy(dst, &low, 4);
  }
}

// One block's edge x edge samples (row stride 8) into the staging plane at
// `dst`, each a hx x vx cell (box upsampling).
void stageBlock(const int16_t* s, int32_t edge, int32_t hx, int32_t vx, uint8_t* dst) {
  if ((edge == 8 || edge == 4) && (hx == 1 || hx == 2)) {
    for (int32_t y = 0; y < edge; ++y) {
      uint8_t* row = dst + kStagingPitch * vx * y;
      stageRowFast(s + 8 * y, edge, hx, row);
      for (int32_t dy = 1; dy < vx; ++dy) std::memcpy(row + kStagingPitch * dy, row, static_cast<size_t>(edge * hx));
    }
    return;
  }
  // The small edges of 1/4 and 1/8 reads: a cell of one or two bytes across is
  // stored as such (a loop over hx would become a call per cell).
  if (hx <= 2) {
    for (int32_t y = 0; y < edge; ++y) {
      uint8_t* row = dst + kStagingPitch * vx * y;
      for (int32_t x = 0; x < edge; ++x) {
        const uint8_t value = sampleToByte(s[8 * y + x]);
        row[hx * x] = value;
        if (hx == 2) row[2 * x + 1] = value;
      }
      for (int32_t dy = 1; dy < vx; ++dy) {
        std::memcpy(row + kStagingPitch * dy, row, static_cast<size_t>(edge * hx));
      }
    }
    return;
  }
  for (int32_t y = 0; y < edge; ++y) {
    for (int32_t x = 0; x < edge; ++x) {
      const uint8_t value = sampleToByte(s[8 * y + x]);
      for (int32_t dy = 0; dy < vx; ++dy) {
        uint8_t* cell = dst + kStagingPitch * (vx * y + dy) + hx * x;
        for (int32_t dx = 0; dx < hx; ++dx) cell[dx] = value;
      }
    }
  }
}

// Fills the staging plane from h x v blocks of one component.
void stageReplicated(const COEF_BLOCK* blocks, int32_t h, int32_t v, int32_t edge, int32_t hx,
                     int32_t vx, COMPONENT_STAGING_PLANE* plane) {
  for (int32_t by = 0; by < v; ++by) {
    for (int32_t bx = 0; bx < h; ++bx) {
      stageBlock(blocks[by * h + bx].v, edge, hx, vx,
                 plane->v + kStagingPitch * edge * vx * by + edge * hx * bx);
    }
  }
}

// Factors that do not divide the largest (T.81 allows, say, vertical factors 3
// and 2): each of the width x height pixels from output pixel (x0, y0) on takes
// the sample it falls on (blockStartPixel), among the blocksH x blocksV blocks'
// edge x edge samples, the first of which is the one pixel (x0, y0) shows. No
// pixel is left unwritten.
void stageNearest(const COEF_BLOCK* blocks, int32_t blocksH, int32_t edge, int32_t h, int32_t maxH,
                  int32_t v, int32_t maxV, int64_t x0, int64_t y0, int32_t width, int32_t height,
                  COMPONENT_STAGING_PLANE* plane) {
  const int64_t firstColumn = x0 * h / maxH;
  const int64_t firstRow = y0 * v / maxV;
  for (int32_t y = 0; y < height; ++y) {
    const int32_t sy = static_cast<int32_t>((y0 + y) * v / maxV - firstRow);
    for (int32_t x = 0; x < width; ++x) {
      const int32_t sx = static_cast<int32_t>((x0 + x) * h / maxH - firstColumn);
      const COEF_BLOCK& block = blocks[(sy / edge) * blocksH + sx / edge];
      plane->v[kStagingPitch * y + x] = sampleToByte(block.v[8 * (sy % edge) + sx % edge]);
    }
  }
}

// A one-block component transformed at twice the edge: its samples are copied
// as they are, one per pixel.
void stageCopied(const COEF_BLOCK* block, int32_t width, int32_t height,
                 COMPONENT_STAGING_PLANE* plane) {
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = plane->v + kStagingPitch * y;
    if (width == 8 || width == 4) {
      stageRowFast(block->v + 8 * y, width, 1, row);
      continue;
    }
    for (int32_t x = 0; x < width; ++x) row[x] = sampleToByte(block->v[8 * y + x]);
  }
}

// Chroma of packed Y Cb Y Cr pixels: pixel pair (2i, 2i + 1) reads Y0 Cb Y1 Cr,
// so Cb is byte 1 of the even pixel and Cr byte 1 of the odd one, both from the
// pair's first staged value. Only pixels inside the clip are written.
void storePackedChroma(JPEG_PROPERTIES* p, const MCU_CLIP_RECT& clip, ptrdiff_t corner,
                       int32_t component, const COMPONENT_STAGING_PLANE& plane) {
  const int32_t parity = component == 2 ? 1 : 0;
  for (int32_t y = clip.y0; y < clip.y1; ++y) {
    for (int32_t x = clip.x0; x < clip.x1; ++x) {
      if ((x & 1) != parity) continue;
      uint8_t* px = p->pixel_buffer + mcuPixelOffset(corner, x, y, p->pixel_line_step, 2);
      px[1] = plane.v[kStagingPitch * y + (x & ~1)];
    }
  }
}

// Y, Cb, Cr planes converted to R,G,B or B,G,R straight into the caller's
// pixels over the clip rectangle.
void storeConvertedPlanes(JPEG_PROPERTIES* p, const MCU_CLIP_RECT& clip, ptrdiff_t corner,
                          const COMPONENT_STAGING_PLANE* planes) {
  const bool bgr = p->pixel_color == RMX_COLOR_BGR;
  uint8_t row[3 * 32];
  for (int32_t y = clip.y0; y < clip.y1; ++y) {
    const int32_t at = kStagingPitch * y;
    uint8_t* dst = p->pixel_buffer + mcuPixelOffset(corner, clip.x0, y, p->pixel_line_step, 3);
    if (clip.x0 == 0) {
      // The converter writes exactly the visible pixels: straight into the row.
      convertYccRowToRgb(planes[0].v + at, planes[1].v + at, planes[2].v + at, clip.x1, dst, bgr);
      continue;
    }
    convertYccRowToRgb(planes[0].v + at, planes[1].v + at, planes[2].v + at, clip.x1, row, bgr);
    std::memcpy(dst, row + 3 * clip.x0, static_cast<size_t>(3 * (clip.x1 - clip.x0)));
  }
}

}  // namespace

bool canConvertDirectly(const JPEG_PROPERTIES* p, const UPSAMPLE_REQUEST& r) {
  const int32_t pc = p->pixel_color;
  return r.component_count == 3 && !r.single && !r.partial && p->frame.component_count == 3 &&
         p->jpeg_color == RMX_COLOR_YCBCR && p->pixel_channels == 3 &&
         (pc == RMX_COLOR_RGB || pc == RMX_COLOR_BGR) && p->color_conversion != 0;
}

UPSAMPLE_REQUEST frameUpsampleRequest(const JPEG_PROPERTIES* p, int32_t edge, bool oneBlockLarger) {
  UPSAMPLE_REQUEST r{};
  const FRAME_HEADER& frame = p->frame;
  r.component_count = std::min(frame.component_count, kMaxScanComponents);
  int32_t blocks = 0;
  for (int32_t k = 0; k < r.component_count; ++k) {
    r.index[k] = k;
    r.h[k] = frameComponentH(frame, k);
    r.v[k] = frameComponentV(frame, k);
    blocks += r.h[k] * r.v[k];
  }
  r.edge = edge;
  r.one_block_larger = oneBlockLarger;
  r.packed_chroma = p->pixel_color == RMX_COLOR_YCBCR && p->pixel_channels == 2;
  r.component_limit = r.packed_chroma ? 3 : p->pixel_channels;
  r.smoothing = smoothingMode(p, 8 / edge);
  r.slot_samples = 64 * blocks;
  return r;
}

UPSAMPLE_REQUEST scanUpsampleRequest(const JPEG_PROPERTIES* p, int32_t edge, bool oneBlockLarger) {
  UPSAMPLE_REQUEST r{};
  const SCAN_RECORD* scan = p->current_scan;
  const FRAME_HEADER& frame = p->frame;
  r.component_count = std::min(scan->scan_component_count, kMaxScanComponents);
  int32_t blocks = 0;
  for (int32_t k = 0; k < r.component_count; ++k) {
    r.index[k] = scan->scan_components[k].frame_component_index;
    r.h[k] = scanComponentH(frame, scan->scan_components[k]);
    r.v[k] = scanComponentV(frame, scan->scan_components[k]);
    blocks += r.h[k] * r.v[k];
  }
  r.single = r.component_count == 1;
  r.partial = r.component_count < frame.component_count;
  r.components_before = p->stream.scan_component_index;
  r.edge = edge;
  r.one_block_larger = oneBlockLarger;
  // Y Cb Y Cr pixels take at most three components; two bytes a pixel pack the
  // chroma into pixel pairs.
  r.packed_chroma = p->pixel_color == RMX_COLOR_YCBCR && p->pixel_channels == 2;
  r.component_limit = r.packed_chroma ? 3 : p->pixel_channels;
  r.smoothing = smoothingMode(p, 8 / edge);
  r.slot_samples = 64 * (r.single ? 1 : blocks);
  return r;
}

int32_t writeUpsampledMcu(JPEG_PROPERTIES* p, const UPSAMPLE_REQUEST& q, int32_t mcuColumn,
                          int32_t mcuRow) {
  const FRAME_HEADER& frame = p->frame;
  const int32_t maxH = frame.max_h_sampling;
  const int32_t maxV = frame.max_v_sampling;
  const int32_t channels = p->pixel_channels;
  const int32_t e = q.edge;
  // The staging plane holds 32 x 32 values: largest factors of at most 4, each
  // component's at most those.
  if (maxH < 1 || maxV < 1 || maxH > 4 || maxV > 4 || e < 1 || e > 8) return 0;
  for (int32_t k = 0; k < q.component_count; ++k) {
    if (q.h[k] < 1 || q.v[k] < 1 || q.h[k] > maxH || q.v[k] > maxV) return 0;
  }

  int32_t width = e * maxH;
  int32_t height = e * maxV;
  int64_t x = static_cast<int64_t>(mcuColumn) * width;
  int64_t y = static_cast<int64_t>(mcuRow) * height;
  if (q.single) {
    // One block of the component: the pixels its samples cover, which for
    // factors that do not divide the largest are no fixed grid.
    if (q.index[0] >= q.component_limit) return 0;
    x = blockStartPixel(mcuColumn, e, maxH, q.h[0]);
    y = blockStartPixel(mcuRow, e, maxV, q.v[0]);
    width = static_cast<int32_t>(blockStartPixel(int64_t{mcuColumn} + 1, e, maxH, q.h[0]) - x);
    height = static_cast<int32_t>(blockStartPixel(int64_t{mcuRow} + 1, e, maxV, q.v[0]) - y);
  }
  ptrdiff_t corner = 0;
  MCU_CLIP_RECT clip;
  if (placeRectangle(p, x, y, width, height, 0, &corner, &clip) != 0) return MCU_ROUTINE_OUTSIDE_REGION;

  // Each component goes to the channel of its frame index, whatever order the
  // scans bring them in; B,G,R pixels from an RGB image run backwards.
  const bool reversed = p->pixel_color == RMX_COLOR_BGR && p->jpeg_color == RMX_COLOR_RGB;
  const auto channelByte = [reversed](int32_t index) { return reversed ? 2 - index : index; };
  const bool grey = p->jpeg_color == RMX_COLOR_GRAY;

  SMOOTH_NEIGHBOURS neighbours = ringNeighbours(p->smooth_ring, q.smoothing, mcuColumn, q.slot_samples);
  // One plane per component when they are converted together on the way out,
  // else one plane reused by each component in turn.
  alignas(32) COMPONENT_STAGING_PLANE planes[3];
  const COEF_BLOCK* cursor = mcuBuffer(p);
  int32_t usedBlocks = 0;
  const int32_t written = std::min(q.component_count, q.component_limit);
  const int32_t storedComponents = grey ? std::min(written, 1) : written;
  for (int32_t k = 0; k < storedComponents; ++k) {
    const int32_t hx = maxH / q.h[k];
    const int32_t vx = maxV / q.v[k];
    const int32_t blocksH = q.single ? 1 : q.h[k];
    const int32_t blocksV = q.single ? 1 : q.v[k];
    if (usedBlocks + blocksH * blocksV > kMcuBufferBlocks) return 0;
    const bool oneBlock = q.h[k] * q.v[k] == 1;
    COMPONENT_STAGING_PLANE& plane = planes[q.direct_rgb ? k : 0];
    if (maxH % q.h[k] != 0 || maxV % q.v[k] != 0) {
      stageNearest(cursor, blocksH, e, q.h[k], maxH, q.v[k], maxV, x, y, width, height, &plane);
    } else if (q.one_block_larger && oneBlock) {
      stageCopied(cursor, e * hx, e * vx, &plane);
    } else if (q.smoothing == SMOOTHING_MODE::kTwoWay && hx == 2 && vx == 2 && e == 8 && oneBlock) {
      smoothBlockTwoWay(cursor->v, neighbours, plane.v, kStagingPitch);
    } else if (q.smoothing == SMOOTHING_MODE::kHorizontal && hx == 2 && vx == 1 && e > 1 &&
               blocksH * blocksV == 1) {
      smoothBlockHorizontal(cursor->v, neighbours.left, neighbours.right, e, plane.v, kStagingPitch);
    } else {
      stageReplicated(cursor, blocksH, blocksV, e, hx, vx, &plane);
    }
    const int32_t component = q.index[k];
    if (q.direct_rgb) {
      // Stored with the other two below.
    } else if (q.packed_chroma && component >= 1) {
      if (!clipIsEmpty(clip)) storePackedChroma(p, clip, corner, component, plane);
    } else if (channelByte(component) >= 0) {
      storeStagedComponent(p, clip, component, corner, channelByte(component), plane);
    }
    cursor += blocksH * blocksV;
    usedBlocks += blocksH * blocksV;
    advanceNeighbours(&neighbours, 64 * blocksH * blocksV);
  }
  if (q.direct_rgb) {
    if (storedComponents == 3 && !clipIsEmpty(clip)) storeConvertedPlanes(p, clip, corner, planes);
    return 0;
  }
  if (grey || storedComponents == 0) return 0;

  // Trailing channels past the components: with CMYK-coded pixels from an RGB or
  // YCbCr image the fourth byte becomes 255. A scan of a multi-scan image writes
  // them only when it brings the image's last component (the stream counts the
  // components of the scans before it).
  int32_t m = written;
  if (q.partial) {
    m = q.components_before + q.component_count >= frame.component_count ? frame.component_count
                                                                          : channels;
  }
  if (p->pixel_color == RMX_COLOR_OTHER && p->jpeg_color == RMX_COLOR_OTHER) return 0;
  for (int32_t index = m; index < channels && channelByte(index) >= 0; ++index) {
    storeStagedComponent(p, clip, index, corner, channelByte(index), planes[0]);
  }
  return 0;
}

int32_t writeMcuUpsampled(JPEG_PROPERTIES* p, int32_t mcuColumn, int32_t mcuRow) {
  const SCAN_RECORD* scan = p->current_scan;
  if (scan == nullptr || scan->scan_components == nullptr) return 0;
  UPSAMPLE_REQUEST request = scanUpsampleRequest(p, 8, false);
  // Full-size packed Y Cb Y Cr pixels have routines of their own; here every
  // component goes to its own channel.
  request.packed_chroma = false;
  request.component_limit = p->pixel_channels;
  return writeUpsampledMcu(p, request, mcuColumn, mcuRow);
}

int32_t writeComponentToYcbycr(JPEG_PROPERTIES* p, int32_t mcuColumn, int32_t mcuRow) {
  const SCAN_RECORD* scan = p->current_scan;
  if (scan == nullptr || scan->scan_components == nullptr) return 0;
  UPSAMPLE_REQUEST request = scanUpsampleRequest(p, 8, false);
  // Packed pixels carry each chroma sample as it is, never interpolated (as the
  // interleaved routine gives them, smoothing or not).
  request.smoothing = SMOOTHING_MODE::kNone;
  return writeUpsampledMcu(p, request, mcuColumn, mcuRow);
}

int32_t writeMcuUpsampledFromFrame(JPEG_PROPERTIES* p, int32_t mcuColumn, int32_t mcuRow) {
  if (p->frame.components == nullptr) return 0;
  UPSAMPLE_REQUEST request = frameUpsampleRequest(p, 8, false);
  request.packed_chroma = false;
  request.component_limit = p->pixel_channels;
  return writeUpsampledMcu(p, request, mcuColumn, mcuRow);
}

int32_t writeMcuUpsampledConverted(JPEG_PROPERTIES* p, int32_t mcuColumn, int32_t mcuRow) {
  const bool progressive = p->progressive_scan_count != 0;
  const SCAN_RECORD* scan = p->current_scan;
  if (progressive ? p->frame.components != nullptr
                  : scan != nullptr && scan->scan_components != nullptr) {
    UPSAMPLE_REQUEST request = progressive ? frameUpsampleRequest(p, 8, false)
                                           : scanUpsampleRequest(p, 8, false);
    request.packed_chroma = false;
    request.component_limit = p->pixel_channels;
    if (canConvertDirectly(p, request)) {
      request.direct_rgb = true;
      return writeUpsampledMcu(p, request, mcuColumn, mcuRow);
    }
  }
  if (progressive) {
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
