#include "interface/lib_version.h"

const RMX_LIB_VERSION kLibVersion = {
    2,
    0,
    18,
    "rmx20l.lib",
    "2.0.18",
    "[2.0.18.50]",
    "Oct  3 2025",
    "Microsoft*",
};
