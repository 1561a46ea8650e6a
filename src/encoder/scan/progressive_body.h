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

#include "encoder/mcu_input_area.h"
#include "rmx.h"

// Every MCU's blocks come from the pixels through `input` (null for raw planes).
// 0 when the body and EOI were written (a file target flushed), else the first
// failure: -8 no script for the component count and JPEG colour (nothing
// written), no input routine for the pixels, or a raw sample outside 0..255;
// -5 a coefficient buffer past its cap, or the heap refused; -24 a value no
// symbol can code; -28, -23 from the stream; a segment writer's own status.
// The bytes written before a failure stay, counted; the script is released on
// every path, the coefficient buffer stays on the record for the next image.
int32_t writeProgressiveBody(JPEG_PROPERTIES* properties, MCU_INPUT_ROUTINE input);

// Whether the fixed scan scripts have one for the frame's component count and
// JPEG colour (the body refuses anything else with -8).
bool progressiveScriptExists(const JPEG_PROPERTIES* properties);
