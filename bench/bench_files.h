// Reading the benchmark photos: JPEG files whole, and the binary PPM masters
// (P6, maxval 255) as R,G,B bytes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace bench {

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

}  // namespace bench
