// Builds JPEG streams segment by segment for tests that need a header the usual
// encoders never write (bad identifiers, odd lengths, unusual factors). Plain
// bytes, no codec library, so the tests run on every build.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace jpegbuild {

struct COMPONENT {
  uint8_t id;
  uint8_t h;
  uint8_t v;
  uint8_t tq;
};
struct JPEG_SCAN_COMPONENT {
  uint8_t id;
  uint8_t td;
  uint8_t ta;
};

class BUILDER {
 public:
  BUILDER& soi();
  BUILDER& eoi();
  BUILDER& bytes(std::initializer_list<uint8_t> list);
  BUILDER& bytes(const std::vector<uint8_t>& list);
  // A marker followed by a segment whose length counts the payload and itself.
  BUILDER& segment(uint8_t marker, const std::vector<uint8_t>& payload);
  // One 8-bit table (all entries `value`, zig-zag order) with identifier `id`.
  BUILDER& dqt(uint8_t id, uint8_t value = 1);
  // The Annex K luminance DC and AC tables as identifiers `id`.
  BUILDER& dhtStandard(uint8_t id = 0);
  BUILDER& dht(uint8_t tcTh, const std::vector<uint8_t>& bits16, const std::vector<uint8_t>& values);
  BUILDER& sof(uint8_t marker, uint8_t precision, uint16_t height, uint16_t width,
               const std::vector<COMPONENT>& components);
  BUILDER& sos(const std::vector<JPEG_SCAN_COMPONENT>& components, uint8_t ss = 0, uint8_t se = 63,
               uint8_t ahAl = 0);
  BUILDER& dri(uint16_t interval);
  // Entropy-coded data that decodes to all-zero blocks with the Annex K luminance
  // tables: `blocks` times DC category 0 (code 00) and EOB (code 1010), padded with ones.
  BUILDER& zeroBlocks(int32_t blocks);
  // Entropy-coded blocks with the Annex K luminance tables whose only coefficient
  // is DC: one DC difference per block (T.81 F.1.2.1), then EOB; padded with ones.
  BUILDER& dcBlocks(const std::vector<int32_t>& differences);
  // Entropy-coded data from a string of '0' and '1' (other characters ignored),
  // byte-stuffed and padded with ones.
  BUILDER& entropyBits(const std::string& bits);
  const std::vector<uint8_t>& data() const { return data_; }

 private:
  std::vector<uint8_t> data_;
};

// A baseline stream of `width` x `height` grey pixels (one component declared
// h x v) whose blocks are all zero, i.e. mid-grey 128 everywhere.
std::vector<uint8_t> greyImage(uint16_t width, uint16_t height, uint8_t h = 1, uint8_t v = 1);

// A baseline stream whose components are flat: with quantiser 1 and the Annex K
// luminance tables for all, every sample of component c is 128 + levels[c]
// (levels within -128..127). One interleaved scan, or one scan per component;
// with a restart interval, RSTn markers after every `restart` MCUs. `extra`
// segments (whole, marker included) go between SOI and the tables.
struct FLAT_IMAGE {
  uint16_t width = 16;
  uint16_t height = 16;
  std::vector<COMPONENT> components = {{1, 1, 1, 0}};
  std::vector<int32_t> levels = {0};
  bool one_scan_per_component = false;
  uint16_t restart = 0;
  std::vector<uint8_t> extra;
};
std::vector<uint8_t> flatImage(const FLAT_IMAGE& image);

}  // namespace jpegbuild
