#!/usr/bin/env bash
# Installs what a script needs on a fresh Debian machine (as root, or through
# sudo). Checks first and does nothing when everything is already there, so the
# other scripts call it on every run.
#
#   scripts/install-deps.sh [example | bench | fuzz | test]
#
# example: the compiler, CMake and Ninja (the library and the example program)
#          and cjpeg/djpeg, which make and check the example's demo files;
# bench:   those and libjpeg-turbo's libraries, the benchmarks' rival;
# fuzz:    those of the example and clang with its libFuzzer and sanitizer runtimes;
# test:    (the default) everything scripts/test.sh runs: all of the above,
#          GoogleTest, pkg-config, valgrind and, unless RMX_SKIP_WINDOWS=1, the mingw
#          cross compiler and wine.
set -euo pipefail
what=${1:-test}
case "$what" in
  example | bench | fuzz | test) ;;
  *)
    echo "usage: $0 [example | bench | fuzz | test]" >&2
    exit 2
    ;;
esac
need=()
command -v cmake >/dev/null || need+=(cmake)
command -v ninja >/dev/null || need+=(ninja-build)
command -v g++ >/dev/null || need+=(g++)
command -v cjpeg >/dev/null || need+=(libjpeg-turbo-progs)
if [ "$what" = bench ] || [ "$what" = test ]; then
  [ -f /usr/include/turbojpeg.h ] || need+=(libturbojpeg0-dev)
  [ -f /usr/include/jpeglib.h ] || need+=(libjpeg62-turbo-dev)
fi
if [ "$what" = fuzz ] || [ "$what" = test ]; then
  command -v clang++ >/dev/null || need+=(clang)
  # libFuzzer and the sanitizer runtimes of clang.
  compgen -G '/usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a' >/dev/null ||
    need+=(libclang-rt-14-dev)
fi
if [ "$what" = test ]; then
  command -v pkg-config >/dev/null || need+=(pkg-config)
  [ -d /usr/src/googletest ] || need+=(googletest)
  [ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
  # memcheck, for the tests of reads that must not use bytes they never wrote.
  command -v valgrind >/dev/null || need+=(valgrind)
  if [ "${RMX_SKIP_WINDOWS:-0}" != 1 ]; then
    command -v x86_64-w64-mingw32-g++-posix >/dev/null || need+=(g++-mingw-w64-x86-64-posix)
    command -v wine64 >/dev/null || [ -x /usr/lib/wine/wine64 ] || need+=(wine64)
  fi
fi
[ ${#need[@]} -eq 0 ] && exit 0
echo "installing: ${need[*]}"
sudo=()
[ "$(id -u)" = 0 ] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
