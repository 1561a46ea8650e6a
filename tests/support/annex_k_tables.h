// The example Huffman tables of T.81 Annex K.3 (tables K.3 to K.6) for tests:
// BITS (counts of codes of length 1..16) and HUFFVAL.
#pragma once

#include <cstdint>

struct ANNEX_K_TABLE {
  uint8_t bits[16];
  uint8_t huffval[162];
  int count;  // number of symbols in huffval
};

extern const ANNEX_K_TABLE kAnnexKDcLuminance;
extern const ANNEX_K_TABLE kAnnexKDcChrominance;
extern const ANNEX_K_TABLE kAnnexKAcLuminance;
extern const ANNEX_K_TABLE kAnnexKAcChrominance;
