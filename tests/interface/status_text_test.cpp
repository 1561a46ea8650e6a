/*
 * Checks two lookups of the library's public interface: the text for a status code and the
 * constant version record. One test walks a table of codes and expected texts, the other compares
 * the record's fields with literal values. They share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "rmx.h"

namespace {

TEST(ErrorStr, EveryStatusHasItsText) {
  struct CASE {
    int32_t status;
    const char* text;
  };
  // 3 and -31 lie just outside the known range of -30 to 2. INT32_MIN has no positive counterpart
  // in 32 bits, so a lookup that negates the status first would overflow on it; INT32_MIN + 1 is
  // the lowest value that can be negated.
  const CASE cases[] = {
      {3, "Unknown error code"},
      {2, "ROI Success"},
      {1, "Interrupt Success"},
      {0, "Success"},
      {-1, "Exception detected"},
      {-2, "Invalid Encoder"},
      {-3, "Unsupported subsampling"},
      {-4, "Unsupported bytes per pixel"},
      {-5, "Memory error"},
      {-6, "Bad Huffman table"},
      {-7, "Bad Quantization table"},
      {-8, "Invalid JPEG_PROPERTIES"},
      {-9, "Error close file"},
      {-10, "Invalid file name"},
      {-11, "Error EOF"},
      {-12, "Not supported"},
      {-13, "Not JPEG"},
      {-14, "Error COMP"},
      {-15, "Error SOF"},
      {-16, "Error DNL"},
      {-17, "No Huffman table"},
      {-18, "No Quantization table"},
      {-19, "No frame"},
      {-20, "Multiply frame"},
      {-21, "Data error"},
      {-22, "No image"},
      {-23, "File error"},
      {-24, "Internal error"},
      {-25, "Bad RST marker"},
      {-26, "Thumbnail too small"},
      {-27, "Thumbnail has wrong color"},
      {-28, "Output buffer too small"},
      {-29, "Unsupported frame"},
      {-30, "Error access to jpeg_comment buffer"},
      {-31, "Unknown error code"},
      {INT32_MIN, "Unknown error code"},
      {INT32_MIN + 1, "Unknown error code"},
      {INT32_MAX, "Unknown error code"},
  };
  for (const CASE& c : cases) {
    const char* text = rmxErrorStr(c.status);
    ASSERT_NE(text, nullptr) << c.status;
    EXPECT_STREQ(text, c.text) << c.status;
  }
}

TEST(LibVersion, ConstantRecordAtOneAddress) {
  const RMX_LIB_VERSION* version = rmxGetLibVersion();
  ASSERT_NE(version, nullptr);
  // Compares the pointers, not the contents: a second call must return the same object.
  EXPECT_EQ(version, rmxGetLibVersion());
  EXPECT_EQ(version->major_version, 2);
  EXPECT_EQ(version->minor_version, 0);
  EXPECT_EQ(version->build_number, 18);
  EXPECT_STREQ(version->library_name, "rmx20l.lib");
  EXPECT_STREQ(version->version_text, "2.0.18");
  EXPECT_STREQ(version->internal_version_text, "[2.0.18.50]");
  EXPECT_STREQ(version->build_date, "Oct  3 2025");
  EXPECT_STREQ(version->tool_chain, "Microsoft*");
}

}  // namespace
