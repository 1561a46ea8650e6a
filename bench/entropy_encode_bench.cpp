// Entropy-encoding speed on realistic quantised coefficients, side by side with
// libjpeg-turbo coding the same coefficients through jpeg_write_coefficients.
//
// The coefficients come from a synthetic photo-like grey image compressed by
// libjpeg-turbo at a few qualities and read back with jpeg_read_coefficients.
// Figures are megabytes of coded output per second (and megapixels per second).
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include <jpeglib.h>

#include "primitives/huffman_encode.h"
#include "primitives/huffman_encode_progressive.h"
#include "primitives/huffman_statistics.h"
#include "primitives/standard_tables.h"
#include "support/sizes.h"

namespace {

// Builds a grey JPEG in memory, reads its quantised blocks back and has both encoders code those
// same blocks into one shared output buffer. makeJpeg feeds readCoefficients, whose result serves
// ourBaseline and ourProgressive as a flat block list and libjpegWrite as the open decompressor
// with its arrays. main runs each side through secondsPerRun and prints the rates. Each encoder
// starts again at the front of the buffer, so a run overwrites the one before.
struct READ_COEFFICIENTS {
  int wBlocks, hBlocks;
  std::vector<COEF_BLOCK> blocks;
  // The decompressor that read them stays open: libjpeg-turbo writes straight
  // from its coefficient arrays, as a transcoder does.
  jpeg_decompress_struct* source;
  // Allocated on the heap like source, because source->err keeps its address and the struct itself
  // is returned by value.
  jpeg_error_mgr* sourceErr;
  // Owned by the memory manager of source, so valid only until that decompressor is finished,
  // aborted or destroyed.
  jvirt_barray_ptr* arrays;
  // The source manager set by jpeg_mem_src points into these bytes, so they must live as long as
  // source.
  std::vector<uint8_t> jpeg;
};

std::vector<uint8_t> makeJpeg(int w, int h, int quality) {
  std::vector<uint8_t> pixels(rmxtest::sizeProduct(w, h));
  // The fixed seed gives the same pixels on every run, which keeps results comparable.
  std::mt19937 rng(42);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      double v = 128 + 60 * std::sin(x * 0.013) * std::cos(y * 0.021) + 30 * std::sin((x + y) * 0.11);
      // Tiles of 97x61 pixels, one in three along each axis brighter by 40; as neither size is a
      // multiple of 8, most edges cut through the inside of a block.
      if (((x / 97) + (y / 61)) % 3 == 0) v += 40;  // edges
      v += static_cast<double>(rng() % 21) - 10;      // texture
      // The clamp is needed at the top: 128 + 60 + 30 + 40 + 10 can reach 268, which would wrap in
      // a byte.
      pixels[static_cast<size_t>(y * w + x)] = static_cast<uint8_t>(std::max(0.0, std::min(255.0, v)));
    }
  }
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* buf = nullptr;
  unsigned long size = 0;
  // With a null buffer the library allocates one itself; buf and size are final only after
  // jpeg_finish_compress, and the caller frees buf.
  jpeg_mem_dest(&c, &buf, &size);
  c.image_width = static_cast<JDIMENSION>(w);
  c.image_height = static_cast<JDIMENSION>(h);
  c.input_components = 1;
  c.in_color_space = JCS_GRAYSCALE;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, quality, TRUE);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = pixels.data() + rmxtest::sizeProduct(c.next_scanline, w);
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  std::vector<uint8_t> out(buf, buf + size);
  jpeg_destroy_compress(&c);
  std::free(buf);
  return out;
}

READ_COEFFICIENTS readCoefficients(std::vector<uint8_t> jpegBytes) {
  READ_COEFFICIENTS co;
  co.jpeg = std::move(jpegBytes);
  co.source = new jpeg_decompress_struct;
  co.sourceErr = new jpeg_error_mgr;
  jpeg_decompress_struct& d = *co.source;
  d.err = jpeg_std_error(co.sourceErr);
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, co.jpeg.data(), static_cast<unsigned long>(co.jpeg.size()));
  jpeg_read_header(&d, TRUE);
  jvirt_barray_ptr* arrays = jpeg_read_coefficients(&d);
  co.arrays = arrays;
  co.wBlocks = static_cast<int>(d.comp_info[0].width_in_blocks);
  co.hBlocks = static_cast<int>(d.comp_info[0].height_in_blocks);
  for (int y = 0; y < co.hBlocks; ++y) {
    // Virtual arrays are reached through the memory manager, here one block row at a time and
    // read-only (FALSE).
    JBLOCKARRAY row = d.mem->access_virt_barray(reinterpret_cast<j_common_ptr>(&d), arrays[0],
                                                static_cast<JDIMENSION>(y), 1, FALSE);
    for (int x = 0; x < co.wBlocks; ++x) {
      COEF_BLOCK b;
      // 64 coefficients of 2 bytes each.
      std::memcpy(b.v, row[0][x], 128);
      co.blocks.push_back(b);
    }
  }
  return co;
}

// libjpeg-turbo writing the same coefficients (headers included, a few hundred
// bytes) into a buffer large enough from the start.
size_t libjpegWrite(const READ_COEFFICIENTS& co, bool progressive, std::vector<uint8_t>& out) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* buf = out.data();
  unsigned long size = static_cast<unsigned long>(out.size());
  // Given a buffer, the library writes into it and switches to a larger one of its own only when
  // it runs out; the check of buf at the end catches that.
  jpeg_mem_dest(&c, &buf, &size);
  jpeg_copy_critical_parameters(co.source, &c);
  // Must follow jpeg_copy_critical_parameters, which sets the defaults again and would drop the
  // scan script.
  if (progressive) jpeg_simple_progression(&c);
  jpeg_write_coefficients(&c, co.arrays);
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  if (buf != out.data()) std::abort();
  return size;
}

size_t ourBaseline(const READ_COEFFICIENTS& co, std::vector<uint8_t>& out) {
  static HUFF_ENCODE_TABLE dc, ac;
  // The tables are built on the first call only, which secondsPerRun makes untimed as its warm-up.
  static bool built = false;
  if (!built) {
    buildHuffEncodeTable(kStdDcLuminanceBits, kStdDcLuminanceValues, &dc);
    buildHuffEncodeTable(kStdAcLuminanceBits, kStdAcLuminanceValues, &ac);
    built = true;
  }
  HUFF_ENCODER_STATE st{};
  int32_t pos = 0;
  int16_t pred = 0;
  const int32_t room = static_cast<int32_t>(out.size());
  for (const COEF_BLOCK& b : co.blocks) {
    if (encodeBlockBaseline(&b, out.data(), room, &pos, &pred, &dc, &ac, &st, 0) != PRIMITIVE_STATUS_OK) std::abort();
  }
  // A null block with the last argument 1 ends the stream: the bits still held in st are written
  // out and pos becomes the final size.
  encodeBlockBaseline(nullptr, out.data(), room, &pos, nullptr, nullptr, nullptr, &st, 1);
  return static_cast<size_t>(pos);
}

// The same scan script as jpeg_simple_progression for one component, each scan
// counted, given its optimal table and coded.
size_t ourProgressive(const READ_COEFFICIENTS& co, std::vector<uint8_t>& out) {
  struct SCAN {
    int ss, se, ah, al;
  };
  // Each scan's ah equals the al of the scan it refines. An AC coefficient of 5 (binary 101) is
  // sent as 1 at al 2, then its next bit 0 at al 1, then 1 at al 0.
  static const SCAN kScript[] = {{0, 0, 0, 1}, {1, 5, 0, 2}, {6, 63, 0, 2},
                                 {1, 63, 2, 1}, {0, 0, 1, 0}, {1, 63, 1, 0}};
  const int32_t room = static_cast<int32_t>(out.size());
  int32_t pos = 0;
  for (const SCAN& s : kScript) {
    HUFF_ENCODER_STATE st{};
    HUFF_SYMBOL_COUNTS counts{};
    HUFF_ENCODE_TABLE table{};
    int16_t pred = 0;
    // DC refinement sends plain bits without Huffman codes, so it needs neither counts nor a
    // table.
    if (!(s.ss == 0 && s.ah != 0)) {
      for (const COEF_BLOCK& b : co.blocks) {
        if (s.ss == 0) gatherDcStatistics(&b, &counts, &pred, s.al);
        else if (s.ah == 0) gatherAcFirstStatistics(&b, &counts, s.ss, s.se, s.al, &st, 0);
        else gatherAcRefineStatisticsKernel(&b, &counts, s.ss, s.se, s.al, &st);
      }
      // Must come before the table is built, so that symbols still pending in st are counted too;
      // the coding pass then goes on with the same st.
      if (s.ss != 0) flushAcRefineStatistics(&counts, &st);
      uint8_t bits[16], vals[256];
      if (buildOptimalHuffTable(&counts, bits, vals) != PRIMITIVE_STATUS_OK) std::abort();
      if (buildHuffEncodeTable(bits, vals, &table) != PRIMITIVE_STATUS_OK) std::abort();
      // Five of the six scans add this, so 1500 bytes of the returned size are skipped, not
      // written.
      pos += 300;  // room for the DHT segment a real stream carries
    }
    // Counting moved the DC prediction on; coding must start from 0 again to produce the
    // differences that were counted.
    pred = 0;
    for (const COEF_BLOCK& b : co.blocks) {
      PRIMITIVE_STATUS r;
      if (s.ss == 0 && s.ah == 0) r = encodeBlockDcFirst(&b, out.data(), room, &pos, &pred, s.al, &table, &st, 0);
      else if (s.ss == 0) r = encodeBlockDcRefine(&b, out.data(), room, &pos, s.al, &st, 0);
      else if (s.ah == 0) r = encodeBlockAcFirstKernel(&b, out.data(), room, &pos, s.ss, s.se, s.al, &table, &st);
      else r = encodeBlockAcRefineKernel(&b, out.data(), room, &pos, s.ss, s.se, s.al, &table, &st);
      if (r != PRIMITIVE_STATUS_OK) std::abort();
    }
    // The next scan starts with a fresh st, so pending bits must go out here. Both kinds of DC
    // scan end through the same call.
    if (s.ss == 0) encodeBlockDcRefine(nullptr, out.data(), room, &pos, 0, &st, 1);
    else flushAcScan(out.data(), room, &pos, &table, &st);
  }
  return static_cast<size_t>(pos);
}

template <typename F>
double secondsPerRun(F&& f) {
  // The fastest of the runs within about a second: the least disturbed by other work.
  f();  // warm up
  double best = 1e9, total = 0;
  // At least 5 runs, then more until 1 second or 1000 runs: a 0.3 s run is timed 5 times, a 10 ms
  // run about 100 times.
  for (int runs = 0; runs < 5 || (total < 1.0 && runs < 1000); ++runs) {
    const auto start = std::chrono::steady_clock::now();
    f();
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    best = std::min(best, t);
    total += t;
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  // "only-ours-baseline" / "only-ours-progressive": profile one side alone.
  if (argc > 1) {
    const bool progressive = std::strcmp(argv[1], "only-ours-progressive") == 0;
    const READ_COEFFICIENTS co = readCoefficients(makeJpeg(2048, 2048, 75));
    // 300 bytes per block: 256 x 256 blocks give 19,660,800 bytes, which fits the int32_t room of
    // our encoders.
    std::vector<uint8_t> out(rmxtest::sizeProduct(co.wBlocks, co.hBlocks, 300));
    size_t bytes = 0;
    for (int i = 0; i < 200; ++i) bytes += progressive ? ourProgressive(co, out) : ourBaseline(co, out);
    std::printf("%zu\n", bytes);
    return 0;
  }
  std::printf("%-26s %10s %10s %10s %10s %8s\n", "case", "bytes", "ours MB/s", "turbo MB/s",
              "ours Mpx/s", "ratio");
  for (int quality : {50, 75, 90, 98}) {
    const READ_COEFFICIENTS co = readCoefficients(makeJpeg(2048, 2048, quality));
    const double mpx = co.wBlocks * co.hBlocks * 64 / 1e6;
    std::vector<uint8_t> out(rmxtest::sizeProduct(co.wBlocks, co.hBlocks, 300));
    for (bool progressive : {false, true}) {
      size_t bytes = 0;
      const double ours = secondsPerRun([&] {
        bytes = progressive ? ourProgressive(co, out) : ourBaseline(co, out);
      });
      size_t theirBytes = 0;
      const double theirs = secondsPerRun([&] { theirBytes = libjpegWrite(co, progressive, out); });
      char name[64];
      std::snprintf(name, sizeof(name), "%s q%d", progressive ? "progressive" : "baseline", quality);
      // The ratio compares times, not MB/s, since the two outputs differ in size; above 1 ours is
      // faster. The bytes column is our size.
      std::printf("%-26s %10zu %10.1f %10.1f %10.1f %7.2fx\n", name, bytes, static_cast<double>(bytes) / ours / 1e6,
                  static_cast<double>(theirBytes) / theirs / 1e6, mpx / ours, theirs / ours);
    }
  }
  return 0;
}
