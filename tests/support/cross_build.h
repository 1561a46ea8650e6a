// The Linux build and the Windows DLL must turn the same input into the same
// bytes. The Linux oracle run writes JPEG fixtures and a digest of every result
// into build/cross/; the Windows test run (under wine) decodes the same files and
// compares. Both builds find the folder beside their own build directory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/rmx_encode.h"

namespace rmxtest {

// One read of a fixture: the pixel layout asked for.
struct CROSS_READ {
  int32_t pixel_channels;
  int32_t pixel_color;
  bool bottom_up;
  bool interrupt_every_mcu;
  int32_t scale;              // 0 or 1 full size, else 2, 4, 8
  int32_t smooth_upsampling;
  int32_t region[4];          // in output pixels; all zero: the whole image
};

// The reads every fixture goes through.
const std::vector<CROSS_READ>& crossReads();

// build/cross, next to the build directory this test executable belongs to.
std::string crossBuildDir();

// A line "fixture read-index status width height digest" for one decode.
std::string crossDigestLine(const std::string& fixture, size_t read_index,
                            const std::vector<uint8_t>& jpeg);

// The writes both builds make from the same deterministic pixels and planes.
size_t crossWriteCount();

// Write `index` made: the frame it asks for and what the write gave.
struct CROSS_WRITE_OUTCOME {
  int32_t width;
  int32_t height;
  int32_t components;
  WRITE_RESULT result;
};
CROSS_WRITE_OUTCOME crossWrite(size_t index);

// A line "write index status size digest" for write `index` (or its outcome):
// the Windows DLL must write the bytes the Linux build writes.
std::string crossWriteDigestLine(size_t index);
std::string crossWriteDigestLine(size_t index, const CROSS_WRITE_OUTCOME& outcome);

}  // namespace rmxtest
