// Writes the digests of the encoder's cross-build writes for the Windows build's
// cross_build_write_test (see support/cross_build.h), once each write has shown
// itself a whole JPEG of the frame it asks for: libjpeg-turbo decodes it without
// a warning to that size and component count. The Windows build then compares
// its bytes with digests of checked streams, not of whatever the Linux build wrote.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/cross_build.h"
#include "support/libjpeg_strict.h"

TEST(CrossBuild, WritesCheckedEncodeDigestsForTheWindowsBuild) {
  const std::string dir = rmxtest::crossBuildDir();
  std::filesystem::create_directories(dir);
  std::string digests;
  for (size_t i = 0; i < rmxtest::crossWriteCount(); ++i) {
    SCOPED_TRACE(testing::Message() << "write " << i);
    const rmxtest::CROSS_WRITE_OUTCOME outcome = rmxtest::crossWrite(i);
    ASSERT_EQ(outcome.result.status, RMX_STATUS_SUCCESS);
    ASSERT_EQ(static_cast<size_t>(outcome.result.reported_size), outcome.result.jpeg.size());
    const libjpeg::LIBJPEG_VIEW view = libjpeg::decodeStrict(outcome.result.jpeg, JCS_UNKNOWN);
    ASSERT_TRUE(view.ok);
    EXPECT_EQ(view.warnings, 0);
    EXPECT_EQ(view.width, outcome.width);
    EXPECT_EQ(view.height, outcome.height);
    EXPECT_EQ(view.components, outcome.components);
    digests += rmxtest::crossWriteDigestLine(i, outcome) + "\n";
  }
  // Written whole and renamed, so a reader never sees half a list.
  const std::string tmp = dir + "/write_digests.txt.tmp";
  std::ofstream(tmp, std::ios::binary) << digests;
  std::filesystem::rename(tmp, dir + "/write_digests.txt");
}
