// The table of specialised input routines by MCU_ROUTINE_CODE. Each one gathers
// an MCU tile for a colour kernel; the table names them as they are built, and
// the selection refuses a layout whose routine is still missing (or lets a
// generic routine serve where that gives the very same samples).
#include "encoder/input_selection.h"

MCU_ROUTINE fastInputRoutine(MCU_ROUTINE_CODE) { return nullptr; }
