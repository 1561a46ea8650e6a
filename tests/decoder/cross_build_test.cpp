// The Windows DLL build decodes the Linux build's fixtures to the same bytes.
// The Linux oracle run writes them with their digests into build/cross/
// (scripts/test.sh runs it first); without them this test fails, since a
// comparison that never ran proves nothing.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "support/cross_build.h"

#if defined(_WIN32)
TEST(CrossBuild, WindowsDecodesMatchTheLinuxBuild) {
  const std::string dir = rmxtest::crossBuildDir();
  std::ifstream list(dir + "/digests.txt");
  ASSERT_TRUE(list) << "no " << dir << "/digests.txt: run the Linux oracle tests first";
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
}
#endif
