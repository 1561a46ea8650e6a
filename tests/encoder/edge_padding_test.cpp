// Edge completion of MCU tiles: the copying and in-place forms complete alike,
// and bad sizes, steps or sources change nothing.
#include "encoder/edge_padding.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr uint8_t kUntouched = 0xEE;

struct UNIT {
  int32_t bytes;
  void (*copy)(const uint8_t*, int32_t, REGION_SIZE, uint8_t*, int32_t, REGION_SIZE);
  void (*in_place)(uint8_t*, int32_t, REGION_SIZE, REGION_SIZE);
};

// The 1-byte forms take a padded width and always pad to 8 rows.
void copyC1(const uint8_t* s, int32_t ss, REGION_SIZE v, uint8_t* d, int32_t ds, REGION_SIZE p) {
  copyAndPadC1(s, ss, v, d, ds, regionWidth(p));
}
void padC1(uint8_t* t, int32_t st, REGION_SIZE v, REGION_SIZE p) { padInPlaceC1(t, st, v, regionWidth(p)); }

const UNIT kUnits[] = {{1, copyC1, padC1}, {3, copyAndPadC3, padInPlaceC3}, {4, copyAndPadC4, padInPlaceC4}};

}  // namespace

// Width 3 of 8 (or 16), height 2 of 8: columns 3.. repeat column 2, rows 2.. row 1,
// from the copying form and from the in-place form over the copied part.
TEST(EdgePadding, CompletesRightThenDown) {
  for (const UNIT& u : kUnits) {
    for (const int32_t padded_w : {8, 16}) {
      const int32_t pitch = padded_w * u.bytes, rows = 8;
      std::vector<uint8_t> source(5 * 64);
      for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i * 7 + 1);
      std::vector<uint8_t> copied(static_cast<size_t>(pitch * rows), kUntouched), in_place(copied.size(), kUntouched);
      const REGION_SIZE visible = makeRegionSize(3, 2), padded = makeRegionSize(padded_w, rows);
      u.copy(source.data(), 64, visible, copied.data(), pitch, padded);
      for (int32_t y = 0; y < 2; ++y) {
        std::copy_n(source.begin() + 64 * y, 3 * u.bytes, in_place.begin() + pitch * y);
      }
      u.in_place(in_place.data(), pitch, visible, padded);
      for (int32_t y = 0; y < rows; ++y) {
        for (int32_t x = 0; x < padded_w; ++x) {
          for (int32_t b = 0; b < u.bytes; ++b) {
            const uint8_t want = source[static_cast<size_t>(64 * std::min(y, 1) + u.bytes * std::min(x, 2) + b)];
            const size_t at = static_cast<size_t>(pitch * y + u.bytes * x + b);
            ASSERT_EQ(copied[at], want) << u.bytes << " " << x << "," << y;
            ASSERT_EQ(in_place[at], want) << u.bytes << " " << x << "," << y;
          }
        }
      }
    }
  }
}

TEST(EdgePadding, BadArgumentsChangeNothing) {
  struct CASE {
    const char* what;
    int32_t w, h, padded_w, padded_h, source_step;
    bool null_source;
  };
  const CASE cases[] = {
      {"negative visible width", -1, 2, 8, 8, 64, false},
      {"negative visible height", 2, -1, 8, 8, 64, false},
      {"zero visible width", 0, 2, 8, 8, 64, false},
      {"negative padded width", 2, 2, -8, 8, 64, false},
      {"negative padded height", 2, 2, 8, -8, 64, false},
      {"negative source step", 2, 2, 8, 8, -64, false},
      {"null source", 2, 2, 8, 8, 64, true},
  };
  const std::vector<uint8_t> source(64 * 8, 0x11);
  for (const UNIT& u : kUnits) {
    for (const CASE& c : cases) {
      if (u.bytes == 1 && c.padded_h < 0) continue;  // the 1-byte forms take no padded height
      std::vector<uint8_t> tile(8 * 8 * 4, kUntouched);
      u.copy(c.null_source ? nullptr : source.data(), c.source_step, makeRegionSize(c.w, c.h), tile.data(),
             32, makeRegionSize(c.padded_w, c.padded_h));
      EXPECT_EQ(std::count(tile.begin(), tile.end(), kUntouched), 256) << u.bytes << ": " << c.what;
      if (c.null_source || c.source_step < 0) continue;  // the in-place forms take neither
      u.in_place(tile.data(), 32, makeRegionSize(c.w, c.h), makeRegionSize(c.padded_w, c.padded_h));
      EXPECT_EQ(std::count(tile.begin(), tile.end(), kUntouched), 256) << u.bytes << ": " << c.what;
    }
  }
}
