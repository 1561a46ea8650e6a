// The fixed English texts of the RMX_STATUS values.
#pragma once

#include <cstdint>

// Text of a status 2..-30; "Unknown error code" for every other value.
const char* statusText(int32_t status);
