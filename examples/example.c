/* Smallest use of the library: prints its version. */
#include <stdio.h>
#include "rmx.h"

int main(void) {
  const RMX_LIB_VERSION* version = rmxGetLibVersion();
  printf("rmx %s (%s)\n", version->version_text, rmxErrorStr(0));
  return 0;
}
