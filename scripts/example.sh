#!/usr/bin/env bash
# Builds the shared library and the example program, nothing else (no tests, so
# neither GoogleTest nor libjpeg-turbo's libraries are needed), and runs it. With
# arguments they go to the program (in.jpg out.ppm decodes a file, in.ppm out.jpg
# [-q Q] [-s S] [-r R] encodes one); without, it shows the defaults, decodes three
# small JPEG files made with cjpeg (YCbCr 4:2:0, RGB, grey) and encodes the grey
# result again, which djpeg then reads.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh example
cmake -S . -B build/example -G Ninja -DCMAKE_BUILD_TYPE=Release -DRMX_BUILD_TESTS=OFF >/dev/null
cmake --build build/example --target rmx_example
if [ $# -gt 0 ]; then
  exec build/example/rmx_example "$@"
fi
build/example/rmx_example
out=build/example
{ printf 'P6\n64 48\n255\n'; head -c $((64 * 48 * 3)) /dev/urandom; } > "$out/sample.ppm"
cjpeg -quality 90 "$out/sample.ppm" > "$out/sample_420.jpg"
cjpeg -rgb -quality 90 "$out/sample.ppm" > "$out/sample_rgb.jpg"
cjpeg -grayscale "$out/sample.ppm" > "$out/sample_grey.jpg"
build/example/rmx_example "$out/sample_420.jpg" "$out/decoded_420.ppm"
build/example/rmx_example "$out/sample_rgb.jpg" "$out/decoded_rgb.ppm"
build/example/rmx_example "$out/sample_grey.jpg" "$out/decoded_grey.pgm"
build/example/rmx_example "$out/decoded_grey.pgm" "$out/encoded_grey.jpg" -q 90 -r 2
djpeg "$out/encoded_grey.jpg" > /dev/null
