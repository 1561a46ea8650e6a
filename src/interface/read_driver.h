// What rmxRead does once the call entry checks have passed: validation, the
// tables a mode needs, the file, the copies of the public fields, the byte
// stream, the decode, and the image description handed back.
#pragma once

#include <cstdint>

#include "decoder/scan/read_plan.h"
#include "interface/call_entry.h"
#include "rmx.h"

// How this read goes on from what the record holds (decoder/scan/read_plan.h),
// from the call state and the scan the record keeps: the continuations the
// call state allows (interface/call_entry.h) of a call that kept its scan, else
// afresh. `request` gets its source's print where it may continue a read from
// memory.
READ_PLAN planRead(const CALL_STATE* state, const CODEC_PROPERTIES* properties, CALL_REQUEST* request);

// Returns 0, 1 (interrupted), 2 (region delivered) or the first error.
int32_t runReadDriver(CODEC_PROPERTIES* properties, int32_t mode);

// The subsampling code of a frame's sampling factors (RMX_SUBSAMPLING).
int32_t subsamplingCodeOfFrame(const FRAME_HEADER* frame);
