#!/usr/bin/env python3
"""Whether the posterior's intervals hold the truth as often as they say: K deposits made by
`vulmar --forward` at source parameters drawn from the prior (uniform in the box, log10 of the
mass uniform under LOG_MASS 1), with WIND_FOLLOWS_PLUME 1 and noise exactly normal in log10 under
MISFIT 3 (sd LOAD_ERROR), each then sampled by `vulmar --posterior` with that LOAD_ERROR. Of the
K x 4 (deposit, parameter) pairs, the count whose 90 % interval (the 5 and 95 % percentiles of
posterior.json) holds the truth must lie in the binomial 99 % band of K x 4 draws at 0.9.

    python3 bench/posterior_calibration.py [--deposits=K] [--seed=S] [--vulmar=PATH]

Prints each deposit's verdicts, then the count, its band and PASS or FAIL (status 1 on FAIL).
"""
import json
import math
import os
import random
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
VULMAR = os.path.join(ROOT, "build", "vulmar")

NOISE = 0.1          # sd of the noise in log10 of the load, and the LOAD_ERROR sampled with
FLOOR = 1e-9         # LOAD_FLOOR: far below every computed load
LEVEL = 0.9          # the interval's probability
# The box, which is the prior: (keyword stem, lower, upper); the mass's in kg, log10-uniform.
BOX = [("ERUPTION_MASS", 1e10, 1e12), ("ALPHA", 1.5, 5.0), ("MEDIAN_PHI", -1.0, 3.0),
       ("PLUME_HEIGHT", 8000.0, 20000.0)]
# The configuration's keyword of each parameter's value, and posterior.json's name of it.
VALUE_KEYS = ["ERUPTION_MASS", "ALPHA", "MEDIAN_GRAINSIZE", "PLUME_HEIGHT"]
NAMES = ["log10_eruption_mass", "alpha", "median_phi", "plume_height_m"]

MODEL = """PLUME_MODEL 2
BETA 1.5
MAX_GRAINSIZE -4
MIN_GRAINSIZE 7
PART_STEPS 8
STD_GRAINSIZE 1.8
PUMICE_DENSITY 900
LITHIC_DENSITY 2500
COL_STEPS 15
DIFFUSION_COEFFICIENT 500
FALL_TIME_THRESHOLD 1000
EDDY_CONST 0.04
VENT_EASTING 0
VENT_NORTHING 0
VENT_ELEVATION 1000
WIND_FOLLOWS_PLUME 1
MISFIT 3
LOAD_FLOOR %g
LOG_MASS 1
""" % FLOOR

SAMPLING = """PLUME_HEIGHT 14000
ERUPTION_MASS 1e11
ALPHA 3
MEDIAN_GRAINSIZE 1
RANDOM_START 1
SEARCHES 20
LOAD_ERROR %g
POSTERIOR_WALKERS 32
POSTERIOR_STEPS 4000
POSTERIOR_BURN 1000
""" % NOISE

WIND = "".join("%d %g %d\n" % (h, 5 + h / 1000.0, 60 + h // 1000) for h in range(0, 30001, 3000))


def points():
    """40 sites downwind, from 3 to 60 km, spread across the plume's axis."""
    sites = []
    for k in range(40):
        r = 3000.0 + 57000.0 * (k / 39.0) ** 1.5
        a = math.radians(65.0 + 35.0 * math.sin(2.399963 * k))
        sites.append((r * math.sin(a), r * math.cos(a), 900.0 + 10.0 * (k % 7)))
    return sites


def box_lines():
    lines = []
    for stem, low, high in BOX:
        lines.append("MIN_%s %.17g\nMAX_%s %.17g\n" % (stem, low, stem, high))
    return "".join(lines)


def draw_truth(rng):
    truth = []
    for stem, low, high in BOX:
        if stem == "ERUPTION_MASS":
            truth.append(10.0 ** rng.uniform(math.log10(low), math.log10(high)))
        else:
            truth.append(rng.uniform(low, high))
    return truth


def run(args, directory, env):
    return subprocess.run([VULMAR] + args, cwd=directory, env=dict(os.environ, **env),
                          capture_output=True, text=True)


def forward_loads(directory, truth):
    """The model's loads at the sites for the parameters `truth`."""
    values = "".join("%s %.17g\n" % (key, v) for key, v in zip(VALUE_KEYS, truth))
    with open(os.path.join(directory, "forward.txt"), "w") as f:
        f.write(MODEL + values)
    out = run(["--forward", "forward.txt", "points.txt", "wind.txt"], directory, {})
    if out.returncode != 0:
        raise SystemExit("vulmar --forward failed: " + out.stderr)
    return [float(line.split()[4]) for line in out.stdout.splitlines() if not line.startswith("#")]


def one_deposit(directory, rng, k):
    truth = draw_truth(rng)
    sites = points()
    with open(os.path.join(directory, "points.txt"), "w") as f:
        f.write("".join("%.17g %.17g %.17g 1\n" % s for s in sites))
    loads = forward_loads(directory, truth)
    with open(os.path.join(directory, "points.txt"), "w") as f:
        for (x, y, z), c in zip(sites, loads):
            observed = (c + FLOOR) * 10.0 ** rng.gauss(0.0, NOISE) - FLOOR
            f.write("%.17g %.17g %.17g %.17g\n" % (x, y, z, observed))
    with open(os.path.join(directory, "config.txt"), "w") as f:
        f.write(MODEL + box_lines() + SAMPLING)
    out = run(["--posterior", "post", "config.txt", "points.txt", "wind.txt"], directory,
              {"VULMAR_SEED": str(1000 + k)})
    if out.returncode != 0:
        raise SystemExit("vulmar --posterior failed: " + out.stderr)
    with open(os.path.join(directory, "post", "posterior.json")) as f:
        summary = json.load(f)
    by_name = {p["name"]: p for p in summary["parameters"]}
    held = []
    for name, value in zip(NAMES, truth):
        p = by_name[name]
        x = math.log10(value) if name == NAMES[0] else value
        held.append(p["p5"] <= x <= p["p95"])
    return truth, held, summary["too_short"]


def binomial_band(n, p, mass):
    """The narrowest central band [low, high] of Binomial(n, p) holding at least `mass`."""
    pmf = [math.comb(n, k) * p ** k * (1 - p) ** (n - k) for k in range(n + 1)]
    tail = (1.0 - mass) / 2.0
    low, below = 0, 0.0
    while below + pmf[low] <= tail:
        below += pmf[low]
        low += 1
    high, above = n, 0.0
    while above + pmf[high] <= tail:
        above += pmf[high]
        high -= 1
    return low, high


def main(argv):
    global VULMAR
    deposits, seed = 40, 1
    for a in argv[1:]:
        if a.startswith("--deposits="):
            deposits = int(a.split("=", 1)[1])
        elif a.startswith("--seed="):
            seed = int(a.split("=", 1)[1])
        elif a.startswith("--vulmar="):
            VULMAR = os.path.abspath(a.split("=", 1)[1])
        else:
            sys.stderr.write(__doc__)
            return 2
    rng = random.Random(seed)
    count, pairs, short = 0, 0, 0
    with tempfile.TemporaryDirectory() as directory:
        with open(os.path.join(directory, "wind.txt"), "w") as f:
            f.write(WIND)
        for k in range(deposits):
            truth, held, too_short = one_deposit(directory, rng, k)
            count += sum(held)
            pairs += len(held)
            short += 1 if too_short else 0
            print("deposit %2d: mass %.3g kg, alpha %.3f, median %.3f phi, height %.0f m: %s%s"
                  % (k, truth[0], truth[1], truth[2], truth[3],
                     " ".join("held" if h else "MISSED" for h in held),
                     " (chain too short)" if too_short else ""), flush=True)
    low, high = binomial_band(pairs, LEVEL, 0.99)
    verdict = "PASS" if low <= count <= high else "FAIL"
    print("posterior calibration: K = %d deposits, %d of %d (deposit, parameter) pairs inside "
          "their 90 %% interval (%.3f); binomial 99 %% band %d to %d: %s; %d chains too short"
          % (deposits, count, pairs, count / pairs, low, high, verdict, short))
    return 0 if verdict == "PASS" else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
