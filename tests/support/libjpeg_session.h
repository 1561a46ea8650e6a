// The libjpeg-turbo set-up every oracle test and benchmark repeats: an error
// manager, a compressor writing to memory, a decompressor reading from memory,
// each released on scope exit (Linux oracle tests and benchmarks only;
// header-only so that the unit test executables never link libjpeg).
//
//   libjpeg::COMPRESSOR c(width, height, components, JCS_RGB);  // defaults set
//   jpeg_set_quality(&c.cinfo, 90, TRUE);                       // any tuning
//   std::vector<uint8_t> jpeg = c.compress(pixels);
//
//   libjpeg::DECOMPRESSOR d(jpeg);  // header read
//   jpeg_start_decompress(&d.cinfo); ...
#pragma once

#include <cstdint>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

namespace libjpeg {

class COMPRESSOR {
 public:
  jpeg_compress_struct cinfo;

  // The image size and input layout, then the library's defaults for them.
  COMPRESSOR(int32_t width, int32_t height, int32_t components, J_COLOR_SPACE input) {
    cinfo.err = jpeg_std_error(&err_);
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &out_, &size_);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = components;
    cinfo.in_color_space = input;
    jpeg_set_defaults(&cinfo);
  }
  ~COMPRESSOR() {
    jpeg_destroy_compress(&cinfo);
    std::free(out_);
  }
  COMPRESSOR(const COMPRESSOR&) = delete;
  COMPRESSOR& operator=(const COMPRESSOR&) = delete;

  // Starts the compression (tables written).
  void start() { jpeg_start_compress(&cinfo, TRUE); }
  // Writes rows of packed pixels (input_components bytes each), top-down.
  void writeRows(const uint8_t* pixels) {
    const size_t stride = static_cast<size_t>(cinfo.image_width) * static_cast<size_t>(cinfo.input_components);
    while (cinfo.next_scanline < cinfo.image_height) {
      JSAMPROW row = const_cast<uint8_t*>(pixels) + stride * cinfo.next_scanline;
      jpeg_write_scanlines(&cinfo, &row, 1);
    }
  }
  // Ends the stream and returns it.
  std::vector<uint8_t> finish() {
    jpeg_finish_compress(&cinfo);
    return std::vector<uint8_t>(out_, out_ + size_);
  }
  // The tables alone: an abbreviated stream of the quantisation and Huffman
  // tables the settings give, with no image.
  std::vector<uint8_t> tables() {
    jpeg_write_tables(&cinfo);
    return std::vector<uint8_t>(out_, out_ + size_);
  }
  // start + writeRows + finish.
  std::vector<uint8_t> compress(const std::vector<uint8_t>& pixels) {
    start();
    writeRows(pixels.data());
    return finish();
  }

 private:
  jpeg_error_mgr err_;
  unsigned char* out_ = nullptr;
  unsigned long size_ = 0;
};

class DECOMPRESSOR {
 public:
  jpeg_decompress_struct cinfo;

  // Reads the stream's header; `jpeg` must outlive the decompressor.
  explicit DECOMPRESSOR(const std::vector<uint8_t>& jpeg) {
    cinfo.err = jpeg_std_error(&err_);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&cinfo, TRUE);
  }
  ~DECOMPRESSOR() { jpeg_destroy_decompress(&cinfo); }
  DECOMPRESSOR(const DECOMPRESSOR&) = delete;
  DECOMPRESSOR& operator=(const DECOMPRESSOR&) = delete;

 private:
  jpeg_error_mgr err_;
};

}  // namespace libjpeg
