// Restart boundaries (T.81 F.2.2.4, E.2.4): one rule for every scan.
//
// After the last MCU of each restart interval (never after the scan's last MCU)
// the DC predictors and the bit state (with a pending end-of-band run) are
// cleared and the marker there is taken: a restart marker RSTn, whatever its
// number, is consumed and decoding goes on; any other marker is left pending
// and ends the scan's entropy-coded data, so the marker loop meets it next. The
// units counted are the scan's MCUs; a one-component scan's MCU is one block of
// its component (T.81 A.2.2).
#pragma once

#include <cstdint>

#include "codec/scan_record.h"
#include "primitives/huffman_decoder_state.h"
#include "rmx.h"

// The decoder's bit state of the stream (the workspace's coder-state buffer).
HUFF_DECODER_STATE* decoderState(BYTE_STREAM* stream);

// What a unit's end met: no boundary, a boundary with its restart marker
// consumed, or a boundary whose marker ended the scan's data.
enum class RESTART_OUTCOME : int32_t { kNone, kRestarted, kDataEnded };

// After unit `index` (counted from 0) of a scan of `total` units: completes a
// marker whose 0xFF ended the input, then at a boundary of `scan`'s restart
// interval applies the rule above (*outcome, when given, says what it met).
// 0 or the stream's status (the input ended while the marker was sought).
int32_t passRestartBoundary(BYTE_STREAM* stream, SCAN_RECORD* scan, int64_t index, int64_t total,
                            RESTART_OUTCOME* outcome = nullptr);

// The same after MCU (column, row) of a grid of mcusPerRow x mcuRows.
int32_t handleRestartBoundary(BYTE_STREAM* stream, SCAN_RECORD* scan, int32_t mcusPerRow,
                              int32_t mcuRows, int32_t column, int32_t row);

// Whether the scan's entropy-coded data has ended for good: a marker other
// than RSTn is pending, which no restart boundary will consume.
bool scanDataOver(const BYTE_STREAM* stream);
