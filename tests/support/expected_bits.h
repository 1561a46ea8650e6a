// Builds the bytes a Huffman coder is expected to produce from a list of symbols
// and raw bit fields: codes taken from the given tables, bits most significant
// first, the last byte completed with 1-bits, a 0x00 after every 0xFF (T.81
// B.1.1.5, F.1.2.3).
#pragma once

#include <cstdint>
#include <vector>

#include "primitives/huffman_encoder_state.h"

class ExpectedBits {
 public:
  struct Item {
    int table;  // 0: DC table, 1: AC table, 2: raw bits
    uint32_t value;
    int n;
    static Item dc(uint32_t symbol) { return {0, symbol, 0}; }
    static Item ac(uint32_t symbol) { return {1, symbol, 0}; }
    static Item raw(uint32_t value, int n) { return {2, value, n}; }
  };

  ExpectedBits(const HUFF_ENCODE_TABLE* dc, const HUFF_ENCODE_TABLE* ac) : dc_(dc), ac_(ac) {}

  void add(const Item& item) {
    if (item.table == 2) {
      addBits(item.value, item.n);
      return;
    }
    const uint32_t e = (item.table == 0 ? dc_ : ac_)->entry[item.value];
    addBits(e & 0xFFFF, static_cast<int>(e >> 16));
  }
  void addBits(uint32_t value, int n) {
    for (int i = n - 1; i >= 0; --i) bits_.push_back(static_cast<uint8_t>((value >> i) & 1));
  }
  size_t bitCount() const { return bits_.size(); }

  std::vector<uint8_t> bytes() const {
    std::vector<uint8_t> padded = bits_;
    while (padded.size() % 8 != 0) padded.push_back(1);
    std::vector<uint8_t> out;
    for (size_t i = 0; i < padded.size(); i += 8) {
      uint8_t b = 0;
      for (size_t j = 0; j < 8; ++j) b = static_cast<uint8_t>((b << 1) | padded[i + j]);
      out.push_back(b);
      if (b == 0xFF) out.push_back(0x00);
    }
    return out;
  }

 private:
  const HUFF_ENCODE_TABLE* dc_;
  const HUFF_ENCODE_TABLE* ac_;
  std::vector<uint8_t> bits_;
};
