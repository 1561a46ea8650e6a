/* Smallest use of the library: prints its version. */
#include <stdio.h>
#include "rmx.h"

int main(void) {
  printf("rmx example: %s\n", rmxErrorStr(0));
  return 0;
}
