// Specialised input routines against a reference gather: every MCU of images 1..33
// pixels wide and high, top-down and bottom-up, equals its kernel run on a tile
// built pixel by pixel from (min(x, w - 1), min(y, h - 1)). The caller's rows sit
// against inaccessible pages (and poisoned gaps under the sanitizer), so a routine
// that reads outside the pixels faults.
#include "encoder/specialised_input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "codec/mcu_buffer.h"
#include "codec/mcu_routine_code.h"
#include "encoder/edge_padding.h"
#include "encoder/input_selection.h"
#include "encoder_color/cmyk_to_ycck_mcu.h"
#include "encoder_color/deinterleave_mcu.h"
#include "encoder_color/guarded_rows.h"
#include "encoder_color/rgb_to_gray_mcu.h"
#include "encoder_color/rgb_to_ycc_mcu.h"
#include "encoder_color/unpack_ycbycr_mcu.h"
#include "input_test_record.h"
#include "support/sizes.h"

namespace {

constexpr int32_t RGB = RMX_COLOR_RGB, BGR = RMX_COLOR_BGR, YCC = RMX_COLOR_YCBCR,
                  GRAY = RMX_COLOR_GRAY, CMYK = RMX_COLOR_CMYK, YCCK = RMX_COLOR_YCCK;

using ENTRY = PRIMITIVE_STATUS (*)(const uint8_t*, int32_t, MCU_WRITE_PLANES);

struct ROUTINE {
  const char* name;
  MCU_INPUT_ROUTINE routine;
  MCU_ROUTINE_CODE code;
  int32_t pixel_color, channels, jpeg_color, components, subsampling;
  int32_t width, height, unit;  // MCU in pixels; bytes a pixel (2: packed)
  ENTRY entry;                  // null: the routine's own conversion (grey, four channels)
  int32_t blocks;
};

const ROUTINE kRoutines[] = {
    {"rgb444", readMcuRgbToYcc444, MCU_ROUTINE_CODE_RGB_444, RGB, 3, YCC, 3, 0, 8, 8, 3, rgbToYccMcu444, 3},
    {"bgr444", readMcuBgrToYcc444, MCU_ROUTINE_CODE_BGR_444, BGR, 3, YCC, 3, 0, 8, 8, 3, bgrToYccMcu444, 3},
    {"rgb420", readMcuRgbToYcc420, MCU_ROUTINE_CODE_RGB_420, RGB, 3, YCC, 3, 1, 16, 16, 3, rgbToYccMcu420, 6},
    {"bgr420", readMcuBgrToYcc420, MCU_ROUTINE_CODE_BGR_420, BGR, 3, YCC, 3, 1, 16, 16, 3, bgrToYccMcu420, 6},
    {"rgb422", readMcuRgbToYcc422, MCU_ROUTINE_CODE_RGB_422, RGB, 3, YCC, 3, 2, 16, 8, 3, rgbToYccMcu422, 4},
    {"bgr422", readMcuBgrToYcc422, MCU_ROUTINE_CODE_BGR_422, BGR, 3, YCC, 3, 2, 16, 8, 3, bgrToYccMcu422, 4},
    {"cmyk444", readMcuCmykToYcck444, MCU_ROUTINE_CODE_CMYK_444, CMYK, 4, YCCK, 4, 0, 8, 8, 4, cmykToYcckMcu444, 4},
    {"cmyk420", readMcuCmykToYcck420, MCU_ROUTINE_CODE_CMYK_420, CMYK, 4, YCCK, 4, 3, 16, 16, 4, cmykToYcckMcu420, 10},
    {"cmyk422", readMcuCmykToYcck422, MCU_ROUTINE_CODE_CMYK_422, CMYK, 4, YCCK, 4, 4, 16, 8, 4, cmykToYcckMcu422, 6},
    {"four444", readMcuFourChannels444, MCU_ROUTINE_CODE_PLAIN4_444, CMYK, 4, CMYK, 4, 0, 8, 8, 4, nullptr, 4},
    {"three444", readMcuThreeChannels444, MCU_ROUTINE_CODE_PLAIN3_444, RGB, 3, RGB, 3, 0, 8, 8, 3, deinterleaveMcu444, 3},
    {"three420", readMcuThreeChannels420, MCU_ROUTINE_CODE_PLAIN3_420, RGB, 3, RGB, 3, 1, 16, 16, 3, deinterleaveMcu420, 6},
    {"three422", readMcuThreeChannels422, MCU_ROUTINE_CODE_PLAIN3_422, RGB, 3, RGB, 3, 2, 16, 8, 3, deinterleaveMcu422, 4},
    {"ycbycr422", readMcuYcbycr422, MCU_ROUTINE_CODE_YCBYCR_422_IN, YCC, 3, YCC, 3, 2, 16, 8, 2, unpackYcbycrToMcu422, 4},
    {"gray", readMcuGray, MCU_ROUTINE_CODE_GRAY_IN, GRAY, 1, GRAY, 1, 0, 8, 8, 1, nullptr, 1},
    {"rgbgray", readMcuRgbToGray, MCU_ROUTINE_CODE_GENERIC, RGB, 3, GRAY, 1, 0, 8, 8, 3, rgbToGrayMcu, 1},
    {"bgrgray", readMcuBgrToGray, MCU_ROUTINE_CODE_GENERIC, BGR, 3, GRAY, 1, 0, 8, 8, 3, bgrToGrayMcu, 1},
};

const int32_t* planeOffsets(const ROUTINE& r) {
  return r.width == 8 ? kMcuPlaneOffsets444 : (r.height == 8 ? kMcuPlaneOffsets422 : kMcuPlaneOffsets420);
}

// Top-down image bytes and the reference tile of one MCU.
struct IMAGE {
  std::vector<uint8_t> bytes;
  int32_t width, height, unit;
  const uint8_t* pixel(int32_t x, int32_t y) const {
    x = std::min(x, width - 1);
    y = std::min(y, height - 1);
    return bytes.data() + rmxtest::sizeProduct(y * width + x, unit);
  }
};

// Packed rows by whole pixel pairs: each pixel's own luma (the last one beyond
// the edge); the chroma of the caller's pair holding the tile pair's first pixel,
// and for a pair cut short by an odd width the Cr of the pair before (128 when
// there is none).
void packedReference(const IMAGE& im, int32_t x0, int32_t y0, uint8_t* tile) {
  const int32_t last = im.width - 1;
  for (int32_t y = 0; y < 8; ++y) {
    const uint8_t* row = im.pixel(0, y0 + y);
    for (int32_t k = 0; k < 8; ++k) {
      const int32_t a = std::min(x0 + 2 * k, last), b = std::min(x0 + 2 * k + 1, last);
      const int32_t pair = a / 2;
      uint8_t* out = tile + 32 * y + 4 * k;
      out[0] = row[2 * a];
      out[1] = row[4 * pair + 1];
      out[2] = row[2 * b];
      out[3] = 2 * pair + 1 <= last ? row[4 * pair + 3] : (pair > 0 ? row[4 * pair - 1] : 128);
    }
  }
}

// The MCU buffer samples the reference expects for MCU (column, row).
std::vector<int16_t> reference(const ROUTINE& r, const IMAGE& im, int32_t column, int32_t row) {
  const int32_t pitch = r.width * r.unit;
  alignas(32) uint8_t tile[1024];
  const int32_t x0 = column * r.width, y0 = row * r.height;
  if (r.unit == 2) {
    packedReference(im, x0, y0, tile);
  } else {
    for (int32_t y = 0; y < r.height; ++y) {
      for (int32_t x = 0; x < r.width; ++x) {
        std::copy_n(im.pixel(x0 + x, y0 + y), r.unit, tile + y * pitch + x * r.unit);
      }
    }
  }
  alignas(32) int16_t mcu[64 * 11] = {};
  if (r.entry != nullptr) {
    const int32_t* at = planeOffsets(r);
    int16_t* planes[4] = {mcu + at[0], mcu + at[1], mcu + at[2], mcu + at[3]};
    EXPECT_EQ(r.entry(tile, pitch, planes), PRIMITIVE_STATUS_OK);
  } else {
    for (int32_t i = 0; i < 64; ++i) {
      for (int32_t k = 0; k < r.unit; ++k) mcu[64 * k + i] = static_cast<int16_t>(tile[r.unit * i + k] - 128);
    }
  }
  return std::vector<int16_t>(mcu, mcu + 64 * r.blocks);
}

}  // namespace

TEST(SpecialisedInput, EveryRoutineMatchesTheReferenceGatherAtEverySize) {
  std::mt19937 random(31);
  guarded::GUARDED_ROWS rows(guarded::GUARDED_ROWS::span(33, 33 * 4 + 16, 33 * 4 + 16));
  for (const ROUTINE& r : kRoutines) {
    INPUT_TEST_RECORD rec;
    for (const bool bottom_up : {false, true}) {
      for (int32_t w = 1; w <= 33; ++w) {
        for (int32_t h = 1; h <= 33; ++h) {
          IMAGE im{std::vector<uint8_t>(rmxtest::sizeProduct(w, h, r.unit)), w, h, r.unit};
          for (uint8_t& b : im.bytes) b = static_cast<uint8_t>(random());
          const int32_t row_bytes = w * r.unit;
          const int32_t pad = (w + h) % 3 == 0 ? 0 : 8 - row_bytes % 8 + 8;
          rows.shape(h, row_bytes, row_bytes + pad);
          for (int32_t y = 0; y < h; ++y) {
            std::copy_n(im.pixel(0, y), row_bytes, rows.row(bottom_up ? h - 1 - y : y));
          }
          rec.describeWrite(r.pixel_color, r.channels, r.jpeg_color, r.components, r.subsampling, w, h);
          JPEG_PROPERTIES& p = *rec.props;
          p.pixel_subsampling = r.unit == 2 ? 2 : 0;
          p.pixel_width = w;
          p.pixel_height = bottom_up ? -h : h;
          p.pixel_row_pad = pad;
          p.pixel_line_step = bottom_up ? -rows.pitch() : rows.pitch();
          p.pixel_buffer = rows.row(bottom_up ? h - 1 : 0);
          p.stream.pixel_cursor = p.pixel_buffer;
          MCU_INPUT_ROUTINE chosen = nullptr;
          ASSERT_EQ(selectMcuInputRoutine(&p, &chosen), 0) << r.name;
          ASSERT_EQ(chosen, r.routine) << r.name;
          ASSERT_EQ(p.mcu_routine_code, r.code) << r.name;
          const uint8_t* lowest = rows.row(0);
          const uint8_t* highest = rows.row(h - 1) + row_bytes;
          for (int32_t row = 0; row < p.mcu_rows; ++row) {
            for (int32_t column = 0; column < p.mcus_per_row; ++column) {
              std::fill_n(p.mcu_blocks, 64 * 11, int16_t{0x5A5A});
              ASSERT_EQ(r.routine(&p, column, row, p.mcu_blocks), 0) << r.name;
              const std::vector<int16_t> want = reference(r, im, column, row);
              ASSERT_TRUE(std::equal(want.begin(), want.end(), p.mcu_blocks))
                  << r.name << (bottom_up ? " bottom-up " : " top-down ") << w << "x" << h << " MCU "
                  << column << "," << row;
              // The cursor names a pixel of the image or nothing, never a place
              // outside the caller's buffer.
              const uint8_t* cursor = p.stream.pixel_cursor;
              ASSERT_TRUE(cursor == nullptr || (cursor >= lowest && cursor < highest)) << r.name;
            }
          }
        }
      }
    }
  }
}
