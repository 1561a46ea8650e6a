#!/usr/bin/env bash
# Builds the shared library and runs the example program.
set -euo pipefail
cd "$(dirname "$0")/.."
RMX_NO_WINDOWS=1 scripts/install-deps.sh
cmake -S . -B build/example -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/example --target rmx_example
build/example/rmx_example "$@"
