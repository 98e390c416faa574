/*
 * Copies a map grid into a GDAL band one row at a time, turning it from south-first to
 * north-first, and can wrap the result in an in-memory dataset that the caller then owns.
 */
#include "output/gdal_raster.hpp"

#include <cmath>
#include <vector>

#include "output/grid_crs.hpp"

Status write_grid_band(GDALRasterBandH band, const MapGrid& grid, const double* values) {
  std::vector<double> row((size_t)grid.ncols);
  for (int32_t r = 0; r < grid.nrows; r++) {
    // Flips the rows: with nrows 3, band row 0 reads grid row 2 and band row 2 reads grid row 0.
    const double* from = values + (size_t)(grid.nrows - 1 - r) * (size_t)grid.ncols;
    for (int32_t i = 0; i < grid.ncols; i++)
      row[(size_t)i] = std::isfinite(from[i]) ? from[i] : MAP_NODATA;
    if (GDALRasterIO(band, GF_Write, 0, r, grid.ncols, 1, row.data(), grid.ncols, 1, GDT_Float64,
                     0, 0) != CE_None)
      return STATUS_FAILED;
  }
  return STATUS_OK;
}

GDALDatasetH grid_in_memory(const MapGrid& grid, const double* values) {
  GDALDriverH mem = GDALGetDriverByName("MEM");
  if (mem == nullptr) return nullptr;
  GDALDatasetH ds = GDALCreate(mem, "", grid.ncols, grid.nrows, 1, GDT_Float64, nullptr);
  if (ds == nullptr) return nullptr;
  double gt[6];
  grid_geotransform(grid, gt);
  GDALRasterBandH band = GDALGetRasterBand(ds, 1);
  if (GDALSetGeoTransform(ds, gt) != CE_None || GDALSetRasterNoDataValue(band, MAP_NODATA) != CE_None ||
      write_grid_band(band, grid, values) != STATUS_OK) {
    // The dataset is still owned here until it is returned, so a failure must close it.
    GDALClose(ds);
    return nullptr;
  }
  return ds;
}
