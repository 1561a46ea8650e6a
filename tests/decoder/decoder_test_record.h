// A working record for unit tests of the decoder's output side: zeroed
// JPEG_PROPERTIES with a coder workspace, a frame, an aligned MCU buffer and a
// caller pixel buffer, without going through rmxInit.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "codec/frame_grid.h"
#include "codec/mcu_buffer.h"
#include "codec/scan_record.h"
#include "decoder/generic_output.h"
#include "decoder/mcu_sink.h"
#include "decoder/upsampled_output.h"
#include "decoder/ycc_in_place.h"
#include "support/sizes.h"

// A YCbCr image with luma sampled h x v and chroma 1x1, or (h 0) a grey image,
// read into `channels`-byte pixels of colour `color`.
struct YCC_OR_GREY_LAYOUT {
  const char* name;
  int32_t h, v;
  int32_t channels;
  int32_t color;
};

// Deterministic samples over -reach..reach; the default -300..300 goes beyond
// the byte range on both sides, so the filters' and the conversions' clamps
// are all reached.
inline void fillSamples(COEF_BLOCK* blocks, int32_t count, uint32_t seed, uint32_t reach = 300) {
  for (int32_t b = 0; b < count; ++b) {
    for (int32_t i = 0; i < 64; ++i) {
      seed = seed * 1103515245u + 12345u;
      blocks[b].v[i] = static_cast<int16_t>(static_cast<int32_t>((seed >> 8) % (2 * reach + 1)) -
                                            static_cast<int32_t>(reach));
    }
  }
}

struct TEST_RECORD {
  std::unique_ptr<JPEG_PROPERTIES> props{new JPEG_PROPERTIES()};
  CODER_WORKSPACE workspace{};
  FRAME_COMPONENT components[8]{};
  SCAN_COMPONENT scanComponents[4]{};
  SCAN_RECORD scan{};
  std::vector<uint8_t> pixels;

  TEST_RECORD() {
    JPEG_PROPERTIES& p = *props;
    p.stream.workspace = &workspace;
    p.frame.components = components;
    uintptr_t area = reinterpret_cast<uintptr_t>(p.mcu_block_area);
    p.mcu_blocks = reinterpret_cast<int16_t*>((area + 31) & ~uintptr_t{31});
    p.jpeg_color = RMX_COLOR_YCBCR;
    p.pixel_color = RMX_COLOR_BGR;
    p.pixel_channels = 3;
    scan.scan_components = scanComponents;
    p.current_scan = &scan;
  }

  // Frame of `n` components with the given factors (h0, v0, h1, v1, ...).
  void setFrame(int32_t width, int32_t height, std::initializer_list<int32_t> factors) {
    JPEG_PROPERTIES& p = *props;
    const int32_t n = static_cast<int32_t>(factors.size() / 2);
    p.frame.component_count = n;
    p.frame.frame_width = width;
    p.frame.frame_height = height;
    p.jpeg_width = width;
    p.jpeg_height = height;
    p.jpeg_channels = n;
    auto it = factors.begin();
    for (int32_t i = 0; i < n; ++i) {
      components[i].component_id = i + 1;
      components[i].h_sampling = *it++;
      components[i].v_sampling = *it++;
    }
    // An interleaved scan over every component.
    scan.scan_component_count = n < 4 ? n : 4;
    for (int32_t i = 0; i < scan.scan_component_count; ++i) {
      scanComponents[i].frame_component_index = i;
      scanComponents[i].h_sampling = components[i].h_sampling;
      scanComponents[i].v_sampling = components[i].v_sampling;
    }
  }

  // A frame of `layout` (width x height) read into its pixels.
  void setLayout(int32_t width, int32_t height, const YCC_OR_GREY_LAYOUT& layout) {
    if (layout.h == 0) {
      setFrame(width, height, {1, 1});
      props->jpeg_color = RMX_COLOR_GRAY;
    } else {
      setFrame(width, height, {layout.h, layout.v, 1, 1, 1, 1});
    }
    props->pixel_color = layout.color;
    props->pixel_channels = layout.channels;
  }

  // Caller pixels of width x |height| with `channels` bytes each, filled with
  // `fill`; a negative height makes the buffer bottom-up as rmxRead sets it up.
  void setPixels(int32_t width, int32_t height, int32_t channels, uint8_t fill = 0xAA,
                 int32_t pad = 0) {
    JPEG_PROPERTIES& p = *props;
    const int32_t rows = height < 0 ? -height : height;
    const int32_t step = width * channels + pad;
    pixels.assign(rmxtest::sizeProduct(step, rows), fill);
    p.pixel_width = width;
    p.pixel_height = height;
    p.pixel_channels = channels;
    p.pixel_row_pad = pad;
    p.pixel_line_step = height < 0 ? -step : step;
    p.pixel_buffer = pixels.data() + (height < 0 ? rmxtest::sizeProduct(step, rows - 1) : 0);
  }

  // The blocks of the frame's interleaved MCUs for a sink: each component's
  // blocks in frame order, dequantised with `dequants` (one per block).
  MCU_BLOCK_LAYOUT blockLayout(const DEQUANT_TABLE* const* dequants) const {
    const FRAME_HEADER& f = props->frame;
    MCU_BLOCK_LAYOUT layout{};
    int32_t maxH = 1;
    int32_t maxV = 1;
    for (int32_t k = 0; k < f.component_count; ++k) {
      const int32_t h = f.component_count == 1 ? 1 : f.components[k].h_sampling;
      const int32_t v = f.component_count == 1 ? 1 : f.components[k].v_sampling;
      maxH = h > maxH ? h : maxH;
      maxV = v > maxV ? v : maxV;
      for (int32_t vy = 0; vy < v; ++vy) {
        for (int32_t hx = 0; hx < h; ++hx) {
          const int32_t b = layout.blocks++;
          layout.component[b] = k;
          layout.one_block[b] = h * v == 1;
          layout.dequant[b] = dequants[b];
          layout.place[b] = {k, hx, vy, h, v, h};  // blocks per plane row: times the MCUs per row
        }
      }
    }
    layout.frame_order = true;
    layout.one_block_larger = oneBlockComponentsLarger(f);
    layout.mcus_per_row = (f.frame_width + 8 * maxH - 1) / (8 * maxH);
    layout.mcu_rows = (f.frame_height + 8 * maxV - 1) / (8 * maxV);
    for (int32_t b = 0; b < layout.blocks; ++b) layout.place[b].plane_blocks_per_row *= layout.mcus_per_row;
    return layout;
  }

  COEF_BLOCK* blocks() { return mcuBuffer(props.get()); }
  JPEG_PROPERTIES* operator->() { return props.get(); }
  JPEG_PROPERTIES* get() { return props.get(); }
};

// The generic full-size output that the specialised routines stand in for:
// the plain store of 1x1 components into their channels (writeMcuGeneric),
// else the upsampled stores (packed Y Cb Y Cr pairs included), followed, for
// MCUs of every component, by the in-place conversion where YCbCr or YCCK
// becomes R,G,B, B,G,R or C,M,Y,K pixels (the one-component scans of a
// multi-scan image are converted once the image is whole). A test compares a
// routine the output table chose with it, so a row that gave a key another
// layout's routine shows in the bytes.
inline int32_t writeMcuReference(JPEG_PROPERTIES* p, int32_t column, int32_t row) {
  const int32_t pc = p->pixel_color;
  const bool progressive = p->progressive_scan_count != 0;
  const bool wholeMcus = progressive || p->non_interleaved_scan == 0;
  const bool converted = wholeMcus && p->color_conversion != 0 &&
                         (pc == RMX_COLOR_RGB || pc == RMX_COLOR_BGR || pc == RMX_COLOR_CMYK);
  if (wholeMcus && !converted && classifySampling(p->frame).all_one) {
    return writeMcuGeneric(p, column, row);
  }
  UPSAMPLE_REQUEST request = progressive ? frameUpsampleRequest(p, 8, false) : scanUpsampleRequest(p, 8, false);
  writeUpsampledMcu(p, request, column, row);
  return converted ? convertMcuYccToRgbInPlace(p, &p->stream, column, row) : MCU_ROUTINE_DONE;
}

// Blocks of the frame's MCUs (a one-component frame's MCU is one block).
inline int32_t frameBlocksPerMcu(const FRAME_HEADER& f) {
  int32_t blocks = 0;
  for (int32_t k = 0; k < f.component_count; ++k) blocks += frameComponentH(f, k) * frameComponentV(f, k);
  return blocks;
}

// Quantised blocks whose samples, with unit dequantisation, stay within
// -100..100 (so converted bytes never reach the clamps): a DC level and three
// low-frequency terms from `seed`.
inline void fillInRangeQuantised(COEF_BLOCK* blocks, int32_t count, uint32_t seed) {
  for (int32_t b = 0; b < count; ++b) {
    for (int16_t& v : blocks[b].v) v = 0;
    for (const int32_t at : {0, 1, 8, 9}) {
      seed = seed * 1103515245u + 12345u;
      const uint32_t reach = at == 0 ? 600u : 30u;
      blocks[b].v[at] =
          static_cast<int16_t>(static_cast<int32_t>((seed >> 8) % (2 * reach + 1)) - static_cast<int32_t>(reach));
    }
  }
}

// The pixels `routine` writes over every MCU of the record's frame (the grid
// selectMcuOutputRoutine set up), each MCU's blocks samples within -100..100
// from a seed of its own, into the record's pixels filled with 0xAA first.
inline std::vector<uint8_t> routinePixels(TEST_RECORD& r, MCU_ROUTINE routine) {
  for (uint8_t& b : r.pixels) b = 0xAA;
  const int32_t blocks = frameBlocksPerMcu(r->frame);
  uint32_t seed = 1;
  for (int32_t row = 0; row < r->mcu_rows; ++row) {
    for (int32_t column = 0; column < r->mcus_per_row; ++column) {
      fillSamples(r.blocks(), blocks, seed++, 100);
      routine(r.get(), column, row);
    }
  }
  return r.pixels;
}

// The largest difference between two pixel buffers of one size (256 when the
// sizes differ).
inline int32_t largestDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a.size() != b.size()) return 256;
  int32_t largest = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    const int32_t d = a[i] > b[i] ? a[i] - b[i] : b[i] - a[i];
    if (d > largest) largest = d;
  }
  return largest;
}
