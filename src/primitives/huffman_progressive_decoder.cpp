// Progressive AC block decoding over a 64-bit bit window.
#include "primitives/huffman_progressive_decoder.h"

#include <array>

#include "primitives/huffman_bit_window.h"
#include "primitives/huffman_decode_table.h"
#include "primitives/zigzag.h"
#include "primitives/zigzag_mask.h"

namespace {

// The window and input of one kernel call; written back to the caller's state
// and position on every return.
struct AC_READER {
  uint64_t bits;  // valid bits at the top, zero below
  int32_t count;
  int32_t pos;
  const uint8_t* input;
  int32_t length;
  int32_t* pending_marker;
};

// Tops the window up byte by byte to at least 25 bits, where acRefill below
// could not take 8 bytes at once (a 0xFF among them, or fewer left). Returns
// 0, or the failure to report when fewer than `need` bits are held afterwards:
// -63 when a marker was pending already, -62 when the data ended or a marker
// stopped this refill. A lone 0xFF at the end of the data gives -62 whatever
// the bits held. Called with fewer than 16 bits.
[[gnu::noinline]] PRIMITIVE_STATUS acRefillSlow(AC_READER& r, int32_t need) {
  if (*r.pending_marker != 0) {
    return r.count < need ? PRIMITIVE_STATUS_CODING_ERROR : PRIMITIVE_STATUS_OK;
  }
  while (r.count < 25) {
    if (r.pos >= r.length) {
      return r.count < need ? PRIMITIVE_STATUS_END_OF_BUFFER : PRIMITIVE_STATUS_OK;
    }
    const uint32_t byte = r.input[r.pos++];
    if (byte == 0xFF) {
      if (r.pos >= r.length) return PRIMITIVE_STATUS_END_OF_BUFFER;
      const uint32_t next = r.input[r.pos++];
      if (next != 0x00) {
        // Fill bytes are not skipped here: a pending 0xFF is resolved into the
        // real marker code by the restart handling.
        *r.pending_marker = static_cast<int32_t>(next);
        return r.count < need ? PRIMITIVE_STATUS_END_OF_BUFFER : PRIMITIVE_STATUS_OK;
      }
    }
    r.bits |= static_cast<uint64_t>(byte) << (56 - r.count);
    r.count += 8;
  }
  return PRIMITIVE_STATUS_OK;
}

// acRefillSlow, with the eight bytes of a stretch without 0xFF taken here.
// The slow path works on a copy: the caller's reader never has its address
// taken, so the compiler keeps the window in registers rather than in memory,
// where every step of the decoders would store and load it again.
inline PRIMITIVE_STATUS acRefill(AC_READER& r, int32_t need) {
  if (*r.pending_marker == 0 && r.length - r.pos >= 8) {
    const uint64_t word = loadBigEndian64(r.input + r.pos);
    if (!anyByteIsFF(word)) {
      const int32_t bytes = (64 - r.count) >> 3;
      const int32_t total = r.count + 8 * bytes;
      r.bits |= (word >> r.count) & (~0ull << (64 - total));
      r.pos += bytes;
      r.count = total;
      return PRIMITIVE_STATUS_OK;
    }
  }
  AC_READER copy = r;
  const PRIMITIVE_STATUS status = acRefillSlow(copy, need);
  r = copy;
  return status;
}

inline PRIMITIVE_STATUS acNeed(AC_READER& r, int32_t need) {
  return r.count >= need ? PRIMITIVE_STATUS_OK : acRefill(r, need);
}

inline void acConsume(AC_READER& r, int32_t count) {
  r.bits <<= count;
  r.count -= count;
}

// One symbol: the lookahead, else the code-length search from 9 (or from 1 when
// fewer than 8 bits can be had). Nothing of a failing code is consumed.
inline PRIMITIVE_STATUS acSymbol(AC_READER& r, const HUFF_DECODE_TABLE* table, int32_t* symbol) {
  if (r.count < 16) {
    const PRIMITIVE_STATUS status = acRefill(r, 0);
    if (status != PRIMITIVE_STATUS_OK) return status;
  }
  int32_t start = 1;
  if (r.count >= 8) {
    const uint32_t entry = table->lookahead[r.bits >> 56];
    if (entry != 0) {
      acConsume(r, static_cast<int32_t>(entry >> 16));
      *symbol = static_cast<int32_t>(entry & 0xFFFFu);
      return PRIMITIVE_STATUS_OK;
    }
    start = 9;
  }
  for (int32_t l = start; l <= 16; ++l) {
    if (r.count < l) {
      const PRIMITIVE_STATUS status = acRefill(r, l);
      if (status != PRIMITIVE_STATUS_OK) return status;
    }
    const int32_t code = static_cast<int32_t>(peekWindow(r.bits, l));
    if (code <= huffMaxcodeLimit(table, l)) {
      acConsume(r, l);
      *symbol = table->symbols[(table->valptr[l] + code - table->mincode[l]) & 0xFF];
      return PRIMITIVE_STATUS_OK;
    }
  }
  return PRIMITIVE_STATUS_CODING_ERROR;
}

inline PRIMITIVE_STATUS acBit(AC_READER& r, uint32_t* bit) {
  if (r.count < 1) {
    const PRIMITIVE_STATUS status = acRefill(r, 1);
    if (status != PRIMITIVE_STATUS_OK) return status;
  }
  *bit = static_cast<uint32_t>(r.bits >> 63);
  acConsume(r, 1);
  return PRIMITIVE_STATUS_OK;
}

inline PRIMITIVE_STATUS acFinish(const AC_READER& r, int32_t* position, HUFF_DECODER_STATE* state,
                                 PRIMITIVE_STATUS status) {
  windowToState(r.bits, r.count, state);
  *position = r.pos;
  return status;
}

inline int16_t wrap16(uint32_t value) {
  return static_cast<int16_t>(static_cast<uint16_t>(value));
}

// G.1.2.3: a correction bit of 1 adds 2^Al away from zero unless that bit is
// already set.
inline void applyCorrection(int16_t* coefficient, uint32_t bit, int32_t p1) {
  const int32_t value = *coefficient;
  const int32_t step = value >= 0 ? p1 : -p1;
  const int32_t apply = -static_cast<int32_t>(bit & static_cast<uint32_t>((value & p1) == 0));
  *coefficient = wrap16(static_cast<uint32_t>(value) + static_cast<uint32_t>(step & apply));
}

// One correction bit for each coefficient of `positions` (zig-zag positions of
// non-zero coefficients), lowest position first. On a failure the coefficients
// before the failing bit keep their corrections, as when read one at a time.
inline PRIMITIVE_STATUS correctCoefficients(AC_READER& r, COEF_BLOCK* block, uint64_t positions,
                                            int32_t p1) {
  while (positions != 0) {
    if (r.count < 1) {
      const PRIMITIVE_STATUS status = acRefill(r, 1);
      if (status != PRIMITIVE_STATUS_OK) return status;
    }
    const uint32_t bit = static_cast<uint32_t>(r.bits >> 63);
    acConsume(r, 1);
    applyCorrection(&block->v[kZigzagBytes[__builtin_ctzll(positions)]], bit, p1);
    positions &= positions - 1;
  }
  return PRIMITIVE_STATUS_OK;
}

// kSelectInByte[b][r]: the position of the (r + 1)-th set bit of byte b (8 when
// b has fewer).
using SELECT_TABLE = std::array<std::array<uint8_t, 8>, 256>;
constexpr SELECT_TABLE makeSelectTable() {
  SELECT_TABLE t{};
  for (int32_t b = 0; b < 256; ++b) {
    int32_t r = 0;
    for (auto& entry : t[static_cast<size_t>(b)]) entry = 8;
    for (int32_t i = 0; i < 8; ++i) {
      if ((b >> i) & 1) t[static_cast<size_t>(b)][static_cast<size_t>(r++)] = static_cast<uint8_t>(i);
    }
  }
  return t;
}
inline constexpr SELECT_TABLE kSelectInByte = makeSelectTable();

// The position of the (r + 1)-th set bit of `bits` (r 0..15), or 64 when it has
// no more than r set bits. No loop over the bits: a run length is data, and a
// loop whose count changes block by block costs a mispredicted exit each time.
inline int32_t selectBit(uint64_t bits, int32_t r) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  // Set bits per byte, then the running total up to and including each byte.
  uint64_t counts = bits - ((bits >> 1) & 0x5555555555555555ull);
  counts = (counts & 0x3333333333333333ull) + ((counts >> 2) & 0x3333333333333333ull);
  counts = (counts + (counts >> 4)) & 0x0F0F0F0F0F0F0F0Full;
  const uint64_t running = counts * kOnes;  // each byte at most 64: no carries
  // Bytes whose running total exceeds r: the first of them holds the bit.
  const uint64_t reached = ((running | 0x8080808080808080ull) - kOnes * static_cast<uint64_t>(r + 1)) &
                           0x8080808080808080ull;
  if (reached == 0) return 64;
  const int32_t byte = __builtin_ctzll(reached) >> 3;
  const int32_t before = byte == 0 ? 0 : static_cast<int32_t>((running >> (8 * byte - 8)) & 0xFF);
  return 8 * byte + kSelectInByte[(bits >> (8 * byte)) & 0xFF][static_cast<size_t>(r - before)];
}

// Zig-zag positions from..63 (none when from is 64).
inline uint64_t positionsFrom(int32_t from) { return from >= 64 ? 0 : ~uint64_t{0} << from; }

inline PRIMITIVE_STATUS checkAcArguments(const uint8_t* input, int32_t length,
                                         const int32_t* position, const COEF_BLOCK* block,
                                         const int32_t* pending_marker, int32_t ss, int32_t se,
                                         int32_t al, const HUFF_DECODE_TABLE* ac_table,
                                         const HUFF_DECODER_STATE* state) {
  if (input == nullptr) return PRIMITIVE_STATUS_NULL_POINTER;
  if (length < 0) return PRIMITIVE_STATUS_BAD_SIZE;
  if (position == nullptr || block == nullptr || pending_marker == nullptr) {
    return PRIMITIVE_STATUS_NULL_POINTER;
  }
  if (ss < 1 || ss > 63 || se < ss || se > 63 || al < 0 || al > 13) {
    return PRIMITIVE_STATUS_BAD_ARGUMENT;
  }
  if (ac_table == nullptr || state == nullptr) return PRIMITIVE_STATUS_NULL_POINTER;
  return PRIMITIVE_STATUS_OK;
}

}  // namespace

namespace {

// EOBr: 2^r + (r bits) blocks end the band here, this one included (in a
// refinement they still receive correction bits). On a failure eob_run is
// left at 2^r.
inline PRIMITIVE_STATUS readEndOfBandRun(AC_READER& r, int32_t run, int32_t& eob_run) {
  eob_run = 1 << run;
  if (run == 0) return PRIMITIVE_STATUS_OK;
  const PRIMITIVE_STATUS status = acNeed(r, run);
  if (status != PRIMITIVE_STATUS_OK) return status;
  eob_run += static_cast<int32_t>(peekWindow(r.bits, run));
  acConsume(r, run);
  return PRIMITIVE_STATUS_OK;
}

// The entry of a combined lookup for the next symbol, after the refill
// acSymbol makes first: 0 unless kAcFastBits bits are held, since every bit an
// entry depends on must be a bit of the data. The refill's failure, if any.
template <typename ENTRY, typename VALUE>
inline PRIMITIVE_STATUS peekCombined(AC_READER& r, const ENTRY* entries, VALUE* entry) {
  if (r.count < 16) {
    const PRIMITIVE_STATUS status = acRefill(r, 0);
    if (status != PRIMITIVE_STATUS_OK) return status;
  }
  *entry = r.count >= kAcFastBits ? static_cast<VALUE>(entries[r.bits >> (64 - kAcFastBits)]) : 0;
  return PRIMITIVE_STATUS_OK;
}

// The first pass over one block not inside an end-of-band run, with the
// reader's window; `eob_run` is the state's end-of-band count. With kMask,
// *mask follows every store. With kCombined, `fast` (the sequential combined
// lookup made from ac_table) decodes a short code with its magnitude bits in
// one look: the same value and bits consumed as reading them apart.
template <bool kMask, bool kCombined>
inline PRIMITIVE_STATUS acFirstBlock(AC_READER& r, COEF_BLOCK* block, uint64_t* mask, int32_t ss,
                                     int32_t se, int32_t al, const HUFF_DECODE_TABLE* ac_table,
                                     const HUFF_AC_FAST_TABLE* fast, int32_t& eob_run) {
  for (int32_t k = ss;;) {
    int32_t run;
    int32_t value;
    PRIMITIVE_STATUS status;
    int32_t entry = 0;
    if constexpr (kCombined) {
      status = peekCombined(r, fast->entries, &entry);
      if (status != PRIMITIVE_STATUS_OK) return status;
      // An end of band (whose run the entry does not give) goes the long way.
      if (fastEntryStep(entry) == kAcFastEndOfBlockStep) entry = 0;
    }
    if (entry != 0) {
      acConsume(r, fastEntryUsed(entry));
      run = fastEntryStep(entry) - 1;
      value = fastEntryValue(entry);
    } else {
      int32_t symbol;
      status = acSymbol(r, ac_table, &symbol);
      if (status != PRIMITIVE_STATUS_OK) return status;
      run = symbol >> 4;
      const int32_t size = symbol & 15;
      if (size == 0) {
        if (run == 15) {
          k += 16;  // ZRL
          if (k > se) break;
          continue;
        }
        // EOBr: this block and 2^r + (r bits) - 1 more end here.
        status = readEndOfBandRun(r, run, eob_run);
        if (status != PRIMITIVE_STATUS_OK) return status;
        --eob_run;
        break;
      }
      status = acNeed(r, size);
      if (status != PRIMITIVE_STATUS_OK) return status;
      value = extendFromWindow(r.bits, size);
      acConsume(r, size);
    }
    k += run;
    // A run may carry k up to 78; past the block there is nowhere to put the
    // value, so the data is corrupt. Past Se but inside the block it is stored.
    if (k > 63) return PRIMITIVE_STATUS_CODING_ERROR;
    const int16_t stored = wrap16(static_cast<uint32_t>(value) << al);
    block->v[kZigzagBytes[k]] = stored;
    if constexpr (kMask) {
      // A value shifted out of 16 bits stores 0.
      const uint64_t bit = uint64_t{1} << k;
      *mask = stored != 0 ? *mask | bit : *mask & ~bit;
    }
    if (++k > se) break;
  }
  return PRIMITIVE_STATUS_OK;
}

// One block of a first pass from the caller's state.
template <bool kMask>
PRIMITIVE_STATUS acFirstKernel(const uint8_t* input, int32_t length, int32_t* position,
                               COEF_BLOCK* block, uint64_t* mask, int32_t* pending_marker, int32_t ss,
                               int32_t se, int32_t al, const HUFF_DECODE_TABLE* ac_table,
                               HUFF_DECODER_STATE* state) {
  // A block inside an end-of-band run has nothing coded in this band.
  if (state->eob_run > 0) {
    --state->eob_run;
    return PRIMITIVE_STATUS_OK;
  }
  AC_READER r{windowFromState(state), state->bit_count, *position, input, length, pending_marker};
  const PRIMITIVE_STATUS status =
      acFirstBlock<kMask, false>(r, block, mask, ss, se, al, ac_table, nullptr, state->eob_run);
  return acFinish(r, position, state, status);
}

}  // namespace

PRIMITIVE_STATUS decodeBlockAcFirstKernel(const uint8_t* input, int32_t length,
                                          int32_t* position, COEF_BLOCK* block,
                                          int32_t* pending_marker, int32_t ss, int32_t se,
                                          int32_t al, const HUFF_DECODE_TABLE* ac_table,
                                          HUFF_DECODER_STATE* state) {
  return acFirstKernel<false>(input, length, position, block, nullptr, pending_marker, ss, se, al,
                              ac_table, state);
}

PRIMITIVE_STATUS decodeBlockAcFirstMasked(const uint8_t* input, int32_t length, int32_t* position,
                                          COEF_BLOCK* block, uint64_t* mask, int32_t* pending_marker,
                                          int32_t ss, int32_t se, int32_t al,
                                          const HUFF_DECODE_TABLE* ac_table, HUFF_DECODER_STATE* state) {
  return acFirstKernel<true>(input, length, position, block, mask, pending_marker, ss, se, al,
                             ac_table, state);
}

uint64_t blockAcMask(const COEF_BLOCK* block) {
  return zigzag_mask::nonzeroZigzagMask(block->v) & kAcPositions;
}

namespace {

// The zig-zag position of the (run + 1)-th zero coefficient in `zeros`, 64
// when there is none. A run of 0 (the next zero coefficient) is the most common.
inline int32_t runTarget(uint64_t zeros, int32_t run) {
  if (run == 0) return zeros != 0 ? __builtin_ctzll(zeros) : 64;
  return selectBit(zeros, run);
}

// One block of a refinement with the reader's window; `eob_run` is the state's
// end-of-band count, written back by the caller. The status of the first read
// that failed, the block keeping what was decoded before it. With kCombined,
// `fast` (made from ac_table) decodes a short code with the sign bit after it
// in one look: the same symbol, bit and bits consumed as reading them apart.
// With kMask the block's non-zero coefficients come from *mask, which gains
// the new ones: a block with none in the band inside an end-of-band run is not
// touched at all.
template <bool kCombined, bool kMask>
inline PRIMITIVE_STATUS refineBlock(AC_READER& r, COEF_BLOCK* block, uint64_t* mask, int32_t ss,
                                    int32_t se, int32_t al, uint64_t band,
                                    const HUFF_DECODE_TABLE* ac_table,
                                    const HUFF_AC_REFINE_TABLE* fast, int32_t& eob_run) {
  const int32_t p1 = 1 << al;
  const int16_t m1 = wrap16(~0u << al);
  PRIMITIVE_STATUS status;
  // The band's coefficients already non-zero: the walks below go from one to
  // the next by bit scans instead of testing every coefficient.
  uint64_t nonzero = (kMask ? *mask : zigzag_mask::nonzeroZigzagMask(block->v)) & band;
  int32_t k = ss;

  if (eob_run == 0) {
    while (k <= se) {
      int32_t run;
      int16_t value = 0;
      uint32_t entry = 0;
      if constexpr (kCombined) {
        status = peekCombined(r, fast->entries, &entry);
        if (status != PRIMITIVE_STATUS_OK) return status;
      }
      if (entry != 0) {
        acConsume(r, static_cast<int32_t>(entry & 15));
        run = static_cast<int32_t>((entry >> 4) & 15);
        if (entry & kAcRefineNewCoefficient) {
          value = (entry & kAcRefinePositive) != 0 ? static_cast<int16_t>(p1) : m1;
        } else if (entry & kAcRefineEndOfBand) {
          status = readEndOfBandRun(r, run, eob_run);
          if (status != PRIMITIVE_STATUS_OK) return status;
          break;
        }
      } else {
        int32_t symbol;
        status = acSymbol(r, ac_table, &symbol);
        if (status != PRIMITIVE_STATUS_OK) return status;
        run = symbol >> 4;
        const int32_t size = symbol & 15;
        if (size != 0) {
          // A newly significant coefficient: its sign bit follows the symbol.
          uint32_t bit;
          status = acBit(r, &bit);
          if (status != PRIMITIVE_STATUS_OK) return status;
          value = bit != 0 ? static_cast<int16_t>(p1) : m1;
        } else if (run != 15) {
          status = readEndOfBandRun(r, run, eob_run);
          if (status != PRIMITIVE_STATUS_OK) return status;
          break;
        }
      }
      // Pass `run` zero coefficients, correcting the non-zero ones met on the
      // way; the new value goes to the next zero coefficient. The walk stays
      // inside the band: a value with no zero position left up to Se is
      // corrupt data and is dropped.
      const uint64_t ahead = band & positionsFrom(k);
      // Often no coefficient is non-zero yet from k to k + run: the target is
      // k + run itself.
      const int32_t target = k + run <= se && ((nonzero >> k) & ((uint64_t{2} << run) - 1)) == 0
                                 ? k + run
                                 : runTarget(ahead & ~nonzero, run);
      if (target == 64) {
        status = correctCoefficients(r, block, nonzero & ahead, p1);
        if (status != PRIMITIVE_STATUS_OK) return status;
        return value != 0 ? PRIMITIVE_STATUS_CODING_ERROR : PRIMITIVE_STATUS_OK;
      }
      const uint64_t passed = nonzero & ahead & ((uint64_t{1} << target) - 1);
      if (passed != 0) {
        status = correctCoefficients(r, block, passed, p1);
        if (status != PRIMITIVE_STATUS_OK) return status;
      }
      if (value != 0) {
        block->v[kZigzagBytes[target]] = value;
        nonzero |= uint64_t{1} << target;
        if constexpr (kMask) *mask |= uint64_t{1} << target;
      }
      k = target + 1;
    }
    if (eob_run == 0) return PRIMITIVE_STATUS_OK;
  }

  // Inside an end-of-band run: one correction bit per non-zero coefficient left
  // in the band.
  status = correctCoefficients(r, block, nonzero & positionsFrom(k), p1);
  if (status != PRIMITIVE_STATUS_OK) return status;
  --eob_run;
  return PRIMITIVE_STATUS_OK;
}

// How far ahead the run decoders ask for blocks, and the asking for one block.
constexpr int32_t kRunPrefetchBlocks = 6;
inline void prefetchBlock(const COEF_BLOCK* block) {
  const char* lines = reinterpret_cast<const char*>(block);
  __builtin_prefetch(lines, 1);
  __builtin_prefetch(lines + 64, 1);
}

// The band Ss..Se as zig-zag positions.
inline uint64_t bandMask(int32_t ss, int32_t se) { return positionsFrom(ss) & (~uint64_t{0} >> (63 - se)); }

}  // namespace

PRIMITIVE_STATUS decodeBlockAcRefineKernel(const uint8_t* input, int32_t length,
                                           int32_t* position, COEF_BLOCK* block,
                                           int32_t* pending_marker, int32_t ss, int32_t se,
                                           int32_t al, const HUFF_DECODE_TABLE* ac_table,
                                           HUFF_DECODER_STATE* state) {
  AC_READER r{windowFromState(state), state->bit_count, *position, input, length, pending_marker};
  const PRIMITIVE_STATUS status =
      refineBlock<false, false>(r, block, nullptr, ss, se, al, bandMask(ss, se), ac_table, nullptr,
                                state->eob_run);
  return acFinish(r, position, state, status);
}

namespace {

// The refinement run of decodeBlocksAcRefine, with (kCombined) or without the
// combined lookup: the choice is made once per run, not per block.
template <bool kCombined>
int32_t refineRun(AC_READER& reader, int32_t reserve, BLOCK_ROW_WALK* walk, int32_t count, int32_t ss, int32_t se,
                  int32_t al, const HUFF_DECODE_TABLE* ac_table, const HUFF_AC_REFINE_TABLE* refine_fast,
                  int32_t& eobRunState, PRIMITIVE_STATUS* status) {
  // A reader of its own, kept in registers through the run.
  AC_READER r = reader;
  int32_t eobRun = eobRunState;
  const uint64_t band = bandMask(ss, se);
  // A second walk a few blocks ahead asks for the blocks' lines early: the
  // blocks come from far larger memory than the caches. With masks, a block
  // with no coefficient in the band that the end-of-band run passes is not
  // touched, and not asked for.
  BLOCK_ROW_WALK ahead = *walk;
  for (int32_t i = 0; i < kRunPrefetchBlocks && i < count; ++i) advanceBlockWalk(ahead);
  const bool masked = walk->masks != nullptr;
  *status = PRIMITIVE_STATUS_OK;
  int32_t done = 0;
  for (; done < count && r.length - r.pos >= reserve; ++done) {
    if (done + kRunPrefetchBlocks < count) {
      if (!masked || eobRun <= kRunPrefetchBlocks || (ahead.masks[ahead.index] & band) != 0) {
        prefetchBlock(ahead.group + ahead.index);
      }
      advanceBlockWalk(ahead);
    }
    COEF_BLOCK* block = walk->group + walk->index;
    *status = masked ? refineBlock<kCombined, true>(r, block, walk->masks + walk->index, ss, se, al, band,
                                                    ac_table, refine_fast, eobRun)
                     : refineBlock<kCombined, false>(r, block, nullptr, ss, se, al, band, ac_table,
                                                     refine_fast, eobRun);
    if (*status != PRIMITIVE_STATUS_OK) break;
    advanceBlockWalk(*walk);
  }
  eobRunState = eobRun;
  reader = r;
  return done;
}

// The first-pass run of decodeBlocksAcFirst, with (kCombined) or without the
// combined lookup.
template <bool kCombined>
int32_t firstRun(AC_READER& reader, int32_t reserve, BLOCK_ROW_WALK* walk, int32_t count, int32_t ss, int32_t se,
                 int32_t al, const HUFF_DECODE_TABLE* ac_table, const HUFF_AC_FAST_TABLE* ac_fast,
                 int32_t& eobRunState, PRIMITIVE_STATUS* status) {
  // A reader of its own, kept in registers through the run.
  AC_READER r = reader;
  int32_t eobRun = eobRunState;
  // The blocks a few ahead are asked for, unless the end-of-band run passes them.
  BLOCK_ROW_WALK ahead = *walk;
  for (int32_t i = 0; i < kRunPrefetchBlocks && i < count; ++i) advanceBlockWalk(ahead);
  *status = PRIMITIVE_STATUS_OK;
  int32_t done = 0;
  for (; done < count && r.length - r.pos >= reserve; ++done) {
    if (done + kRunPrefetchBlocks < count) {
      if (eobRun <= kRunPrefetchBlocks) prefetchBlock(ahead.group + ahead.index);
      advanceBlockWalk(ahead);
    }
    if (eobRun > 0) {
      // Inside an end-of-band run: nothing coded, the block is not touched.
      --eobRun;
    } else {
      COEF_BLOCK* block = walk->group + walk->index;
      *status = walk->masks != nullptr
                    ? acFirstBlock<true, kCombined>(r, block, walk->masks + walk->index, ss, se, al, ac_table,
                                                    ac_fast, eobRun)
                    : acFirstBlock<false, kCombined>(r, block, nullptr, ss, se, al, ac_table, ac_fast, eobRun);
      if (*status != PRIMITIVE_STATUS_OK) break;
    }
    advanceBlockWalk(*walk);
  }
  eobRunState = eobRun;
  reader = r;
  return done;
}

}  // namespace

int32_t decodeBlocksAcRefine(const uint8_t* input, int32_t length, int32_t* position,
                             int32_t reserve, BLOCK_ROW_WALK* walk, int32_t count,
                             int32_t* pending_marker, int32_t ss, int32_t se, int32_t al,
                             const HUFF_DECODE_TABLE* ac_table,
                             const HUFF_AC_REFINE_TABLE* refine_fast, HUFF_DECODER_STATE* state,
                             PRIMITIVE_STATUS* status) {
  AC_READER r{windowFromState(state), state->bit_count, *position, input, length, pending_marker};
  int32_t eobRun = state->eob_run;
  const int32_t done =
      refine_fast != nullptr
          ? refineRun<true>(r, reserve, walk, count, ss, se, al, ac_table, refine_fast, eobRun, status)
          : refineRun<false>(r, reserve, walk, count, ss, se, al, ac_table, nullptr, eobRun, status);
  state->eob_run = eobRun;
  acFinish(r, position, state, *status);
  return done;
}

int32_t decodeBlocksAcFirst(const uint8_t* input, int32_t length, int32_t* position, int32_t reserve,
                            BLOCK_ROW_WALK* walk, int32_t count, int32_t* pending_marker, int32_t ss,
                            int32_t se, int32_t al, const HUFF_DECODE_TABLE* ac_table,
                            const HUFF_AC_FAST_TABLE* ac_fast, HUFF_DECODER_STATE* state,
                            PRIMITIVE_STATUS* status) {
  AC_READER r{windowFromState(state), state->bit_count, *position, input, length, pending_marker};
  int32_t eobRun = state->eob_run;
  const int32_t done = ac_fast != nullptr
                           ? firstRun<true>(r, reserve, walk, count, ss, se, al, ac_table, ac_fast, eobRun, status)
                           : firstRun<false>(r, reserve, walk, count, ss, se, al, ac_table, nullptr, eobRun, status);
  state->eob_run = eobRun;
  acFinish(r, position, state, *status);
  return done;
}

void buildAcRefineTable(const HUFF_DECODE_TABLE* ac_table, HUFF_AC_REFINE_TABLE* fast) {
  fillLookupByCode<kAcFastBits>(ac_table, fast->entries, uint16_t{0},
                                [](uint16_t* first, int32_t length, int32_t symbol) {
    const int32_t span = 1 << (kAcFastBits - length);
    const uint32_t run = static_cast<uint32_t>(symbol >> 4) & 15;
    const uint32_t used = static_cast<uint32_t>(length);
    if ((symbol & 15) != 0) {
      // The sign bit right after the code (a code of at most 8 bits leaves it
      // inside the index): the first half of the code's entries has it 0.
      const uint32_t entry = (used + 1) | run << 4 | kAcRefineNewCoefficient;
      fillEntryRun(first, span / 2, static_cast<uint16_t>(entry));
      fillEntryRun(first + span / 2, span / 2, static_cast<uint16_t>(entry | kAcRefinePositive));
    } else {
      fillEntryRun(first, span, static_cast<uint16_t>(used | run << 4 | (run != 15 ? kAcRefineEndOfBand : 0)));
    }
  });
}

PRIMITIVE_STATUS decodeBlockAcFirst(const uint8_t* input, int32_t length, int32_t* position,
                                    COEF_BLOCK* block, int32_t* pending_marker, int32_t ss,
                                    int32_t se, int32_t al, const HUFF_DECODE_TABLE* ac_table,
                                    HUFF_DECODER_STATE* state) {
  const PRIMITIVE_STATUS status = checkAcArguments(input, length, position, block,
                                                   pending_marker, ss, se, al, ac_table, state);
  if (status != PRIMITIVE_STATUS_OK) return status;
  return decodeBlockAcFirstKernel(input, length, position, block, pending_marker, ss, se, al,
                                  ac_table, state);
}

PRIMITIVE_STATUS decodeBlockAcRefine(const uint8_t* input, int32_t length, int32_t* position,
                                     COEF_BLOCK* block, int32_t* pending_marker, int32_t ss,
                                     int32_t se, int32_t al, const HUFF_DECODE_TABLE* ac_table,
                                     HUFF_DECODER_STATE* state) {
  const PRIMITIVE_STATUS status = checkAcArguments(input, length, position, block,
                                                   pending_marker, ss, se, al, ac_table, state);
  if (status != PRIMITIVE_STATUS_OK) return status;
  return decodeBlockAcRefineKernel(input, length, position, block, pending_marker, ss, se, al,
                                   ac_table, state);
}
