// A minimal marker walker for tests: finds the frame, the Huffman tables in
// effect at each scan, the scan parameters and where each scan's entropy-coded
// data starts. Trusts its input (test fixtures made by libjpeg-turbo).
// Header-only so benchmarks can use it too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace jpegwalk {

struct HUFFMAN_TABLE_BYTES {
  bool defined = false;
  uint8_t bits[16] = {};
  uint8_t huffval[256] = {};
};

struct JPEG_FRAME_COMPONENT {
  int32_t id = 0;
  int32_t h = 1;
  int32_t v = 1;
  int32_t tq = 0;
};

struct FRAME {
  int32_t sof = 0;  // 0xC0, 0xC1 or 0xC2
  int32_t width = 0;
  int32_t height = 0;
  std::vector<JPEG_FRAME_COMPONENT> components;
  int32_t hmax = 1;
  int32_t vmax = 1;
};

struct SCAN {
  std::vector<size_t> components;   // indices into FRAME::components
  std::vector<int32_t> dc_table;    // Td per scan component
  std::vector<int32_t> ac_table;    // Ta per scan component
  int32_t ss = 0, se = 63, ah = 0, al = 0;
  int32_t restart_interval = 0;
  HUFFMAN_TABLE_BYTES dc[4], ac[4];         // tables in effect for this scan
  // The DHT segments since the previous scan, in order: per segment its tables
  // as class * 16 + identifier.
  std::vector<std::vector<int32_t>> dht_segments;
  size_t data_offset = 0;           // first byte of entropy-coded data
  size_t data_end = 0;              // the marker that ends it (not RSTn)
};

struct STREAM {
  bool ok = false;
  FRAME frame;
  std::vector<SCAN> scans;
  std::vector<uint8_t> markers;  // every marker in order but RSTn, SOI first, EOI last
};

inline uint32_t be16(const uint8_t* p) { return (uint32_t{p[0]} << 8) | p[1]; }

inline STREAM walkJpeg(const uint8_t* data, size_t size) {
  STREAM stream;
  if (size < 4 || data[0] != 0xFF || data[1] != 0xD8) return stream;
  HUFFMAN_TABLE_BYTES dc[4], ac[4];
  std::vector<std::vector<int32_t>> dhtSegments;
  int32_t restart_interval = 0;
  stream.markers.push_back(0xD8);
  size_t i = 2;
  while (i + 2 <= size) {
    if (data[i] != 0xFF) return stream;
    const uint8_t marker = data[i + 1];
    if (marker == 0xFF) { ++i; continue; }
    stream.markers.push_back(marker);
    if (marker == 0xD9) break;
    if (i + 4 > size) return stream;
    const size_t length = be16(data + i + 2);
    const uint8_t* seg = data + i + 4;
    const size_t seg_len = length - 2;
    if (i + 2 + length > size) return stream;
    if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2) {
      FRAME& f = stream.frame;
      f.sof = marker;
      f.height = static_cast<int32_t>(be16(seg + 1));
      f.width = static_cast<int32_t>(be16(seg + 3));
      for (int c = 0; c < seg[5]; ++c) {
        JPEG_FRAME_COMPONENT fc;
        fc.id = seg[6 + 3 * c];
        fc.h = seg[7 + 3 * c] >> 4;
        fc.v = seg[7 + 3 * c] & 15;
        fc.tq = seg[8 + 3 * c];
        if (fc.h > f.hmax) f.hmax = fc.h;
        if (fc.v > f.vmax) f.vmax = fc.v;
        f.components.push_back(fc);
      }
    } else if (marker == 0xC4) {
      size_t p = 0;
      dhtSegments.emplace_back();
      while (p + 17 <= seg_len) {
        const int32_t tc = seg[p] >> 4, th = seg[p] & 15;
        dhtSegments.back().push_back(tc * 16 + th);
        HUFFMAN_TABLE_BYTES& table = tc == 0 ? dc[th & 3] : ac[th & 3];
        table = HUFFMAN_TABLE_BYTES{};
        table.defined = true;
        size_t count = 0;
        for (size_t l = 0; l < 16; ++l) {
          table.bits[l] = seg[p + 1 + l];
          count += table.bits[l];
        }
        for (size_t k = 0; k < count && k < 256; ++k) table.huffval[k] = seg[p + 17 + k];
        p += 17 + count;
      }
    } else if (marker == 0xDD) {
      restart_interval = static_cast<int32_t>(be16(seg));
    } else if (marker == 0xDA) {
      SCAN scan;
      const int32_t ns = seg[0];
      for (int32_t c = 0; c < ns; ++c) {
        const int32_t id = seg[1 + 2 * c];
        for (size_t k = 0; k < stream.frame.components.size(); ++k) {
          if (stream.frame.components[k].id == id) scan.components.push_back(k);
        }
        scan.dc_table.push_back(seg[2 + 2 * c] >> 4);
        scan.ac_table.push_back(seg[2 + 2 * c] & 15);
      }
      scan.ss = seg[1 + 2 * ns];
      scan.se = seg[2 + 2 * ns];
      scan.ah = seg[3 + 2 * ns] >> 4;
      scan.al = seg[3 + 2 * ns] & 15;
      scan.restart_interval = restart_interval;
      for (int t = 0; t < 4; ++t) {
        scan.dc[t] = dc[t];
        scan.ac[t] = ac[t];
      }
      scan.dht_segments = dhtSegments;
      dhtSegments.clear();
      scan.data_offset = i + 2 + length;
      // The data ends at the first marker other than RSTn.
      size_t e = scan.data_offset;
      while (e + 1 < size) {
        if (data[e] == 0xFF && data[e + 1] != 0x00 && data[e + 1] != 0xFF &&
            (data[e + 1] < 0xD0 || data[e + 1] > 0xD7)) {
          break;
        }
        ++e;
      }
      scan.data_end = e;
      stream.scans.push_back(scan);
      i = e;
      continue;
    }
    i += 2 + length;
  }
  stream.ok = !stream.scans.empty();
  return stream;
}

}  // namespace jpegwalk
