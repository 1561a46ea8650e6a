// Constant factors shared by the inverse and forward 8x8 DCTs.
//
// Both transforms are separable fixed-point versions of the DCT of T.81 A.3.3.
// The one-dimensional pass along a row uses a full matrix of factors; the pass
// along a column uses the tangent factorisation (multipliers tan(pi/16),
// tan(2pi/16), tan(3pi/16), cos(pi/4)), which leaves each output scaled by
// 1 / cos(s pi/16) for a scale index s that depends on the frequency. The row
// factors carry the matching cos(s pi/16), chosen per row through kDctRowScale,
// so the product is the correctly scaled transform.
#pragma once

#include <cstdint>

// Scale index s of coefficient row r (vertical frequency r).
inline constexpr int kDctRowScale[8] = {4, 1, 2, 3, 4, 3, 2, 1};

// kDctRowFactors[s - 1][n][k] = round(32768 cos(s pi/16) c(k) cos((2n + 1) k pi/16)),
// c(0) = 1/sqrt(2), c(k) = 1 otherwise; n is the sample position, k the frequency.
// W(7 - n, k) = (-1)^k W(n, k) exactly, which the vector passes exploit.
alignas(16) inline constexpr int16_t kDctRowFactors[4][8][8] = {
    {  // s = 1
        {22725, 31521, 29692, 26722, 22725, 17855, 12299, 6270},
        {22725, 26722, 12299, -6270, -22725, -31521, -29692, -17855},
        {22725, 17855, -12299, -31521, -22725, 6270, 29692, 26722},
        {22725, 6270, -29692, -17855, 22725, 26722, -12299, -31521},
        {22725, -6270, -29692, 17855, 22725, -26722, -12299, 31521},
        {22725, -17855, -12299, 31521, -22725, -6270, 29692, -26722},
        {22725, -26722, 12299, 6270, -22725, 31521, -29692, 17855},
        {22725, -31521, 29692, -26722, 22725, -17855, 12299, -6270},
    },
    {  // s = 2
        {21407, 29692, 27969, 25172, 21407, 16819, 11585, 5906},
        {21407, 25172, 11585, -5906, -21407, -29692, -27969, -16819},
        {21407, 16819, -11585, -29692, -21407, 5906, 27969, 25172},
        {21407, 5906, -27969, -16819, 21407, 25172, -11585, -29692},
        {21407, -5906, -27969, 16819, 21407, -25172, -11585, 29692},
        {21407, -16819, -11585, 29692, -21407, -5906, 27969, -25172},
        {21407, -25172, 11585, 5906, -21407, 29692, -27969, 16819},
        {21407, -29692, 27969, -25172, 21407, -16819, 11585, -5906},
    },
    {  // s = 3
        {19266, 26722, 25172, 22654, 19266, 15137, 10426, 5315},
        {19266, 22654, 10426, -5315, -19266, -26722, -25172, -15137},
        {19266, 15137, -10426, -26722, -19266, 5315, 25172, 22654},
        {19266, 5315, -25172, -15137, 19266, 22654, -10426, -26722},
        {19266, -5315, -25172, 15137, 19266, -22654, -10426, 26722},
        {19266, -15137, -10426, 26722, -19266, -5315, 25172, -22654},
        {19266, -22654, 10426, 5315, -19266, 26722, -25172, 15137},
        {19266, -26722, 25172, -22654, 19266, -15137, 10426, -5315},
    },
    {  // s = 4
        {16384, 22725, 21407, 19266, 16384, 12873, 8867, 4520},
        {16384, 19266, 8867, -4520, -16384, -22725, -21407, -12873},
        {16384, 12873, -8867, -22725, -16384, 4520, 21407, 19266},
        {16384, 4520, -21407, -12873, 16384, 19266, -8867, -22725},
        {16384, -4520, -21407, 12873, 16384, -19266, -8867, 22725},
        {16384, -12873, -8867, 22725, -16384, -4520, 21407, -19266},
        {16384, -19266, 8867, 4520, -16384, 22725, -21407, 12873},
        {16384, -22725, 21407, -19266, 16384, -12873, 8867, -4520},
    },
};

// Factors of the reduced inverse transforms: the row factors averaged over the g
// full-size positions that one reduced sample covers,
// kIdctHalfFactors[s - 1][m][k]    (g = 2, m = 0..3) and
// kIdctQuarterFactors[s - 1][m][k] (g = 4, m = 0..1), rounded to the nearest integer.
alignas(16) inline constexpr int16_t kIdctHalfFactors[4][4][8] = {
    {  // s = 1
        {22725, 29121, 20995, 10226, 0, -6833, -8697, -5793},
        {22725, 12063, -20995, -24688, 0, 16496, 8697, -2399},
        {22725, -12063, -20995, 24688, 0, -16496, 8697, 2399},
        {22725, -29121, 20995, -10226, 0, 6833, -8697, 5793},
    },
    {  // s = 2
        {21407, 27432, 19777, 9633, 0, -6436, -8192, -5457},
        {21407, 11363, -19777, -23256, 0, 15539, 8192, -2260},
        {21407, -11363, -19777, 23256, 0, -15539, 8192, 2260},
        {21407, -27432, 19777, -9633, 0, 6436, -8192, 5457},
    },
    {  // s = 3
        {19266, 24688, 17799, 8669, 0, -5793, -7373, -4911},
        {19266, 10226, -17799, -20929, 0, 13985, 7373, -2034},
        {19266, -10226, -17799, 20929, 0, -13985, 7373, 2034},
        {19266, -24688, 17799, -8669, 0, 5793, -7373, 4911},
    },
    {  // s = 4
        {16384, 20995, 15137, 7373, 0, -4926, -6270, -4176},
        {16384, 8697, -15137, -17799, 0, 11893, 6270, -1730},
        {16384, -8697, -15137, 17799, 0, -11893, 6270, 1730},
        {16384, -20995, 15137, -7373, 0, 4926, -6270, 4176},
    },
};
alignas(16) inline constexpr int16_t kIdctQuarterFactors[4][2][8] = {
    {  // s = 1
        {22725, 20592, 0, -7231, 0, 4832, 0, -4096},
        {22725, -20592, 0, 7231, 0, -4832, 0, 4096},
    },
    {  // s = 2
        {21407, 19397, 0, -6811, 0, 4551, 0, -3858},
        {21407, -19397, 0, 6811, 0, -4551, 0, 3858},
    },
    {  // s = 3
        {19266, 17457, 0, -6130, 0, 4096, 0, -3472},
        {19266, -17457, 0, 6130, 0, -4096, 0, 3472},
    },
    {  // s = 4
        {16384, 14846, 0, -5213, 0, 3483, 0, -2953},
        {16384, -14846, 0, 5213, 0, -3483, 0, 2953},
    },
};

// Rounding biases added to each 32-bit row sum of the inverse transforms before
// the shift (11 at full size, 12 for the reduced sizes). Row 0 also carries the
// final rounding of the column pass. Rows a reduced transform does not read hold 0.
inline constexpr int32_t kIdctFullBias[8] = {65536, 2901, 2260, 1704, 1024, 455, 512, 373};
inline constexpr int32_t kIdctHalfBias[8] = {66560, 5802, 4520, 3408, 0, 910, 1024, 746};
inline constexpr int32_t kIdctQuarterBias[8] = {67072, 5802, 0, 3408, 0, 910, 0, 746};

// Column-pass multipliers, applied as floor(x * c / 65536) to a 16-bit x.
inline constexpr int32_t kDctTan1 = 13036;    // 65536 tan(pi/16)
inline constexpr int32_t kDctTan2 = 27146;    // 65536 tan(2pi/16)
inline constexpr int32_t kDctTan3 = 43790;    // 65536 tan(3pi/16), above the 16-bit range
inline constexpr int32_t kDctCos4 = 46341;    // 65536 cos(4pi/16), above the 16-bit range
inline constexpr int32_t kFdctCos4 = 23170;   // 32768 cos(4pi/16), forward transform only

// Forward transform row rounding: sums are shifted right by 20.
inline constexpr int32_t kFdctRowBias = 1 << 19;
