// Building entropy-coded test streams bit by bit: Huffman codes from BITS and
// HUFFVAL (T.81 Annex C), a bit writer with 0xFF 0x00 stuffing, and a plain
// sequential block coder (F.1.2) to produce valid scan data for the decoders.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "primitives/zigzag.h"
#include "support/annex_k_tables.h"

namespace teststream {

struct CODE_TABLE {
  uint16_t code[256] = {};
  uint8_t length[256] = {};
};

inline CODE_TABLE makeCodes(const uint8_t* bits, const uint8_t* huffval) {
  CODE_TABLE table;
  uint32_t code = 0;
  int index = 0;
  for (int l = 1; l <= 16; ++l) {
    for (int i = 0; i < bits[l - 1]; ++i, ++index, ++code) {
      table.code[huffval[index]] = static_cast<uint16_t>(code);
      table.length[huffval[index]] = static_cast<uint8_t>(l);
    }
    code <<= 1;
  }
  return table;
}

// A DHT table's BITS and HUFFVAL (the symbols after the last code are 0).
struct HUFFMAN_DEFINITION {
  uint8_t bits[16] = {};
  uint8_t huffval[256] = {};
};

// Usable codes of every shape for the table builders: the Annex K tables, codes of a single length 1 to 8 (one code, and as many as a
// count can say), one 5-bit code for each kind of symbol (EOB, EOBn, ZRL,
// sizes 1 to 15), no code at all, a complete code whose all-ones code is 16
// bits long, and `rounds` random codes: random counts per length that never
// over-subscribe the code space (now and then filling it, so complete codes
// with the all-ones code come up at every length), random symbols.
inline std::vector<HUFFMAN_DEFINITION> huffmanDefinitions(int rounds) {
  std::vector<HUFFMAN_DEFINITION> out;
  for (const ANNEX_K_TABLE* t : {&kAnnexKDcLuminance, &kAnnexKDcChrominance, &kAnnexKAcLuminance,
                               &kAnnexKAcChrominance}) {
    HUFFMAN_DEFINITION d;
    std::copy(t->bits, t->bits + 16, d.bits);
    std::copy(t->huffval, t->huffval + t->count, d.huffval);
    out.push_back(d);
  }
  HUFFMAN_DEFINITION cycled;
  for (int i = 0; i < 256; ++i) cycled.huffval[i] = static_cast<uint8_t>(i * 37 + 11);
  for (int length = 1; length <= 8; ++length) {
    for (const int count : {1, std::min(1 << length, 255)}) {
      HUFFMAN_DEFINITION d = cycled;
      d.bits[length - 1] = static_cast<uint8_t>(count);
      out.push_back(d);
    }
  }
  for (const int symbol : {0x00, 0x01, 0x0A, 0x0F, 0x10, 0x1F, 0xE0, 0xF0, 0xF1, 0xFA}) {
    HUFFMAN_DEFINITION d;
    d.bits[4] = 1;
    d.huffval[0] = static_cast<uint8_t>(symbol);
    out.push_back(d);
  }
  out.push_back(HUFFMAN_DEFINITION{});
  HUFFMAN_DEFINITION allOnes = cycled;
  std::fill(allOnes.bits, allOnes.bits + 15, uint8_t{1});
  allOnes.bits[15] = 2;
  out.push_back(allOnes);
  std::mt19937 rng(1234);
  for (const size_t fixed = out.size(); out.size() < fixed + static_cast<size_t>(rounds);) {
    HUFFMAN_DEFINITION d;
    int space = 1;  // codes of the current length still free, capped
    int total = 0;
    const int longest = 1 + static_cast<int>(rng() % 16);
    for (int length = 1; length <= 16 && length <= longest; ++length) {
      space *= 2;
      const int most = std::min(space, 256 - total);
      const int count = rng() % 5 == 0 ? std::min(most, 255)
                                       : static_cast<int>(rng() % static_cast<uint32_t>(std::min(most, 24) + 1));
      d.bits[length - 1] = static_cast<uint8_t>(count);
      total += count;
      space = std::min(space - count, 1 << 12);
    }
    if (total == 0) continue;
    for (int i = 0; i < total; ++i) d.huffval[i] = static_cast<uint8_t>(rng());
    out.push_back(d);
  }
  return out;
}

class BIT_WRITER {
 public:
  // Appends the low `count` bits of `value`, most significant first.
  void put(uint32_t value, int count) {
    for (int i = count - 1; i >= 0; --i) {
      current_ = static_cast<uint8_t>(uint32_t{current_} << 1 | ((value >> i) & 1u));
      if (++filled_ == 8) emit();
    }
  }
  void putSymbol(const CODE_TABLE& table, int symbol) {
    put(table.code[symbol], table.length[symbol]);
  }
  // Category and magnitude bits of a value (F.1.2.1).
  static int category(int32_t value) {
    uint32_t magnitude = static_cast<uint32_t>(std::abs(value));
    int size = 0;
    while (magnitude != 0) { ++size; magnitude >>= 1; }
    return size;
  }
  void putMagnitude(int32_t value, int size) {
    if (size == 0) return;
    put(static_cast<uint32_t>(value < 0 ? value - 1 : value) & ((1u << size) - 1), size);
  }
  // Pads the last byte with 1-bits.
  void padOnes() {
    while (filled_ != 0) put(1, 1);
  }
  // Pads, then appends raw bytes (a marker, fill bytes) without stuffing.
  void raw(std::initializer_list<uint8_t> bytes) {
    padOnes();
    for (uint8_t b : bytes) bytes_.push_back(b);
  }
  int bitCount() const { return static_cast<int>(bytes_.size()) * 8 + filled_; }
  std::vector<uint8_t> finish() {
    padOnes();
    return bytes_;
  }

 private:
  void emit() {
    bytes_.push_back(current_);
    if (current_ == 0xFF) bytes_.push_back(0x00);
    current_ = 0;
    filled_ = 0;
  }
  std::vector<uint8_t> bytes_;
  uint8_t current_ = 0;
  int filled_ = 0;
};

// One sequential block (natural order coefficients) as T.81 F.1.2 codes it.
inline void putBaselineBlock(BIT_WRITER& out, const int16_t* block, int16_t* predictor,
                             const CODE_TABLE& dc, const CODE_TABLE& ac) {
  const int32_t diff = block[0] - *predictor;
  *predictor = block[0];
  const int dcSize = BIT_WRITER::category(diff);
  out.putSymbol(dc, dcSize);
  out.putMagnitude(diff, dcSize);
  int run = 0;
  for (int k = 1; k < 64; ++k) {
    const int32_t v = block[kZigzagBytes[k]];
    if (v == 0) { ++run; continue; }
    while (run > 15) { out.putSymbol(ac, 0xF0); run -= 16; }
    const int size = BIT_WRITER::category(v);
    out.putSymbol(ac, run * 16 + size);
    out.putMagnitude(v, size);
    run = 0;
  }
  if (run > 0) out.putSymbol(ac, 0x00);
}

}  // namespace teststream
