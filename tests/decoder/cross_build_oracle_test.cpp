// Writes the fixtures and digests that the Windows build's cross_build_test
// compares against (see support/cross_build.h).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "support/cross_build.h"
#include "support/jpeg_fixtures.h"

namespace {

struct CrossFixture {
  const char* name;
  fixtures::FixtureOptions options;
};

fixtures::FixtureOptions withSampling(fixtures::FixtureOptions o, int32_t h0, int32_t v0) {
  o.h[0] = h0;
  o.v[0] = v0;
  return o;
}

std::vector<CrossFixture> crossFixtures() {
  fixtures::FixtureOptions base;
  base.width = 37;
  base.height = 29;
  std::vector<CrossFixture> list;
  list.push_back({"ycc444", base});
  list.push_back({"ycc420", withSampling(base, 2, 2)});
  list.push_back({"ycc422", withSampling(base, 2, 1)});
  fixtures::FixtureOptions grey = base;
  grey.model = fixtures::JpegModel::Gray;
  list.push_back({"grey", grey});
  fixtures::FixtureOptions cmyk = base;
  cmyk.model = fixtures::JpegModel::Cmyk;
  list.push_back({"cmyk", cmyk});
  fixtures::FixtureOptions ycck = base;
  ycck.model = fixtures::JpegModel::Ycck;
  list.push_back({"ycck", ycck});
  fixtures::FixtureOptions rgb = base;
  rgb.model = fixtures::JpegModel::Rgb;
  list.push_back({"rgb", rgb});
  fixtures::FixtureOptions restart = withSampling(base, 2, 2);
  restart.restart_interval = 2;
  list.push_back({"restart420", restart});
  fixtures::FixtureOptions multi = base;
  multi.non_interleaved = true;
  list.push_back({"multiscan", multi});
  fixtures::FixtureOptions progressive = withSampling(base, 2, 2);
  progressive.progressive = true;
  list.push_back({"progressive420", progressive});
  fixtures::FixtureOptions progressiveRestart = progressive;
  progressiveRestart.restart_interval = 1;
  list.push_back({"progressiveRestart420", progressiveRestart});
  fixtures::FixtureOptions progressiveWide = withSampling(base, 4, 1);
  progressiveWide.h[1] = progressiveWide.h[2] = 2;
  progressiveWide.progressive = true;
  list.push_back({"progressive4x1", progressiveWide});
  fixtures::FixtureOptions progressiveGrey = grey;
  progressiveGrey.progressive = true;
  list.push_back({"progressiveGrey", progressiveGrey});
  fixtures::FixtureOptions progressiveYcck = ycck;
  progressiveYcck.progressive = true;
  list.push_back({"progressiveYcck", progressiveYcck});
  return list;
}

}  // namespace

TEST(CrossBuild, WritesFixturesAndDigestsForTheWindowsBuild) {
  const std::string dir = rmxtest::crossBuildDir();
  std::filesystem::create_directories(dir);
  std::string digests;
  uint32_t seed = 7;
  for (const CrossFixture& f : crossFixtures()) {
    const std::vector<uint8_t> jpeg = fixtures::makeFixture(f.options, seed++);
    ASSERT_FALSE(jpeg.empty()) << f.name;
    std::ofstream(dir + "/" + f.name + ".jpg", std::ios::binary)
        .write(reinterpret_cast<const char*>(jpeg.data()), static_cast<std::streamsize>(jpeg.size()));
    for (size_t i = 0; i < rmxtest::crossReads().size(); ++i) {
      digests += rmxtest::crossDigestLine(f.name, i, jpeg) + "\n";
    }
  }
  // Written whole and renamed, so a reader never sees half a list.
  const std::string tmp = dir + "/digests.txt.tmp";
  std::ofstream(tmp, std::ios::binary) << digests;
  std::filesystem::rename(tmp, dir + "/digests.txt");
}
