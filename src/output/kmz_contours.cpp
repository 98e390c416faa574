#include "output/kmz_contours.hpp"

#include <gdal_alg.h>
#include <ogr_api.h>

#include <cstdio>

#include "core/refusals.hpp"
#include "output/gdal_errors.hpp"
#include "output/gdal_raster.hpp"
#include "output/map_checks.hpp"

namespace {

Status cannot_write(const std::string& path, const GdalErrors& errors) {
  return refuse_file("write", "map", path.c_str(), errors.first().c_str());
}

// The region where `band` is at least `level`: of the polygons GDAL's contour generator makes
// below and above the level, the one above, whose upper bound lies beyond the level (the one
// below ends at it; a map all above the level gives only the one above, all below only the one
// below). Null when the map does not reach the level over some area.
OGRGeometryH region_at_least(GDALRasterBandH band, double level) {
  GDALDriverH memory = GDALGetDriverByName("Memory");
  GDALDatasetH ds = memory == nullptr ? nullptr : GDALCreate(memory, "", 0, 0, 0, GDT_Unknown, nullptr);
  if (ds == nullptr) return nullptr;
  OGRLayerH layer = GDALDatasetCreateLayer(ds, "contours", nullptr, wkbMultiPolygon, nullptr);
  const char* fields[] = {"id", "low", "high"};
  for (int k = 0; k < 3 && layer != nullptr; k++) {
    OGRFieldDefnH field = OGR_Fld_Create(fields[k], k == 0 ? OFTInteger : OFTReal);
    OGR_L_CreateField(layer, field, TRUE);
    OGR_Fld_Destroy(field);
  }
  char levels[64];
  snprintf(levels, sizeof levels, "FIXED_LEVELS=%.17g", level);
  const char* const options[] = {levels, "POLYGONIZE=YES", "ID_FIELD=0", "ELEV_FIELD_MIN=1",
                                 "ELEV_FIELD_MAX=2", "NODATA=-9999", nullptr};
  OGRGeometryH region = nullptr;
  if (layer != nullptr &&
      GDALContourGenerateEx(band, layer, (char**)options, nullptr, nullptr) == CE_None) {
    OGR_L_ResetReading(layer);
    for (OGRFeatureH f; (f = OGR_L_GetNextFeature(layer)) != nullptr; OGR_F_Destroy(f))
      if (region == nullptr && OGR_F_GetFieldAsDouble(f, 2) > level && OGR_F_GetGeometryRef(f) != nullptr)
        region = OGR_G_Clone(OGR_F_GetGeometryRef(f));
  }
  GDALClose(ds);
  if (region != nullptr && (OGR_G_IsEmpty(region) || !(OGR_G_Area(region) > 0.0))) {
    OGR_G_DestroyGeometry(region);
    region = nullptr;
  }
  return region;
}

// A layer of `f` in longitude and latitude with the fields name and description.
OGRLayerH new_layer(KmzFile& f, const std::string& name, OGRwkbGeometryType type) {
  OGRSpatialReferenceH wgs84 = new_wgs84_lonlat();
  OGRLayerH layer = GDALDatasetCreateLayer(f.ds, name.c_str(), wgs84, type, nullptr);
  if (wgs84 != nullptr) OSRDestroySpatialReference(wgs84);
  for (const char* field : {"name", "description"}) {
    OGRFieldDefnH defn = OGR_Fld_Create(field, OFTString);
    if (layer != nullptr && OGR_L_CreateField(layer, defn, TRUE) != OGRERR_NONE) layer = nullptr;
    OGR_Fld_Destroy(defn);
  }
  return layer;
}

// Adds a placemark of `geometry` (taken) to `layer`. Returns STATUS_FAILED, with nothing
// written (GDAL's message is among the writer's errors), when it was not.
Status add_placemark(OGRLayerH layer, OGRGeometryH geometry, const std::string& name,
                     const std::string& description, const std::string& style) {
  OGRFeatureH feature = OGR_F_Create(OGR_L_GetLayerDefn(layer));
  OGR_F_SetFieldString(feature, 0, name.c_str());
  OGR_F_SetFieldString(feature, 1, description.c_str());
  if (!style.empty()) OGR_F_SetStyleString(feature, style.c_str());
  OGR_F_SetGeometryDirectly(feature, geometry);
  const bool added = OGR_L_CreateFeature(layer, feature) == OGRERR_NONE;
  OGR_F_Destroy(feature);
  return added ? STATUS_OK : STATUS_FAILED;
}

// The style of a level's placemark: its colour as the outline and, translucent, as the fill.
std::string style_of(const char* colour) {
  return std::string("PEN(c:") + colour + "FF,w:2px);BRUSH(fc:" + colour + "60)";
}

}  // namespace

KmzFile::~KmzFile() {
  GdalErrors quiet;  // a failure was said already
  if (ds != nullptr) GDALClose(ds);
}

Status begin_kmz(const std::string& path, const CoordinateSystem& cs, KmzFile& out) {
  if (check_kmz_coordinates(cs) != STATUS_OK) return STATUS_FAILED;
  ready_gdal();
  out.path = path;
  if (grid_crs_of(cs, path.c_str(), out.crs) != STATUS_OK) return STATUS_FAILED;
  GdalErrors errors;
  remove(path.c_str());  // a new archive, not one more member of an old one
  GDALDriverH driver = GDALGetDriverByName("LIBKML");
  const std::string inside = "/vsizip/{" + path + "}/doc.kml";
  out.ds = driver == nullptr ? nullptr : GDALCreate(driver, inside.c_str(), 0, 0, 0, GDT_Unknown, nullptr);
  if (out.ds == nullptr || errors.failed()) return cannot_write(path, errors);
  return STATUS_OK;
}

Status add_contour_layer(KmzFile& f, const std::string& name, const MapGrid& grid,
                         const double* values, const std::vector<ContourLevel>& levels) {
  GdalErrors errors;
  GDALDatasetH raster = grid_in_memory(grid, values);
  OGRLayerH layer = raster == nullptr ? nullptr : new_layer(f, name, wkbMultiPolygon);
  ToLonLat to(f.crs.srs);
  bool ok = layer != nullptr && to.ct != nullptr;
  for (size_t k = 0; ok && k < levels.size(); k++) {
    OGRGeometryH region = region_at_least(GDALGetRasterBand(raster, 1), levels[k].value);
    if (region == nullptr) continue;
    ok = OGR_G_Transform(region, to.ct) == OGRERR_NONE;
    OGR_G_FlattenTo2D(region);
    if (!ok) {
      OGR_G_DestroyGeometry(region);
      break;
    }
    ok = add_placemark(layer, region, levels[k].name, levels[k].description,
                       style_of(levels[k].colour)) == STATUS_OK;
  }
  if (raster != nullptr) GDALClose(raster);
  if (!ok || errors.failed()) return cannot_write(f.path, errors);
  return STATUS_OK;
}

Status add_vent(KmzFile& f, double easting, double northing) {
  GdalErrors errors;
  OGRLayerH layer = new_layer(f, "vent", wkbPoint);
  ToLonLat to(f.crs.srs);
  double lon = easting, lat = northing;
  bool ok = layer != nullptr && to.turn(1, &lon, &lat);
  if (ok) {
    OGRGeometryH point = OGR_G_CreateGeometry(wkbPoint);
    OGR_G_SetPoint_2D(point, 0, lon, lat);
    ok = add_placemark(layer, point, "vent", "the vent of the eruption", "") == STATUS_OK;
  }
  if (!ok || errors.failed()) return cannot_write(f.path, errors);
  return STATUS_OK;
}

Status finish_kmz(KmzFile& f) {
  GdalErrors errors;
  GDALClose(f.ds);
  f.ds = nullptr;
  FILE* written = fopen(f.path.c_str(), "rb");
  if (written != nullptr) fclose(written);
  if (written == nullptr || errors.failed()) return cannot_write(f.path, errors);
  return STATUS_OK;
}
