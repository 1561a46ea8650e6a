#include "codec/huffman_table_slot.h"

#include <cstddef>
#include <cstring>

#include "platform/platform_counters.h"
#include "primitives/huffman_decode_table.h"
#include "primitives/huffman_encode.h"
#include "primitives/primitive_status.h"
#include "primitives/standard_tables.h"

namespace {

// HUFF_DECODE_SLOT::built: a mark, the class of the table held and what else
// the buffer holds.
constexpr uint32_t kBuiltMark = 0x4C4B0000u;
constexpr uint32_t kBuiltDc = kBuiltMark | 1u;  // a DC table
constexpr uint32_t kBuiltAc = kBuiltMark | 2u;  // an AC table
constexpr uint32_t kDefines = 4u;               // the table gives its definition back
constexpr uint32_t kRefineBuilt = 8u;           // the refinement lookup
constexpr uint32_t kDcFastBuilt = 16u;          // the DC lookup
constexpr uint32_t kAcFastBuilt = 32u;          // the combined AC lookup
constexpr uint32_t kLookupsBuilt = kRefineBuilt | kDcFastBuilt | kAcFastBuilt;

// The stamp and the ready-made table lie where no encoder table reaches, so
// writing one cannot leave them set.
static_assert(offsetof(HUFF_DECODE_SLOT, built) >= sizeof(HUFF_ENCODE_TABLE));
static_assert(offsetof(HUFF_DECODE_SLOT, ready) >= sizeof(HUFF_ENCODE_TABLE));

// Whether `table` was built from exactly `bits` and `huffval`: the count of
// codes of each length (T.81 C.2: MINCODE to MAXCODE) and HUFFVAL in code order.
bool tableIsDefinedBy(const HUFF_DECODE_TABLE& table, const uint8_t* bits, const uint8_t* huffval) {
  int32_t symbols = 0;
  for (int32_t length = 1; length <= 16; ++length) {
    const int32_t last = huffMaxcodeLimit(&table, length);
    const int32_t count = last < 0 ? 0 : last - table.mincode[length] + 1;
    if (count != bits[length - 1]) return false;
    symbols += count;
  }
  for (int32_t i = 0; i < symbols; ++i) {
    if (table.symbols[i] != huffval[i]) return false;
  }
  return true;
}

// The four tables of T.81 K.3, each with its decode table and the fast lookup
// of its class, built at the first read that meets one (and thread-safely, by
// the language's rules for a local static) and constant from then on.
struct STANDARD_DEFINITION {
  const uint8_t* bits;
  const uint8_t* huffval;
  size_t symbols;
  bool dc;
};
const STANDARD_DEFINITION kStandardDefinitions[] = {
    {kStdDcLuminanceBits, kStdDcLuminanceValues, sizeof kStdDcLuminanceValues, true},
    {kStdDcChrominanceBits, kStdDcChrominanceValues, sizeof kStdDcChrominanceValues, true},
    {kStdAcLuminanceBits, kStdAcLuminanceValues, sizeof kStdAcLuminanceValues, false},
    {kStdAcChrominanceBits, kStdAcChrominanceValues, sizeof kStdAcChrominanceValues, false},
};
constexpr size_t kStandardCount = sizeof kStandardDefinitions / sizeof kStandardDefinitions[0];

struct STANDARD_READY_TABLES {
  HUFF_READY_TABLE tables[kStandardCount];
};

const STANDARD_READY_TABLES& standardReadyTables() {
  static const STANDARD_READY_TABLES made = [] {
    STANDARD_READY_TABLES ready{};
    for (size_t i = 0; i < kStandardCount; ++i) {
      const STANDARD_DEFINITION& d = kStandardDefinitions[i];
      HUFF_READY_TABLE& t = ready.tables[i];
      buildHuffDecodeTable(d.bits, d.huffval, &t.table);
      if (d.dc) {
        buildDcFastTable(&t.table, &t.fast.dc);
      } else {
        buildAcFastTable(&t.table, &t.fast.ac);
      }
    }
    return ready;
  }();
  return made;
}

// The ready-made table of a standard definition of the class, or null.
const HUFF_READY_TABLE* readyTableFor(const uint8_t* bits, const uint8_t* huffval, bool dc) {
  for (size_t i = 0; i < kStandardCount; ++i) {
    const STANDARD_DEFINITION& d = kStandardDefinitions[i];
    if (d.dc == dc && std::memcmp(bits, d.bits, 16) == 0 && std::memcmp(huffval, d.huffval, d.symbols) == 0) {
      return &standardReadyTables().tables[i];
    }
  }
  return nullptr;
}

HUFF_DECODE_SLOT* decodeSlot(const HUFFMAN_TABLE_SLOT* slot) { return static_cast<HUFF_DECODE_SLOT*>(slot->table); }

uint32_t builtKind(const HUFF_DECODE_SLOT* buffer) { return buffer->built & (kBuiltMark | 3u); }

}  // namespace

void clearHuffmanSlotBuffer(void* buffer) { std::memset(buffer, 0, offsetof(HUFF_DECODE_SLOT, lookups)); }

int32_t huffmanSlotBufferSize() {
  return static_cast<int32_t>(sizeof(HUFF_DECODE_SLOT) > sizeof(HUFF_ENCODE_TABLE) ? sizeof(HUFF_DECODE_SLOT)
                                                                                    : sizeof(HUFF_ENCODE_TABLE));
}

int32_t buildHuffDecodeTableChecked(const uint8_t* bits, const uint8_t* huffval,
                                    HUFFMAN_TABLE_SLOT* slot) {
  if (slot == nullptr || slot->table == nullptr) return RMX_STATUS_BAD_HUFFMAN_TABLE;
  HUFF_DECODE_SLOT* buffer = decodeSlot(slot);
  const bool dc = slot->table_class == kTableClassDc;
  const uint32_t kind = dc ? kBuiltDc : kBuiltAc;
  if (bits != nullptr && huffval != nullptr) {
    const HUFF_READY_TABLE* ready = readyTableFor(bits, huffval, dc);
    if (ready != nullptr) {
      // A refinement lookup already built from the same ready-made table stays.
      const bool same = buffer->ready == ready && builtKind(buffer) == kind;
      buffer->built = kind | kDefines | (same ? buffer->built & kRefineBuilt : 0u);
      buffer->ready = ready;
      return RMX_STATUS_SUCCESS;
    }
    if (buffer->ready == nullptr && (buffer->built & ~kLookupsBuilt) == (kind | kDefines) &&
        tableIsDefinedBy(buffer->table, bits, huffval)) {
      return RMX_STATUS_SUCCESS;
    }
  }
  buffer->built = 0;
  buffer->ready = nullptr;
  const PRIMITIVE_STATUS status = buildHuffDecodeTable(bits, huffval, &buffer->table);
  if (status != PRIMITIVE_STATUS_OK) return publicStatusOf(status, PRIMITIVE_WORK::HUFFMAN_TABLE);
  // Kept for a later definition only where the table gives its own back (a
  // table with the all-ones code does not: its last length reads as empty, the
  // one way a table built from a definition differs from it).
  // The lookups come at the first scan that reads them.
  const bool givesBack = bits[15] == 0 || huffMaxcodeLimit(&buffer->table, 16) >= 0;
  buffer->built = kind | (givesBack ? kDefines : 0u);
  return RMX_STATUS_SUCCESS;
}

const HUFF_DECODE_TABLE* slotDecodeTable(const HUFFMAN_TABLE_SLOT* slot) {
  const HUFF_DECODE_SLOT* buffer = decodeSlot(slot);
  return buffer->ready != nullptr ? &buffer->ready->table : &buffer->table;
}

const HUFF_DC_FAST_TABLE* slotDcFast(HUFFMAN_TABLE_SLOT* slot) {
  HUFF_DECODE_SLOT* buffer = decodeSlot(slot);
  if (buffer->ready != nullptr && builtKind(buffer) == kBuiltDc) return &buffer->ready->fast.dc;
  if ((buffer->built & kDcFastBuilt) == 0) {
    buildDcFastTable(slotDecodeTable(slot), &buffer->lookups.dc.fast);
    // The DC lookup takes the place of a combined AC one.
    buffer->built = (buffer->built & ~kAcFastBuilt) | kDcFastBuilt;
    platformCountLookupBuilds(1);
  }
  return &buffer->lookups.dc.fast;
}

const HUFF_AC_FAST_TABLE* slotAcFast(HUFFMAN_TABLE_SLOT* slot) {
  HUFF_DECODE_SLOT* buffer = decodeSlot(slot);
  if (buffer->ready != nullptr && builtKind(buffer) == kBuiltAc) return &buffer->ready->fast.ac;
  if ((buffer->built & kAcFastBuilt) == 0) {
    buildAcFastTable(slotDecodeTable(slot), &buffer->lookups.ac.fast);
    buffer->built = (buffer->built & ~kDcFastBuilt) | kAcFastBuilt;
    platformCountLookupBuilds(1);
  }
  return &buffer->lookups.ac.fast;
}

const HUFF_AC_REFINE_TABLE* slotAcRefine(HUFFMAN_TABLE_SLOT* slot) {
  HUFF_DECODE_SLOT* buffer = decodeSlot(slot);
  if ((buffer->built & kRefineBuilt) == 0) {
    buildAcRefineTable(slotDecodeTable(slot), &buffer->lookups.ac.refine);
    buffer->built |= kRefineBuilt;
  }
  return &buffer->lookups.ac.refine;
}

int32_t buildHuffEncodeTableChecked(const uint8_t* bits, const uint8_t* huffval,
                                    HUFFMAN_TABLE_SLOT* slot) {
  if (slot == nullptr || slot->table == nullptr) return RMX_STATUS_BAD_HUFFMAN_TABLE;
  // The buffer no longer holds a decoder's table.
  HUFF_DECODE_SLOT* buffer = decodeSlot(slot);
  buffer->built = 0;
  buffer->ready = nullptr;
  return publicStatusOf(buildHuffEncodeTable(bits, huffval, static_cast<HUFF_ENCODE_TABLE*>(slot->table)),
                        PRIMITIVE_WORK::HUFFMAN_TABLE);
}
