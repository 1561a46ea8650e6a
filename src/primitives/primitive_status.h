// What the codec makes of a primitive's status: the one place where the
// primitives' own code space (PRIMITIVE_STATUS) meets the public RMX_STATUS.
//
// Each kind of work the codec hands to the primitives has one public code for
// any failure, warnings included; where the codec goes on whatever a primitive
// returns (a block that fails to decode, a colour kernel, a pixel copy) its
// status is dropped at the call and never passed on as a public one.
#pragma once

#include <cstdint>

#include "primitives/primitive_types.h"

enum class PRIMITIVE_WORK : int32_t {
  HUFFMAN_TABLE,             // building a Huffman table for either direction: "Bad Huffman table"
  QUANTISATION,              // quantisation tables, quantising, dequantising: "Bad Quantization table"
  TRANSFORM,                 // forward and inverse transforms: "Internal error"
  ENTROPY_CODING,            // the encoder's block coding, statistics, optimal tables: "Internal error"
  ENTROPY_CODING_TO_MEMORY,  // the same into the caller's memory, where a full buffer is "Output buffer too small"
  BIT_STATE,                 // setting up a coder's bit state: "Memory error"
};

// The RMX_STATUS of a failed primitive (status other than PRIMITIVE_STATUS_OK).
int32_t publicStatusOfFailure(PRIMITIVE_STATUS status, PRIMITIVE_WORK work);

// The RMX_STATUS of a primitive's result: 0 (success) for PRIMITIVE_STATUS_OK.
inline int32_t publicStatusOf(PRIMITIVE_STATUS status, PRIMITIVE_WORK work) {
  return status == PRIMITIVE_STATUS_OK ? 0 : publicStatusOfFailure(status, work);
}
