// Calls run on one record that earlier calls have used must give what the same
// calls give on a fresh record. An operation is one or more calls made
// together (a parameters read and the image read that continues it, a read or
// a write stopped after every MCU and run to its end, a tables read and the
// abbreviated reads that use its tables); its outcome is every status, every
// pixel byte, every JPEG byte and every public field the calls hand back.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "rmx.h"
#include "support/fake_platform.h"

namespace rmxtest {

// One JPEG stream the reads take, in memory and in a file, with the description
// a caller states for it (as a parameters read reports it).
struct READ_SOURCE {
  std::string name;
  std::vector<uint8_t> jpeg;
  int32_t jpeg_channels = 3;
  int32_t jpeg_color = RMX_COLOR_YCBCR;
  std::unique_ptr<TEMP_FILE> file;
};
// Writes each source's file.
std::vector<READ_SOURCE> makeReadSources(std::vector<READ_SOURCE> sources);

// Pixels the writes take.
struct WRITE_IMAGE {
  std::vector<uint8_t> pixels;
  int32_t width;
  int32_t height;
  int32_t channels;
  int32_t color;
};

enum class INTERRUPT {
  None,
  ToTheEnd,              // the request set before every call, the region restated, until a call is not 1
  ToTheEndAsReported,    // the same, the region fields left as each call reported them
  OnceThenParameters,    // stopped after the first MCU; a parameters read follows
};

struct READ_CALL {
  int32_t mode;
  int32_t width;   // the pixel buffer
  int32_t height;  // negative: bottom-up
  int32_t channels;
  int32_t color;
  INTERRUPT interrupt = INTERRUPT::None;
  int32_t source = -1;  // the op's source when negative
  std::array<int32_t, 4> region{};  // left, top, right, bottom; all zero: the whole image
  int32_t smooth_upsampling = 0;
};

struct WRITE_CALL {
  int32_t mode;  // file modes write the op list's target file
  size_t image;
  int32_t jpeg_channels;
  int32_t jpeg_color;
  int32_t jpeg_subsampling;
  int32_t quality = 75;
  int32_t restart_interval = 0;
  int32_t progressive = 0;
  bool interrupt = false;     // stopped after every MCU until a call is not 1
  int32_t buffer_size = 0;    // memory modes; 0: ample room
};

using CALL = std::variant<READ_CALL, WRITE_CALL>;

struct OPERATION {
  std::string name;
  size_t source;        // of the reads that name none
  int32_t last_status;  // of the op's last call on a fresh record
  std::vector<CALL> calls;
};

// Everything the calls use besides the record.
struct WORKBENCH {
  std::vector<READ_SOURCE> sources;
  std::vector<WRITE_IMAGE> images;
  std::unique_ptr<TEMP_FILE> target = std::make_unique<TEMP_FILE>("written");
};

struct OUTCOME {
  std::vector<int32_t> statuses;
  std::vector<std::vector<uint8_t>> outputs;  // per call: pixels read, or JPEG bytes written
  std::vector<std::vector<int32_t>> fields;   // the public fields after each call
  bool operator==(const OUTCOME&) const = default;
};

// Runs `op` on `record`, stating before each call only what a caller states for
// that request: for a read its source, pixels and request fields, and the JPEG
// description (with the fields a read hands back set to a mark) only when the
// read is the op's first call or follows a write; for a write its whole
// description, the fields a read hands on to a write included. Calls after the
// first of an op take what the calls before them handed back, so those
// hand-overs are tested; two records given the same op see the same inputs.
OUTCOME runOperation(CODEC_PROPERTIES& record, const OPERATION& op, const WORKBENCH& bench);

// Text for a failure message: statuses and the first differing call.
std::string describeDifference(const OUTCOME& reused, const OUTCOME& fresh);

}  // namespace rmxtest
