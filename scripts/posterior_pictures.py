#!/usr/bin/python3
"""Pictures of a vulmar posterior, from the posterior directory alone.

    MPLBACKEND=Agg /usr/bin/python3 scripts/posterior_pictures.py DIR

reads DIR/posterior.json, DIR/chain.csv, DIR/posterior_samples.csv and DIR/predictive.csv and
writes into DIR: corner.png (each sampled parameter's marginal histogram on the diagonal, each
pair's 2-D density below it with the contours holding 39 % and 86 % of the samples, the 1- and
2-sigma regions of a 2-D normal), traces.png (every walker's trace of each parameter, the burn-in
shaded), predictive.png (observed against the model's load at the points, with the 90 % bars of the
samples and the 1:1 line) and posterior.html, which shows them with the summary's table and
warnings and needs nothing but DIR to be read. Its last line on standard output says where the
page is.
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
from report_pictures import cell, log_one_to_one, number, read_csv  # noqa: E402

LABELS = {
    "log10_eruption_mass": "log10 erupted mass (kg)",
    "eruption_mass_kg": "erupted mass (kg)",
    "alpha": "alpha",
    "median_phi": "median grain size (phi)",
    "plume_height_m": "plume height (m)",
    "aggregate_fraction": "aggregated fraction",
}
PICTURES = ["corner.png", "traces.png", "predictive.png"]
CAPTIONS = [
    "The posterior of the sampled parameters: each one's marginal histogram on the diagonal, each "
    "pair's density below it with the contours that hold 39 % and 86 % of the samples (the 1- and "
    "2-sigma regions of a 2-D normal); the highest-posterior sample as a cross.",
    "Every walker's position at every step; the burn-in, whose steps the statistics leave out, "
    "shaded. Traces that still drift after it mean the chain is too short.",
    "Observed loads against the model's at the points: the median over the posterior samples, "
    "the bars from its 5 to its 95 %, the highest-posterior sample as a cross. The model's load "
    "alone, no error term added; the 1:1 line.",
]
CONTOUR_MASSES = [0.865, 0.393]  # the 2- and 1-sigma regions of a 2-D normal
DPI = 100


def coordinate_values(rows, parameter):
    """A parameter's values in its sampled coordinate: log10 of the mass when it is sampled so."""
    values = np.array([number(r[parameter["column"]]) for r in rows])
    return np.log10(values) if parameter["name"] == "log10_eruption_mass" else values


def smoothed_density(x, y, bins=40):
    counts, xe, ye = np.histogram2d(x, y, bins=bins)
    kernel = np.exp(-0.5 * (np.arange(-3, 4) / 1.2) ** 2)
    kernel /= kernel.sum()
    for axis in (0, 1):
        counts = np.apply_along_axis(lambda v: np.convolve(v, kernel, mode="same"), axis, counts)
    return counts, 0.5 * (xe[1:] + xe[:-1]), 0.5 * (ye[1:] + ye[:-1])


def contour_levels(density):
    """The densities above which the given masses of the samples lie, in increasing order."""
    flat = np.sort(density.ravel())[::-1]
    total = flat.sum()
    if total <= 0:
        return []
    cumulative = np.cumsum(flat) / total
    levels = [flat[min(np.searchsorted(cumulative, m), flat.size - 1)] for m in CONTOUR_MASSES]
    return sorted(set(levels)) if len(set(levels)) == len(levels) else []


def corner(samples, summary, out):
    parameters = summary["parameters"]
    d = len(parameters)
    values = [coordinate_values(samples, p) for p in parameters]
    best = summary["highest_posterior"]
    best_at = [math.log10(best[p["column"]]) if p["name"] == "log10_eruption_mass"
               else best[p["column"]] for p in parameters]
    size = max(3.0, 2.6 * d)
    fig, axes = plt.subplots(d, d, figsize=(size, size), squeeze=False)
    for i in range(d):
        for j in range(d):
            ax = axes[i][j]
            if j > i:
                ax.set_visible(False)
                continue
            if i == j:
                ax.hist(values[i], bins=40, color="tab:blue", histtype="stepfilled", alpha=0.6)
                for key in ("p16", "p50", "p84"):
                    if parameters[i][key] is not None:
                        ax.axvline(parameters[i][key], color="black",
                                   linestyle="-" if key == "p50" else "--", linewidth=1)
                ax.set_yticks([])
            else:
                density, xc, yc = smoothed_density(values[j], values[i])
                ax.pcolormesh(xc, yc, density.T, cmap="Blues", shading="auto")
                levels = contour_levels(density)
                if levels:
                    ax.contour(xc, yc, density.T, levels=levels, colors="black", linewidths=1)
                ax.plot([best_at[j]], [best_at[i]], marker="x", color="tab:red", markersize=8)
            if i == d - 1:
                ax.set_xlabel(LABELS.get(parameters[j]["name"], parameters[j]["name"]))
            if j == 0 and i > 0:
                ax.set_ylabel(LABELS.get(parameters[i]["name"], parameters[i]["name"]))
    fig.suptitle("Posterior: marginals, and the pairs' 39 % and 86 % contours")
    fig.tight_layout()
    fig.savefig(out, dpi=DPI)
    plt.close(fig)


def traces(chain, summary, out):
    parameters = summary["parameters"]
    burn = summary["settings"]["burn"]
    walkers = summary["settings"]["walkers"]
    d = len(parameters)
    fig, axes = plt.subplots(d, 1, figsize=(9, 2.2 * d + 0.6), squeeze=False, sharex=True)
    step = np.array([int(r["step"]) for r in chain])
    walker = np.array([int(r["walker"]) for r in chain])
    for i, p in enumerate(parameters):
        ax = axes[i][0]
        v = coordinate_values(chain, p)
        for w in range(walkers):
            mine = walker == w
            ax.plot(step[mine], v[mine], linewidth=0.5, alpha=0.5)
        if burn > 0:
            ax.axvspan(0, burn, color="grey", alpha=0.2, label="burn-in")
        ax.set_ylabel(LABELS.get(p["name"], p["name"]))
    if burn > 0:
        axes[0][0].legend(loc="upper right")
    axes[-1][0].set_xlabel("step")
    fig.suptitle("The walkers' traces")
    fig.tight_layout()
    fig.savefig(out, dpi=DPI)
    plt.close(fig)


def predictive(points, out):
    observed = np.array([number(p["observed_kg_m2"]) for p in points])
    median = np.array([number(p["model_p50_no_error_kg_m2"]) for p in points])
    low = np.array([number(p["model_p5_no_error_kg_m2"]) for p in points])
    high = np.array([number(p["model_p95_no_error_kg_m2"]) for p in points])
    best = np.array([number(p["model_at_best_kg_m2"]) for p in points])
    shown = (observed > 0) & (median > 0) & (low > 0)
    fig, ax = plt.subplots(figsize=(6.5, 6))
    ax.errorbar(observed[shown], median[shown],
                yerr=[median[shown] - low[shown], high[shown] - median[shown]], fmt="o",
                markersize=4, color="tab:blue", ecolor="tab:blue", alpha=0.8,
                label="median, 5 to 95 %")
    ax.plot(observed[shown], best[shown], "x", color="tab:red", label="highest posterior")
    finite = np.concatenate([observed[shown], low[shown], high[shown]])
    finite = finite[np.isfinite(finite) & (finite > 0)]
    lo, hi = (finite.min() / 2, finite.max() * 2) if finite.size else (1e-3, 1.0)
    log_one_to_one(ax, lo, hi)
    ax.set_xlabel("observed load (kg/m2)")
    ax.set_ylabel("model's load (kg/m2), no error term")
    ax.legend(loc="upper left")
    ax.set_title("Posterior predictive at the points")
    fig.tight_layout()
    fig.savefig(out, dpi=DPI)
    plt.close(fig)


def write_html(summary, path):
    keys = ["mean", "sd", "p5", "p16", "p50", "p84", "p95", "highest_posterior", "tau",
            "effective_samples"]
    rows = "\n".join(
        "<tr><td>%s</td>%s</tr>" % (html.escape(LABELS.get(p["name"], p["name"])),
                                    "".join("<td>%s</td>" % cell(p[k]) for k in keys))
        for p in summary["parameters"])
    fixed = ", ".join("%s %s" % (html.escape(k), cell(v))
                      for k, v in summary["settings"]["fixed"].items())
    warnings = "".join('<p class="warning">%s</p>' % html.escape(w) for w in summary["warnings"])
    figures = "\n".join('<figure><img src="%s" alt="%s"><figcaption>%s</figcaption></figure>'
                        % (p, p[:-4], html.escape(c)) for p, c in zip(PICTURES, CAPTIONS))
    inputs = "".join("<li>%s: %s (SHA-256 %s)</li>" % (role, html.escape(f["path"]), f["sha256"])
                     for role, f in summary["inputs"].items())
    s = summary["settings"]
    acceptance = summary["acceptance"]
    page = """<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>vulmar posterior</title>
<style>body{font-family:sans-serif;max-width:1000px;margin:auto;padding:1em}
table{border-collapse:collapse;margin:1em 0}td,th{border:1px solid #bbb;padding:.25em .6em;text-align:right}
th{background:#eee}td:first-child{text-align:left}img{max-width:100%%}
.warning{background:#fee;border:1px solid #c66;padding:.5em}</style></head><body>
<h1>vulmar %s: the posterior of the source parameters</h1>
<ul>%s</ul>
<p>%d walkers, %d steps, the first %d left out as burn-in; seed %d; misfit %s, error %s.
Acceptance: mean %s, lowest %s (walker %d). %d evaluations of the density.</p>
<p>Fixed: %s.</p>
%s
<table><tr><th></th><th>mean</th><th>sd</th><th>5 %%</th><th>16 %%</th><th>median</th><th>84 %%</th>
<th>95 %%</th><th>highest posterior</th><th>tau (steps)</th><th>effective samples</th></tr>
%s</table>
<p>Percentiles by linear interpolation between the sorted samples. The posterior holds given the
model and the wind: its intervals widen where the model fits the deposit poorly.</p>
%s
</body></html>
""" % (html.escape(summary["version"]), inputs, s["walkers"], s["steps"], s["burn"], s["seed"],
       html.escape(s["misfit"]), "known, %s" % cell(s["load_error"]) if s["load_error_known"]
       else "inferred from the data", cell(acceptance["mean"]), cell(acceptance["lowest"]),
       acceptance["lowest_walker"], summary["evaluations"], fixed or "nothing", warnings, rows,
       figures)
    with open(path, "w") as f:
        f.write(page)


def main(argv):
    if len(argv) != 2:
        sys.stderr.write("usage: posterior_pictures.py POSTERIOR_DIR\n")
        return 2
    directory = argv[1]
    with open(os.path.join(directory, "posterior.json")) as f:
        summary = json.load(f)
    samples = read_csv(os.path.join(directory, "posterior_samples.csv"))
    chain = read_csv(os.path.join(directory, "chain.csv"))
    points = read_csv(os.path.join(directory, "predictive.csv"))
    corner(samples, summary, os.path.join(directory, PICTURES[0]))
    traces(chain, summary, os.path.join(directory, PICTURES[1]))
    predictive(points, os.path.join(directory, PICTURES[2]))
    write_html(summary, os.path.join(directory, "posterior.html"))
    for w in summary["warnings"]:
        print("Warning: " + w)
    print("Posterior: " + os.path.join(directory, "posterior.html"))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
