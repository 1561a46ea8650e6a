// The exact bit reader and symbol decoder. The block kernels have faster forms of
// both; these serve the last bytes of the data, markers and corrupt codes.
#include "primitives/huffman_bit_reader.h"

PRIMITIVE_STATUS refillBitBuffer(const uint8_t* input, int32_t length, int32_t* position,
                                 int32_t* pending_marker, int32_t bits_needed,
                                 HUFF_DECODER_STATE* state) {
  int32_t count = state->bit_count;
  if (*pending_marker != 0) {
    return count < bits_needed ? PRIMITIVE_STATUS_CODING_ERROR : PRIMITIVE_STATUS_OK;
  }
  int32_t pos = *position;
  uint64_t buffer = state->bit_buffer;
  PRIMITIVE_STATUS status = PRIMITIVE_STATUS_OK;
  while (count < 25) {
    if (pos >= length) {
      if (count < bits_needed) status = PRIMITIVE_STATUS_END_OF_BUFFER;
      break;
    }
    uint32_t byte = input[pos++];
    if (byte == 0xFF) {
      // B.1.1.5: 0xFF 0x00 is a stuffed data byte; 0xFF 0xFF is fill before a
      // marker; 0xFF and anything else is the marker itself.
      uint32_t next;
      do {
        if (pos >= length) {
          status = PRIMITIVE_STATUS_END_OF_BUFFER;
          goto done;
        }
        next = input[pos++];
      } while (next == 0xFF);
      if (next != 0x00) {
        *pending_marker = static_cast<int32_t>(next);
        if (count < bits_needed) status = PRIMITIVE_STATUS_END_OF_BUFFER;
        break;
      }
    }
    buffer = (buffer << 8) | byte;
    count += 8;
  }
done:
  *position = pos;
  state->bit_buffer = buffer;
  state->bit_count = count;
  return status;
}

PRIMITIVE_STATUS decodeHuffSymbol(const uint8_t* input, int32_t length, int32_t* position,
                                  int32_t* pending_marker, int32_t* symbol,
                                  const HUFF_DECODE_TABLE* table, HUFF_DECODER_STATE* state) {
  PRIMITIVE_STATUS status;
  if (state->bit_count < 8) {
    status = refillBitBuffer(input, length, position, pending_marker, 0, state);
    if (status != PRIMITIVE_STATUS_OK) return status;
  }
  int32_t start = 1;
  if (state->bit_count >= 8) {
    const uint32_t peek =
        static_cast<uint32_t>(state->bit_buffer >> (state->bit_count - 8)) & 0xFFu;
    const uint32_t entry = table->lookahead[peek];
    if ((entry >> 16) != 0) {
      state->bit_count -= static_cast<int32_t>(entry >> 16);
      *symbol = static_cast<int32_t>(entry & 0xFFFFu);
      return PRIMITIVE_STATUS_OK;
    }
    start = 9;
  }

  // F.2.2.3 DECODE: extend the code a bit at a time until it is within MAXCODE.
  if (state->bit_count < start) {
    status = refillBitBuffer(input, length, position, pending_marker, start, state);
    if (status != PRIMITIVE_STATUS_OK) return status;
  }
  int32_t code = static_cast<int32_t>(takeStateBits(state, start));
  for (int32_t l = start; l <= 16; ++l) {
    if (code <= huffMaxcodeLimit(table, l)) {
      const int32_t index = table->valptr[l] + code - table->mincode[l];
      *symbol = table->symbols[index & 0xFF];
      return PRIMITIVE_STATUS_OK;
    }
    if (state->bit_count == 0) {
      status = refillBitBuffer(input, length, position, pending_marker, 1, state);
      if (status != PRIMITIVE_STATUS_OK) return status;
    }
    code = (code << 1) | static_cast<int32_t>(takeStateBits(state, 1));
  }
  *symbol = 0;
  return PRIMITIVE_STATUS_CODING_ERROR;
}
