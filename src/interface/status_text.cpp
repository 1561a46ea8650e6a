/*
 * Turns a status code into a fixed English text by direct lookup in a constant table, with one
 * fallback text for codes outside it.
 */
#include "interface/status_text.h"

namespace {

// Indexed by 2 - status, so the table runs from 2 down to -30.
constexpr const char* kStatusTexts[] = {
    "ROI Success",
    "Interrupt Success",
    "Success",
    "Exception detected",
    "Invalid Encoder",
    "Unsupported subsampling",
    "Unsupported bytes per pixel",
    "Memory error",
    "Bad Huffman table",
    "Bad Quantization table",
    "Invalid JPEG_PROPERTIES",
    "Error close file",
    "Invalid file name",
    "Error EOF",
    "Not supported",
    "Not JPEG",
    "Error COMP",
    "Error SOF",
    "Error DNL",
    "No Huffman table",
    "No Quantization table",
    "No frame",
    "Multiply frame",
    "Data error",
    "No image",
    "File error",
    "Internal error",
    "Bad RST marker",
    "Thumbnail too small",
    "Thumbnail has wrong color",
    "Output buffer too small",
    "Unsupported frame",
    "Error access to jpeg_comment buffer",
};
constexpr int32_t kHighestStatus = 2;
constexpr int32_t kLowestStatus = -30;
// 2 - (-30) + 1 = 33 texts. This catches a text added or dropped without moving a bound, but not
// two texts swapped.
static_assert(sizeof(kStatusTexts) / sizeof(kStatusTexts[0]) == kHighestStatus - kLowestStatus + 1);

}  // namespace

// Never returns null; the result is a string literal, so the caller must not free it.
const char* statusText(int32_t status) {
  // Range test first: 2 - status would overflow for the most negative int.
  if (status > kHighestStatus || status < kLowestStatus) return "Unknown error code";
  // Status -5 gives index 7, "Memory error".
  return kStatusTexts[kHighestStatus - status];
}
