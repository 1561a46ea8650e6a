#!/usr/bin/env bash
# Builds the libFuzzer targets in fuzz/ (CMake, clang, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for a bounded time (RMX_FUZZ_SECONDS,
# default 60, for the read target; RMX_WRITE_FUZZ_SECONDS, default 30, for the
# write target). Any report fails. Crashes are left in build/fuzz/runs/<fuzzer>/artifacts/
# to be turned into regression tests.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh fuzz
seconds=${RMX_FUZZ_SECONDS:-60}
write_seconds=${RMX_WRITE_FUZZ_SECONDS:-30}
out=build/fuzz
mkdir -p "$out/read_seeds" "$out/write_seeds"
cmake -S . -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DRMX_FUZZ=ON -DRMX_SANITIZE=ON -DRMX_BUILD_TESTS=OFF >/dev/null
cmake --build "$out" -j "$(nproc)" --target rmx_fuzzers

# Seeds: small images in the layouts the decoder meets. The first byte of every
# fuzz input selects the read mode and options (see fuzz/read_fuzzer.cpp).
ppm() {  # width height -> a P6 image of noise and gradients on stdout
  printf 'P6\n%d %d\n255\n' "$1" "$2"
  head -c $(($1 * $2 * 3)) /dev/urandom
}
ppm 37 29 > "$out/image.ppm"
ppm 8 8 > "$out/small.ppm"
i=0
seed() {  # option-byte file-producing-command...
  local flag=$1; shift
  if "$@" > "$out/seed.jpg" 2>/dev/null; then
    { printf "\\x$(printf %02x "$flag")"; cat "$out/seed.jpg"; } > "$out/read_seeds/seed$i"
    i=$((i + 1))
  fi
}
for flag in 0 1 2 3 4 5; do
  seed $flag cjpeg -quality 80 "$out/image.ppm"
  seed $flag cjpeg -grayscale -restart 1B "$out/image.ppm"
  seed $flag cjpeg -sample 2x1,1x1,1x1 -restart 2B "$out/image.ppm"
  seed $flag cjpeg -rgb "$out/small.ppm"
done
seed 2 cjpeg -sample 1x1,1x1,1x1 -quality 95 "$out/image.ppm"
seed 2 cjpeg -progressive "$out/small.ppm"
# Progressive scripts and region reads (bits 5..7 of the option byte pick a region).
printf '0,1,2: 0-0, 0, 1; 0: 1-5, 0, 2; 2: 1-63, 0, 1; 1: 1-63, 0, 1; 0: 6-63, 0, 2;
0: 1-63, 2, 1; 0,1,2: 0-0, 1, 0; 0: 1-63, 1, 0; 1: 1-63, 1, 0; 2: 1-63, 1, 0;' > "$out/scans.txt"
for flag in 0 8 34 72 104 160 200 232; do
  seed $flag cjpeg -progressive -restart 1 "$out/image.ppm"
  seed $flag sh -c "cjpeg '$out/image.ppm' | jpegtran -scans '$out/scans.txt'"
  seed $flag cjpeg -grayscale -progressive "$out/image.ppm"
  seed $flag cjpeg -sample 1x1,1x1,1x1 -restart 1B "$out/image.ppm"
done
seed 2 cjpeg -arithmetic "$out/small.ppm"
seed 3 sh -c "cjpeg '$out/image.ppm' | jpegtran -restart 1B"
# A JFIF segment with a 2x2 thumbnail, for the thumbnail reads (option 6).
cjpeg -grayscale "$out/small.ppm" > "$out/grey.jpg"
{ printf '\x06\xff\xd8\xff\xe0\x00\x1cJFIF\x00\x01\x02\x00\x00\x01\x00\x01\x02\x02'
  head -c 12 /dev/urandom; tail -c +3 "$out/grey.jpg"; } > "$out/read_seeds/thumbnail"

# Write seeds: a 24-byte request (see fuzz/write_fuzzer.cpp) for every pixel
# layout with a few option sets, then random pixels.
# Byte 20 asks for progressive scans (1) and a second write of the other kind (2).
for layout in $(seq 0 17); do
  for options in 0 4 8 16 36; do
    for scans in 0 3; do
      { printf "\\x$(printf %02x "$layout")\\x$(printf %02x "$options")\\x$((layout % 3))"
        printf '\x25\x1f\x15\x4b\x00\x00\x00\xff\x7f\x00\x00\x00\x00\x00\x00\x00\x00'
        printf "\\x$(printf %02x "$scans")\\x00\\x00\\x00"
        head -c 512 /dev/urandom; } > "$out/write_seeds/seed_${layout}_${options}_${scans}"
    done
  done
done

# Runs one fuzzer for `seconds` on its own corpus plus the given seed folders. Its
# progress lines go to a log; only a report (or the closing stats) is shown.
fuzz() {  # fuzzer-name seconds max-input-length seed-folder...
  local name=$1 time=$2 max_len=$3; shift 3
  local work="$out/runs/$name" log="$out/runs/$name.log"
  mkdir -p "$work/corpus" "$work/artifacts"
  if ! ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$out/fuzz/$name" -max_total_time="$time" -max_len="$max_len" -timeout=30 -rss_limit_mb=2048 \
    -artifact_prefix="$work/artifacts/" -print_final_stats=1 "$work/corpus" "$@" > "$log" 2>&1; then
    tail -n 80 "$log"
    echo "$name found a problem (full log: $log)"
    exit 1
  fi
  echo "$name: $(grep -E '^Done [0-9]+ runs' "$log" || true)"
}

# One line per fuzz target.
fuzz read_fuzzer "$seconds" 16384 "$out/read_seeds"
fuzz write_fuzzer "$write_seconds" 8192 "$out/write_seeds"
echo "fuzzing finished without a report"
