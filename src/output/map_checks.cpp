/*
 * Two independent checks, each returning STATUS_OK or the status of refuse_command_line, which
 * gets the text for the user.
 */
#include "output/map_checks.hpp"

#include "core/refusals.hpp"

Status check_kmz_coordinates(const CoordinateSystem& cs) {
  if (cs.name[0] != '\0') return STATUS_OK;
  return refuse_command_line(
      "a KMZ map needs the grid's coordinate system: name it with PROJECTION in the "
      "configuration, or give the vent and points in longitude and latitude with LONLAT 1.");
}

Status check_class_maps_size(int32_t classes, const MapGrid& grid) {
  const double nodes = (double)grid.ncols * (double)grid.nrows;
  // Worked out in double because a 32-bit product would overflow: at 1000 x 1000 nodes, 536
  // classes make 4288000000 bytes and pass, 537 make 4296000000 and are refused.
  const double bytes = (double)classes * nodes * 8.0;
  if (bytes <= MAX_CLASS_MAP_BYTES) return STATUS_OK;
  return refuse_command_line(
      "the loads of %d classes at %.15g nodes would take %.2f GiB, more than 4 GiB: give a "
      "coarser --grid or leave --classes out of the netCDF map. Exiting.",
      classes, nodes, bytes / MAX_CLASS_MAP_BYTES * 4.0);
}
