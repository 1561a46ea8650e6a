// What each read and write mode asks for, as one table both directions and the
// drivers consult instead of comparing mode numbers.
#pragma once

#include <cstdint>

#include "rmx.h"

// Traits of one mode.
constexpr uint32_t IO_MODE_READ = 1u << 0;
constexpr uint32_t IO_MODE_WRITE = 1u << 1;
constexpr uint32_t IO_MODE_FILE = 1u << 2;         // on the file named by jpeg_file_name
constexpr uint32_t IO_MODE_PIXELS = 1u << 3;       // reads or writes the caller's pixels
constexpr uint32_t IO_MODE_PARAMS = 1u << 4;       // read: the image's description only
constexpr uint32_t IO_MODE_TABLES = 1u << 5;       // the tables only
constexpr uint32_t IO_MODE_ABBREVIATED = 1u << 6;  // image data without tables
constexpr uint32_t IO_MODE_THUMBNAIL = 1u << 7;    // read: description and JFIF thumbnail
constexpr uint32_t IO_MODE_SCALED = 1u << 8;       // read: 1/2, 1/4 or 1/8 of the image

struct IO_MODE_TRAITS {
  uint32_t traits;
  int32_t scale;  // reads: 1, 2, 4 or 8; 0 for writes
};

// The traits of a mode; {0, 0} for any number that is no mode.
IO_MODE_TRAITS ioModeTraits(int32_t mode);

inline bool modeHas(int32_t mode, uint32_t traits) { return (ioModeTraits(mode).traits & traits) == traits; }

inline bool isReadMode(int32_t mode) { return modeHas(mode, IO_MODE_READ); }
inline bool isWriteMode(int32_t mode) { return modeHas(mode, IO_MODE_WRITE); }
inline bool isFileMode(int32_t mode) { return modeHas(mode, IO_MODE_FILE); }
inline bool isPixelMode(int32_t mode) { return modeHas(mode, IO_MODE_PIXELS); }
inline bool isThumbnailMode(int32_t mode) { return modeHas(mode, IO_MODE_THUMBNAIL); }

// Reads that stop at the first scan header with the image described: the
// parameters and thumbnail reads.
inline bool isParamsRead(int32_t mode) {
  return modeHas(mode, IO_MODE_READ | IO_MODE_PARAMS) || modeHas(mode, IO_MODE_READ | IO_MODE_THUMBNAIL);
}
inline bool isTablesRead(int32_t mode) { return modeHas(mode, IO_MODE_READ | IO_MODE_TABLES); }
// Reads that decode no image data.
inline bool stopsBeforeImage(int32_t mode) { return isParamsRead(mode) || isTablesRead(mode); }
// Reads that decode image data (whole, abbreviated or scaled).
inline bool isImageRead(int32_t mode) { return isReadMode(mode) && !stopsBeforeImage(mode); }
inline bool isAbbreviatedRead(int32_t mode) { return modeHas(mode, IO_MODE_READ | IO_MODE_ABBREVIATED); }
// 1 for full size, else the divisor of a scaled read.
inline int32_t readScale(int32_t mode) {
  const int32_t scale = ioModeTraits(mode).scale;
  return scale > 0 ? scale : 1;
}

inline bool isTablesWrite(int32_t mode) { return modeHas(mode, IO_MODE_WRITE | IO_MODE_TABLES); }
inline bool isAbbreviatedWrite(int32_t mode) { return modeHas(mode, IO_MODE_WRITE | IO_MODE_ABBREVIATED); }
// Writes that code image data (whole or abbreviated).
inline bool isImageWrite(int32_t mode) { return modeHas(mode, IO_MODE_WRITE | IO_MODE_PIXELS); }
