#!/usr/bin/env python3
"""A whole run on the largest benchmark size: 500 points, 40 grain-size classes, 100 column
steps, every point at or above the vent. Prints the wall time and the peak resident memory of
the program, which the benchmarks of single evaluations cannot show.

    python3 bench/whole_run.py [PROGRAM] [THREADS]    (default: build/vulmar, as OpenMP decides)
"""
import math
import os
import resource
import subprocess
import sys
import tempfile
import time

CONFIG = """PLUME_MODEL 2
ALPHA 3
BETA 2
PLUME_HEIGHT 7500
ERUPTION_MASS 2e10
MAX_GRAINSIZE -4
MIN_GRAINSIZE 6
MEDIAN_GRAINSIZE 0.5
STD_GRAINSIZE 1.6
VENT_EASTING 532000
VENT_NORTHING 1378000
VENT_ELEVATION 1500
EDDY_CONST 0.04
DIFFUSION_COEFFICIENT 250
FALL_TIME_THRESHOLD 350
LITHIC_DENSITY 2650
PUMICE_DENSITY 1050
COL_STEPS 100
PART_STEPS 40
"""


def write_inputs(directory):
    with open(os.path.join(directory, "config.txt"), "w") as f:
        f.write(CONFIG)
    # A golden-angle spiral of points out to 39 km, stretched downwind, on ground rising
    # away from the vent; loads falling off with distance.
    with open(os.path.join(directory, "points.txt"), "w") as f:
        for k in range(500):
            r = 0.0 if k == 0 else 800.0 + 38000.0 * math.sqrt(k / 500.0)
            a = k * 2.399963229728653
            f.write("%.1f %.1f %.1f %.3f\n" % (532000.0 + r * math.sin(a) * 0.7 + 0.5 * r,
                                               1378000.0 + r * math.cos(a),
                                               1500.0 + 3.0 * (k % 250),
                                               50.0 * math.exp(-r / 9000.0)))
    # A wind every 500 m up to 20 km, strengthening and veering with height.
    with open(os.path.join(directory, "wind.txt"), "w") as f:
        for h in range(500, 20001, 500):
            f.write("%d %.1f %.1f\n" % (h, 3.0 + h / 1000.0, 225.0 + h / 700.0))


def main():
    program = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/vulmar")
    env = dict(os.environ, VULMAR_SEED="1")
    if len(sys.argv) > 2:
        env["OMP_NUM_THREADS"] = sys.argv[2]
    with tempfile.TemporaryDirectory() as directory:
        write_inputs(directory)
        start = time.monotonic()
        with open(os.path.join(directory, "out.txt"), "w") as out, \
                open(os.path.join(directory, "err.txt"), "w") as err:
            status = subprocess.call([program, "config.txt", "points.txt", "wind.txt"],
                                     cwd=directory, env=env, stdout=out, stderr=err)
        wall = time.monotonic() - start
        with open(os.path.join(directory, "out.txt")) as out:
            lines = out.read().count("\n")
    peak_kb = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    threads = env.get("OMP_NUM_THREADS", "as OpenMP decides (%d cores)" % os.cpu_count())
    print("whole run 500x40x100/above, threads %s: status %d, %d output lines, "
          "%.1f s, peak memory %.1f MB" % (threads, status, lines, wall, peak_kb / 1024.0))
    return 0 if status == 0 and lines == 101 else 1


if __name__ == "__main__":
    sys.exit(main())
