// Our Huffman coders against libjpeg-turbo: for the same quantised coefficients
// (handed to jpeg_write_coefficients) and the same scan script, every scan's
// entropy-coded bytes equal libjpeg-turbo's, and for progressive scans the optimal
// tables our counters and table builder derive equal the DHT contents it writes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <vector>

#include <jpeglib.h>

#include "primitives/huffman_encode.h"
#include "primitives/huffman_encode_progressive.h"
#include "primitives/huffman_statistics.h"
#include "support/annex_k_tables.h"
#include "support/libjpeg_session.h"

namespace {

struct IMAGE {
  int wBlocks, hBlocks;
  std::vector<COEF_BLOCK> blocks;  // raster order
};

// One grey component: non-interleaved scans visit the blocks in raster order.
std::vector<uint8_t> libjpegWrite(const IMAGE& img, bool progressive) {
  libjpeg::COMPRESSOR c(img.wBlocks * 8, img.hBlocks * 8, 1, JCS_GRAYSCALE);
  jpeg_compress_struct& cinfo = c.cinfo;
  if (progressive) jpeg_simple_progression(&cinfo);
  j_common_ptr common = reinterpret_cast<j_common_ptr>(&cinfo);
  jvirt_barray_ptr array = cinfo.mem->request_virt_barray(
      common, JPOOL_IMAGE, TRUE, static_cast<JDIMENSION>(img.wBlocks),
      static_cast<JDIMENSION>(img.hBlocks), 1);
  cinfo.mem->realize_virt_arrays(common);
  for (int y = 0; y < img.hBlocks; ++y) {
    JBLOCKARRAY row = cinfo.mem->access_virt_barray(common, array, static_cast<JDIMENSION>(y), 1, TRUE);
    for (int x = 0; x < img.wBlocks; ++x) {
      std::memcpy(row[0][x], img.blocks[static_cast<size_t>(y * img.wBlocks + x)].v, 128);
    }
  }
  jvirt_barray_ptr arrays[1] = {array};
  jpeg_write_coefficients(&cinfo, arrays);
  return c.finish();
}

struct HUFF_SPEC {
  uint8_t bits[16];
  std::vector<uint8_t> huffval;
};

struct SCAN_DATA {
  int ss, se, ah, al;
  std::map<int, HUFF_SPEC> tables;  // DHT segments since the previous scan: class * 4 + id
  std::vector<uint8_t> data;       // entropy-coded bytes
};

std::vector<SCAN_DATA> parseScans(const std::vector<uint8_t>& jpeg) {
  std::vector<SCAN_DATA> scans;
  std::map<int, HUFF_SPEC> pending;
  size_t p = 2;  // after SOI
  while (p + 4 <= jpeg.size()) {
    EXPECT_EQ(jpeg[p], 0xFF);
    const uint8_t marker = jpeg[p + 1];
    if (marker == 0xD9) break;
    const size_t len = static_cast<size_t>(jpeg[p + 2] << 8 | jpeg[p + 3]);
    const uint8_t* seg = jpeg.data() + p + 4;
    if (marker == 0xC4) {
      size_t q = 0;
      while (q < len - 2) {
        HUFF_SPEC h;
        const int tc = seg[q] >> 4, th = seg[q] & 15;
        int total = 0;
        for (size_t i = 0; i < 16; ++i) total += h.bits[i] = seg[q + 1 + i];
        h.huffval.assign(seg + q + 17, seg + q + 17 + total);
        pending[tc * 4 + th] = h;
        q += 17 + static_cast<size_t>(total);
      }
    }
    p += 2 + len;
    if (marker == 0xDA) {
      SCAN_DATA s;
      const int ns = seg[0];
      const uint8_t* tail = seg + 1 + 2 * ns;
      s.ss = tail[0];
      s.se = tail[1];
      s.ah = tail[2] >> 4;
      s.al = tail[2] & 15;
      s.tables = pending;
      pending.clear();
      size_t q = p;
      while (!(jpeg[q] == 0xFF && jpeg[q + 1] != 0x00)) ++q;
      s.data.assign(jpeg.begin() + static_cast<std::ptrdiff_t>(p),
                    jpeg.begin() + static_cast<std::ptrdiff_t>(q));
      scans.push_back(s);
      p = q;
    }
  }
  return scans;
}

HUFF_ENCODE_TABLE buildTable(const uint8_t* bits, const uint8_t* huffval) {
  HUFF_ENCODE_TABLE t;
  EXPECT_EQ(buildHuffEncodeTable(bits, huffval, &t), PRIMITIVE_STATUS_OK);
  return t;
}

// Counts a scan with our counters and builds its optimal table.
HUFF_SPEC optimalTableFor(const IMAGE& img, const SCAN_DATA& s) {
  HUFF_SYMBOL_COUNTS counts{};
  HUFF_ENCODER_STATE st{};
  int16_t pred = 0;
  for (const COEF_BLOCK& b : img.blocks) {
    if (s.ss == 0) {
      EXPECT_EQ(gatherDcStatistics(&b, &counts, &pred, s.al), PRIMITIVE_STATUS_OK);
    } else if (s.ah == 0) {
      EXPECT_EQ(gatherAcFirstStatistics(&b, &counts, s.ss, s.se, s.al, &st, 0), PRIMITIVE_STATUS_OK);
    } else {
      EXPECT_EQ(gatherAcRefineStatistics(&b, &counts, s.ss, s.se, s.al, &st, 0), PRIMITIVE_STATUS_OK);
    }
  }
  if (s.ss != 0) {
    EXPECT_EQ(s.ah == 0 ? gatherAcFirstStatistics(nullptr, &counts, 0, 0, 0, &st, 1)
                        : flushAcRefineStatistics(&counts, &st),
              PRIMITIVE_STATUS_OK);
  }
  HUFF_SPEC h;
  uint8_t huffval[256];
  EXPECT_EQ(buildOptimalHuffTable(&counts, h.bits, huffval), PRIMITIVE_STATUS_OK);
  int total = 0;
  for (uint8_t b : h.bits) total += b;
  h.huffval.assign(huffval, huffval + total);
  return h;
}

// Codes one scan with our coders and the given table.
std::vector<uint8_t> codeScan(const IMAGE& img, const SCAN_DATA& s, const HUFF_ENCODE_TABLE* dc,
                              const HUFF_ENCODE_TABLE* ac) {
  const int32_t room = 8 * 1024 * 1024;
  std::vector<uint8_t> out(static_cast<size_t>(room));
  HUFF_ENCODER_STATE st{};
  int32_t pos = 0;
  int16_t pred = 0;
  const bool sequential = s.ss == 0 && s.se == 63;
  for (const COEF_BLOCK& b : img.blocks) {
    PRIMITIVE_STATUS r;
    if (sequential) {
      r = encodeBlockBaseline(&b, out.data(), room, &pos, &pred, dc, ac, &st, 0);
    } else if (s.ss == 0) {
      r = s.ah == 0 ? encodeBlockDcFirst(&b, out.data(), room, &pos, &pred, s.al, dc, &st, 0)
                    : encodeBlockDcRefine(&b, out.data(), room, &pos, s.al, &st, 0);
    } else {
      r = s.ah == 0
              ? encodeBlockAcFirst(&b, out.data(), room, &pos, s.ss, s.se, s.al, ac, &st, 0)
              : encodeBlockAcRefine(&b, out.data(), room, &pos, s.ss, s.se, s.al, ac, &st, 0);
    }
    EXPECT_EQ(r, PRIMITIVE_STATUS_OK);
    if (r != PRIMITIVE_STATUS_OK) return {};
  }
  PRIMITIVE_STATUS r = s.ss == 0
                           ? encodeBlockBaseline(nullptr, out.data(), room, &pos, nullptr, nullptr,
                                                 nullptr, &st, 1)
                           : flushAcScan(out.data(), room, &pos, ac, &st);
  EXPECT_EQ(r, PRIMITIVE_STATUS_OK);
  out.resize(static_cast<size_t>(pos));
  return out;
}

// Coefficients shaped like quantised DCT output: magnitudes that fall with
// frequency, a share of zeros, and a DC that wanders.
IMAGE makeImage(int wBlocks, int hBlocks, uint32_t seed, int scale, int zeroPercent) {
  std::mt19937 rng(seed);
  IMAGE img{wBlocks, hBlocks, std::vector<COEF_BLOCK>(static_cast<size_t>(wBlocks * hBlocks))};
  int dc = 0;
  for (COEF_BLOCK& b : img.blocks) {
    dc += static_cast<int>(rng() % 201) - 100;
    dc = std::max(-1000, std::min(1000, dc));
    b.v[0] = static_cast<int16_t>(dc);
    for (int i = 1; i < 64; ++i) {
      if (static_cast<int>(rng() % 100) < zeroPercent) continue;
      const int u = i % 8, v = i / 8;
      const int limit = std::max(1, scale / (1 + u + v));
      b.v[i] = static_cast<int16_t>(static_cast<int>(rng() % static_cast<uint32_t>(2 * limit + 1)) - limit);
    }
  }
  return img;
}

void expectSameAsLibjpeg(const IMAGE& img, bool progressive) {
  const std::vector<SCAN_DATA> scans = parseScans(libjpegWrite(img, progressive));
  ASSERT_EQ(scans.size(), progressive ? 6u : 1u);
  HUFF_ENCODE_TABLE dc{}, ac{};
  for (size_t i = 0; i < scans.size(); ++i) {
    const SCAN_DATA& s = scans[i];
    SCOPED_TRACE("scan " + std::to_string(i) + " Ss " + std::to_string(s.ss) + " Se " +
                 std::to_string(s.se) + " Ah " + std::to_string(s.ah) + " Al " +
                 std::to_string(s.al));
    if (!progressive) {
      // Baseline with the default tables: those of Annex K.
      ASSERT_EQ(s.tables.count(0), 1u);
      ASSERT_EQ(s.tables.count(4), 1u);
      EXPECT_EQ(0, std::memcmp(s.tables.at(0).bits, kAnnexKDcLuminance.bits, 16));
      EXPECT_EQ(0, std::memcmp(s.tables.at(4).bits, kAnnexKAcLuminance.bits, 16));
      dc = buildTable(kAnnexKDcLuminance.bits, kAnnexKDcLuminance.huffval);
      ac = buildTable(kAnnexKAcLuminance.bits, kAnnexKAcLuminance.huffval);
    } else if (!(s.ss == 0 && s.ah != 0)) {
      // Each progressive scan but DC refinement carries its own optimal table.
      const int key = s.ss == 0 ? 0 : 4;
      ASSERT_EQ(s.tables.count(key), 1u);
      const HUFF_SPEC& theirs = s.tables.at(key);
      const HUFF_SPEC ours = optimalTableFor(img, s);
      EXPECT_EQ(std::vector<uint8_t>(ours.bits, ours.bits + 16),
                std::vector<uint8_t>(theirs.bits, theirs.bits + 16));
      EXPECT_EQ(ours.huffval, theirs.huffval);
      (s.ss == 0 ? dc : ac) = buildTable(ours.bits, ours.huffval.data());
    }
    const std::vector<uint8_t> mine = codeScan(img, s, &dc, &ac);
    ASSERT_EQ(mine.size(), s.data.size());
    EXPECT_TRUE(mine == s.data);
  }
}

}  // namespace

TEST(HuffEncodeOracle, BaselineScansEqualLibjpeg) {
  expectSameAsLibjpeg(makeImage(32, 16, 1, 60, 50), false);
  expectSameAsLibjpeg(makeImage(16, 8, 2, 1023, 10), false);  // large values, few zeros
  expectSameAsLibjpeg(makeImage(16, 8, 3, 4, 90), false);     // sparse: long runs, ZRL
}

TEST(HuffEncodeOracle, ProgressiveScansAndTablesEqualLibjpeg) {
  expectSameAsLibjpeg(makeImage(32, 16, 4, 60, 50), true);
  expectSameAsLibjpeg(makeImage(16, 8, 5, 1023, 5), true);  // dense: correction buffers fill
  expectSameAsLibjpeg(makeImage(16, 8, 6, 4, 95), true);
  // Every AC coefficient already non-zero in both refinement scans: each block
  // only buffers correction bits, so the buffer passes 937 every 16 blocks.
  IMAGE img = makeImage(16, 8, 8, 0, 100);
  std::mt19937 rng(9);
  for (COEF_BLOCK& b : img.blocks)
    for (int i = 1; i < 64; ++i) b.v[i] = static_cast<int16_t>(static_cast<int>(4 + rng() % 60) * (rng() % 2 ? 1 : -1));
  img.blocks[3].v[63] = 1;  // one newly non-zero coefficient in the last pass
  expectSameAsLibjpeg(img, true);
}

// 32768 blocks whose bands are almost all zero: end-of-band runs reach 32767.
TEST(HuffEncodeOracle, LongEndOfBandRunsEqualLibjpeg) {
  IMAGE img = makeImage(256, 128, 7, 0, 100);
  for (size_t i = 0; i < img.blocks.size(); i += 5000) img.blocks[i].v[9] = 3;
  img.blocks[5].v[1] = 12;
  expectSameAsLibjpeg(img, true);
}
