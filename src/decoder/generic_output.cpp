#include "decoder/generic_output.h"

#include <cstring>

#include <emmintrin.h>

#include "codec/mcu_buffer.h"
#include "decoder/mcu_placement.h"

namespace {

// Writes the visible part of one 8x8 block into channel byte `channelByte` of
// every visible pixel. The first visible pixel's address is formed from the
// corner offset; every later address stays inside the visible rectangle.
void writeBlockChannel(JPEG_PROPERTIES* p, ptrdiff_t corner, const MCU_CLIP_RECT& clip,
                       int32_t channelByte, const int16_t* samples) {
  const int32_t bpp = p->pixel_channels;
  if (bpp == 1) {
    // One byte a pixel: whole rows at a time, eight samples to eight bytes.
    const __m128i shift = _mm_set1_epi16(128);
    const int32_t width = clip.x1 - clip.x0;
    for (int32_t y = clip.y0; y < clip.y1; ++y) {
      uint8_t* row = p->pixel_buffer + mcuPixelOffset(corner, clip.x0, y, p->pixel_line_step, 1);
      alignas(16) uint8_t bytes[16];
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + 8 * y));
      _mm_store_si128(reinterpret_cast<__m128i*>(bytes), _mm_packus_epi16(_mm_adds_epi16(v, shift), v));
      std::memcpy(row, bytes + clip.x0, static_cast<size_t>(width));
    }
    return;
  }
  for (int32_t y = clip.y0; y < clip.y1; ++y) {
    uint8_t* row = p->pixel_buffer + mcuPixelOffset(corner, clip.x0, y, p->pixel_line_step, bpp);
    const int16_t* src = samples + 8 * y + clip.x0;
    for (int32_t i = 0; i < clip.x1 - clip.x0; ++i) {
      row[static_cast<ptrdiff_t>(i) * bpp + channelByte] = sampleToByte(src[i]);
    }
  }
}

// Applies `op(pixel)` to every visible pixel; `pixel` points at its first byte.
template <typename Op>
void forEachVisiblePixel(JPEG_PROPERTIES* p, ptrdiff_t corner, const MCU_CLIP_RECT& clip,
                         int32_t bpp, Op op) {
  for (int32_t y = clip.y0; y < clip.y1; ++y) {
    uint8_t* row = p->pixel_buffer + mcuPixelOffset(corner, clip.x0, y, p->pixel_line_step, bpp);
    for (int32_t x = clip.x0; x < clip.x1; ++x) {
      op(row + static_cast<ptrdiff_t>(x - clip.x0) * bpp, x, y);
    }
  }
}

}  // namespace

int32_t writeMcuGeneric(JPEG_PROPERTIES* p, int32_t mcuColumn, int32_t mcuRow) {
  return writeBlocksGeneric(p, mcuColumn, mcuRow, 8);
}

int32_t writeBlocksGeneric(JPEG_PROPERTIES* p, int32_t mcuColumn, int32_t mcuRow, int32_t edge) {
  ptrdiff_t corner = 0;
  MCU_CLIP_RECT clip;
  if (placeMcu(p, edge, edge, mcuColumn, mcuRow, 0, &corner, &clip) != 0) return MCU_ROUTINE_OUTSIDE_REGION;
  if (clipIsEmpty(clip)) return MCU_ROUTINE_DONE;

  const int32_t channels = p->pixel_channels;
  const int32_t components = p->frame.component_count;
  // B,G,R pixels from an RGB image take the components in reverse order. Only the
  // three colour bytes are reversed, so a fourth byte never maps before the pixel.
  const bool reversed = p->pixel_color == RMX_COLOR_BGR && p->jpeg_color == RMX_COLOR_RGB;
  const bool grey = p->jpeg_color == RMX_COLOR_GRAY;
  const COEF_BLOCK* blocks = mcuBuffer(p);
  int32_t nextBlock = 0;

  for (int32_t i = 0; i < channels; ++i) {
    const int32_t channelByte = (reversed && i < 3) ? 2 - i : i;
    if (i == 0 || (!grey && i < components)) {
      // Every block of the component goes to the same 8x8 area; this routine only
      // serves 1x1 components, so that is one block each.
      const FRAME_COMPONENT& c = p->frame.components[i];
      const int32_t count = components == 1 ? 1 : c.h_sampling * c.v_sampling;
      for (int32_t b = 0; b < count && nextBlock < kMcuBufferBlocks; ++b) {
        writeBlockChannel(p, corner, clip, channelByte, blocks[nextBlock++].v);
      }
    } else if (grey) {
      // Grey repeats into the colour bytes; a fourth byte and beyond become 255.
      forEachVisiblePixel(p, corner, clip, channels, [&](uint8_t* px, int32_t, int32_t) {
        px[i] = i <= 2 ? px[i - 1] : 255;
      });
    } else if (i == 3 && p->pixel_color == RMX_COLOR_CMYK) {
      forEachVisiblePixel(p, corner, clip, channels,
                          [&](uint8_t* px, int32_t, int32_t) { px[3] = 255; });
    }
    // Any other channel keeps what the caller's buffer held.
  }
  return 0;
}

void storeStagedComponent(JPEG_PROPERTIES* p, const MCU_CLIP_RECT& clip, int32_t channelIndex,
                          ptrdiff_t cornerOffset, int32_t channelOffset,
                          const COMPONENT_STAGING_PLANE& plane) {
  const int32_t channels = p->pixel_channels;
  if (channelIndex >= channels || channelOffset < 0 || channelOffset >= channels) return;
  if (clipIsEmpty(clip)) return;

  // What goes into the pixel from the channel byte on. Every pixel is
  // `pixel_channels` bytes wide and nothing is written past its last byte.
  const int32_t jc = p->jpeg_color;
  const int32_t pc = p->pixel_color;
  int32_t greyBytes = 0;  // grey replication: bytes 0..2 take v, byte 3 takes 255 for CMYK pixels
  bool constant255 = false;
  if (jc == RMX_COLOR_GRAY && pc == RMX_COLOR_CMYK) {
    greyBytes = 4;
  } else if (jc == RMX_COLOR_GRAY && (pc == RMX_COLOR_RGB || pc == RMX_COLOR_BGR)) {
    greyBytes = 3;
  } else if ((jc == RMX_COLOR_RGB || jc == RMX_COLOR_YCBCR) && pc == RMX_COLOR_CMYK &&
             channelIndex >= 3) {
    constant255 = true;
  }
  const int32_t room = channels - channelOffset;
  if (greyBytes > room) greyBytes = room;

  for (int32_t y = clip.y0; y < clip.y1; ++y) {
    uint8_t* row = p->pixel_buffer +
                   mcuPixelOffset(cornerOffset, clip.x0, y, p->pixel_line_step, channels);
    const uint8_t* src = plane.v + kStagingPitch * y + clip.x0;
    for (int32_t i = 0; i < clip.x1 - clip.x0; ++i) {
      uint8_t* px = row + static_cast<ptrdiff_t>(i) * channels + channelOffset;
      const uint8_t v = src[i];
      if (greyBytes > 0) {
        for (int32_t k = 0; k < greyBytes; ++k) px[k] = k < 3 ? v : 255;
      } else {
        px[0] = constant255 ? 255 : v;
      }
    }
  }
}
