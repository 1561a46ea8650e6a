// The Windows DLL build writes the bytes the Linux build writes for the same
// pixels, planes and settings. Elsewhere (or without the Linux run's digests) it
// is skipped.
#include <gtest/gtest.h>

#include <fstream>

#include "support/cross_build.h"

TEST(CrossBuild, WindowsWritesMatchTheLinuxBuild) {
#if !defined(_WIN32)
  GTEST_SKIP() << "the Linux build writes the digests; the Windows build compares";
#else
  std::ifstream list(rmxtest::crossBuildDir() + "/write_digests.txt");
  if (!list) GTEST_SKIP() << "no write_digests.txt (run the Linux oracle tests first)";
  std::string line;
  size_t index = 0;
  while (std::getline(list, line)) {
    ASSERT_LT(index, rmxtest::crossWriteCount());
    EXPECT_EQ(rmxtest::crossWriteDigestLine(index), line);
    ++index;
  }
  EXPECT_EQ(index, rmxtest::crossWriteCount());
#endif
}
