// The small scenario that the command-line tests run: the three input files and what the log
// holds after each stage of start-up.
#pragma once

#include <string>

// A small scenario that runs all 100 searches in a fraction of a second: beta plume model, three
// points (one of them below the vent), a wind profile that brackets every column level.
inline const std::string CONFIG =
    "# test scenario\n"
    "PLUME_MODEL 2\n"
    "ALPHA 3\n"
    "BETA 2\n"
    "PLUME_HEIGHT 7500\n"
    "ERUPTION_MASS 2e10\n"
    "MAX_GRAINSIZE -4\n"
    "MIN_GRAINSIZE 5\n"
    "MEDIAN_GRAINSIZE 0.5\n"
    "STD_GRAINSIZE 1.6\n"
    "VENT_EASTING 532000\n"
    "VENT_NORTHING 1378000\n"
    "VENT_ELEVATION 750\n"
    "EDDY_CONST 0.04\n"
    "DIFFUSION_COEFFICIENT 250\n"
    "FALL_TIME_THRESHOLD 350\n"
    "LITHIC_DENSITY 2650\n"
    "PUMICE_DENSITY 1050\n"
    "COL_STEPS 5\n"
    "PART_STEPS 4\n";

inline const std::string POINT_1 = "527401.8 1378741.0 580.6 55.013";
inline const std::string POINTS_AFTER_FIRST =
    "531108.2 1365970.0 1016.8 19.782\n"
    "529381.0 1380621.6 776.0 78.285\n";
inline const std::string POINTS =
    "# easting northing elevation kg/m2\n" + POINT_1 + "\n" + POINTS_AFTER_FIRST;

inline const std::string WIND_1 = "1000 4 230";
inline const std::string WIND_AFTER_FIRST =
    "2500 7 240\n"
    "4000 11 245\n"
    "6000 15 250\n"
    "8000 19 255\n"
    "11000 24 260\n";
inline const std::string WIND = "# height speed direction\n" + WIND_1 + "\n" + WIND_AFTER_FIRST;

// What the log holds after each stage of this scenario. Level 0 (750 m) lies below the first
// wind line (1000 m): its speed is 4 * 750 / 1000, its direction that line's own.
inline const std::string LOG_MODEL = "PLUME_MODEL=[2]Beta Distribution with ALPHA and BETA parameteres\n";
inline const std::string LOG_POINTS = LOG_MODEL + "EXIT[get_points]:Read 3 points.\n";
inline const std::string LOG_WIND_ENTER = LOG_POINTS + "ENTER[get_wind].\n";
inline const std::string LOG_LEVEL_0 = LOG_WIND_ENTER + "[0] 750.000000 3.000000 230.000000\n";
inline const std::string LOG_WIND = LOG_LEVEL_0 +
                             "[1] 2100.000000 6.200000 237.333333\n"
                             "[2] 3450.000000 9.533333 243.166667\n"
                             "[3] 4800.000000 12.600000 247.000000\n"
                             "[4] 6150.000000 15.300000 250.375000\n"
                             "[5] 7500.000000 18.000000 253.750000\n"
                             "\tRead 1 wind days with 6 wind levels per day.\n"
                             "EXIT[get_wind].\n";

inline const std::string HEADER = "# eruption_mass, alpha, median phi, max plume height, rmse\n";
inline const std::string ARGS = "config.txt points.txt wind.txt";
