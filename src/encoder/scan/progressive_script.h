// The fixed scan scripts of a progressive write (T.81 G.1.1): which scans, in
// which order, send every coefficient of every component to full precision.
// The script follows from the JPEG component count and colour alone.
#pragma once

#include <cstdint>

#include "codec/scan_record.h"
#include "rmx.h"

// One scan of a script: its components (frame indices, in frame order), the
// spectral band Ss..Se and the successive-approximation bits Ah, Al.
struct SCRIPT_SCAN {
  int8_t component_count;
  int8_t components[kMaxScanComponents];
  int8_t ss;
  int8_t se;
  int8_t ah;
  int8_t al;
};

struct SCRIPT_TABLE {
  const SCRIPT_SCAN* scans;
  int32_t scan_count;  // 0: no script for this component count and colour
};

// (1, grey) 6 scans; (2, other) 5; (3, RGB or other) 8; (3, YCbCr) 10;
// (4, CMYK or other) 10; (4, YCCK) 11; any other pair has none. Reads nothing
// but its two arguments, so a count past 4 is refused before any array is touched.
SCRIPT_TABLE progressiveScriptFor(int32_t componentCount, int32_t jpegColor);

// The scans of a script as scan records, each with room for four components
// and the first component_count of them filled from the frame: one heap block
// of records and one of component entries (both 16-byte aligned, zeroed).
struct PROGRESSIVE_SCAN_SCRIPT {
  SCAN_RECORD* scans;
  SCAN_COMPONENT* components;
  int32_t scan_count;
};

// 0, or -5 when the heap refuses (nothing left allocated).
int32_t buildProgressiveScript(const SCRIPT_TABLE& table, const FRAME_HEADER& frame,
                               PROGRESSIVE_SCAN_SCRIPT* script);
// Releases the component entries, then the records; safe on an empty script.
void releaseProgressiveScript(PROGRESSIVE_SCAN_SCRIPT* script);
