#include "encoder/input_selection.h"

// Placeholder: installs no routine, so only raw-plane writes run.
int32_t selectMcuInputRoutine(JPEG_PROPERTIES* properties) {
  properties->mcu_routine_code = 0;
  return 0;
}
