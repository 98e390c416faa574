#!/usr/bin/env python3
"""A whole run of the program (100 searches) on the largest benchmark size by default: 500
points, 40 grain-size classes, 100 column steps, every point at or above the vent. Prints the
wall time and the peak resident memory of the program, which the benchmarks of single
evaluations cannot show.

    python3 bench/whole_run.py [PROGRAM] [THREADS] [--size=PxCxS] [--half-below] [--busy]

PROGRAM defaults to build/vulmar, THREADS to as OpenMP decides; --size sets points x classes x
steps (e.g. 200x30x100), --half-below puts every other point below the vent at an elevation of
its own, --busy keeps one other process busy on the machine for the length of the run.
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


def write_inputs(directory, points=500, classes=40, steps=100, half_below=False):
    with open(os.path.join(directory, "config.txt"), "w") as f:
        f.write(CONFIG.replace("COL_STEPS 100", "COL_STEPS %d" % steps)
                .replace("PART_STEPS 40", "PART_STEPS %d" % classes))
    # A golden-angle spiral of points out to 39 km, stretched downwind, on ground rising
    # away from the vent; loads falling off with distance.
    with open(os.path.join(directory, "points.txt"), "w") as f:
        for k in range(points):
            r = 0.0 if k == 0 else 800.0 + 38000.0 * math.sqrt(k / float(points))
            a = k * 2.399963229728653
            elevation = 1500.0 + 3.0 * (k % 250)
            if half_below and k % 2 == 1:
                elevation = 1400.0 - 2.0 * k
            f.write("%.1f %.1f %.1f %.3f\n" % (532000.0 + r * math.sin(a) * 0.7 + 0.5 * r,
                                               1378000.0 + r * math.cos(a), elevation,
                                               50.0 * math.exp(-r / 9000.0)))
    # A wind every 500 m up to 20 km, strengthening and veering with height.
    with open(os.path.join(directory, "wind.txt"), "w") as f:
        for h in range(500, 20001, 500):
            f.write("%d %.1f %.1f\n" % (h, 3.0 + h / 1000.0, 225.0 + h / 700.0))


def main():
    flags = [a for a in sys.argv[1:] if a.startswith("--")]
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    size = (500, 40, 100)
    for flag in flags:
        if flag.startswith("--size="):
            size = tuple(int(v) for v in flag[len("--size="):].split("x"))
    half_below = "--half-below" in flags
    program = os.path.abspath(args[0] if len(args) > 0 else "build/vulmar")
    env = dict(os.environ, VULMAR_SEED="1")
    if len(args) > 1:
        env["OMP_NUM_THREADS"] = args[1]
    busy = None
    if "--busy" in flags:
        busy = subprocess.Popen([sys.executable, "-c", "while True: pass"])
    with tempfile.TemporaryDirectory() as directory:
        write_inputs(directory, *size, half_below=half_below)
        start = time.monotonic()
        with open(os.path.join(directory, "out.txt"), "w") as out, \
                open(os.path.join(directory, "err.txt"), "w") as err:
            status = subprocess.call([program, "config.txt", "points.txt", "wind.txt"],
                                     cwd=directory, env=env, stdout=out, stderr=err)
        wall = time.monotonic() - start
        with open(os.path.join(directory, "out.txt")) as out:
            lines = out.read().count("\n")
    if busy is not None:
        busy.kill()
        busy.wait()
    peak_kb = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    threads = env.get("OMP_NUM_THREADS", "as OpenMP decides (%d cores)" % os.cpu_count())
    print("whole run %dx%dx%d/%s%s, threads %s: status %d, %d output lines, "
          "%.1f s, peak memory %.1f MB" % (size + ("half below" if half_below else "above",
                                                    ", one busy process" if busy else "",
                                                    threads, status, lines, wall,
                                                    peak_kb / 1024.0)))
    return 0 if status == 0 and lines == 101 else 1


if __name__ == "__main__":
    sys.exit(main())
