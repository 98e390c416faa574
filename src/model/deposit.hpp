// Deposit at a point: the sum of every table cell's Gaussian there.
#pragma once

// Speed of the wind below the vent at a point's elevation; calm for a vent at sea level.
double wind_below_vent(double point_elevation, double level0_speed, double vent_elevation);
// Direction (radians from north towards east) and speed of a mean drift; a zero component is
// taken as 0.001.
void drift_direction(double a_north, double a_east, double* theta, double* speed);
