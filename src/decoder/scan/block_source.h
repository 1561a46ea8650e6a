// The block sources of the MCU walk (mcu_walk.h): one interface, met at compile
// time, so the walk is one template whose per-MCU steps the compiler sees
// through, with no call chosen at run time per block.
//
// A source holds the scan's input and the MCUs' quantised blocks: the
// sequential one (sequential_source.h) decodes each MCU from the bit stream as
// the walk reaches it; the progressive one (progressive_source.h) decodes its
// scan into the whole-image coefficient buffer as far as the walk asks, and
// hands the MCUs over from there. The walk keeps the position, the window, the
// sink and the interrupt stops; it asks the source:
//   decodeThrough(m)   the scan decoded through MCU m (a sequential source's
//                      input stands at m: the MCU is decoded, with the restart
//                      boundary after it); 0 or a status
//   blocksAt(m)        the quantised blocks of MCU m, once decoded through it
//   unitEndsAt(column) whether an interrupted read may stop after the MCU in
//                      that column (a one-component progressive scan is
//                      decoded a row at a time)
//   decodeRun(at, end, run)  the MCUs from `at` on, fewer than `end` (a raster
//                      index), decoded as one run (MCU_RUN); 0 MCUs when the
//                      source takes them one at a time there
//   passTo(at, known, target)  the input moved from *at (`known`: the input
//                      stands there) to MCU `target` with nothing output
//   lastKnownZero()    the last MCU (raster index) of a stretch that the ended
//                      data makes all zero, known without decoding; -1: none
//   passKnownZeros(last)  past that stretch's MCUs up to `last`
//   dataOver()         nothing more is decoded in this call: no MCU is left
//                      that an interrupted read could stop after
//   resumePosition()   where this call's walk of the scan starts (the input
//                      stands there, unless the read's plan reaches a region
//                      through the resume table: read_plan.h)
//   mcusPerRow(), mcuRows()  the grid walked
//   kRunStretch        the MCUs of a run handed to the sink in one call
#pragma once

#include <concepts>
#include <cstdint>

#include "codec/mcu_buffer.h"
#include "codec/mcu_raster.h"

// A run of MCUs decoded together: `count` MCUs from the walk's position on,
// their blocks `stride` blocks apart from `blocks`; the first `shown` of them
// go to the sink (all, unless the restart boundary after the last failed). The
// walk hands it over empty; a source that decodes no run leaves it so.
struct MCU_RUN {
  const COEF_BLOCK* blocks;
  int32_t stride;
  int32_t count;
  int32_t shown;
};

template <typename Source>
concept BlockSource = requires(Source& source, const Source& held, MCU_POSITION* at, const MCU_POSITION& m,
                               int64_t index, MCU_RUN* run) {
  { source.decodeThrough(m) } -> std::same_as<int32_t>;
  { held.blocksAt(m) } -> std::same_as<const COEF_BLOCK*>;
  { held.unitEndsAt(m.column) } -> std::same_as<bool>;
  { source.decodeRun(m, index, run) } -> std::same_as<int32_t>;
  { source.passTo(at, true, m) } -> std::same_as<int32_t>;
  { held.lastKnownZero() } -> std::same_as<int64_t>;
  { source.passKnownZeros(m) } -> std::same_as<int32_t>;
  { held.dataOver() } -> std::same_as<bool>;
  { held.resumePosition() } -> std::same_as<MCU_POSITION>;
  { held.mcusPerRow() } -> std::same_as<int32_t>;
  { held.mcuRows() } -> std::same_as<int32_t>;
  { Source::kRunStretch } -> std::convertible_to<int32_t>;
};
