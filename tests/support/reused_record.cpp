#include "support/reused_record.h"

#include <sstream>

#include "support/rmx_encode.h"
#include "support/sizes.h"

namespace rmxtest {

namespace {

constexpr int32_t kUnsetField = -7;  // what every output field holds before a read
constexpr int32_t kMaxStoppedCalls = 100000;

std::vector<int32_t> publicFields(const CODEC_PROPERTIES& cp) {
  return {cp.jpeg_width,           cp.jpeg_height,           cp.jpeg_channels,
          cp.jpeg_color,           cp.jpeg_subsampling,      cp.jpeg_thumbnail_width,
          cp.jpeg_thumbnail_height, cp.color_conversion,     cp.resampling,
          cp.pixel_channels,       cp.pixel_color,           cp.pixel_subsampling,
          cp.jpeg_buffer_size};
}

// The request fields of the working part a caller may set for either direction,
// at the values of a record just initialised.
void stateWorkingRequest(JPEG_PROPERTIES& jp, bool interrupt) {
  jp.roi_left = jp.roi_top = jp.roi_right = jp.roi_bottom = 0;
  jp.interrupt_after_mcu = interrupt ? 1 : 0;
  jp.smooth_upsampling = 0;
  jp.raw_planes = nullptr;
  jp.jpeg_comment = nullptr;
  jp.jpeg_comment_size = 0;
  jp.use_caller_quant_tables = 0;
  jp.use_caller_huffman_tables = 0;
}

// Those only a write takes (a read reports what its stream says in them): the
// application segment's values; the description sets the restart interval and
// the progressive request.
void stateWriteRequest(JPEG_PROPERTIES& jp) {
  jp.adobe_version = 100;
  jp.adobe_flags0 = jp.adobe_flags1 = 0;
  jp.jfif_version = 0x0101;
  jp.jfif_density_units = 0;
  jp.jfif_x_density = jp.jfif_y_density = 1;
}

void setRegion(JPEG_PROPERTIES& jp, const std::array<int32_t, 4>& region) {
  jp.roi_left = region[0];
  jp.roi_top = region[1];
  jp.roi_right = region[2];
  jp.roi_bottom = region[3];
}

// What a caller states about a JPEG it has not read on the record yet: its
// description (as a parameters read reports it). The fields a read hands back
// are set to a mark, so that what the read writes shows.
void stateDescription(CODEC_PROPERTIES& cp, const READ_SOURCE& source) {
  cp.jpeg_width = cp.jpeg_height = kUnsetField;
  cp.jpeg_channels = source.jpeg_channels;
  cp.jpeg_color = source.jpeg_color;
  cp.jpeg_subsampling = kUnsetField;
  cp.jpeg_thumbnail_width = cp.jpeg_thumbnail_height = kUnsetField;
  cp.color_conversion = 0;
  cp.resampling = 0;
  cp.jpeg_quality = 75;
}

// What a caller states for every read: the source, the pixels and the request
// fields. The description is what the calls before handed back, unless the
// read is the first of its operation or follows a write (`describe`).
void stateRead(CODEC_PROPERTIES& cp, const READ_CALL& call, const READ_SOURCE& source, std::vector<uint8_t>& pixels,
               bool interrupt, bool describe) {
  const int32_t rows = call.height < 0 ? -call.height : call.height;
  pixels.assign(rmxtest::sizeProduct(call.width, rows, call.channels), 0xEE);
  cp.use_jpeg_properties = 0;
  cp.pixel_buffer = pixels.empty() ? nullptr : pixels.data();
  cp.pixel_width = call.width;
  cp.pixel_height = call.height;
  cp.pixel_row_pad = 0;
  cp.pixel_channels = call.channels;
  cp.pixel_color = call.color;
  cp.pixel_subsampling = RMX_SUBSAMPLING_NONE;
  cp.jpeg_file_name = const_cast<char*>(source.file->path());
  cp.jpeg_buffer = const_cast<uint8_t*>(source.jpeg.data());
  cp.jpeg_buffer_size = static_cast<int32_t>(source.jpeg.size());
  if (describe) stateDescription(cp, source);
  JPEG_PROPERTIES& jp = cp.jpeg_properties;
  stateWorkingRequest(jp, interrupt);
  setRegion(jp, call.region);
  jp.smooth_upsampling = call.smooth_upsampling;
}

void runRead(CODEC_PROPERTIES& cp, const READ_CALL& call, const READ_SOURCE& source, bool describe, OUTCOME& outcome) {
  std::vector<uint8_t> pixels;
  stateRead(cp, call, source, pixels, call.interrupt != INTERRUPT::None, describe);
  int32_t status = rmxRead(&cp, call.mode);
  outcome.statuses.push_back(status);
  if (call.interrupt == INTERRUPT::ToTheEnd || call.interrupt == INTERRUPT::ToTheEndAsReported) {
    for (int32_t n = 0; status == RMX_STATUS_INTERRUPT_SUCCESS && n < kMaxStoppedCalls; ++n) {
      JPEG_PROPERTIES& jp = cp.jpeg_properties;
      if (call.interrupt == INTERRUPT::ToTheEnd) setRegion(jp, call.region);
      jp.interrupt_after_mcu = 1;
      status = rmxRead(&cp, call.mode);
    }
    outcome.statuses.push_back(status);
  }
  outcome.outputs.push_back(pixels);
  outcome.fields.push_back(publicFields(cp));
  if (call.interrupt == INTERRUPT::OnceThenParameters) {
    std::vector<uint8_t> none;
    stateRead(cp, {RMX_MODE_READ_PARAMS_BUFFER, 0, 0, call.channels, call.color}, source, none, false, false);
    outcome.statuses.push_back(rmxRead(&cp, RMX_MODE_READ_PARAMS_BUFFER));
    outcome.fields.push_back(publicFields(cp));
  }
}

void runWrite(CODEC_PROPERTIES& cp, const WRITE_CALL& call, const WORKBENCH& bench, OUTCOME& outcome) {
  const WRITE_IMAGE& image = bench.images[call.image];
  WRITE_REQUEST w;
  w.pixels = image.pixels;
  w.pixel_width = image.width;
  w.pixel_height = image.height;
  w.pixel_channels = image.channels;
  w.pixel_color = image.color;
  w.jpeg_channels = call.jpeg_channels;
  w.jpeg_color = call.jpeg_color;
  w.jpeg_subsampling = call.jpeg_subsampling;
  w.quality = call.quality;
  w.restart_interval = call.restart_interval;
  w.progressive_scan_count = call.progressive;
  w.mode = call.mode;
  w.interrupt_every_mcu = call.interrupt;
  w.buffer_size = call.buffer_size;
  w.file = bench.target->path();
  // The public fields the write description leaves alone.
  cp.use_jpeg_properties = 0;
  cp.jpeg_file_name = nullptr;
  cp.jpeg_buffer = nullptr;
  cp.jpeg_buffer_size = kUnsetField;
  cp.jpeg_thumbnail_width = cp.jpeg_thumbnail_height = kUnsetField;
  stateWorkingRequest(cp.jpeg_properties, call.interrupt);
  stateWriteRequest(cp.jpeg_properties);
  WRITE_BUFFERS buffers;
  // Calls until one is not 1; the statuses of the first and the last.
  const WRITE_RESULT result = writeWith(&cp, w, buffers);
  outcome.statuses.push_back(result.calls);
  outcome.statuses.push_back(result.status);
  outcome.outputs.push_back(result.jpeg);
  outcome.fields.push_back(publicFields(cp));
}

}  // namespace

std::vector<READ_SOURCE> makeReadSources(std::vector<READ_SOURCE> sources) {
  for (READ_SOURCE& source : sources) {
    source.file = std::make_unique<TEMP_FILE>("reused");
    source.file->write(source.jpeg.data(), source.jpeg.size());
  }
  return sources;
}

OUTCOME runOperation(CODEC_PROPERTIES& cp, const OPERATION& op, const WORKBENCH& bench) {
  OUTCOME outcome;
  // Whether the next read describes its JPEG: a write states a description
  // of its own, which is not the source's.
  bool describe = true;
  for (const CALL& call : op.calls) {
    if (const auto* read = std::get_if<READ_CALL>(&call)) {
      const size_t source = read->source >= 0 ? static_cast<size_t>(read->source) : op.source;
      runRead(cp, *read, bench.sources[source], describe, outcome);
      describe = false;
    } else {
      runWrite(cp, std::get<WRITE_CALL>(call), bench, outcome);
      describe = true;
    }
  }
  return outcome;
}

std::string describeDifference(const OUTCOME& reused, const OUTCOME& fresh) {
  std::ostringstream text;
  auto statuses = [&](const OUTCOME& o) {
    for (int32_t s : o.statuses) text << ' ' << s;
  };
  text << "statuses reused:";
  statuses(reused);
  text << " fresh:";
  statuses(fresh);
  for (size_t i = 0; i < reused.outputs.size() && i < fresh.outputs.size(); ++i) {
    if (reused.outputs[i] != fresh.outputs[i]) text << "; output of call " << i << " differs";
  }
  for (size_t i = 0; i < reused.fields.size() && i < fresh.fields.size(); ++i) {
    if (reused.fields[i] != fresh.fields[i]) text << "; public fields after call " << i << " differ";
  }
  return text.str();
}

}  // namespace rmxtest
