#!/usr/bin/env python3
"""Writes the CDL fixtures of the reanalysis wind tests: one analytic field in the layouts met.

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


def gfs_thredds():
    """netCDF as a THREDDS server gives a GFS analysis: no standard_name, variables named for their
    GRIB parameter and level type (Grib2_Parameter, long_name), geopotential height on other
    level and time coordinates than the winds (isobaric1 and time, isobaric and time1, levels in
    Pa), time units "Hour since ...T...+00:00"; a 10 m wind beside the isobaric ones. The winds
    have an hour (09:00) the height lacks, the height a level (850 hPa) the winds lack."""
    vent = (14.426, 40.821)
    lats = [41.0, 40.75, 40.5]
    lons = [14.25, 14.5, 14.75]
    wind_hours, height_hours = [0, 3, 6], [0, 6]
    levels = [4, 3, 2, 1, 0]
    height_pa = [100000, 85000, 70000, 50000, 30000, 10000]
    text = ["netcdf gfs_thredds {", "dimensions:",
            "  time = 2 ;", "  time1 = 3 ;", "  isobaric = 5 ;", "  isobaric1 = 6 ;",
            "  height_above_ground1 = 1 ;", "  lat = 3 ;", "  lon = 3 ;",
            "variables:"]
    data = []

    def variable(name, dims, long_name, parameter, level_type, values):
        text.extend(["  float %s(%s) ;" % (name, dims),
                     '    %s:long_name = "%s" ;' % (name, long_name),
                     '    %s:units = "%s" ;' % (name, "gpm" if parameter[1] == 3 else "m/s"),
                     '    %s:Grib_Variable_Id = "VAR_%d-%d-%d_L%d" ;' % ((name,) + parameter + (level_type,)),
                     "    %s:Grib2_Parameter = %d, %d, %d ;" % ((name,) + parameter),
                     "    %s:Grib2_Level_Type = %d ;" % (name, level_type),
                     "    %s:missing_value = NaNf ;" % name])
        data.append("  %s =\n    %s ;" % (name, numbers(values, "%.9g")))

    # The height on its 6 levels: the field's 5, and 850 hPa between 1000 and 700.
    heights = []
    for h in height_hours:
        for pa in height_pa:
            for lat in lats:
                for lon in lons:
                    x, y = offset(lon, vent[0]), lat - vent[1]
                    if pa == 85000:
                        heights.append(1500.0 + 40 * x + 25 * y + 3 * h)
                    else:
                        k = PRESSURES.index(pa // 100)
                        heights.append(field(k, x, y, h)[0])
    variable("Geopotential_height_isobaric", "time, isobaric1, lat, lon", "Geopotential height @ Isobaric surface",
             (0, 3, 5), 100, heights)
    for name, which, number in (("u-component_of_wind", 1, 2), ("v-component_of_wind", 2, 3)):
        variable(name + "_isobaric", "time1, isobaric, lat, lon", name.replace("_", " ") + " @ Isobaric surface",
                 (0, 2, number), 100, cube(wind_hours, levels, lats, lons, vent, which))
    variable("u-component_of_wind_height_above_ground", "time1, height_above_ground1, lat, lon",
             "u-component of wind @ Specified height level above ground", (0, 2, 2), 103,
             cube(wind_hours, [4], lats, lons, vent, 1))
    for name, hours in (("time", height_hours), ("time1", wind_hours)):
        text += ["  double %s(%s) ;" % (name, name), '    %s:units = "Hour since 2024-05-01T06:00:00+00:00" ;' % name,
                 '    %s:standard_name = "time" ;' % name]
        data.append("  %s = %s ;" % (name, ", ".join("%d" % h for h in hours)))
    for name, values in (("isobaric", [PRESSURES[k] * 100 for k in levels]), ("isobaric1", height_pa)):
        text += ["  float %s(%s) ;" % (name, name), '    %s:units = "Pa" ;' % name, '    %s:positive = "down" ;' % name]
        data.append("  %s = %s ;" % (name, ", ".join("%d" % p for p in values)))
    text += ["  float height_above_ground1(height_above_ground1) ;", '    height_above_ground1:units = "m" ;',
             "  float lat(lat) ;", '    lat:units = "degrees_north" ;', "  float lon(lon) ;",
             '    lon:units = "degrees_east" ;']
    data += ["  height_above_ground1 = 10 ;", "  lat = %s ;" % ", ".join("%g" % x for x in lats),
             "  lon = %s ;" % ", ".join("%g" % x for x in lons)]
    return "\n".join(text + ["data:"] + data + ["}", ""])


def ncep_yearly(name, year, hours):
    """One NCEP/NCAR Reanalysis 1 yearly file as its server gives it: one variable, short packed,
    time in hours since 1800-01-01, levels in millibar, a 2.5-degree grid round Hekla, the hours
    counted from 2023-12-31T12:00."""
    vent = (-19.666, 63.983)
    lats = [65.0, 62.5]
    lons = [337.5, 340.0, 342.5]
    levels = [4, 3, 2, 1, 0]
    which = {"hgt": 0, "uwnd": 1, "vwnd": 2}[name]
    first = datetime.datetime(2023, 12, 31, 12) - datetime.datetime(1800, 1, 1)
    t0 = first.days * 24 + first.seconds // 3600
    values = cube(hours, levels, lats, lons, vent, which)
    add, scale = packing(values)
    text = ["netcdf %s.%d {" % (name, year), "dimensions:",
            "  lon = 3 ;", "  lat = 2 ;", "  level = 5 ;", "  time = UNLIMITED ;",
            "variables:",
            "  float level(level) ;", '    level:units = "millibar" ;',
            "  float lat(lat) ;", '    lat:units = "degrees_north" ;',
            "  float lon(lon) ;", '    lon:units = "degrees_east" ;',
            "  double time(time) ;", '    time:units = "hours since 1800-01-01 00:00:0.0" ;',
            "  short %s(time, level, lat, lon) ;" % name,
            "    %s:scale_factor = %.9gf ;" % (name, scale), "    %s:add_offset = %.9gf ;" % (name, add),
            "    %s:missing_value = 32766s ;" % name]
    stored = [packed(v, float("%.9g" % add), float("%.9g" % scale)) for v in values]
    text += ["data:",
             "  level = %s ;" % ", ".join("%d" % PRESSURES[k] for k in levels),
             "  lat = %s ;" % ", ".join("%g" % x for x in lats),
             "  lon = %s ;" % ", ".join("%g" % x for x in lons),
             "  time = %s ;" % ", ".join("%d" % (t0 + h) for h in hours),
             "  %s =\n    %s ;" % (name, numbers(stored, "%d"))]
    return "\n".join(text + ["}", ""])


for name, make in (("era5_old", era5_old), ("era5_2024", era5_2024), ("ncep", ncep), ("gfs_thredds", gfs_thredds)):
    with open(name + ".cdl", "w") as f:
        f.write(make())
for name in ("hgt", "uwnd", "vwnd"):
    for year, hours in ((2023, [0, 6]), (2024, [12, 18])):
        with open("ncep_yearly/%s.%d.cdl" % (name, year), "w") as f:
            f.write(ncep_yearly(name, year, hours))
