/*
 * Chooses, checks and builds the quantisation and Huffman tables of a write. installDefaultTables
 * settles the table descriptions, checkWriteTables tests them without changing the record, and
 * then either emitCodingTables builds the tables and writes their segments or
 * prepareAbbreviatedTables builds them silently. Both build through buildQuantiser and
 * buildCodeTables, which publish each result in the by-identifier pointers. forgetWriteTables
 * clears those pointers again.
 */
#include "encoder/scan/coding_tables.h"

#include "codec/huffman_table_slot.h"
#include "codec/io_mode.h"
#include "encoder/scan/segment_writers.h"
#include "primitives/huffman_encode.h"
#include "primitives/huffman_encoder_state.h"
#include "primitives/primitive_status.h"
#include "primitives/quant_tables.h"
#include "primitives/standard_tables.h"

namespace {

constexpr int32_t kMaxQuantTables = 4;
constexpr int32_t kMaxHuffmanPairs = 2;

// The table descriptions name the constant tables; nothing is ever written through them (a read
// drops such pointers before it mirrors any table into the table descriptions).
uint8_t* standardTable(const uint8_t* table) { return const_cast<uint8_t*>(table); }

// One description with bytes is enough, wherever it stands. Gaps among the caller's tables are
// left for checkQuantTables to refuse.
bool anyQuantTableHasBytes(const JPEG_PROPERTIES* p) {
  for (const QUANT_TABLE_SPEC& desc : p->quant_table_specs) {
    if (desc.table_bytes != nullptr) return true;
  }
  return false;
}

// BITS and HUFFVAL must sit in the same description; halves spread over two descriptions do not
// count.
bool anyHuffmanTableComplete(const JPEG_PROPERTIES* p) {
  for (const HUFFMAN_TABLE_SPEC& desc : p->huffman_table_specs) {
    if (desc.bits != nullptr && desc.huffval != nullptr) return true;
  }
  return false;
}

void setHuffmanDesc(HUFFMAN_TABLE_SPEC* desc, int32_t table_class, int32_t id, const uint8_t* bits,
                    const uint8_t* values) {
  desc->table_class = table_class;
  desc->table_id = id;
  desc->bits = standardTable(bits);
  desc->huffval = standardTable(values);
}


// Scales caller table i by the write's quality, points the identifier at record i and
// builds its reciprocals there. The warning for an entry of 0 is not acted on:
// checkWriteTables refuses such tables before the header.
void buildQuantiser(JPEG_PROPERTIES* p, int32_t i, uint8_t scaled[64]) {
  scaleQuantTable(p->quant_table_specs[i].table_bytes, p->jpeg_quality, scaled);
  QUANT_TABLE* table = &p->quant_tables[i];
  table->precision = 0;
  table->table_id = i;
  // Filed under the position i, not under the description's table_id; checkQuantTables demands
  // that the two are equal.
  p->quant_table_by_id[i] = table;
  // From here on table->values holds reciprocals, not quantiser steps. The steps survive only in
  // `scaled`, which is why emitCodingTables writes DQT from that array.
  buildQuantRecipTableChecked(scaled, reinterpret_cast<QUANT_RECIP_TABLE*>(table->values));
}

// Pair k's pointers and both code tables.
int32_t buildCodeTables(JPEG_PROPERTIES* p) {
  for (int32_t k = 0; k < p->huffman_table_pairs; ++k) {
    const HUFFMAN_TABLE_SPEC& dc = p->huffman_table_specs[2 * k];
    const HUFFMAN_TABLE_SPEC& ac = p->huffman_table_specs[2 * k + 1];
    // Pair 1 lands in slot 2 of both arrays. Users reach a slot through the by-identifier
    // pointers, so the gap does not show.
    HUFFMAN_TABLE_SLOT* dcSlot = &p->dc_huffman_tables[2 * k];
    HUFFMAN_TABLE_SLOT* acSlot = &p->ac_huffman_tables[2 * k];
    // The mask keeps the index inside the four pointers, whatever identifier the description
    // carries.
    p->dc_huffman_table_by_id[dc.table_id & 3] = dcSlot;
    p->ac_huffman_table_by_id[ac.table_id & 3] = acSlot;
    if (buildHuffEncodeTableChecked(dc.bits, dc.huffval, dcSlot) != RMX_STATUS_SUCCESS) {
      return RMX_STATUS_BAD_HUFFMAN_TABLE;
    }
    if (buildHuffEncodeTableChecked(ac.bits, ac.huffval, acSlot) != RMX_STATUS_SUCCESS) {
      return RMX_STATUS_BAD_HUFFMAN_TABLE;
    }
  }
  return RMX_STATUS_SUCCESS;
}

int32_t checkQuantTables(const JPEG_PROPERTIES* p) {
  if (p->quant_table_count < 1 || p->quant_table_count > kMaxQuantTables) return RMX_STATUS_BAD_QUANTIZATION_TABLE;
  for (int32_t i = 0; i < p->quant_table_count; ++i) {
    const QUANT_TABLE_SPEC& desc = p->quant_table_specs[i];
    if (desc.table_bytes == nullptr || desc.table_id != i) return RMX_STATUS_BAD_QUANTIZATION_TABLE;
    // Scaling lifts every entry to at least 1; only an unscaled table keeps a 0.
    if (p->jpeg_quality <= 0) {
      for (int32_t k = 0; k < 64; ++k) {
        if (desc.table_bytes[k] == 0) return RMX_STATUS_BAD_QUANTIZATION_TABLE;
      }
    }
  }
  return RMX_STATUS_SUCCESS;
}

int32_t checkHuffmanTables(const JPEG_PROPERTIES* p) {
  if (p->huffman_table_pairs < 1 || p->huffman_table_pairs > kMaxHuffmanPairs) return RMX_STATUS_BAD_HUFFMAN_TABLE;
  for (int32_t t = 0; t < 2 * p->huffman_table_pairs; ++t) {
    const HUFFMAN_TABLE_SPEC& desc = p->huffman_table_specs[t];
    if (desc.bits == nullptr || desc.huffval == nullptr) return RMX_STATUS_BAD_HUFFMAN_TABLE;
    // The order is DC 0, AC 0, DC 1, AC 1: t = 3 must be class AC with identifier 1.
    // buildCodeTables relies on this when it reads 2k and 2k + 1.
    if (desc.table_class != (t % 2 == 0 ? kTableClassDc : kTableClassAc) || desc.table_id != t / 2) {
      return RMX_STATUS_BAD_HUFFMAN_TABLE;
    }
    // A trial build whose result is dropped. It finds codes that cannot be built while the record
    // is still untouched; buildCodeTables builds the real tables later.
    HUFF_ENCODE_TABLE scratch;
    const int32_t status = publicStatusOf(buildHuffEncodeTable(desc.bits, desc.huffval, &scratch),
                                          PRIMITIVE_WORK::HUFFMAN_TABLE);
    if (status != RMX_STATUS_SUCCESS) return status;
  }
  return RMX_STATUS_SUCCESS;
}

// A quantiser this write builds, or for an image without tables one an earlier
// header built on the record.
bool quantiserAvailable(const JPEG_PROPERTIES* p, int32_t id) {
  // The range test comes first because the identifier indexes quant_table_by_id below.
  if (id < 0 || id >= kMaxQuantTables) return false;
  // checkQuantTables has passed by now, so every identifier below the count has a table with
  // bytes.
  if (id < p->quant_table_count) return true;
  return isAbbreviatedWrite(p->io_mode) && p->quant_table_by_id[id] != nullptr;
}

}  // namespace

int32_t installDefaultTables(JPEG_PROPERTIES* p) {
  // The flag alone is not enough: a caller who sets it but gives no bytes still gets the standard
  // tables. The Huffman choice further down is made separately, so caller quantisers can go with
  // standard Huffman tables.
  if (p->use_caller_quant_tables == 0 || !anyQuantTableHasBytes(p)) {
    p->quant_table_specs[0] = {0, standardTable(kStdLuminanceQuant)};
    p->quant_table_specs[1] = {1, standardTable(kStdChrominanceQuant)};
    p->quant_table_specs[2] = {0, nullptr};
    p->quant_table_specs[3] = {0, nullptr};
    p->quant_tables_defined = 2;
    p->quant_table_count = 2;
  }
  // Returning here leaves the caller's pair count and table selectors as they are;
  // checkWriteTables tests them later.
  if (p->use_caller_huffman_tables != 0 && anyHuffmanTableComplete(p)) return RMX_STATUS_SUCCESS;
  setHuffmanDesc(&p->huffman_table_specs[0], kTableClassDc, 0, kStdDcLuminanceBits, kStdDcLuminanceValues);
  setHuffmanDesc(&p->huffman_table_specs[1], kTableClassAc, 0, kStdAcLuminanceBits, kStdAcLuminanceValues);
  setHuffmanDesc(&p->huffman_table_specs[2], kTableClassDc, 1, kStdDcChrominanceBits, kStdDcChrominanceValues);
  setHuffmanDesc(&p->huffman_table_specs[3], kTableClassAc, 1, kStdAcChrominanceBits, kStdAcChrominanceValues);
  for (int32_t t = 4; t < 8; ++t) p->huffman_table_specs[t] = {kTableClassDc, 0, nullptr, nullptr};
  // Grey uses one pair. Descriptions 2 and 3 are filled all the same, but the loops over
  // huffman_table_pairs do not reach them.
  const int32_t pairs = p->jpeg_channels == 1 ? 1 : 2;
  p->huffman_table_pairs = pairs;
  p->ac_huffman_tables_defined = pairs;
  p->dc_huffman_tables_defined = pairs;
  for (int32_t i = 0; i < 4; ++i) {
    // Component 0 takes pair 0 and the others pair 1. For grey the selectors of 1 are harmless,
    // since checkWriteTables looks only at components the frame has.
    p->ac_table_selectors[i] = i == 0 ? 0 : 1;
    p->dc_table_selectors[i] = i == 0 ? 0 : 1;
  }
  return RMX_STATUS_SUCCESS;
}

int32_t checkWriteTables(const JPEG_PROPERTIES* p) {
  // The tables are checked before the components, because the component checks trust the two
  // counts.
  int32_t status = checkQuantTables(p);
  if (status != RMX_STATUS_SUCCESS) return status;
  status = checkHuffmanTables(p);
  if (status != RMX_STATUS_SUCCESS) return status;
  if (!isImageWrite(p->io_mode)) return RMX_STATUS_SUCCESS;
  const int32_t n = p->frame.component_count;
  for (int32_t i = 0; i < n; ++i) {
    if (!quantiserAvailable(p, p->frame.components[i].quant_table_id)) return RMX_STATUS_INVALID_JPEG_PROPERTIES;
    const int32_t dc = p->dc_table_selectors[i];
    const int32_t ac = p->ac_table_selectors[i];
    // With a single pair only selector 0 passes for either class.
    if (dc < 0 || dc >= p->huffman_table_pairs || ac < 0 || ac >= p->huffman_table_pairs) {
      return RMX_STATUS_INVALID_JPEG_PROPERTIES;
    }
  }
  return RMX_STATUS_SUCCESS;
}

int32_t emitCodingTables(JPEG_PROPERTIES* p) {
  for (int32_t i = 0; i < p->quant_table_count; ++i) {
    uint8_t scaled[64];
    buildQuantiser(p, i, scaled);
    const int32_t status = writeDqt(0, p->quant_table_specs[i].table_id, scaled, &p->stream);
    if (status != RMX_STATUS_SUCCESS) return status;
  }
  // A progressive write derives Huffman tables from each scan's own symbol counts
  // (progressive_body.cpp), so none are written or built here.
  if (p->progressive_scan_count != 0) return RMX_STATUS_SUCCESS;
  const int32_t status = writeDhtAllTables(p, &p->stream);
  if (status != RMX_STATUS_SUCCESS) return status;
  return buildCodeTables(p);
}

int32_t prepareAbbreviatedTables(JPEG_PROPERTIES* p) {
  for (int32_t i = 0; i < p->quant_table_count; ++i) {
    // An existing quantiser stays even if jpeg_quality has changed since, so the coefficients keep
    // matching the table built with the earlier header. Only empty identifiers are filled.
    if (p->quant_table_by_id[i] != nullptr || p->quant_table_specs[i].table_bytes == nullptr) continue;
    // Needed only as working space for the scaling, as no DQT is written from it here.
    uint8_t scaled[64];
    buildQuantiser(p, i, scaled);
  }
  return buildCodeTables(p);
}

// Only the pointers go; the table records keep their contents. Afterwards prepareAbbreviatedTables
// builds each quantiser anew, and quantiserAvailable finds no earlier one to fall back on.
void forgetWriteTables(JPEG_PROPERTIES* p) {
  for (int32_t id = 0; id < 4; ++id) {
    p->quant_table_by_id[id] = nullptr;
    p->dc_huffman_table_by_id[id] = nullptr;
    p->ac_huffman_table_by_id[id] = nullptr;
  }
}
