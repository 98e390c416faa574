/*
 * Writes one map grid as a single-band GeoTIFF through GDAL. The coordinate system is resolved
 * first, then the dataset is created, given its georeferencing and NODATA value, filled and
 * closed, and only after that is success judged from both the return codes and the errors
 * collected meanwhile.
 */
#include "output/geotiff_file.hpp"

#include <cpl_conv.h>
#include <gdal.h>

#include <cstdio>

#include "core/refusals.hpp"
#include "output/file_names.hpp"
#include "output/gdal_errors.hpp"
#include "output/gdal_raster.hpp"
#include "output/grid_crs.hpp"

namespace {

Status cannot_write(const std::string& path, const GdalErrors& errors) {
  return refuse_file("write", "map", path.c_str(), errors.first().c_str());
}

}  // namespace

Status write_geotiff_file(const std::string& path, const MapGrid& grid, const double* values,
                          const CoordinateSystem& cs) {
  ready_gdal();
  GridCrs crs;
  // Comes before the error holder below because it reports its own failure; nothing has been
  // created yet.
  if (grid_crs_of(cs, path.c_str(), crs) != STATUS_OK) return STATUS_FAILED;
  GdalErrors errors;
  // Everything the file says is in its own tags: no side file for GDAL to keep anything in.
  CPLSetThreadLocalConfigOption("GDAL_PAM_ENABLED", "NO");
  GDALDriverH driver = GDALGetDriverByName("GTiff");
  const char* const options[] = {"COMPRESS=DEFLATE", nullptr};
  GDALDatasetH ds = driver == nullptr ? nullptr
                                      : GDALCreate(driver, path.c_str(), grid.ncols, grid.nrows, 1,
                                                   GDT_Float64, (char**)options);
  bool ok = ds != nullptr;
  if (ok) {
    double gt[6];
    grid_geotransform(grid, gt);
    // Without a named coordinate system the file still gets its geotransform.
    ok = GDALSetGeoTransform(ds, gt) == CE_None &&
         (crs.srs == nullptr || GDALSetSpatialRef(ds, crs.srs) == CE_None);
    GDALRasterBandH band = GDALGetRasterBand(ds, 1);
    ok = ok && GDALSetRasterNoDataValue(band, MAP_NODATA) == CE_None &&
         write_grid_band(band, grid, values) == STATUS_OK;
    GDALClose(ds);  // writes what is left; a failure there is among the errors
  }
  // Reached on success and failure alike, so the setting does not outlast this call on the thread.
  CPLSetThreadLocalConfigOption("GDAL_PAM_ENABLED", nullptr);
  if (!ok || errors.failed()) return cannot_write(path, errors);
  return STATUS_OK;
}
