// The decoder's own facts of the image being read that outlive one call and
// are no field of the record: they sit in the heap block rmxInit hangs on the
// stream, after the coder workspace and before the call state the entry steps
// keep (interface/call_entry.h), so the record's completion counters keep the
// meaning the record gives them.
#pragma once

#include <cstdint>

#include "rmx.h"

struct DECODE_FACTS {
  // A sequential image read in one-component scans: bit k once a scan brought
  // frame component k (T.81 B.2.3: each component in exactly one scan).
  uint32_t components_scanned;
};

// The start of the block rmxInit allocates: the workspace the stream points to,
// then the decoder's facts.
struct CODER_BLOCK {
  CODER_WORKSPACE coder;
  DECODE_FACTS decode;
};

// The facts of the record's block (a record set up by rmxInit).
inline DECODE_FACTS* decodeFacts(JPEG_PROPERTIES* p) {
  return &reinterpret_cast<CODER_BLOCK*>(p->stream.workspace)->decode;
}
