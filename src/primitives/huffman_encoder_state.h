// The Huffman encoder's code table and bit state.
//
// Both live in buffers owned by the codec record: the code table in the table
// buffer of a Huffman table slot, the bit state in the coder-state buffer of the
// workspace. The size queries let the owner size those buffers without knowing
// the layouts.
#pragma once

#include <cstdint>

#include "primitives/primitive_types.h"

// 256 entries indexed by symbol: code length in the high 16 bits, the code,
// right-aligned, in the low 16 bits. Length 0: the symbol has no code.
struct HUFF_ENCODE_TABLE {
  uint32_t entry[256];
};
static_assert(sizeof(HUFF_ENCODE_TABLE) == 1024, "encode table layout is 1024 bytes");

inline uint32_t huffCodeLength(uint32_t entry) { return entry >> 16; }
inline uint32_t huffCode(uint32_t entry) { return entry & 0xFFFFu; }

// A DC and an AC code table in the form the sequential block coder of
// huffman_block_coder.h reads: per symbol and sign of the value it codes, one
// 64-bit entry holding the code already shifted above the value's magnitude
// bits and the length of both together, so coding a value is one addition and
// one shift. Built once per scan by buildHuffCoefCodes.
//
// Low 32 bits of an entry: code << category for a positive value,
// ((code + 1) << category) - 1 for a negative one, so that adding the value v
// itself gives the code followed by the magnitude bits (the low category bits
// of v, or of v - 1 when negative: T.81 F.1.2.1). Bits 56..63: code length plus
// category. Symbols without a code, or longer than kHuffCoefCodeMaxBits
// together, carry kHuffCoefCodeMissing.
struct HUFF_COEF_CODES {
  uint64_t dc[17 * 2];  // 2 * category + (value < 0); category 16 missing
  uint64_t ac[16 * 32];  // 32 * run + 2 * (category - 1) + (value < 0); category 16 missing
  uint64_t eob;
  uint64_t zrl;
};
constexpr int32_t kHuffCoefCodeLengthShift = 56;
constexpr uint64_t kHuffCoefCodeMissing = uint64_t{1} << 40;
// Two codes with their magnitude bits and 7 pending bits fit one 64-bit word.
constexpr int32_t kHuffCoefCodeMaxBits = 28;

// Correction bits buffered for one pending end-of-band run: at most 937 between
// blocks plus up to 63 added while a refinement block is coded.
constexpr int32_t kHuffCorrectionBitCapacity = 1024;
constexpr int32_t kHuffCorrectionBitLimit = 937;
// Longest end-of-band run (EOB14 with 14 one-bits), T.81 G.1.2.2.
constexpr int32_t kHuffMaxEobRun = 32767;

// The entropy encoder's bit state, carried from block to block within a scan.
//
// Pending bits are kept right-aligned in bit_buffer: the low bit_count bits, the
// oldest the most significant of them. Sequential and DC coders leave at most 7
// pending bits between blocks; the progressive AC coders up to 64.
struct HUFF_ENCODER_STATE {
  uint64_t bit_buffer;
  int32_t bit_count;
  // Progressive AC scans: blocks of the current end-of-band run not yet coded.
  int32_t eob_run;
  // AC refinement scans: correction bits buffered for the pending run.
  int32_t correction_count;
  int32_t reserved;
  // One correction bit per byte (0 or 1), in coding order.
  uint8_t correction_bits[kHuffCorrectionBitCapacity];
};

// Stores 1024, the size of a HUFF_ENCODE_TABLE; -8 when out is null.
PRIMITIVE_STATUS getHuffEncodeTableSize(int32_t* out);
// Stores the size in bytes of a HUFF_ENCODER_STATE; -8 when out is null.
PRIMITIVE_STATUS getHuffEncoderStateSize(int32_t* out);
// Clears every field and all correction bytes; -8 when state is null.
PRIMITIVE_STATUS resetHuffEncoderState(HUFF_ENCODER_STATE* state);
// The same without the pointer check.
void clearHuffEncoderState(HUFF_ENCODER_STATE* state);
