#include "input/projection.hpp"

#include <proj.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "core/alloc.hpp"
#include "core/refusals.hpp"
#include "input/config.hpp"

namespace {

// A PROJ context with PROJ's own messages silenced: every failure is said here, in one line.
struct Context {
  PJ_CONTEXT* ctx = proj_context_create();
  Context() {
    if (ctx != nullptr) proj_log_level(ctx, PJ_LOG_NONE);
  }
  ~Context() {
    if (ctx != nullptr) proj_context_destroy(ctx);
  }
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;
};

// A PROJ object, destroyed with its owner.
struct Object {
  PJ* pj = nullptr;
  explicit Object(PJ* p) : pj(p) {}
  ~Object() {
    if (pj != nullptr) proj_destroy(pj);
  }
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
};

// The coordinate system "AUTHORITY:CODE" from PROJ's database into *crs, the authority in any
// case; only that form is taken, as PROJ's looser reading of names would take a mistyped code
// for some other system. Returns STATUS_FAILED, with the line written, when there is none such.
Status crs_named(PJ_CONTEXT* ctx, const char* name, PJ** crs) {
  const char* colon = strchr(name, ':');
  char authority[CONFIG_TEXT_CAPACITY];
  size_t length = colon == nullptr ? 0 : (size_t)(colon - name);
  if (colon == nullptr || length == 0 || length >= sizeof authority || colon[1] == '\0')
    return refuse_configuration("PROJECTION = %s, must be a code such as EPSG:32633", name);
  for (size_t k = 0; k < length; k++) authority[k] = (char)toupper((unsigned char)name[k]);
  authority[length] = '\0';
  *crs = proj_create_from_database(ctx, authority, colon + 1, PJ_CATEGORY_CRS, 0, nullptr);
  if (*crs == nullptr)
    return refuse_configuration("PROJECTION = %s, a coordinate system PROJ does not know", name);
  return STATUS_OK;
}

// The model computes eastings and northings in metres. A projected system passes when its two
// axes are in metres and neither is a westing nor a southing beside an easting (the
// south-orientated systems); a polar system's axes, named after the meridians they run along,
// pass. Returns STATUS_FAILED, with the line written, when it does not.
Status check_in_metres(PJ_CONTEXT* ctx, PJ* crs, const char* name) {
  if (proj_get_type(crs) != PJ_TYPE_PROJECTED_CRS)
    return refuse_configuration("PROJECTION = %s (%s), must be a projected coordinate system: "
                                "the model computes in metres",
                                name, proj_get_name(crs));
  Object axes(proj_crs_get_coordinate_system(ctx, crs));
  bool east = false, west = false, south = false;
  int count = axes.pj == nullptr ? 0 : proj_cs_get_axis_count(ctx, axes.pj);
  bool metres = count == 2;
  for (int k = 0; k < count; k++) {
    const char* direction = nullptr;
    double to_metres = 0.0;
    if (!proj_cs_get_axis_info(ctx, axes.pj, k, nullptr, nullptr, &direction, &to_metres,
                               nullptr, nullptr, nullptr) ||
        direction == nullptr)
      metres = false;
    else {
      east = east || strcmp(direction, "east") == 0;
      west = west || strcmp(direction, "west") == 0;
      south = south || strcmp(direction, "south") == 0;
    }
    if (to_metres != 1.0) metres = false;
  }
  if (!metres || west || (east && south))
    return refuse_configuration("PROJECTION = %s (%s), must give eastings and northings in "
                                "metres",
                                name, proj_get_name(crs));
  return STATUS_OK;
}

// The system named into crs, checked as check_in_metres does. Returns STATUS_FAILED, with the
// line written and crs left empty, when there is none or it does not pass.
Status usable_crs(PJ_CONTEXT* ctx, const char* name, Object& crs) {
  if (crs_named(ctx, name, &crs.pj) != STATUS_OK) return STATUS_FAILED;
  if (check_in_metres(ctx, crs.pj, name) == STATUS_OK) return STATUS_OK;
  proj_destroy(crs.pj);
  crs.pj = nullptr;
  return STATUS_FAILED;
}

// The context's start, which fails only when PROJ cannot have its memory. Returns
// STATUS_FAILED, with the line written, when it did not start.
Status check_started(const Context& context) {
  if (context.ctx != nullptr) return STATUS_OK;
  fprintf(stderr, "Cannot start PROJ:[%s]. Exiting.\n", strerror(errno));
  return STATUS_FAILED;
}

// The system's WKT, ESRI flavour, on one line, in a block of the run's own; null when PROJ
// cannot write it.
const char* esri_wkt(PJ_CONTEXT* ctx, PJ* crs) {
  const char* const options[] = {"MULTILINE=NO", nullptr};
  const char* wkt = proj_as_wkt(ctx, crs, PJ_WKT1_ESRI, options);
  if (wkt == nullptr) return nullptr;
  char* copy = (char*)vulmar_alloc(strlen(wkt) + 1);
  if (copy == nullptr) return nullptr;
  memcpy(copy, wkt, strlen(wkt) + 1);
  return copy;
}

// The transformation from WGS 84 longitude and latitude to `crs`, easting first, longitude
// first, as PROJ chooses it. Null when PROJ has none.
PJ* from_lonlat(PJ_CONTEXT* ctx, PJ* crs) {
  Object wgs84(proj_create_from_database(ctx, "EPSG", "4326", PJ_CATEGORY_CRS, 0, nullptr));
  if (wgs84.pj == nullptr) return nullptr;
  Object op(proj_create_crs_to_crs_from_pj(ctx, wgs84.pj, crs, nullptr, nullptr));
  if (op.pj == nullptr) return nullptr;
  return proj_normalize_for_visualization(ctx, op.pj);
}

// Projects one position; false when PROJ cannot.
bool project(PJ* op, LonLat p, double* x, double* y) {
  proj_errno_reset(op);
  PJ_COORD c = proj_trans(op, PJ_FWD, proj_coord(p.longitude, p.latitude, 0.0, 0.0));
  if (proj_errno(op) != 0 || !std::isfinite(c.xy.x) || !std::isfinite(c.xy.y)) return false;
  *x = c.xy.x;
  *y = c.xy.y;
  return true;
}

}  // namespace

int32_t utm_zone(double longitude) {
  int32_t zone = (int32_t)floor((longitude + 180.0) / 6.0) + 1;
  return zone > 60 ? 60 : zone;
}

int32_t utm_epsg_code(double longitude, double latitude) {
  return (latitude >= 0.0 ? 32600 : 32700) + utm_zone(longitude);
}

Status project_lonlat(const char* name, const LonLat* in, int32_t count, double* x, double* y) {
  Context context;
  if (check_started(context) != STATUS_OK) return STATUS_FAILED;
  Object crs(nullptr);
  if (usable_crs(context.ctx, name, crs) != STATUS_OK) return STATUS_FAILED;
  Object op(from_lonlat(context.ctx, crs.pj));
  if (op.pj == nullptr) {
    fprintf(stderr, "PROJ has no way from longitude and latitude to %s. Exiting.\n", name);
    return STATUS_FAILED;
  }
  for (int32_t i = 0; i < count; i++) {
    if (!project(op.pj, in[i], &x[i], &y[i])) {
      char lon[32], lat[32];
      fprintf(stderr, "Cannot project longitude %s, latitude %s into %s. Exiting.\n",
              as_read(in[i].longitude, lon), as_read(in[i].latitude, lat), name);
      return STATUS_FAILED;
    }
  }
  return STATUS_OK;
}

Status lonlat_of(const char* name, double x, double y, LonLat* out) {
  Context context;
  if (check_started(context) != STATUS_OK) return STATUS_FAILED;
  Object crs(nullptr);
  if (usable_crs(context.ctx, name, crs) != STATUS_OK) return STATUS_FAILED;
  Object op(from_lonlat(context.ctx, crs.pj));
  proj_errno_reset(op.pj);
  PJ_COORD c = op.pj == nullptr ? proj_coord(NAN, NAN, 0.0, 0.0)
                                : proj_trans(op.pj, PJ_INV, proj_coord(x, y, 0.0, 0.0));
  if (op.pj == nullptr || proj_errno(op.pj) != 0 || !std::isfinite(c.lp.lam) ||
      !std::isfinite(c.lp.phi)) {
    char e[32], n[32];
    fprintf(stderr, "Cannot turn easting %s, northing %s of %s into longitude and latitude. Exiting.\n",
            as_read(x, e), as_read(y, n), name);
    return STATUS_FAILED;
  }
  out->longitude = c.lp.lam;
  out->latitude = c.lp.phi;
  return STATUS_OK;
}

Status settle_coordinate_system(Configuration& config, FILE* log, CoordinateSystem& out) {
  Eruption& er = config.eruption;
  const LonLat vent = {er.vent_easting, er.vent_northing};
  char lon[32], lat[32];
  if (config.projection.text[0] != '\0') {
    snprintf(out.name, sizeof out.name, "%s", config.projection.text);
  } else if (config.lonlat) {
    if (vent.latitude > 84.0 || vent.latitude < -80.0)
      return refuse_configuration("VENT_NORTHING = %s lies beyond the UTM zones (80 S to 84 N): "
                                  "name the coordinate system with PROJECTION",
                                  as_read(vent.latitude, lat));
    snprintf(out.name, sizeof out.name, "EPSG:%d", utm_epsg_code(vent.longitude, vent.latitude));
  } else {
    return STATUS_OK;  // coordinates in a grid of their own, unnamed
  }

  Context context;
  if (check_started(context) != STATUS_OK) return STATUS_FAILED;
  Object crs(nullptr);
  if (usable_crs(context.ctx, out.name, crs) != STATUS_OK) return STATUS_FAILED;
  out.wkt_esri = esri_wkt(context.ctx, crs.pj);

  if (config.projection.text[0] != '\0')
    fprintf(log, "PROJECTION = %s\n", out.name);
  else
    fprintf(log, "PROJECTION = %s (UTM zone %d%c, from the vent)\n", out.name,
            utm_zone(vent.longitude), vent.latitude >= 0.0 ? 'N' : 'S');
  if (!config.lonlat) return STATUS_OK;

  double x, y;
  if (project_lonlat(out.name, &vent, 1, &x, &y) != STATUS_OK) return STATUS_FAILED;
  er.vent_easting = x;
  er.vent_northing = y;
  out.projects_inputs = 1;
  out.vent_as_read = vent;
  fprintf(log, "Vent projected: longitude %s, latitude %s -> easting %.3f m, northing %.3f m\n",
          as_read(vent.longitude, lon), as_read(vent.latitude, lat), x, y);
  return STATUS_OK;
}

Status project_points(const CoordinateSystem& cs, const char* name, FILE* log, PointSet& pts) {
  if (cs.projects_inputs != 1) return STATUS_OK;
  for (int32_t i = 0; i < pts.count; i++) {
    const Point& p = pts.points[i];
    char value[32];
    if (!(p.easting >= -180.0 && p.easting <= 180.0))
      return refuse_points(name, "point %d: longitude %s, must be from -180 to 180", i + 1,
                           as_read(p.easting, value));
    if (!(p.northing >= -90.0 && p.northing <= 90.0))
      return refuse_points(name, "point %d: latitude %s, must be from -90 to 90", i + 1,
                           as_read(p.northing, value));
  }
  LonLat* as_read = (LonLat*)vulmar_alloc(block_bytes(pts.count, sizeof(LonLat)));
  double* xy = (double*)vulmar_alloc(block_bytes(2LL * pts.count, sizeof(double)));
  Status status = STATUS_OK;
  if (as_read == nullptr || xy == nullptr) {
    status = refuse_allocation(stderr, "the points as read");
  } else {
    for (int32_t i = 0; i < pts.count; i++)
      as_read[i] = {pts.points[i].easting, pts.points[i].northing};
    status = project_lonlat(cs.name, as_read, pts.count, xy, xy + pts.count);
  }
  if (status != STATUS_OK) {
    vulmar_release(as_read);
    vulmar_release(xy);
    return STATUS_FAILED;
  }
  for (int32_t i = 0; i < pts.count; i++) {
    pts.points[i].easting = xy[i];
    pts.points[i].northing = xy[pts.count + i];
  }
  pts.as_read = as_read;
  vulmar_release(xy);
  fprintf(log, "Projected %d points into %s.\n", pts.count, cs.name);
  return STATUS_OK;
}
