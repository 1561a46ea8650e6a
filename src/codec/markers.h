// Marker codes (T.81 B.1.1.3, table B.1): the byte after 0xFF that names a
// marker. Readers and writers of both directions use these names, never the
// numbers.
#pragma once

#include <cstdint>

constexpr int32_t kMarkerPrefix = 0xFF;  // every marker starts with it; also a fill byte
constexpr int32_t kStuffedZero = 0x00;   // 0xFF 0x00 in entropy-coded data is a data byte 0xFF

// Start of frame, Huffman coding: baseline, extended sequential, progressive,
// lossless; hierarchical (differential) forms.
constexpr int32_t MARKER_SOF0 = 0xC0;
constexpr int32_t MARKER_SOF1 = 0xC1;
constexpr int32_t MARKER_SOF2 = 0xC2;
constexpr int32_t MARKER_SOF3 = 0xC3;
constexpr int32_t MARKER_DHT = 0xC4;
constexpr int32_t MARKER_SOF5 = 0xC5;
constexpr int32_t MARKER_SOF6 = 0xC6;
constexpr int32_t MARKER_SOF7 = 0xC7;
// Reserved for extensions, then the arithmetic-coded start-of-frame forms.
constexpr int32_t MARKER_JPG = 0xC8;
constexpr int32_t MARKER_SOF9 = 0xC9;
constexpr int32_t MARKER_SOF10 = 0xCA;
constexpr int32_t MARKER_SOF11 = 0xCB;
constexpr int32_t MARKER_DAC = 0xCC;
constexpr int32_t MARKER_SOF13 = 0xCD;
constexpr int32_t MARKER_SOF14 = 0xCE;
constexpr int32_t MARKER_SOF15 = 0xCF;
// Restart markers RST0..RST7 cycle through 0xD0..0xD7.
constexpr int32_t MARKER_RST0 = 0xD0;
constexpr int32_t MARKER_RST7 = 0xD7;
constexpr int32_t kRestartMarkerCycle = 8;
constexpr int32_t MARKER_SOI = 0xD8;
constexpr int32_t MARKER_EOI = 0xD9;
constexpr int32_t MARKER_SOS = 0xDA;
constexpr int32_t MARKER_DQT = 0xDB;
constexpr int32_t MARKER_DNL = 0xDC;
constexpr int32_t MARKER_DRI = 0xDD;
constexpr int32_t MARKER_DHP = 0xDE;
constexpr int32_t MARKER_EXP = 0xDF;
// Application segments APP0..APP15; APP0 carries JFIF, APP14 the Adobe segment.
constexpr int32_t MARKER_APP0 = 0xE0;
constexpr int32_t MARKER_APP14 = 0xEE;
constexpr int32_t MARKER_APP15 = 0xEF;
constexpr int32_t MARKER_COM = 0xFE;

inline bool isRestartMarker(int32_t code) { return code >= MARKER_RST0 && code <= MARKER_RST7; }
// The restart marker that follows restart interval number n (counted from 0).
inline int32_t restartMarker(int64_t n) { return MARKER_RST0 + static_cast<int32_t>(n % kRestartMarkerCycle); }

// A segment's length field counts itself: the smallest length is 2.
constexpr int32_t kSegmentLengthSize = 2;
