#include "support/reused_record.h"

#include <sstream>

#include "support/sizes.h"

namespace rmxtest {

namespace {

constexpr int32_t kUnsetField = -7;  // what every output field holds before a call
constexpr int32_t kMaxInterruptedCalls = 100000;

std::vector<int32_t> publicFields(const CODEC_PROPERTIES& cp) {
  return {cp.jpeg_width,           cp.jpeg_height,           cp.jpeg_channels,
          cp.jpeg_color,           cp.jpeg_subsampling,      cp.jpeg_thumbnail_width,
          cp.jpeg_thumbnail_height, cp.color_conversion,     cp.resampling,
          cp.pixel_channels,       cp.pixel_color,           cp.pixel_subsampling};
}

// Every public field and every request field of the working part, as a caller
// who states the whole request before each call would set them.
void stateRequest(CODEC_PROPERTIES& cp, const ReadCall& call, const ReadSource& source,
                  std::vector<uint8_t>& pixels, bool interrupt) {
  const int32_t rows = call.height < 0 ? -call.height : call.height;
  pixels.assign(rmxtest::sizeProduct(call.width, rows, call.channels), 0xEE);
  cp.use_jpeg_properties = 0;
  cp.pixel_buffer = pixels.data();
  cp.pixel_width = call.width;
  cp.pixel_height = call.height;
  cp.pixel_row_pad = 0;
  cp.pixel_channels = call.channels;
  cp.pixel_color = call.color;
  cp.pixel_subsampling = RMX_SUBSAMPLING_NONE;
  cp.jpeg_file_name = const_cast<char*>(source.file->path());
  cp.jpeg_buffer = const_cast<uint8_t*>(source.jpeg.data());
  cp.jpeg_buffer_size = static_cast<int32_t>(source.jpeg.size());
  cp.jpeg_width = cp.jpeg_height = kUnsetField;
  cp.jpeg_channels = source.jpeg_channels;
  cp.jpeg_color = source.jpeg_color;
  cp.jpeg_subsampling = kUnsetField;
  cp.jpeg_thumbnail_width = cp.jpeg_thumbnail_height = kUnsetField;
  cp.color_conversion = 0;
  cp.resampling = 0;
  cp.jpeg_quality = 75;
  JPEG_PROPERTIES& jp = cp.jpeg_properties;
  jp.roi_left = jp.roi_top = jp.roi_right = jp.roi_bottom = 0;
  jp.interrupt_after_mcu = interrupt ? 1 : 0;
  jp.smooth_upsampling = 0;
  jp.raw_planes = nullptr;
  jp.jpeg_comment = nullptr;
  jp.jpeg_comment_size = 0;
}

}  // namespace

std::vector<ReadSource> makeReadSources(std::vector<ReadSource> sources) {
  for (ReadSource& source : sources) {
    source.file = std::make_unique<TempFile>("reused");
    source.file->write(source.jpeg.data(), source.jpeg.size());
  }
  return sources;
}

ReadOutcome runReadOp(CODEC_PROPERTIES& cp, const ReadOp& op, const std::vector<ReadSource>& sources) {
  ReadOutcome outcome;
  for (const ReadCall& call : op.calls) {
    const ReadSource& source = sources[call.source >= 0 ? static_cast<size_t>(call.source) : op.source];
    std::vector<uint8_t> pixels;
    const bool interrupt = call.interrupt != Interrupt::None;
    stateRequest(cp, call, source, pixels, interrupt);
    int32_t status = rmxRead(&cp, call.mode);
    outcome.statuses.push_back(status);
    if (call.interrupt == Interrupt::ToTheEnd) {
      for (int32_t n = 0; status == RMX_STATUS_INTERRUPT_SUCCESS && n < kMaxInterruptedCalls; ++n) {
        JPEG_PROPERTIES& jp = cp.jpeg_properties;
        jp.roi_left = jp.roi_top = jp.roi_right = jp.roi_bottom = 0;
        jp.interrupt_after_mcu = 1;
        status = rmxRead(&cp, call.mode);
      }
      outcome.statuses.push_back(status);
    }
    outcome.pixels.push_back(pixels);
    outcome.fields.push_back(publicFields(cp));
    if (call.interrupt == Interrupt::OnceThenParameters) {
      std::vector<uint8_t> none;
      stateRequest(cp, {RMX_MODE_READ_PARAMS_BUFFER, 0, 0, call.channels, call.color}, source, none, false);
      outcome.statuses.push_back(rmxRead(&cp, RMX_MODE_READ_PARAMS_BUFFER));
      outcome.fields.push_back(publicFields(cp));
    }
  }
  return outcome;
}

std::string describeDifference(const ReadOutcome& reused, const ReadOutcome& fresh) {
  std::ostringstream text;
  auto statuses = [&](const ReadOutcome& o) {
    for (int32_t s : o.statuses) text << ' ' << s;
  };
  text << "statuses reused:";
  statuses(reused);
  text << " fresh:";
  statuses(fresh);
  for (size_t i = 0; i < reused.pixels.size() && i < fresh.pixels.size(); ++i) {
    if (reused.pixels[i] != fresh.pixels[i]) text << "; pixels of call " << i << " differ";
  }
  for (size_t i = 0; i < reused.fields.size() && i < fresh.fields.size(); ++i) {
    if (reused.fields[i] != fresh.fields[i]) text << "; public fields after call " << i << " differ";
  }
  return text.str();
}

}  // namespace rmxtest
