// The bytes a Huffman coder is expected to produce from a list of symbols and raw
// bit fields, with codes made independently from BITS and HUFFVAL: a thin layer
// over the test stream writer (bits most significant first, the last byte
// completed with 1-bits, a 0x00 after every 0xFF).
#pragma once

#include <cstdint>
#include <vector>

#include "support/huffman_test_stream.h"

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

  ExpectedBits(const teststream::CodeTable& dc, const teststream::CodeTable& ac)
      : dc_(dc), ac_(ac) {}

  void add(const Item& item) {
    if (item.table == 2) {
      writer_.put(item.value, item.n);
    } else {
      writer_.putSymbol(item.table == 0 ? dc_ : ac_, static_cast<int>(item.value));
    }
  }
  void addBits(uint32_t value, int n) { writer_.put(value, n); }
  std::vector<uint8_t> bytes() const {
    teststream::BitWriter copy = writer_;
    return copy.finish();
  }

 private:
  teststream::CodeTable dc_;
  teststream::CodeTable ac_;
  teststream::BitWriter writer_;
};
