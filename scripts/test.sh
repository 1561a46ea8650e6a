#!/usr/bin/env bash
# Builds and runs every test: the Linux build (unit and oracle tests, then an
# install into a temporary prefix that the example, a raw-planes program and the
# README's C snippets are built against), the same tests under AddressSanitizer
# and UndefinedBehaviorSanitizer with the fuzzers, and the Windows DLL's tests
# under wine, which compare their decodes with the digests the Linux run has
# just written.
# RMX_SKIP_WINDOWS=1 or RMX_SKIP_SANITIZE=1 shorten a developer's loop; CI runs everything.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh  # installs only what is missing
jobs=$(nproc)
run() { echo; echo "=== $*"; "$@"; }
stage() { echo; echo "--- $1 done after ${SECONDS}s"; }

# The Linux oracle tests write build/cross/ afresh; the Windows tests fail without it.
rm -rf build/cross
run cmake -S . -B build/linux -G Ninja -DCMAKE_BUILD_TYPE=Release -DRMX_BENCH=ON >/dev/null
run cmake --build build/linux -j "$jobs"
run ctest --test-dir build/linux --output-on-failure -j "$jobs"

# The installed library as a user meets it: pkg-config and find_package(rmx).
prefix=$(mktemp -d /tmp/rmx-install.XXXXXX)
trap 'rm -rf "$prefix"' EXIT
run cmake --install build/linux --prefix "$prefix/usr" >/dev/null
pc_dir=$(dirname "$(find "$prefix/usr" -name rmx.pc)")
lib_dir=$(dirname "$(find "$prefix/usr" -name 'librmx.so' | head -n 1)")
cjpeg -grayscale <(printf 'P5\n16 8\n255\n'; head -c 128 /dev/urandom) > "$prefix/grey.jpg"
# shellcheck disable=SC2046
run cc -std=c11 -Wall -Wextra -Wshadow -Wconversion -Wsign-conversion -Wpedantic -Werror examples/example.c \
  -o "$prefix/with_pkg_config" \
  $(PKG_CONFIG_PATH="$pc_dir" pkg-config --cflags --libs rmx)
LD_LIBRARY_PATH="$lib_dir" run "$prefix/with_pkg_config" "$prefix/grey.jpg" "$prefix/grey.pgm"
run cmake -S tests/install -B "$prefix/consumer" -G Ninja -DCMAKE_PREFIX_PATH="$prefix/usr" >/dev/null
run cmake --build "$prefix/consumer"
run "$prefix/consumer/rmx_consumer" "$prefix/grey.jpg" "$prefix/grey2.pgm"
cmp "$prefix/grey.pgm" "$prefix/grey2.pgm"
# Raw planes through the installed header: coefficients read, written back, read again.
cjpeg <(printf 'P6\n45 29\n255\n'; head -c 3915 /dev/urandom) > "$prefix/colour.jpg"
run "$prefix/consumer/raw_planes_round_trip" "$prefix/colour.jpg"
run "$prefix/consumer/raw_planes_round_trip" "$prefix/grey.jpg"
# The README's read and write snippets, as a user copies them.
run "$prefix/consumer/readme_snippets" "$prefix/readme.jpg" "$prefix/grey.jpg"
stage "Linux build, tests and install"

if [ "${RMX_SKIP_SANITIZE:-0}" != 1 ]; then
  run cmake -S . -B build/sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRMX_SANITIZE=ON >/dev/null
  run cmake --build build/sanitize -j "$jobs"
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    run ctest --test-dir build/sanitize --output-on-failure -j "$jobs"
  run scripts/fuzz.sh
  stage "sanitizers and fuzzing"
fi

if [ "${RMX_SKIP_WINDOWS:-0}" != 1 ]; then
  export WINEDEBUG=-all
  run cmake -S . -B build/windows -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake >/dev/null
  run cmake --build build/windows -j "$jobs"
  run ctest --test-dir build/windows --output-on-failure -j "$jobs"
  stage "Windows build and tests under wine"
fi
echo
echo "all test suites passed"
