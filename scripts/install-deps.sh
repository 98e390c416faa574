#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks to build and test vulmar, asking apt only for the
# packages that are missing. Run as root it installs them; otherwise it says what to install.
set -euo pipefail

# clang and its runtime libraries build the fuzzers; python3 runs bench/whole_run.py; gdal-bin
# lets a test open the forward mode's grid file with gdalinfo. The report: libssl-dev (libcrypto's
# SHA-256), nlohmann-json3-dev (summary.json), python3-matplotlib (its pictures). libproj-dev:
# PROJ projects longitude and latitude into metres. Open MPI (libopenmpi-dev, openmpi-bin:
# mpicxx, mpirun) builds and runs vulmar-mpi. netCDF-C (libnetcdf-dev) reads reanalysis winds;
# netcdf-bin's ncgen makes the test fixtures from CDL text, its ncdump reads the maps back.
# libgdal-dev writes the maps as GeoTIFF and KMZ (and gives netCDF maps their grid mapping);
# python3-xarray and python3-netcdf4 open the netCDF maps as a modeller would, unzip lists what
# a KMZ holds. The pictures:
# python3-gdal places longitude and latitude on them, gmt with gmt-gshhg-low and -high draws the
# coastlines and borders (GSHHG). ecCodes (libeccodes-dev) reads GRIB winds; libeccodes-tools'
# grib_filter makes the GRIB test fixtures from its samples.
packages=(g++ make cmake pkg-config libgc-dev libgtest-dev libbenchmark-dev clang
          libclang-rt-dev python3 gdal-bin libssl-dev nlohmann-json3-dev python3-matplotlib
          libproj-dev libopenmpi-dev openmpi-bin libnetcdf-dev netcdf-bin libgdal-dev
          python3-gdal python3-xarray python3-netcdf4 unzip gmt gmt-gshhg-low gmt-gshhg-high
          libeccodes-dev libeccodes-tools)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "vulmar needs these Debian packages: ${missing[*]}" >&2
  echo "install them with: sudo apt-get install ${missing[*]}" >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
