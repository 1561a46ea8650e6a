// A working record for unit tests of the encoder's input side: the record as
// the write sets it up before the first MCU (through the write's own frame
// set-up: factors of a subsampling code, the conversion and resampling flags,
// MCU grid), and a caller pixel buffer with guard bytes around it and in every
// row's pad.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "decoder/decoder_test_record.h"
#include "encoder/write_frame.h"
#include "support/sizes.h"

struct INPUT_TEST_RECORD : TEST_RECORD {
  std::vector<uint8_t> buffer;  // guard, rows (each with its pad), guard
  static constexpr size_t kGuard = 64;

  // The write's description: pixel and JPEG colours and sizes, and the frame,
  // flags and MCU grid the write sets up from them for subsampling code `code`.
  void describeWrite(int32_t pixelColor, int32_t channels, int32_t jpegColor, int32_t n,
                     int32_t code, int32_t jpegWidth, int32_t jpegHeight) {
    JPEG_PROPERTIES& p = *props;
    p.pixel_color = pixelColor;
    p.pixel_channels = channels;
    p.jpeg_color = jpegColor;
    p.jpeg_channels = n;
    p.jpeg_subsampling = code;
    p.jpeg_width = jpegWidth;
    p.jpeg_height = jpegHeight;
    setUpWriteFrame(&p, n, jpegWidth, jpegHeight, code);
    p.current_scan = nullptr;
  }

  // Stores `image` (top-down, width x rows pixels of `channels` bytes) as the
  // caller's buffer: bottom-up when `bottomUp`, each row followed by `pad`
  // bytes; guards and pads hold random bytes, so a routine that reads one
  // takes a value the image does not have there. Points the record at it as
  // the write does (first image row, signed line step, cursor at the start).
  void storePixels(const std::vector<uint8_t>& image, int32_t width, int32_t rows,
                   int32_t channels, int32_t pad, bool bottomUp, std::mt19937& random) {
    JPEG_PROPERTIES& p = *props;
    const size_t rowBytes = rmxtest::sizeProduct(width, channels);
    const size_t step = rowBytes + static_cast<size_t>(pad);
    const size_t count = static_cast<size_t>(rows);
    buffer.resize(2 * kGuard + step * count);
    for (uint8_t& b : buffer) b = static_cast<uint8_t>(random());
    for (size_t y = 0; y < count; ++y) {
      const size_t memoryRow = bottomUp ? count - 1 - y : y;
      std::copy_n(image.data() + rowBytes * y, rowBytes, buffer.data() + kGuard + step * memoryRow);
    }
    p.pixel_width = width;
    p.pixel_height = bottomUp ? -rows : rows;
    p.pixel_row_pad = pad;
    const int32_t lineStep = static_cast<int32_t>(step);
    p.pixel_line_step = bottomUp ? -lineStep : lineStep;
    p.pixel_buffer = buffer.data() + kGuard + (bottomUp ? step * (count - 1) : 0);
    p.stream.pixel_cursor = p.pixel_buffer;
  }
};
