// The marker and segment writers, byte for byte: each layout, and exactly what
// each writes before each of its failures.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "codec/scan_record.h"
#include "encoder/scan/app_segment_writers.h"
#include "encoder/scan/segment_writers.h"
#include "encoder/scan/write_pipeline.h"
#include "codec/byte_stream.h"
#include "interface/lib_version.h"
#include "primitives/huffman_encoder_state.h"
#include "primitives/standard_tables.h"

namespace {

// A memory target of `room` bytes, the rest of a larger buffer kept as guard.
struct TARGET {
  std::unique_ptr<BYTE_STREAM> stream = std::make_unique<BYTE_STREAM>();
  HUFF_ENCODER_STATE state{};
  std::vector<uint8_t> buffer;
  // The 16 bytes past room are filled with 0xA5, so a writer that runs over its limit changes a
  // value the tests can look at instead of corrupting the heap.
  explicit TARGET(int32_t room) : buffer(static_cast<size_t>(room) + 16, 0xA5) {
    std::memset(stream.get(), 0, sizeof(BYTE_STREAM));
    // The stream keeps a pointer to this object's own state member, so a TARGET must stay where it
    // was built; moving one would leave the stream pointing at the old object.
    stream->coder_state = &state;
    streamInitOutput(buffer.data(), room, stream.get());
  }
  // Copies only the first byte_count bytes, so the result depends on the stream's own count as
  // well as on the data: a byte stored but not counted does not show up here.
  std::vector<uint8_t> written() const {
    return std::vector<uint8_t>(buffer.begin(), buffer.begin() + stream->byte_count);
  }
};

using BYTES = std::vector<uint8_t>;
BYTES cat(BYTES a, const BYTES& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Each entry is an id, two sampling factors and a table number, as the SOF0 case shows: {0, 2, 2,
// 0} comes out as 0, 0x22, 0. The fifth entry is there for the case with too many components.
FRAME_COMPONENT kComponents[5] = {{0, 2, 2, 0}, {1, 1, 1, 1}, {2, 1, 1, 1}, {3, 1, 1, 0}, {4, 1, 1, 0}};
FRAME_HEADER frameOf(int32_t count, int32_t precision, FRAME_COMPONENT* components) {
  FRAME_HEADER f{};
  f.sample_precision = precision;
  // Width and height have different high and low bytes, so the expected 0x00 0x45 0x01 0x23 proves
  // both that height precedes width and that the high byte goes first.
  f.frame_width = 0x0123;
  f.frame_height = 0x0045;
  f.component_count = count;
  f.components = components;
  return f;
}

SCAN_COMPONENT kScanComponents[5] = {{0, 2, 2, nullptr, nullptr, nullptr}, {1, 1, 1, nullptr, nullptr, nullptr},
                                     {2, 1, 1, nullptr, nullptr, nullptr}, {3, 1, 1, nullptr, nullptr, nullptr},
                                     {4, 1, 1, nullptr, nullptr, nullptr}};
SCAN_RECORD scanOf(int32_t count) {
  SCAN_RECORD s{};
  s.scan_component_count = count;
  // With the other fields zero, the last three bytes of a scan header become 0, 63, 0.
  s.spectral_end = 63;
  s.scan_components = kScanComponents;
  return s;
}
// Indexed by component: the first uses tables 0/0 (0x00), the other three 1/1 (0x11). There are
// only four entries, so a scan of five components has to be refused before its selectors are
// looked up.
const int32_t kDcSelectors[4] = {0, 1, 1, 1};
const int32_t kAcSelectors[4] = {0, 1, 1, 1};

JPEG_PROPERTIES* standardPairs(int32_t pairs) {
  // One static record is shared by all callers and cleared on each call, so the returned pointer
  // shows the settings of the latest call only. A caller may alter it afterwards, as the 308-value
  // case does.
  static JPEG_PROPERTIES p;
  std::memset(&p, 0, sizeof(p));
  auto set = [](HUFFMAN_TABLE_SPEC& s, int32_t c, int32_t id, const uint8_t* bits, const uint8_t* values) {
    s = {c, id, const_cast<uint8_t*>(bits), const_cast<uint8_t*>(values)};
  };
  set(p.huffman_table_specs[0], 0, 0, kStdDcLuminanceBits, kStdDcLuminanceValues);
  set(p.huffman_table_specs[1], 1, 0, kStdAcLuminanceBits, kStdAcLuminanceValues);
  set(p.huffman_table_specs[2], 0, 1, kStdDcChrominanceBits, kStdDcChrominanceValues);
  set(p.huffman_table_specs[3], 1, 1, kStdAcChrominanceBits, kStdAcChrominanceValues);
  // All four tables are filled in whatever the count, so pairs alone decides how many are written:
  // 2 gives all four, 1 the first DC and AC table, 0 an empty segment of length 2.
  p.huffman_table_pairs = pairs;
  return &p;
}

// A length of 0 means that bytes is the complete output; any other length means that bytes is only
// its start. The write function is called again for each smaller buffer, so it must give the same
// output every time.
struct WRITER_CASE {
  std::string name;
  std::function<int32_t(BYTE_STREAM*)> write;
  int32_t status;
  BYTES bytes;             // exactly what is written (when check_all)
  size_t length = 0;       // else: the number of bytes written, `bytes` their start
};

TEST(SegmentWriters, LayoutsAndWhatEachFailureLeaves) {
  // The arrays are static so that the lambdas below can use them without a capture.
  static uint8_t table[64];
  for (int i = 0; i < 64; ++i) table[i] = static_cast<uint8_t>(i + 1);
  static uint8_t bigBits[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  // More entries than the largest count tried here, 308, so the counts in the bits array never
  // reach past the end of it.
  static uint8_t values[400] = {};
  static FRAME_COMPONENT grey2x2[1] = {{7, 2, 2, 0}};
  static FRAME_COMPONENT grey1x1[1] = {{7, 1, 1, 0}};
  // The size includes the terminating zero, so the expected comment payload ends with that zero
  // too.
  const BYTES text(reinterpret_cast<const uint8_t*>(kIdentificationText),
                   reinterpret_cast<const uint8_t*>(kIdentificationText) + kIdentificationTextSize);
  // The length 0x43 is 67: two length bytes, one byte for precision and table number, and 64
  // entries. The table holds 1 to 64, so any reordering of the entries would show.
  BYTES dqt = {0xFF, 0xDB, 0x00, 0x43, 0x02};
  dqt.insert(dqt.end(), table, table + 64);

  std::vector<WRITER_CASE> cases = {
      {"SOI", writeSoi, 0, {0xFF, 0xD8}},
      {"EOI", writeEoi, 0, {0xFF, 0xD9}},
      {"RST0", [](BYTE_STREAM* s) { return writeRst(0, s); }, 0, {0xFF, 0xD0}},
      {"RST7", [](BYTE_STREAM* s) { return writeRst(7, s); }, 0, {0xFF, 0xD7}},
      {"RST8", [](BYTE_STREAM* s) { return writeRst(8, s); }, RMX_STATUS_BAD_RST_MARKER, {}},
      {"RST-1", [](BYTE_STREAM* s) { return writeRst(static_cast<uint32_t>(-1), s); }, RMX_STATUS_BAD_RST_MARKER, {}},
      {"DRI", [](BYTE_STREAM* s) { return writeDri(0x1234, s); }, 0, {0xFF, 0xDD, 0x00, 0x04, 0x12, 0x34}},
      {"APP0 defaults, thumbnail size without pixels",
       [](BYTE_STREAM* s) { return writeJfifApp0(0x0101, 0, 1, 1, nullptr, 5, 6, s); }, 0,
       {0xFF, 0xE0, 0x00, 0x10, 0x4A, 0x46, 0x49, 0x46, 0x00, 0x01, 0x01, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00}},
      {"APP0 with a 1x1 thumbnail",
       [](BYTE_STREAM* s) {
         // Three pixel bytes raise the length from 16 to 19 (0x13). In the case before, a null
         // pointer turns the requested 5 by 6 thumbnail into 0 by 0.
         static const uint8_t rgb[3] = {9, 8, 7};
         return writeJfifApp0(0x0102, 1, 72, 300, rgb, 1, 1, s);
       },
       0,
       {0xFF, 0xE0, 0x00, 0x13, 0x4A, 0x46, 0x49, 0x46, 0x00, 0x01, 0x02, 0x01, 0x00, 0x48, 0x01, 0x2C, 0x01, 0x01, 9,
        8, 7}},
      {"APP14 YCCK", [](BYTE_STREAM* s) { return writeAdobeApp14(100, 2, 0, 0, s); }, 0,
       {0xFF, 0xEE, 0x00, 0x0E, 0x41, 0x64, 0x6F, 0x62, 0x65, 0x00, 0x64, 0x00, 0x00, 0x00, 0x00, 0x02}},
      {"APP14 flags in field order", [](BYTE_STREAM* s) { return writeAdobeApp14(0x0102, 0, 0x0304, 0x0506, s); }, 0,
       {0xFF, 0xEE, 0x00, 0x0E, 0x41, 0x64, 0x6F, 0x62, 0x65, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x00}},
      {"COM null", [](BYTE_STREAM* s) { return writeComment(nullptr, 5, s); }, 0, {}},
      {"COM empty", [](BYTE_STREAM* s) { return writeComment(reinterpret_cast<const uint8_t*>("x"), 0, s); }, 0, {}},
      {"COM identification text",
       [](BYTE_STREAM* s) {
         return writeComment(reinterpret_cast<const uint8_t*>(kIdentificationText), kIdentificationTextSize, s);
       },
       0,
       cat({0xFF, 0xFE, static_cast<uint8_t>((kIdentificationTextSize + 2) >> 8),
            static_cast<uint8_t>(kIdentificationTextSize + 2)},
           text)},
      {"DQT", [](BYTE_STREAM* s) { return writeDqt(0, 2, table, s); }, 0, dqt},
      {"DQT 16-bit", [](BYTE_STREAM* s) { return writeDqt(1, 0, table, s); }, RMX_STATUS_BAD_QUANTIZATION_TABLE, {}},
      {"DHT two pairs", [](BYTE_STREAM* s) { return writeDhtAllTables(standardPairs(2), s); }, 0,
       {0xFF, 0xC4, 0x01, 0xA2, 0x00, 0, 1, 5, 1}, 2 + 418},
      {"DHT one pair", [](BYTE_STREAM* s) { return writeDhtAllTables(standardPairs(1), s); }, 0,
       {0xFF, 0xC4, 0x00, 0xD2, 0x00}, 2 + 210},
      {"DHT no pairs", [](BYTE_STREAM* s) { return writeDhtAllTables(standardPairs(0), s); }, 0,
       {0xFF, 0xC4, 0x00, 0x02}},
      {"DHT a table of 308 values",
       [](BYTE_STREAM* s) {
         JPEG_PROPERTIES* p = standardPairs(2);
         // The counts add up to 255 + 53 = 308. The segment length is already out by then: 2 + 29
         // + 179 + 29 + 325 = 564, or 0x0234. The first three tables follow, and the fourth is
         // refused before any of its bytes.
         bigBits[15] = 255;
         bigBits[14] = 53;
         p->huffman_table_specs[3] = {1, 1, bigBits, values};
         return writeDhtAllTables(p, s);
       },
       RMX_STATUS_BAD_HUFFMAN_TABLE, {0xFF, 0xC4, 0x02, 0x34}, 4 + 17 + 12 + 17 + 162 + 17 + 12},
      {"DHT one table of 305 values",
       [](BYTE_STREAM* s) {
         // 50 + 255 = 305 values is accepted, with a length of 2 + 1 + 16 + 305 = 324, or 0x0144.
         // The next case has one value more and fails.
         uint8_t bits[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 50, 255};
         return writeDhtOneTable(1, 1, bits, values, s);
       },
       0, {0xFF, 0xC4, 0x01, 0x44, 0x11}, 2 + 2 + 1 + 16 + 305},
      {"DHT one table of 306 values",
       [](BYTE_STREAM* s) {
         // 306 values are refused after the marker but before the length, unlike the writer of all
         // tables, which has its length out before it meets the bad table.
         uint8_t bits[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 51, 255};
         return writeDhtOneTable(1, 1, bits, values, s);
       },
       RMX_STATUS_BAD_HUFFMAN_TABLE, {0xFF, 0xC4}},
      {"SOF0 three components",
       [](BYTE_STREAM* s) {
         // The length is 8 + 3 * 3 = 17 (0x11): eight fixed bytes and three for each component.
         const FRAME_HEADER f = frameOf(3, 8, kComponents);
         return writeSof0(&f, s);
       },
       0, {0xFF, 0xC0, 0x00, 0x11, 0x08, 0x00, 0x45, 0x01, 0x23, 0x03, 0, 0x22, 0, 1, 0x11, 1, 2, 0x11, 1}},
      {"SOF2 one component 1x1",
       [](BYTE_STREAM* s) {
         const FRAME_HEADER f = frameOf(1, 8, grey1x1);
         return writeSof2(&f, s);
       },
       0, {0xFF, 0xC2, 0x00, 0x0B, 0x08, 0x00, 0x45, 0x01, 0x23, 0x01, 7, 0x11, 0}},
      {"SOF0 one component 2x2",
       [](BYTE_STREAM* s) {
         // The refusal comes at the sampling byte, so the component id 7 is the last byte written.
         const FRAME_HEADER f = frameOf(1, 8, grey2x2);
         return writeSof0(&f, s);
       },
       RMX_STATUS_UNSUPPORTED_SUBSAMPLING, {0xFF, 0xC0, 0x00, 0x0B, 0x08, 0x00, 0x45, 0x01, 0x23, 0x01, 7}},
      {"SOF0 five components",
       [](BYTE_STREAM* s) {
         // A bad component count is found before the marker, so nothing is written; the 12-bit
         // precision below is found only after marker and length.
         const FRAME_HEADER f = frameOf(5, 8, kComponents);
         return writeSof0(&f, s);
       },
       RMX_STATUS_UNSUPPORTED_FRAME, {}},
      {"SOF0 negative count",
       [](BYTE_STREAM* s) {
         const FRAME_HEADER f = frameOf(-1, 8, kComponents);
         return writeSof0(&f, s);
       },
       RMX_STATUS_UNSUPPORTED_FRAME, {}},
      {"SOF0 12-bit",
       [](BYTE_STREAM* s) {
         const FRAME_HEADER f = frameOf(3, 12, kComponents);
         return writeSof0(&f, s);
       },
       RMX_STATUS_UNSUPPORTED_FRAME, {0xFF, 0xC0, 0x00, 0x11}},
      {"SOS three components",
       [](BYTE_STREAM* s) {
         // The length is 6 + 2 * 3 = 12, two bytes for each component.
         const SCAN_RECORD scan = scanOf(3);
         return writeSos(kDcSelectors, kAcSelectors, &scan, s);
       },
       0, {0xFF, 0xDA, 0x00, 0x0C, 0x03, 0, 0x00, 1, 0x11, 2, 0x11, 0, 63, 0}},
      {"SOS five components",
       [](BYTE_STREAM* s) {
         const SCAN_RECORD scan = scanOf(5);
         return writeSos(kDcSelectors, kAcSelectors, &scan, s);
       },
       RMX_STATUS_INVALID_JPEG_PROPERTIES, {}},
  };
  for (const WRITER_CASE& c : cases) {
    SCOPED_TRACE(c.name);
    TARGET target(4096);
    EXPECT_EQ(c.write(target.stream.get()), c.status);
    const BYTES written = target.written();
    if (c.length == 0) {
      EXPECT_EQ(written, c.bytes);
    } else {
      // Stops the test on a wrong size, because the next line builds a range that relies on the
      // output being at least as long as bytes.
      ASSERT_EQ(written.size(), c.length);
      EXPECT_EQ(BYTES(written.begin(), written.begin() + static_cast<ptrdiff_t>(c.bytes.size())), c.bytes);
    }
    // With room for fewer bytes than the layout, the writer stops with -28 after
    // exactly the bytes that fit, each counted.
    for (size_t room = 1; c.status == 0 && room < written.size(); room += (written.size() > 64 ? 37u : 1u)) {
      TARGET small(static_cast<int32_t>(room));
      EXPECT_EQ(c.write(small.stream.get()), RMX_STATUS_OUTPUT_BUFFER_TOO_SMALL) << room;
      EXPECT_EQ(small.stream->byte_count, static_cast<int32_t>(room));
      EXPECT_EQ(small.written(), BYTES(written.begin(), written.begin() + static_cast<ptrdiff_t>(room)));
      // The first guard byte must be untouched, which a correct byte_count alone would not prove.
      EXPECT_EQ(small.buffer[room], 0xA5);
    }
  }
}

TEST(SegmentWriters, LongCommentLosesItsTail) {
  // A segment length has 16 bits and counts its own two bytes, so 65535 bytes of text cannot fit.
  // The writer keeps 65531 and still returns 0; the length field is 65531 + 2 = 65533, or 0xFFFD.
  std::vector<uint8_t> text(65535, 'c');
  // Room for more than the whole text, so the cut comes from the segment limit and not from the
  // buffer.
  TARGET target(70000);
  ASSERT_EQ(writeComment(text.data(), 65535, target.stream.get()), 0);
  ASSERT_EQ(target.stream->byte_count, 4 + 65531);
  EXPECT_EQ(target.buffer[2], 0xFF);
  EXPECT_EQ(target.buffer[3], 0xFD);
}

TEST(SegmentWriters, IdentificationTextCarriesTheVersion) {
  const std::string text(kIdentificationText);
  // The size constant counts the terminating zero, which std::string leaves out.
  EXPECT_EQ(text.size() + 1, static_cast<size_t>(kIdentificationTextSize));
  EXPECT_NE(text.find(kLibVersion.internal_version_text), std::string::npos);
}

}  // namespace
