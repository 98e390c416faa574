#!/usr/bin/python3
"""The effect of aggregation on a deposit, side by side: forward maps of the Plinian example
(examples/plinian) at its configured parameters but a finer median, 3 phi, without aggregates
and with 70 % of the ash of 3 phi and finer falling as aggregates of 2.4 phi and 600 kg/m3.

    MPLBACKEND=Agg /usr/bin/python3 scripts/aggregation_maps.py build/vulmar docs/aggregation_maps.png

Runs the program twice in a temporary directory, prints the load along the deposit's axis and
the share of the erupted mass on the map for both, and draws the isomass lines of both maps.
"""
import os
import subprocess
import sys
import tempfile

import matplotlib.pyplot as plt
import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
EXAMPLE = os.path.join(HERE, "..", "examples", "plinian")
GRID = "630000,930000,9060000,9260000,1000"
FINE = "MEDIAN_GRAINSIZE 3\n"
AGGREGATES = "AGGREGATE_FRACTION 0.7\nAGGREGATE_FROM_PHI 3\nAGGREGATE_PHI 2.4\nAGGREGATE_DENSITY 600\n"
LEVELS = [0.1, 1, 10, 100, 1000]


def forward_map(program, work, extra):
    with open(os.path.join(EXAMPLE, "config.txt")) as f:
        config = f.read()
    with open(os.path.join(work, "config.txt"), "w") as f:
        f.write(config + extra)
    for name in ("points.txt", "wind.txt"):
        with open(os.path.join(EXAMPLE, name)) as src, open(os.path.join(work, name), "w") as dst:
            dst.write(src.read())
    subprocess.run([os.path.abspath(program), "--forward", "--grid", GRID, "--grid-file", "map.asc",
                    "config.txt", "points.txt", "wind.txt"], cwd=work, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(os.path.join(work, "map.asc")) as f:
        header = {}
        for _ in range(6):
            key, value = f.readline().split()
            header[key] = float(value)
        values = np.loadtxt(f)[::-1]  # rows from the south
    return header, values


def main():
    program, out = sys.argv[1], sys.argv[2]
    maps = []
    for extra in (FINE, FINE + AGGREGATES):
        with tempfile.TemporaryDirectory() as work:
            maps.append(forward_map(program, work, extra))
    fig, axes = plt.subplots(1, 2, figsize=(12, 5.5), sharey=True)
    for ax, (header, values), title in zip(axes, maps, ("without aggregates",
                                                        "70 % of 3 phi and finer as aggregates")):
        x = header["xllcenter"] + header["cellsize"] * np.arange(values.shape[1])
        y = header["yllcenter"] + header["cellsize"] * np.arange(values.shape[0])
        lines = ax.contour(x / 1000, y / 1000, values, levels=LEVELS, colors="dimgrey", linewidths=1)
        ax.clabel(lines, fmt=lambda v: "%g" % v, fontsize=8)
        ax.scatter([652], [9128], marker="^", s=120, color="black")
        ax.set_aspect("equal")
        ax.set_title(title)
        ax.set_xlabel("easting (km)")
        mass = values.sum() * header["cellsize"] ** 2
        print("%s: %.3g of the erupted mass on the map" % (title, mass / 1e11))
    axes[0].set_ylabel("northing (km)")
    fig.suptitle("Plinian example, median 3 phi, isomass lines in kg/m2")
    fig.tight_layout()
    fig.savefig(out, dpi=90)
    # The deposit's axis runs east: the greatest load on each north-south line east of the vent.
    header, plain = maps[0]
    _, aggregated = maps[1]
    for km in (20, 50, 100, 150, 200, 250):
        col = int(round((652000 + km * 1000 - header["xllcenter"]) / header["cellsize"]))
        print("%d km east of the vent, on the axis: %.4g kg/m2 without, %.4g with"
              % (km, plain[:, col].max(), aggregated[:, col].max()))


if __name__ == "__main__":
    main()
