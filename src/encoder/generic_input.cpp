/*
 * Gathers one 8x8 MCU of the caller's pixels through locateMcuInInput and writes level-shifted
 * blocks, either byte by byte for each component or as a single luma block computed from three
 * colour bytes. An MCU that cannot be located becomes zero blocks, which is mid-grey after the
 * level shift, and the result is still 0.
 */
#include "encoder/generic_input.h"

#include "encoder/mcu_input_area.h"

namespace {

constexpr int32_t kBlockSamples = 64;

void clearBlocks(int16_t* blocks, int32_t count) {
  for (int32_t i = 0; i < count * kBlockSamples; ++i) blocks[i] = 0;
}

}  // namespace

int32_t readMcuGeneric(JPEG_PROPERTIES* p, int32_t mcuColumn, int32_t mcuRow, int16_t* blocks) {
  const int32_t components = p->frame.component_count;
  MCU_INPUT_AREA area;
  if (!locateMcuInInput(p, mcuColumn, mcuRow, 8, 8, p->pixel_channels, &area)) {
    clearBlocks(blocks, components);
    return 0;
  }
  // Grey pixels have no chroma bytes, so blocks after the first are zeroed without touching the
  // pixel.
  const bool neutralChroma = inputChromaIsNeutral(p);
  for (int32_t c = 0; c < components; ++c) {
    int16_t* block = blocks + c * kBlockSamples;
    if (neutralChroma && c > 0) {
      clearBlocks(block, 1);
      continue;
    }
    const int32_t byte = inputByteOfComponent(p, c);
    for (int32_t y = 0; y < 8; ++y) {
      for (int32_t x = 0; x < 8; ++x) {
        // Bytes 0..255 become -128..127.
        block[8 * y + x] = static_cast<int16_t>(inputByte(area, x, y, byte) - 128);
      }
    }
  }
  return 0;
}

int32_t readMcuColorToGray(JPEG_PROPERTIES* p, int32_t mcuColumn, int32_t mcuRow, int16_t* block) {
  MCU_INPUT_AREA area;
  if (!locateMcuInInput(p, mcuColumn, mcuRow, 8, 8, p->pixel_channels, &area)) {
    clearBlocks(block, 1);
    return 0;
  }
  // R,G,B are bytes 0, 1, 2 of R,G,B pixels and 2, 1, 0 of B,G,R pixels; any
  // other 3-byte colour is taken as the complement of R,G,B (C,M,Y).
  const int32_t pc = p->pixel_color;
  const int32_t first = pc == RMX_COLOR_BGR ? 2 : 0;
  // Gives 2 for R,G,B order and 0 for B,G,R; green is byte 1 in both.
  const int32_t last = 2 - first;
  const int32_t complement = pc == RMX_COLOR_RGB || pc == RMX_COLOR_BGR ? 0 : 255;
  // Complemented colours compute 255 - byte, so a byte of 255 enters the luma as 0.
  const int32_t sign = complement == 0 ? 1 : -1;
  // The frame has one component: only the luma block is coded.
  for (int32_t y = 0; y < 8; ++y) {
    for (int32_t x = 0; x < 8; ++x) {
      const int32_t r = complement + sign * inputByte(area, x, y, first);
      const int32_t g = complement + sign * inputByte(area, x, y, 1);
      const int32_t b = complement + sign * inputByte(area, x, y, last);
      block[8 * y + x] = static_cast<int16_t>(lumaFromRgb(r, g, b));
    }
  }
  return 0;
}
