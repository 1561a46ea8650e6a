/*
 * Looks up what a mode does in a constant table whose row number is the mode number. The header's
 * predicates and readScale go through ioModeTraits, so changing a row changes the answers of all
 * of them together. A row combines a direction, where the data lies and what is transferred, plus
 * the scale divisor.
 */
#include "codec/io_mode.h"

namespace {

constexpr uint32_t R = IO_MODE_READ;
constexpr uint32_t W = IO_MODE_WRITE;
constexpr uint32_t F = IO_MODE_FILE;
constexpr uint32_t P = IO_MODE_PIXELS;

// Indexed by mode: even modes work on a file, odd ones on caller memory.
constexpr IO_MODE_TRAITS kModes[] = {
    {R | F | IO_MODE_PARAMS, 1},                  // RMX_MODE_READ_PARAMS_FILE
    {R | IO_MODE_PARAMS, 1},                      // RMX_MODE_READ_PARAMS_BUFFER
    {R | F | P, 1},                               // RMX_MODE_READ_IMAGE_FILE
    {R | P, 1},                                   // RMX_MODE_READ_IMAGE_BUFFER
    {R | F | IO_MODE_TABLES, 1},                  // RMX_MODE_READ_TABLES_FILE
    {R | IO_MODE_TABLES, 1},                      // RMX_MODE_READ_TABLES_BUFFER
    {R | F | P | IO_MODE_ABBREVIATED, 1},         // RMX_MODE_READ_ABBREVIATED_FILE
    {R | P | IO_MODE_ABBREVIATED, 1},             // RMX_MODE_READ_ABBREVIATED_BUFFER
    {W | F | P, 0},                               // RMX_MODE_WRITE_IMAGE_FILE
    {W | P, 0},                                   // RMX_MODE_WRITE_IMAGE_BUFFER
    {W | F | IO_MODE_TABLES, 0},                  // RMX_MODE_WRITE_TABLES_FILE
    {W | IO_MODE_TABLES, 0},                      // RMX_MODE_WRITE_TABLES_BUFFER
    {W | F | P | IO_MODE_ABBREVIATED, 0},         // RMX_MODE_WRITE_ABBREVIATED_FILE
    {W | P | IO_MODE_ABBREVIATED, 0},             // RMX_MODE_WRITE_ABBREVIATED_BUFFER
    {R | F | P | IO_MODE_SCALED, 2},              // RMX_MODE_READ_HALF_FILE
    {R | P | IO_MODE_SCALED, 2},                  // RMX_MODE_READ_HALF_BUFFER
    {R | F | P | IO_MODE_SCALED, 4},              // RMX_MODE_READ_QUARTER_FILE
    {R | P | IO_MODE_SCALED, 4},                  // RMX_MODE_READ_QUARTER_BUFFER
    {R | F | P | IO_MODE_SCALED, 8},              // RMX_MODE_READ_EIGHTH_FILE
    {R | P | IO_MODE_SCALED, 8},                  // RMX_MODE_READ_EIGHTH_BUFFER
    {R | F | P | IO_MODE_THUMBNAIL, 1},           // RMX_MODE_READ_THUMBNAIL_FILE
    {R | P | IO_MODE_THUMBNAIL, 1},               // RMX_MODE_READ_THUMBNAIL_BUFFER
};
// Checks the number of rows but not their order, so a row must be placed by its mode's value. A
// mode added past the last one needs a new bound here and in ioModeTraits.
static_assert(sizeof(kModes) / sizeof(kModes[0]) == RMX_MODE_READ_THUMBNAIL_BUFFER + 1);

}  // namespace

IO_MODE_TRAITS ioModeTraits(int32_t mode) {
  // The range test must come before the indexing. Zero traits make the header's read and write
  // predicates false, and readScale turns the zero scale into 1.
  if (mode < 0 || mode > RMX_MODE_READ_THUMBNAIL_BUFFER) return {0, 0};
  return kModes[mode];
}
