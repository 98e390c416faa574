"""What makes a map picture a map: axes in km from the vent, and, when the run's coordinate
system is known, the coastlines and national borders of GSHHG (drawn from GMT's own data,
read through `gmt coast -M`, no network) and a longitude-latitude graticule with degree labels.

    frame = MapFrame(summary, vent)          # vent: (easting, northing) in the map's metres
    x_km, y_km = frame.km(x, y)              # any coordinates of the map, in km from the vent
    frame.draw(ax, (west, east, south, north))   # the extent in metres, after the data is drawn
    layers_drawn(ax)                         # what was drawn, for map_layers.json

A missing tool or data package leaves the picture without the features it would have given and
prints one line (once per run) saying which Debian package to install.
"""
import json
import math
import os
import shutil
import subprocess
import sys
import tempfile

import numpy as np
from matplotlib.collections import LineCollection

# GSHHG's resolutions from the coarsest, the widest map (km) each is chosen for, and the Debian
# package that holds it. The full one is taken only where GMT has its files (FULL_FILES); a
# small map is drawn at the high one otherwise, with nothing said.
RESOLUTIONS = [("c", 5000.0, "gmt-gshhg-low"), ("l", 1500.0, "gmt-gshhg-low"),
               ("i", 300.0, "gmt-gshhg-low"), ("h", 100.0, "gmt-gshhg-high"),
               ("f", 0.0, "gmt-gshhg-full")]
FULL_FILES = ("binned_GSHHS_f.nc", "binned_border_f.nc")
# Graticule steps in degrees, the finest first.
STEPS = [0.01, 0.02, 0.05, 0.1, 0.2, 0.25, 0.5, 1.0, 2.0, 5.0, 10.0, 15.0, 30.0]
MOST_LINES = 6
LAYERS_FILE = "map_layers.json"

_said = set()


def say_once(line):
    if line not in _said:
        _said.add(line)
        sys.stderr.write(line + "\n")
        sys.stderr.flush()


def gshhg_directory():
    """The directory GMT reads GSHHG from (its DIR_GSHHG, else SHAREDIR/coast); None without
    GMT."""
    if shutil.which("gmt") is None:
        return None
    with tempfile.TemporaryDirectory() as scratch:  # GMT may leave its session files
        for ask, tail in ((["gmt", "get", "DIR_GSHHG"], ""), (["gmt", "--show-sharedir"], "coast")):
            run = subprocess.run(ask, cwd=scratch, capture_output=True, text=True)
            if run.returncode == 0 and run.stdout.strip():
                return os.path.join(run.stdout.strip(), tail)
    return None


_full = []  # whether GSHHG's full resolution is installed, once asked


def full_installed():
    """Whether GMT has GSHHG's full-resolution shorelines and borders at hand (no network: GMT
    is not asked to fetch them)."""
    if not _full:
        where = gshhg_directory()
        _full.append(where is not None and
                     all(os.path.isfile(os.path.join(where, f)) for f in FULL_FILES))
    return _full[0]


def resolution_for(width_km):
    """GSHHG's resolution letter and its package for a map `width_km` across."""
    for letter, wider_than, package in RESOLUTIONS:
        if width_km > wider_than:
            break
    if letter == "f" and not full_installed():
        letter, package = RESOLUTIONS[-2][0], RESOLUTIONS[-2][2]
    return letter, package


def gmt_lines(bounds, letter, what):
    """The polylines `gmt coast` dumps for `what` ("-W": shorelines, "-N1": national borders) in
    bounds (lon_w, lon_e, lat_s, lat_n), as arrays of (lon, lat); None with the error's text when
    GMT fails."""
    region = "-R%.6f/%.6f/%.6f/%.6f" % bounds
    with tempfile.TemporaryDirectory() as scratch:  # GMT may leave its session files
        run = subprocess.run(["gmt", "coast", region, "-D" + letter, what, "-M",
                              "--GMT_HISTORY=false"], cwd=scratch, capture_output=True, text=True)
    if run.returncode != 0:
        return None, run.stderr.strip().splitlines()[:1]
    lines, current = [], []
    for row in run.stdout.splitlines():
        if row.startswith(">"):
            if len(current) > 1:
                lines.append(np.array(current))
            current = []
        elif row.strip():
            lon, lat = row.split()[:2]
            current.append((float(lon), float(lat)))
    if len(current) > 1:
        lines.append(np.array(current))
    return lines, None


def degrees(value, step, positive, negative):
    digits = max(0, -int(math.floor(math.log10(step) + 1e-9)))
    if abs(value) < step / 1e6:
        return "%.*f°" % (digits, 0.0)
    return "%.*f°%s" % (digits, abs(value), positive if value > 0 else negative)


class MapFrame:
    def __init__(self, summary, vent):
        self.vent = (float(vent[0]), float(vent[1]))
        system = summary.get("coordinate_system") or {}
        self.name = system.get("name")
        self.to_lonlat = self.from_lonlat = None
        if self.name:
            self._open_system()

    def _open_system(self):
        try:
            from osgeo import osr
        except ImportError:
            say_once("map features: no coastlines, borders or graticule: install python3-gdal")
            return
        osr.UseExceptions()
        crs, wgs84 = osr.SpatialReference(), osr.SpatialReference()
        crs.SetFromUserInput(self.name)
        wgs84.ImportFromEPSG(4326)
        for s in (crs, wgs84):
            s.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
        self.to_lonlat = osr.CoordinateTransformation(crs, wgs84)
        self.from_lonlat = osr.CoordinateTransformation(wgs84, crs)

    def km(self, x, y):
        return ((np.asarray(x, dtype=float) - self.vent[0]) / 1000.0,
                (np.asarray(y, dtype=float) - self.vent[1]) / 1000.0)

    def _project(self, lonlat):
        """(lon, lat) rows into km from the vent; rows PROJ cannot turn become NaN."""
        xyz = np.array(self.from_lonlat.TransformPoints(lonlat[:, :2].tolist()))
        return np.column_stack(self.km(xyz[:, 0], xyz[:, 1]))

    def _lonlat_bounds(self, extent):
        west, east, south, north = extent
        t = np.linspace(0.0, 1.0, 41)
        edge = np.concatenate([np.column_stack([west + (east - west) * t, np.full_like(t, s)])
                               for s in (south, north)] +
                              [np.column_stack([np.full_like(t, e), south + (north - south) * t])
                               for e in (west, east)])
        ll = np.array(self.to_lonlat.TransformPoints(edge.tolist()))[:, :2]
        return ll[:, 0].min(), ll[:, 0].max(), ll[:, 1].min(), ll[:, 1].max()

    def draw(self, ax, extent):
        """Km axes over `extent` (west, east, south, north in metres) and, in a known system, the
        coastlines, borders and graticule."""
        (x0, x1), (y0, y1) = self.km(extent[:2], extent[2:])
        ax.set_xlabel("km east of the vent")
        ax.set_ylabel("km north of the vent")
        if self.from_lonlat is not None:
            bounds = self._lonlat_bounds(extent)
            pad = 0.05 * max(bounds[1] - bounds[0], bounds[3] - bounds[2])
            padded = (max(-180.0, bounds[0] - pad), min(180.0, bounds[1] + pad),
                      max(-90.0, bounds[2] - pad), min(90.0, bounds[3] + pad))
            self._coast(ax, padded, max(x1 - x0, y1 - y0))
            self._graticule(ax, bounds, (x0, x1, y0, y1))
        ax.set_xlim(x0, x1)
        ax.set_ylim(y0, y1)
        ax.set_aspect("equal")

    def draw_grid(self, ax, x, y, cellsize):
        """The vent at the origin, then draw() over the cells of `cellsize` centred at `x`, `y`."""
        ax.scatter([0.0], [0.0], marker="^", s=140, color="black", zorder=4)
        ax.annotate("vent", (0.0, 0.0), textcoords="offset points", xytext=(8, 8))
        half = cellsize / 2
        self.draw(ax, (x[0] - half, x[-1] + half, y[0] - half, y[-1] + half))

    def _coast(self, ax, bounds, width_km):
        letter, package = resolution_for(width_km)
        if shutil.which("gmt") is None:
            say_once("map features: no coastlines or borders: install gmt and %s" % package)
            return
        for what, gid, style in (("-W", "coastline", dict(colors="black", linewidths=0.9)),
                                 ("-N1", "border", dict(colors="dimgrey", linewidths=0.9,
                                                        linestyles="dashed"))):
            lines, error = gmt_lines(bounds, letter, what)
            if lines is None:
                say_once("map features: no coastlines or borders (GSHHG resolution %s): install %s"
                         " (gmt said: %s)" % (letter, package, error[0] if error else "nothing"))
                return
            segments = [self._project(line) for line in lines]
            collection = LineCollection(segments, zorder=2.5, **style)
            collection.set_gid(gid)
            collection.set_label("%s (GSHHG %s)" % (gid, letter))
            ax.add_collection(collection)

    def _graticule(self, ax, bounds, box):
        x0, x1, y0, y1 = box
        span = max(bounds[1] - bounds[0], bounds[3] - bounds[2])
        step = next((s for s in STEPS if span / s <= MOST_LINES), STEPS[-1])
        lons = np.arange(math.ceil(bounds[0] / step), math.floor(bounds[1] / step) + 1) * step
        lats = np.arange(math.ceil(bounds[2] / step), math.floor(bounds[3] / step) + 1) * step
        fine = np.linspace(0.0, 1.0, 60)
        segments, top, right = [], [], []
        for lon in lons:
            line = self._project(np.column_stack([np.full_like(fine, lon),
                                                  bounds[2] + (bounds[3] - bounds[2]) * fine]))
            segments.append(line)
            top.append((np.interp(y1, line[:, 1], line[:, 0]), degrees(lon, step, "E", "W")))
        for lat in lats:
            line = self._project(np.column_stack([bounds[0] + (bounds[1] - bounds[0]) * fine,
                                                  np.full_like(fine, lat)]))
            segments.append(line)
            right.append((np.interp(x1, line[:, 0], line[:, 1]), degrees(lat, step, "N", "S")))
        grid = LineCollection(segments, colors="grey", linewidths=0.5, alpha=0.6, zorder=1.5)
        grid.set_gid("graticule")
        ax.add_collection(grid)
        top = [(x, t) for x, t in top if x0 <= x <= x1]
        right = [(y, t) for y, t in right if y0 <= y <= y1]
        upper = ax.secondary_xaxis("top")
        upper.set_xticks([x for x, _ in top], [t for _, t in top])
        side = ax.secondary_yaxis("right")
        side.set_yticks([y for y, _ in right], [t for _, t in right])
        for axis in (upper, side):
            axis.tick_params(labelsize=8, colors="dimgrey")


def layers_drawn(ax):
    """The map layers on `ax`: for each gid, how many line segments its collection holds."""
    drawn = {}
    for artist in ax.collections:
        gid = artist.get_gid()
        if gid in ("coastline", "border", "graticule"):
            drawn[gid] = drawn.get(gid, 0) + len(artist.get_segments())
    return drawn


def write_layers(directory, record):
    """DIR/map_layers.json: for each map picture of `record`, the layers drawn on it."""
    with open(os.path.join(directory, LAYERS_FILE), "w") as f:
        json.dump(record, f, indent=2, sort_keys=True)
        f.write("\n")
