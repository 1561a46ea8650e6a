// libFuzzer target: a short sequence of rmxRead calls on one record, from memory
// and from a file, on arbitrary bytes.
//
// The first input byte chooses the request: bits 0..2 the read (whole image into
// BGR, grey or 4-byte pixels, parameters, tables then abbreviated image,
// thumbnail, Y Cb Y Cr), bit 3 an interrupt after every MCU, bit 4 bottom-up
// rows, bits 5..7 (image reads) a region: 0 the whole image, else one of seven
// regions read, then a second region on the same record (the resume table, the
// coefficient buffer kept by a progressive region read). The rest is the JPEG
// stream. Whole-image reads of frames up to 1 Mpx are also read at a reduced
// size or with smoothing, chosen by the input's length.
//
// A whole-image read runs on one record the parameters read, the image read from
// memory, a parameters read from the file followed by the image read that
// continues at its scan header, and the image read from memory once more. A
// second record reads the image from the file; its pixels, and those of the
// last read on the used record, must equal the first memory read's when both
// complete. The pixel buffer is sized from the parameters read but holds at
// most 1 Mpx: a larger frame (sequential or progressive, whole, reduced,
// smoothed or a region of it) is read into a buffer that takes its top-left
// part, so the decoder's work must follow the data present and that buffer,
// never the frame a header declares. Every write the decoder makes must land
// inside the buffer.
//
// A read of a small image goes on with a write on the same record: the pixels
// read, encoded into a file, then that file read back on the record and on a
// fresh one, which must agree.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "rmx.h"

namespace {

constexpr int64_t kMaxPixels = int64_t{1} << 20;  // the largest buffer a run allocates
// Calls of one interrupted read (one MCU each): every MCU of a 1 Mpx frame read
// one scan per component. An input declaring a larger frame gets fewer: each
// call does a scan's set-up (its tables), and the reads of a declared-huge
// frame would all run to the cap.
constexpr int kMaxInterruptedCalls = 100000;
constexpr int kMaxInterruptedCallsOfHugeFrames = 4096;
int gInterruptedCalls = kMaxInterruptedCalls;

// Under AddressSanitizer a heap block costs time in proportion to its size
// when it is mapped and freed (its shadow is written whole), however little of
// it the decoder touches. A progressive frame's coefficient buffer follows the
// declared frame (up to 1 GB), so inputs declaring a progressive frame whose
// buffer passes this size are left out: what would be measured is the
// sanitizer's mapping, not the decoder's work.
constexpr int64_t kMaxCoefficientBytes = int64_t{32} << 20;

// The largest frame any frame header in the input declares, in pixels.
int64_t largestDeclaredFrame(const std::vector<uint8_t>& jpeg) {
  int64_t largest = 0;
  for (size_t i = 0; i + 8 < jpeg.size(); ++i) {
    if (jpeg[i] != 0xFF || jpeg[i + 1] < 0xC0 || jpeg[i + 1] > 0xC2) continue;
    const int64_t pixels = int64_t{(jpeg[i + 5] << 8) | jpeg[i + 6]} * ((jpeg[i + 7] << 8) | jpeg[i + 8]);
    if (pixels > largest) largest = pixels;
  }
  return largest;
}

// The largest coefficient buffer any progressive frame header in the input
// asks for: MCUs of the largest factors times the blocks of one MCU.
int64_t largestProgressiveBuffer(const std::vector<uint8_t>& jpeg) {
  int64_t largest = 0;
  for (size_t i = 0; i + 10 < jpeg.size(); ++i) {
    if (jpeg[i] != 0xFF || jpeg[i + 1] != 0xC2) continue;
    const int64_t height = (jpeg[i + 5] << 8) | jpeg[i + 6];
    const int64_t width = (jpeg[i + 7] << 8) | jpeg[i + 8];
    const size_t count = jpeg[i + 9];
    int64_t maxH = 1, maxV = 1, blocks = 0;
    for (size_t k = 0; k < count && i + 12 + 3 * k < jpeg.size(); ++k) {
      const int64_t h = jpeg[i + 11 + 3 * k] >> 4;
      const int64_t v = jpeg[i + 11 + 3 * k] & 15;
      maxH = h > maxH ? h : maxH;
      maxV = v > maxV ? v : maxV;
      blocks += h * v;
    }
    const int64_t bytes = (width + 8 * maxH - 1) / (8 * maxH) * ((height + 8 * maxV - 1) / (8 * maxV)) * blocks * 128;
    if (bytes > largest) largest = bytes;
  }
  return largest;
}

struct RECORD {
  CODEC_PROPERTIES cp;
  char comment[16];
  RECORD() {
    std::memset(&cp, 0, sizeof cp);
    rmxInit(&cp);
    cp.jpeg_properties.jpeg_comment = comment;
  }
  ~RECORD() { rmxFree(&cp); }
  // The comment size is in and out (the payload length comes back), so a caller
  // states its buffer's size again before every read.
  int32_t read(int32_t mode) {
    cp.jpeg_properties.jpeg_comment_size = sizeof comment;
    return rmxRead(&cp, mode);
  }
};

// The input as a file, one per fuzzing process.
const std::string& filePath() {
  static const std::string path = "/tmp/rmx_read_fuzzer_" + std::to_string(getpid()) + ".jpg";
  return path;
}

bool writeFile(const std::vector<uint8_t>& jpeg) {
  std::FILE* f = std::fopen(filePath().c_str(), "wb");
  if (f == nullptr) return false;
  const bool written = std::fwrite(jpeg.data(), 1, jpeg.size(), f) == jpeg.size();
  return std::fclose(f) == 0 && written;
}

// What a parameters read reported, and the pixel layout asked for.
struct REGION {
  int32_t left, top, right, bottom;
};

struct LAYOUT {
  int32_t width;
  int32_t height;  // negative: bottom-up
  int32_t channels;
  int32_t color;
  int32_t jpeg_channels;
  int32_t jpeg_color;
};

// One image read, repeated while it is interrupted; its final status.
int32_t readImage(RECORD& r, int32_t mode, const LAYOUT& layout, std::vector<uint8_t>& pixels,
                  bool interrupts, const REGION& region = {0, 0, 0, 0}) {
  const int32_t rows = layout.height < 0 ? -layout.height : layout.height;
  pixels.assign(static_cast<size_t>(layout.width) * static_cast<size_t>(rows) * static_cast<size_t>(layout.channels),
                0xEE);
  int32_t status = RMX_STATUS_INTERRUPT_SUCCESS;
  for (int calls = 0; calls < gInterruptedCalls && status == RMX_STATUS_INTERRUPT_SUCCESS; ++calls) {
    CODEC_PROPERTIES& cp = r.cp;
    cp.pixel_buffer = pixels.data();
    cp.pixel_width = layout.width;
    cp.pixel_height = layout.height;
    cp.pixel_channels = layout.channels;
    cp.pixel_color = layout.color;
    cp.jpeg_channels = layout.jpeg_channels;
    cp.jpeg_color = layout.jpeg_color;
    JPEG_PROPERTIES& jp = cp.jpeg_properties;
    jp.roi_left = region.left;
    jp.roi_top = region.top;
    jp.roi_right = region.right;
    jp.roi_bottom = region.bottom;
    jp.interrupt_after_mcu = interrupts ? 1 : 0;
    status = r.read(mode);
  }
  return status;
}

// A read at 1/2, 1/4 or 1/8 size, or at full size, with smooth upsampling or
// without, on a fresh record; which one follows from the input's length, so
// that mutations try each on every stream. The buffer holds the reduced image.
void readReduced(std::vector<uint8_t>& jpeg, const LAYOUT& layout, bool interrupts) {
  const int32_t scale = 1 << (jpeg.size() & 3);
  const int32_t modes[4] = {RMX_MODE_READ_IMAGE_BUFFER, RMX_MODE_READ_HALF_BUFFER,
                            RMX_MODE_READ_QUARTER_BUFFER, RMX_MODE_READ_EIGHTH_BUFFER};
  RECORD reduced;
  reduced.cp.jpeg_buffer = jpeg.data();
  reduced.cp.jpeg_buffer_size = static_cast<int32_t>(jpeg.size());
  if (reduced.read(RMX_MODE_READ_PARAMS_BUFFER) != 0) return;
  reduced.cp.jpeg_properties.smooth_upsampling = static_cast<int32_t>((jpeg.size() >> 2) & 1);
  LAYOUT part = layout;
  const int32_t rows = layout.height < 0 ? -layout.height : layout.height;
  part.width = (layout.width + scale - 1) / scale;
  part.height = (rows + scale - 1) / scale;
  if (layout.height < 0) part.height = -part.height;
  std::vector<uint8_t> pixels;
  readImage(reduced, modes[jpeg.size() & 3], part, pixels, interrupts);
}

// Pixels of a read written again, for the write that follows the reads.
constexpr int64_t kMaxRewrittenPixels = int64_t{1} << 16;

const std::string& writtenPath() {
  static const std::string path = "/tmp/rmx_read_fuzzer_written_" + std::to_string(getpid()) + ".jpg";
  return path;
}

// The file at writtenPath(): parameters read, then the image read that continues it.
int32_t readWritten(RECORD& r, const LAYOUT& layout, std::vector<uint8_t>& pixels) {
  CODEC_PROPERTIES& cp = r.cp;
  cp.jpeg_file_name = const_cast<char*>(writtenPath().c_str());
  JPEG_PROPERTIES& jp = cp.jpeg_properties;
  jp.roi_left = jp.roi_top = jp.roi_right = jp.roi_bottom = 0;
  jp.interrupt_after_mcu = 0;
  const int32_t status = r.read(RMX_MODE_READ_PARAMS_FILE);
  if (status != 0) return status;
  return readImage(r, RMX_MODE_READ_IMAGE_FILE, layout, pixels, false);
}

// The pixels a read gave, written into a file on the same record and read back.
void writeAndReadBack(RECORD& r, LAYOUT layout, std::vector<uint8_t>& pixels) {
  const int32_t rows = layout.height < 0 ? -layout.height : layout.height;
  if (int64_t{layout.width} * rows > kMaxRewrittenPixels || layout.color == RMX_COLOR_YCBCR) return;
  CODEC_PROPERTIES& cp = r.cp;
  cp.pixel_buffer = pixels.data();
  cp.pixel_width = layout.width;
  cp.pixel_height = layout.height;
  cp.pixel_row_pad = 0;
  cp.pixel_channels = layout.channels;
  cp.pixel_color = layout.color;
  cp.pixel_subsampling = RMX_SUBSAMPLING_NONE;
  cp.jpeg_file_name = const_cast<char*>(writtenPath().c_str());
  cp.jpeg_width = layout.width;
  cp.jpeg_height = rows;
  cp.jpeg_channels = layout.channels == 4 ? 4 : layout.channels;
  cp.jpeg_color = layout.channels == 1 ? RMX_COLOR_GRAY : layout.channels == 4 ? RMX_COLOR_CMYK : RMX_COLOR_YCBCR;
  cp.jpeg_subsampling = layout.channels == 3 ? RMX_SUBSAMPLING_420 : RMX_SUBSAMPLING_NONE;
  cp.jpeg_quality = 75;
  cp.color_conversion = 1;
  JPEG_PROPERTIES& jp = cp.jpeg_properties;
  jp.roi_left = jp.roi_top = jp.roi_right = jp.roi_bottom = 0;
  jp.interrupt_after_mcu = 0;
  jp.restart_interval = 0;
  jp.progressive_scan_count = 0;
  jp.smooth_upsampling = 0;
  if (rmxWrite(&cp, RMX_MODE_WRITE_IMAGE_FILE) != 0) return;
  layout.jpeg_channels = cp.jpeg_channels;
  layout.jpeg_color = cp.jpeg_color;
  std::vector<uint8_t> again;
  std::vector<uint8_t> fresh;
  RECORD other;
  const int32_t againStatus = readWritten(r, layout, again);
  const int32_t freshStatus = readWritten(other, layout, fresh);
  if (againStatus != freshStatus || again != fresh) {
    std::fprintf(stderr, "a file written and read back on a used record differs from a fresh record's read\n");
    std::abort();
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
  const bool haveFile = writeFile(jpeg);

  RECORD r;
  r.cp.jpeg_buffer = jpeg.data();
  r.cp.jpeg_buffer_size = static_cast<int32_t>(jpeg.size());
  r.cp.jpeg_file_name = const_cast<char*>(filePath().c_str());

  if (kind == 5) {
    // Tables read, then the same bytes as an abbreviated image.
    r.read(RMX_MODE_READ_TABLES_BUFFER);
  }
  const int32_t params = r.read(RMX_MODE_READ_PARAMS_BUFFER);
  if (kind == 3 || params != 0) return 0;

  LAYOUT layout{r.cp.jpeg_width, r.cp.jpeg_height, 3, RMX_COLOR_BGR, r.cp.jpeg_channels,
                r.cp.jpeg_color};
  if (kind == 6) {
    // Sometimes one pixel narrower than the thumbnail: the read must refuse it.
    layout.width = r.cp.jpeg_thumbnail_width + ((options >> 5) & 3) - 1;
    layout.height = r.cp.jpeg_thumbnail_height > 0 ? r.cp.jpeg_thumbnail_height : 1;
  } else if (kind == 1 || r.cp.jpeg_channels == 1) {
    layout.channels = r.cp.jpeg_channels == 1 ? 1 : 3;
    layout.color = r.cp.jpeg_channels == 1 ? RMX_COLOR_GRAY : RMX_COLOR_BGR;
  } else if (kind == 2 || r.cp.jpeg_channels == 4) {
    layout.channels = 4;
    layout.color = RMX_COLOR_CMYK;
  } else if (kind == 7 && r.cp.jpeg_channels == 3) {
    layout.color = RMX_COLOR_YCBCR;
  }
  if (layout.width <= 0 || layout.height <= 0) return 0;
  const int32_t choice = kind == 6 ? 0 : options >> 5;
  if (largestProgressiveBuffer(jpeg) > kMaxCoefficientBytes) return 0;
  gInterruptedCalls = largestDeclaredFrame(jpeg) > kMaxPixels ? kMaxInterruptedCallsOfHugeFrames : kMaxInterruptedCalls;
  // At most 1 Mpx: the top-left part of a larger frame.
  if (int64_t{layout.width} * layout.height > kMaxPixels) {
    layout.height = static_cast<int32_t>(kMaxPixels / layout.width);
    if (layout.height < 1) layout.height = 1;
  }
  if (bottomUp) layout.height = -layout.height;

  std::vector<uint8_t> fromMemory;
  std::vector<uint8_t> fromFile;
  if (kind == 6) {
    readImage(r, RMX_MODE_READ_THUMBNAIL_BUFFER, layout, fromMemory, false);
    if (haveFile) readImage(r, RMX_MODE_READ_THUMBNAIL_FILE, layout, fromFile, false);
    return 0;
  }
  const int32_t memoryMode = kind == 5 ? RMX_MODE_READ_ABBREVIATED_BUFFER : RMX_MODE_READ_IMAGE_BUFFER;
  const int32_t fileMode = kind == 5 ? RMX_MODE_READ_ABBREVIATED_FILE : RMX_MODE_READ_IMAGE_FILE;
  if (choice != 0) {
    // Regions inside, across and past the image's edges, and empty ones; the
    // buffer holds exactly the region's clamped size.
    const int32_t width = layout.width;
    const int32_t height = layout.height < 0 ? -layout.height : layout.height;
    const REGION regions[7] = {{0, 0, width / 2 + 1, height / 2 + 1},
                               {width / 3, height / 3, width / 3 + 17, height / 3 + 9},
                               {width - 5, height - 3, width + 40, height + 40},
                               {-9, height / 2, width / 2, height},
                               {width / 2, 0, width / 2, height},
                               {1, 1, width - 1, height - 1},
                               {0, height - 1, 0, 0}};
    for (const REGION& region : {regions[choice - 1], regions[(choice + 2) % 7]}) {
      const int32_t left = region.left < 0 ? 0 : region.left;
      const int32_t top = region.top < 0 ? 0 : region.top;
      const int32_t right = region.right == 0 || region.right > width ? width : region.right;
      const int32_t bottom = region.bottom == 0 || region.bottom > height ? height : region.bottom;
      LAYOUT part = layout;
      part.width = right > left ? right - left : 1;
      part.height = bottom > top ? bottom - top : 1;
      if (bottomUp) part.height = -part.height;
      readImage(r, memoryMode, part, fromMemory, interrupts, region);
    }
    return 0;
  }
  const int32_t memoryStatus = readImage(r, memoryMode, layout, fromMemory, interrupts);
  if (!haveFile) return 0;
  // The same read from the file on a record in the same state (tables persist on
  // a record by design, so a second read of the stream on `r` may differ).
  {
    RECORD other;
    other.cp.jpeg_buffer = jpeg.data();
    other.cp.jpeg_buffer_size = static_cast<int32_t>(jpeg.size());
    other.cp.jpeg_file_name = const_cast<char*>(filePath().c_str());
    if (kind == 5) other.read(RMX_MODE_READ_TABLES_BUFFER);
    other.read(RMX_MODE_READ_PARAMS_BUFFER);
    const int32_t fileStatus = readImage(other, fileMode, layout, fromFile, interrupts);
    if (memoryStatus == 0 && fileStatus == 0 && fromMemory != fromFile) {
      std::fprintf(stderr, "a file read gave other pixels than the same bytes in memory\n");
      std::abort();
    }
  }
  // Further reads on the one record: a parameters read from the file leaves it
  // at the first scan header, where the image read continues; then the image
  // from memory again, as the fresh record read it. (A record keeps tables
  // between reads by design, but a stream whose read completes defines every
  // table it uses before using it.)
  if (r.read(RMX_MODE_READ_PARAMS_FILE) == 0) readImage(r, fileMode, layout, fromFile, false);
  std::vector<uint8_t> again;
  const int32_t againStatus = readImage(r, memoryMode, layout, again, interrupts);
  if (memoryStatus == 0 && againStatus == 0 && again != fromMemory) {
    std::fprintf(stderr, "a read on a used record gave other pixels than on a fresh one\n");
    std::abort();
  }
  if (memoryStatus == 0 && kind != 5) writeAndReadBack(r, layout, fromMemory);
  if (kind != 5) readReduced(jpeg, layout, interrupts);
  return 0;
}
