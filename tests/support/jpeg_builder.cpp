#include "support/jpeg_builder.h"

#include "primitives/standard_tables.h"

namespace jpegbuild {

Builder& Builder::soi() { return bytes({0xFF, 0xD8}); }
Builder& Builder::eoi() { return bytes({0xFF, 0xD9}); }

Builder& Builder::bytes(std::initializer_list<uint8_t> list) {
  data_.insert(data_.end(), list.begin(), list.end());
  return *this;
}
Builder& Builder::bytes(const std::vector<uint8_t>& list) {
  data_.insert(data_.end(), list.begin(), list.end());
  return *this;
}

Builder& Builder::segment(uint8_t marker, const std::vector<uint8_t>& payload) {
  const size_t length = payload.size() + 2;
  bytes({0xFF, marker, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length & 0xFF)});
  return bytes(payload);
}

Builder& Builder::dqt(uint8_t id, uint8_t value) {
  std::vector<uint8_t> payload(65, value);
  payload[0] = id;
  return segment(0xDB, payload);
}

Builder& Builder::dht(uint8_t tcTh, const std::vector<uint8_t>& bits16, const std::vector<uint8_t>& values) {
  std::vector<uint8_t> payload{tcTh};
  payload.insert(payload.end(), bits16.begin(), bits16.end());
  payload.insert(payload.end(), values.begin(), values.end());
  return segment(0xC4, payload);
}

Builder& Builder::dhtStandard(uint8_t id) {
  dht(id, std::vector<uint8_t>(kStdDcLuminanceBits, kStdDcLuminanceBits + 16),
      std::vector<uint8_t>(kStdDcLuminanceValues, kStdDcLuminanceValues + 12));
  return dht(static_cast<uint8_t>(0x10 | id), std::vector<uint8_t>(kStdAcLuminanceBits, kStdAcLuminanceBits + 16),
             std::vector<uint8_t>(kStdAcLuminanceValues, kStdAcLuminanceValues + 162));
}

Builder& Builder::sof(uint8_t marker, uint8_t precision, uint16_t height, uint16_t width,
                      const std::vector<Component>& components) {
  std::vector<uint8_t> payload{precision, static_cast<uint8_t>(height >> 8), static_cast<uint8_t>(height),
                               static_cast<uint8_t>(width >> 8), static_cast<uint8_t>(width),
                               static_cast<uint8_t>(components.size())};
  for (const Component& c : components) {
    payload.push_back(c.id);
    payload.push_back(static_cast<uint8_t>((c.h << 4) | c.v));
    payload.push_back(c.tq);
  }
  return segment(marker, payload);
}

Builder& Builder::sos(const std::vector<ScanComponent>& components, uint8_t ss, uint8_t se, uint8_t ahAl) {
  std::vector<uint8_t> payload{static_cast<uint8_t>(components.size())};
  for (const ScanComponent& c : components) {
    payload.push_back(c.id);
    payload.push_back(static_cast<uint8_t>((c.td << 4) | c.ta));
  }
  payload.push_back(ss);
  payload.push_back(se);
  payload.push_back(ahAl);
  return segment(0xDA, payload);
}

Builder& Builder::dri(uint16_t interval) {
  return segment(0xDD, {static_cast<uint8_t>(interval >> 8), static_cast<uint8_t>(interval)});
}

Builder& Builder::entropyBits(const std::string& bits) {
  uint32_t byte = 0;
  int32_t count = 0;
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

Builder& Builder::zeroBlocks(int32_t blocks) {
  // Each block: DC size category 0 is code "00", EOB is code "1010": 6 bits.
  uint32_t accumulator = 0;
  int32_t bitCount = 0;
  auto put = [&](uint32_t code, int32_t length) {
    accumulator = (accumulator << length) | code;
    bitCount += length;
    while (bitCount >= 8) {
      const uint8_t byte = static_cast<uint8_t>(accumulator >> (bitCount - 8));
      data_.push_back(byte);
      if (byte == 0xFF) data_.push_back(0x00);
      bitCount -= 8;
    }
  };
  for (int32_t i = 0; i < blocks; ++i) {
    put(0x0, 2);
    put(0xA, 4);
  }
  if (bitCount > 0) put((1u << (8 - bitCount)) - 1, 8 - bitCount);
  return *this;
}

std::vector<uint8_t> greyImage(uint16_t width, uint16_t height, uint8_t h, uint8_t v) {
  const int32_t blocks = ((width + 7) / 8) * ((height + 7) / 8);
  Builder b;
  b.soi().dqt(0).dhtStandard(0).sof(0xC0, 8, height, width, {{1, h, v, 0}}).sos({{1, 0, 0}}).zeroBlocks(blocks).eoi();
  return b.data();
}

}  // namespace jpegbuild
