// The record layout is part of the public interface: every field's offset and
// width is pinned here, on the Linux build and on the Windows DLL build alike.
#include <gtest/gtest.h>

#include <cstddef>

#include "rmx.h"

namespace {

// Compares the compiler's layout of the rmx.h records with numbers written out by hand, so a
// change that moves or resizes a pinned field fails here instead of breaking callers built against
// the existing layout. PIN turns one field into a FieldPin row that holds measured and expected
// values side by side, and each test walks its own array of rows. Checks on whole records follow
// where the rows can't see the tail padding. The tests share only the row type and the macro, so
// they can run in any order.
struct FieldPin {
  const char* name;
  size_t offset;
  size_t expected_offset;
  // Size of the whole member, so an array counts all its elements: four 184-byte quantisation
  // tables give 736.
  size_t size;
  size_t expected_size;
};

// Both measurements are compile-time constants and need no object of the record. offsetof is only
// guaranteed for standard-layout types, so the records must stay plain structs without virtual
// functions. The stringised name carries the field but not its record; where two records share a
// field name, such as coder_state, the expected offset in the failure tells them apart.
#define PIN(Record, field, off, width) \
  FieldPin{#field, offsetof(Record, field), off, sizeof(Record::field), width}

TEST(RecordLayout, PublicPart) {
  // Rows follow rising offsets, and a jump larger than the previous width is alignment padding:
  // use_jpeg_properties ends at 4, but the 8-byte pointer after it starts at 8. Only listed fields
  // are checked, so a new field needs its own row. The 8-byte pointers tie these numbers to 64-bit
  // builds.
  const FieldPin pins[] = {
      PIN(CODEC_PROPERTIES, use_jpeg_properties, 0, 4),
      PIN(CODEC_PROPERTIES, pixel_buffer, 8, 8),
      PIN(CODEC_PROPERTIES, pixel_width, 16, 4),
      PIN(CODEC_PROPERTIES, pixel_height, 20, 4),
      PIN(CODEC_PROPERTIES, pixel_row_pad, 24, 4),
      PIN(CODEC_PROPERTIES, pixel_channels, 28, 4),
      PIN(CODEC_PROPERTIES, pixel_color, 32, 4),
      PIN(CODEC_PROPERTIES, pixel_subsampling, 36, 4),
      PIN(CODEC_PROPERTIES, jpeg_file_name, 40, 8),
      PIN(CODEC_PROPERTIES, jpeg_buffer, 48, 8),
      PIN(CODEC_PROPERTIES, jpeg_buffer_size, 56, 4),
      PIN(CODEC_PROPERTIES, jpeg_width, 60, 4),
      PIN(CODEC_PROPERTIES, jpeg_height, 64, 4),
      PIN(CODEC_PROPERTIES, jpeg_channels, 68, 4),
      PIN(CODEC_PROPERTIES, jpeg_color, 72, 4),
      PIN(CODEC_PROPERTIES, jpeg_subsampling, 76, 4),
      PIN(CODEC_PROPERTIES, jpeg_thumbnail_width, 80, 4),
      PIN(CODEC_PROPERTIES, jpeg_thumbnail_height, 84, 4),
      PIN(CODEC_PROPERTIES, color_conversion, 88, 4),
      PIN(CODEC_PROPERTIES, resampling, 92, 4),
      PIN(CODEC_PROPERTIES, jpeg_quality, 96, 4),
      PIN(CODEC_PROPERTIES, jpeg_properties, 104, 7216),
  };
  for (const FieldPin& pin : pins) {
    // EXPECT lets the loop go on after a mismatch, so one run lists every row that moved. The
    // first failing row is the place to look, since a field that grows can push all later ones
    // along.
    EXPECT_EQ(pin.offset, pin.expected_offset) << pin.name;
    // The width needs its own check because padding can hide a change: use_jpeg_properties widened
    // to 8 bytes would fill the gap before pixel_buffer and leave every offset as it was.
    EXPECT_EQ(pin.size, pin.expected_size) << pin.name;
  }
  // The embedded working part starts at 104 and takes 7216 bytes, which gives 7320 with no tail
  // padding. Growth of JPEG_PROPERTIES therefore shows up here as well.
  EXPECT_EQ(sizeof(CODEC_PROPERTIES), 7320u);
  EXPECT_EQ(alignof(CODEC_PROPERTIES), 8u);
}

TEST(RecordLayout, WorkingPart) {
  // Products in the width column are element count times element size, and they chain into the
  // next offset: quant_tables at 168 plus 4 * 184 gives 904, where ac_huffman_tables begins. A
  // field declared long would pass on one platform only, being 8 bytes on 64-bit Linux and 4 on
  // 64-bit Windows.
  const FieldPin pins[] = {
      PIN(JPEG_PROPERTIES, io_mode, 0, 4),
      PIN(JPEG_PROPERTIES, roi_left, 4, 4),
      PIN(JPEG_PROPERTIES, roi_top, 8, 4),
      PIN(JPEG_PROPERTIES, roi_right, 12, 4),
      PIN(JPEG_PROPERTIES, roi_bottom, 16, 4),
      PIN(JPEG_PROPERTIES, spare_switch, 20, 4),
      PIN(JPEG_PROPERTIES, mcu_routine_code, 24, 4),
      PIN(JPEG_PROPERTIES, interrupt_after_mcu, 28, 4),
      PIN(JPEG_PROPERTIES, pixel_buffer, 32, 8),
      PIN(JPEG_PROPERTIES, pixel_width, 40, 4),
      PIN(JPEG_PROPERTIES, pixel_height, 44, 4),
      PIN(JPEG_PROPERTIES, pixel_row_pad, 48, 4),
      PIN(JPEG_PROPERTIES, pixel_channels, 52, 4),
      PIN(JPEG_PROPERTIES, pixel_color, 56, 4),
      PIN(JPEG_PROPERTIES, pixel_subsampling, 60, 4),
      PIN(JPEG_PROPERTIES, pixel_line_step, 64, 4),
      PIN(JPEG_PROPERTIES, jpeg_file_name, 72, 8),
      PIN(JPEG_PROPERTIES, jpeg_buffer, 80, 8),
      PIN(JPEG_PROPERTIES, jpeg_buffer_size, 88, 4),
      PIN(JPEG_PROPERTIES, jpeg_width, 92, 4),
      PIN(JPEG_PROPERTIES, jpeg_height, 96, 4),
      PIN(JPEG_PROPERTIES, jpeg_channels, 100, 4),
      PIN(JPEG_PROPERTIES, jpeg_color, 104, 4),
      PIN(JPEG_PROPERTIES, jpeg_subsampling, 108, 4),
      PIN(JPEG_PROPERTIES, jpeg_thumbnail_width, 112, 4),
      PIN(JPEG_PROPERTIES, jpeg_thumbnail_height, 116, 4),
      PIN(JPEG_PROPERTIES, color_conversion, 120, 4),
      PIN(JPEG_PROPERTIES, resampling, 124, 4),
      PIN(JPEG_PROPERTIES, jpeg_quality, 128, 4),
      PIN(JPEG_PROPERTIES, non_interleaved_scan, 132, 4),
      PIN(JPEG_PROPERTIES, mcus_per_row, 136, 4),
      PIN(JPEG_PROPERTIES, mcu_rows, 140, 4),
      PIN(JPEG_PROPERTIES, quant_tables_defined, 144, 4),
      PIN(JPEG_PROPERTIES, quant_table_count, 148, 4),
      PIN(JPEG_PROPERTIES, ac_huffman_tables_defined, 152, 4),
      PIN(JPEG_PROPERTIES, dc_huffman_tables_defined, 156, 4),
      PIN(JPEG_PROPERTIES, huffman_table_pairs, 160, 4),
      PIN(JPEG_PROPERTIES, quant_tables, 168, 4 * 184),
      PIN(JPEG_PROPERTIES, ac_huffman_tables, 904, 4 * 16),
      PIN(JPEG_PROPERTIES, dc_huffman_tables, 968, 4 * 16),
      PIN(JPEG_PROPERTIES, quant_table_by_id, 1032, 32),
      PIN(JPEG_PROPERTIES, ac_huffman_table_by_id, 1064, 32),
      PIN(JPEG_PROPERTIES, dc_huffman_table_by_id, 1096, 32),
      PIN(JPEG_PROPERTIES, use_caller_quant_tables, 1128, 4),
      PIN(JPEG_PROPERTIES, use_caller_huffman_tables, 1132, 4),
      PIN(JPEG_PROPERTIES, quant_table_specs, 1136, 4 * 16),
      PIN(JPEG_PROPERTIES, huffman_table_specs, 1200, 8 * 24),
      PIN(JPEG_PROPERTIES, ac_table_selectors, 1392, 16),
      PIN(JPEG_PROPERTIES, dc_table_selectors, 1408, 16),
      PIN(JPEG_PROPERTIES, frame, 1424, 48),
      PIN(JPEG_PROPERTIES, restart_interval, 1472, 4),
      PIN(JPEG_PROPERTIES, dc_complete_components, 1476, 4),
      PIN(JPEG_PROPERTIES, ac_complete_components, 1480, 4),
      PIN(JPEG_PROPERTIES, no_frame_header, 1484, 4),
      PIN(JPEG_PROPERTIES, current_scan, 1488, 8),
      PIN(JPEG_PROPERTIES, stream, 1496, 4176),
      PIN(JPEG_PROPERTIES, adobe_found, 5672, 4),
      PIN(JPEG_PROPERTIES, adobe_transform, 5676, 4),
      PIN(JPEG_PROPERTIES, roi_resume_table, 5680, 8),
      PIN(JPEG_PROPERTIES, mcu_blocks, 5688, 8),
      PIN(JPEG_PROPERTIES, mcu_block_area, 5696, 1440),
      PIN(JPEG_PROPERTIES, raw_planes, 7136, 8),
      PIN(JPEG_PROPERTIES, progressive_scan_count, 7144, 4),
      PIN(JPEG_PROPERTIES, coefficient_buffer, 7152, 8),
      PIN(JPEG_PROPERTIES, smooth_upsampling, 7160, 4),
      PIN(JPEG_PROPERTIES, smooth_ring, 7168, 8),
      PIN(JPEG_PROPERTIES, adobe_version, 7176, 2),
      PIN(JPEG_PROPERTIES, adobe_flags0, 7178, 2),
      PIN(JPEG_PROPERTIES, adobe_flags1, 7180, 2),
      PIN(JPEG_PROPERTIES, jfif_found, 7184, 4),
      PIN(JPEG_PROPERTIES, jfif_version, 7188, 2),
      PIN(JPEG_PROPERTIES, jfif_density_units, 7190, 1),
      PIN(JPEG_PROPERTIES, jfif_x_density, 7192, 2),
      PIN(JPEG_PROPERTIES, jfif_y_density, 7194, 2),
      PIN(JPEG_PROPERTIES, jpeg_comment, 7200, 8),
      PIN(JPEG_PROPERTIES, jpeg_comment_size, 7208, 2),
  };
  for (const FieldPin& pin : pins) {
    EXPECT_EQ(pin.offset, pin.expected_offset) << pin.name;
    EXPECT_EQ(pin.size, pin.expected_size) << pin.name;
  }
  // The last field ends at 7208 + 2 = 7210, and 8-byte alignment rounds the record up to 7216. A
  // small field added in that tail would leave this size unchanged, so it needs a row above.
  EXPECT_EQ(sizeof(JPEG_PROPERTIES), 7216u);
}

TEST(RecordLayout, EmbeddedRecords) {
  // These records supply the element sizes used for the working part. QUANT_TABLE ends at 16 + 168
  // = 184 and BYTE_STREAM at 4168 + 8 = 4176, the widths pinned there for one quantisation table
  // and for stream, so a change to either also shifts the fields that follow them.
  const FieldPin pins[] = {
      PIN(BYTE_STREAM, workspace, 0, 8),
      PIN(BYTE_STREAM, cursor, 8, 8),
      PIN(BYTE_STREAM, buffer_start, 16, 8),
      PIN(BYTE_STREAM, buffer_end, 24, 8),
      PIN(BYTE_STREAM, byte_count, 32, 4),
      PIN(BYTE_STREAM, buffer_capacity, 36, 4),
      PIN(BYTE_STREAM, bytes_left, 40, 4),
      PIN(BYTE_STREAM, pixel_cursor, 48, 8),
      PIN(BYTE_STREAM, pending_marker, 56, 4),
      PIN(BYTE_STREAM, scan_component_index, 60, 4),
      PIN(BYTE_STREAM, file_handle, 64, 8),
      PIN(BYTE_STREAM, file_buffer, 72, 4096),
      PIN(BYTE_STREAM, coder_state, 4168, 8),
      PIN(CODER_WORKSPACE, scan_header_size, 0, 4),
      PIN(CODER_WORKSPACE, coder_state, 8, 8),
      PIN(CODER_WORKSPACE, encoder_mcu_routine, 16, 8),
      PIN(CODER_WORKSPACE, decoder_mcu_routine, 24, 8),
      PIN(FRAME_HEADER, sample_precision, 0, 4),
      PIN(FRAME_HEADER, frame_width, 4, 4),
      PIN(FRAME_HEADER, frame_height, 8, 4),
      PIN(FRAME_HEADER, mcu_height, 12, 4),
      PIN(FRAME_HEADER, mcu_width, 16, 4),
      PIN(FRAME_HEADER, max_h_sampling, 20, 4),
      PIN(FRAME_HEADER, max_v_sampling, 24, 4),
      PIN(FRAME_HEADER, component_count, 28, 4),
      PIN(FRAME_HEADER, mcus_per_row, 32, 4),
      PIN(FRAME_HEADER, mcu_count, 36, 4),
      PIN(FRAME_HEADER, components, 40, 8),
      PIN(FRAME_COMPONENT, component_id, 0, 4),
      PIN(FRAME_COMPONENT, h_sampling, 4, 4),
      PIN(FRAME_COMPONENT, v_sampling, 8, 4),
      PIN(FRAME_COMPONENT, quant_table_id, 12, 4),
      PIN(QUANT_TABLE, precision, 0, 4),
      PIN(QUANT_TABLE, table_id, 4, 4),
      PIN(QUANT_TABLE, values, 8, 8),
      PIN(QUANT_TABLE, storage, 16, 168),
      PIN(HUFFMAN_TABLE_SLOT, table_class, 0, 4),
      PIN(HUFFMAN_TABLE_SLOT, table_id, 4, 4),
      PIN(HUFFMAN_TABLE_SLOT, table, 8, 8),
      PIN(QUANT_TABLE_SPEC, table_id, 0, 4),
      PIN(QUANT_TABLE_SPEC, table_bytes, 8, 8),
      PIN(HUFFMAN_TABLE_SPEC, table_class, 0, 4),
      PIN(HUFFMAN_TABLE_SPEC, table_id, 4, 4),
      PIN(HUFFMAN_TABLE_SPEC, bits, 8, 8),
      PIN(HUFFMAN_TABLE_SPEC, huffval, 16, 8),
      PIN(RAW_PLANES, plane_kind, 0, 4),
      PIN(RAW_PLANES, planes, 8, 32),
      PIN(RMX_LIB_VERSION, major_version, 0, 4),
      PIN(RMX_LIB_VERSION, minor_version, 4, 4),
      PIN(RMX_LIB_VERSION, build_number, 8, 4),
      PIN(RMX_LIB_VERSION, library_name, 16, 8),
      PIN(RMX_LIB_VERSION, version_text, 24, 8),
      PIN(RMX_LIB_VERSION, internal_version_text, 32, 8),
      PIN(RMX_LIB_VERSION, build_date, 40, 8),
      PIN(RMX_LIB_VERSION, tool_chain, 48, 8),
  };
  for (const FieldPin& pin : pins) {
    EXPECT_EQ(pin.offset, pin.expected_offset) << pin.name;
    EXPECT_EQ(pin.size, pin.expected_size) << pin.name;
  }
  // Enumerations travel in i32 fields; their values are part of the interface.
  EXPECT_EQ(sizeof(RMX_STATUS), 4u);
  // Callers compile these numbers in, so existing enumerators must keep their values. Only a
  // sample is pinned; an entry inserted ahead of one that has no explicit number would shift it.
  EXPECT_EQ(RMX_STATUS_ERROR_ACCESS_TO_JPEG_COMMENT_BUFFER, -30);
  EXPECT_EQ(RMX_MODE_READ_THUMBNAIL_BUFFER, 21);
  EXPECT_EQ(RMX_COLOR_OTHER, 255);
  EXPECT_EQ(RMX_SUBSAMPLING_4224, 4);
  // Zero means that a zero-filled RAW_PLANES already selects coefficients.
  EXPECT_EQ(RMX_PLANE_KIND_COEFFICIENTS, 0);
  // JPEG_PROPERTIES gives raw_planes only 8 bytes, so its size says nothing about this 40-byte
  // record, which has to be checked directly: planes starts at 8 and takes 32.
  EXPECT_EQ(sizeof(RAW_PLANES), 40u);
}

#undef PIN

}  // namespace
