// Writes the digests of the encoder's cross-build writes for the Windows build's
// cross_build_write_test (see support/cross_build.h).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/cross_build.h"

TEST(CrossBuild, WritesEncodeDigestsForTheWindowsBuild) {
  const std::string dir = rmxtest::crossBuildDir();
  std::filesystem::create_directories(dir);
  std::string digests;
  for (size_t i = 0; i < rmxtest::crossWriteCount(); ++i) digests += rmxtest::crossWriteDigestLine(i) + "\n";
  const std::string tmp = dir + "/write_digests.txt.tmp";
  std::ofstream(tmp, std::ios::binary) << digests;
  std::filesystem::rename(tmp, dir + "/write_digests.txt");
}
