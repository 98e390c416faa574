#!/usr/bin/env python3
"""What --by-month costs a hazard, side by side in one run: N runs of the example volcano over a
year of reanalysis winds (a step on the 15th of each month, made here with ncgen round the
vent), on a 141 x 141 grid, made by `vulmar --hazard` without and with --by-month in turn, R
rounds each. Prints each round's wall times and the medians' ratio, and checks that the year's
products are the same bytes both ways.

    python3 bench/hazard_months.py [--runs=N] [--rounds=R] [--threads=T]
                                   (default: 1000 runs, 3 rounds, 4 threads)
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
VULMAR = os.path.join(ROOT, "build", "vulmar")
GRID = "470000,540000,4150000,4220000,500"  # 141 x 141 nodes
DAYS = [14, 45, 73, 104, 134, 165, 195, 226, 257, 287, 318, 348]  # the 15th of each month, 2023
LEVELS = [850.0, 500.0, 250.0]


def wind_cdl():
    """A reanalysis on a 2 x 2 grid round the example's vent, a wind of its own each month."""
    hgt, u, v = [], [], []
    for s in range(len(DAYS)):
        for l in range(len(LEVELS)):
            for _ in range(4):
                hgt.append(1500.0 + 4200.0 * l + 5.0 * s)
                u.append(4.0 + 6.0 * l + (s - 6) * 0.8)
                v.append(1.0 + 0.5 * l - (s % 4) * 1.5)
    text = lambda values: ", ".join("%g" % x for x in values)
    return ("netcdf year {\ndimensions:\n  time = %d ;\n  level = %d ;\n  lat = 2 ;\n  lon = 2 ;\n"
            "variables:\n  double time(time) ;\n    time:units = \"days since 2023-01-01 00:00\" ;\n"
            "  float level(level) ;\n  float lat(lat) ;\n  float lon(lon) ;\n"
            "  float hgt(time, level, lat, lon) ;\n  float uwnd(time, level, lat, lon) ;\n"
            "  float vwnd(time, level, lat, lon) ;\n"
            "data:\n  time = %s ;\n  level = %s ;\n  lat = 37, 38.5 ;\n  lon = 14, 16 ;\n"
            "  hgt = %s ;\n  uwnd = %s ;\n  vwnd = %s ;\n}\n"
            % (len(DAYS), len(LEVELS), text(DAYS), text(LEVELS), text(hgt), text(u), text(v)))


def option(name, default):
    for a in sys.argv[1:]:
        if a.startswith("--%s=" % name):
            return int(a.split("=", 1)[1])
    return default


def main():
    runs, rounds, threads = option("runs", 1000), option("rounds", 3), option("threads", 4)
    work = tempfile.mkdtemp(prefix="vulmar-months-")
    try:
        for name in ("config.txt", "points.txt"):
            shutil.copy(os.path.join(ROOT, "examples", name), work)
        with open(os.path.join(work, "config.txt"), "a") as f:
            f.write("HAZARD_RUNS %d\n" % runs)
        with open(os.path.join(work, "wind.cdl"), "w") as f:
            f.write(wind_cdl())
        subprocess.run(["ncgen", "-o", "wind.nc", "wind.cdl"], cwd=work, check=True)
        env = dict(os.environ, VULMAR_SEED="1", OMP_NUM_THREADS=str(threads))
        times = {"year": [], "by_month": []}
        for r in range(rounds):
            for kind, extra in (("year", []), ("by_month", ["--by-month"])):
                out = "%s%d" % (kind, r)
                start = time.monotonic()
                subprocess.run([VULMAR, "--hazard", out, "--grid", GRID] + extra +
                               ["config.txt", "points.txt", "wind.nc"], cwd=work, env=env,
                               check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                times[kind].append(time.monotonic() - start)
        for name in sorted(os.listdir(os.path.join(work, "year0"))):
            if name == "summary.json" or os.path.isdir(os.path.join(work, "year0", name)):
                continue
            with open(os.path.join(work, "year0", name), "rb") as a, \
                    open(os.path.join(work, "by_month0", name), "rb") as b:
                if a.read() != b.read():
                    sys.exit("the year's %s differs with --by-month" % name)
        months = sorted(d for d in os.listdir(os.path.join(work, "by_month0")) if d.startswith("month_"))
        print("%d runs, %d threads, %d months written; the year's products the same bytes" %
              (runs, threads, len(months)))
        for kind in ("year", "by_month"):
            print("%-9s %s s" % (kind, "  ".join("%.2f" % t for t in times[kind])))
        ratio = statistics.median(times["by_month"]) / statistics.median(times["year"])
        print("by_month / year (medians): %.3f" % ratio)
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
