#!/usr/bin/env bash
# Builds and runs every test: the Linux build, the same tests under AddressSanitizer
# and UndefinedBehaviorSanitizer, and the Windows DLL's tests under wine.
# RMX_SKIP_WINDOWS=1 or RMX_SKIP_SANITIZE=1 shorten a developer's loop; CI runs everything.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc)
run() { echo; echo "=== $*"; "$@"; }

run cmake -S . -B build/linux -G Ninja -DCMAKE_BUILD_TYPE=Release -DRMX_BENCH=ON >/dev/null
run cmake --build build/linux -j "$jobs"
run ctest --test-dir build/linux --output-on-failure -j "$jobs"

if [ "${RMX_SKIP_SANITIZE:-0}" != 1 ]; then
  run cmake -S . -B build/sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRMX_SANITIZE=ON >/dev/null
  run cmake --build build/sanitize -j "$jobs"
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    run ctest --test-dir build/sanitize --output-on-failure -j "$jobs"
  if [ -x scripts/fuzz.sh ]; then run scripts/fuzz.sh; fi
fi

if [ "${RMX_SKIP_WINDOWS:-0}" != 1 ]; then
  export WINEDEBUG=-all
  run cmake -S . -B build/windows -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake >/dev/null
  run cmake --build build/windows -j "$jobs"
  run ctest --test-dir build/windows --output-on-failure -j "$jobs"
fi
echo
echo "all test suites passed"
