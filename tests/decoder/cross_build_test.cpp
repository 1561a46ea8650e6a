// The Windows DLL build decodes the Linux build's fixtures to the same bytes.
// Elsewhere (or when the Linux run has not written build/cross/) it is skipped.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "support/cross_build.h"

TEST(CrossBuild, WindowsDecodesMatchTheLinuxBuild) {
#if !defined(_WIN32)
  GTEST_SKIP() << "the Linux build writes the digests; the Windows build compares";
#else
  const std::string dir = rmxtest::crossBuildDir();
  std::ifstream list(dir + "/digests.txt");
  if (!list) GTEST_SKIP() << "no " << dir << "/digests.txt (run the Linux oracle tests first)";
  std::string line;
  int compared = 0;
  while (std::getline(list, line)) {
    std::istringstream fields(line);
    std::string fixture;
    size_t read_index = 0;
    fields >> fixture >> read_index;
    ASSERT_LT(read_index, rmxtest::crossReads().size()) << line;
    std::ifstream file(dir + "/" + fixture + ".jpg", std::ios::binary);
    ASSERT_TRUE(file) << fixture;
    const std::vector<uint8_t> jpeg((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(rmxtest::crossDigestLine(fixture, read_index, jpeg), line);
    ++compared;
  }
  EXPECT_GT(compared, 0);
#endif
}
