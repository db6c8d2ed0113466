#pragma once

#include <cstdint>

namespace stereopair {

// Disparities as an experimenter states them, in minutes of arc at the eye,
// against whole pixels of a display seen from `distanceMm` with pixels
// `pitchMm` wide. The disparity is split evenly about the line of sight:
// pixels = 2 * distance * tan(arcmin / 120 degrees) / pitch.
//
// Distances and pitches that are not positive and finite, and arcmin that is
// not finite, throw std::invalid_argument naming what is wrong.

// Rounded to the nearest whole pixel, halves away from zero. A result outside
// a signed 32-bit field (arcmin at or past 10800, a straight angle) throws
// std::invalid_argument.
std::int32_t PixelsForArcmin(double arcmin, double distanceMm, double pitchMm);

// The same number unrounded, for a length that may have fractions
// (rds-disparity). The rounded form gives 0 for a request under half a
// pixel, without a warning.
double PixelsForArcminUnrounded(double arcmin, double distanceMm, double pitchMm);

// The arcmin that `pixels` whole pixels show, unrounded: what a trial that
// asked for a disparity in arcmin actually shows once rounded to pixels.
double ArcminForPixels(std::int64_t pixels, double distanceMm, double pitchMm);

}  // namespace stereopair
