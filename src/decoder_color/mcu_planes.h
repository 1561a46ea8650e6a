// The per-component sample pointers that the colour kernels take.
#pragma once

#include <cstdint>

// 3 or 4 pointers, one per component, each to that component's first 8x8 block
// of signed 16-bit samples (natural order, not level-shifted). A component with
// several blocks has them one after another, 64 samples apart, in raster order
// over the MCU. Built on the stack by a per-MCU routine just before it calls a
// kernel; inside the 32-byte-aligned MCU buffer every plane is 16-byte aligned.
using MCU_PLANES = const int16_t* const*;
