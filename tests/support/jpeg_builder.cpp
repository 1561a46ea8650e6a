/*
 * Assembles JPEG streams as plain bytes, one marker segment or run of entropy-coded data at a
 * time, and builds two kinds of ready-made flat image on top of that. Each builder call appends to
 * the same byte vector and returns the builder, so the order of calls is the order of the stream.
 * Nothing checks that order or the header values, which lets a test write a malformed header on
 * purpose. The image functions keep to a valid order: tables, frame header, scan header, then
 * coded blocks that rely on the luminance tables written earlier.
 */
#include "support/jpeg_builder.h"

#include <algorithm>

#include "primitives/standard_tables.h"

namespace jpegbuild {

BUILDER& BUILDER::soi() { return bytes({0xFF, 0xD8}); }
BUILDER& BUILDER::eoi() { return bytes({0xFF, 0xD9}); }

// Each append reserves its room first: GCC 12 otherwise follows insert's path
// for a vector that already has room into a stream of the few bytes it knows of
// and warns of a write out of bounds that no run can make.
BUILDER& BUILDER::bytes(std::initializer_list<uint8_t> list) {
  data_.reserve(data_.size() + list.size());
  data_.insert(data_.end(), list.begin(), list.end());
  return *this;
}
BUILDER& BUILDER::bytes(const std::vector<uint8_t>& list) {
  data_.insert(data_.end(), list.begin(), list.end());
  return *this;
}

BUILDER& BUILDER::segment(uint8_t marker, const std::vector<uint8_t>& payload) {
  // The length field counts its own two bytes but not the marker: the 65-byte payload of dqt gives
  // 67, written as 0x00 0x43. It has 16 bits, so a payload may hold at most 65533 bytes.
  const size_t length = payload.size() + 2;
  bytes({0xFF, marker, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length & 0xFF)});
  return bytes(payload);
}

BUILDER& BUILDER::dqt(uint8_t id, uint8_t value) {
  // One byte for precision and identifier, then 64 entries. An id below 16 leaves the upper four
  // bits 0, which means 8-bit entries.
  std::vector<uint8_t> payload(65, value);
  payload[0] = id;
  return segment(0xDB, payload);
}

// The counts and values go out as given; their sizes are not compared, so a test can make them
// disagree.
BUILDER& BUILDER::dht(uint8_t tcTh, const std::vector<uint8_t>& bits16, const std::vector<uint8_t>& values) {
  std::vector<uint8_t> payload{tcTh};
  payload.insert(payload.end(), bits16.begin(), bits16.end());
  payload.insert(payload.end(), values.begin(), values.end());
  return segment(0xC4, payload);
}

BUILDER& BUILDER::dhtStandard(uint8_t id) {
  dht(id, std::vector<uint8_t>(kStdDcLuminanceBits, kStdDcLuminanceBits + 16),
      std::vector<uint8_t>(kStdDcLuminanceValues, kStdDcLuminanceValues + 12));
  // The upper four bits of the first byte hold the table class, so 0x10 marks the AC table while
  // the DC table above uses the bare id.
  return dht(static_cast<uint8_t>(0x10 | id), std::vector<uint8_t>(kStdAcLuminanceBits, kStdAcLuminanceBits + 16),
             std::vector<uint8_t>(kStdAcLuminanceValues, kStdAcLuminanceValues + 162));
}

BUILDER& BUILDER::sof(uint8_t marker, uint8_t precision, uint16_t height, uint16_t width,
                      const std::vector<COMPONENT>& components) {
  std::vector<uint8_t> payload{precision, static_cast<uint8_t>(height >> 8), static_cast<uint8_t>(height),
                               static_cast<uint8_t>(width >> 8), static_cast<uint8_t>(width),
                               static_cast<uint8_t>(components.size())};
  for (const COMPONENT& c : components) {
    payload.push_back(c.id);
    payload.push_back(static_cast<uint8_t>((c.h << 4) | c.v));
    payload.push_back(c.tq);
  }
  return segment(marker, payload);
}

BUILDER& BUILDER::sos(const std::vector<JPEG_SCAN_COMPONENT>& components, uint8_t ss, uint8_t se, uint8_t ahAl) {
  std::vector<uint8_t> payload{static_cast<uint8_t>(components.size())};
  for (const JPEG_SCAN_COMPONENT& c : components) {
    payload.push_back(c.id);
    payload.push_back(static_cast<uint8_t>((c.td << 4) | c.ta));
  }
  payload.push_back(ss);
  payload.push_back(se);
  payload.push_back(ahAl);
  return segment(0xDA, payload);
}

BUILDER& BUILDER::dri(uint16_t interval) {
  return segment(0xDD, {static_cast<uint8_t>(interval >> 8), static_cast<uint8_t>(interval)});
}

BUILDER& BUILDER::zeroBlocks(int32_t blocks) { return dcBlocks(std::vector<int32_t>(static_cast<size_t>(blocks), 0)); }

// Every call ends on a byte boundary, so one bit string split over two calls gets padding in the
// middle. For example, "101" becomes 10111111, or 0xBF.
BUILDER& BUILDER::entropyBits(const std::string& bits) {
  uint32_t byte = 0;
  int32_t count = 0;
  // Padded bytes come through here too, so a lone "1", filled up to 0xFF, is also followed by a
  // stuffed zero.
  auto flush = [&]() {
    data_.push_back(static_cast<uint8_t>(byte));
    if (byte == 0xFF) data_.push_back(0x00);
    byte = 0;
    count = 0;
  };
  for (char c : bits) {
    if (c != '0' && c != '1') continue;
    byte = (byte << 1) | (c == '1' ? 1u : 0u);
    if (++count == 8) flush();
  }
  if (count > 0) {
    byte = (byte << (8 - count)) | ((1u << (8 - count)) - 1);
    flush();
  }
  return *this;
}

// Differences are coded exactly as given, with no predictor kept here; the caller works out what
// each block adds to the one before. The table has categories 0 to 11, so a magnitude may not
// exceed 2047. Two zero differences give 00 1010 00 1010 plus four padding ones: 0x28 0xAF.
BUILDER& BUILDER::dcBlocks(const std::vector<int32_t>& differences) {
  // Canonical DC codes of the Annex K luminance table (T.81 C.2): category k has
  // code dcCode[k] of dcLength[k] bits.
  uint32_t dcCode[16] = {};
  int32_t dcLength[16] = {};
  uint32_t code = 0;
  for (int32_t length = 1, index = 0; length <= 16; ++length, code <<= 1) {
    for (int32_t n = 0; n < kStdDcLuminanceBits[length - 1]; ++n, ++index, ++code) {
      dcCode[kStdDcLuminanceValues[index]] = code;
      dcLength[kStdDcLuminanceValues[index]] = length;
    }
  }
  uint64_t accumulator = 0;
  int32_t bitCount = 0;
  auto put = [&](uint32_t bits, int32_t length) {
    // The mask drops the sign bits of a negative value. Bits already written stay in the upper
    // part of the accumulator and do no harm, since only the lowest bitCount bits are still
    // pending.
    accumulator = (accumulator << length) | (bits & ((1u << length) - 1));
    bitCount += length;
    while (bitCount >= 8) {
      const uint8_t byte = static_cast<uint8_t>(accumulator >> (bitCount - 8));
      data_.push_back(byte);
      if (byte == 0xFF) data_.push_back(0x00);
      bitCount -= 8;
    }
  };
  for (const int32_t difference : differences) {
    // The category is the bit length of the magnitude. For -3 it is 2, so code 011 is followed by
    // the low two bits of -4, which are 00.
    const uint32_t magnitude = static_cast<uint32_t>(difference < 0 ? -difference : difference);
    int32_t category = 0;
    while ((magnitude >> category) != 0) ++category;
    put(dcCode[category], dcLength[category]);
    // F.1.2.1: negative differences are sent as difference - 1 in `category` bits.
    if (category != 0) put(static_cast<uint32_t>(difference < 0 ? difference - 1 : difference), category);
    put(0xA, 4);  // EOB
  }
  // Completes the byte so that a marker can follow directly; flatImage depends on this at each
  // restart.
  if (bitCount > 0) put((1u << (8 - bitCount)) - 1, 8 - bitCount);
  return *this;
}

std::vector<uint8_t> greyImage(uint16_t width, uint16_t height, uint8_t h, uint8_t v) {
  // The factors h and v do not enter the count, because a scan of a single component holds one
  // block per MCU whatever they are. A 17 x 9 image needs 3 * 2 = 6 blocks.
  const int32_t blocks = ((width + 7) / 8) * ((height + 7) / 8);
  BUILDER b;
  b.soi().dqt(0).dhtStandard(0).sof(0xC0, 8, height, width, {{1, h, v, 0}}).sos({{1, 0, 0}}).zeroBlocks(blocks).eoi();
  return b.data();
}

}  // namespace jpegbuild

namespace jpegbuild {

std::vector<uint8_t> flatImage(const FLAT_IMAGE& image) {
  int32_t maxH = 1;
  int32_t maxV = 1;
  // With one component the declared factors have no effect on the block layout, so they count as 1
  // throughout, while the frame header still carries the declared values.
  const bool single = image.components.size() == 1;
  for (const COMPONENT& c : image.components) {
    maxH = std::max<int32_t>(maxH, single ? 1 : c.h);
    maxV = std::max<int32_t>(maxV, single ? 1 : c.v);
  }
  BUILDER b;
  b.soi().bytes(image.extra).dqt(0).dhtStandard(0);
  if (image.restart != 0) b.dri(image.restart);
  b.sof(0xC0, 8, image.height, image.width, image.components);

  // One scan over `members` (indices into the components): its MCU grid, and per
  // MCU each member's h x v blocks; a member's first block after the scan start
  // or a restart carries its level, every other block a difference of 0.
  auto scan = [&](const std::vector<size_t>& members) {
    std::vector<JPEG_SCAN_COMPONENT> header;
    for (size_t m : members) header.push_back({image.components[m].id, 0, 0});
    b.sos(header);
    int32_t perRow = 0;
    int32_t rows = 0;
    if (members.size() == 1) {
      const COMPONENT& c = image.components[members[0]];
      // The component's own blocks (T.81 A.1.1, A.2.2).
      const int32_t across = (image.width * (single ? 1 : c.h) + maxH - 1) / maxH;
      const int32_t down = (image.height * (single ? 1 : c.v) + maxV - 1) / maxV;
      perRow = (across + 7) / 8;
      rows = (down + 7) / 8;
    } else {
      perRow = (image.width + 8 * maxH - 1) / (8 * maxH);
      rows = (image.height + 8 * maxV - 1) / (8 * maxV);
    }
    const int32_t total = perRow * rows;
    std::vector<int32_t> differences;
    bool intervalStart = true;
    int32_t restartNumber = 0;
    for (int32_t mcu = 0; mcu < total; ++mcu) {
      for (size_t m : members) {
        const COMPONENT& c = image.components[m];
        const int32_t blocks = members.size() == 1 || single ? 1 : c.h * c.v;
        for (int32_t k = 0; k < blocks; ++k) {
          // The DC coefficient is 8 times the mean sample offset, so with quantiser 1 a level of
          // 10 needs 80. Later blocks send 0 and inherit it through DC prediction. `levels` must
          // have an entry for each component.
          differences.push_back(intervalStart && k == 0 ? 8 * image.levels[m] : 0);
        }
      }
      intervalStart = false;
      // No marker follows the last MCU, even when it completes an interval: 8 MCUs with an
      // interval of 4 get one marker.
      if (image.restart != 0 && (mcu + 1) % image.restart == 0 && mcu + 1 < total) {
        // Each interval is coded on its own, so its padding ends before the marker. Decoders reset
        // the DC prediction there, which is why the next MCU must carry the levels again.
        b.dcBlocks(differences);
        differences.clear();
        b.bytes({0xFF, static_cast<uint8_t>(0xD0 + restartNumber)});
        // Restart markers cycle from 0xD0 to 0xD7, and the count starts afresh in each scan.
        restartNumber = (restartNumber + 1) & 7;
        intervalStart = true;
      }
    }
    // Writes the last interval, or the whole scan when there are no restarts.
    b.dcBlocks(differences);
  };
  if (image.one_scan_per_component) {
    for (size_t m = 0; m < image.components.size(); ++m) scan({m});
  } else {
    std::vector<size_t> all;
    for (size_t m = 0; m < image.components.size(); ++m) all.push_back(m);
    scan(all);
  }
  b.eoi();
  return b.data();
}

}  // namespace jpegbuild
