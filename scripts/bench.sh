#!/usr/bin/env bash
# Builds the benchmarks (Release, Linux) and runs each one. The decode benchmark
# reads real photographs, made once into $RMX_PHOTOS (default /tmp/photos) by
# the shared photo script.
set -euo pipefail
cd "$(dirname "$0")/.."
photos=${RMX_PHOTOS:-/tmp/photos}
if [ ! -f "$photos/large_grey_q75.jpg" ]; then
  maker=${RMX_PHOTO_SCRIPT:-../shared/tools/make-photos.sh}
  [ -x "$maker" ] || maker=/work/shared/tools/make-photos.sh
  "$maker" "$photos"
fi
for size in small medium large; do
  if [ ! -f "$photos/${size}_444_q90_prog.jpg" ]; then
    cjpeg -quality 90 -sample 1x1 -progressive "$photos/$size.ppm" > "$photos/${size}_444_q90_prog.jpg"
  fi
done
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DRMX_BENCH=ON >/dev/null
cmake --build build/bench -j "$(nproc)"
# The decode benchmark takes the photo folder; the block-level ones make their own data.
for b in build/bench/bench/*_bench; do
  echo "=== $(basename "$b")"
  if [ "$(basename "$b")" = decode_bench ]; then "$b" "$photos"; else "$b"; fi
done
