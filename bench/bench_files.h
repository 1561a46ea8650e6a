// Reading the benchmark photos: the JPEG files of a folder, JPEG files whole,
// the binary PPM masters (P6, maxval 255) as R,G,B bytes, and small copies of a
// master for the rows of tiny and thumbnail images.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <dirent.h>

namespace bench {

// The names of the .jpg files in folder `dir` (the real photographs), sorted;
// none when it cannot be opened.
inline std::vector<std::string> jpegNames(const std::string& dir) {
  std::vector<std::string> names;
  DIR* folder = opendir(dir.c_str());
  if (folder == nullptr) return names;
  while (const dirent* entry = readdir(folder)) {
    const std::string name = entry->d_name;
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".jpg") == 0) names.push_back(name);
  }
  closedir(folder);
  std::sort(names.begin(), names.end());
  return names;
}

// The file's bytes appended to `out`; false when it cannot be opened or is empty.
inline bool readFile(const std::string& path, std::vector<uint8_t>& out) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  uint8_t chunk[65536];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) out.insert(out.end(), chunk, chunk + n);
  std::fclose(f);
  return !out.empty();
}

// A P6 PPM of maxval 255 into `rgb` (width x height x 3 bytes).
inline bool readPpm(const std::string& path, int& width, int& height, std::vector<uint8_t>& rgb) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  int maxval = 0;
  const bool header = std::fscanf(f, "P6 %d %d %d", &width, &height, &maxval) == 3 &&
                      std::fgetc(f) != EOF && maxval == 255 && width > 0 && height > 0;
  rgb.resize(header ? static_cast<size_t>(width) * static_cast<size_t>(height) * 3 : 0);
  const bool ok = header && std::fread(rgb.data(), 1, rgb.size(), f) == rgb.size();
  std::fclose(f);
  return ok;
}

// The `width` x `height` pixels of `channels` bytes shrunk to `to_width` x
// `to_height` (each no larger), each new pixel the rounded mean of the source
// box it covers: a thumbnail of the photo, with its detail averaged rather than
// dropped.
inline std::vector<uint8_t> shrinkPixels(const std::vector<uint8_t>& pixels, int width, int height,
                                         int channels, int to_width, int to_height) {
  std::vector<uint8_t> out(static_cast<size_t>(to_width) * static_cast<size_t>(to_height) *
                           static_cast<size_t>(channels));
  for (int y = 0; y < to_height; ++y) {
    const int y0 = y * height / to_height, y1 = (y + 1) * height / to_height;
    for (int x = 0; x < to_width; ++x) {
      const int x0 = x * width / to_width, x1 = (x + 1) * width / to_width;
      const int count = (y1 - y0) * (x1 - x0);
      for (int c = 0; c < channels; ++c) {
        int sum = 0;
        for (int sy = y0; sy < y1; ++sy) {
          for (int sx = x0; sx < x1; ++sx) {
            sum += pixels[(static_cast<size_t>(sy) * static_cast<size_t>(width) + static_cast<size_t>(sx)) *
                              static_cast<size_t>(channels) +
                          static_cast<size_t>(c)];
          }
        }
        out[(static_cast<size_t>(y) * static_cast<size_t>(to_width) + static_cast<size_t>(x)) *
                static_cast<size_t>(channels) +
            static_cast<size_t>(c)] = static_cast<uint8_t>((sum + count / 2) / count);
      }
    }
  }
  return out;
}

// The sizes of the small-image rows: tiny images (an odd size whose MCUs are
// mostly edge, and a small even one) and a thumbnail, where a call's set-up
// weighs as much as its pixels.
struct SMALL_SIZE {
  const char* name;
  int width, height;
};
constexpr SMALL_SIZE kSmallSizes[] = {{"17x9", 17, 9}, {"64x48", 64, 48}, {"160x120", 160, 120}};

}  // namespace bench
