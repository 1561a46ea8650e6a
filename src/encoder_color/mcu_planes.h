// The per-component sample pointers that the encoder's colour kernels fill.
#pragma once

#include <cstdint>

// 3 or 4 pointers, one per component, each to that component's first 8x8 block
// of signed 16-bit level-shifted samples inside the MCU buffer. A component with
// several blocks has them one after another, 64 samples apart, in raster order
// over the MCU. Built on the stack by a per-MCU input routine just before it
// calls a kernel.
using MCU_WRITE_PLANES = int16_t* const*;
