#!/usr/bin/env bash
# Builds the reader fuzzers with clang's libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer (the CMake build with VULMAR_FUZZ=ON, in build-fuzz or FUZZ_BUILD,
# JOBS at a time), and runs each for SECONDS (default 60) on a copy of its seed corpus. Fails
# on any crash, hang, leak or sanitizer report; the input that caused it is left in
# build-fuzz/artifacts/<target>/.
#
#   bash fuzz/run.sh [SECONDS]
#   build-fuzz/wind_fuzz FILE...   replays inputs (VULMAR_FUZZ_MESSAGES=1 shows the messages)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
out=${FUZZ_BUILD:-build-fuzz}
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
targets=(config_fuzz points_fuzz wind_fuzz reanalysis_time_fuzz reanalysis_netcdf_fuzz samples_fuzz
         grain_sizes_fuzz messages_fuzz)

# The build's own configuration (CMakeLists.txt, VULMAR_FUZZ) gives the flags and the sources:
# the layer libraries with coverage and the sanitizers, the targets with libFuzzer's main. Its
# output goes to a log, shown when the build fails.
start=$(date +%s)
mkdir -p "$out"
if ! { cmake -S . -B "$out" -DCMAKE_CXX_COMPILER=clang++ -DVULMAR_FUZZ=ON &&
       cmake --build "$out" -j "$jobs" --target "${targets[@]}"; } >"$out/build.log" 2>&1; then
  echo "fuzz: ${targets[*]} did not build; $out/build.log ends:" >&2
  tail -n 40 "$out/build.log" >&2
  exit 1
fi
echo "fuzz: built ${targets[*]} in $(( $(date +%s) - start )) s"

# New corpus entries stay in a temporary directory, out of the repository. The targets write
# every input to a file: in memory (/dev/shm) that is several times faster than on disk.
tmp=${TMPDIR:-/tmp}
if [ -d /dev/shm ] && [ -w /dev/shm ]; then tmp=/dev/shm; fi
work=$(mktemp -d "$tmp/vulmar-fuzz-run.XXXXXX")
trap 'rm -rf "$work"' EXIT

# All run at once, each for the whole time; each writes its own log.
pids=()
for t in "${targets[@]}"; do
  name=${t%_fuzz}
  mkdir -p "$work/$name" "$out/artifacts/$t"
  cp fuzz/corpus/"$name"/* "$work/$name/"
  TMPDIR=$work ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    "$out/$t" -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$out/artifacts/$t/" "$work/$name" \
    >"$out/$t.log" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if wait "${pids[$i]}"; then
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$out/$t.log" | grep -o '[0-9]*$' || true)
    echo "fuzz: $t passed: ${runs:-?} inputs in $seconds s"
  else
    failed=1
    echo "fuzz: $t FAILED; its log, $out/$t.log, ends:" >&2
    tail -n 40 "$out/$t.log" >&2
  fi
done
exit "$failed"
