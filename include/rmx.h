/*
 * rmx: a JPEG codec behind six C functions.
 *
 * The caller allocates one CODEC_PROPERTIES record per image stream and passes it
 * to every call: rmxInit first, then any number of rmxRead / rmxWrite, rmxFree last.
 * The record's layout is part of this interface (callers fill its fields directly),
 * so every field below has a fixed width and the record is identical on Linux
 * x86-64 and Windows x64. The sizes and offsets are pinned at the end of this file.
 */
#ifndef RMX_H
#define RMX_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#  if defined(RMX_BUILDING_LIBRARY)
#    define RMX_API __declspec(dllexport)
#  else
#    define RMX_API __declspec(dllimport)
#  endif
#else
#  define RMX_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---------------------------------------------------------------- enumerations */

/* Result of every export and internal routine: 0 success, 1 and 2 resumable
 * successes, negative values errors. rmxErrorStr gives each value's text. */
typedef enum RMX_STATUS {
  RMX_STATUS_ROI_SUCCESS = 2,
  RMX_STATUS_INTERRUPT_SUCCESS = 1,
  RMX_STATUS_SUCCESS = 0,
  RMX_STATUS_EXCEPTION_DETECTED = -1,
  RMX_STATUS_INVALID_ENCODER = -2,
  RMX_STATUS_UNSUPPORTED_SUBSAMPLING = -3,
  RMX_STATUS_UNSUPPORTED_BYTES_PER_PIXEL = -4,
  RMX_STATUS_MEMORY_ERROR = -5,
  RMX_STATUS_BAD_HUFFMAN_TABLE = -6,
  RMX_STATUS_BAD_QUANTIZATION_TABLE = -7,
  RMX_STATUS_INVALID_JPEG_PROPERTIES = -8,
  RMX_STATUS_ERROR_CLOSE_FILE = -9,
  RMX_STATUS_INVALID_FILE_NAME = -10,
  RMX_STATUS_ERROR_EOF = -11,
  RMX_STATUS_NOT_SUPPORTED = -12,
  RMX_STATUS_NOT_JPEG = -13,
  RMX_STATUS_ERROR_COMP = -14,
  RMX_STATUS_ERROR_SOF = -15,
  RMX_STATUS_ERROR_DNL = -16,
  RMX_STATUS_NO_HUFFMAN_TABLE = -17,
  RMX_STATUS_NO_QUANTIZATION_TABLE = -18,
  RMX_STATUS_NO_FRAME = -19,
  RMX_STATUS_MULTIPLY_FRAME = -20,
  RMX_STATUS_DATA_ERROR = -21,
  RMX_STATUS_NO_IMAGE = -22,
  RMX_STATUS_FILE_ERROR = -23,
  RMX_STATUS_INTERNAL_ERROR = -24,
  RMX_STATUS_BAD_RST_MARKER = -25,
  RMX_STATUS_THUMBNAIL_TOO_SMALL = -26,
  RMX_STATUS_THUMBNAIL_HAS_WRONG_COLOR = -27,
  RMX_STATUS_OUTPUT_BUFFER_TOO_SMALL = -28,
  RMX_STATUS_UNSUPPORTED_FRAME = -29,
  RMX_STATUS_ERROR_ACCESS_TO_JPEG_COMMENT_BUFFER = -30
} RMX_STATUS;

/* Operation of one rmxRead / rmxWrite call. Even values work on the file named by
 * jpeg_file_name, odd values on jpeg_buffer. -1 (left by rmxInit) means none. */
typedef enum RMX_MODE {
  RMX_MODE_NONE = -1,
  RMX_MODE_READ_PARAMS_FILE = 0,
  RMX_MODE_READ_PARAMS_BUFFER = 1,
  RMX_MODE_READ_IMAGE_FILE = 2,
  RMX_MODE_READ_IMAGE_BUFFER = 3,
  RMX_MODE_READ_TABLES_FILE = 4,
  RMX_MODE_READ_TABLES_BUFFER = 5,
  RMX_MODE_READ_ABBREVIATED_FILE = 6,
  RMX_MODE_READ_ABBREVIATED_BUFFER = 7,
  RMX_MODE_WRITE_IMAGE_FILE = 8,
  RMX_MODE_WRITE_IMAGE_BUFFER = 9,
  RMX_MODE_WRITE_TABLES_FILE = 10,
  RMX_MODE_WRITE_TABLES_BUFFER = 11,
  RMX_MODE_WRITE_ABBREVIATED_FILE = 12,
  RMX_MODE_WRITE_ABBREVIATED_BUFFER = 13,
  RMX_MODE_READ_HALF_FILE = 14,
  RMX_MODE_READ_HALF_BUFFER = 15,
  RMX_MODE_READ_QUARTER_FILE = 16,
  RMX_MODE_READ_QUARTER_BUFFER = 17,
  RMX_MODE_READ_EIGHTH_FILE = 18,
  RMX_MODE_READ_EIGHTH_BUFFER = 19,
  RMX_MODE_READ_THUMBNAIL_FILE = 20,
  RMX_MODE_READ_THUMBNAIL_BUFFER = 21
} RMX_MODE;

/* Colour code of pixel_color and jpeg_color. */
typedef enum RMX_COLOR {
  RMX_COLOR_RGB = 1,
  RMX_COLOR_BGR = 2,
  RMX_COLOR_YCBCR = 3,
  RMX_COLOR_GRAY = 4,
  RMX_COLOR_CMYK = 5,
  RMX_COLOR_YCCK = 6,
  RMX_COLOR_OTHER = 255
} RMX_COLOR;

/* Subsampling code of jpeg_subsampling (factors per component in frame order) and
 * pixel_subsampling (0, or 2 for packed Y0 Cb Y1 Cr pixels). */
typedef enum RMX_SUBSAMPLING {
  RMX_SUBSAMPLING_NONE = 0,  /* every component 1x1 */
  RMX_SUBSAMPLING_420 = 1,   /* 2x2, 1x1, 1x1 */
  RMX_SUBSAMPLING_422 = 2,   /* 2x1, 1x1, 1x1 */
  RMX_SUBSAMPLING_4204 = 3,  /* 2x2, 1x1, 1x1, 2x2 */
  RMX_SUBSAMPLING_4224 = 4,  /* 2x1, 1x1, 1x1, 2x1 */
  RMX_SUBSAMPLING_OTHER = 255
} RMX_SUBSAMPLING;

/* The constant version record returned by rmxGetLibVersion. */
typedef struct RMX_LIB_VERSION {
  int32_t major_version;
  int32_t minor_version;
  int32_t build_number;
  const char* library_name;
  const char* version_text;
  const char* internal_version_text;
  const char* build_date;
  const char* tool_chain;
} RMX_LIB_VERSION;

/* ----------------------------------------------------------------- the records */

typedef struct JPEG_PROPERTIES JPEG_PROPERTIES;

/* Records the working part only points to; the decoder and encoder define them. */
typedef struct SCAN_RECORD SCAN_RECORD;
typedef struct ROI_RESUME_ENTRY ROI_RESUME_ENTRY;
typedef struct IMAGE_COEF_BUFFER IMAGE_COEF_BUFFER;
typedef struct SMOOTH_RING SMOOTH_RING;

/* What the caller's raw planes hold (plane_kind of RAW_PLANES). */
typedef enum RMX_PLANE_KIND {
  RMX_PLANE_KIND_COEFFICIENTS = 0, /* quantised DCT coefficients, each block in natural order */
  RMX_PLANE_KIND_SAMPLES = 1       /* any other value too: samples (see below) */
} RMX_PLANE_KIND;

/* Caller planes that replace the pixels: with jpeg_properties.raw_planes pointing at
 * one, an image read stores every block into the planes and writes no pixel, and an
 * image write codes the planes instead of reading pixels (the pixel fields are then
 * not checked). Coefficients are stored as entropy decoding gives them, before
 * dequantisation, and a write codes them as they are. Samples are, for a read (full
 * size only), what the inverse transform gives, centred on 0 (before the +128 level
 * shift); for a write, values 0..255 that are shifted by -128, transformed and
 * quantised (a value outside 0..255 ends the write with -8).
 *
 * Plane c belongs to frame component c (frame.components[c], sampling factors H and
 * V, both 1 in a one-component frame whatever it declares; components after the
 * fourth have no plane) and is an image of 16-bit values
 * mcus_per_row x H x 8 values wide and mcu_rows x V x 8 rows high (mcus_per_row and
 * mcu_rows of the working part, set by a parameters read and by a write). Block
 * (bx, by) of the component occupies the 8 x 8 values from row 8 x by, column
 * 8 x bx, one block row per plane row; in MCU (column, row) the component's block
 * (h, v) is bx = column x H + h, by = row x V + v. The caller owns the record and
 * the planes. */
typedef struct RAW_PLANES {
  int32_t plane_kind; /* an RMX_PLANE_KIND */
  int16_t* planes[4];
} RAW_PLANES;

/* Per-MCU output routine of a read: (properties, MCU column, MCU row) -> status. */
typedef int32_t (*MCU_ROUTINE)(JPEG_PROPERTIES* properties, int32_t mcu_col, int32_t mcu_row);

/* One frame component (T.81 B.2.2). */
typedef struct FRAME_COMPONENT {
  int32_t component_id;
  int32_t h_sampling;
  int32_t v_sampling;
  int32_t quant_table_id;
} FRAME_COMPONENT;

/* The frame being decoded or encoded. */
typedef struct FRAME_HEADER {
  int32_t sample_precision;
  int32_t frame_width;
  int32_t frame_height;
  int32_t mcu_height;
  int32_t mcu_width;
  int32_t max_h_sampling;
  int32_t max_v_sampling;
  int32_t component_count;
  int32_t mcus_per_row;
  int32_t mcu_count;
  /* Heap array of at least 4 entries, and of at least component_count entries once
   * a frame header has been read. */
  FRAME_COMPONENT* components;
} FRAME_HEADER;

/* One of the four quantisation tables. values points into storage at a 16-byte
 * boundary: 64 int16 entries in natural order (dequantisation factors when reading,
 * reciprocals when writing). */
typedef struct QUANT_TABLE {
  int32_t precision; /* 0: 8-bit table, 1: 16-bit table */
  int32_t table_id;
  int16_t* values;
  uint8_t storage[168];
} QUANT_TABLE;

/* One of the eight Huffman table slots; table is a 1644-byte heap buffer owned by
 * the slot (a decode table when reading, an encode table when writing). */
typedef struct HUFFMAN_TABLE_SLOT {
  int32_t table_class; /* 0: DC, 1: AC */
  int32_t table_id;
  void* table;
} HUFFMAN_TABLE_SLOT;

/* Caller-visible quantisation table: 64 bytes in zig-zag order. */
typedef struct QUANT_TABLE_SPEC {
  int32_t table_id;
  uint8_t* table_bytes;
} QUANT_TABLE_SPEC;

/* Caller-visible Huffman table: BITS (16 counts) and HUFFVAL (at most 256 symbols). */
typedef struct HUFFMAN_TABLE_SPEC {
  int32_t table_class; /* 0: DC, 1: AC */
  int32_t table_id;
  uint8_t* bits;
  uint8_t* huffval;
} HUFFMAN_TABLE_SPEC;

/* Heap record hung on the byte stream by rmxInit. */
typedef struct CODER_WORKSPACE {
  int32_t scan_header_size;   /* length of the last scan header segment, marker included */
  void* coder_state;          /* a HUFF_DECODER_STATE or a HUFF_ENCODER_STATE */
  MCU_ROUTINE encoder_mcu_routine; /* null: a write keeps its input routine with its scan */
  MCU_ROUTINE decoder_mcu_routine;
} CODER_WORKSPACE;

#define RMX_FILE_BUFFER_SIZE 4096

/* The JPEG byte source or sink: caller memory, or a file moved in 4096-byte chunks
 * through file_buffer. A file exactly when file_handle is not null. */
typedef struct BYTE_STREAM {
  CODER_WORKSPACE* workspace;
  uint8_t* cursor;
  uint8_t* buffer_start;
  uint8_t* buffer_end;
  int32_t byte_count;
  int32_t buffer_capacity;
  int32_t bytes_left;
  uint8_t* pixel_cursor;
  int32_t pending_marker;
  int32_t scan_component_index;
  void* file_handle;
  uint8_t file_buffer[RMX_FILE_BUFFER_SIZE];
  void* coder_state;
} BYTE_STREAM;

#define RMX_MCU_BLOCK_AREA_SIZE 1440

/* The working part of CODEC_PROPERTIES. */
struct JPEG_PROPERTIES {
  int32_t io_mode;
  int32_t roi_left;
  int32_t roi_top;
  int32_t roi_right;
  int32_t roi_bottom;
  int32_t spare_switch;
  int32_t mcu_routine_code;
  int32_t interrupt_after_mcu;

  uint8_t* pixel_buffer;
  int32_t pixel_width;
  int32_t pixel_height;
  int32_t pixel_row_pad;
  int32_t pixel_channels;
  int32_t pixel_color;
  int32_t pixel_subsampling;
  int32_t pixel_line_step;
  char* jpeg_file_name;
  uint8_t* jpeg_buffer;
  int32_t jpeg_buffer_size;
  int32_t jpeg_width;
  int32_t jpeg_height;
  int32_t jpeg_channels;
  int32_t jpeg_color;
  int32_t jpeg_subsampling;
  int32_t jpeg_thumbnail_width;
  int32_t jpeg_thumbnail_height;
  int32_t color_conversion;
  int32_t resampling;
  int32_t jpeg_quality;

  int32_t non_interleaved_scan;
  int32_t mcus_per_row;
  int32_t mcu_rows;
  int32_t quant_tables_defined;
  int32_t quant_table_count;
  int32_t ac_huffman_tables_defined;
  int32_t dc_huffman_tables_defined;
  int32_t huffman_table_pairs;

  QUANT_TABLE quant_tables[4];
  HUFFMAN_TABLE_SLOT ac_huffman_tables[4];
  HUFFMAN_TABLE_SLOT dc_huffman_tables[4];
  QUANT_TABLE* quant_table_by_id[4];
  HUFFMAN_TABLE_SLOT* ac_huffman_table_by_id[4];
  HUFFMAN_TABLE_SLOT* dc_huffman_table_by_id[4];
  int32_t use_caller_quant_tables;
  int32_t use_caller_huffman_tables;
  QUANT_TABLE_SPEC quant_table_specs[4];
  HUFFMAN_TABLE_SPEC huffman_table_specs[8]; /* entry 2 x identifier + class */
  int32_t ac_table_selectors[4];
  int32_t dc_table_selectors[4];

  FRAME_HEADER frame;
  int32_t restart_interval;
  int32_t dc_complete_components;
  int32_t ac_complete_components;
  int32_t no_frame_header;
  SCAN_RECORD* current_scan;
  BYTE_STREAM stream;

  int32_t adobe_found;
  int32_t adobe_transform;
  ROI_RESUME_ENTRY* roi_resume_table;
  int16_t* mcu_blocks; /* first 32-byte-aligned address in mcu_block_area */
  uint8_t mcu_block_area[RMX_MCU_BLOCK_AREA_SIZE];
  RAW_PLANES* raw_planes;
  int32_t progressive_scan_count;
  IMAGE_COEF_BUFFER* coefficient_buffer;
  int32_t smooth_upsampling;
  SMOOTH_RING* smooth_ring;
  uint16_t adobe_version;
  uint16_t adobe_flags0;
  uint16_t adobe_flags1;
  int32_t jfif_found;
  uint16_t jfif_version;
  uint8_t jfif_density_units;
  uint16_t jfif_x_density;
  uint16_t jfif_y_density;
  char* jpeg_comment;
  uint16_t jpeg_comment_size;
  /* Library state, not a caller field (it fills what was tail padding): which
   * quantisation tables (bits 0..3), DC slots (bits 4..7) and AC slots (bits
   * 8..11) hold a table built for decoding. */
  uint16_t defined_tables;
};

/* The caller's record: public fields, then the working part. */
typedef struct CODEC_PROPERTIES {
  int32_t use_jpeg_properties;
  uint8_t* pixel_buffer;
  int32_t pixel_width;
  int32_t pixel_height;
  int32_t pixel_row_pad;
  int32_t pixel_channels;
  int32_t pixel_color;
  int32_t pixel_subsampling;
  char* jpeg_file_name;
  uint8_t* jpeg_buffer;
  int32_t jpeg_buffer_size;
  int32_t jpeg_width;
  int32_t jpeg_height;
  int32_t jpeg_channels;
  int32_t jpeg_color;
  int32_t jpeg_subsampling;
  int32_t jpeg_thumbnail_width;
  int32_t jpeg_thumbnail_height;
  int32_t color_conversion;
  int32_t resampling;
  int32_t jpeg_quality;
  JPEG_PROPERTIES jpeg_properties;
} CODEC_PROPERTIES;

/* -------------------------------------------------------------------- exports */

/* Fills the record with its defaults and allocates its working blocks: 0 or -5. */
RMX_API int32_t rmxInit(CODEC_PROPERTIES* properties);
/* Decodes according to mode (read modes 0..7, 14..21). */
RMX_API int32_t rmxRead(CODEC_PROPERTIES* properties, int32_t mode);
/* Encodes according to mode (write modes 8..13). */
RMX_API int32_t rmxWrite(CODEC_PROPERTIES* properties, int32_t mode);
/* Closes a file left open and releases every block: 0, -8 or -9. */
RMX_API int32_t rmxFree(CODEC_PROPERTIES* properties);
/* Fixed English text of a status; "Unknown error code" for any other value. */
RMX_API const char* rmxErrorStr(int32_t status);
/* The one constant version record; every call returns the same address. */
RMX_API const RMX_LIB_VERSION* rmxGetLibVersion(void);

/* ------------------------------------------------------------------ the layout */

/* Every field's offset and width, and every record's size: the same on Linux
 * x86-64 and Windows x64, checked wherever this header is compiled. */
#if defined(__cplusplus)
#  define RMX_LAYOUT_PIN(condition, text) static_assert(condition, text)
#  define RMX_FIELD_WIDTH(record, field) sizeof(record::field)
#  define RMX_ALIGNMENT(record) alignof(record)
#else
#  define RMX_LAYOUT_PIN(condition, text) _Static_assert(condition, text)
#  define RMX_FIELD_WIDTH(record, field) sizeof(((record*)0)->field)
#  define RMX_ALIGNMENT(record) _Alignof(record)
#endif
#define RMX_FIELD_PIN(record, field, offset, width)                                            \
  RMX_LAYOUT_PIN(offsetof(record, field) == (offset) && RMX_FIELD_WIDTH(record, field) == (width), \
                 #record "." #field " layout")

RMX_LAYOUT_PIN(sizeof(void*) == 8, "rmx is built for 64-bit targets only");
/* Enumerations travel in 32-bit fields. */
RMX_LAYOUT_PIN(sizeof(RMX_STATUS) == 4 && sizeof(RMX_MODE) == 4 && sizeof(RMX_COLOR) == 4 &&
                   sizeof(RMX_SUBSAMPLING) == 4 && sizeof(RMX_PLANE_KIND) == 4,
               "enumerations are 32 bits wide");
/* Their values are part of the interface too: none inserted or renumbered. */
RMX_LAYOUT_PIN(RMX_STATUS_ERROR_ACCESS_TO_JPEG_COMMENT_BUFFER == -30 && RMX_MODE_READ_THUMBNAIL_BUFFER == 21 &&
                   RMX_COLOR_YCCK == 6 && RMX_COLOR_OTHER == 255 && RMX_SUBSAMPLING_4224 == 4 &&
                   RMX_PLANE_KIND_SAMPLES == 1,
               "enumeration values");

RMX_FIELD_PIN(RMX_LIB_VERSION, major_version, 0, 4);
RMX_FIELD_PIN(RMX_LIB_VERSION, minor_version, 4, 4);
RMX_FIELD_PIN(RMX_LIB_VERSION, build_number, 8, 4);
RMX_FIELD_PIN(RMX_LIB_VERSION, library_name, 16, 8);
RMX_FIELD_PIN(RMX_LIB_VERSION, version_text, 24, 8);
RMX_FIELD_PIN(RMX_LIB_VERSION, internal_version_text, 32, 8);
RMX_FIELD_PIN(RMX_LIB_VERSION, build_date, 40, 8);
RMX_FIELD_PIN(RMX_LIB_VERSION, tool_chain, 48, 8);
RMX_LAYOUT_PIN(sizeof(RMX_LIB_VERSION) == 56, "RMX_LIB_VERSION is 56 bytes");

RMX_FIELD_PIN(RAW_PLANES, plane_kind, 0, 4);
RMX_FIELD_PIN(RAW_PLANES, planes, 8, 32);
RMX_LAYOUT_PIN(sizeof(RAW_PLANES) == 40, "RAW_PLANES is 40 bytes");

RMX_FIELD_PIN(FRAME_COMPONENT, component_id, 0, 4);
RMX_FIELD_PIN(FRAME_COMPONENT, h_sampling, 4, 4);
RMX_FIELD_PIN(FRAME_COMPONENT, v_sampling, 8, 4);
RMX_FIELD_PIN(FRAME_COMPONENT, quant_table_id, 12, 4);
RMX_LAYOUT_PIN(sizeof(FRAME_COMPONENT) == 16, "FRAME_COMPONENT is 16 bytes");

RMX_FIELD_PIN(FRAME_HEADER, sample_precision, 0, 4);
RMX_FIELD_PIN(FRAME_HEADER, frame_width, 4, 4);
RMX_FIELD_PIN(FRAME_HEADER, frame_height, 8, 4);
RMX_FIELD_PIN(FRAME_HEADER, mcu_height, 12, 4);
RMX_FIELD_PIN(FRAME_HEADER, mcu_width, 16, 4);
RMX_FIELD_PIN(FRAME_HEADER, max_h_sampling, 20, 4);
RMX_FIELD_PIN(FRAME_HEADER, max_v_sampling, 24, 4);
RMX_FIELD_PIN(FRAME_HEADER, component_count, 28, 4);
RMX_FIELD_PIN(FRAME_HEADER, mcus_per_row, 32, 4);
RMX_FIELD_PIN(FRAME_HEADER, mcu_count, 36, 4);
RMX_FIELD_PIN(FRAME_HEADER, components, 40, 8);
RMX_LAYOUT_PIN(sizeof(FRAME_HEADER) == 48, "FRAME_HEADER is 48 bytes");

RMX_FIELD_PIN(QUANT_TABLE, precision, 0, 4);
RMX_FIELD_PIN(QUANT_TABLE, table_id, 4, 4);
RMX_FIELD_PIN(QUANT_TABLE, values, 8, 8);
RMX_FIELD_PIN(QUANT_TABLE, storage, 16, 168);
RMX_LAYOUT_PIN(sizeof(QUANT_TABLE) == 184, "QUANT_TABLE is 184 bytes");

RMX_FIELD_PIN(HUFFMAN_TABLE_SLOT, table_class, 0, 4);
RMX_FIELD_PIN(HUFFMAN_TABLE_SLOT, table_id, 4, 4);
RMX_FIELD_PIN(HUFFMAN_TABLE_SLOT, table, 8, 8);
RMX_LAYOUT_PIN(sizeof(HUFFMAN_TABLE_SLOT) == 16, "HUFFMAN_TABLE_SLOT is 16 bytes");

RMX_FIELD_PIN(QUANT_TABLE_SPEC, table_id, 0, 4);
RMX_FIELD_PIN(QUANT_TABLE_SPEC, table_bytes, 8, 8);
RMX_LAYOUT_PIN(sizeof(QUANT_TABLE_SPEC) == 16, "QUANT_TABLE_SPEC is 16 bytes");

RMX_FIELD_PIN(HUFFMAN_TABLE_SPEC, table_class, 0, 4);
RMX_FIELD_PIN(HUFFMAN_TABLE_SPEC, table_id, 4, 4);
RMX_FIELD_PIN(HUFFMAN_TABLE_SPEC, bits, 8, 8);
RMX_FIELD_PIN(HUFFMAN_TABLE_SPEC, huffval, 16, 8);
RMX_LAYOUT_PIN(sizeof(HUFFMAN_TABLE_SPEC) == 24, "HUFFMAN_TABLE_SPEC is 24 bytes");

RMX_FIELD_PIN(CODER_WORKSPACE, scan_header_size, 0, 4);
RMX_FIELD_PIN(CODER_WORKSPACE, coder_state, 8, 8);
RMX_FIELD_PIN(CODER_WORKSPACE, encoder_mcu_routine, 16, 8);
RMX_FIELD_PIN(CODER_WORKSPACE, decoder_mcu_routine, 24, 8);
RMX_LAYOUT_PIN(sizeof(CODER_WORKSPACE) == 32, "CODER_WORKSPACE is 32 bytes");

RMX_FIELD_PIN(BYTE_STREAM, workspace, 0, 8);
RMX_FIELD_PIN(BYTE_STREAM, cursor, 8, 8);
RMX_FIELD_PIN(BYTE_STREAM, buffer_start, 16, 8);
RMX_FIELD_PIN(BYTE_STREAM, buffer_end, 24, 8);
RMX_FIELD_PIN(BYTE_STREAM, byte_count, 32, 4);
RMX_FIELD_PIN(BYTE_STREAM, buffer_capacity, 36, 4);
RMX_FIELD_PIN(BYTE_STREAM, bytes_left, 40, 4);
RMX_FIELD_PIN(BYTE_STREAM, pixel_cursor, 48, 8);
RMX_FIELD_PIN(BYTE_STREAM, pending_marker, 56, 4);
RMX_FIELD_PIN(BYTE_STREAM, scan_component_index, 60, 4);
RMX_FIELD_PIN(BYTE_STREAM, file_handle, 64, 8);
RMX_FIELD_PIN(BYTE_STREAM, file_buffer, 72, 4096);
RMX_FIELD_PIN(BYTE_STREAM, coder_state, 4168, 8);
RMX_LAYOUT_PIN(sizeof(BYTE_STREAM) == 4176, "BYTE_STREAM is 4176 bytes");

RMX_FIELD_PIN(JPEG_PROPERTIES, io_mode, 0, 4);
RMX_FIELD_PIN(JPEG_PROPERTIES, roi_left, 4, 4);
RMX_FIELD_PIN(JPEG_PROPERTIES, roi_top, 8, 4);
RMX_FIELD_PIN(JPEG_PROPERTIES, roi_right, 12, 4);
RMX_FIELD_PIN(JPEG_PROPERTIES, roi_bottom, 16, 4);
RMX_FIELD_PIN(JPEG_PROPERTIES, spare_switch, 20, 4);
RMX_FIELD_PIN(JPEG_PROPERTIES, mcu_routine_code, 24, 4);
RMX_FIELD_PIN(JPEG_PROPERTIES, interrupt_after_mcu, 28, 4);
RMX_FIELD_PIN(JPEG_PROPERTIES, pixel_buffer, 32, 8);
RMX_FIELD_PIN(JPEG_PROPERTIES, pixel_width, 40, 4);
RMX_FIELD_PIN(JPEG_PROPERTIES, pixel_height, 44, 4);
RMX_FIELD_PIN(JPEG_PROPERTIES, pixel_row_pad, 48, 4);
RMX_FIELD_PIN(JPEG_PROPERTIES, pixel_channels, 52, 4);
RMX_FIELD_PIN(JPEG_PROPERTIES, pixel_color, 56, 4);
RMX_FIELD_PIN(JPEG_PROPERTIES, pixel_subsampling, 60, 4);
RMX_FIELD_PIN(JPEG_PROPERTIES, pixel_line_step, 64, 4);
RMX_FIELD_PIN(JPEG_PROPERTIES, jpeg_file_name, 72, 8);
RMX_FIELD_PIN(JPEG_PROPERTIES, jpeg_buffer, 80, 8);
RMX_FIELD_PIN(JPEG_PROPERTIES, jpeg_buffer_size, 88, 4);
RMX_FIELD_PIN(JPEG_PROPERTIES, jpeg_width, 92, 4);
RMX_FIELD_PIN(JPEG_PROPERTIES, jpeg_height, 96, 4);
RMX_FIELD_PIN(JPEG_PROPERTIES, jpeg_channels, 100, 4);
RMX_FIELD_PIN(JPEG_PROPERTIES, jpeg_color, 104, 4);
RMX_FIELD_PIN(JPEG_PROPERTIES, jpeg_subsampling, 108, 4);
RMX_FIELD_PIN(JPEG_PROPERTIES, jpeg_thumbnail_width, 112, 4);
RMX_FIELD_PIN(JPEG_PROPERTIES, jpeg_thumbnail_height, 116, 4);
RMX_FIELD_PIN(JPEG_PROPERTIES, color_conversion, 120, 4);
RMX_FIELD_PIN(JPEG_PROPERTIES, resampling, 124, 4);
RMX_FIELD_PIN(JPEG_PROPERTIES, jpeg_quality, 128, 4);
RMX_FIELD_PIN(JPEG_PROPERTIES, non_interleaved_scan, 132, 4);
RMX_FIELD_PIN(JPEG_PROPERTIES, mcus_per_row, 136, 4);
RMX_FIELD_PIN(JPEG_PROPERTIES, mcu_rows, 140, 4);
RMX_FIELD_PIN(JPEG_PROPERTIES, quant_tables_defined, 144, 4);
RMX_FIELD_PIN(JPEG_PROPERTIES, quant_table_count, 148, 4);
RMX_FIELD_PIN(JPEG_PROPERTIES, ac_huffman_tables_defined, 152, 4);
RMX_FIELD_PIN(JPEG_PROPERTIES, dc_huffman_tables_defined, 156, 4);
RMX_FIELD_PIN(JPEG_PROPERTIES, huffman_table_pairs, 160, 4);
RMX_FIELD_PIN(JPEG_PROPERTIES, quant_tables, 168, 736);
RMX_FIELD_PIN(JPEG_PROPERTIES, ac_huffman_tables, 904, 64);
RMX_FIELD_PIN(JPEG_PROPERTIES, dc_huffman_tables, 968, 64);
RMX_FIELD_PIN(JPEG_PROPERTIES, quant_table_by_id, 1032, 32);
RMX_FIELD_PIN(JPEG_PROPERTIES, ac_huffman_table_by_id, 1064, 32);
RMX_FIELD_PIN(JPEG_PROPERTIES, dc_huffman_table_by_id, 1096, 32);
RMX_FIELD_PIN(JPEG_PROPERTIES, use_caller_quant_tables, 1128, 4);
RMX_FIELD_PIN(JPEG_PROPERTIES, use_caller_huffman_tables, 1132, 4);
RMX_FIELD_PIN(JPEG_PROPERTIES, quant_table_specs, 1136, 64);
RMX_FIELD_PIN(JPEG_PROPERTIES, huffman_table_specs, 1200, 192);
RMX_FIELD_PIN(JPEG_PROPERTIES, ac_table_selectors, 1392, 16);
RMX_FIELD_PIN(JPEG_PROPERTIES, dc_table_selectors, 1408, 16);
RMX_FIELD_PIN(JPEG_PROPERTIES, frame, 1424, 48);
RMX_FIELD_PIN(JPEG_PROPERTIES, restart_interval, 1472, 4);
RMX_FIELD_PIN(JPEG_PROPERTIES, dc_complete_components, 1476, 4);
RMX_FIELD_PIN(JPEG_PROPERTIES, ac_complete_components, 1480, 4);
RMX_FIELD_PIN(JPEG_PROPERTIES, no_frame_header, 1484, 4);
RMX_FIELD_PIN(JPEG_PROPERTIES, current_scan, 1488, 8);
RMX_FIELD_PIN(JPEG_PROPERTIES, stream, 1496, 4176);
RMX_FIELD_PIN(JPEG_PROPERTIES, adobe_found, 5672, 4);
RMX_FIELD_PIN(JPEG_PROPERTIES, adobe_transform, 5676, 4);
RMX_FIELD_PIN(JPEG_PROPERTIES, roi_resume_table, 5680, 8);
RMX_FIELD_PIN(JPEG_PROPERTIES, mcu_blocks, 5688, 8);
RMX_FIELD_PIN(JPEG_PROPERTIES, mcu_block_area, 5696, 1440);
RMX_FIELD_PIN(JPEG_PROPERTIES, raw_planes, 7136, 8);
RMX_FIELD_PIN(JPEG_PROPERTIES, progressive_scan_count, 7144, 4);
RMX_FIELD_PIN(JPEG_PROPERTIES, coefficient_buffer, 7152, 8);
RMX_FIELD_PIN(JPEG_PROPERTIES, smooth_upsampling, 7160, 4);
RMX_FIELD_PIN(JPEG_PROPERTIES, smooth_ring, 7168, 8);
RMX_FIELD_PIN(JPEG_PROPERTIES, adobe_version, 7176, 2);
RMX_FIELD_PIN(JPEG_PROPERTIES, adobe_flags0, 7178, 2);
RMX_FIELD_PIN(JPEG_PROPERTIES, adobe_flags1, 7180, 2);
RMX_FIELD_PIN(JPEG_PROPERTIES, jfif_found, 7184, 4);
RMX_FIELD_PIN(JPEG_PROPERTIES, jfif_version, 7188, 2);
RMX_FIELD_PIN(JPEG_PROPERTIES, jfif_density_units, 7190, 1);
RMX_FIELD_PIN(JPEG_PROPERTIES, jfif_x_density, 7192, 2);
RMX_FIELD_PIN(JPEG_PROPERTIES, jfif_y_density, 7194, 2);
RMX_FIELD_PIN(JPEG_PROPERTIES, jpeg_comment, 7200, 8);
RMX_FIELD_PIN(JPEG_PROPERTIES, jpeg_comment_size, 7208, 2);
RMX_FIELD_PIN(JPEG_PROPERTIES, defined_tables, 7210, 2);
RMX_LAYOUT_PIN(sizeof(JPEG_PROPERTIES) == 7216, "JPEG_PROPERTIES is 7216 bytes");

RMX_FIELD_PIN(CODEC_PROPERTIES, use_jpeg_properties, 0, 4);
RMX_FIELD_PIN(CODEC_PROPERTIES, pixel_buffer, 8, 8);
RMX_FIELD_PIN(CODEC_PROPERTIES, pixel_width, 16, 4);
RMX_FIELD_PIN(CODEC_PROPERTIES, pixel_height, 20, 4);
RMX_FIELD_PIN(CODEC_PROPERTIES, pixel_row_pad, 24, 4);
RMX_FIELD_PIN(CODEC_PROPERTIES, pixel_channels, 28, 4);
RMX_FIELD_PIN(CODEC_PROPERTIES, pixel_color, 32, 4);
RMX_FIELD_PIN(CODEC_PROPERTIES, pixel_subsampling, 36, 4);
RMX_FIELD_PIN(CODEC_PROPERTIES, jpeg_file_name, 40, 8);
RMX_FIELD_PIN(CODEC_PROPERTIES, jpeg_buffer, 48, 8);
RMX_FIELD_PIN(CODEC_PROPERTIES, jpeg_buffer_size, 56, 4);
RMX_FIELD_PIN(CODEC_PROPERTIES, jpeg_width, 60, 4);
RMX_FIELD_PIN(CODEC_PROPERTIES, jpeg_height, 64, 4);
RMX_FIELD_PIN(CODEC_PROPERTIES, jpeg_channels, 68, 4);
RMX_FIELD_PIN(CODEC_PROPERTIES, jpeg_color, 72, 4);
RMX_FIELD_PIN(CODEC_PROPERTIES, jpeg_subsampling, 76, 4);
RMX_FIELD_PIN(CODEC_PROPERTIES, jpeg_thumbnail_width, 80, 4);
RMX_FIELD_PIN(CODEC_PROPERTIES, jpeg_thumbnail_height, 84, 4);
RMX_FIELD_PIN(CODEC_PROPERTIES, color_conversion, 88, 4);
RMX_FIELD_PIN(CODEC_PROPERTIES, resampling, 92, 4);
RMX_FIELD_PIN(CODEC_PROPERTIES, jpeg_quality, 96, 4);
RMX_FIELD_PIN(CODEC_PROPERTIES, jpeg_properties, 104, 7216);
RMX_LAYOUT_PIN(sizeof(CODEC_PROPERTIES) == 7320, "CODEC_PROPERTIES is 7320 bytes");
RMX_LAYOUT_PIN(RMX_ALIGNMENT(CODEC_PROPERTIES) == 8, "CODEC_PROPERTIES is 8-byte aligned");

#undef RMX_FIELD_PIN
#undef RMX_ALIGNMENT
#undef RMX_FIELD_WIDTH
#undef RMX_LAYOUT_PIN

#ifdef __cplusplus
}
#endif
#endif
