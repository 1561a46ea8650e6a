// The 64-bit bit accumulator shared by the fast Huffman block coders.
//
// Pending bits sit right-aligned in `acc` (the low `count` bits, the oldest the
// most significant), exactly as HUFF_ENCODER_STATE keeps them between calls, so a
// coder loads the state, works in registers and stores it back.
//
// Whole bytes leave the accumulator eight at a time when none of them is 0xFF:
// one unaligned big-endian store. Otherwise they go one at a time, each 0xFF
// followed by a stuffed 0x00 (T.81 B.1.1.5).
#pragma once

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "primitives/huffman_encoder_state.h"

namespace huffsink {

inline uint64_t lowMask(int32_t n) {
  return n >= 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1;
}

// True when one of the bytes of w masked in by `bytes` (0xFF per live byte) is 0xFF.
inline bool hasFF(uint64_t w, uint64_t bytes) {
  const uint64_t x = ~w & bytes;  // a live 0xFF byte becomes 0x00
  const uint64_t y = x | ~bytes;  // dead bytes can never look like zero
  return ((y - 0x0101010101010101ull) & ~y & 0x8080808080808080ull) != 0;
}

inline void storeBigEndian64(uint8_t* p, uint64_t w) {
  const uint64_t be = __builtin_bswap64(w);
  std::memcpy(p, &be, 8);
}

// Category of a magnitude (T.81 F.1.2.1): its number of significant bits.
inline uint32_t bitLength(uint32_t magnitude) {
  return magnitude == 0 ? 0u : 32u - static_cast<uint32_t>(__builtin_clz(magnitude));
}

struct SINK {
  uint8_t* out;
  ptrdiff_t pos;
  ptrdiff_t room;
  uint64_t acc;
  int32_t count;

  void load(uint8_t* output, int32_t roomBytes, int32_t position, const HUFF_ENCODER_STATE* st) {
    out = output;
    room = roomBytes;
    pos = position;
    count = st->bit_count;
    acc = st->bit_buffer & lowMask(count);
  }
  void store(int32_t* position, HUFF_ENCODER_STATE* st) const {
    *position = static_cast<int32_t>(pos);
    st->bit_buffer = acc;
    st->bit_count = count;
  }

  // Writes every whole pending byte. Returns false, leaving the unwritten bits
  // pending, when the room ends; a 0xFF is never written without its 0x00.
  bool drain() {
    const int32_t nbytes = count >> 3;
    if (nbytes == 0) return true;
    const uint64_t w = acc << (64 - count);  // count >= 8 here
    const uint64_t live = ~uint64_t{0} << (64 - 8 * nbytes);
    if (room - pos >= 8 && !hasFF(w, live)) {
      storeBigEndian64(out + pos, w);
      pos += nbytes;
      count -= 8 * nbytes;
      acc &= lowMask(count);
      return true;
    }
    while (count >= 8) {
      const uint32_t b = static_cast<uint32_t>(acc >> (count - 8)) & 0xFFu;
      if (b == 0xFFu) {
        if (room - pos < 2) return false;
        out[pos] = 0xFF;
        out[pos + 1] = 0x00;
        pos += 2;
      } else {
        if (room - pos < 1) return false;
        out[pos++] = static_cast<uint8_t>(b);
      }
      count -= 8;
      acc &= lowMask(count);
    }
    return true;
  }

  // Appends the low n bits of bits (n <= 32; bits above n must be 0), draining
  // first when they would not fit. False: the room ended, nothing appended.
  bool put(uint64_t bits, int32_t n) {
    if (count + n > 64) {
      if (!drain()) return false;
    }
    acc = (acc << n) | bits;
    count += n;
    return true;
  }
};

// Byte stuffing after the fact (T.81 B.1.1.5) for coders that write their
// bytes unstuffed: every 0xFF in [begin, end) gets its 0x00, the bytes after it
// moving up in place. Returns the new end. Reads up to 15 bytes past `end`
// (ignored) and writes up to end + (the number of 0xFF bytes): the caller
// guarantees the room.
inline uint8_t* stuffInPlace(uint8_t* begin, uint8_t* end) {
  const ptrdiff_t n = end - begin;
  if (n <= 0) return end;
  const __m128i ff = _mm_set1_epi8(static_cast<char>(0xFF));
  // The 0xFF bytes of the 16-byte chunk at i, the last chunk's cut to the n - i
  // bytes (1 to 16) that belong to the range.
  auto marks = [&](ptrdiff_t i) {
    const auto m = static_cast<uint32_t>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(begin + i)), ff)));
    return n - i >= 16 ? m : m & static_cast<uint32_t>((uint32_t{1} << (n - i)) - 1);
  };
  uint32_t found = 0;
  for (ptrdiff_t i = 0; i < n; i += 16) found |= marks(i);
  if (__builtin_expect(found == 0, 1)) return end;
  ptrdiff_t extra = 0;
  for (ptrdiff_t i = 0; i < n; i += 16) extra += __builtin_popcount(marks(i));
  uint8_t* const stuffedEnd = end + extra;
  // From the back, so nothing is overwritten before it moves: a whole chunk
  // without 0xFF as one 16-byte block (read before it is written, its new place
  // overlapping at most itself and chunks already moved), any other byte by byte.
  uint8_t* to = stuffedEnd;
  ptrdiff_t i = (n - 1) & ~ptrdiff_t{15};
  for (; extra > 0; i -= 16) {
    const ptrdiff_t chunkEnd = n - i < 16 ? n : i + 16;
    if (chunkEnd - i == 16 && marks(i) == 0) {
      to -= 16;
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to),
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(begin + i)));
      continue;
    }
    for (ptrdiff_t k = chunkEnd - 1; k >= i; --k) {
      const uint8_t b = begin[k];
      if (b == 0xFF) {
        *--to = 0x00;
        --extra;
      }
      *--to = b;
    }
  }
  return stuffedEnd;
}

// Writes the top nbytes bytes of w one at a time with stuffing. Returns the new
// position, or -1 when fewer than 2 * nbytes bytes of room are left (the fast
// kernel then declines). Kept out of line: 0xFF bytes are rare.
ptrdiff_t emitStuffedBytes(uint8_t* out, ptrdiff_t pos, ptrdiff_t room, uint64_t w, int32_t nbytes);

// The fast sequential kernel's writer: pending bits right-aligned in a 64-bit
// accumulator, written out eight bytes at a time when it fills. Any shortage of
// room declines (returns false) instead of failing.
struct FAST_SINK {
  uint8_t* out;
  ptrdiff_t pos;
  ptrdiff_t room;
  uint64_t acc;
  int32_t count;

  void load(uint8_t* output, int32_t roomBytes, int32_t position, const HUFF_ENCODER_STATE* st) {
    out = output;
    room = roomBytes;
    pos = position;
    count = st->bit_count;
    acc = st->bit_buffer & lowMask(count);
  }
  void store(int32_t* position, HUFF_ENCODER_STATE* st) const {
    *position = static_cast<int32_t>(pos);
    st->bit_buffer = acc;
    st->bit_count = count;
  }

  // Writes the 8 bytes of a full word. Needs 8 bytes of room without 0xFF, 16 with.
  bool emitWord(uint64_t w) {
    if (__builtin_expect(!hasFF(w, ~uint64_t{0}), 1)) {
      if (__builtin_expect(room - pos < 8, 0)) return false;
      storeBigEndian64(out + pos, w);
      pos += 8;
      return true;
    }
    pos = emitStuffedBytes(out, pos, room, w, 8);
    return pos >= 0;
  }

  // Appends n <= 32 bits (bits above n zero).
  bool put(uint64_t bits, int32_t n) {
    if (__builtin_expect(count + n <= 64, 1)) {
      acc = (acc << n) | bits;
      count += n;
      return true;
    }
    const int32_t free = 64 - count;  // 0..31, less than n
    const int32_t rest = n - free;
    const uint64_t full = free == 0 ? acc : (acc << free) | (bits >> rest);
    if (!emitWord(full)) return false;
    acc = bits & lowMask(rest);
    count = rest;
    return true;
  }

  // Writes the whole bytes among the pending bits, leaving at most 7.
  bool finish() {
    const int32_t nbytes = count >> 3;
    if (nbytes == 0) return true;
    const uint64_t w = acc << (64 - count);
    const uint64_t live = ~uint64_t{0} << (64 - 8 * nbytes);
    if (!hasFF(w, live)) {
      if (room - pos < 8) return false;
      storeBigEndian64(out + pos, w);
      pos += nbytes;
    } else {
      pos = emitStuffedBytes(out, pos, room, w, nbytes);
      if (pos < 0) return false;
    }
    count -= 8 * nbytes;
    acc &= lowMask(count);
    return true;
  }
};

}  // namespace huffsink
