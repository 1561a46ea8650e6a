#!/usr/bin/env bash
# Builds the benchmarks (Release, Linux) and runs each one against libjpeg-turbo.
# The decode and encode benchmarks read real photographs in $RMX_PHOTOS (default
# /tmp/photos); when they are missing this script makes them once with the
# team's photo script, ../shared/tools/make-photos.sh beside the repository
# (or $RMX_PHOTO_SCRIPT).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh bench
photos=${RMX_PHOTOS:-/tmp/photos}
if [ ! -f "$photos/large_grey_q75.jpg" ]; then
  # Beside the main checkout, also when this is a git worktree elsewhere.
  main=$(dirname "$(git rev-parse --path-format=absolute --git-common-dir 2>/dev/null || echo "$PWD/.git")")
  maker=${RMX_PHOTO_SCRIPT:-$main/../shared/tools/make-photos.sh}
  if [ ! -x "$maker" ]; then
    echo "no photos in $photos: run make-photos.sh $photos (set RMX_PHOTO_SCRIPT to its path)"
    exit 1
  fi
  "$maker" "$photos"
fi
for size in small medium large; do
  if [ ! -f "$photos/${size}_444_q90_prog.jpg" ]; then
    cjpeg -quality 90 -sample 1x1 -progressive "$photos/$size.ppm" > "$photos/${size}_444_q90_prog.jpg"
  fi
  if [ ! -f "$photos/${size}_grey_q75_prog.jpg" ]; then
    cjpeg -quality 75 -grayscale -progressive "$photos/$size.ppm" > "$photos/${size}_grey_q75_prog.jpg"
  fi
  if [ ! -f "$photos/${size}_420_q75_rst_prog.jpg" ]; then
    cjpeg -quality 75 -sample 2x2 -restart 1 -progressive "$photos/$size.ppm" > "$photos/${size}_420_q75_rst_prog.jpg"
  fi
done
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DRMX_BENCH=ON -DRMX_BUILD_TESTS=OFF >/dev/null
cmake --build build/bench -j "$(nproc)"
# The decode and encode benchmarks take the photo folder; the block-level ones make their own data.
for b in build/bench/bench/*_bench; do
  echo "=== $(basename "$b")"
  case "$(basename "$b")" in
    decode_bench | encode_bench | progressive_size_bench) "$b" "$photos" ;;
    *) "$b" ;;
  esac
done
