#!/usr/bin/env python3
"""R MPI ranks of T threads each against one process of R x T threads, side by side: the same
whole run (100 searches, by default 200 points x 30 classes x 100 steps, every point at or above
the vent, the inputs of bench/whole_run.py) with build/vulmar-mpi under mpirun and with
build/vulmar. Prints both wall times, their ratio, and whether every output byte is the same.

    python3 bench/ranks_vs_threads.py [RxT ...] [--size=PxCxS]     (default: 3x5 5x3 15x1)
"""
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from whole_run import write_inputs  # noqa: E402

OUTPUTS = ("out.txt", "err.txt", "node_", "plume2.dat")


def run(command, directory, threads):
    env = dict(os.environ, VULMAR_SEED="1", OMP_NUM_THREADS=str(threads))
    start = time.monotonic()
    with open(os.path.join(directory, "out.txt"), "w") as out, \
            open(os.path.join(directory, "err.txt"), "w") as err:
        status = subprocess.call(command + ["config.txt", "points.txt", "wind.txt"],
                                 cwd=directory, env=env, stdout=out, stderr=err)
    wall = time.monotonic() - start
    kept = {}
    for name in OUTPUTS:
        with open(os.path.join(directory, name), "rb") as f:
            kept[name] = f.read()
    return status, wall, kept


def main():
    size = (200, 30, 100)
    shapes = []
    for a in sys.argv[1:]:
        if a.startswith("--size="):
            size = tuple(int(v) for v in a[len("--size="):].split("x"))
        else:
            shapes.append(tuple(int(v) for v in a.split("x")))
    shapes = shapes or [(3, 5), (5, 3), (15, 1)]
    single = os.path.abspath("build/vulmar")
    spread = os.path.abspath("build/vulmar-mpi")
    ok = True
    with tempfile.TemporaryDirectory() as directory:
        write_inputs(directory, *size)
        for ranks, threads in shapes:
            s1, t1, one = run([single], directory, ranks * threads)
            s2, t2, many = run(["mpirun", "--allow-run-as-root", "--oversubscribe", "-n",
                                str(ranks), spread], directory, threads)
            same = one == many and s1 == s2 == 0
            ok = ok and same
            print("%dx%dx%d, %d ranks x %d threads: %.2f s; one process of %d threads: %.2f s; "
                  "ranks / process %.3f; outputs %s" % (size + (ranks, threads, t2, ranks * threads,
                                                               t1, t2 / t1,
                                                               "the same" if same else "DIFFER")))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
