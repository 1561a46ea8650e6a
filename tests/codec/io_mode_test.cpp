#include "codec/io_mode.h"

#include <gtest/gtest.h>

namespace {

// Every mode with what it asks for, written out from the mode list itself.
TEST(IoMode, EveryModeHasItsTraits) {
  struct Case {
    int32_t mode;
    bool read, file, pixels, stops, image_read, abbreviated, tables_write, image_write;
    int32_t scale;
  };
  const Case cases[] = {
      {RMX_MODE_READ_PARAMS_FILE, true, true, false, true, false, false, false, false, 1},
      {RMX_MODE_READ_PARAMS_BUFFER, true, false, false, true, false, false, false, false, 1},
      {RMX_MODE_READ_IMAGE_FILE, true, true, true, false, true, false, false, false, 1},
      {RMX_MODE_READ_IMAGE_BUFFER, true, false, true, false, true, false, false, false, 1},
      {RMX_MODE_READ_TABLES_FILE, true, true, false, true, false, false, false, false, 1},
      {RMX_MODE_READ_TABLES_BUFFER, true, false, false, true, false, false, false, false, 1},
      {RMX_MODE_READ_ABBREVIATED_FILE, true, true, true, false, true, true, false, false, 1},
      {RMX_MODE_READ_ABBREVIATED_BUFFER, true, false, true, false, true, true, false, false, 1},
      {RMX_MODE_WRITE_IMAGE_FILE, false, true, true, false, false, false, false, true, 1},
      {RMX_MODE_WRITE_IMAGE_BUFFER, false, false, true, false, false, false, false, true, 1},
      {RMX_MODE_WRITE_TABLES_FILE, false, true, false, false, false, false, true, false, 1},
      {RMX_MODE_WRITE_TABLES_BUFFER, false, false, false, false, false, false, true, false, 1},
      {RMX_MODE_WRITE_ABBREVIATED_FILE, false, true, true, false, false, true, false, true, 1},
      {RMX_MODE_WRITE_ABBREVIATED_BUFFER, false, false, true, false, false, true, false, true, 1},
      {RMX_MODE_READ_HALF_FILE, true, true, true, false, true, false, false, false, 2},
      {RMX_MODE_READ_HALF_BUFFER, true, false, true, false, true, false, false, false, 2},
      {RMX_MODE_READ_QUARTER_FILE, true, true, true, false, true, false, false, false, 4},
      {RMX_MODE_READ_QUARTER_BUFFER, true, false, true, false, true, false, false, false, 4},
      {RMX_MODE_READ_EIGHTH_FILE, true, true, true, false, true, false, false, false, 8},
      {RMX_MODE_READ_EIGHTH_BUFFER, true, false, true, false, true, false, false, false, 8},
      {RMX_MODE_READ_THUMBNAIL_FILE, true, true, true, true, false, false, false, false, 1},
      {RMX_MODE_READ_THUMBNAIL_BUFFER, true, false, true, true, false, false, false, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    EXPECT_EQ(isReadMode(c.mode), c.read);
    EXPECT_EQ(isWriteMode(c.mode), !c.read);
    EXPECT_EQ(isFileMode(c.mode), c.file);
    EXPECT_EQ(isPixelMode(c.mode), c.pixels);
    EXPECT_EQ(stopsBeforeImage(c.mode), c.stops);
    EXPECT_EQ(isImageRead(c.mode), c.image_read);
    EXPECT_EQ(isAbbreviatedRead(c.mode) || isAbbreviatedWrite(c.mode), c.abbreviated);
    EXPECT_EQ(isTablesWrite(c.mode), c.tables_write);
    EXPECT_EQ(isImageWrite(c.mode), c.image_write);
    EXPECT_EQ(readScale(c.mode), c.scale);
    EXPECT_EQ(isThumbnailMode(c.mode),
              c.mode == RMX_MODE_READ_THUMBNAIL_FILE || c.mode == RMX_MODE_READ_THUMBNAIL_BUFFER);
    EXPECT_EQ(isTablesRead(c.mode), c.mode == RMX_MODE_READ_TABLES_FILE || c.mode == RMX_MODE_READ_TABLES_BUFFER);
  }
  for (const int32_t none : {int32_t{RMX_MODE_NONE}, int32_t{RMX_MODE_READ_THUMBNAIL_BUFFER} + 1, INT32_MIN, INT32_MAX}) {
    SCOPED_TRACE(none);
    EXPECT_FALSE(isReadMode(none));
    EXPECT_FALSE(isWriteMode(none));
    EXPECT_FALSE(isFileMode(none));
    EXPECT_FALSE(isPixelMode(none));
    EXPECT_FALSE(stopsBeforeImage(none));
    EXPECT_EQ(readScale(none), 1);
  }
}

}  // namespace
