// Encode then decode: random blocks through every scan kind (sequential, DC first
// and refinement, AC first and refinement) come back unchanged, including
// end-of-band runs across blocks, runs that reach 32767 blocks, correction-bit
// buffers coded when they pass 937 bits, and the end-of-scan flushes.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "primitives/huffman_block_decoder.h"
#include "primitives/huffman_decode_table.h"
#include "primitives/huffman_encode.h"
#include "primitives/huffman_encode_progressive.h"
#include "primitives/huffman_progressive_decoder.h"
#include "primitives/huffman_statistics.h"
#include "support/annex_k_tables.h"
#include "support/random_cases.h"

namespace {

// Both tables come from one bits/huffval pair, so each code the encoder writes means the same
// symbol to the decoder. build returns void because the fatal gtest assertions compile only in
// functions that do.
struct TABLES {
  HUFF_ENCODE_TABLE enc;
  HUFF_DECODE_TABLE dec;
  void build(const uint8_t* bits, const uint8_t* huffval) {
    ASSERT_EQ(buildHuffEncodeTable(bits, huffval, &enc), PRIMITIVE_STATUS_OK);
    ASSERT_EQ(buildHuffDecodeTable(bits, huffval, &dec), PRIMITIVE_STATUS_OK);
  }
};

// A coded scan followed by an EOI marker, and a reader over it.
struct STREAM {
  // Room for 4 MiB. The encoders advance written themselves through its pointer, whereas the
  // decoders report the bytes of one call and the caller adds them to read.
  std::vector<uint8_t> bytes = std::vector<uint8_t>(1 << 22);
  int32_t written = 0;
  int32_t read = 0;
  int32_t marker = 0;
  HUFF_DECODER_STATE state{};

  // Call this after the flush: whatever lies past written is cut off, and the marker must follow
  // the last coded byte directly.
  void close() {
    bytes.resize(static_cast<size_t>(written));
    bytes.push_back(0xFF);
    bytes.push_back(0xD9);
  }
  const uint8_t* in() const { return bytes.data() + read; }
  int32_t left() const { return static_cast<int32_t>(bytes.size()) - read; }
};

// The same seed gives the same blocks on each run. DC walks in steps of -150 to 150 and is clamped
// to -1000..1000, so neighbouring differences stay small.
std::vector<COEF_BLOCK> randomBlocks(size_t count, uint32_t seed, int maxMagnitude) {
  std::mt19937 rng(seed);
  std::vector<COEF_BLOCK> blocks(count);
  int dc = 0;
  for (size_t n = 0; n < count; ++n) {
    COEF_BLOCK& b = blocks[n];
    dc = std::max(-1000, std::min(1000, dc + static_cast<int>(rng() % 301) - 150));
    // DC is set before the skip, so an otherwise empty block still carries one: of each 111
    // blocks, numbers 37 to 73 have DC alone.
    b.v[0] = static_cast<int16_t>(dc);
    // Stretches of empty blocks make end-of-band runs across blocks.
    if ((n / 37) % 3 == 1) continue;
    // Chance of a non-zero candidate, in 64ths: 0 leaves the block without AC values, 63 fills
    // nearly every position.
    const int density = static_cast<int>(rng() % 64);
    for (int i = 1; i < 64; ++i) {
      if (static_cast<int>(rng() % 64) >= density) continue;
      // The limit is drawn anew for each coefficient, which favours small magnitudes. A limit of 2
      // gives rng() % 5 - 2, that is -2 to 2, so a chosen position may still get 0.
      const int limit = 1 + static_cast<int>(rng() % static_cast<uint32_t>(maxMagnitude));
      b.v[i] = static_cast<int16_t>(static_cast<int>(rng() % static_cast<uint32_t>(2 * limit + 1)) - limit);
    }
  }
  return blocks;
}

void roundTripBaseline(const std::vector<COEF_BLOCK>& blocks) {
  TABLES dc, ac;
  dc.build(kAnnexKDcLuminance.bits, kAnnexKDcLuminance.huffval);
  ac.build(kAnnexKAcLuminance.bits, kAnnexKAcLuminance.huffval);
  STREAM s;
  HUFF_ENCODER_STATE st{};
  int16_t pred = 0;
  const int32_t room = static_cast<int32_t>(s.bytes.size());
  for (const COEF_BLOCK& b : blocks) {
    ASSERT_EQ(encodeBlockBaseline(&b, s.bytes.data(), room, &s.written, &pred, &dc.enc, &ac.enc,
                                  &st, 0),
              PRIMITIVE_STATUS_OK);
  }
  // The null block with a last argument of 1 writes out the bits still held in st. No block is
  // coded, so the predictor and tables may be null too.
  ASSERT_EQ(encodeBlockBaseline(nullptr, s.bytes.data(), room, &s.written, nullptr, nullptr,
                                nullptr, &st, 1),
            PRIMITIVE_STATUS_OK);
  s.close();
  int16_t dpred = 0;
  for (size_t n = 0; n < blocks.size(); ++n) {
    // Zeroed for each block, so the comparison sees nothing left from the block before.
    COEF_BLOCK got{};
    int32_t consumed = 0;
    ASSERT_EQ(decodeBlockBaseline(s.in(), s.left(), &consumed, &got, &dpred, &s.marker, &dc.dec,
                                  &ac.dec, &s.state),
              PRIMITIVE_STATUS_OK)
        << n;
    // Bits taken from these bytes but not yet decoded stay in s.state, so state, marker and read
    // must move on together from block to block.
    s.read += consumed;
    ASSERT_EQ(0, std::memcmp(&got, &blocks[n], sizeof(got))) << n;
  }
}

// ss of 0 selects a DC scan and ah of 0 a first pass; the value of ah is otherwise only traced. al
// is the lowest bit position this scan delivers.
struct SCAN_SPEC {
  int ss, se, ah, al;
};

// One progressive scan: a dry pass for the optimal table, the coding pass with a
// flush, then decoding into `image`.
void progressiveScan(const std::vector<COEF_BLOCK>& blocks, const SCAN_SPEC& s,
                     std::vector<COEF_BLOCK>& image) {
  SCOPED_TRACE(testing::Message() << "scan Ss " << s.ss << " Se " << s.se << " Ah " << s.ah
                                  << " Al " << s.al);
  TABLES t;
  HUFF_ENCODER_STATE st{};
  // DC refinement sends plain bits without Huffman codes, so t stays unbuilt and is not passed on
  // in that case.
  if (!(s.ss == 0 && s.ah != 0)) {
    HUFF_SYMBOL_COUNTS counts{};
    int16_t pred = 0;
    for (const COEF_BLOCK& b : blocks) {
      const PRIMITIVE_STATUS r =
          s.ss == 0   ? gatherDcStatistics(&b, &counts, &pred, s.al)
          : s.ah == 0 ? gatherAcFirstStatistics(&b, &counts, s.ss, s.se, s.al, &st, 0)
                      : gatherAcRefineStatistics(&b, &counts, s.ss, s.se, s.al, &st, 0);
      ASSERT_EQ(r, PRIMITIVE_STATUS_OK);
    }
    // Counts the end-of-band run still pending in st. Without it that symbol could lack a code in
    // the optimal table, and the coding pass, which goes on with the same st, would inherit the
    // run.
    ASSERT_EQ(gatherAcRefineStatistics(nullptr, &counts, 0, 0, 0, &st, 1), PRIMITIVE_STATUS_OK);
    uint8_t bits[16], huffval[256];
    ASSERT_EQ(buildOptimalHuffTable(&counts, bits, huffval), PRIMITIVE_STATUS_OK);
    t.build(bits, huffval);
  }

  STREAM out;
  const int32_t room = static_cast<int32_t>(out.bytes.size());
  // A fresh predictor, so the DC differences repeat those counted in the dry pass; a symbol that
  // was not counted may have no code.
  int16_t pred = 0;
  for (const COEF_BLOCK& b : blocks) {
    const PRIMITIVE_STATUS r =
        s.ss == 0 && s.ah == 0
            ? encodeBlockDcFirst(&b, out.bytes.data(), room, &out.written, &pred, s.al, &t.enc, &st, 0)
        : s.ss == 0 ? encodeBlockDcRefine(&b, out.bytes.data(), room, &out.written, s.al, &st, 0)
        : s.ah == 0 ? encodeBlockAcFirst(&b, out.bytes.data(), room, &out.written, s.ss, s.se, s.al,
                                         &t.enc, &st, 0)
                    : encodeBlockAcRefine(&b, out.bytes.data(), room, &out.written, s.ss, s.se,
                                          s.al, &t.enc, &st, 0);
    ASSERT_EQ(r, PRIMITIVE_STATUS_OK);
  }
  // A DC scan has only leftover bits to write. An AC scan may also hold an end-of-band run with
  // its correction bits, which needs the table.
  ASSERT_EQ(s.ss == 0 ? encodeBlockDcRefine(nullptr, out.bytes.data(), room, &out.written, 0, &st, 1)
                      : flushAcScan(out.bytes.data(), room, &out.written, &t.enc, &st),
            PRIMITIVE_STATUS_OK);
  out.close();

  int16_t dpred = 0;
  // image is not cleared between scans: refinement reads the values earlier scans left there.
  for (size_t n = 0; n < image.size(); ++n) {
    int32_t consumed = 0;
    const PRIMITIVE_STATUS r =
        s.ss == 0 && s.ah == 0
            ? decodeBlockDcFirst(out.in(), out.left(), &consumed, &image[n], &dpred, &out.marker,
                                 s.al, &t.dec, &out.state)
        : s.ss == 0 ? decodeBlockDcRefine(out.in(), out.left(), &consumed, &image[n], &out.marker,
                                          s.al, &out.state)
        : s.ah == 0 ? decodeBlockAcFirst(out.in(), out.left(), &consumed, &image[n], &out.marker,
                                         s.ss, s.se, s.al, &t.dec, &out.state)
                    : decodeBlockAcRefine(out.in(), out.left(), &consumed, &image[n], &out.marker,
                                          s.ss, s.se, s.al, &t.dec, &out.state);
    ASSERT_EQ(r, PRIMITIVE_STATUS_OK) << n;
    out.read += consumed;
  }
}

// Blocks are compared only after the whole script, which must therefore bring every coefficient
// down to Al 0. With kScript a 5 decodes as 4 at Al 2, stays 4 at Al 1 and becomes 5 at Al 0.
void roundTripProgressive(const std::vector<COEF_BLOCK>& blocks, const std::vector<SCAN_SPEC>& script) {
  std::vector<COEF_BLOCK> image(blocks.size());
  for (const SCAN_SPEC& s : script) {
    progressiveScan(blocks, s, image);
    // A fatal assertion leaves only progressiveScan, so the loop has to stop here itself.
    if (testing::Test::HasFatalFailure()) return;
  }
  for (size_t n = 0; n < blocks.size(); ++n) {
    ASSERT_EQ(0, std::memcmp(&image[n], &blocks[n], sizeof(COEF_BLOCK))) << n;
  }
}

// Successive approximation as a typical encoder's script: DC in two steps, the
// AC bands at Al 2, then two refinement passes.
const std::vector<SCAN_SPEC> kScript = {{0, 0, 0, 1}, {1, 5, 0, 2}, {6, 63, 0, 2},
                                       {1, 63, 2, 1}, {0, 0, 1, 0}, {1, 63, 1, 0}};

}  // namespace

TEST(HuffRoundTrip, SequentialRandomBlocks) {
  // 1023 needs 10 bits, the largest size the AC table codes; the second call, with magnitudes up
  // to 3, stays with sizes 1 and 2.
  roundTripBaseline(randomBlocks(3000, 11, 1023));
  roundTripBaseline(randomBlocks(3000, 12, 3));
}

TEST(HuffRoundTrip, ProgressiveRandomBlocks) {
  roundTripProgressive(randomBlocks(2000, 21, 60), kScript);
  roundTripProgressive(randomBlocks(2000, 22, 1023), kScript);
  // Spectral selection only, every band on its own at Al 0.
  roundTripProgressive(randomBlocks(500, 23, 200),
                       {{0, 0, 0, 0}, {1, 1, 0, 0}, {2, 9, 0, 0}, {10, 62, 0, 0}, {63, 63, 0, 0}});
}

// Runs of empty bands that reach 32767 blocks, and refinement scans whose
// correction bits pass 937 and are coded with their run.
TEST(HuffRoundTrip, LongRunsAndFullCorrectionBuffers) {
  // Both counts exceed 32767. The band 6..63 is empty throughout, so 33000 blocks give one full
  // run and 233 more blocks.
  const size_t kBlocks = rmxtest::randomCases<size_t>(70000, 33000);
  std::vector<COEF_BLOCK> sparse(kBlocks);
  for (size_t n = 0; n < kBlocks; n += 9001) sparse[n].v[1] = 5;
  roundTripProgressive(sparse, kScript);

  std::mt19937 rng(5);
  std::vector<COEF_BLOCK> dense(300);
  // Magnitudes start at 4, so all are non-zero after the Al 2 scans and each block adds 63
  // correction bits per refinement: 14 blocks give 882, the 15th passes 937 with 945.
  for (COEF_BLOCK& b : dense)
    for (int i = 1; i < 64; ++i)
      b.v[i] = static_cast<int16_t>(static_cast<int>(4 + rng() % 100) * (rng() % 2 ? 1 : -1));
  // A 1 shifts to 0 at Al 2 and Al 1, so it first appears in the last pass, as a new value among
  // coefficients that only take corrections.
  dense[150].v[5] = 1;
  roundTripProgressive(dense, kScript);
}
