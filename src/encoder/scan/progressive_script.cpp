/*
 * Picks a constant scan list by component count and colour, then expands it into heap records for
 * a progressive write. The lookup returns a pointer into static tables, which nobody frees; the
 * build step copies the entries and adds the frame's sampling factors, and the release step gives
 * back its two blocks. Order within a script matters: a band's first scan has Ah 0, and each
 * refinement's Ah equals the Al reached before it, as the grey AC bands go from 2 to 1 to 0. DC
 * comes first, and every AC scan names a single component.
 */
#include "encoder/scan/progressive_script.h"

#include <cstring>

#include "platform/platform_heap.h"

namespace {

constexpr size_t kRecordAlignment = 16;

// Grey: DC with one bit held back, a low and a high AC band with two bits held
// back, then the refinements.
constexpr SCRIPT_SCAN kGreyScript[] = {
    {1, {0}, 0, 0, 0, 1},  {1, {0}, 1, 5, 0, 2},  {1, {0}, 6, 63, 0, 2},
    {1, {0}, 1, 63, 2, 1}, {1, {0}, 0, 0, 1, 0},  {1, {0}, 1, 63, 1, 0},
};

// Two components of no known colour: spectral selection only.
constexpr SCRIPT_SCAN kTwoComponentScript[] = {
    {2, {0, 1}, 0, 0, 0, 0}, {1, {0}, 1, 5, 0, 0},  {1, {1}, 1, 5, 0, 0},
    {1, {0}, 6, 63, 0, 0},   {1, {1}, 6, 63, 0, 0},
};

// Three components without a luminance channel (RGB or other): every component
// treated alike.
constexpr SCRIPT_SCAN kThreeComponentScript[] = {
    {3, {0, 1, 2}, 0, 0, 0, 1}, {1, {0}, 1, 5, 0, 0},  {1, {1}, 1, 5, 0, 0},
    {1, {2}, 1, 5, 0, 0},       {3, {0, 1, 2}, 0, 0, 1, 0}, {1, {0}, 6, 63, 0, 0},
    {1, {1}, 6, 63, 0, 0},      {1, {2}, 6, 63, 0, 0},
};

// YCbCr: luminance in two bands with two bits held back, chroma whole with one.
constexpr SCRIPT_SCAN kYccScript[] = {
    {3, {0, 1, 2}, 0, 0, 0, 1}, {1, {0}, 1, 5, 0, 2},  {1, {2}, 1, 63, 0, 1},
    {1, {1}, 1, 63, 0, 1},      {1, {0}, 6, 63, 0, 2}, {1, {0}, 1, 63, 2, 1},
    {3, {0, 1, 2}, 0, 0, 1, 0}, {1, {2}, 1, 63, 1, 0}, {1, {1}, 1, 63, 1, 0},
    {1, {0}, 1, 63, 1, 0},
};

// Four components without a luminance channel (CMYK or other).
constexpr SCRIPT_SCAN kFourComponentScript[] = {
    {4, {0, 1, 2, 3}, 0, 0, 0, 1}, {1, {0}, 1, 5, 0, 0},  {1, {1}, 1, 5, 0, 0},
    {1, {2}, 1, 5, 0, 0},          {1, {3}, 1, 5, 0, 0},  {4, {0, 1, 2, 3}, 0, 0, 1, 0},
    {1, {0}, 6, 63, 0, 0},         {1, {1}, 6, 63, 0, 0}, {1, {2}, 6, 63, 0, 0},
    {1, {3}, 6, 63, 0, 0},
};

// YCCK: the YCbCr script with K sent whole at full precision.
constexpr SCRIPT_SCAN kYcckScript[] = {
    {4, {0, 1, 2, 3}, 0, 0, 0, 1}, {1, {0}, 1, 5, 0, 2},  {1, {2}, 1, 63, 0, 1},
    {1, {1}, 1, 63, 0, 1},         {1, {3}, 1, 63, 0, 0}, {1, {0}, 6, 63, 0, 2},
    {1, {0}, 1, 63, 2, 1},         {4, {0, 1, 2, 3}, 0, 0, 1, 0}, {1, {2}, 1, 63, 1, 0},
    {1, {1}, 1, 63, 1, 0},         {1, {0}, 1, 63, 1, 0},
};

// N is deduced from the array, so the scan count follows when a script gains or loses an entry.
template <size_t N>
constexpr SCRIPT_TABLE table(const SCRIPT_SCAN (&scans)[N]) {
  return {scans, static_cast<int32_t>(N)};
}

}  // namespace

// A known count with an unsuited colour leaves the switch and ends like an unknown count: (3,
// CMYK) and (5, other) both give a null list with scan_count 0.
SCRIPT_TABLE progressiveScriptFor(int32_t n, int32_t color) {
  switch (n) {
    case 1:
      if (color == RMX_COLOR_GRAY) return table(kGreyScript);
      break;
    case 2:
      if (color == RMX_COLOR_OTHER) return table(kTwoComponentScript);
      break;
    case 3:
      if (color == RMX_COLOR_YCBCR) return table(kYccScript);
      if (color == RMX_COLOR_RGB || color == RMX_COLOR_OTHER) return table(kThreeComponentScript);
      break;
    case 4:
      if (color == RMX_COLOR_YCCK) return table(kYcckScript);
      if (color == RMX_COLOR_CMYK || color == RMX_COLOR_OTHER) return table(kFourComponentScript);
      break;
    default:
      break;
  }
  return {nullptr, 0};
}

// The script is cleared before anything can fail, so a failed build leaves null pointers and a
// zero count. A script that is already built must be released first, or its blocks are lost.
int32_t buildProgressiveScript(const SCRIPT_TABLE& t, const FRAME_HEADER& frame, PROGRESSIVE_SCAN_SCRIPT* script) {
  *script = PROGRESSIVE_SCAN_SCRIPT{};
  const size_t count = static_cast<size_t>(t.scan_count);
  auto* scans = static_cast<SCAN_RECORD*>(platformAlignedAlloc(count * sizeof(SCAN_RECORD), kRecordAlignment));
  if (scans == nullptr) return RMX_STATUS_MEMORY_ERROR;
  // One block serves all scans, with kMaxScanComponents entries for each however few the scan
  // uses.
  auto* components = static_cast<SCAN_COMPONENT*>(
      platformAlignedAlloc(count * kMaxScanComponents * sizeof(SCAN_COMPONENT), kRecordAlignment));
  if (components == nullptr) {
    platformAlignedFree(scans);
    return RMX_STATUS_MEMORY_ERROR;
  }
  std::memset(static_cast<void*>(components), 0, count * kMaxScanComponents * sizeof(SCAN_COMPONENT));
  for (size_t s = 0; s < count; ++s) {
    const SCRIPT_SCAN& entry = t.scans[s];
    SCAN_RECORD& scan = scans[s];
    scan = SCAN_RECORD{};
    scan.scan_component_count = entry.component_count;
    scan.spectral_start = entry.ss;
    scan.spectral_end = entry.se;
    scan.approx_high = entry.ah;
    scan.approx_low = entry.al;
    // Fixed stride: with four entries per scan, scan 2 starts at entry 8. These pointers reach
    // into the shared block and must not be freed singly.
    scan.scan_components = components + s * kMaxScanComponents;
    for (int32_t j = 0; j < entry.component_count; ++j) {
      SCAN_COMPONENT& c = scan.scan_components[j];
      c.frame_component_index = entry.components[j];
      // Sampling is looked up by frame index, not by the position j in the scan, so the frame must
      // describe each component the script names.
      c.h_sampling = frame.components[c.frame_component_index].h_sampling;
      c.v_sampling = frame.components[c.frame_component_index].v_sampling;
    }
  }
  script->scans = scans;
  script->components = components;
  script->scan_count = t.scan_count;
  return RMX_STATUS_SUCCESS;
}

void releaseProgressiveScript(PROGRESSIVE_SCAN_SCRIPT* script) {
  platformAlignedFree(script->components);
  platformAlignedFree(script->scans);
  *script = PROGRESSIVE_SCAN_SCRIPT{};
}
