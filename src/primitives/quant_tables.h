// Quantisation tables: the decoder's dequantisation factors, the encoder's
// reciprocals and the quality scaling of table bytes (T.81 B.2.4.1, K.1).
//
// Table bytes are the 64 entries of a DQT table in zig-zag order; usable values
// are 1..255.
#pragma once

#include <cstdint>

#include "primitives/primitive_types.h"

// factor[Z(p)] = bytes[p], zero-extended. -8 (table null, then bytes null), else 0.
PRIMITIVE_STATUS buildDequantTable(const uint8_t* bytes, DEQUANT_TABLE* table);

// entry[Z(p)] = the nearest integer to 32768 / bytes[p]; a byte of 0 gives 65535
// and the warning 6 with the rest of the table complete. -8 (bytes null, then
// table null), 6, else 0.
PRIMITIVE_STATUS buildQuantRecipTable(const uint8_t* bytes, QUANT_RECIP_TABLE* table);

// Scales the 64 bytes by a quality factor: scale = 5000 / quality below 50,
// else 200 - 2 quality, with quality first capped at 100; each byte becomes
// (byte * scale + 50) / 100 bounded to 1..255. -8 (null), -5 (quality <= 0,
// nothing changed), else 0.
PRIMITIVE_STATUS scaleQuantTableInPlace(uint8_t* bytes, int32_t quality);

// Writes the source bytes scaled by quality into destination; a quality <= 0
// copies them unscaled. 0, or -8 when a pointer is null (nothing written).
PRIMITIVE_STATUS scaleQuantTable(const uint8_t* source, int32_t quality, uint8_t* destination);

// Codec-side forms: RMX_STATUS 0, or -7 ("Bad Quantization table") for any
// non-zero status of the primitive, the zero-divisor warning included.
int32_t buildDequantTableChecked(const uint8_t* bytes, DEQUANT_TABLE* table);
int32_t buildQuantRecipTableChecked(const uint8_t* bytes, QUANT_RECIP_TABLE* table);
