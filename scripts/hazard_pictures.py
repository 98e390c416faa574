#!/usr/bin/python3
"""Pictures of a vulmar hazard, from its directory alone.

    MPLBACKEND=Agg /usr/bin/python3 scripts/hazard_pictures.py DIR

reads DIR/summary.json, DIR/exceedance_*.asc, DIR/hazard_curves.csv (when there are points) and
DIR/samples.csv and writes into DIR: exceedance_T.png for each threshold T (the probability of a
load of at least T, its 10, 50 and 90 % contours, the points and the vent, in km from the vent;
with the coastlines, borders and a longitude-latitude graticule when the run's coordinate system
is known; map_layers.json says which of those each map shows), hazard_curves.png (the
probability against the load at up to 12 points, with the 95 % intervals), parameters.png
(histograms of the runs' parameters), monthly_curves.png when summary.json says the run wrote
months' products in DIR/month_MM/ (each month's curves at up to 6 points) and hazard.html, which
shows them and needs nothing but DIR.
"""
import html
import json
import math
import os
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from map_features import MapFrame, layers_drawn, write_layers  # noqa: E402
from report_pictures import number, read_ascii_grid, read_csv  # noqa: E402

DPI = 100
MOST_CURVES = 12
MOST_MONTH_POINTS = 6
PARAMETERS = [("eruption_mass_kg", "erupted mass (kg)"), ("alpha", "alpha"),
              ("median_phi", "median grain size (phi)"), ("plume_height_m", "plume height (m)"),
              ("duration_s", "duration (s)")]
LOGARITHMIC = ("eruption_mass_kg", "duration_s")
MONTH_NAMES = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"]


def threshold_name(t):
    return "%g" % t


def exceedance_map(directory, summary, t, points, out):
    """The map of P(load >= t); returns the map layers drawn on it."""
    header, values = read_ascii_grid(os.path.join(directory, "exceedance_%s.asc" % threshold_name(t)))
    nrows, ncols = values.shape
    x = header["xllcenter"] + header["cellsize"] * np.arange(ncols)
    y = header["yllcenter"] + header["cellsize"] * np.arange(nrows)
    frame = MapFrame(summary, (summary["model"]["VENT_EASTING"], summary["model"]["VENT_NORTHING"]))
    x_km, y_km = frame.km(x, y)
    fig, ax = plt.subplots(figsize=(8, 7))
    mesh = ax.pcolormesh(x_km, y_km, values, cmap="YlOrRd", vmin=0.0, vmax=1.0, shading="nearest")
    bar = fig.colorbar(mesh, ax=ax, shrink=0.8, pad=0.1)
    bar.set_label("probability of a load of at least %s kg/m2" % threshold_name(t))
    filled = np.nan_to_num(values, nan=0.0)
    if filled.max() > 0.1 and filled.min() < 0.9:
        lines = ax.contour(x_km, y_km, filled, levels=[0.1, 0.5, 0.9], colors="black",
                           linewidths=[0.8, 1.4, 0.8])
        ax.clabel(lines, fmt=lambda v: "%g %%" % (100 * v), fontsize=8)
    if points:
        px, py = frame.km([p[0] for p in points], [p[1] for p in points])
        ax.scatter(px, py, s=24, color="royalblue", edgecolors="black", linewidths=0.5, zorder=3,
                   label="points")
        ax.legend(loc="lower right")
    frame.draw_grid(ax, x, y, header["cellsize"])
    ax.set_title("P(load >= %s kg/m2) over %d runs" % (threshold_name(t), summary["runs"]))
    fig.tight_layout()
    fig.savefig(out, dpi=DPI)
    layers = layers_drawn(ax)
    plt.close(fig)
    return layers


def hazard_curves(curves, thresholds, out):
    fig, ax = plt.subplots(figsize=(8, 5.5))
    for i, row in enumerate(curves[:MOST_CURVES]):
        names = [threshold_name(t) for t in thresholds]
        p = np.array([number(row["p_ge_" + n]) for n in names])
        low = np.array([number(row["p_ge_%s_low" % n]) for n in names])
        high = np.array([number(row["p_ge_%s_high" % n]) for n in names])
        line = ax.plot(thresholds, p, marker="o", color=plt.cm.Paired(i % 12),
                       label="point %s" % row["point"])[0]
        ax.fill_between(thresholds, low, high, color=line.get_color(), alpha=0.15)
    ax.set_xscale("log")
    ax.set_ylim(-0.02, 1.02)
    ax.set_xlabel("load (kg/m2)")
    ax.set_ylabel("probability of at least that load")
    ax.set_title("Hazard curves, 95 % Wilson intervals shaded")
    ax.grid(True, which="both", alpha=0.3)
    ax.legend(fontsize=8, ncol=2)
    fig.tight_layout()
    fig.savefig(out, dpi=DPI)
    plt.close(fig)


def month_curves(directory, summary):
    """Each month's rows of hazard_curves.csv, by month number, from DIR/month_MM/ of the months
    summary.json's by_month says the run wrote (none without it): a month_MM/ it does not give is
    no product of this run."""
    found = {}
    for month in (summary.get("by_month") or {}).get("months", []):
        m = month["month"]
        path = os.path.join(directory, "month_%02d" % m, "hazard_curves.csv")
        if isinstance(m, int) and 1 <= m <= 12 and os.path.exists(path):
            found[m] = read_csv(path)
    return found


def monthly_curves(months, thresholds, out):
    """At each of the first points, one curve per month: P(load >= T) against T."""
    shown = min(len(next(iter(months.values()))), MOST_MONTH_POINTS)
    columns = min(shown, 3)
    rows = (shown + columns - 1) // columns
    fig, axes = plt.subplots(rows, columns, figsize=(4.6 * columns, 3.6 * rows), squeeze=False)
    names = [threshold_name(t) for t in thresholds]
    for i in range(rows * columns):
        ax = axes[i // columns][i % columns]
        if i >= shown:
            ax.axis("off")
            continue
        for m, curves in months.items():
            p = [number(curves[i]["p_ge_" + n]) for n in names]
            ax.plot(thresholds, p, marker="o", markersize=3, color=plt.cm.twilight((m - 0.5) / 12),
                    label=MONTH_NAMES[m - 1])
        ax.set_xscale("log")
        ax.set_ylim(-0.02, 1.02)
        ax.set_title("point %s" % next(iter(months.values()))[i]["point"], fontsize=10)
        ax.set_xlabel("load (kg/m2)")
        ax.grid(True, which="both", alpha=0.3)
    axes[0][0].set_ylabel("probability of at least that load")
    handles, labels = axes[0][0].get_legend_handles_labels()
    fig.legend(handles, labels, loc="center right", fontsize=8, title="month")
    fig.suptitle("Hazard curves month by month (the runs whose wind blew in that month)")
    fig.tight_layout(rect=(0, 0, 0.93, 1))
    fig.savefig(out, dpi=DPI)
    plt.close(fig)


def parameters(samples, out):
    shown = [(c, label) for c, label in PARAMETERS if c in samples[0]]
    fig, axes = plt.subplots(1, len(shown), figsize=(3.5 * len(shown), 3.5))
    for ax, (column, label) in zip(axes, shown):
        values = np.array([number(s[column]) for s in samples if s[column] != ""])
        if column in LOGARITHMIC and values.min() > 0 and values.max() > 10 * values.min():
            ax.hist(values, bins=np.geomspace(values.min(), values.max(), 30), color="grey")
            ax.set_xscale("log")
        else:
            ax.hist(values, bins=30, color="grey")
        ax.set_xlabel(label)
    axes[0].set_ylabel("runs")
    fig.suptitle("The runs' parameters")
    fig.tight_layout()
    fig.savefig(out, dpi=DPI)
    plt.close(fig)


def months_text(summary):
    """What the months' products hold, from summary.json's by_month."""
    by_month = summary.get("by_month")
    if by_month is None:
        return ""
    runs = ", ".join("%s %d" % (MONTH_NAMES[m["month"] - 1], m["runs"]) for m in by_month["months"])
    empty = ", ".join(MONTH_NAMES[m - 1] for m in by_month["months_without_runs"])
    return ("<p>Month by month (DIR/month_MM/, from the same runs grouped by their wind's month): "
            "%s runs%s.</p>" % (runs or "no", "; no run in " + empty if empty else ""))


def write_html(summary, pictures, curves, thresholds, path):
    figures = "\n".join('<figure><img src="%s" alt="%s"><figcaption>%s</figcaption></figure>'
                        % (p, p[:-4].replace("_", " "), html.escape(c)) for p, c in pictures)
    inputs = "".join("<li>%s: %s (SHA-256 %s)</li>" % (role, html.escape(f["path"]), f["sha256"])
                     for role, f in summary["inputs"].items())
    rows = ""
    if curves:
        head = "".join("<th>P(&ge; %s)</th>" % threshold_name(t) for t in thresholds)
        body = "".join("<tr><td>%s</td>%s</tr>" % (r["point"], "".join(
            "<td>%.3f (%.3f&ndash;%.3f)</td>" % (number(r["p_ge_" + threshold_name(t)]),
                                                  number(r["p_ge_%s_low" % threshold_name(t)]),
                                                  number(r["p_ge_%s_high" % threshold_name(t)]))
            for t in thresholds)) for r in curves)
        rows = "<h2>At the points</h2><table><tr><th>point</th>%s</tr>%s</table>" % (head, body)
    source = summary.get("wind_source")
    if source is None:
        winds = "<p>Winds: every run's profile from the text wind file, laid out to its own plume height.</p>"
    else:
        count = ("%d steps" % source["steps"]) if "steps" in source else ("%d times" % source["distinct_times"])
        winds = ("<p>Winds: the profile at the vent (%.4f E, %.4f N) from the reanalysis file %s, %s "
                 "from %s to %s (%s), each run laid out to its own plume height.</p>"
                 % (source["vent"]["longitude"], source["vent"]["latitude"], html.escape(source["file"]),
                    html.escape(source["times"]), html.escape(source["from"]), html.escape(source["to"]),
                    count))
    sampling = summary["sampling"]
    how = ("drawn, seed %d" % sampling["seed"]) if isinstance(sampling, dict) else "read from a samples file"
    page = """<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>vulmar hazard</title>
<style>body{font-family:sans-serif;max-width:1000px;margin:auto;padding:1em}
table{border-collapse:collapse;margin:1em 0}td,th{border:1px solid #bbb;padding:.25em .6em;text-align:right}
th{background:#eee}img{max-width:100%%}</style></head><body>
<h1>vulmar %s: hazard of %d runs (%s)</h1>
<p>Every probability is conditional on the eruption happening, within the ranges sampled; the
intervals are the sampling uncertainty of the runs only, not that of the model or of the ranges.</p>
<ul>%s</ul>
%s
%s
%s
%s
</body></html>
""" % (html.escape(summary["version"]), summary["runs"], html.escape(how), inputs, winds,
       months_text(summary), rows, figures)
    with open(path, "w") as f:
        f.write(page)


def main(argv):
    if len(argv) != 2:
        sys.stderr.write("usage: hazard_pictures.py HAZARD_DIR\n")
        return 2
    directory = argv[1]
    with open(os.path.join(directory, "summary.json")) as f:
        summary = json.load(f)
    thresholds = summary["thresholds_kg_m2"]
    curves_path = os.path.join(directory, "hazard_curves.csv")
    curves = read_csv(curves_path) if os.path.exists(curves_path) else []
    points = [(number(r["easting_m"]), number(r["northing_m"])) for r in curves]
    pictures, layers = [], {}
    if summary["grid"] is not None:
        for t in thresholds:
            name = "exceedance_%s.png" % threshold_name(t)
            layers[name] = exceedance_map(directory, summary, t, points, os.path.join(directory, name))
            pictures.append((name, "Probability of a load of at least %s kg/m2; the 10, 50 and "
                             "90 %% contours, the points and the vent." % threshold_name(t)))
    if curves:
        hazard_curves(curves, thresholds, os.path.join(directory, "hazard_curves.png"))
        pictures.append(("hazard_curves.png", "Probability of reaching each load at the first "
                         "%d points, with the 95 %% Wilson interval." % min(len(curves), MOST_CURVES)))
    months = month_curves(directory, summary)
    if months and curves:
        monthly_curves(months, thresholds, os.path.join(directory, "monthly_curves.png"))
        pictures.append(("monthly_curves.png", "Probability of reaching each load at the first "
                         "%d points, month by month." % min(len(curves), MOST_MONTH_POINTS)))
    samples = read_csv(os.path.join(directory, "samples.csv"))
    parameters(samples, os.path.join(directory, "parameters.png"))
    pictures.append(("parameters.png", "Histograms of the runs' erupted mass, alpha, median grain "
                     "size and plume height%s." % (" and duration" if "duration_s" in samples[0] else "")))
    if layers:
        write_layers(directory, layers)
    write_html(summary, pictures, curves, thresholds, os.path.join(directory, "hazard.html"))
    print("Hazard: " + os.path.join(directory, "hazard.html"))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
