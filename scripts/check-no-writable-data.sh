#!/usr/bin/env bash
# Fails when an object in the given archives defines writable data: a global, a static, a
# function-local static, a thread-local or an inline static (nm types B, b, D, d, u, C).
set -euo pipefail
found=$(nm -C "$@" | awk '$2 ~ /^[BbDduC]$/ {print}' || true)
if [ -n "$found" ]; then
  echo "writable data in $*:" >&2
  echo "$found" >&2
  exit 1
fi
