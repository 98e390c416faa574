#!/usr/bin/env bash
# Regenerates each example's observation points (examples/points.txt, examples/plinian/points.txt)
# from the forward model, then what the program prints for it with VULMAR_SEED=1
# (expected_output.txt beside them). The Plinian example's run takes some 45 s on one thread.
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

# make_example DIR [GENERATOR OPTIONS]: the points of the example in DIR, then its output.
make_example() {
  local dir="$1"
  shift
  rm -f "$scratch"/*
  if ! "$build/make_example_points" "$@" "$dir/config.txt" "$dir/wind.txt" \
       "$scratch/points.txt" 2>"$scratch/stderr.txt"; then
    cat "$scratch/stderr.txt" >&2
    exit 1
  fi
  cp "$scratch/points.txt" "$dir/points.txt"
  echo "wrote $dir/points.txt"

  cp "$dir/config.txt" "$dir/wind.txt" "$scratch/"
  if ! (cd "$scratch" && VULMAR_SEED=1 "$build/vulmar" config.txt points.txt wind.txt \
          >stdout.txt 2>stderr.txt); then
    cat "$scratch/stderr.txt" >&2
    exit 1
  fi
  cp "$scratch/stdout.txt" "$dir/expected_output.txt"
  echo "wrote $dir/expected_output.txt"
}

make_example "$examples"
# A Plinian eruption: 4e11 kg, a column 23.5 km high, a median of 2 phi, 100 sites out to
# 160 km with up to 20% noise; the README and tests/plinian_recovery_test.cpp quote these.
make_example "$examples/plinian" --mass 4e11 --alpha 3.2 --median 2.0 --height 23500 \
  --points 100 --noise 0.2 --seed 20141113 --min-distance 4000 --max-distance 160000 \
  --name "Plinian example"
