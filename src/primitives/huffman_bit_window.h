// The 64-bit bit window shared by the fast block decoding kernels.
//
// Inside a kernel the valid bits sit at the top of a 64-bit word (the next bit of
// the scan is bit 63) and every bit below them is 0, so peeking is one shift and
// appending bytes is one shift and an OR. The HUFF_DECODER_STATE keeps them
// right-aligned; the kernels convert on entry and exit.
#pragma once

#include <cstdint>
#include <cstring>

#include "primitives/huffman_decoder_state.h"

// The next 8 bytes as one big-endian word.
inline uint64_t loadBigEndian64(const uint8_t* p) {
  uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return __builtin_bswap64(word);
}

// True when any of the 8 bytes of `word` is 0xFF: the classic zero-byte test on
// the complement.
inline bool anyByteIsFF(uint64_t word) {
  const uint64_t inverted = ~word;
  return ((inverted - 0x0101010101010101ull) & ~inverted & 0x8080808080808080ull) != 0;
}

// State (right-aligned) to window (left-aligned, zero below the valid bits).
inline uint64_t windowFromState(const HUFF_DECODER_STATE* state) {
  const int32_t count = state->bit_count;
  if (count <= 0) return 0;
  return state->bit_buffer << (64 - count);
}

// Window back to the state's right-aligned form.
inline void windowToState(uint64_t window, int32_t count, HUFF_DECODER_STATE* state) {
  state->bit_buffer = count > 0 ? window >> (64 - count) : 0;
  state->bit_count = count;
}

// The top `count` (1..32) bits of the window as an unsigned number.
inline uint32_t peekWindow(uint64_t window, int32_t count) {
  return static_cast<uint32_t>(window >> (64 - count));
}

// T.81 F.2.2.1 EXTEND applied to the top `size` (1..15) bits of the window, the
// sign taken from the window's top bit so no second shift is needed.
inline int32_t extendFromWindow(uint64_t window, int32_t size) {
  const uint32_t bits = static_cast<uint32_t>(window >> (64 - size));
  const uint32_t negative = static_cast<uint32_t>(window >> 63) - 1u;  // all ones when top bit 0
  return static_cast<int32_t>(bits + (negative & (1u - (1u << size))));
}
