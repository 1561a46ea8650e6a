/*
 * Judges a read or write request by its properties and works out the byte distance between pixel
 * rows. validateProperties runs its checks in a fixed order and returns at the first failure, so
 * the order decides which status a request with several faults gets. Pixel fields come first, then
 * the JPEG source or target, then the channel count, and after the write-only checks the colour
 * pairing, looked up in one table per direction. The request is only read, and no state lasts
 * between calls.
 */
#include "interface/validate_properties.h"

namespace {

constexpr int32_t kAnyChannels = 0;        // bounded only by the pixel checks
constexpr int32_t kAtLeastJpeg = -1;       // pixel_channels >= jpeg_channels
// Has the same value as kAnyChannels; the column it stands in decides which of the two is meant.
constexpr int32_t kAnyJpegChannels = 0;    // 1..256 (already checked)

// One supported pairing of a JPEG description with a pixel layout.
struct COLOR_PAIR {
  int32_t jpeg_channels;
  int32_t jpeg_color;
  int32_t pixel_color;
  int32_t pixel_channels;
};

constexpr COLOR_PAIR kReadPairs[] = {
    {1, RMX_COLOR_GRAY, RMX_COLOR_RGB, 3},
    {1, RMX_COLOR_GRAY, RMX_COLOR_BGR, 3},
    {1, RMX_COLOR_GRAY, RMX_COLOR_GRAY, 1},
    {1, RMX_COLOR_GRAY, RMX_COLOR_CMYK, 4},
    {3, RMX_COLOR_RGB, RMX_COLOR_RGB, 3},
    {3, RMX_COLOR_RGB, RMX_COLOR_BGR, 3},
    {3, RMX_COLOR_RGB, RMX_COLOR_CMYK, 4},
    {3, RMX_COLOR_YCBCR, RMX_COLOR_RGB, 3},
    {3, RMX_COLOR_YCBCR, RMX_COLOR_BGR, 3},
    {3, RMX_COLOR_YCBCR, RMX_COLOR_YCBCR, kAnyChannels},
    {3, RMX_COLOR_YCBCR, RMX_COLOR_GRAY, 1},
    {3, RMX_COLOR_YCBCR, RMX_COLOR_CMYK, 4},
    {4, RMX_COLOR_CMYK, RMX_COLOR_CMYK, 4},
    {4, RMX_COLOR_YCCK, RMX_COLOR_CMYK, 4},
    {kAnyJpegChannels, RMX_COLOR_OTHER, RMX_COLOR_OTHER, kAnyChannels},
};

// Narrower than the read table for CMYK pixels: they go only into CMYK or YCCK JPEGs. RGB pixels
// with a fourth channel are accepted for YCbCr JPEGs alone.
constexpr COLOR_PAIR kWritePairs[] = {
    {1, RMX_COLOR_GRAY, RMX_COLOR_RGB, 3},
    {1, RMX_COLOR_GRAY, RMX_COLOR_BGR, 3},
    {1, RMX_COLOR_GRAY, RMX_COLOR_GRAY, 1},
    {3, RMX_COLOR_RGB, RMX_COLOR_RGB, 3},
    {3, RMX_COLOR_RGB, RMX_COLOR_BGR, 3},
    {3, RMX_COLOR_YCBCR, RMX_COLOR_RGB, 3},
    {3, RMX_COLOR_YCBCR, RMX_COLOR_RGB, 4},
    {3, RMX_COLOR_YCBCR, RMX_COLOR_BGR, 3},
    {3, RMX_COLOR_YCBCR, RMX_COLOR_YCBCR, 3},
    {3, RMX_COLOR_YCBCR, RMX_COLOR_GRAY, 1},
    {4, RMX_COLOR_CMYK, RMX_COLOR_CMYK, 4},
    {4, RMX_COLOR_YCCK, RMX_COLOR_CMYK, 4},
    {kAnyJpegChannels, RMX_COLOR_OTHER, RMX_COLOR_OTHER, kAtLeastJpeg},
};

// Needs jpeg_channels checked beforehand, since the RMX_COLOR_OTHER row accepts any count. On a
// write that row wants enough pixel channels: 4 JPEG channels from 3 pixel channels match nothing,
// from 5 they pass.
template <size_t N>
bool pairListed(const COLOR_PAIR (&table)[N], const CODEC_PROPERTIES* p) {
  for (const COLOR_PAIR& pair : table) {
    if (pair.jpeg_channels != kAnyJpegChannels && pair.jpeg_channels != p->jpeg_channels) continue;
    if (pair.jpeg_color != p->jpeg_color || pair.pixel_color != p->pixel_color) continue;
    if (pair.pixel_channels == kAnyChannels) return true;
    if (pair.pixel_channels == kAtLeastJpeg) {
      if (p->pixel_channels >= p->jpeg_channels) return true;
      continue;
    }
    if (pair.pixel_channels == p->pixel_channels) return true;
  }
  return false;
}

// JPEG subsampling codes a write accepts for its channel count.
bool subsamplingAllowed(int32_t channels, int32_t code) {
  if (code == RMX_SUBSAMPLING_NONE) return true;
  if (channels == 3) return code == RMX_SUBSAMPLING_420 || code == RMX_SUBSAMPLING_422;
  if (channels == 4) return code == RMX_SUBSAMPLING_4204 || code == RMX_SUBSAMPLING_4224;
  return false;
}

bool inRange(int32_t value, int32_t low, int32_t high) { return value >= low && value <= high; }

}  // namespace

// A width of 101 with 3 channels and a pad of 1 gives 304, or -304 for a negative height. A packed
// write of width 100 without pad gives 200, although the write table still demands 3
// pixel_channels for it.
int64_t pixelLineStep(const CODEC_PROPERTIES* p, bool writing) {
  const int64_t bytesPerPixel =
      (writing && p->pixel_subsampling == RMX_SUBSAMPLING_422) ? 2 : static_cast<int64_t>(p->pixel_channels);
  const int64_t step = static_cast<int64_t>(p->pixel_width) * bytesPerPixel + p->pixel_row_pad;
  return p->pixel_height < 0 ? -step : step;
}

int32_t validateProperties(const CODEC_PROPERTIES* p) {
  const JPEG_PROPERTIES* jp = &p->jpeg_properties;
  const int32_t mode = jp->io_mode;
  if (!isReadMode(mode) && !isWriteMode(mode)) return RMX_STATUS_INVALID_JPEG_PROPERTIES;
  const bool writing = isWriteMode(mode);

  // With raw planes the buffer, size and pad go unchecked, but pixel colour and channels must
  // still match a pair below.
  if (isPixelMode(mode) && jp->raw_planes == nullptr) {
    if (p->pixel_buffer == nullptr || !inRange(p->pixel_width, 1, 65535) ||
        !inRange(p->pixel_height, -65535, 65535)) {
      return RMX_STATUS_INVALID_JPEG_PROPERTIES;
    }
    if (isThumbnailMode(mode) && p->pixel_color != RMX_COLOR_RGB && p->pixel_color != RMX_COLOR_BGR) {
      return RMX_STATUS_THUMBNAIL_HAS_WRONG_COLOR;
    }
    if (p->pixel_row_pad < 0 || !inRange(p->pixel_channels, 1, 255)) return RMX_STATUS_INVALID_JPEG_PROPERTIES;
    if (!(p->pixel_subsampling == RMX_SUBSAMPLING_NONE ||
          (p->pixel_subsampling == RMX_SUBSAMPLING_422 && p->pixel_color == RMX_COLOR_YCBCR))) {
      return RMX_STATUS_UNSUPPORTED_SUBSAMPLING;
    }
    // The row step is kept in the 32-bit pixel_line_step; the buffer's span (up to
    // 65535 rows of such steps) is only ever addressed through 64-bit offsets.
    const int64_t step = pixelLineStep(p, writing);
    // Width times channels stays below 17 million; it is a large pad that can push the step out of
    // range.
    if (step < INT32_MIN || step > INT32_MAX) return RMX_STATUS_INVALID_JPEG_PROPERTIES;
  }

  if (isFileMode(mode)) {
    if (p->jpeg_file_name == nullptr) return RMX_STATUS_INVALID_JPEG_PROPERTIES;
  } else if (p->jpeg_buffer == nullptr || p->jpeg_buffer_size == 0) {
    return RMX_STATUS_INVALID_JPEG_PROPERTIES;
  }

  if (!inRange(p->jpeg_channels, 1, 256)) return RMX_STATUS_INVALID_JPEG_PROPERTIES;

  if (writing) {
    if (isPixelMode(mode)) {
      if (!inRange(p->jpeg_width, 1, 65535) || !inRange(p->jpeg_height, 1, 65535)) {
        return RMX_STATUS_INVALID_JPEG_PROPERTIES;
      }
      // Stands before the subsampling check, so a 4-channel CMYK JPEG from 3-channel pixels fails
      // as invalid properties whatever its subsampling code.
      if (!(p->pixel_color == RMX_COLOR_GRAY || p->jpeg_color == RMX_COLOR_YCBCR ||
            p->pixel_channels >= p->jpeg_channels)) {
        return RMX_STATUS_INVALID_JPEG_PROPERTIES;
      }
    }
    if (!subsamplingAllowed(p->jpeg_channels, p->jpeg_subsampling)) return RMX_STATUS_UNSUPPORTED_SUBSAMPLING;
    if (!pairListed(kWritePairs, p)) return RMX_STATUS_INVALID_JPEG_PROPERTIES;
  } else if (!pairListed(kReadPairs, p)) {
    return RMX_STATUS_INVALID_JPEG_PROPERTIES;
  }

  // The unsigned cast turns negative values into large ones, so one comparison leaves only 0 and
  // 1.
  if (static_cast<uint32_t>(jp->spare_switch) > 1u) return RMX_STATUS_INVALID_JPEG_PROPERTIES;
  if (jp->smooth_upsampling == 1 && jp->raw_planes != nullptr) return RMX_STATUS_INVALID_JPEG_PROPERTIES;
  return RMX_STATUS_SUCCESS;
}
