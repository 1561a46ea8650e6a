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
//
// The sequence may go on, on the same record: the same request into a file,
// whose bytes must equal the memory write's; a parameters read of the file and
// the image read that continues it; and the memory write once more, which must
// give the same bytes again.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "rmx.h"

namespace {

constexpr size_t kHeaderBytes = 24;

// Pixel and JPEG descriptions: the admitted pairs and a few that are refused.
struct LAYOUT {
  int32_t pixel_color;
  int32_t pixel_channels;
  int32_t pixel_subsampling;
  int32_t jpeg_color;
  int32_t jpeg_channels;
};
constexpr LAYOUT kLayouts[] = {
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
struct PAYLOAD {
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

// The file the file-mode writes make, one per fuzzing process.
const std::string& filePath() {
  static const std::string path = "/tmp/rmx_write_fuzzer_" + std::to_string(getpid()) + ".jpg";
  return path;
}

std::vector<uint8_t> readFile() {
  std::vector<uint8_t> bytes;
  std::FILE* f = std::fopen(filePath().c_str(), "rb");
  if (f == nullptr) return bytes;
  uint8_t chunk[4096];
  size_t n = 0;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
  std::fclose(f);
  return bytes;
}

struct RAW_INPUT {
  RAW_PLANES raw;
  std::vector<int16_t> planes[4];
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kHeaderBytes) return 0;
  const uint8_t* h = data;
  PAYLOAD payload{data + kHeaderBytes, size - kHeaderBytes};
  const LAYOUT& layout = kLayouts[h[0] % (sizeof kLayouts / sizeof kLayouts[0])];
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
  const bool thenFile = (h[20] & 4) != 0;     // then into a file, read back, and into memory again
  const int32_t channels = layout.jpeg_channels;

  CODEC_PROPERTIES cp;
  std::memset(&cp, 0, sizeof cp);
  if (rmxInit(&cp) != 0) return 0;
  JPEG_PROPERTIES& jp = cp.jpeg_properties;

  const int32_t bytesPerPixel = layout.pixel_subsampling == 2 ? 2 : layout.pixel_channels;
  const size_t rows = static_cast<size_t>(pixelHeight > 0 ? pixelHeight : 0);
  const size_t rowBytes =
      static_cast<size_t>(pixelWidth > 0 ? pixelWidth : 0) * static_cast<size_t>(bytesPerPixel) + static_cast<size_t>(pad);
  std::vector<uint8_t> pixels(rowBytes * rows + 1);
  for (uint8_t& b : pixels) b = payload.next();
  // The whole request, stated again before every write of the sequence (a read
  // hands its image's description back in the public fields).
  const auto describe = [&]() {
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
    cp.color_conversion = 1;
    cp.resampling = 1;
    jp.restart_interval = restart;
    jp.progressive_scan_count = progressive ? 1 : 0;
  };
  describe();

  // Raw planes sized for the MCU grid of the subsampling code.
  RAW_INPUT rawInput{};
  if (raw) {
    const size_t maxH = code >= 1 && code <= 4 ? 2 : 1;
    const size_t maxV = code == 1 || code == 3 ? 2 : 1;
    const size_t mcusPerRow = (static_cast<size_t>(jpegWidth) + 8 * maxH - 1) / (8 * maxH);
    const size_t mcuRows = (static_cast<size_t>(jpegHeight) + 8 * maxV - 1) / (8 * maxV);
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
  // One write, stopped after every MCU when asked, until a call is not 1.
  const auto write = [&](int32_t writeMode) {
    int32_t status = RMX_STATUS_INTERRUPT_SUCCESS;
    for (int calls = 0; calls < 20000 && status == RMX_STATUS_INTERRUPT_SUCCESS; ++calls) {
      jp.interrupt_after_mcu = interrupts ? 1 : 0;
      status = rmxWrite(&cp, writeMode);
    }
    return status;
  };
  int32_t status = 0;
  for (int round = 0; round < (secondWrite ? 2 : 1); ++round) {
    if (round == 1) {
      cp.jpeg_buffer_size = static_cast<int32_t>(outputSize);
      jp.progressive_scan_count = progressive ? 0 : 1;
    }
    status = write(mode);
    // A reported size never exceeds the buffer.
    if (cp.jpeg_buffer_size < 0 || static_cast<size_t>(cp.jpeg_buffer_size) > outputSize) __builtin_trap();
  }
  if (thenFile && status == 0) {
    const std::vector<uint8_t> written(output.begin(), output.begin() + cp.jpeg_buffer_size);
    const int32_t secondKind = jp.progressive_scan_count;
    // The same request into a file: the same bytes (a file has no size limit).
    cp.jpeg_file_name = const_cast<char*>(filePath().c_str());
    if (write(mode - 1) == 0 && readFile() != written) __builtin_trap();
    // The file read back on the record: its parameters, then the image read
    // that continues at the first scan header. A read reports what it reads in
    // the table descriptions and selectors, so the write's are kept aside.
    JPEG_PROPERTIES request = jp;
    std::memset(jp.quant_table_specs, 0, sizeof jp.quant_table_specs);
    std::memset(jp.huffman_table_specs, 0, sizeof jp.huffman_table_specs);
    jp.raw_planes = nullptr;
    jp.interrupt_after_mcu = 0;
    jp.roi_left = jp.roi_top = jp.roi_right = jp.roi_bottom = 0;
    if (rmxRead(&cp, RMX_MODE_READ_PARAMS_FILE) == 0 && cp.jpeg_width > 0 && cp.jpeg_height > 0 &&
        (cp.jpeg_channels == 1 || cp.jpeg_channels == 3 || cp.jpeg_channels == 4)) {
      const int32_t decodedChannels = cp.jpeg_channels == 1 ? 1 : cp.jpeg_channels == 3 ? 3 : 4;
      std::vector<uint8_t> decoded(static_cast<size_t>(cp.jpeg_width) * static_cast<size_t>(cp.jpeg_height) *
                                   static_cast<size_t>(decodedChannels));
      cp.pixel_buffer = decoded.data();
      cp.pixel_width = cp.jpeg_width;
      cp.pixel_height = cp.jpeg_height;
      cp.pixel_row_pad = 0;
      cp.pixel_channels = decodedChannels;
      cp.pixel_color = decodedChannels == 1 ? RMX_COLOR_GRAY : decodedChannels == 3 ? RMX_COLOR_BGR : RMX_COLOR_CMYK;
      cp.pixel_subsampling = 0;
      rmxRead(&cp, RMX_MODE_READ_IMAGE_FILE);
    }
    std::memcpy(jp.quant_table_specs, request.quant_table_specs, sizeof jp.quant_table_specs);
    std::memcpy(jp.huffman_table_specs, request.huffman_table_specs, sizeof jp.huffman_table_specs);
    std::memcpy(jp.dc_table_selectors, request.dc_table_selectors, sizeof jp.dc_table_selectors);
    std::memcpy(jp.ac_table_selectors, request.ac_table_selectors, sizeof jp.ac_table_selectors);
    jp.quant_table_count = request.quant_table_count;
    jp.huffman_table_pairs = request.huffman_table_pairs;
    jp.raw_planes = request.raw_planes;
    // And into memory once more: what the first write gave.
    describe();
    jp.roi_left = jp.roi_top = jp.roi_right = jp.roi_bottom = 0;
    jp.progressive_scan_count = secondKind;
    cp.jpeg_buffer = output.data();
    cp.jpeg_buffer_size = static_cast<int32_t>(outputSize);
    std::fill(output.begin(), output.end(), 0);
    if (write(mode) != 0 || cp.jpeg_buffer_size != static_cast<int32_t>(written.size()) ||
        !std::equal(written.begin(), written.end(), output.begin())) {
      __builtin_trap();
    }
  }
  rmxFree(&cp);
  return 0;
}
