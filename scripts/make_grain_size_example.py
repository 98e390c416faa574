#!/usr/bin/python3
"""Makes examples/grain_sizes: 60 sites of a synthetic deposit laid down by the forward mode at
the known parameters of examples/grain_sizes/config.txt (aggregation on), observed loads with
20 % noise, and the sieved grain sizes of 25 of the sites with 2 percentage points of noise per
bin (clipped at 0 and scaled back to the site's sum); then the inversions with the loads alone
and with the grain sizes (VULMAR_SEED=1), whose output goes to expected_loads.txt and
expected_grain_sizes.txt.

    /usr/bin/python3 scripts/make_grain_size_example.py [build/vulmar]
"""
import math
import os
import random
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
EXAMPLE = os.path.join(HERE, "..", "examples", "grain_sizes")
SITES, SIEVED = 60, 25
LOAD_NOISE, PERCENT_NOISE = 0.20, 2.0
# Bins in phi, coarse to fine, between the classes (at -4, -3, ..., 7 phi): 10 bins, the
# coarsest and finest of two classes each.
EDGES = [-4.5, -2.5, -1.5, -0.5, 0.5, 1.5, 2.5, 3.5, 4.5, 5.5, 7.5]
VENT = (500000.0, 4200000.0, 1500.0)
NEAREST, FARTHEST = float(os.environ.get("NEAREST", 3000)), float(os.environ.get("FARTHEST", 150000))


def sites(rng):
    """Sites downwind (east) from 3 to 150 km, a few upwind and across, on ground from 100 to
    1400 m."""
    out = []
    for k in range(SITES):
        distance = NEAREST * math.exp(rng.uniform(0.0, math.log(FARTHEST / NEAREST)))
        angle = math.radians(rng.gauss(85.0, 18.0) if k % 10 else rng.uniform(0.0, 360.0))
        east = VENT[0] + distance * math.sin(angle)
        north = VENT[1] + distance * math.cos(angle)
        out.append((round(east, 1), round(north, 1), round(rng.uniform(100.0, 1400.0), 1)))
    return out


def forward(program, work, points):
    with open(os.path.join(work, "points.txt"), "w") as f:
        for e, n, z in points:
            f.write("%.1f %.1f %.1f 0\n" % (e, n, z))
    for name in ("config.txt", "wind.txt"):
        with open(os.path.join(EXAMPLE, name)) as src, open(os.path.join(work, name), "w") as dst:
            dst.write(src.read())
    run = subprocess.run([program, "--forward", "--classes", "config.txt", "points.txt", "wind.txt"],
                         cwd=work, check=True, capture_output=True, text=True)
    rows = []
    for line in run.stdout.splitlines():
        if line.startswith("#"):
            continue
        v = [float(x) for x in line.split()]
        rows.append((v[4], v[5:5 + 12]))  # the computed load, the 12 classes as sieved
    return rows


def bin_percents(total, classes):
    """The percent of the load in each bin: classes at -4 + k phi."""
    out = []
    for a, b in zip(EDGES, EDGES[1:]):
        load = sum(c for k, c in enumerate(classes) if a <= -4 + k < b)
        out.append(100.0 * load / total)
    return out


def invert(program, options, out_name):
    with tempfile.TemporaryDirectory() as work:
        for name in ("config.txt", "points.txt", "wind.txt", "grain_sizes.txt"):
            with open(os.path.join(EXAMPLE, name)) as src, open(os.path.join(work, name), "w") as d:
                d.write(src.read())
        env = dict(os.environ, VULMAR_SEED="1")
        run = subprocess.run([program] + options + ["config.txt", "points.txt", "wind.txt"],
                             cwd=work, check=True, capture_output=True, text=True, env=env)
    with open(os.path.join(EXAMPLE, out_name), "w") as f:
        f.write(run.stdout)
    best = min((l for l in run.stdout.splitlines() if not l.startswith("#")),
               key=lambda l: float(l.split()[4]))
    print("%s: best %s" % (out_name, best))


def main():
    program = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/vulmar")
    rng = random.Random(20)
    points = sites(rng)
    with tempfile.TemporaryDirectory() as work:
        rows = forward(program, work, points)
    with open(os.path.join(EXAMPLE, "points.txt"), "w") as f:
        f.write("# The grain-size example's 60 sites, made by scripts/make_grain_size_example.py:\n"
                "# the forward model's load at the known parameters, with up to 20 % noise.\n"
                "# Columns: easting (m), northing (m), elevation (m), observed load (kg/m2).\n")
        for (e, n, z), (total, _) in zip(points, rows):
            f.write("%.1f %.1f %.1f %.6g\n" % (e, n, z, total * (1.0 + LOAD_NOISE * rng.uniform(-1, 1))))
    # The 25 sieved sites: every second of the first 50, as a survey samples the pits it digs.
    sieved = list(range(0, 2 * SIEVED, 2))
    with open(os.path.join(EXAMPLE, "grain_sizes.txt"), "w") as f:
        f.write("# Sieved grain sizes of 25 of the 60 sites: weight percent per phi bin, with 2\n"
                "# percentage points of noise per bin (clipped at 0, scaled back to the sum).\n"
                "# First line: the bin edges in phi; then the point's number and its percents.\n")
        f.write(" ".join("%g" % e for e in EDGES) + "\n")
        for k in sieved:
            total, classes = rows[k]
            clean = bin_percents(total, classes)
            noisy = [max(0.0, p + rng.gauss(0.0, PERCENT_NOISE)) for p in clean]
            scale = sum(clean) / sum(noisy)
            f.write("%d %s\n" % (k + 1, " ".join("%.2f" % (p * scale) for p in noisy)))
    invert(program, [], "expected_loads.txt")
    invert(program, ["--grain-sizes", "grain_sizes.txt"], "expected_grain_sizes.txt")


if __name__ == "__main__":
    main()
