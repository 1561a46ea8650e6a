// The sampling layouts of the MCUs that the colour kernels of both directions,
// the specialised per-MCU routines and their selection serve: every component
// 1x1 (an 8x8 MCU); luma 2x1 with chroma 1x1 (16x8); luma 2x2 with chroma 1x1
// (16x16). A fourth component samples as the first. One name for the layout
// wherever it is a parameter or a key.
#pragma once

#include <cstdint>

enum class MCU_SAMPLING : int32_t { k444, k422, k420 };

// The MCU's size in samples of the fully sampled components.
constexpr int32_t mcuSamplingWidth(MCU_SAMPLING s) { return s == MCU_SAMPLING::k444 ? 8 : 16; }
constexpr int32_t mcuSamplingHeight(MCU_SAMPLING s) { return s == MCU_SAMPLING::k420 ? 16 : 8; }
// Blocks of a fully sampled component across and down one MCU.
constexpr int32_t mcuSamplingH(MCU_SAMPLING s) { return s == MCU_SAMPLING::k444 ? 1 : 2; }
constexpr int32_t mcuSamplingV(MCU_SAMPLING s) { return s == MCU_SAMPLING::k420 ? 2 : 1; }
