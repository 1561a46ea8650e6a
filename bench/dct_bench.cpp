// Nanoseconds per 8x8 block for the transforms and the quantisation kernels,
// beside libjpeg-turbo's accurate integer transforms.
//
// libjpeg-turbo exports only the plain C forms of its accurate transforms
// (jpeg_idct_islow, jpeg_fdct_islow); its SIMD forms are internal. Their cost is
// estimated from a whole greyscale decode (entropy decoding, dequantisation,
// SIMD inverse transform, output) less jpeg_read_coefficients on the same stream
// (entropy decoding into the coefficient arrays).
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include <jpeglib.h>
#include <turbojpeg.h>

#include "primitives/fdct.h"
#include "primitives/idct.h"
#include "primitives/quant_tables.h"
#include "primitives/quantise.h"

// Exported by libjpeg but declared only in its internal headers. With SIMD
// support (WITH_SIMD in jconfig.h) DCTELEM is a 16-bit short.
extern "C" {
// Takes its multipliers from compptr->dct_table and its output lookup from
// cinfo->sample_range_limit, so main can call it directly once it has filled in those two fields,
// with no JPEG header read. The 4x4 and 2x2 forms below work the same way.
void jpeg_idct_islow(j_decompress_ptr cinfo, jpeg_component_info* compptr, JCOEFPTR coef_block,
                     JSAMPARRAY output_buf, JDIMENSION output_col);
void jpeg_idct_4x4(j_decompress_ptr cinfo, jpeg_component_info* compptr, JCOEFPTR coef_block,
                   JSAMPARRAY output_buf, JDIMENSION output_col);
void jpeg_idct_2x2(j_decompress_ptr cinfo, jpeg_component_info* compptr, JCOEFPTR coef_block,
                   JSAMPARRAY output_buf, JDIMENSION output_col);
// Transforms 64 values in place, so the input is gone after a call and a repeated run has to copy
// its samples in again.
void jpeg_fdct_islow(short* data);
}

namespace {

using CLOCK = std::chrono::steady_clock;
// Reads and writes of a volatile count as visible effects, so the compiler has to keep each update
// made from a timed run.
volatile int64_t gSink;

// `run` must process `blocks` blocks per call, since the time is divided by blocks times repeats.
// With 65536 blocks and 4 repeats, one trial covers 262144 blocks. Passing 1 for `blocks` gives
// the nanoseconds of a whole call instead.
template <typename F>
double bestNsPerBlock(int blocks, int repeats, F&& run) {
  double best = 1e30;
  for (int trial = 0; trial < 7; ++trial) {
    const auto start = CLOCK::now();
    for (int r = 0; r < repeats; ++r) run();
    const double ns = std::chrono::duration<double, std::nano>(CLOCK::now() - start).count();
    // Wall-clock time also counts interruptions, which can only lengthen a trial, so the fastest
    // of the seven is the closest to the undisturbed cost.
    best = std::min(best, ns / (static_cast<double>(blocks) * repeats));
  }
  return best;
}

constexpr uint8_t kLuminance[64] = {  // T.81 table K.1 in zig-zag order
    16, 11, 12, 14, 12, 10, 16, 14, 13, 14, 18, 17, 16, 19, 24, 40,
    26, 24, 22, 22, 24, 49, 35, 37, 29, 40, 58, 51, 61, 60, 57, 51,
    56, 55, 64, 72, 92, 78, 64, 68, 87, 69, 55, 56, 80, 109, 81, 87,
    95, 98, 103, 104, 103, 62, 77, 113, 121, 112, 100, 120, 92, 101, 103, 99};

// A synthetic photograph-like greyscale image: smooth shading, edges and noise
// of the given amplitude.
std::vector<uint8_t> makeImage(size_t width, size_t height, int noise) {
  // The fixed seed gives the same image on every run, which keeps figures from different runs
  // comparable.
  std::mt19937 rng(42);
  std::vector<uint8_t> image(width * height);
  // The number of distinct noise values: an amplitude of 8 gives 17, so the remainder 0 to 16 less
  // 8 spans -8 to 8.
  const auto spread = static_cast<std::mt19937::result_type>(2 * noise + 1);
  for (size_t y = 0; y < height; ++y)
    for (size_t x = 0; x < width; ++x) {
      // The shading stays within 68 to 188 and the checkerboard moves it by 30 either way. Its
      // cells of 97 by 61 pixels are not multiples of 8, so their edges fall at varying places
      // inside the blocks.
      double v = 128 + 60 * std::sin(static_cast<double>(x) * 0.013) * std::cos(static_cast<double>(y) * 0.021) +
                 ((x / 97 + y / 61) % 2 ? 30 : -30);
      // The remainder is unsigned; without the cast, subtracting a larger noise value would wrap
      // round to a huge number instead of going negative.
      v += static_cast<int>(rng() % spread) - noise;
      image[y * width + x] = static_cast<uint8_t>(std::min(255.0, std::max(0.0, v)));
    }
  return image;
}

// Nanoseconds for the whole image, not per block; main divides by its block count when printing.
struct TIMED {
  double decode = 0, coefficients = 0;
};

TIMED turboDecodeTimes(const std::vector<unsigned char>& jpeg, int width, int height) {
  std::vector<unsigned char> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
  tjhandle tj = tjInitDecompress();
  TIMED t;
  t.decode = bestNsPerBlock(1, 5, [&] {
    tjDecompress2(tj, jpeg.data(), jpeg.size(), pixels.data(), width, 0, height, TJPF_GRAY, TJFLAG_ACCURATEDCT);
  });
  tjDestroy(tj);
  // A decompressor goes through one stream and is then finished, so each repeat starts again from
  // the header. Creating and destroying it therefore counts in this time.
  t.coefficients = bestNsPerBlock(1, 5, [&] {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, jpeg.data(), jpeg.size());
    jpeg_read_header(&cinfo, TRUE);
    // Used in place of jpeg_start_decompress: it decodes the whole stream into coefficient arrays
    // and runs no inverse transform.
    jpeg_read_coefficients(&cinfo);
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
  });
  return t;
}

}  // namespace

int main() {
  constexpr size_t kWidth = 2048, kHeight = 2048;
  constexpr int kBlocks = (kWidth / 8) * (kHeight / 8);
  // The per-block kernels cycle over the first 1024 blocks (256 KiB in and out),
  // as a codec's MCU buffer stays in cache; only the whole decodes stream.
  constexpr int kMask = 1023;
  const std::vector<uint8_t> image = makeImage(kWidth, kHeight, 8);

  // Realistic coefficient blocks: the image through our forward transform and a
  // quality-75 luminance table, then dequantised as a decoder would see them.
  uint8_t tableBytes[64];
  scaleQuantTable(kLuminance, 75, tableBytes);
  QUANT_RECIP_TABLE recip;
  DEQUANT_TABLE dequant;
  buildQuantRecipTable(tableBytes, &recip);
  buildDequantTable(tableBytes, &dequant);

  std::vector<COEF_BLOCK> samples(kBlocks), coefficients(kBlocks), output(kBlocks);
  // Blocks are numbered row by row, 256 to a row: block 257 has bx = 1 and by = 1, so its first
  // pixel is at (8, 8). Subtracting 128 centres the samples on zero, from -128 to 127.
  for (size_t b = 0; b < samples.size(); ++b) {
    const size_t bx = b % (kWidth / 8), by = b / (kWidth / 8);
    for (size_t y = 0; y < 8; ++y)
      for (size_t x = 0; x < 8; ++x)
        samples[b].v[8 * y + x] =
            static_cast<int16_t>(image[(by * 8 + y) * kWidth + bx * 8 + x] - 128);
    // The transform and both quantisation steps work in place, so they get a copy; `samples` stays
    // untouched for the forward-transform and quantise rows.
    coefficients[b] = samples[b];
    fdct8x8(&coefficients[b]);
    quantiseBlock(&coefficients[b], &recip);
    dequantiseBlock(&coefficients[b], &dequant);
  }
  // The same through a smoother image (noise of +-1): sparser blocks.
  std::vector<COEF_BLOCK> smooth(kBlocks);
  {
    const std::vector<uint8_t> quiet = makeImage(kWidth, kHeight, 1);
    for (size_t b = 0; b < smooth.size(); ++b) {
      const size_t bx = b % (kWidth / 8), by = b / (kWidth / 8);
      for (size_t y = 0; y < 8; ++y)
        for (size_t x = 0; x < 8; ++x)
          smooth[b].v[8 * y + x] =
              static_cast<int16_t>(quiet[(by * 8 + y) * kWidth + bx * 8 + x] - 128);
      fdct8x8(&smooth[b]);
      quantiseBlock(&smooth[b], &recip);
      dequantiseBlock(&smooth[b], &dequant);
    }
  }
  // Shows how sparse the blocks behind a timing are, over the same first 1024 that the kernels
  // cycle through. As k rises, the last non-zero coefficient wins: values at 1 and 17 give row 0,
  // then row 2. A block without any AC coefficient keeps -1, counts as DC only and adds 0 to the
  // mean.
  auto describe = [&](const std::vector<COEF_BLOCK>& set) {
    int dc = 0, lastRowSum = 0;
    for (size_t b = 0; b <= kMask; ++b) {
      int last = -1;
      for (int k = 1; k < 64; ++k)
        if (set[b].v[k] != 0) last = k / 8;
      dc += last < 0;
      lastRowSum += std::max(last, 0);
    }
    std::printf("(%2.0f%% DC only, mean last non-zero row %.1f)", 100.0 * dc / (kMask + 1),
                static_cast<double>(lastRowSum) / (kMask + 1));
  };
  std::vector<COEF_BLOCK> dense(kBlocks);
  std::mt19937 rng(1);
  // Values from -512 to 511 are zero about once in 1024, so these blocks offer hardly any zero
  // rows for a transform to skip.
  for (COEF_BLOCK& c : dense)
    for (int16_t& v : c.v) v = static_cast<int16_t>(static_cast<int>(rng() % 1024) - 512);

  auto idctOver = [&](const std::vector<COEF_BLOCK>& in) {
    return bestNsPerBlock(kBlocks, 4, [&] {
      // The mask wraps b to 0 to 1023, so 65536 calls pass over the same 1024 blocks 64 times. It
      // works as a wrap because 1024 is a power of two.
      for (int b = 0; b < kBlocks; ++b) idct8x8Kernel(&in[b & kMask], output[b & kMask].v);
      gSink = gSink + output[kBlocks / 2].v[5];
    });
  };

  std::printf("ours (SSE2), ns per block; kernels cycle over %d blocks\n", kMask + 1);
  std::printf("  idct 8x8, textured image     %6.2f ", idctOver(coefficients));
  describe(coefficients);
  std::printf("\n  idct 8x8, smooth image       %6.2f ", idctOver(smooth));
  describe(smooth);
  std::printf("\n");
  std::printf("  idct 8x8, dense random       %6.2f\n", idctOver(dense));
  std::printf("  idct 8x8 -> 4x4, textured    %6.2f\n", bestNsPerBlock(kBlocks, 4, [&] {
                for (int b = 0; b < kBlocks; ++b) idct8x8To4x4Kernel(&coefficients[b & kMask], output[b & kMask].v);
                gSink = gSink + output[7].v[1];
              }));
  std::printf("  idct 8x8 -> 2x2, textured    %6.2f\n", bestNsPerBlock(kBlocks, 4, [&] {
                for (int b = 0; b < kBlocks; ++b) idct8x8To2x2Kernel(&coefficients[b & kMask], output[b & kMask].v);
                gSink = gSink + output[7].v[1];
              }));
  std::printf("  fdct 8x8, textured samples   %6.2f\n", bestNsPerBlock(kBlocks, 4, [&] {
                for (int b = 0; b < kBlocks; ++b) fdct8x8Kernel(&samples[b & kMask], output[b & kMask].v);
                gSink = gSink + output[7].v[1];
              }));
  std::printf("  quantise                     %6.2f\n", bestNsPerBlock(kBlocks, 4, [&] {
                for (int b = 0; b < kBlocks; ++b) quantiseBlockKernel(&samples[b & kMask], &output[b & kMask], &recip);
                gSink = gSink + output[7].v[1];
              }));
  std::printf("  dequantise (in place)        %6.2f\n", bestNsPerBlock(kBlocks, 4, [&] {
                for (int b = 0; b < kBlocks; ++b) dequantiseBlockKernel(&output[b & kMask], &dequant);
                gSink = gSink + output[7].v[1];
              }));

  // libjpeg-turbo's plain C accurate transforms.
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr err;
  // The error manager has to be in place before jpeg_create_decompress, which already reports its
  // failures through it.
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_decompress(&cinfo);
  static JSAMPLE rangeTable[4096];
  // The entries repeat 0 to 255 rather than clamp, since only the time of the lookup matters here,
  // not the pixels. Starting 1024 entries in leaves room for indices from -1024 to 3071.
  for (int i = 0; i < 4096; ++i) rangeTable[i] = static_cast<JSAMPLE>(i & 255);
  cinfo.sample_range_limit = rangeTable + 1024;
  jpeg_component_info component;
  std::memset(&component, 0, sizeof component);
  static short multipliers[64];
  // The blocks were dequantised when they were built, so multipliers of one leave their values
  // alone while the transform still does its multiplications.
  for (short& m : multipliers) m = 1;
  component.dct_table = multipliers;
  static JSAMPLE pixelRows[8][8];
  JSAMPROW rows[8];
  // libjpeg writes through an array of row pointers. Every block lands on the same 8x8 pixels, and
  // the reduced transforms fill just the top left corner, which is why their runs read pixel
  // [1][1].
  for (int y = 0; y < 8; ++y) rows[y] = pixelRows[y];
  const double turboIdctC = bestNsPerBlock(kBlocks, 4, [&] {
    for (int b = 0; b < kBlocks; ++b) jpeg_idct_islow(&cinfo, &component, coefficients[b & kMask].v, rows, 0);
    gSink = gSink + pixelRows[3][3];
  });
  const double turboIdct4C = bestNsPerBlock(kBlocks, 4, [&] {
    for (int b = 0; b < kBlocks; ++b) jpeg_idct_4x4(&cinfo, &component, coefficients[b & kMask].v, rows, 0);
    gSink = gSink + pixelRows[1][1];
  });
  const double turboIdct2C = bestNsPerBlock(kBlocks, 4, [&] {
    for (int b = 0; b < kBlocks; ++b) jpeg_idct_2x2(&cinfo, &component, coefficients[b & kMask].v, rows, 0);
    gSink = gSink + pixelRows[1][1];
  });
  std::vector<int32_t> fdctScratch(64);  // room for either DCTELEM width
  const double turboFdctC = bestNsPerBlock(kBlocks, 4, [&] {
    for (int b = 0; b < kBlocks; ++b) {
      // 128 bytes are 64 values of 16 bits. The copy sits inside the timed loop because the
      // transform overwrites its input, so its cost is part of the printed figure.
      std::memcpy(fdctScratch.data(), samples[b & kMask].v, 128);
      jpeg_fdct_islow(reinterpret_cast<short*>(fdctScratch.data()));
    }
    gSink = gSink + fdctScratch[3];
  });
  jpeg_destroy_decompress(&cinfo);

  // libjpeg-turbo's SIMD path, estimated from whole decodes of the same image.
  tjhandle tj = tjInitCompress();
  // A null pointer and a size of zero make tjCompress2 allocate the buffer itself; it has to be
  // released with tjFree, after the bytes are copied out.
  unsigned char* jpegBytes = nullptr;
  unsigned long jpegSize = 0;
  tjCompress2(tj, image.data(), kWidth, 0, kHeight, TJPF_GRAY, &jpegBytes, &jpegSize, TJSAMP_GRAY, 75, TJFLAG_ACCURATEDCT);
  tjDestroy(tj);
  const std::vector<unsigned char> jpeg(jpegBytes, jpegBytes + jpegSize);
  tjFree(jpegBytes);
  // The stream holds the same image at the same quality of 75 as the textured blocks above, so the
  // two sets of figures describe similar content.
  const TIMED turbo = turboDecodeTimes(jpeg, kWidth, kHeight);

  std::printf("\nlibjpeg-turbo, ns per block\n");
  std::printf("  jpeg_idct_islow (plain C, image blocks)     %6.2f\n", turboIdctC);
  std::printf("  jpeg_idct_4x4 (plain C, image blocks)       %6.2f\n", turboIdct4C);
  std::printf("  jpeg_idct_2x2 (plain C, image blocks)       %6.2f\n", turboIdct2C);
  std::printf("  jpeg_fdct_islow (plain C, image samples)    %6.2f\n", turboFdctC);
  // These times are for the whole image, hence the division: 13107200 ns over 65536 blocks would
  // print as 200.00.
  std::printf("  greyscale decode, accurate DCT               %6.2f\n", turbo.decode / kBlocks);
  std::printf("  jpeg_read_coefficients, same stream          %6.2f\n", turbo.coefficients / kBlocks);
  std::printf("  difference: SIMD dequant + IDCT + output     %6.2f (estimate)\n",
              (turbo.decode - turbo.coefficients) / kBlocks);
  return 0;
}
