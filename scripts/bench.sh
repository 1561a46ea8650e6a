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
# Each file is written under a temporary name and moved into place, so that a run
# beside another one never reads half a file.
make_jpeg() {  # output cjpeg-options... master
  local out=$1
  shift
  [ -f "$out" ] && return 0
  cjpeg "$@" >"$out.tmp.$$" && mv "$out.tmp.$$" "$out"
}
# A 48-megapixel master: the 12-megapixel one tiled 2x2 with ImageMagick (the real
# one; /usr/local/bin/convert may be a stand-in), with the photo script's variants.
if [ ! -f "$photos/huge.ppm" ]; then
  /usr/bin/convert "$photos/large.ppm" \( +clone \) +append \( +clone \) -append \
    -depth 8 -type TrueColor "ppm:$photos/huge.ppm.tmp.$$"
  mv "$photos/huge.ppm.tmp.$$" "$photos/huge.ppm"
fi
make_jpeg "$photos/huge_420_q75.jpg" -quality 75 -sample 2x2 "$photos/huge.ppm"
make_jpeg "$photos/huge_444_q90.jpg" -quality 90 -sample 1x1 "$photos/huge.ppm"
make_jpeg "$photos/huge_420_q75_prog.jpg" -quality 75 -sample 2x2 -progressive "$photos/huge.ppm"
make_jpeg "$photos/huge_grey_q75.jpg" -quality 75 -grayscale "$photos/huge.ppm"
make_jpeg "$photos/huge_420_q75_rst.jpg" -quality 75 -sample 2x2 -restart 1 "$photos/huge.ppm"
# Real photographs as their makers encoded them, in $photos/real: the JPEG files
# of Debian's lomiri-wallpapers package, fetched as a download (apt-get download)
# and unpacked with dpkg -x, never installed; the photo script leaves the
# unpacked package in $photos/.src, which is used when present.
if [ ! -d "$photos/real" ]; then
  src="$photos/.src/usr/share/backgrounds"
  if ! ls "$src"/*.jpg >/dev/null 2>&1; then
    scratch=$(mktemp -d)
    (cd "$scratch" && apt-get download lomiri-wallpapers-16.04)
    dpkg -x "$scratch"/lomiri-wallpapers-16.04_*.deb "$scratch/unpacked"
    src="$scratch/unpacked/usr/share/backgrounds"
  fi
  mkdir -p "$photos/real.tmp.$$"
  cp "$src"/*.jpg "$photos/real.tmp.$$/"
  mv -T "$photos/real.tmp.$$" "$photos/real"
  [ -n "${scratch:-}" ] && rm -rf "$scratch"
fi
# Variants of every size the photo script does not make. The decode benchmark
# makes the YCCK photos itself from the masters: no command-line tool takes
# C,M,Y,K pixels.
for size in small medium large huge; do
  p="$photos/$size.ppm"
  make_jpeg "$photos/${size}_422_q75.jpg" -quality 75 -sample 2x1 "$p"
  make_jpeg "$photos/${size}_444_q90_prog.jpg" -quality 90 -sample 1x1 -progressive "$p"
  make_jpeg "$photos/${size}_grey_q75_prog.jpg" -quality 75 -grayscale -progressive "$p"
  make_jpeg "$photos/${size}_420_q75_rst_prog.jpg" -quality 75 -sample 2x2 -restart 1 -progressive "$p"
done
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DRMX_BENCH=ON -DRMX_BUILD_TESTS=OFF >/dev/null
cmake --build build/bench -j "$(nproc)"
# The decode and encode benchmarks take the photo folder; the block-level ones make their own data.
for b in build/bench/bench/*_bench; do
  echo "=== $(basename "$b")"
  case "$(basename "$b")" in
    decode_bench | encode_bench | progressive_size_bench | region_bench) "$b" "$photos" ;;
    *) "$b" ;;
  esac
done
# Cold calls: the progressive rows again with transparent huge pages off for the
# benchmark process (the "new" rows then fault every page a call maps afresh),
# and the peak memory each read and write adds, rmx beside libjpeg-turbo.
echo "=== decode_bench --cold (progressive)"
build/bench/bench/decode_bench --cold "$photos" prog
echo "=== encode_bench --cold (progressive)"
build/bench/bench/encode_bench --cold "$photos" prog
echo "=== decode_bench --memory"
build/bench/bench/decode_bench --memory "$photos"
echo "=== encode_bench --memory"
build/bench/bench/encode_bench --memory "$photos"
