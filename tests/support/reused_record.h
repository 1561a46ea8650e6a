// Reads run on one record that earlier reads have used must give what the same
// reads give on a fresh record. A read operation is one or more rmxRead calls
// made together (a parameters read and the image read that continues it, an
// interrupted read run to its end); its outcome is every status, every pixel
// byte and every public field the calls hand back.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "rmx.h"
#include "support/fake_platform.h"

namespace rmxtest {

// One JPEG stream the reads take, in memory and in a file, with the description
// a caller states for it (as a parameters read reports it).
struct ReadSource {
  std::string name;
  std::vector<uint8_t> jpeg;
  int32_t jpeg_channels = 3;
  int32_t jpeg_color = RMX_COLOR_YCBCR;
  std::unique_ptr<TempFile> file;
};
// Writes each source's file.
std::vector<ReadSource> makeReadSources(std::vector<ReadSource> sources);

enum class Interrupt {
  None,
  ToTheEnd,   // the request set before every call, calls repeated until one is not 1
  OnceThenParameters,  // stopped after the first MCU; a parameters read follows
};

struct ReadCall {
  int32_t mode;
  int32_t width;   // the pixel buffer
  int32_t height;  // negative: bottom-up
  int32_t channels;
  int32_t color;
  Interrupt interrupt = Interrupt::None;
  int32_t source = -1;  // the op's source when negative
};

struct ReadOp {
  std::string name;
  size_t source;
  int32_t last_status;  // of the op's last call on a fresh record
  std::vector<ReadCall> calls;
};

struct ReadOutcome {
  std::vector<int32_t> statuses;
  std::vector<std::vector<uint8_t>> pixels;
  std::vector<std::vector<int32_t>> fields;  // the public fields after each call
  bool operator==(const ReadOutcome&) const = default;
};

// Runs `op` on `record`, setting every public field and the request fields
// first, so that two records given the same op see the same inputs.
ReadOutcome runReadOp(CODEC_PROPERTIES& record, const ReadOp& op,
                      const std::vector<ReadSource>& sources);

// Text for a failure message: statuses and the first differing call.
std::string describeDifference(const ReadOutcome& reused, const ReadOutcome& fresh);

}  // namespace rmxtest
