// Building entropy-coded test streams bit by bit: Huffman codes from BITS and
// HUFFVAL (T.81 Annex C), a bit writer with 0xFF 0x00 stuffing, and a plain
// sequential block coder (F.1.2) to produce valid scan data for the decoders.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "primitives/zigzag.h"

namespace teststream {

struct CodeTable {
  uint16_t code[256] = {};
  uint8_t length[256] = {};
};

inline CodeTable makeCodes(const uint8_t* bits, const uint8_t* huffval) {
  CodeTable table;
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

class BitWriter {
 public:
  // Appends the low `count` bits of `value`, most significant first.
  void put(uint32_t value, int count) {
    for (int i = count - 1; i >= 0; --i) {
      current_ = static_cast<uint8_t>(uint32_t{current_} << 1 | ((value >> i) & 1u));
      if (++filled_ == 8) emit();
    }
  }
  void putSymbol(const CodeTable& table, int symbol) {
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
inline void putBaselineBlock(BitWriter& out, const int16_t* block, int16_t* predictor,
                             const CodeTable& dc, const CodeTable& ac) {
  const int32_t diff = block[0] - *predictor;
  *predictor = block[0];
  const int dcSize = BitWriter::category(diff);
  out.putSymbol(dc, dcSize);
  out.putMagnitude(diff, dcSize);
  int run = 0;
  for (int k = 1; k < 64; ++k) {
    const int32_t v = block[kZigzagBytes[k]];
    if (v == 0) { ++run; continue; }
    while (run > 15) { out.putSymbol(ac, 0xF0); run -= 16; }
    const int size = BitWriter::category(v);
    out.putSymbol(ac, run * 16 + size);
    out.putMagnitude(v, size);
    run = 0;
  }
  if (run > 0) out.putSymbol(ac, 0x00);
}

}  // namespace teststream
