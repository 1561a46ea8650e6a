// Writes the fixtures and digests that the Windows build's cross_build_test
// compares against (see support/cross_build.h).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "support/cross_build.h"
#include "support/jpeg_fixtures.h"

namespace {

// The name serves as the stem of the .jpg file and as the label given to crossDigestLine, so it
// must be unique: a second fixture of the same name would overwrite the first one's image.
struct CROSS_FIXTURE {
  const char* name;
  fixtures::FIXTURE_OPTIONS options;
};

// Works on its own copy of the options, so the caller's base stays unchanged, and sets the factors
// of component 0 alone.
fixtures::FIXTURE_OPTIONS withSampling(fixtures::FIXTURE_OPTIONS o, int32_t h0, int32_t v0) {
  o.h[0] = h0;
  o.v[0] = v0;
  return o;
}

// The position in this list decides the seed: the test counts up from 7, so ycc444 gets 7, ycc420
// gets 8 and progressiveYcck gets 20. Inserting or moving an entry changes the seed of those after
// it; append new ones instead.
std::vector<CROSS_FIXTURE> crossFixtures() {
  fixtures::FIXTURE_OPTIONS base;
  // 37 x 29 is no multiple of 8 either way (4 * 8 + 5 and 3 * 8 + 5), so the right and bottom
  // blocks are partly filled.
  base.width = 37;
  base.height = 29;
  std::vector<CROSS_FIXTURE> list;
  list.push_back({"ycc444", base});
  list.push_back({"ycc420", withSampling(base, 2, 2)});
  list.push_back({"ycc422", withSampling(base, 2, 1)});
  fixtures::FIXTURE_OPTIONS grey = base;
  grey.model = fixtures::JPEG_MODEL::Gray;
  list.push_back({"grey", grey});
  fixtures::FIXTURE_OPTIONS cmyk = base;
  cmyk.model = fixtures::JPEG_MODEL::CMYK_PIXEL;
  list.push_back({"cmyk", cmyk});
  fixtures::FIXTURE_OPTIONS ycck = base;
  ycck.model = fixtures::JPEG_MODEL::Ycck;
  list.push_back({"ycck", ycck});
  fixtures::FIXTURE_OPTIONS rgb = base;
  rgb.model = fixtures::JPEG_MODEL::RGB_PIXEL;
  list.push_back({"rgb", rgb});
  fixtures::FIXTURE_OPTIONS restart = withSampling(base, 2, 2);
  // With 2x2 sampling an MCU covers 16 x 16 pixels, which makes 3 x 2 = 6 MCUs here; an interval
  // of 2 puts restarts after the second and fourth.
  restart.restart_interval = 2;
  list.push_back({"restart420", restart});
  fixtures::FIXTURE_OPTIONS multi = base;
  multi.non_interleaved = true;
  list.push_back({"multiscan", multi});
  fixtures::FIXTURE_OPTIONS progressive = withSampling(base, 2, 2);
  progressive.progressive = true;
  list.push_back({"progressive420", progressive});
  fixtures::FIXTURE_OPTIONS progressiveRestart = progressive;
  progressiveRestart.restart_interval = 1;
  list.push_back({"progressiveRestart420", progressiveRestart});
  fixtures::FIXTURE_OPTIONS progressiveWide = withSampling(base, 4, 1);
  // Against 4 across for component 0, a factor of 2 leaves components 1 and 2 at half its width.
  progressiveWide.h[1] = progressiveWide.h[2] = 2;
  progressiveWide.progressive = true;
  list.push_back({"progressive4x1", progressiveWide});
  fixtures::FIXTURE_OPTIONS progressiveGrey = grey;
  progressiveGrey.progressive = true;
  list.push_back({"progressiveGrey", progressiveGrey});
  fixtures::FIXTURE_OPTIONS progressiveYcck = ycck;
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
  for (const CROSS_FIXTURE& f : crossFixtures()) {
    const std::vector<uint8_t> jpeg = fixtures::makeFixture(f.options, seed++);
    // A failure here ends the test before the rename, so an earlier digests.txt stays in place
    // although some images may already be rewritten.
    ASSERT_FALSE(jpeg.empty()) << f.name;
    std::ofstream(dir + "/" + f.name + ".jpg", std::ios::binary)
        .write(reinterpret_cast<const char*>(jpeg.data()), static_cast<std::streamsize>(jpeg.size()));
    for (size_t i = 0; i < rmxtest::crossReads().size(); ++i) {
      digests += rmxtest::crossDigestLine(f.name, i, jpeg) + "\n";
    }
  }
  // Written whole and renamed, so a reader never sees half a list.
  const std::string tmp = dir + "/digests.txt.tmp";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the rename below. A named stream would still be open then.
  std::ofstream(tmp, std::ios::binary) << digests;
  std::filesystem::rename(tmp, dir + "/digests.txt");
}
