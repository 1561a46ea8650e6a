// Reproducible noise for the byte-moving primitives' tests: the top byte of a
// linear congruential generator, so every seed gives its own bytes on both builds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace rmxtest {

inline std::vector<uint8_t> noiseBytes(size_t n, uint32_t seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) {
    seed = seed * 1664525u + 1013904223u;
    v[i] = static_cast<uint8_t>(seed >> 24);
  }
  return v;
}

}  // namespace rmxtest
