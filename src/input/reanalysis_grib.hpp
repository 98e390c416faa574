// Winds from GRIB files, editions 1 and 2 (ERA5 as the data store serves it by default, GFS as
// NCEP serves it), read through ecCodes into the record the netCDF reader gives.
//
// The file is scanned once. The messages of u, v and either the geopotential or the
// geopotential height (ecCodes' short names u, v, z, gh) on pressure levels (typeOfLevel
// isobaricInhPa or isobaricInPa) are kept, at the four grid nodes around the vent only; every
// other message is skipped. They must lie on one regular latitude-longitude grid (regular_ll,
// scanned in either direction along either axis, a global one across the 0/360 seam), and may
// hold any number of validity times. Of an ensemble, the first member is taken. A point the
// bitmap leaves out, or a value that is not a finite number, is missing.
#pragma once

#include "input/reanalysis.hpp"
#include "input/reanalysis_fields.hpp"

// The messages of `path` that the wind needs, read at `vent` (degrees) into `out`, with how
// they were found (for ReanalysisWind::layout) in `layout` and what was left out in `notes`.
// Returns STATUS_FAILED, with one line naming the file written, when a message cannot be read,
// when u, v or a height are not all there (the line says which are missing and what the file
// holds; with `whole` false, only when none of them is), when a needed message is on a grid
// that is not regular_ll (named by its gridType) or on another grid than the first, or beyond
// `limits`, or when the vent is outside the grid.
Status read_grib_fields(const char* path, const LonLat& vent, const ReanalysisLimits& limits, bool whole,
                        VentFields& out, std::string& layout, std::vector<std::string>& notes);

// Reads the GRIB file `path` at the vent `vent` (degrees) into `out`: the fields above put
// together (assemble_wind). Returns STATUS_FAILED, with one line written, as those two do.
Status read_grib(const char* path, const LonLat& vent, ReanalysisWind& out,
                 const ReanalysisLimits& limits = {});
