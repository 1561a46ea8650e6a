// The bytes a Huffman coder is expected to produce from a list of symbols and raw
// bit fields, with codes made independently from BITS and HUFFVAL: a thin layer
// over the test stream writer (bits most significant first, the last byte
// completed with 1-bits, a 0x00 after every 0xFF).
#pragma once

#include <cstdint>
#include <vector>

#include "support/huffman_test_stream.h"

class EXPECTED_BITS {
 public:
  struct ITEM {
    int table;  // 0: DC table, 1: AC table, 2: raw bits
    uint32_t value;
    int n;
    static ITEM dc(uint32_t symbol) { return {0, symbol, 0}; }
    static ITEM ac(uint32_t symbol) { return {1, symbol, 0}; }
    static ITEM raw(uint32_t value, int n) { return {2, value, n}; }
  };

  EXPECTED_BITS(const teststream::CODE_TABLE& dc, const teststream::CODE_TABLE& ac)
      : dc_(dc), ac_(ac) {}

  void add(const ITEM& item) {
    if (item.table == 2) {
      writer_.put(item.value, item.n);
    } else {
      writer_.putSymbol(item.table == 0 ? dc_ : ac_, static_cast<int>(item.value));
    }
  }
  void addBits(uint32_t value, int n) { writer_.put(value, n); }
  std::vector<uint8_t> bytes() const {
    teststream::BIT_WRITER copy = writer_;
    return copy.finish();
  }

 private:
  teststream::CODE_TABLE dc_;
  teststream::CODE_TABLE ac_;
  teststream::BIT_WRITER writer_;
};
