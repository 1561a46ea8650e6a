// The progressive body of a write: everything after the header. The whole image
// is transformed and quantised once into the coefficient buffer; then, for every
// scan of the fixed script (encoder/scan/progressive_script.h), a dry run counts its
// symbols, its optimal tables go out in DHT segments of their own, then its
// scan header and the coded scan (T.81 G.1, K.2); EOI ends the stream.
//
// Segments: SOF2, then per scan [DHT...], SOS, scan data; EOI. No DRI: the
// scans carry no restart markers, so a restart interval is not announced.
// A progressive write runs to the end in one call.
#pragma once

#include <cstdint>

#include "rmx.h"

// 0 when the body and EOI were written (a file target flushed), else the first
// failure: -8 no script for the component count and JPEG colour (nothing
// written), no input routine for the pixels, or a raw sample outside 0..255;
// -5 a coefficient buffer past its cap, or the heap refused; -24 a value no
// symbol can code; -28, -23 from the stream; a segment writer's own status.
// The bytes written before a failure stay, counted; the script is released on
// every path, the coefficient buffer stays on the record for the next image.
int32_t writeProgressiveBody(JPEG_PROPERTIES* properties);

// Whether the fixed scan scripts have one for the frame's component count and
// JPEG colour (the body refuses anything else with -8).
bool progressiveScriptExists(const JPEG_PROPERTIES* properties);

// Fills the coefficient buffer (laid out for the frame) with the quantised
// blocks of every MCU, from the pixels through the installed input routine or
// from raw planes, and `dcValues` (one per block of the buffer) with their
// coefficient 0. 0, or -8 (no routine for pixel input; a raw sample outside
// 0..255; a component without its plane); -24 a component without quantiser.
int32_t computeAllCoefficients(JPEG_PROPERTIES* properties, int16_t* dcValues);
