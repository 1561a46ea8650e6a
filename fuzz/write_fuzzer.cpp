// libFuzzer target: rmxWrite into caller memory from arbitrary record fields.
//
// The first 24 input bytes fill the request: write mode, pixel layout and JPEG
// colour pair, subsampling code, image and pixel sizes, row pad, bottom-up rows,
// quality, restart interval, interrupts, raw planes instead of pixels, caller
// tables, progressive scans (and a second write on the record in the other
// kind), and the size of the output buffer. The rest of the input becomes the
// pixels (or plane values, or table bytes), repeated as needed. Every buffer is
// allocated at exactly the size the request names, so any access past a caller
// buffer is reported.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "rmx.h"

namespace {

constexpr size_t kHeaderBytes = 24;

// Pixel and JPEG descriptions: the admitted pairs and a few that are refused.
struct Layout {
  int32_t pixel_color;
  int32_t pixel_channels;
  int32_t pixel_subsampling;
  int32_t jpeg_color;
  int32_t jpeg_channels;
};
constexpr Layout kLayouts[] = {
    {RMX_COLOR_RGB, 3, 0, RMX_COLOR_YCBCR, 3},  {RMX_COLOR_BGR, 3, 0, RMX_COLOR_YCBCR, 3},
    {RMX_COLOR_RGB, 3, 0, RMX_COLOR_RGB, 3},    {RMX_COLOR_BGR, 3, 0, RMX_COLOR_RGB, 3},
    {RMX_COLOR_RGB, 3, 0, RMX_COLOR_GRAY, 1},   {RMX_COLOR_BGR, 3, 0, RMX_COLOR_GRAY, 1},
    {RMX_COLOR_RGB, 4, 0, RMX_COLOR_YCBCR, 3},  {RMX_COLOR_YCBCR, 3, 0, RMX_COLOR_YCBCR, 3},
    {RMX_COLOR_YCBCR, 3, 2, RMX_COLOR_YCBCR, 3}, {RMX_COLOR_GRAY, 1, 0, RMX_COLOR_GRAY, 1},
    {RMX_COLOR_GRAY, 1, 0, RMX_COLOR_YCBCR, 3}, {RMX_COLOR_CMYK, 4, 0, RMX_COLOR_CMYK, 4},
    {RMX_COLOR_CMYK, 4, 0, RMX_COLOR_YCCK, 4},  {RMX_COLOR_OTHER, 2, 0, RMX_COLOR_OTHER, 2},
    {RMX_COLOR_OTHER, 4, 0, RMX_COLOR_OTHER, 3}, {RMX_COLOR_OTHER, 5, 0, RMX_COLOR_OTHER, 5},
    {RMX_COLOR_RGB, 3, 0, RMX_COLOR_CMYK, 4},   {RMX_COLOR_GRAY, 1, 0, RMX_COLOR_CMYK, 4},
};
constexpr int32_t kModes[] = {RMX_MODE_WRITE_IMAGE_BUFFER, RMX_MODE_WRITE_TABLES_BUFFER,
                              RMX_MODE_WRITE_ABBREVIATED_BUFFER, RMX_MODE_WRITE_IMAGE_BUFFER};

// The input's payload, repeated to any length.
struct Payload {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  uint8_t next() {
    if (size == 0) return 0x5A;
    const uint8_t b = data[at % size];
    ++at;
    return b;
  }
};

struct RawInput {
  RAW_PLANES raw;
  std::vector<int16_t> planes[4];
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kHeaderBytes) return 0;
  const uint8_t* h = data;
  Payload payload{data + kHeaderBytes, size - kHeaderBytes};
  const Layout& layout = kLayouts[h[0] % (sizeof kLayouts / sizeof kLayouts[0])];
  const int32_t mode = kModes[h[1] & 3];
  const bool interrupts = (h[1] & 4) != 0;
  const bool bottomUp = (h[1] & 8) != 0;
  const bool raw = (h[1] & 16) != 0;
  const bool tablesFirst = (h[1] & 32) != 0;  // a tables write on the record before the image
  const int32_t code = h[2] % 6 == 5 ? 255 : h[2] % 6;
  const int32_t jpegWidth = 1 + h[3] % 80;
  const int32_t jpegHeight = 1 + h[4] % 80;
  const int32_t pixelWidth = jpegWidth + (h[5] & 3) - 1;
  const int32_t pixelHeight = jpegHeight + ((h[5] >> 2) & 3) - 1;
  const int32_t pad = (h[5] >> 4) & 7;
  const int32_t quality = h[6] % 110 - 2;
  const int32_t restart = (h[7] & 0x80) ? static_cast<int32_t>(h[8] | (h[9] << 8) | ((h[7] & 3) << 16)) - 2
                                        : h[8] % 5;
  const size_t outputSize = 1 + ((static_cast<size_t>(h[10]) | (static_cast<size_t>(h[11]) << 8)) % 40000);
  const int32_t quantTables = h[12] & 7;      // 0: the standard ones
  const int32_t huffmanPairs = h[13] & 3;     // 0: the standard ones
  const bool progressive = (h[20] & 1) != 0;
  const bool secondWrite = (h[20] & 2) != 0;  // the same request again, the other kind
  const int32_t channels = layout.jpeg_channels;

  CODEC_PROPERTIES cp;
  std::memset(&cp, 0, sizeof cp);
  if (rmxInit(&cp) != 0) return 0;
  JPEG_PROPERTIES& jp = cp.jpeg_properties;

  const int32_t bytesPerPixel = layout.pixel_subsampling == 2 ? 2 : layout.pixel_channels;
  const int32_t rows = pixelHeight > 0 ? pixelHeight : 0;
  std::vector<uint8_t> pixels(static_cast<size_t>(pixelWidth > 0 ? pixelWidth : 0) * bytesPerPixel * rows +
                              static_cast<size_t>(pad) * rows + 1);
  for (uint8_t& b : pixels) b = payload.next();
  cp.pixel_buffer = pixels.data();
  cp.pixel_width = pixelWidth;
  cp.pixel_height = bottomUp ? -pixelHeight : pixelHeight;
  cp.pixel_row_pad = pad;
  cp.pixel_channels = layout.pixel_channels;
  cp.pixel_color = layout.pixel_color;
  cp.pixel_subsampling = layout.pixel_subsampling;
  cp.jpeg_width = jpegWidth;
  cp.jpeg_height = jpegHeight;
  cp.jpeg_channels = channels;
  cp.jpeg_color = layout.jpeg_color;
  cp.jpeg_subsampling = code;
  cp.jpeg_quality = quality;
  jp.restart_interval = restart;
  jp.progressive_scan_count = progressive ? 1 : 0;

  // Raw planes sized for the MCU grid of the subsampling code.
  RawInput rawInput{};
  if (raw) {
    const int32_t maxH = code >= 1 && code <= 4 ? 2 : 1;
    const int32_t maxV = code == 1 || code == 3 ? 2 : 1;
    const size_t mcusPerRow = static_cast<size_t>((jpegWidth + 8 * maxH - 1) / (8 * maxH));
    const size_t mcuRows = static_cast<size_t>((jpegHeight + 8 * maxV - 1) / (8 * maxV));
    rawInput.raw.plane_kind = h[14] & 1;
    for (int32_t i = 0; i < channels && i < 4; ++i) {
      const size_t ch = (i == 0 || i == 3) ? maxH : 1;
      const size_t cv = (i == 0 || i == 3) ? maxV : 1;
      rawInput.planes[i].resize(mcusPerRow * ch * 8 * mcuRows * cv * 8);
      for (int16_t& v : rawInput.planes[i]) {
        const int32_t b = payload.next();
        v = static_cast<int16_t>(rawInput.raw.plane_kind == 0 ? ((b & 0x80) ? (b - 128) * 9 : 0) : b + (h[15] == 1 ? 1 : 0));
      }
      rawInput.raw.planes[i] = rawInput.planes[i].data();
    }
    jp.raw_planes = &rawInput.raw;
  }

  // Caller tables made of payload bytes.
  uint8_t quantBytes[4][64];
  uint8_t bits[4][16];
  uint8_t symbols[4][256];
  if (quantTables != 0) {
    jp.use_caller_quant_tables = 1;
    jp.quant_table_count = quantTables - 1;
    for (int32_t i = 0; i < 4; ++i) {
      for (uint8_t& b : quantBytes[i]) b = payload.next();
      jp.quant_table_specs[i].table_id = (h[16] >> i) & 1 ? i : 0;
      jp.quant_table_specs[i].table_bytes = (h[17] >> i) & 1 ? nullptr : quantBytes[i];
    }
  }
  if (huffmanPairs != 0) {
    jp.use_caller_huffman_tables = 1;
    jp.huffman_table_pairs = huffmanPairs - 1 + (h[18] & 1);
    for (int32_t t = 0; t < 4; ++t) {
      for (int32_t l = 0; l < 16; ++l) bits[t][l] = payload.next() % (l < 8 ? 4 : 40);
      for (int32_t s = 0; s < 256; ++s) symbols[t][s] = payload.next();
      jp.huffman_table_specs[t] = {t % 2, t / 2, bits[t], symbols[t]};
    }
    for (int32_t i = 0; i < 4; ++i) {
      jp.dc_table_selectors[i] = (h[19] >> i) & 1;
      jp.ac_table_selectors[i] = (h[19] >> (i + 4)) & 1;
    }
  }

  std::vector<uint8_t> output(outputSize);
  cp.jpeg_buffer = output.data();
  cp.jpeg_buffer_size = static_cast<int32_t>(outputSize);
  if (tablesFirst) {
    rmxWrite(&cp, RMX_MODE_WRITE_TABLES_BUFFER);
    cp.jpeg_buffer_size = static_cast<int32_t>(outputSize);
  }
  for (int write = 0; write < (secondWrite ? 2 : 1); ++write) {
    if (write == 1) {
      cp.jpeg_buffer_size = static_cast<int32_t>(outputSize);
      jp.progressive_scan_count = progressive ? 0 : 1;
    }
    for (int calls = 0; calls < 20000; ++calls) {
      jp.interrupt_after_mcu = interrupts ? 1 : 0;
      const int32_t status = rmxWrite(&cp, mode);
      if (status != RMX_STATUS_INTERRUPT_SUCCESS) break;
    }
    // A reported size never exceeds the buffer.
    if (cp.jpeg_buffer_size < 0 || static_cast<size_t>(cp.jpeg_buffer_size) > outputSize) __builtin_trap();
  }
  rmxFree(&cp);
  return 0;
}
