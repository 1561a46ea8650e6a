#include "interface/lib_version.h"

#include "rmx_version.h"

// The numbers and texts come from the project version; the date and tool chain
// are the fixed texts callers have always been shown.
const RMX_LIB_VERSION kLibVersion = {
    RMX_VERSION_MAJOR,
    RMX_VERSION_MINOR,
    RMX_VERSION_PATCH,
    RMX_STATIC_LIBRARY_NAME,
    RMX_VERSION_TEXT,
    RMX_INTERNAL_VERSION_TEXT,
    "Oct  3 2025",
    "Microsoft*",
};
