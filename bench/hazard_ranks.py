#!/usr/bin/env python3
"""The hazard of the example (make example-hazard: 1000 runs of the example's volcano, a 141 x 141
grid at 500 m, its points) made by R MPI ranks of T threads each and by one process of R x T
threads, side by side. Prints both wall times, their ratio, whether every product is the same
(summary.json's timings, thread and rank counts apart), and the bytes the ranks send per run.

    python3 bench/hazard_ranks.py [RxT ...] [--runs=N]   (default: 3x5 5x3 15x1, the example's 1000)

Ranks are handed whole blocks of 64 runs: 1000 runs are 16 blocks, too few to share evenly over
5 or 15 ranks (one of 15 ranks gets two); --runs=N sets HAZARD_RUNS to N.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
GRID = "470000,540000,4150000,4220000,500"
VARYING = ("wall_time_s", "runs_per_second", '"threads"', '"ranks"')


def run(command, directory, threads, out):
    env = dict(os.environ, VULMAR_SEED="1", OMP_NUM_THREADS=str(threads))
    start = time.monotonic()
    status = subprocess.call(command + ["--hazard", out, "--grid", GRID, "config.txt", "points.txt",
                                        "wind.txt"], cwd=directory, env=env,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wall = time.monotonic() - start
    kept = {}
    for name in sorted(os.listdir(os.path.join(directory, out))):
        with open(os.path.join(directory, out, name), "rb") as f:
            data = f.read()
        if name == "summary.json":
            data = b"\n".join(l for l in data.split(b"\n")
                              if not any(v.encode() in l for v in VARYING))
        kept[name] = data
    shutil.rmtree(os.path.join(directory, out))
    return status, wall, kept


def main():
    runs = None
    shapes = []
    for a in sys.argv[1:]:
        if a.startswith("--runs="):
            runs = int(a[len("--runs="):])
        else:
            shapes.append(tuple(int(v) for v in a.split("x")))
    shapes = shapes or [(3, 5), (5, 3), (15, 1)]
    single = os.path.join(ROOT, "build", "vulmar")
    spread = os.path.join(ROOT, "build", "vulmar-mpi")
    ok = True
    with tempfile.TemporaryDirectory() as directory:
        for name in ("config.txt", "points.txt", "wind.txt"):
            shutil.copy(os.path.join(ROOT, "examples", name), directory)
        if runs is not None:
            with open(os.path.join(directory, "config.txt"), "a") as f:
                f.write("HAZARD_RUNS %d\n" % runs)
        for ranks, threads in shapes:
            s1, t1, one = run([single], directory, ranks * threads, "one")
            s2, t2, many = run(["mpirun", "--allow-run-as-root", "--oversubscribe", "-n",
                                str(ranks), spread], directory, threads, "many")
            same = one == many and s1 == s2 == 0
            ok = ok and same
            print("hazard of the example, %d runs, %d ranks x %d threads: %.2f s; one process of %d "
                  "threads: %.2f s; ranks / process %.3f; products %s"
                  % (runs or 1000, ranks, threads, t2, ranks * threads, t1, t2 / t1,
                     "the same" if same else "DIFFER"))
    nodes, points = 141 * 141, 40
    print("sent per run by a rank: %.0f bytes (the block's sums, 8 bytes a node, over 64 runs, and "
          "8 bytes a point); at the end, once per rank: %d bytes of counts and histograms"
          % (nodes * 8 / 64.0 + points * 8, nodes * (4 * 4 + 4 * 181) + 16))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
