#!/usr/bin/env bash
# Lists the symbols a built library exports and compares them with the six rmx functions.
set -euo pipefail
kind=$1 lib=$2
want=$'rmxErrorStr\nrmxFree\nrmxGetLibVersion\nrmxInit\nrmxRead\nrmxWrite'
if [ "$kind" = windows ]; then
  got=$(x86_64-w64-mingw32-objdump -p "$lib" | awk '/\[Ordinal\/Name Pointer\] Table/{f=1;next} f&&/^[ \t]*\[/{print $NF} f&&/^$/{f=0}' | sort)
else
  got=$(nm -D --defined-only "$lib" | awk '$2 ~ /^[TWDBRVi]$/ {print $3}' | grep -v '^_' | sort)
fi
if [ "$got" != "$want" ]; then
  echo "unexpected export list for $lib:"; echo "$got"; exit 1
fi
echo "exports ok: $(echo "$got" | tr '\n' ' ')"
