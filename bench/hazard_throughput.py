#!/usr/bin/env python3
"""The hazard mode against the machine's ceiling, side by side in one run: N runs of the example
volcano (30 classes x 100 column steps, a 200 x 200 grid, the example's points) made by one
`vulmar --hazard` on every core, then the same runs (its samples.csv) made as `vulmar --forward
--grid` processes of one thread each, as many at once as there are cores. Prints both run rates
and their ratio, and checks every grid product and every probability at the points against those
computed here from the forward runs' outputs.

    python3 bench/hazard_throughput.py [--runs=N] [--jobs=J]      (default: 1000 runs, all cores)
"""
import concurrent.futures
import math
import os
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
VULMAR = os.path.join(ROOT, "build", "vulmar")
GRID = "470000,539650,4150000,4219650,350"  # 200 x 200 nodes
THRESHOLDS = [1.0, 10.0, 100.0, 1000.0]
PERCENTS = [10.0, 50.0, 90.0]


def read_grid(path):
    with open(path) as f:
        lines = f.read().split("\n")
    values = []
    for line in lines[6:]:
        if line:
            values.extend(float(v) for v in line.split(" "))
    return values


def load_bin(load):
    if not load >= 1e-4:
        return -1
    if load >= 1e5:
        return 180
    b = math.floor(20.0 * math.log10(load / 1e-4))
    return min(max(b, 0), 179)


def need(percent, runs):
    return math.ceil(percent * runs / 100.0)


def main():
    runs, jobs = 1000, os.cpu_count()
    for a in sys.argv[1:]:
        if a.startswith("--runs="):
            runs = int(a[7:])
        elif a.startswith("--jobs="):
            jobs = int(a[7:])
    work = tempfile.mkdtemp(prefix="vulmar-hazard-bench-")
    with open(os.path.join(ROOT, "examples", "config.txt")) as f:
        config = f.read() + "PART_STEPS 30\nCOL_STEPS 100\n"
    with open(os.path.join(work, "config.txt"), "w") as f:
        f.write(config + "HAZARD_RUNS %d\n" % runs)
    for name in ("points.txt", "wind.txt"):
        shutil.copy(os.path.join(ROOT, "examples", name), work)
    env = dict(os.environ, VULMAR_SEED="1", OMP_NUM_THREADS=str(jobs))

    start = time.monotonic()
    subprocess.run([VULMAR, "--hazard", "hz", "--grid", GRID, "config.txt", "points.txt",
                    "wind.txt"], cwd=work, env=env, check=True, stderr=subprocess.DEVNULL)
    hazard_wall = time.monotonic() - start

    with open(os.path.join(work, "hz", "samples.csv")) as f:
        samples = [line.rstrip("\n").split(",") for line in f.readlines()[1:]]
    for k, s in enumerate(samples):
        d = os.path.join(work, "run%d" % k)
        os.mkdir(d)
        with open(os.path.join(d, "config.txt"), "w") as f:
            f.write(config + "ERUPTION_MASS %s\nALPHA %s\nMEDIAN_GRAINSIZE %s\nPLUME_HEIGHT %s\n"
                    % tuple(s[1:5]))
    one = dict(os.environ, OMP_NUM_THREADS="1")

    def forward(k):
        d = os.path.join(work, "run%d" % k)
        with open(os.path.join(d, "at_points.txt"), "w") as out:
            subprocess.run([VULMAR, "--forward", "--grid", GRID, "config.txt", "../points.txt",
                            "../wind.txt"], cwd=d, env=one, check=True, stdout=out,
                           stderr=subprocess.DEVNULL)

    start = time.monotonic()
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        list(pool.map(forward, range(runs)))
    forward_wall = time.monotonic() - start

    # The products again from the forward runs' grids and point tables.
    grids = [read_grid(os.path.join(work, "run%d" % k, "deposit.asc")) for k in range(runs)]
    nodes = len(grids[0])
    same = True
    for t in THRESHOLDS:
        got = read_grid(os.path.join(work, "hz", "exceedance_%g.asc" % t))
        want = [sum(1 for g in grids if g[n] >= t) / runs for n in range(nodes)]
        same = same and got == want
    for p in PERCENTS:
        got = read_grid(os.path.join(work, "hz", "quantile_%g.asc" % p))
        want = []
        for n in range(nodes):
            bins = [0] * 181
            for g in grids:
                b = load_bin(g[n])
                if b >= 0:
                    bins[b] += 1
            above, edge = 0, 0.0
            for b in range(180, -1, -1):
                above += bins[b]
                if above >= need(p, runs):
                    edge = 1e-4 * 10.0 ** (b / 20.0)
                    break
            want.append(edge)
        same = same and got == want
    got = read_grid(os.path.join(work, "hz", "mean.asc"))
    want = []
    for n in range(nodes):
        total = block = 0.0
        for k in range(runs):
            block += grids[k][n]
            if k % 64 == 63 or k == runs - 1:
                total += block
                block = 0.0
        want.append(total / runs)
    same = same and got == want
    tables = []
    for k in range(runs):
        with open(os.path.join(work, "run%d" % k, "at_points.txt")) as f:
            tables.append([float(line.split()[4]) for line in f if not line.startswith("#")])
    with open(os.path.join(work, "hz", "hazard_curves.csv")) as f:
        curves = [line.rstrip("\n").split(",") for line in f.readlines()[1:]]
    for i, row in enumerate(curves):
        for j, t in enumerate(THRESHOLDS):
            same = same and float(row[4 + 3 * j]) == sum(1 for tb in tables if tb[i] >= t) / runs
    shutil.rmtree(work)

    print("%d runs, 30 classes x 100 steps, 200 x 200 nodes and %d points, %d cores"
          % (runs, len(curves), jobs))
    print("vulmar --hazard, %d threads:           %8.2f s  %8.2f runs/s" % (jobs, hazard_wall, runs / hazard_wall))
    print("vulmar --forward --grid, %d at once:   %8.2f s  %8.2f runs/s" % (jobs, forward_wall, runs / forward_wall))
    print("hazard / ceiling: %.3f; products equal to the forward runs': %s"
          % (forward_wall / hazard_wall, "yes" if same else "NO"))
    return 0 if same else 1


if __name__ == "__main__":
    sys.exit(main())
