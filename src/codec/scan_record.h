// The scan in progress and the caller's raw planes: records both directions
// build and walk, the decoder from a scan header it read, the encoder from the
// scan it is about to write.
#pragma once

#include <cstdint>

#include "rmx.h"

// Per-scan limits that keep the scan loops' fixed arrays in bounds: T.81 B.2.3
// allows at most 4 components per scan and A.2.3 at most 10 blocks per MCU; the
// MCU buffer has room for 11.
constexpr int32_t kMaxScanComponents = 4;
constexpr int32_t kMaxBlocksPerMcu = 10;

// One component of a scan (T.81 B.2.3).
struct SCAN_COMPONENT {
  int32_t frame_component_index;      // index into the frame's component array
  int32_t h_sampling;                 // copied from that frame component
  int32_t v_sampling;
  HUFFMAN_TABLE_SLOT* dc_table_slot;  // chosen by Td; null in the encoder's records
  HUFFMAN_TABLE_SLOT* ac_table_slot;  // chosen by Ta; null in the encoder's records
  QUANT_TABLE* quant_table;           // the frame component's Tq; null in the encoder's records
};

// One scan in progress. Allocated 16-byte aligned with the resume position and
// predictors zero; kept in `current_scan` while the scan must be resumed by a
// later call.
struct SCAN_RECORD {
  int32_t scan_component_count;  // Ns
  int32_t spectral_start;        // Ss
  int32_t spectral_end;          // Se
  int32_t approx_high;           // Ah
  int32_t approx_low;            // Al
  // Decoder: restart interval in MCUs for this scan, 0 = none. The encoder's
  // records leave it 0: a write's interval is the record's restart_interval.
  int32_t restart_state;
  int32_t next_mcu_column;       // where an interrupted or region-limited scan continues
  int32_t next_mcu_row;
  int32_t dc_predictors[kMaxScanComponents];  // per scan component, 16-bit values
  // Ns entries, 16-byte aligned: the record's own `component_storage` (a
  // decoder's scan), or a block the record owns.
  SCAN_COMPONENT* scan_components;
  // The scan's plan (decoder/scan/scan_plan.h, encoder/scan/scan_plan.h), made
  // when its decoding or coding begins: one heap block released with the record.
  void* plan;
  // Room for the components of a decoder's scan, which a small image's many
  // progressive scans then take without a heap block each.
  alignas(16) SCAN_COMPONENT component_storage[kMaxScanComponents];
};

// The caller's raw planes (RAW_PLANES, declared in rmx.h with their layout):
// one plane per frame component, for the first this many components.
constexpr int32_t kMaxRawPlanes = static_cast<int32_t>(sizeof(RAW_PLANES::planes) / sizeof(int16_t*));

// The scan in progress with its component array and plan (from the aligned heap).
void releaseScanRecord(SCAN_RECORD* scan);
// The scan the record keeps between calls (`current_scan`), if any, released and
// cleared.
void releaseCurrentScan(JPEG_PROPERTIES* properties);
