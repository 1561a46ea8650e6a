// The whole-image coefficient buffer of progressive decoding (T.81 G.1): the
// quantised coefficients of every block, filled scan by scan and output once the
// image is complete. The layout and its accessors are the codec layer's
// (codec/coefficient_buffer.h); this adds the decoder's start of an image.
//
// Values stay quantised; dequantisation happens at output. Every block an
// image uses reads as zero until a scan codes it, but the blocks are not
// cleared in one pass when the image's first progressive scan begins: the
// interleaved DC first scan, which writes every block of its components anyway,
// clears them as it goes with streaming stores (a separate pass would move the
// whole buffer through memory once more); a component first met by any other
// scan is cleared at that scan's header, and one never met before output is
// cleared then.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/coefficient_buffer.h"
#include "codec/record_blocks.h"
#include "codec/scan_record.h"
#include "rmx.h"

// Makes `properties->coefficient_buffer` ready for the frame just read: the
// layout recorded, every coefficient uncoded, every component's blocks to be
// cleared. Reuses the buffer when it is large enough, else replaces it. 0, -5
// when the size passes the cap or the heap refuses, -29 for a frame the buffer
// cannot serve (more than 4 components or 10 blocks per MCU).
int32_t prepareCoefficientBuffer(JPEG_PROPERTIES* properties);

// How far a component's blocks are cleared for the current image.
constexpr int8_t kBlocksStale = 0;     // hold whatever an earlier image left
constexpr int8_t kBlocksClearing = 1;  // cleared by the running DC first scan, MCUs [0, cleared_mcus)
constexpr int8_t kBlocksClear = 2;     // cleared, or coded by the image's scans

// At a progressive scan header, once the scan is accepted: a clearing that an
// earlier scan left unfinished is completed; each of the scan's components not
// cleared yet is left to this scan when `clears_as_it_goes` (an interleaved DC
// first scan), else cleared now.
void claimScanComponents(IMAGE_COEF_BUFFER* buffer, const SCAN_RECORD* scan, bool clears_as_it_goes);

// Before blocks are output: every component's blocks cleared (those of a DC
// first scan still running, from the MCU it has reached, only when
// `including_clearing`).
void clearStaleBlocks(IMAGE_COEF_BUFFER* buffer, bool including_clearing);
