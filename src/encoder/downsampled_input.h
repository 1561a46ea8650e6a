// Encoder input for frames whose components are sampled below the largest
// factors, without a colour kernel.
//
// Chroma (and any component sampled below the maximum) is the mean of its box
// of max_h / h x max_v / v pixels, rounded half up. The MCU is 8 x max_h_sampling
// by 8 x max_v_sampling pixels; factors are 1 or 2, so it is 8 or 16 each way.
// Each component's h x v blocks follow one another in raster order over the MCU.
#pragma once

#include <cstdint>

#include "rmx.h"

// MCU_INPUT_ROUTINEs (properties, MCU column, MCU row, destination) -> 0.
//
// Pixel bytes into components as readMcuGeneric takes them, each component
// box-averaged to its own sampling.
int32_t readMcuGenericResampled(JPEG_PROPERTIES* properties, int32_t mcuColumn, int32_t mcuRow, int16_t* mcu);
// 4-byte pixels into Y, Cb, Cr: luma per pixel, chroma from the box-averaged
// colour. The fourth byte is never read. R,G,B,x pixels are taken as they are,
// any other colour as the complement of R,G,B.
int32_t readMcuFourByteToYcc(JPEG_PROPERTIES* properties, int32_t mcuColumn, int32_t mcuRow, int16_t* mcu);
