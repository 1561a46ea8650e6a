/*
 * Picks the public code from the kind of work alone, except for coding to memory, where the status
 * also separates a full buffer from other failures.
 */
#include "primitives/primitive_status.h"

#include "rmx.h"

int32_t publicStatusOfFailure(PRIMITIVE_STATUS status, PRIMITIVE_WORK work) {
  switch (work) {
    case PRIMITIVE_WORK::HUFFMAN_TABLE:
      return RMX_STATUS_BAD_HUFFMAN_TABLE;
    case PRIMITIVE_WORK::QUANTISATION:
      return RMX_STATUS_BAD_QUANTIZATION_TABLE;
    case PRIMITIVE_WORK::ENTROPY_CODING_TO_MEMORY:
      return status == PRIMITIVE_STATUS_END_OF_BUFFER ? RMX_STATUS_OUTPUT_BUFFER_TOO_SMALL
                                                      : RMX_STATUS_INTERNAL_ERROR;
    case PRIMITIVE_WORK::BIT_STATE:
      return RMX_STATUS_MEMORY_ERROR;
    case PRIMITIVE_WORK::TRANSFORM:
    case PRIMITIVE_WORK::ENTROPY_CODING:
      break;
  }
  // Also reached by a work value outside the enumerators.
  return RMX_STATUS_INTERNAL_ERROR;
}
