#!/usr/bin/env bash
# Checks the shipped library: it exports exactly the six rmx functions, and its
# symbol table holds none of the platform's test hooks (they belong to the test
# build only). Arguments: linux|windows, the library, nm, objdump.
set -euo pipefail
kind=$1 lib=$2 nm=${3:-nm} objdump=${4:-objdump}
want=$'rmxErrorStr\nrmxFree\nrmxGetLibVersion\nrmxInit\nrmxRead\nrmxWrite'
if [ "$kind" = windows ]; then
  got=$("$objdump" -p "$lib" | awk '/\[Ordinal\/Name Pointer\] Table/{f=1;next} f&&/^[ \t]*\[/{print $NF} f&&/^$/{f=0}' | sort)
else
  got=$("$nm" -D --defined-only "$lib" | awk '$2 ~ /^[TWDBRVi]$/ {print $3}' | grep -v '^_' | sort)
fi
if [ "$got" != "$want" ]; then
  echo "unexpected export list for $lib:"; echo "$got"; exit 1
fi
echo "exports ok: $(echo "$got" | tr '\n' ' ')"

# The full symbol table (not only the exports): an internal platform routine must
# be there, so that the absence of the hooks means something.
symbols=$("$nm" -C "$lib")
if ! grep -q 'platformAlignedAlloc' <<<"$symbols"; then
  echo "no symbol table in $lib: cannot check for test hooks"; exit 1
fi
hooks=$(grep -E 'platformFailAllocationAt|platformLiveBlockCount|platformSetFileOps' <<<"$symbols" || true)
if [ -n "$hooks" ]; then
  echo "test hooks in the shipped library $lib:"; echo "$hooks"; exit 1
fi
echo "no test hooks in the shipped library"
