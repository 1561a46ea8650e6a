// libFuzzer target: rmxRead from memory on arbitrary bytes.
//
// The first input byte chooses the request: bits 0..2 the read (whole image into
// BGR, grey or 4-byte pixels, parameters, tables then abbreviated image,
// thumbnail), bit 3 an interrupt after every MCU, bit 4 bottom-up rows, bits 5..7
// (image reads) a region: 0 the whole image, else one of seven regions read, then
// a second region on the same record (the resume table, the coefficient buffer
// kept by a progressive region read). The rest is the JPEG stream. The pixel buffer is sized from a parameters read, so every
// write the decoder makes must land inside it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "rmx.h"

namespace {

constexpr int64_t kMaxPixels = int64_t{1} << 20;  // keeps each run fast

// The largest frame any frame marker in the input declares. Decoding time follows
// the frame a stream declares, not the bytes it holds (missing data decodes as
// zero), and a later frame header may declare more than the parameters read saw,
// so inputs declaring a huge frame anywhere only get the header reads.
int64_t largestDeclaredFrame(const std::vector<uint8_t>& jpeg) {
  int64_t largest = 0;
  for (size_t i = 0; i + 8 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] >= 0xC0 && jpeg[i + 1] <= 0xC2) {
      const int64_t height = (jpeg[i + 5] << 8) | jpeg[i + 6];
      const int64_t width = (jpeg[i + 7] << 8) | jpeg[i + 8];
      if (height * width > largest) largest = height * width;
    }
  }
  return largest;
}

struct Record {
  CODEC_PROPERTIES cp;
  char comment[16];
  Record() {
    std::memset(&cp, 0, sizeof cp);
    rmxInit(&cp);
    cp.jpeg_properties.jpeg_comment = comment;
  }
  ~Record() { rmxFree(&cp); }
  // The comment size is in and out (the payload length comes back), so a caller
  // states its buffer's size again before every read.
  int32_t read(int32_t mode) {
    cp.jpeg_properties.jpeg_comment_size = sizeof comment;
    return rmxRead(&cp, mode);
  }
};

struct Region {
  int32_t left, top, right, bottom;
};

void readImage(Record& r, int32_t mode, bool interrupts, const Region& region = {0, 0, 0, 0}) {
  for (int calls = 0; calls < 100000; ++calls) {
    JPEG_PROPERTIES& jp = r.cp.jpeg_properties;
    jp.roi_left = region.left;
    jp.roi_top = region.top;
    jp.roi_right = region.right;
    jp.roi_bottom = region.bottom;
    jp.interrupt_after_mcu = interrupts ? 1 : 0;
    if (r.read(mode) != RMX_STATUS_INTERRUPT_SUCCESS) return;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t options = data[0];
  std::vector<uint8_t> jpeg(data + 1, data + size);
  const int32_t kind = options & 7;
  const bool interrupts = (options & 8) != 0;
  const bool bottomUp = (options & 16) != 0;

  Record r;
  r.cp.jpeg_buffer = jpeg.data();
  r.cp.jpeg_buffer_size = static_cast<int32_t>(jpeg.size());

  if (kind == 5) {
    // Tables read, then the same bytes as an abbreviated image.
    r.read(RMX_MODE_READ_TABLES_BUFFER);
  }
  const int32_t params = r.read(RMX_MODE_READ_PARAMS_BUFFER);
  if (kind == 3 || params != 0) return 0;

  int32_t width = r.cp.jpeg_width;
  int32_t height = r.cp.jpeg_height;
  int32_t channels = 3;
  int32_t color = RMX_COLOR_BGR;
  if (kind == 6) {
    // Sometimes one pixel narrower than the thumbnail: the read must refuse it.
    width = r.cp.jpeg_thumbnail_width + ((options >> 5) & 3) - 1;
    height = r.cp.jpeg_thumbnail_height > 0 ? r.cp.jpeg_thumbnail_height : 1;
    if (width <= 0) width = 1;
    channels = 3;
    color = RMX_COLOR_BGR;
  } else if (kind == 1 || r.cp.jpeg_channels == 1) {
    channels = r.cp.jpeg_channels == 1 ? 1 : 3;
    color = r.cp.jpeg_channels == 1 ? RMX_COLOR_GRAY : RMX_COLOR_BGR;
  } else if (kind == 2 || r.cp.jpeg_channels == 4) {
    channels = 4;
    color = RMX_COLOR_CMYK;
  } else if (kind == 7 && r.cp.jpeg_channels == 3) {
    channels = 3;
    color = RMX_COLOR_YCBCR;
  }
  if (width <= 0 || height <= 0 || int64_t{width} * height > kMaxPixels) return 0;
  if (largestDeclaredFrame(jpeg) > kMaxPixels) return 0;
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * channels);
  r.cp.pixel_buffer = pixels.data();
  r.cp.pixel_width = width;
  r.cp.pixel_height = bottomUp ? -height : height;
  r.cp.pixel_channels = channels;
  r.cp.pixel_color = color;
  if (kind == 6) {
    r.read(RMX_MODE_READ_THUMBNAIL_BUFFER);
    return 0;
  }
  const int32_t mode = kind == 5 ? RMX_MODE_READ_ABBREVIATED_BUFFER : RMX_MODE_READ_IMAGE_BUFFER;
  const int32_t choice = options >> 5;
  if (choice == 0) {
    readImage(r, mode, interrupts);
    return 0;
  }
  // Regions inside, across and past the image's edges, and empty ones; the
  // buffer holds exactly the region's clamped size.
  const Region regions[7] = {{0, 0, width / 2 + 1, height / 2 + 1},
                             {width / 3, height / 3, width / 3 + 17, height / 3 + 9},
                             {width - 5, height - 3, width + 40, height + 40},
                             {-9, height / 2, width / 2, height},
                             {width / 2, 0, width / 2, height},
                             {1, 1, width - 1, height - 1},
                             {0, height - 1, 0, 0}};
  for (const Region& region : {regions[choice - 1], regions[(choice + 2) % 7]}) {
    const int32_t left = region.left < 0 ? 0 : region.left;
    const int32_t top = region.top < 0 ? 0 : region.top;
    const int32_t right = region.right == 0 || region.right > width ? width : region.right;
    const int32_t bottom = region.bottom == 0 || region.bottom > height ? height : region.bottom;
    const int32_t w = right > left ? right - left : 1;
    const int32_t h = bottom > top ? bottom - top : 1;
    std::vector<uint8_t> part(static_cast<size_t>(w) * static_cast<size_t>(h) * channels);
    r.cp.pixel_buffer = part.data();
    r.cp.pixel_width = w;
    r.cp.pixel_height = bottomUp ? -h : h;
    readImage(r, mode, interrupts, region);
  }
  return 0;
}
