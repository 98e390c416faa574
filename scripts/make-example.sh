#!/usr/bin/env bash
# Regenerates the example's observation points (examples/points.txt) from the forward model,
# then what the program prints for the example with VULMAR_SEED=1 (examples/expected_output.txt).
# Usage: scripts/make-example.sh [BUILD_DIR]   (default: build)
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-${BUILD:-build}}"
case "$build" in /*) ;; *) build="$root/$build" ;; esac
examples="$root/examples"

cmake -S "$root" -B "$build" >/dev/null
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target vulmar make_example_points

# The output is the same for any number of threads; for the example's 40 points one thread is
# about as fast as many, and does not crowd a busy machine.
export OMP_NUM_THREADS="${OMP_NUM_THREADS:-1}"

# Both programs echo the configuration on standard error; it is shown only when they fail.
# The run leaves node_ and plume2.dat behind, so it runs in a scratch directory.
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

if ! "$build/make_example_points" "$examples/config.txt" "$examples/wind.txt" \
     "$scratch/points.txt" 2>"$scratch/stderr.txt"; then
  cat "$scratch/stderr.txt" >&2
  exit 1
fi
cp "$scratch/points.txt" "$examples/points.txt"
echo "wrote $examples/points.txt"

cp "$examples/config.txt" "$examples/wind.txt" "$scratch/"
if ! (cd "$scratch" && VULMAR_SEED=1 "$build/vulmar" config.txt points.txt wind.txt \
        >stdout.txt 2>stderr.txt); then
  cat "$scratch/stderr.txt" >&2
  exit 1
fi
cp "$scratch/stdout.txt" "$examples/expected_output.txt"
echo "wrote $examples/expected_output.txt"
