// The names of the files a product is written under: its own beside another's, and the
// temporary one it has while it is written, so that no half-written file ever bears its name.
#pragma once

#include <functional>
#include <string>

#include "core/status.hpp"

// `path` with its file name's extension, from the last dot of the name on, replaced by
// `extension` (".tif"), or `extension` appended to a name without a dot; a dot that opens the
// name counts too, as GDAL resets an extension.
std::string path_with_extension(const std::string& path, const std::string& extension);
// `path` with `infix` put before its file name's extension ("out/mean.asc", ".previous" ->
// "out/mean.previous.asc"), or after a name without one.
std::string path_with_infix(const std::string& path, const std::string& infix);
// The name a file is written under before it is renamed to `path`: ".part" before the file
// name's extension ("out/deposit.tif" -> "out/deposit.part.tif"), or after a name without one.
std::string temporary_path(const std::string& path);
// The small netCDF file GDAL writes beside the netCDF map `path` while the map's grid mapping is
// taken from it, and which is removed once read ("out/hazard.part.nc" -> "out/hazard.part.crs.nc").
std::string crs_probe_path(const std::string& path);
// Renames the complete file `written` to `path`. When it cannot, writes one line, removes
// `written` and returns STATUS_FAILED.
Status rename_into_place(const std::string& written, const std::string& path);
// Writes the file `path` by `write`, given its temporary path, then renames it to `path`. When
// `write` fails (it writes its message) or the renaming does (one line written here), removes
// the temporary file and returns STATUS_FAILED; `path` is then as it was.
Status write_then_rename(const std::string& path,
                         const std::function<Status(const std::string& temporary)>& write);
