#!/usr/bin/env bash
# Builds the benchmarks (Release, Linux) and runs each one. The decode and encode
# benchmarks read real photographs, made once into $RMX_PHOTOS (default
# /tmp/photos) by the shared photo script.
set -euo pipefail
cd "$(dirname "$0")/.."
photos=${RMX_PHOTOS:-/tmp/photos}
if [ ! -f "$photos/large_grey_q75.jpg" ]; then
  maker=${RMX_PHOTO_SCRIPT:-../shared/tools/make-photos.sh}
  [ -x "$maker" ] || maker=/work/shared/tools/make-photos.sh
  "$maker" "$photos"
fi
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DRMX_BENCH=ON >/dev/null
cmake --build build/bench -j "$(nproc)"
# The decode and encode benchmarks take the photo folder; the block-level ones make their own data.
for b in build/bench/bench/*_bench; do
  echo "=== $(basename "$b")"
  case "$(basename "$b")" in
    decode_bench | encode_bench) "$b" "$photos" ;;
    *) "$b" ;;
  esac
done
