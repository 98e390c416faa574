#!/usr/bin/env python3
"""Maps measured side by side in one run, each figure a median of alternated repetitions with
the load average of the machine before and after:

1. grid: the map's loads in process, one thread, 30 classes x 100 column steps, 201 x 201 and
   501 x 501 nodes: the factored product (deposit_on_grid) against the direct sum of one exp per
   cell and node (deposit_on_grid_direct), interleaved repetitions of build/vulmar_bench; the
   multiply-add pairs per second reached, against the core's clock (a chain of dependent integer
   adds, one a cycle) and the ceiling of the product's instructions (its kernel's multiplies and
   adds with their operands in registers).
2. forward: the whole command `vulmar --forward --grid` on one thread, at the same sizes, against
   an older build (--against=COMMIT, built in a temporary clone, or --against-build=PATH); every
   node of the two maps compared (1e-11 relative, or 1e-290 kg/m2 below that).
3. hazard: `vulmar --hazard` of N runs (default 1000) of the example's volcano at 30 x 100 on a
   200 x 200 grid with its 40 points, on every core, against the older build, the products'
   nodes compared; and one run's parts on one thread (the set-up, the map, the points, the
   counting), interleaved repetitions of build/vulmar_bench, for each one's share of a run.

    python3 bench/maps_side_by_side.py [PROGRAM] [--against=COMMIT | --against-build=PATH]
                                       [--reps=N] [--runs=N] [--only=PART,...]

PROGRAM defaults to build/vulmar (its vulmar_bench beside it); --reps defaults to 3; --only takes
the parts to run (grid, forward, hazard). Without an older build parts 2 and 3 measure this build
alone.
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from runs_side_by_side import (CORES, build_commit, environment, load, median,  # noqa: E402
                               read_arguments, span)

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SIDES = (201, 501)
HAZARD_GRID = "470000,539650,4150000,4219650,350"  # 200 x 200 nodes


def forward_grid(side):
    """A square 50 km across over the example's deposit, side x side nodes."""
    return "470000,520000,4160000,4210000,%.17g" % (50000.0 / (side - 1))


def write_inputs(directory, extra=""):
    os.makedirs(directory, exist_ok=True)
    with open(os.path.join(ROOT, "examples", "config.txt")) as f:
        config = f.read()
    with open(os.path.join(directory, "config.txt"), "w") as f:
        f.write(config + "PART_STEPS 30\nCOL_STEPS 100\n" + extra)
    for name in ("points.txt", "wind.txt"):
        shutil.copy(os.path.join(ROOT, "examples", name), directory)
    return directory


def timed(command, directory, threads):
    start = time.monotonic()
    subprocess.run(command, cwd=directory, env=environment(threads), check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    return time.monotonic() - start


def grid_values(path):
    with open(path) as f:
        lines = f.read().split("\n")
    return lines[:6], [float(v) for line in lines[6:] if line for v in line.split(" ")]


def compare_maps(mine, theirs):
    """Nodes outside the tolerance, nodes that differ at all, and the largest relative
    difference among nodes of 1e-290 kg/m2 and more."""
    head_a, a = grid_values(mine)
    head_b, b = grid_values(theirs)
    if head_a != head_b or len(a) != len(b):
        sys.exit("the maps' headers or sizes differ: %s, %s" % (mine, theirs))
    outside = differ = 0
    worst = 0.0
    for x, y in zip(a, b):
        if x == y:
            continue
        differ += 1
        diff = abs(x - y)
        if abs(y) >= 1e-290:
            worst = max(worst, diff / abs(y))
        if not (diff <= 1e-11 * abs(y) or (abs(y) < 1e-290 and diff <= 1e-290)):
            outside += 1
    return outside, differ, len(a), worst


def bench_medians(bench, reps, pattern, work):
    """The median of every number of each benchmark matching `pattern`, over `reps` interleaved
    repetitions."""
    out = os.path.join(work, "bench.json")
    subprocess.run([bench, "--benchmark_filter=" + pattern, "--benchmark_repetitions=%d" % reps,
                    "--benchmark_enable_random_interleaving=true", "--benchmark_out=" + out,
                    "--benchmark_out_format=json"], check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    with open(out) as f:
        results = json.load(f)
    runs = {}
    for b in results["benchmarks"]:
        if b.get("run_type") == "iteration":
            runs.setdefault(b["run_name"], []).append(b)
    return {name: {key: median([r[key] for r in rs]) for key in rs[0]
                   if isinstance(rs[0][key], (int, float))} for name, rs in runs.items()}


def grid_part(program, reps, work):
    bench = os.path.join(os.path.dirname(program), "vulmar_bench")
    loads = [load()]
    pattern = ("BM_Grid(Factored|Direct)/side:[0-9]+/threads:1/|BM_GridTile|BM_GridText|"
               "BM_CoreClock|BM_MulAddCeiling")
    m = bench_medians(bench, reps, pattern, work)
    loads.append(load())
    print("The map's loads in process, one thread, 30 x 100 cells, median of %d interleaved "
          "repetitions (%s):" % (reps, span(loads)))
    for side, target in zip(SIDES, (20, 25)):
        f = m["BM_GridFactored/side:%d/threads:1/real_time" % side]
        d = m["BM_GridDirect/side:%d/threads:1/real_time" % side]
        print("  %d x %d: direct %.1f ms, factored %.1f ms: %.1fx (target %dx); factored %.2fe9 "
              "multiply-add pairs/s" % (side, side, d["real_time"], f["real_time"],
                                        d["real_time"] / f["real_time"], target,
                                        f["mul_add_per_s"] / 1e9))
    clock = m.get("BM_CoreClock", {}).get("cycles_per_s")
    ceiling = m.get("BM_MulAddCeiling", {}).get("mul_add_per_s")
    tile = m["BM_GridTile"]["mul_add_per_s"]
    best = m["BM_GridFactored/side:501/threads:1/real_time"]["mul_add_per_s"]
    print("  the kernel alone on a tile in the first cache: %.2fe9 pairs/s" % (tile / 1e9))
    print("  the 501 x 501 map's text to /dev/null: fprintf \"%%.17g\" value by value %.1f ms, "
          "the grid writer %.1f ms" % (m["BM_GridText/writer:0"]["real_time"],
                                       m["BM_GridText/writer:1"]["real_time"]))
    if clock and ceiling:
        lanes = 4  # doubles in an AVX2 instruction
        pipes = round(ceiling / clock / lanes)  # multiplies (and adds) issued a cycle
        peak = pipes * lanes * clock
        print("  core clock %.2f GHz (a chain of dependent integer adds, one a cycle); the "
              "kernel's multiplies and adds of %d doubles with their operands in registers: "
              "%.2fe9 pairs/s, %.2f a cycle: %d multiply and %d add instructions a cycle; peak "
              "%d x %d x %.2f GHz = %.2fe9 pairs/s; the 501 x 501 map reaches %.0f%% of it, the "
              "kernel alone %.0f%%" % (clock / 1e9, lanes, ceiling / 1e9, ceiling / clock, pipes,
                                       pipes, pipes, lanes, clock / 1e9, peak / 1e9,
                                       100 * best / peak, 100 * tile / peak))
    sys.stdout.flush()


def forward_part(program, older, name, reps, work):
    d = write_inputs(os.path.join(work, "forward"))
    print("vulmar --forward --grid, one thread, the example's volcano at 30 x 100 and its 40 "
          "points, median of %d alternated runs:" % reps)
    for side, target in zip(SIDES, (10, 15)):
        grid = forward_grid(side)
        command = ["--forward", "--grid", grid, "config.txt", "points.txt", "wind.txt"]
        loads = [load()]
        mine, theirs = [], []
        for _ in range(reps):
            mine.append(timed([program, "--grid-file", "mine.asc"] + command, d, 1))
            if older:
                theirs.append(timed([older, "--grid-file", "theirs.asc"] + command, d, 1))
            loads.append(load())
        text = "  %d x %d: this build %.3f s" % (side, side, median(mine))
        if older:
            outside, differ, nodes, worst = compare_maps(os.path.join(d, "mine.asc"),
                                                         os.path.join(d, "theirs.asc"))
            text += ", %s %.3f s: %.1fx (target %dx); %d of %d nodes differ, by %.2g relative " \
                    "at most, %d outside the tolerance" % (
                        name, median(theirs), median(theirs) / median(mine), target, differ,
                        nodes, worst, outside)
        print(text + "; %s" % span(loads))
        sys.stdout.flush()


def compare_products(mine, theirs):
    """Per grid product of two hazards, the nodes that differ; for mean.asc the largest relative
    difference too."""
    texts = []
    for name in sorted(os.listdir(mine)):
        if not name.endswith(".asc"):
            continue
        _, a = grid_values(os.path.join(mine, name))
        _, b = grid_values(os.path.join(theirs, name))
        differ = sum(1 for x, y in zip(a, b) if x != y)
        text = "%s %d" % (name, differ)
        if name == "mean.asc":
            worst = max([abs(x - y) / abs(y) for x, y in zip(a, b) if y != 0] or [0.0])
            text += " (%.2g relative at most)" % worst
        texts.append(text)
    return ", ".join(texts)


def hazard_part(program, older, name, reps, runs, work):
    d = write_inputs(os.path.join(work, "hazard"), "HAZARD_RUNS %d\n" % runs)
    print("vulmar --hazard, %d runs at 30 x 100 on a 200 x 200 grid with 40 points, %d threads, "
          "median of %d alternated runs:" % (runs, CORES, reps))

    def hazard(binary, out):
        command = [binary, "--hazard", out, "--grid", HAZARD_GRID, "--thresholds",
                   "1,10,100,1000", "config.txt", "points.txt", "wind.txt"]
        return timed(command, d, CORES)

    loads = [load()]
    mine, theirs = [], []
    for k in range(reps):
        mine.append(hazard(program, "mine%d" % k))
        if older:
            theirs.append(hazard(older, "theirs%d" % k))
        loads.append(load())
    text = "  this build %.2f s, %.1f runs/s" % (median(mine), runs / median(mine))
    if older:
        text += "; %s %.2f s, %.2f runs/s: %.1fx (target 10x)" % (
            name, median(theirs), runs / median(theirs), median(theirs) / median(mine))
    print(text + "; %s" % span(loads))
    if older:
        print("  nodes of the products that differ from %s's: %s" % (
            name, compare_products(os.path.join(d, "mine0"), os.path.join(d, "theirs0"))))
    sys.stdout.flush()


def run_parts(program, reps, work):
    """A hazard run's parts on one thread (BM_HazardRunPart), each one's share of the run."""
    bench = os.path.join(os.path.dirname(program), "vulmar_bench")
    loads = [load()]
    m = bench_medians(bench, reps, "BM_HazardRunPart", work)
    loads.append(load())
    names = ["the set-up", "the map", "the 40 points", "the counting"]
    times = [m["BM_HazardRunPart/part:%d" % k]["real_time"] for k in range(4)]
    total = sum(times)
    print("  one run's parts on one thread, median of %d interleaved repetitions (%s): %s" % (
        reps, span(loads), "; ".join("%s %.2f ms (%.0f%%)" % (n, t / 1e3, 100 * t / total)
                                    for n, t in zip(names, times))))
    sys.stdout.flush()


def main():
    program, flags = read_arguments(sys.argv[1:], {"against": "", "against-build": "",
                                                   "reps": 3, "runs": 1000, "only": ""})
    commit, reps, runs = flags["against"] or None, flags["reps"], flags["runs"]
    parts = flags["only"].split(",") if flags["only"] else ["grid", "forward", "hazard"]
    against_build = os.path.abspath(flags["against-build"]) if flags["against-build"] else None
    work = tempfile.mkdtemp(prefix="vulmar-maps-bench-")
    try:
        print("cores %d, load average at the start %.1f" % (CORES, load()))
        if "grid" in parts:
            grid_part(program, reps, work)
        older, name = None, None
        if "forward" in parts or "hazard" in parts:
            if against_build:
                older, name = against_build, against_build
            elif commit:
                print("building %s in a temporary clone..." % commit)
                sys.stdout.flush()
                older, name = build_commit(commit, work, jobs=min(4, CORES)), commit
        if "forward" in parts:
            forward_part(program, older, name, reps, work)
        if "hazard" in parts:
            hazard_part(program, older, name, reps, runs, work)
            run_parts(program, reps, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
