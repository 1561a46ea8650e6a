// What rmxRead and rmxWrite both do on entry and on return: the checks made
// before anything else, the copy of the public fields into the working record,
// and the record's call state, which says what the previous call left that
// this call may continue.
//
// The call state says what a call may continue; the read driver's planRead
// (read_driver.h) turns it, with the scan the record keeps, into the one plan
// of a read (decoder/scan/read_plan.h). A call continues only what it matches:
//
//   state left            left by                          continued by
//   SOURCE_AT_SCAN        a parameters or thumbnail read   an image read of the same file
//                         of a file, stopped at the first
//                         scan header
//   READ_STOPPED          a read that returned 1           the same read again: same mode, source
//                                                          and pixels, roi_* as the call left them
//                                                          or as the stopped read asked (an image
//                                                          read with roi_* as the call left them
//                                                          but anything else changed is refused)
//   REGION                a region read that returned 2    a region read of the same source in the
//                                                          same mode (any region, any pixels)
//   WRITE_STOPPED         a write that returned 1          the same write again (an unchanged
//                                                          description; a changed one is refused)
//
// and two sets of tables that outlive single calls: those of a tables read,
// which every later read keeps until a write or another tables read, and the
// quantisers a write header built, which abbreviated writes use until a read.
// Anything else drops what the record holds (a file left open is closed) and
// runs as on a record just initialised.
//
// A memory source is the same when its address, its size and its print (of
// its headers and a sample of its coded data, source_print.h) are: another
// image put into the same buffer is another source.
#pragma once

#include <cstdint>

#include "codec/decode_facts.h"
#include "rmx.h"

enum CALL_DIRECTION : int32_t {
  CALL_DIRECTION_READ = 0,
  CALL_DIRECTION_WRITE = 1,
};

enum CALL_STATE_KIND : int32_t {
  CALL_STATE_NONE = 0,
  CALL_STATE_SOURCE_AT_SCAN = 1,
  CALL_STATE_READ_STOPPED = 2,
  CALL_STATE_REGION = 3,
  CALL_STATE_WRITE_STOPPED = 4,
};

// Tables kept across calls (bits of CALL_STATE::tables).
constexpr uint32_t CALL_TABLES_FROM_READ = 1u;   // a tables read's, for the reads that follow
constexpr uint32_t CALL_TABLES_FROM_WRITE = 2u;  // quantisers of a write header, for abbreviated writes

// What one call asks for, as far as a continuation must ask for the same: the
// mode, the JPEG source or target, the pixels and the JPEG description. The
// file name is compared by its text, kept in CALL_STATE.
struct CALL_REQUEST {
  int32_t mode;
  const uint8_t* jpeg_buffer;  // memory modes
  int32_t jpeg_buffer_size;    // memory reads (a write reports its count here)
  const uint8_t* pixel_buffer;
  int32_t pixel_width;
  int32_t pixel_height;
  int32_t pixel_row_pad;
  int32_t pixel_channels;
  int32_t pixel_color;
  int32_t pixel_subsampling;
  int32_t jpeg_width;  // writes
  int32_t jpeg_height;
  int32_t jpeg_channels;
  int32_t jpeg_color;
  int32_t jpeg_subsampling;
  int32_t color_conversion;
  int32_t jpeg_quality;
  int32_t restart_interval;  // writes
  int32_t progressive;       // writes: a progressive stream asked for
  int32_t smooth_upsampling;
  const RAW_PLANES* raw_planes;
  int32_t region[4];  // reads: roi_left, roi_top, roi_right, roi_bottom as asked
  // Reads from memory: the print of the source's bytes (source_print.h), 0
  // until worked out (workOutSourcePrint).
  uint64_t source_print;
  bool operator==(const CALL_REQUEST&) const = default;
};

struct CALL_STATE {
  int32_t kind;     // CALL_STATE_KIND
  uint32_t tables;  // CALL_TABLES_* bits
  // The call that left `kind`: its request, and for a file its name's text
  // (a heap copy, owned here).
  CALL_REQUEST request;
  char* file_name;
  // READ_STOPPED: roi_* as the stopped call handed them back.
  int32_t reported[4];
  // The inner pixel_buffer as the call found it; every return puts it back, so
  // the move to the last row of a bottom-up buffer is made once per call.
  uint8_t* pixel_origin;
};

// The heap block rmxInit hangs on the stream: the coder workspace the decoder
// and the encoder use with the decoder's own facts (codec/decode_facts.h), then
// the call state only the entry steps see.
struct RECORD_WORKSPACE {
  CODER_BLOCK coder;
  CALL_STATE call;
};

CALL_STATE* callState(JPEG_PROPERTIES* properties);
// Releases what the call state owns and clears it (rmxInit, rmxFree).
void clearCallState(CALL_STATE* state);

// -8 for a null record, a record without its workspace (never initialised, or
// released by rmxFree), or a mode of the other direction (a write mode handed to
// rmxRead, a read mode to rmxWrite); else 0. Modes outside 0..21 are left to
// validation, which refuses them after storing the mode.
int32_t checkCallEntry(const CODEC_PROPERTIES* properties, int32_t mode, CALL_DIRECTION direction);

// With `use_jpeg_properties` the caller fills the inner fields and nothing is
// validated; still, the pixel routines of both directions address rows through
// the inner buffer, line step and width, so these must keep every row inside
// the buffer: a buffer, a step whose sign follows the height (a bottom-up
// buffer walks upward), and rows at least as long as the pixels they carry.
bool innerPixelsUsable(const CODEC_PROPERTIES* properties, bool writing);

// Copies the caller's public fields into the working record: the pixel buffer
// and its layout, the JPEG file name or buffer, the JPEG colour and the
// conversion wishes; a write also the JPEG size, component count and
// subsampling, which a read takes from the frame instead. The thumbnail size is
// never copied.
void copyPublicFieldsIn(const CODEC_PROPERTIES* properties, JPEG_PROPERTIES* working, CALL_DIRECTION direction);

// The request of this call as a continuation compares it: the public fields,
// or the inner ones for a caller-maintained record.
CALL_REQUEST describeRequest(const CODEC_PROPERTIES* properties, int32_t mode);
// Works out the print of a memory read's source, once: a request that may
// continue a kept call, or that is kept, carries it. Nothing for other requests.
void workOutSourcePrint(CALL_REQUEST* request);
// Whether the file or buffer of `request` (and the public file name) is the
// one the state's call used; a buffer a read used must also hold the same bytes
// (by the prints, so `request` has its print worked out).
bool sameJpeg(const CALL_STATE* state, const CODEC_PROPERTIES* properties, const CALL_REQUEST& request);
// Keeps the request (and a copy of the file name, or the print of a memory
// source read) as the call that leaves `kind`: 0, or -5 when the name cannot be
// copied (the state is then NONE).
int32_t keepCall(CALL_STATE* state, int32_t kind, const CODEC_PROPERTIES* properties, const CALL_REQUEST& request);
// Forgets the call kept (its kind and name); the tables bits stay.
void forgetCall(CALL_STATE* state);

// The move of a bottom-up buffer to its last row in memory, undone on return.
void movePixelOriginToFirstRow(CODEC_PROPERTIES* properties, CALL_STATE* state);
void restorePixelOrigin(JPEG_PROPERTIES* properties, CALL_STATE* state);

// A call stopped after an MCU: the walk left the MCU's column and row in
// roi_right and roi_bottom; the caller is handed its right and bottom edges in
// pixels, clamped to the image.
void reportStoppedMcuInPixels(JPEG_PROPERTIES* properties);
