// Counts of work the library reports as it goes, so that tests can bound what a
// stream costs without timing it. The shipped library counts nothing; the test
// build of the platform layer keeps the totals (platform_hooks.h).
#pragma once

#include <cstdint>

// Blocks the decoder entropy-decoded one by one (blocks it could tell apart
// without decoding are not counted).
void platformCountDecodedBlocks(int64_t blocks);
// MCUs transformed and handed to output, by the decoders that report them
// (progressive and region reads).
void platformCountOutputMcus(int64_t mcus);
// Huffman tables whose fast lookups the decoder built (one per table definition).
void platformCountLookupBuilds(int64_t tables);
