#!/usr/bin/python3
"""Pictures of a vulmar report, from the report directory alone.

    MPLBACKEND=Agg /usr/bin/python3 scripts/report_pictures.py DIR

reads DIR/results.csv, DIR/fit.csv, DIR/deposit.asc and DIR/summary.json and writes into DIR:
misfit_parameters.png (the misfit of every search against each parameter), observed_computed.png
(observed against computed loads at the best result), deposit_map.png (the best result's deposit
with the points, in km from the vent; with the coastlines, borders and a longitude-latitude
graticule when the run's coordinate system is known), wind_profile.png (the wind of the column) and report.html, which shows them with
the best result and the spread of the searches and needs nothing but DIR to be read. With
DIR/fit_classes.csv (an inversion with --grain-sizes) it adds grain_sizes.png, the observed and
computed grain-size histograms at up to 12 sites. map_layers.json says which map layers
(coastline, border, graticule) the map shows, with their line counts. Its last lines on standard output give the
best result and where the report is.
"""
import csv
import html
import json
import math
import os
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402
from matplotlib.colors import TwoSlopeNorm  # noqa: E402

from map_features import MapFrame, layers_drawn, write_layers  # noqa: E402

PARAMETERS = [  # results.csv column, summary key, bounds' keys, axis label
    ("eruption_mass_kg", "eruption_mass", "min_eruption_mass", "max_eruption_mass", "erupted mass (kg)"),
    ("alpha", "alpha", "min_alpha", "max_alpha", "alpha"),
    ("median_phi", "median_grainsize", "min_median_grainsize", "max_median_grainsize",
     "median grain size (phi)"),
    ("plume_height_m", "plume_height", "min_plume_height", "max_plume_height", "plume height (m)"),
]
# The aggregated fraction, when the searches moved it (results.csv then has its column).
FRACTION = ("aggregate_fraction", "aggregate_fraction", "min_aggregate_fraction",
            "max_aggregate_fraction", "aggregated fraction")
PICTURES = ["misfit_parameters.png", "observed_computed.png", "deposit_map.png", "wind_profile.png"]
CAPTIONS = [
    "Misfit of every search against each parameter, the best as a star, the searched bounds "
    "dashed: a narrow valley is a parameter the deposit constrains, a flat floor one it does not.",
    "Observed against computed loads at the best result, with the 1:1 line; a zero load is drawn "
    "at the floor with an open marker.",
    "The best result's deposit on the vent's plane, isomass lines in kg/m2, the points coloured "
    "by computed over observed, the vent as a triangle.",
    "The wind of the column as the run used it: speed, and the direction it blows towards.",
]
GRAIN_SIZE_PICTURE = "grain_sizes.png"
GRAIN_SIZE_CAPTION = ("Observed (sieved) against computed weight percent per phi bin at the best "
                      "result, at the sites with the most mass in the bins; the computed "
                      "percents are of the computed load, the aggregates broken up into their "
                      "classes.")
MOST_SITES = 12
DPI = 100


def read_csv(path):
    with open(path, newline="") as f:
        return list(csv.DictReader(f))


def number(text):
    return float(text) if text != "" else math.nan


def read_ascii_grid(path):
    """The grid's header as a dict and its values as rows from south to north."""
    with open(path) as f:
        header = {}
        for _ in range(6):
            key, value = f.readline().split()
            header[key.lower()] = float(value)
        values = np.loadtxt(f, ndmin=2)
    values = np.where(values == header["nodata_value"], np.nan, values)
    return header, values[::-1, :]


def searched(results):
    """The parameters the searches moved, in the results' order."""
    fraction = bool(results) and FRACTION[0] in results[0]
    return PARAMETERS + [FRACTION] if fraction else PARAMETERS


def misfit_parameters(results, summary, best, out):
    search = summary["search"]
    parameters = searched(results)
    columns = 3 if len(parameters) > 4 else 2
    fig, axes = plt.subplots(2, columns, figsize=(5 * columns, 8))
    for ax in axes.flat[len(parameters):]:
        ax.set_visible(False)
    misfit = np.array([number(r["misfit"]) for r in results])
    for ax, (column, key, low, high, label) in zip(axes.flat, parameters):
        x = np.array([number(r[column]) for r in results])
        ax.scatter(x, misfit, s=14, color="tab:blue", alpha=0.7, label="searches")
        if best is not None:
            ax.scatter([best[key]], [best["misfit"]], s=160, marker="*", color="tab:red",
                       zorder=3, label="best")
        for bound in (search[low], search[high]):
            ax.axvline(bound, color="grey", linestyle="--", linewidth=1)
        if search[low] > 0 and search[high] / search[low] >= 100:
            ax.set_xscale("log")
        ax.set_xlabel(label)
        ax.set_ylabel("misfit (" + search.get("misfit", "rmse") + ")")
    axes.flat[0].legend(loc="best")
    fig.suptitle("Misfit of each search's result against each parameter; dashed: the searched "
                 "bounds")
    fig.tight_layout()
    fig.savefig(out, dpi=DPI)
    plt.close(fig)


def load_floor(summary):
    value = summary["configuration"].get("LOAD_FLOOR")
    return value if isinstance(value, (int, float)) and value > 0 else 0.01


def log_one_to_one(ax, low, high):
    """Square log axes from `low` to `high` on both, with the 1:1 line."""
    ax.plot([low, high], [low, high], color="black", linewidth=1, label="1:1")
    ax.set_xscale("log")
    ax.set_yscale("log")
    ax.set_xlim(low, high)
    ax.set_ylim(low, high)
    ax.set_aspect("equal")


def observed_computed(fit, summary, out):
    floor = load_floor(summary)
    observed = np.array([number(p["observed_kg_m2"]) for p in fit])
    computed = np.array([number(p["computed_kg_m2"]) for p in fit])
    zero = (observed <= 0) | (computed <= 0)
    shown_o = np.where(observed > 0, observed, floor)
    shown_c = np.where(computed > 0, computed, floor)
    fig, ax = plt.subplots(figsize=(6.5, 6))
    ax.scatter(shown_o[~zero], shown_c[~zero], s=24, color="tab:blue", label="points")
    if zero.any():
        ax.scatter(shown_o[zero], shown_c[zero], s=40, facecolors="none", edgecolors="tab:red",
                   label="a zero load, drawn at %g kg/m2" % floor)
    finite = np.concatenate([shown_o[np.isfinite(shown_o)], shown_c[np.isfinite(shown_c)]])
    finite = finite[finite > 0]
    low, high = (finite.min() / 2, finite.max() * 2) if finite.size else (floor, 1.0)
    log_one_to_one(ax, low, high)
    ax.set_xlabel("observed load (kg/m2)")
    ax.set_ylabel("computed load at the best result (kg/m2)")
    ax.legend(loc="upper left")
    ax.set_title("Observed against computed")
    fig.tight_layout()
    fig.savefig(out, dpi=DPI)
    plt.close(fig)


def isomass_levels(values):
    top = np.nanmax(values) if np.isfinite(values).any() else 0.0
    levels = [10.0 ** k for k in range(-1, 7) if 10.0 ** k < top]
    if not levels and top > 0:  # a faint deposit: its two highest decades
        k = math.floor(math.log10(top))
        levels = [10.0 ** (k - 1), 10.0 ** k] if 10.0 ** k < top else [10.0 ** (k - 1)]
    return levels


def deposit_map(header, values, fit, summary, out):
    """The deposit map; returns the map layers drawn on it."""
    config = summary["configuration"]
    nrows, ncols = values.shape
    x = header["xllcenter"] + header["cellsize"] * np.arange(ncols)
    y = header["yllcenter"] + header["cellsize"] * np.arange(nrows)
    frame = MapFrame(summary, (config["VENT_EASTING"], config["VENT_NORTHING"]))
    x_km, y_km = frame.km(x, y)
    fig, ax = plt.subplots(figsize=(8, 7))
    levels = isomass_levels(values)
    if levels:
        lines = ax.contour(x_km, y_km, np.nan_to_num(values, nan=0.0), levels=levels,
                           colors="dimgrey", linewidths=1)
        ax.clabel(lines, fmt=lambda v: "%g" % v, fontsize=8)
    # Points given in longitude and latitude carry their metres, the map's, in x_m and y_m.
    east, north = frame.km([number(p["x_m"] if "x_m" in p else p["easting_m"]) for p in fit],
                           [number(p["y_m"] if "y_m" in p else p["northing_m"]) for p in fit])
    ratio = np.array([number(p["computed_over_observed"]) for p in fit])
    shown = np.isfinite(ratio) & (ratio > 0)
    if shown.any():
        logs = np.log10(ratio[shown])
        span = max(1e-3, float(np.abs(logs).max()))
        points = ax.scatter(east[shown], north[shown], c=logs, cmap="coolwarm", s=36,
                            edgecolors="black", linewidths=0.5, zorder=3,
                            norm=TwoSlopeNorm(vcenter=0.0, vmin=-span, vmax=span))
        bar = fig.colorbar(points, ax=ax, shrink=0.8, pad=0.1)
        bar.set_label("log10(computed / observed): red too much, blue too little")
    if (~shown).any():
        ax.scatter(east[~shown], north[~shown], s=36, facecolors="none", edgecolors="black",
                   zorder=3, label="no ratio (observed 0)")
        ax.legend(loc="lower right")
    frame.draw_grid(ax, x, y, header["cellsize"])
    ax.set_title("Deposit of the best result, isomass lines in kg/m2")
    fig.tight_layout()
    fig.savefig(out, dpi=DPI)
    layers = layers_drawn(ax)
    plt.close(fig)
    return layers


def wind_profile(summary, out):
    levels = summary["wind_levels"]
    height = [w["height_m"] for w in levels]
    fig, (speed, direction) = plt.subplots(1, 2, figsize=(9, 6), sharey=True)
    speed.plot([w["speed_m_s"] for w in levels], height, marker="o", markersize=3)
    speed.set_xlabel("speed (m/s)")
    speed.set_ylabel("height (m above sea level)")
    direction.plot([w["direction_deg"] for w in levels], height, marker="o", markersize=3,
                   color="tab:green")
    direction.set_xlabel("direction the wind blows towards (degrees from north)")
    direction.set_xlim(0, 360)
    direction.set_xticks(range(0, 361, 90))
    source = summary.get("wind_source")
    if source is None:
        fig.suptitle("Wind of the column, vent to configured plume height")
    else:
        fig.suptitle("Wind of the column, vent to configured plume height\nfrom %s at %s, vent %.4g, %.4g"
                     % (os.path.basename(source["file"]), source["time"], source["vent_longitude"],
                        source["vent_latitude"]))
    fig.tight_layout()
    fig.savefig(out, dpi=DPI)
    plt.close(fig)


def grain_sizes(pairs, out):
    """Histograms of observed and computed weight percent per bin, at up to MOST_SITES sites."""
    sites = {}
    for row in pairs:
        sites.setdefault(row["point"], []).append(row)
    ranked = sorted(sites.items(), key=lambda item: -sum(number(r["observed_kg_m2"]) for r in item[1]))
    shown = ranked[:MOST_SITES]
    columns = min(4, len(shown))
    rows = (len(shown) + columns - 1) // columns
    fig, axes = plt.subplots(rows, columns, figsize=(3.2 * columns, 2.6 * rows), squeeze=False)
    for ax in axes.flat[len(shown):]:
        ax.set_visible(False)
    for ax, (point, bins) in zip(axes.flat, shown):
        x = np.arange(len(bins))
        observed = [number(r["observed_percent"]) for r in bins]
        computed = [number(r["computed_percent"]) for r in bins]
        ax.bar(x - 0.2, observed, width=0.4, color="grey", label="observed")
        ax.bar(x + 0.2, np.nan_to_num(computed, nan=0.0), width=0.4, color="tab:red",
               label="computed")
        ax.set_xticks(x)
        ax.set_xticklabels(["%g" % number(r["phi_from"]) for r in bins], fontsize=7)
        ax.set_title("point %s" % point, fontsize=9)
        ax.tick_params(axis="y", labelsize=7)
    axes.flat[0].legend(fontsize=7)
    fig.supxlabel("bin, from its coarse edge (phi)")
    fig.supylabel("weight percent")
    fig.tight_layout()
    fig.savefig(out, dpi=DPI)
    plt.close(fig)


def cell(value):
    if value is None or (isinstance(value, float) and not math.isfinite(value)):
        return "-"
    return "%.6g" % value


def write_html(summary, path, pictures=PICTURES, captions=CAPTIONS):
    best = summary["best"]
    names = [("eruption_mass", "erupted mass (kg)"), ("alpha", "alpha"),
             ("median_grainsize", "median grain size (phi)"), ("plume_height", "plume height (m)"),
             ("misfit", "misfit")]
    if FRACTION[1] in summary["spread"]["all"]:
        names.insert(4, (FRACTION[1], FRACTION[4]))
    best_names = list(names)
    if best is not None and "misfit_of_loads" in best:
        best_names += [("misfit_of_loads", "misfit of the loads"),
                       ("misfit_of_grain_sizes", "misfit of the grain sizes (x CLASS_WEIGHT %s)"
                        % cell(summary["grain_sizes"]["class_weight"]))]
    rows = []
    for group, title in (("all", "all searches"), ("within_10_percent",
                                                   "searches within 10 % of the best misfit")):
        spread = summary["spread"][group]
        rows.append('<tr><th colspan="6">%s (%d)</th></tr>' % (html.escape(title), spread["count"]))
        for key, label in names:
            s = spread[key]
            rows.append("<tr><td>%s</td>%s</tr>" % (html.escape(label), "".join(
                "<td>%s</td>" % cell(s[k]) for k in ("min", "p5", "median", "p95", "max"))))
    if best is not None:
        best_rows = "".join("<tr><td>%s</td><td>%s</td></tr>" % (html.escape(label), cell(best[key]))
                            for key, label in best_names)
        best_text = "search %d (seed %d)" % (best["search"], best["seed"])
    else:
        best_rows, best_text = "", "no search gave a finite misfit"
    figures = "\n".join('<figure><img src="%s" alt="%s"><figcaption>%s</figcaption></figure>'
                        % (p, p[:-4].replace("_", " "), html.escape(c))
                        for p, c in zip(pictures, captions))
    inputs = "".join("<li>%s: %s (SHA-256 %s)</li>" % (role, html.escape(f["path"]), f["sha256"])
                     for role, f in summary["inputs"].items())
    aggregation = summary.get("aggregation")
    if aggregation is not None:
        # A searched fraction is the best result's own.
        fraction = aggregation["AGGREGATE_FRACTION"]
        if best is not None and FRACTION[1] in best:
            fraction = best[FRACTION[1]]
        inputs += ("<li>aggregation: %s of the mass of every class of %s phi and finer falls as "
                   "aggregates of %s phi and %s kg/m3, %s of the erupted mass at the best result</li>"
                   % (cell(fraction), cell(aggregation["AGGREGATE_FROM_PHI"]),
                      cell(aggregation["AGGREGATE_PHI"]), cell(aggregation["AGGREGATE_DENSITY"]),
                      cell(aggregation["aggregated_mass_fraction"])))
    page = """<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>vulmar report</title>
<style>body{font-family:sans-serif;max-width:1000px;margin:auto;padding:1em}
table{border-collapse:collapse;margin:1em 0}td,th{border:1px solid #bbb;padding:.25em .6em;text-align:right}
th{background:#eee}td:first-child{text-align:left}img{max-width:100%%}</style></head><body>
<h1>vulmar %s: report of the run</h1>
<ul>%s</ul>
<h2>Best result: %s</h2>
<table>%s</table>
<h2>Spread of the searches</h2>
<p>How far the searches agree, not a confidence interval: percentiles by nearest rank.</p>
<table><tr><th></th><th>min</th><th>5 %%</th><th>median</th><th>95 %%</th><th>max</th></tr>
%s</table>
%s
</body></html>
""" % (html.escape(summary["version"]), inputs, html.escape(best_text), best_rows, "\n".join(rows),
       figures)
    with open(path, "w") as f:
        f.write(page)


def main(argv):
    if len(argv) != 2:
        sys.stderr.write("usage: report_pictures.py REPORT_DIR\n")
        return 2
    directory = argv[1]
    with open(os.path.join(directory, "summary.json")) as f:
        summary = json.load(f)
    results = read_csv(os.path.join(directory, "results.csv"))
    fit = read_csv(os.path.join(directory, "fit.csv"))
    header, values = read_ascii_grid(os.path.join(directory, "deposit.asc"))
    best = summary["best"]
    misfit_parameters(results, summary, best, os.path.join(directory, PICTURES[0]))
    observed_computed(fit, summary, os.path.join(directory, PICTURES[1]))
    layers = deposit_map(header, values, fit, summary, os.path.join(directory, PICTURES[2]))
    write_layers(directory, {PICTURES[2]: layers})
    wind_profile(summary, os.path.join(directory, PICTURES[3]))
    pictures, captions = list(PICTURES), list(CAPTIONS)
    classes_path = os.path.join(directory, "fit_classes.csv")
    if "grain_sizes" in summary and os.path.exists(classes_path):
        grain_sizes(read_csv(classes_path), os.path.join(directory, GRAIN_SIZE_PICTURE))
        pictures.append(GRAIN_SIZE_PICTURE)
        captions.append(GRAIN_SIZE_CAPTION)
    write_html(summary, os.path.join(directory, "report.html"), pictures, captions)
    if best is not None:
        fraction = (", aggregated fraction %.6g" % best[FRACTION[1]]) if FRACTION[1] in best else ""
        print("Best of %d searches: search %d, erupted mass %.6g kg, alpha %.6g, median %.6g phi, "
              "plume height %.6g m%s, misfit %.6g" % (len(results), best["search"],
                                                       best["eruption_mass"], best["alpha"],
                                                       best["median_grainsize"],
                                                       best["plume_height"], fraction,
                                                       best["misfit"]))
    print("Report: " + os.path.join(directory, "report.html"))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
