// The specialised per-MCU output routines: every MCU of an odd-sized image (or
// region) lands where placement says, with the bytes of its kernel, top-down and
// bottom-up, cropped at the image and at the caller's buffer, and nothing
// outside the visible pixels changes.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "codec/mcu_buffer.h"
#include "codec/mcu_routine_code.h"
#include "decoder/fast_output.h"
#include "decoder/output_selection.h"
#include "support/color_kernel_harness.h"
#include "support/sizes.h"

namespace {

using color_test::decode::randomSample;

// How one routine's MCU becomes a tile of caller pixels (the model): a kernel
// entry (tested on its own) or the plain level shift, then optional spreading
// of 3-byte pixels to R,G,B,255.
struct ROUTINE {
  const char* name;
  MCU_ROUTINE_CODE code;  // -1 for the grey routine, -2 for grey into 3 bytes
  MCU_ROUTINE routine;
  int32_t width, height;  // MCU size
  int32_t pixel;          // caller bytes per pixel
  color_test::decode::ENTRY kernel;  // null: plain level shift of `components` 1x1 blocks
  int32_t kernel_unit;       // bytes per pixel the kernel writes
  int32_t components;        // for the plain level shift
  const int32_t* offsets;
  bool grey_repeated = false;  // the plain level shift of component 0 in every byte
};

const std::vector<ROUTINE>& routines() {
  static const std::vector<ROUTINE> all = {
      {"Rgb444", MCU_ROUTINE_CODE_RGB_444, writeMcuYccToRgb444, 8, 8, 3, yccToRgbMcu444, 3, 0, kMcuPlaneOffsets444},
      {"Bgr444", MCU_ROUTINE_CODE_BGR_444, writeMcuYccToBgr444, 8, 8, 3, yccToBgrMcu444, 3, 0, kMcuPlaneOffsets444},
      {"Rgb420", MCU_ROUTINE_CODE_RGB_420, writeMcuYccToRgb420, 16, 16, 3, yccToRgbMcu420, 3, 0, kMcuPlaneOffsets420},
      {"Bgr420", MCU_ROUTINE_CODE_BGR_420, writeMcuYccToBgr420, 16, 16, 3, yccToBgrMcu420, 3, 0, kMcuPlaneOffsets420},
      {"Rgb422", MCU_ROUTINE_CODE_RGB_422, writeMcuYccToRgb422, 16, 8, 3, yccToRgbMcu422, 3, 0, kMcuPlaneOffsets422},
      {"Bgr422", MCU_ROUTINE_CODE_BGR_422, writeMcuYccToBgr422, 16, 8, 3, yccToBgrMcu422, 3, 0, kMcuPlaneOffsets422},
      {"Rgba444", MCU_ROUTINE_CODE_RGBA_444, writeMcuYccToRgba444, 8, 8, 4, yccToRgbMcu444, 3, 0, kMcuPlaneOffsets444},
      {"Rgba420", MCU_ROUTINE_CODE_RGBA_420, writeMcuYccToRgba420, 16, 16, 4, yccToRgbMcu420, 3, 0, kMcuPlaneOffsets420},
      {"Rgba422", MCU_ROUTINE_CODE_RGBA_422, writeMcuYccToRgba422, 16, 8, 4, yccToRgbMcu422, 3, 0, kMcuPlaneOffsets422},
      {"Cmyk444", MCU_ROUTINE_CODE_CMYK_444, writeMcuYcckToCmyk444, 8, 8, 4, ycckToCmykMcu444, 4, 0, kMcuPlaneOffsets444},
      {"Cmyk420", MCU_ROUTINE_CODE_CMYK_420, writeMcuYcckToCmyk420, 16, 16, 4, ycckToCmykMcu420, 4, 0, kMcuPlaneOffsets420},
      {"Cmyk422", MCU_ROUTINE_CODE_CMYK_422, writeMcuYcckToCmyk422, 16, 8, 4, ycckToCmykMcu422, 4, 0, kMcuPlaneOffsets422},
      {"Plain3Alpha444", MCU_ROUTINE_CODE_PLAIN3_ALPHA_444, writeMcuThreeChannelsAlpha444, 8, 8, 4, nullptr, 3, 3, kMcuPlaneOffsets444},
      {"Plain4_444", MCU_ROUTINE_CODE_PLAIN4_444, writeMcuFourChannels444, 8, 8, 4, nullptr, 4, 4, kMcuPlaneOffsets444},
      {"Plain3_444", MCU_ROUTINE_CODE_PLAIN3_444, writeMcuThreeChannels444, 8, 8, 3, interleaveMcu444, 3, 0, kMcuPlaneOffsets444},
      {"Plain3_420", MCU_ROUTINE_CODE_PLAIN3_420, writeMcuThreeChannels420, 16, 16, 3, interleaveMcu420, 3, 0, kMcuPlaneOffsets420},
      {"Plain3_422", MCU_ROUTINE_CODE_PLAIN3_422, writeMcuThreeChannels422, 16, 8, 3, interleaveMcu422, 3, 0, kMcuPlaneOffsets422},
      {"Ycbycr422", MCU_ROUTINE_CODE_YCBYCR_422_OUT, writeMcuYcbycr422, 16, 8, 2, packMcu422ToYcbycr, 2, 0, kMcuPlaneOffsets422},
      {"Gray", -1, writeMcuGray, 8, 8, 1, nullptr, 1, 1, kMcuPlaneOffsets444},
      {"GrayToThree", -2, writeMcuGrayToThree, 8, 8, 3, nullptr, 3, 1, kMcuPlaneOffsets444, true},
  };
  return all;
}

// The expected pixels of one MCU, row-major, width * pixel bytes a row.
std::vector<uint8_t> modelTile(const ROUTINE& r, const int16_t* mcu) {
  const int32_t row_bytes = r.width * r.pixel;
  std::vector<uint8_t> out(rmxtest::sizeProduct(row_bytes, r.height));
  if (r.kernel != nullptr) {
    const int16_t* planes[4] = {mcu + r.offsets[0], mcu + r.offsets[1], mcu + r.offsets[2],
                                mcu + r.offsets[3]};
    std::vector<uint8_t> tile(rmxtest::sizeProduct(r.width, r.kernel_unit, r.height));
    EXPECT_EQ(r.kernel(planes, tile.data(), r.width * r.kernel_unit), PRIMITIVE_STATUS_OK);
    for (int32_t j = 0; j < r.height; ++j) {
      for (int32_t i = 0; i < r.width; ++i) {
        uint8_t* dst = out.data() + j * row_bytes + i * r.pixel;
        const uint8_t* src = tile.data() + (j * r.width + i) * r.kernel_unit;
        for (int32_t b = 0; b < r.pixel; ++b) dst[b] = b < r.kernel_unit ? src[b] : 255;
      }
    }
  } else {
    for (int32_t j = 0; j < 8; ++j) {
      for (int32_t i = 0; i < 8; ++i) {
        for (int32_t b = 0; b < r.pixel; ++b) {
          const int32_t component = r.grey_repeated ? 0 : b;
          out[static_cast<size_t>(j * row_bytes + i * r.pixel + b)] =
              b < r.components || r.grey_repeated
                  ? static_cast<uint8_t>(color_test::decode::shifted(mcu[64 * component + 8 * j + i]))
                  : 255;
        }
      }
    }
  }
  return out;
}

// One read: image size, optional region, caller buffer size and orientation.
struct GEOMETRY {
  const char* what;
  int32_t image_w, image_h;
  int32_t roi_left, roi_top, roi_right, roi_bottom;  // all 0: whole image
  int32_t buffer_w, buffer_h;                        // caller buffer in pixels
  bool bottom_up;
  int32_t pad;  // bytes after each caller row
  // A negative pixel height with a positive line step (a caller filling the
  // working record itself): the line step alone decides where rows go.
  bool height_sign_only = false;
};

constexpr uint8_t kUntouched = 0x5A;

// Runs the routine over every MCU of the image and checks the caller's buffer
// against the model, pixel by pixel; returns the first difference.
std::string runImage(const ROUTINE& r, const GEOMETRY& g, uint32_t seed) {
  const bool region = g.roi_left | g.roi_top | g.roi_right | g.roi_bottom;
  const int32_t stride = g.buffer_w * r.pixel + g.pad;
  // Guard rows before and after the caller's buffer.
  std::vector<uint8_t> memory(rmxtest::sizeProduct(stride, g.buffer_h + 2), kUntouched);
  uint8_t* first_row = memory.data() + stride;

  auto properties = std::make_unique<JPEG_PROPERTIES>();
  JPEG_PROPERTIES& p = *properties;
  std::memset(&p, 0, sizeof(p));
  const uintptr_t area = reinterpret_cast<uintptr_t>(p.mcu_block_area);
  p.mcu_blocks = reinterpret_cast<int16_t*>(p.mcu_block_area + ((32 - (area & 31)) & 31));
  p.roi_left = g.roi_left;
  p.roi_top = g.roi_top;
  p.roi_right = g.roi_right;
  p.roi_bottom = g.roi_bottom;
  p.pixel_width = g.buffer_w;
  p.pixel_channels = r.pixel;
  if (g.bottom_up) {
    p.pixel_height = -g.buffer_h;
    p.pixel_line_step = -stride;
    p.pixel_buffer = first_row + static_cast<ptrdiff_t>(g.buffer_h - 1) * stride;
  } else {
    p.pixel_height = g.height_sign_only ? -g.buffer_h : g.buffer_h;
    p.pixel_line_step = stride;
    p.pixel_buffer = first_row;
  }

  // Expected caller rows (top-down, image order of the buffer).
  std::vector<uint8_t> want(memory.size(), kUntouched);
  std::mt19937 rng(seed);
  const int32_t cols = (g.image_w + r.width - 1) / r.width;
  const int32_t rows = (g.image_h + r.height - 1) / r.height;
  const int32_t left = region ? g.roi_left : 0, top = region ? g.roi_top : 0;
  const int32_t right = region ? g.roi_right : g.image_w, bottom = region ? g.roi_bottom : g.image_h;
  for (int32_t row = 0; row < rows; ++row) {
    for (int32_t col = 0; col < cols; ++col) {
      for (int32_t i = 0; i < 64 * 10; ++i) p.mcu_blocks[i] = randomSample(rng);
      const std::vector<uint8_t> tile = modelTile(r, p.mcu_blocks);
      const int32_t status = r.routine(&p, col, row);
      const bool misses = region && (col * r.width >= right || (col + 1) * r.width < left ||
                                     row * r.height >= bottom || (row + 1) * r.height < top);
      if (misses != (status == -8)) return "status " + std::to_string(status);
      for (int32_t j = 0; j < r.height; ++j) {
        for (int32_t i = 0; i < r.width; ++i) {
          const int32_t x = col * r.width + i, y = row * r.height + j;
          if (x < left || x >= right || y < top || y >= bottom) continue;
          const int32_t bx = x - left, by = y - top;  // position in the caller's buffer
          if (bx >= g.buffer_w || by >= g.buffer_h) continue;
          const int32_t mem_row = g.bottom_up ? g.buffer_h - 1 - by : by;
          std::memcpy(want.data() + rmxtest::sizeProduct(stride, mem_row + 1) + bx * r.pixel,
                      tile.data() + (j * r.width + i) * r.pixel, static_cast<size_t>(r.pixel));
        }
      }
    }
  }
  for (size_t i = 0; i < memory.size(); ++i) {
    if (memory[i] != want[i]) {
      const size_t rowBytes = static_cast<size_t>(stride);
      const int32_t mem_row = static_cast<int32_t>(i / rowBytes) - 1;
      return std::string(g.what) + ": memory row " + std::to_string(mem_row) + " byte " +
             std::to_string(i % rowBytes) + " got " + std::to_string(memory[i]) + " want " +
             std::to_string(want[i]);
    }
  }
  return {};
}

const GEOMETRY kGeometries[] = {
    {"whole image, exact MCUs", 32, 16, 0, 0, 0, 0, 32, 16, false, 0},
    {"whole image, odd size, padded rows", 37, 19, 0, 0, 0, 0, 37, 19, false, 5},
    {"whole image, odd size, bottom-up", 37, 19, 0, 0, 0, 0, 37, 19, true, 3},
    {"one pixel wide and high edges", 17, 17, 0, 0, 0, 0, 17, 17, true, 0},
    {"buffer narrower and shorter than the image", 37, 35, 0, 0, 0, 0, 21, 13, false, 0},
    {"region cutting MCUs", 40, 40, 5, 3, 29, 27, 0, 0, false, 0},
    {"region, bottom-up, buffer smaller than region", 40, 40, 5, 3, 29, 27, 15, 9, true, 1},
    {"negative height, positive line step", 37, 19, 0, 0, 0, 0, 37, 19, false, 2, true},
};

// Calls `visit` with every key the output table can be asked about.
template <typename Visit>
void forEveryOutputKey(Visit visit) {
  OUTPUT_KEY key{};
  for (int32_t scans = 0; scans <= static_cast<int32_t>(OUTPUT_SCANS::kProgressive); ++scans) {
    key.scans = static_cast<OUTPUT_SCANS>(scans);
    for (int32_t n = 0; n <= static_cast<int32_t>(OUTPUT_COMPONENTS::kOther); ++n) {
      key.components = static_cast<OUTPUT_COMPONENTS>(n);
      for (int32_t s = 0; s <= static_cast<int32_t>(OUTPUT_SAMPLING::kOther); ++s) {
        key.sampling = static_cast<OUTPUT_SAMPLING>(s);
        for (int32_t c = 0; c <= static_cast<int32_t>(OUTPUT_CHANNELS::kOther); ++c) {
          key.channels = static_cast<OUTPUT_CHANNELS>(c);
          for (int32_t colour = 0; colour <= static_cast<int32_t>(OUTPUT_COLOUR::kOther); ++colour) {
            key.colour = static_cast<OUTPUT_COLOUR>(colour);
            for (int32_t sm = 0; sm <= static_cast<int32_t>(OUTPUT_SMOOTHING::kOther); ++sm) {
              key.smoothing = static_cast<OUTPUT_SMOOTHING>(sm);
              visit(key);
            }
          }
        }
      }
    }
  }
}

}  // namespace

TEST(FastOutput, EveryRoutinePlacesItsKernelBytes) {
  uint32_t seed = 1;
  for (const ROUTINE& r : routines()) {
    for (GEOMETRY g : kGeometries) {
      if (g.buffer_w == 0) {
        g.buffer_w = g.roi_right - g.roi_left;
        g.buffer_h = g.roi_bottom - g.roi_top;
      }
      EXPECT_EQ(runImage(r, g, ++seed), "") << r.name;
    }
  }
}

// Over every key of the output table: each routine above is handed out, always
// with its own code (the grey ones with the generic code), and that code's
// shared layout is the one the routine delivers; exactly the codes whose layout
// has a decoder side are handed out with their routine.
TEST(FastOutput, OutputTableHandsOutEveryRoutineWithItsCode) {
  const std::vector<ROUTINE>& all = routines();
  std::vector<bool> handed_out(all.size(), false);
  std::vector<bool> code_served(static_cast<size_t>(kMcuRoutineCodeCount), false);
  forEveryOutputKey([&](const OUTPUT_KEY& key) {
    const OUTPUT_ROUTINES& set = outputRoutines(key);
    for (size_t i = 0; i < all.size(); ++i) {
      const ROUTINE& r = all[i];
      if (set.routine != r.routine) continue;
      handed_out[i] = true;
      if (r.code < 0) {
        EXPECT_EQ(set.code, MCU_ROUTINE_CODE_GENERIC) << r.name;
        continue;
      }
      ASSERT_EQ(set.code, r.code) << r.name;
      code_served[static_cast<size_t>(r.code)] = true;
      // The shared layout of the code is the one the routine delivers.
      const MCU_ROUTINE_LAYOUT* layout = mcuRoutineLayout(r.code);
      ASSERT_NE(layout, nullptr) << r.name;
      EXPECT_EQ(mcuSamplingWidth(layout->sampling), r.width) << r.name;
      EXPECT_EQ(mcuSamplingHeight(layout->sampling), r.height) << r.name;
      EXPECT_EQ(mcuPlaneOffsets(layout->sampling), r.offsets) << r.name;
      EXPECT_EQ(layout->pixel_channels, r.pixel) << r.name;
    }
  });
  for (size_t i = 0; i < all.size(); ++i) EXPECT_TRUE(handed_out[i]) << all[i].name;
  for (MCU_ROUTINE_CODE code = 0; code < kMcuRoutineCodeCount; ++code) {
    const MCU_ROUTINE_LAYOUT* layout = mcuRoutineLayout(code);
    const bool decoder = layout != nullptr && (layout->directions & MCU_ROUTINE_DECODER) != 0;
    EXPECT_EQ(code_served[static_cast<size_t>(code)], decoder) << code;
  }
}
