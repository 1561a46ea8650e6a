// The top of the decoder: the decode entry, the marker loop that hands every
// segment to its reader and runs each scan, and the marker search.
#pragma once

#include <cstdint>

#include "decoder/scan/read_plan.h"
#include "rmx.h"

// Carries out the read's plan (read_plan.h): a kept scan goes on at once,
// without reading a marker; else the input is reset and read from where it
// stands. Then reads markers up to EOI, or to the stop point of a parameters or
// tables read, or until a scan returns 1 or 2.
// Returns 0, 1 (interrupted), 2 (region delivered) or a negative status.
int32_t decodeJpeg(JPEG_PROPERTIES* properties, const READ_PLAN& plan);

// What SOI clears: a new image's frame, restart interval, scan layout,
// progressive scans and application segments come from its own stream. Also run
// by a read that starts at the beginning of its input, which may meet the frame
// before any SOI.
void forgetEarlierImage(JPEG_PROPERTIES* properties);
