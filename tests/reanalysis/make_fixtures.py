#!/usr/bin/env python3
"""Writes the CDL fixtures of the reanalysis wind tests: one analytic field in three layouts.

The field (reanalysis_wind_test.cpp holds the same formulas): at level k of LEVEL_HEIGHTS, with
x the longitude's offset from the vent's (degrees, -180 to 180), y the latitude's offset and
h the hours since the first step,
    height = LEVEL_HEIGHTS[k] + 40 x + 25 y + 3 h        (m)
    u = 4 + 3 k + 0.5 x + 0.3 y + 0.2 h                  (m/s)
    v = -2 + 1.5 k - 0.4 x + 0.25 y - 0.1 h              (m/s)
Run from this directory: python3 make_fixtures.py
"""
import datetime

G = 9.80665
PRESSURES = [100, 300, 500, 700, 1000]                 # hPa, top down
LEVEL_HEIGHTS = [16000.0, 9100.0, 5600.0, 3000.0, 110.0]


def offset(lon, vent):
    return (lon - vent + 180.0) % 360.0 - 180.0


def field(k, x, y, h):
    return (LEVEL_HEIGHTS[k] + 40 * x + 25 * y + 3 * h,
            4 + 3 * k + 0.5 * x + 0.3 * y + 0.2 * h,
            -2 + 1.5 * k - 0.4 * x + 0.25 * y - 0.1 * h)


def packing(values):
    lo, hi = min(values), max(values)
    return (hi + lo) / 2.0, (hi - lo) / 60000.0


def packed(value, add, scale):
    return int(round((value - add) / scale))


def cube(times, levels, lats, lons, vent, which):
    """Values in time, level, latitude, longitude order; `levels` indexes LEVEL_HEIGHTS."""
    out = []
    for t in times:
        for k in levels:
            for lat in lats:
                for lon in lons:
                    out.append(field(k, offset(lon, vent[0]), lat - vent[1], t)[which])
    return out


def numbers(values, fmt):
    return ",\n    ".join(", ".join(fmt % v for v in values[i:i + 8]) for i in range(0, len(values), 8))


def era5_old():
    """Classic netCDF, short packed, (time, expver, level, latitude, longitude); latitudes north
    to south, levels top down; expver 1 until 07:00, then expver 5 (ERA5T) alone."""
    vent = (14.426, 40.821)
    lats = [41.0, 40.75, 40.5]
    lons = [14.25, 14.5, 14.75]
    hours = [0, 1, 2]
    start = datetime.datetime(2024, 5, 1, 6) - datetime.datetime(1900, 1, 1)
    t0 = start.days * 24 + start.seconds // 3600
    levels = [0, 1, 2, 3, 4]
    fill = -32767
    text = ["netcdf era5_old {", "dimensions:",
            "  longitude = 3 ;", "  latitude = 3 ;", "  expver = 2 ;", "  level = 5 ;", "  time = UNLIMITED ;",
            "variables:",
            "  float longitude(longitude) ;", '    longitude:units = "degrees_east" ;',
            "  float latitude(latitude) ;", '    latitude:units = "degrees_north" ;',
            "  int expver(expver) ;",
            "  int level(level) ;", '    level:units = "millibars" ;',
            "  int time(time) ;", '    time:units = "hours since 1900-01-01 00:00:00.0" ;',
            '    time:calendar = "gregorian" ;']
    data = []
    for name, which, standard in (("z", 0, "geopotential"), ("u", 1, "eastward_wind"),
                                  ("v", 2, "northward_wind")):
        values = cube(hours, levels, lats, lons, vent, which)
        if which == 0:
            values = [value * G for value in values]
        add, scale = packing(values)
        text += ["  short %s(time, expver, level, latitude, longitude) ;" % name,
                 "    %s:scale_factor = %.17g ;" % (name, scale), "    %s:add_offset = %.17g ;" % (name, add),
                 "    %s:_FillValue = %ds ;" % (name, fill), "    %s:missing_value = %ds ;" % (name, fill),
                 '    %s:standard_name = "%s" ;' % (name, standard)]
        per_step = len(values) // len(hours)
        stored = []
        for s in range(len(hours)):
            step = [packed(value, add, scale) for value in values[s * per_step:(s + 1) * per_step]]
            blank = [fill] * per_step
            stored += (step + blank) if s < 2 else (blank + step)
        data.append("  %s =\n    %s ;" % (name, numbers(stored, "%d")))
    text += ["data:",
             "  longitude = %s ;" % ", ".join("%g" % x for x in lons),
             "  latitude = %s ;" % ", ".join("%g" % x for x in lats),
             "  expver = 1, 5 ;",
             "  level = %s ;" % ", ".join("%d" % p for p in PRESSURES),
             "  time = %s ;" % ", ".join("%d" % (t0 + h) for h in hours)]
    return "\n".join(text + data + ["}", ""])


def era5_2024():
    """netCDF-4, float, (valid_time, pressure_level, latitude, longitude) with a number dimension
    of 1 and expver a coordinate; levels bottom up, latitudes north to south."""
    vent = (14.426, 40.821)
    lats = [41.0, 40.75, 40.5]
    lons = [14.25, 14.5, 14.75]
    hours = [0, 1, 2]
    t0 = int((datetime.datetime(2024, 5, 1, 6) - datetime.datetime(1970, 1, 1)).total_seconds())
    levels = [4, 3, 2, 1, 0]
    text = ["netcdf era5_2024 {", "dimensions:",
            "  valid_time = 3 ;", "  number = 1 ;", "  pressure_level = 5 ;", "  latitude = 3 ;", "  longitude = 3 ;",
            "variables:",
            "  int64 number(number) ;",
            "  int64 valid_time(valid_time) ;", '    valid_time:units = "seconds since 1970-01-01" ;',
            '    valid_time:calendar = "proleptic_gregorian" ;',
            "  double pressure_level(pressure_level) ;", '    pressure_level:units = "hPa" ;',
            "  double latitude(latitude) ;", "  double longitude(longitude) ;",
            "  string expver(valid_time) ;"]
    data = []
    for name, which, standard in (("z", 0, "geopotential"), ("u", 1, "eastward_wind"),
                                  ("v", 2, "northward_wind")):
        values = cube(hours, levels, lats, lons, vent, which)
        if which == 0:
            values = [value * G for value in values]
        text += ["  float %s(valid_time, number, pressure_level, latitude, longitude) ;" % name,
                 "    %s:_FillValue = NaNf ;" % name, '    %s:standard_name = "%s" ;' % (name, standard)]
        data.append("  %s =\n    %s ;" % (name, numbers(values, "%.9g")))
    text += ["data:", "  number = 0 ;",
             "  valid_time = %s ;" % ", ".join("%d" % (t0 + 3600 * h) for h in hours),
             "  pressure_level = %s ;" % ", ".join("%d" % PRESSURES[k] for k in levels),
             "  latitude = %s ;" % ", ".join("%g" % x for x in lats),
             "  longitude = %s ;" % ", ".join("%g" % x for x in lons),
             '  expver = "0001", "0001", "0005" ;']
    return "\n".join(text + data + ["}", ""])


def ncep():
    """Classic netCDF, NCEP/NCAR Reanalysis 1 merged: hgt, uwnd, vwnd short packed, time in
    hours since 1-1-1 (Julian), latitudes north to south, levels bottom up, a global grid of
    90-degree spacing with the vent across the 0/360 seam."""
    vent = (-59.5, -15.3)
    lats = [0.0, -10.0, -20.0]
    lons = [0.0, 90.0, 180.0, 270.0]
    hours = [0, 6]
    first = datetime.date(2024, 5, 1)
    t0 = (first.toordinal() + 1) * 24  # hours from 1-1-1 of the Julian calendar
    levels = [4, 3, 2, 1, 0]
    text = ["netcdf ncep {", "dimensions:",
            "  lon = 4 ;", "  lat = 3 ;", "  level = 5 ;", "  time = UNLIMITED ;",
            "variables:",
            "  float level(level) ;", '    level:units = "millibar" ;',
            "  float lat(lat) ;", "  float lon(lon) ;",
            "  double time(time) ;", '    time:units = "hours since 1-1-1 00:00:0.0" ;']
    data = []
    for name, which in (("hgt", 0), ("uwnd", 1), ("vwnd", 2)):
        values = cube(hours, levels, lats, lons, vent, which)
        add, scale = packing(values)
        text += ["  short %s(time, level, lat, lon) ;" % name,
                 "    %s:scale_factor = %.9gf ;" % (name, scale), "    %s:add_offset = %.9gf ;" % (name, add),
                 "    %s:missing_value = 32766s ;" % name]
        data.append("  %s =\n    %s ;" % (name, numbers([packed(v, float("%.9g" % add), float("%.9g" % scale))
                                                         for v in values], "%d")))
    text += ["data:",
             "  level = %s ;" % ", ".join("%d" % PRESSURES[k] for k in levels),
             "  lat = %s ;" % ", ".join("%g" % x for x in lats),
             "  lon = %s ;" % ", ".join("%g" % x for x in lons),
             "  time = %s ;" % ", ".join("%d" % (t0 + h) for h in hours)]
    return "\n".join(text + data + ["}", ""])


for name, make in (("era5_old", era5_old), ("era5_2024", era5_2024), ("ncep", ncep)):
    with open(name + ".cdl", "w") as f:
        f.write(make())
