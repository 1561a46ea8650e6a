// The library's one constant version record.
#pragma once

#include "rmx.h"

extern const RMX_LIB_VERSION kLibVersion;
