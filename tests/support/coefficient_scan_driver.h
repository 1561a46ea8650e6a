// A plain scan driver for tests and benchmarks: decodes every scan of a JPEG
// stream into whole-image coefficient planes with the block decoders, without the
// codec around them. No libjpeg dependency; header-only.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "primitives/huffman_block_decoder.h"
#include "primitives/huffman_decode_table.h"
#include "primitives/huffman_progressive_decoder.h"
#include "support/jpeg_scan_walker.h"
#include "support/sizes.h"

namespace scandriver {

struct PLANE {
  int32_t w_blocks = 0, h_blocks = 0;     // the component's own blocks
  int32_t stride = 0, rows = 0;           // padded to whole MCUs
  std::vector<COEF_BLOCK> blocks;
  COEF_BLOCK* at(int32_t bx, int32_t by) {
    return &blocks[rmxtest::sizeProduct(by, stride) + static_cast<size_t>(bx)];
  }
};

// Decodes every scan of `jpeg` into whole-image coefficient planes, the way the
// scan decoders drive the block decoders: cursor and bytes left in, bytes
// consumed out, a reset of bit state and predictors at every restart marker.
// Returns the number of blocks whose decoder reported anything but 0, or -1
// when the stream or a table cannot be read.
inline int32_t decodeImage(const std::vector<uint8_t>& jpeg, const jpegwalk::STREAM& stream,
                           std::vector<PLANE>& planes) {
  if (!stream.ok) return -1;
  const jpegwalk::FRAME& frame = stream.frame;
  const int32_t mcus_x = (frame.width + 8 * frame.hmax - 1) / (8 * frame.hmax);
  const int32_t mcus_y = (frame.height + 8 * frame.vmax - 1) / (8 * frame.vmax);
  // Planes are reused when the caller passes them again. Sequential blocks are
  // written whole; progressive scans only add to them, so those start from zero.
  const bool progressive = frame.sof == 0xC2;
  planes.resize(frame.components.size());
  for (size_t c = 0; c < frame.components.size(); ++c) {
    const jpegwalk::JPEG_FRAME_COMPONENT& fc = frame.components[c];
    PLANE& p = planes[c];
    const int32_t samples_x = (frame.width * fc.h + frame.hmax - 1) / frame.hmax;
    const int32_t samples_y = (frame.height * fc.v + frame.vmax - 1) / frame.vmax;
    p.w_blocks = (samples_x + 7) / 8;
    p.h_blocks = (samples_y + 7) / 8;
    p.stride = mcus_x * fc.h;
    p.rows = mcus_y * fc.v;
    const size_t count = rmxtest::sizeProduct(p.stride, p.rows);
    if (p.blocks.size() != count) {
      p.blocks.assign(count, COEF_BLOCK{});
    } else if (progressive) {
      std::memset(p.blocks.data(), 0, count * sizeof(COEF_BLOCK));
    }
  }

  int32_t failures = 0;
  for (const jpegwalk::SCAN& scan : stream.scans) {
    HUFF_DECODE_TABLE dc[4], ac[4];
    for (int t = 0; t < 4; ++t) {
      if (scan.dc[t].defined && buildHuffDecodeTable(scan.dc[t].bits, scan.dc[t].huffval, &dc[t]) != PRIMITIVE_STATUS_OK) return -1;
      if (scan.ac[t].defined && buildHuffDecodeTable(scan.ac[t].bits, scan.ac[t].huffval, &ac[t]) != PRIMITIVE_STATUS_OK) return -1;
    }
    HUFF_DECODER_STATE state{};
    size_t pos = scan.data_offset;
    int32_t marker = 0;
    int16_t predictors[4] = {};

    auto decodeBlock = [&](COEF_BLOCK* block, size_t member) {
      const uint8_t* cursor = jpeg.data() + pos;
      const int32_t left = static_cast<int32_t>(jpeg.size() - pos);
      int32_t consumed = 0;
      PRIMITIVE_STATUS status;
      const HUFF_DECODE_TABLE* dct = &dc[scan.dc_table[member] & 3];
      const HUFF_DECODE_TABLE* act = &ac[scan.ac_table[member] & 3];
      if (!progressive) {
        status = decodeBlockBaseline(cursor, left, &consumed, block, &predictors[member], &marker,
                                     dct, act, &state);
      } else if (scan.ss == 0) {
        status = scan.ah == 0 ? decodeBlockDcFirst(cursor, left, &consumed, block,
                                                   &predictors[member], &marker, scan.al, dct, &state)
                              : decodeBlockDcRefine(cursor, left, &consumed, block, &marker, scan.al,
                                                    &state);
      } else {
        status = scan.ah == 0 ? decodeBlockAcFirst(cursor, left, &consumed, block, &marker, scan.ss,
                                                   scan.se, scan.al, act, &state)
                              : decodeBlockAcRefine(cursor, left, &consumed, block, &marker, scan.ss,
                                                    scan.se, scan.al, act, &state);
      }
      pos += static_cast<size_t>(consumed);
      if (status != PRIMITIVE_STATUS_OK) ++failures;
    };
    auto restart = [&]() {
      resetHuffDecoderState(&state);
      for (int16_t& p : predictors) p = 0;
      if (marker != 0) {
        marker = 0;
        return;
      }
      while (pos + 1 < jpeg.size() &&
             !(jpeg[pos] == 0xFF && jpeg[pos + 1] != 0x00 && jpeg[pos + 1] != 0xFF)) {
        ++pos;
      }
      pos += 2;
    };

    int32_t mcu = 0;
    auto beginMcu = [&]() {
      if (scan.restart_interval != 0 && mcu != 0 && mcu % scan.restart_interval == 0) restart();
      ++mcu;
    };
    if (scan.components.size() == 1) {
      PLANE& p = planes[scan.components[0]];
      for (int32_t by = 0; by < p.h_blocks; ++by) {
        for (int32_t bx = 0; bx < p.w_blocks; ++bx) {
          beginMcu();
          decodeBlock(p.at(bx, by), 0);
        }
      }
    } else {
      for (int32_t my = 0; my < mcus_y; ++my) {
        for (int32_t mx = 0; mx < mcus_x; ++mx) {
          beginMcu();
          for (size_t m = 0; m < scan.components.size(); ++m) {
            const jpegwalk::JPEG_FRAME_COMPONENT& fc = frame.components[scan.components[m]];
            PLANE& p = planes[scan.components[m]];
            for (int32_t v = 0; v < fc.v; ++v) {
              for (int32_t h = 0; h < fc.h; ++h) decodeBlock(p.at(mx * fc.h + h, my * fc.v + v), m);
            }
          }
        }
      }
    }
  }
  return failures;
}

inline int32_t decodeImage(const std::vector<uint8_t>& jpeg, std::vector<PLANE>& planes) {
  return decodeImage(jpeg, jpegwalk::walkJpeg(jpeg.data(), jpeg.size()), planes);
}

}  // namespace scandriver
