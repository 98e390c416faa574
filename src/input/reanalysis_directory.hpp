// A directory of wind files read as one wind: NCEP/NCAR Reanalysis 1 as its yearly files of one
// variable each (uwnd.1992.nc, vwnd.1992.nc, hgt.1992.nc, and the next year's for an eruption
// across New Year), a GFS run as its one GRIB file per forecast hour, ERA5 as the data store
// splits it.
//
// Every netCDF or GRIB file of the directory (told by its first bytes, as a wind file is) is read
// in name order; hidden files (a name beginning with "."), subdirectories, every other file and
// a netCDF file of none of u, v and the height (NCEP's air.1992.nc beside its winds) are skipped
// and noted. Together the files must give u, v and a height on one grid round the
// vent: the wind keeps the times at which all three are given (the others are left out and
// noted), and a quantity given at one level and time by two files is refused naming both.
#pragma once

#include "input/reanalysis.hpp"

// Whether `path` names a directory (a link to one included).
bool is_wind_directory(const char* path);

// Reads the directory `path` at the vent `vent` (degrees) into `out`: out.path is `path`,
// out.files the files read (their paths, in name order), out.notes each file and how it was read,
// each entry skipped and what was left out. Returns STATUS_FAILED, with one line naming the
// directory or the file written, when the directory cannot be listed, holds no netCDF or GRIB
// file of u, v or the height, when a file is refused by its reader, lies on another grid round the vent than the first,
// or when the files together do not make a wind (assemble_wind).
Status read_wind_directory(const char* path, const LonLat& vent, ReanalysisWind& out,
                           const ReanalysisLimits& limits = {});
