#include "codec/coefficient_buffer.h"

#include <algorithm>
#include <cstring>

#include "codec/frame_grid.h"
#include "platform/platform_heap.h"

namespace {

// The record's size rounded up so that the blocks after it stay 16-byte aligned.
constexpr size_t kHeaderBytes = (sizeof(IMAGE_COEF_BUFFER) + 15) & ~size_t{15};
// Piece 0 and 1 come from the heap, piece 2 is a mapping.
constexpr int32_t kMappedPiece = 2;

void releasePiece(void* memory, int32_t piece, size_t bytes) {
  if (piece == kMappedPiece) {
    platformMappedFree(memory, bytes);
  } else {
    platformAlignedFree(memory);
  }
}

// Pieces 1 and 2 of `buffer`, released; piece 0 holds the record and goes last.
void releaseLaterPieces(IMAGE_COEF_BUFFER* buffer) {
  for (int32_t i = kCoefficientPieces - 1; i >= 1; --i) {
    releasePiece(buffer->piece_memory[i], i, buffer->piece_bytes[i]);
    buffer->piece_memory[i] = nullptr;
    buffer->piece_bytes[i] = 0;
  }
}

// Whether the pieces `buffer` holds can take the plan's.
bool piecesFit(const IMAGE_COEF_BUFFER* buffer, const COEF_PIECE_PLAN& plan) {
  for (int32_t i = 0; i < kCoefficientPieces; ++i) {
    if (plan.bytes[i] > buffer->piece_bytes[i]) return false;
  }
  return true;
}

// A buffer whose pieces take the plan: the record zeroed at the front of piece
// 0. Null when the heap or the system refuses (nothing is kept then).
IMAGE_COEF_BUFFER* allocatePieces(const COEF_PIECE_PLAN& plan) {
  void* first = platformAlignedAlloc(plan.bytes[0], 16);
  if (first == nullptr) return nullptr;
  platformAdviseHugePages(first, plan.bytes[0]);
  auto* buffer = static_cast<IMAGE_COEF_BUFFER*>(first);
  std::memset(buffer, 0, sizeof(IMAGE_COEF_BUFFER));
  buffer->piece_memory[0] = first;
  buffer->piece_bytes[0] = plan.bytes[0];
  for (int32_t i = 1; i < kCoefficientPieces; ++i) {
    if (plan.bytes[i] == 0) continue;
    void* memory = i == kMappedPiece ? platformMappedAlloc(plan.bytes[i]) : platformAlignedAlloc(plan.bytes[i], 16);
    if (memory == nullptr) {
      releaseCoefficientBuffer(buffer);
      return nullptr;
    }
    if (i != kMappedPiece) platformAdviseHugePages(memory, plan.bytes[i]);
    buffer->piece_memory[i] = memory;
    buffer->piece_bytes[i] = plan.bytes[i];
  }
  return buffer;
}

}  // namespace

COEF_PIECE_PLAN planCoefficientPieces(int64_t row_blocks, int32_t mcu_rows, bool masks) {
  COEF_PIECE_PLAN plan{};
  // Each block, with its mask of non-zero coefficients when decoding.
  const size_t blockBytes = sizeof(COEF_BLOCK) + (masks ? sizeof(uint64_t) : 0);
  const size_t rowBytes = static_cast<size_t>(row_blocks) * blockBytes;
  // An MCU row is at most 8192 MCUs of 10 blocks, far below a heap piece: each
  // heap piece takes at least one row.
  const auto fitting = [&](size_t room) {
    return static_cast<int32_t>(std::min<size_t>(room / rowBytes, static_cast<size_t>(INT32_MAX)));
  };
  plan.rows[0] = std::min(mcu_rows, std::max(1, fitting(kHeapPieceBytes - kHeaderBytes)));
  const size_t firstBytes = kHeaderBytes + static_cast<size_t>(plan.rows[0]) * rowBytes;
  int32_t left = mcu_rows - plan.rows[0];
  // The second heap piece stays smaller than the first by the slack, so that
  // the heap keeps both.
  plan.rows[1] = std::min(left, firstBytes > kHeapPieceSlackBytes ? fitting(firstBytes - kHeapPieceSlackBytes) : 0);
  left -= plan.rows[1];
  plan.rows[2] = left;
  plan.bytes[0] = firstBytes;
  for (int32_t i = 1; i < kCoefficientPieces; ++i) plan.bytes[i] = static_cast<size_t>(plan.rows[i]) * rowBytes;
  return plan;
}

void prepareCoefficientRow(const IMAGE_COEF_BUFFER* buffer, int32_t row, bool masks) {
  if (row < buffer->piece_first_row[kMappedPiece] || row >= buffer->mcu_rows) return;
  const size_t rowBlocks = static_cast<size_t>(buffer->mcus_per_row) * static_cast<size_t>(buffer->blocks_per_mcu);
  platformPrepareWrite(mcuBlocks(buffer, 0, row), rowBlocks * sizeof(COEF_BLOCK));
  if (masks) platformPrepareWrite(mcuMasks(buffer, 0, row), rowBlocks * sizeof(uint64_t));
}

void releaseCoefficientBuffer(IMAGE_COEF_BUFFER* buffer) {
  if (buffer == nullptr) return;
  releaseLaterPieces(buffer);
  platformAlignedFree(buffer->piece_memory[0]);
}

int32_t layoutCoefficientBuffer(JPEG_PROPERTIES* p, bool masks) {
  const FRAME_HEADER& frame = p->frame;
  const int32_t n = frame.component_count;
  if (n < 1 || frame.components == nullptr) return RMX_STATUS_ERROR_COMP;
  if (n > kMaxProgressiveComponents) return RMX_STATUS_UNSUPPORTED_FRAME;
  const FRAME_GRID grid = frameGrid(frame);
  int32_t blocksPerMcu = 0;
  for (int32_t k = 0; k < n; ++k) blocksPerMcu += frameComponentH(frame, k) * frameComponentV(frame, k);
  if (blocksPerMcu > kMaxBlocksPerMcu) return RMX_STATUS_UNSUPPORTED_FRAME;
  if (grid.mcus_per_row < 1 || grid.mcu_rows < 1) return RMX_STATUS_ERROR_DNL;

  // Sizes in 64 bits: a 65535 x 65535 frame of 4:4:4:4 needs far more than 2^32 bytes.
  const int64_t rowBlocks = static_cast<int64_t>(grid.mcus_per_row) * blocksPerMcu;
  const int64_t blocks = rowBlocks * grid.mcu_rows;
  IMAGE_COEF_BUFFER* buffer = p->coefficient_buffer;
  if (blocks > kMaxCoefficientBufferBytes / static_cast<int64_t>(sizeof(COEF_BLOCK))) {
    // Refused before anything is allocated; an earlier buffer is no use to this image.
    releaseCoefficientBuffer(buffer);
    p->coefficient_buffer = nullptr;
    return RMX_STATUS_MEMORY_ERROR;
  }
  const COEF_PIECE_PLAN plan = planCoefficientPieces(rowBlocks, grid.mcu_rows, masks);
  if (buffer == nullptr || !piecesFit(buffer, plan)) {
    // Nothing of the old buffer's content is wanted: release before allocating.
    releaseCoefficientBuffer(buffer);
    p->coefficient_buffer = nullptr;
    buffer = allocatePieces(plan);
    if (buffer == nullptr) return RMX_STATUS_MEMORY_ERROR;
    buffer->capacity_blocks = blocks;
    p->coefficient_buffer = buffer;
  }
  int32_t firstRow = 0;
  for (int32_t i = 0; i < kCoefficientPieces; ++i) {
    auto* memory = static_cast<uint8_t*>(buffer->piece_memory[i]);
    const bool used = plan.rows[i] > 0;
    buffer->piece_first_row[i] = used || i == 0 ? firstRow : kNoCoefficientRow;
    buffer->piece_blocks[i] = used ? reinterpret_cast<COEF_BLOCK*>(memory + (i == 0 ? kHeaderBytes : 0)) : nullptr;
    buffer->piece_masks[i] =
        used && masks ? reinterpret_cast<uint64_t*>(buffer->piece_blocks[i] + rowBlocks * plan.rows[i]) : nullptr;
    firstRow += plan.rows[i];
  }
  // A piece left unused while a later one is used (a row too large for the
  // second heap piece) is passed over: its first row is the next piece's.
  if (plan.rows[1] == 0 && plan.rows[2] > 0) buffer->piece_first_row[1] = buffer->piece_first_row[2];
  buffer->image_blocks = blocks;
  buffer->blocks_per_mcu = blocksPerMcu;
  buffer->mcus_per_row = grid.mcus_per_row;
  buffer->mcu_rows = grid.mcu_rows;
  buffer->component_count = n;
  int32_t offset = 0;
  for (int32_t k = 0; k < kMaxProgressiveComponents; ++k) {
    const bool present = k < n;
    const int32_t h = present ? frameComponentH(frame, k) : 1;
    const int32_t v = present ? frameComponentV(frame, k) : 1;
    buffer->component_offset[k] = offset;
    buffer->component_h[k] = h;
    buffer->component_v[k] = v;
    // The component's samples cover ceil(X * h / Hmax) columns and
    // ceil(Y * v / Vmax) rows (T.81 A.1.1); its blocks cover those.
    const int64_t columns = (static_cast<int64_t>(frame.frame_width) * h + grid.max_h - 1) / grid.max_h;
    const int64_t rows = (static_cast<int64_t>(frame.frame_height) * v + grid.max_v - 1) / grid.max_v;
    buffer->component_blocks_across[k] = present ? static_cast<int32_t>((columns + 7) / 8) : 0;
    buffer->component_blocks_down[k] = present ? static_cast<int32_t>((rows + 7) / 8) : 0;
    if (present) offset += h * v;
  }
  return RMX_STATUS_SUCCESS;
}
