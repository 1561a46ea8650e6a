// How a read goes on from what the record holds, decided once per call.
//
// The read driver makes the plan at its entry (planRead, interface/read_driver.h)
// from the call state the previous call left (interface/call_entry.h) and the
// scan the record keeps. Every other step carries it out and decides none of it
// again: the driver drops what earlier calls left, opens the file and sets up
// the input for a read that starts; the marker loop resets the input, or runs the
// kept scan at once without reading a marker; the MCU walk starts where the input
// stands, or reaches a region's MCUs through the resume table; a progressive
// image the coefficient buffer holds whole is output without decoding.
//
// Scans whose header a call reads itself run from their start (kAfresh).
#pragma once

#include <cstdint>

enum class READ_PLAN_KIND : int32_t {
  // From the first byte of the source, as on a record just initialised.
  kAfresh,
  // An image read of the file a parameters read left at its first scan header:
  // the marker loop reads on from there.
  kAtScan,
  // The rest of a read that returned 1: the kept scan goes on at the MCU after
  // the one reported, the input where the read stopped.
  kContinue,
  // Another region of the image a region read (returned 2) kept the scan of: a
  // sequential scan's MCUs reached through the resume table; a progressive
  // scan the region read left before decoding it, decoded on.
  kRegion,
  // Another region of a progressive image the coefficient buffer holds whole:
  // the buffer output, nothing decoded.
  kOutputOnly,
  // The rest of a read that returned 1 asked for with a changed request (the
  // region fields as handed back, anything else changed): the read ends, -8.
  kRefused,
};

struct READ_PLAN {
  READ_PLAN_KIND kind;
};

// Whether the plan goes on with the scan the record keeps (current_scan).
inline bool continuesKeptScan(const READ_PLAN& plan) {
  return plan.kind == READ_PLAN_KIND::kContinue || plan.kind == READ_PLAN_KIND::kRegion ||
         plan.kind == READ_PLAN_KIND::kOutputOnly;
}
