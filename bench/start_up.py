#!/usr/bin/env python3
"""What starting the program costs, measured side by side in one run: each command run --runs
times, the programs alternated run by run, each figure the median and the fastest wall time of
a run, with the machine's load average before and after.

    python3 bench/start_up.py [PROGRAM] [--against-build=PATH] [--runs=N]

The commands, in the bundled example's directory (a copy of it): `--version`; the forward map of
the example's volcano on 11 x 11 nodes as an ESRI ASCII grid (what a run that writes no map of
the map writers' module does); the same map as a GeoTIFF (`--grid-format tif`: the module and
GDAL loaded). PROGRAM (default build/vulmar) runs them all, and with libgdal preloaded the first
two, as a program linked with GDAL would start; --against-build=PATH runs the first two with
another build (one of main before a change, say).
"""
import ctypes.util
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
EXAMPLES = os.path.join(HERE, "..", "examples")
GRID = "490000,500000,4175000,4185000,1000"
COMMANDS = [
    ("--version", ["--version"], False),
    ("forward map, asc", ["--forward", "--grid", GRID], False),
    ("forward map, tif", ["--forward", "--grid", GRID, "--grid-format", "tif"], True),
]


def libgdal():
    name = ctypes.util.find_library("gdal")
    for d in ("/usr/lib/x86_64-linux-gnu", "/usr/lib/aarch64-linux-gnu", "/usr/lib"):
        if name and os.path.exists(os.path.join(d, name)):
            return os.path.join(d, name)
    return name


def one_run(argv, directory, env):
    started = time.perf_counter()
    subprocess.run(argv, cwd=directory, env=env, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=True)
    return time.perf_counter() - started


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    program = os.path.abspath(args[0] if args else "build/vulmar")
    against = None
    runs = 100
    for a in sys.argv[1:]:
        if a.startswith("--against-build="):
            against = os.path.abspath(a.split("=", 1)[1])
        elif a.startswith("--runs="):
            runs = int(a.split("=", 1)[1])
    gdal = libgdal()
    directory = tempfile.mkdtemp(prefix="vulmar-start-up-")
    try:
        for name in ("config.txt", "points.txt", "wind.txt"):
            shutil.copy(os.path.join(EXAMPLES, name), directory)
        files = ["config.txt", "points.txt", "wind.txt"]
        # (label, argv, environment) of every variant measured, alternated run by run.
        variants = []
        for label, options, needs_module in COMMANDS:
            tail = options + (files if options != ["--version"] else [])
            variants.append(("%s: this build" % label, [program] + tail, dict(os.environ)))
            if needs_module:
                continue
            if gdal:
                variants.append(("%s: this build, libgdal preloaded" % label, [program] + tail,
                                 dict(os.environ, LD_PRELOAD=gdal)))
            if against:
                variants.append(("%s: %s" % (label, against), [against] + tail, dict(os.environ)))
        times = {label: [] for label, _, _ in variants}
        before = os.getloadavg()[0]
        for _ in range(runs):
            for label, argv, env in variants:
                times[label].append(one_run(argv, directory, env))
        after = os.getloadavg()[0]
        print("start-up, %d runs of each, alternated; load average %.1f before, %.1f after"
              % (runs, before, after))
        for label, _, _ in variants:
            t = times[label]
            print("  %-60s median %7.1f ms  fastest %7.1f ms"
                  % (label, 1000 * statistics.median(t), 1000 * min(t)))
    finally:
        shutil.rmtree(directory)


if __name__ == "__main__":
    main()
