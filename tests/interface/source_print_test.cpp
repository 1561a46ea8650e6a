// The print that tells a memory source's image from another of the same length:
// it changes with any byte of the segments up to the first scan header and with
// coded data anywhere in the sample, not with the buffer's address.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "interface/source_print.h"
#include "support/jpeg_builder.h"

namespace {

// SOI, an application segment of 200 bytes, tables, frame, restart interval,
// scan header, coded data of 64 blocks, EOI.
std::vector<uint8_t> stream() {
  jpegbuild::BUILDER b;
  b.soi().segment(0xE1, std::vector<uint8_t>(200, 0x41)).dqt(0, 3).dhtStandard(0);
  b.sof(0xC0, 8, 64, 64, {{1, 1, 1, 0}}).dri(4).sos({{1, 0, 0}});
  std::vector<int32_t> differences(64);
  for (size_t k = 0; k < differences.size(); ++k) differences[k] = static_cast<int32_t>(k % 7) - 3;
  b.dcBlocks(differences).eoi();
  return b.data();
}

size_t find(const std::vector<uint8_t>& jpeg, uint8_t marker) {
  for (size_t i = 0; i + 1 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] == marker) return i;
  }
  ADD_FAILURE() << "no marker " << int{marker};
  return 0;
}

uint64_t printOf(const std::vector<uint8_t>& jpeg) {
  return memorySourcePrint(jpeg.data(), static_cast<int32_t>(jpeg.size()));
}

}  // namespace

TEST(SourcePrint, FollowsTheHeadersAndTheCodedData) {
  const std::vector<uint8_t> jpeg = stream();
  const uint64_t print = printOf(jpeg);
  // The same bytes elsewhere.
  std::vector<uint8_t> copy(jpeg.size() + 5);
  std::copy(jpeg.begin(), jpeg.end(), copy.begin() + 5);
  EXPECT_EQ(memorySourcePrint(copy.data() + 5, static_cast<int32_t>(jpeg.size())), print);

  const size_t sos = find(jpeg, 0xDA);
  const size_t coded = sos + 2 + 8;  // the scan header of one component is 8 bytes long
  struct CASE {
    const char* name;
    size_t at;
  };
  const CASE cases[] = {
      {"the application identifier", find(jpeg, 0xE1) + 4},
      {"a quantiser", find(jpeg, 0xDB) + 20},
      {"a code count", find(jpeg, 0xC4) + 6},
      {"the frame's width", find(jpeg, 0xC0) + 8},
      {"the restart interval", find(jpeg, 0xDD) + 5},
      {"the scan's table selector", sos + 6},
      {"the first coded byte", coded},
      {"a coded byte at the end", jpeg.size() - 3},
  };
  for (const CASE& c : cases) {
    std::vector<uint8_t> changed = jpeg;
    changed[c.at] ^= 0x10;
    EXPECT_NE(printOf(changed), print) << c.name;
  }
  std::vector<uint8_t> longer = jpeg;
  longer.push_back(0);
  EXPECT_NE(printOf(longer), print) << "one byte more";
}
