// Digest of the encoder's output bytes over every pixel layout it accepts.
//
// Speed work on the encoder must leave its output unchanged. This tool writes
// each photo (small, medium, large PPM masters) in every admitted pixel and
// JPEG layout, at qualities 20, 75, 90, 97 and 100, sequential and progressive,
// plus every layout bottom-up at quality 75, and prints one line per write: its
// name, its size and a 64-bit FNV-1a hash of its bytes; the last line hashes
// all of them. Run it on two builds and diff the outputs.
//
// It uses only the public header, so the same source builds against an older
// library to give the "before" figures:
//   g++ -std=c++20 -O2 -I<old>/include bench/encode_digest.cpp <old>/build/librmx.so
//
// Usage: encode_digest [PHOTO_DIR] [PHOTO...]   (default /tmp/photos, small medium large)
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench_files.h"
#include "rmx.h"

namespace {

uint64_t fnv1a(const uint8_t* bytes, size_t size, uint64_t hash = 14695981039346656037ull) {
  for (size_t i = 0; i < size; ++i) {
    hash ^= bytes[i];
    hash *= 1099511628211ull;
  }
  return hash;
}

// One pixel layout made from the photo's R,G,B bytes, and the JPEG it is written as.
struct LAYOUT {
  const char* name;
  int pixel_color, pixel_channels, pixel_subsampling;
  int jpeg_color, jpeg_channels, jpeg_subsampling;
};

constexpr LAYOUT kLayouts[] = {
    {"bgr>ycc444", RMX_COLOR_BGR, 3, 0, RMX_COLOR_YCBCR, 3, 0},
    {"bgr>ycc420", RMX_COLOR_BGR, 3, 0, RMX_COLOR_YCBCR, 3, 1},
    {"bgr>ycc422", RMX_COLOR_BGR, 3, 0, RMX_COLOR_YCBCR, 3, 2},
    {"rgb>ycc444", RMX_COLOR_RGB, 3, 0, RMX_COLOR_YCBCR, 3, 0},
    {"rgb>ycc420", RMX_COLOR_RGB, 3, 0, RMX_COLOR_YCBCR, 3, 1},
    {"rgb>ycc422", RMX_COLOR_RGB, 3, 0, RMX_COLOR_YCBCR, 3, 2},
    {"rgbx>ycc444", RMX_COLOR_RGB, 4, 0, RMX_COLOR_YCBCR, 3, 0},
    {"rgbx>ycc420", RMX_COLOR_RGB, 4, 0, RMX_COLOR_YCBCR, 3, 1},
    {"rgbx>ycc422", RMX_COLOR_RGB, 4, 0, RMX_COLOR_YCBCR, 3, 2},
    {"bgr>grey", RMX_COLOR_BGR, 3, 0, RMX_COLOR_GRAY, 1, 0},
    {"rgb>grey", RMX_COLOR_RGB, 3, 0, RMX_COLOR_GRAY, 1, 0},
    {"grey>grey", RMX_COLOR_GRAY, 1, 0, RMX_COLOR_GRAY, 1, 0},
    {"grey>ycc444", RMX_COLOR_GRAY, 1, 0, RMX_COLOR_YCBCR, 3, 0},
    {"grey>ycc420", RMX_COLOR_GRAY, 1, 0, RMX_COLOR_YCBCR, 3, 1},
    {"grey>ycc422", RMX_COLOR_GRAY, 1, 0, RMX_COLOR_YCBCR, 3, 2},
    {"rgb>rgb444", RMX_COLOR_RGB, 3, 0, RMX_COLOR_RGB, 3, 0},
    {"rgb>rgb420", RMX_COLOR_RGB, 3, 0, RMX_COLOR_RGB, 3, 1},
    {"rgb>rgb422", RMX_COLOR_RGB, 3, 0, RMX_COLOR_RGB, 3, 2},
    {"bgr>rgb444", RMX_COLOR_BGR, 3, 0, RMX_COLOR_RGB, 3, 0},
    {"bgr>rgb420", RMX_COLOR_BGR, 3, 0, RMX_COLOR_RGB, 3, 1},
    {"ycc>ycc444", RMX_COLOR_YCBCR, 3, 0, RMX_COLOR_YCBCR, 3, 0},
    {"ycc>ycc420", RMX_COLOR_YCBCR, 3, 0, RMX_COLOR_YCBCR, 3, 1},
    {"ycc>ycc422", RMX_COLOR_YCBCR, 3, 0, RMX_COLOR_YCBCR, 3, 2},
    {"ycbycr>ycc422", RMX_COLOR_YCBCR, 3, 2, RMX_COLOR_YCBCR, 3, 2},
    {"cmyk>cmyk444", RMX_COLOR_CMYK, 4, 0, RMX_COLOR_CMYK, 4, 0},
    {"cmyk>cmyk420", RMX_COLOR_CMYK, 4, 0, RMX_COLOR_CMYK, 4, 3},
    {"cmyk>ycck444", RMX_COLOR_CMYK, 4, 0, RMX_COLOR_YCCK, 4, 0},
    {"cmyk>ycck420", RMX_COLOR_CMYK, 4, 0, RMX_COLOR_YCCK, 4, 3},
    {"cmyk>ycck422", RMX_COLOR_CMYK, 4, 0, RMX_COLOR_YCCK, 4, 4},
    {"other3>other3", RMX_COLOR_OTHER, 3, 0, RMX_COLOR_OTHER, 3, 0},
    {"other4>other2", RMX_COLOR_OTHER, 4, 0, RMX_COLOR_OTHER, 2, 0},
};

// The photo's pixels in a layout's byte order, rows top-down without padding.
std::vector<uint8_t> pixelsFor(const LAYOUT& l, const std::vector<uint8_t>& rgb, int width,
                               int height) {
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  std::vector<uint8_t> out;
  if (l.pixel_subsampling == 2) {
    // Packed Y0 Cb Y1 Cr: luma from each pixel's G, Cb from the even pixel's B,
    // Cr from the odd pixel's R.
    out.resize(count * 2);
    const size_t w = static_cast<size_t>(width);
    for (size_t i = 0; i < count; ++i) {
      out[2 * i] = rgb[3 * i + 1];
      out[2 * i + 1] = (i % w) % 2 == 0 ? rgb[3 * i + 2] : rgb[3 * i];
    }
    return out;
  }
  out.resize(count * static_cast<size_t>(l.pixel_channels));
  for (size_t i = 0; i < count; ++i) {
    const uint8_t r = rgb[3 * i], g = rgb[3 * i + 1], b = rgb[3 * i + 2];
    uint8_t* o = &out[i * static_cast<size_t>(l.pixel_channels)];
    switch (l.pixel_channels) {
      case 1: o[0] = static_cast<uint8_t>((r + 2 * g + b + 2) / 4); break;
      case 3:
        if (l.pixel_color == RMX_COLOR_BGR) {
          o[0] = b, o[1] = g, o[2] = r;
        } else {
          o[0] = r, o[1] = g, o[2] = b;
        }
        break;
      default: {
        if (l.pixel_color == RMX_COLOR_CMYK) {
          const uint8_t k = static_cast<uint8_t>(255 - std::max({r, g, b}));
          o[0] = static_cast<uint8_t>(255 - r), o[1] = static_cast<uint8_t>(255 - g);
          o[2] = static_cast<uint8_t>(255 - b), o[3] = k;
        } else {
          o[0] = r, o[1] = g, o[2] = b, o[3] = static_cast<uint8_t>(r ^ b);
        }
        break;
      }
    }
  }
  return out;
}

// Writes one JPEG; returns its status and leaves the bytes in `jpeg`.
int32_t encode(const LAYOUT& l, std::vector<uint8_t>& pixels, int width, int height, bool bottomUp,
               int quality, bool progressive, std::vector<uint8_t>& jpeg) {
  const int unit = l.pixel_subsampling == 2 ? 2 : l.pixel_channels;
  const size_t step = static_cast<size_t>(width) * static_cast<size_t>(unit);
  CODEC_PROPERTIES props;
  std::memset(&props, 0, sizeof(props));
  int32_t status = rmxInit(&props);
  if (status != 0) return status;
  // Bottom-up: the caller's first row in memory is the image's last.
  std::vector<uint8_t> flipped;
  uint8_t* buffer = pixels.data();
  if (bottomUp) {
    flipped.resize(pixels.size());
    for (int y = 0; y < height; ++y) {
      std::memcpy(&flipped[static_cast<size_t>(height - 1 - y) * step],
                  &pixels[static_cast<size_t>(y) * step], step);
    }
    buffer = flipped.data();
  }
  jpeg.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 8 + 65536);
  props.pixel_buffer = buffer;
  props.pixel_width = width;
  props.pixel_height = bottomUp ? -height : height;
  props.pixel_channels = l.pixel_channels;
  props.pixel_color = l.pixel_color;
  props.pixel_subsampling = l.pixel_subsampling;
  props.jpeg_buffer = jpeg.data();
  props.jpeg_buffer_size = static_cast<int32_t>(jpeg.size());
  props.jpeg_width = width;
  props.jpeg_height = height;
  props.jpeg_channels = l.jpeg_channels;
  props.jpeg_color = l.jpeg_color;
  props.jpeg_subsampling = l.jpeg_subsampling;
  props.jpeg_quality = quality;
  props.jpeg_properties.progressive_scan_count = progressive ? 1 : 0;
  status = rmxWrite(&props, RMX_MODE_WRITE_IMAGE_BUFFER);
  jpeg.resize(status == 0 ? static_cast<size_t>(props.jpeg_buffer_size) : 0);
  rmxFree(&props);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string dir = argc > 1 ? argv[1] : "/tmp/photos";
  std::vector<std::string> photos;
  for (int i = 2; i < argc; ++i) photos.emplace_back(argv[i]);
  if (photos.empty()) photos = {"small", "medium", "large"};
  uint64_t all = fnv1a(nullptr, 0);
  int failures = 0;
  std::vector<uint8_t> jpeg;
  for (const std::string& photo : photos) {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    if (!bench::readPpm(dir + "/" + photo + ".ppm", width, height, rgb)) {
      std::printf("%s: missing\n", photo.c_str());
      return 1;
    }
    for (const LAYOUT& l : kLayouts) {
      std::vector<uint8_t> pixels = pixelsFor(l, rgb, width, height);
      for (const bool bottomUp : {false, true}) {
        for (const bool progressive : {false, true}) {
          for (const int quality : {20, 75, 90, 97, 100}) {
            if (bottomUp && quality != 75) continue;
            const int32_t status =
                encode(l, pixels, width, height, bottomUp, quality, progressive, jpeg);
            const uint64_t hash = fnv1a(jpeg.data(), jpeg.size());
            all = fnv1a(reinterpret_cast<const uint8_t*>(&hash), sizeof(hash), all);
            std::printf("%-7s %-14s q%-3d %-4s %-9s status %3d %9zu bytes %016llx\n",
                        photo.c_str(), l.name, quality, progressive ? "prog" : "seq",
                        bottomUp ? "bottom-up" : "top-down", static_cast<int>(status), jpeg.size(),
                        static_cast<unsigned long long>(hash));
            if (status != 0) ++failures;
          }
        }
      }
    }
  }
  std::printf("all %016llx\n", static_cast<unsigned long long>(all));
  return failures == 0 ? 0 : 1;
}
