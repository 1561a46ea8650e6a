// The Windows DLL build writes the bytes the Linux build writes for the same
// pixels, planes and settings. The Linux oracle run writes the digests into
// build/cross/ (scripts/test.sh runs it first); without them this test fails,
// since a comparison that never ran proves nothing.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "support/cross_build.h"

#if defined(_WIN32)
TEST(CrossBuild, WindowsWritesMatchTheLinuxBuild) {
  const std::string dir = rmxtest::crossBuildDir();
  std::ifstream list(dir + "/write_digests.txt");
  ASSERT_TRUE(list) << "no " << dir << "/write_digests.txt: run the Linux oracle tests first";
  std::string line;
  size_t index = 0;
  while (std::getline(list, line)) {
    ASSERT_LT(index, rmxtest::crossWriteCount());
    EXPECT_EQ(rmxtest::crossWriteDigestLine(index), line);
    ++index;
  }
  EXPECT_EQ(index, rmxtest::crossWriteCount());
}
#endif
