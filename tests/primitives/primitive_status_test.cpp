#include "primitives/primitive_status.h"

#include <gtest/gtest.h>

#include "rmx.h"

namespace {

// Each kind of work has one public code for any failure, warnings included, and
// success is success for all.
TEST(PrimitiveStatus, EachKindOfWorkHasOnePublicCode) {
  struct CASE {
    PRIMITIVE_WORK work;
    int32_t code;
  };
  const CASE cases[] = {
      {PRIMITIVE_WORK::HUFFMAN_TABLE, RMX_STATUS_BAD_HUFFMAN_TABLE},
      {PRIMITIVE_WORK::QUANTISATION, RMX_STATUS_BAD_QUANTIZATION_TABLE},
      {PRIMITIVE_WORK::TRANSFORM, RMX_STATUS_INTERNAL_ERROR},
      {PRIMITIVE_WORK::ENTROPY_CODING, RMX_STATUS_INTERNAL_ERROR},
      {PRIMITIVE_WORK::BIT_STATE, RMX_STATUS_MEMORY_ERROR},
  };
  const PRIMITIVE_STATUS failures[] = {PRIMITIVE_STATUS_ZERO_DIVISOR, PRIMITIVE_STATUS_NULL_POINTER,
                                       PRIMITIVE_STATUS_BAD_SIZE, PRIMITIVE_STATUS_END_OF_BUFFER,
                                       PRIMITIVE_STATUS_BAD_HUFFMAN_TABLE};
  for (const CASE& c : cases) {
    EXPECT_EQ(publicStatusOf(PRIMITIVE_STATUS_OK, c.work), RMX_STATUS_SUCCESS);
    for (const PRIMITIVE_STATUS failure : failures) EXPECT_EQ(publicStatusOf(failure, c.work), c.code);
  }
  // Coding into the caller's memory: a full buffer is the caller's to enlarge.
  EXPECT_EQ(publicStatusOf(PRIMITIVE_STATUS_END_OF_BUFFER, PRIMITIVE_WORK::ENTROPY_CODING_TO_MEMORY),
            RMX_STATUS_OUTPUT_BUFFER_TOO_SMALL);
  EXPECT_EQ(publicStatusOf(PRIMITIVE_STATUS_CODING_ERROR, PRIMITIVE_WORK::ENTROPY_CODING_TO_MEMORY),
            RMX_STATUS_INTERNAL_ERROR);
  EXPECT_EQ(publicStatusOf(PRIMITIVE_STATUS_OK, PRIMITIVE_WORK::ENTROPY_CODING_TO_MEMORY), RMX_STATUS_SUCCESS);
}

}  // namespace
