// The benchmark photos: binary PPM masters (P6, maxval 255) read as R,G,B bytes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Loads the whole image in one read and returns false when the file can't be opened, the header
// doesn't fit or pixel bytes are missing.
inline bool readPpm(const std::string& path, int& width, int& height, std::vector<uint8_t>& rgb) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  int maxval = 0;
  // The fgetc takes the single white-space byte after maxval, so the pixels start at the next
  // byte.
  const bool header = std::fscanf(f, "P6 %d %d %d", &width, &height, &maxval) == 3 &&
                      std::fgetc(f) != EOF && maxval == 255 && width > 0 && height > 0;
  rgb.resize(header ? static_cast<size_t>(width) * static_cast<size_t>(height) * 3 : 0);
  const bool ok = header && std::fread(rgb.data(), 1, rgb.size(), f) == rgb.size();
  std::fclose(f);
  return ok;
}
