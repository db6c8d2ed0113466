/*
 * Converts between a disparity angle and a pixel count by working with half the angle about the
 * line of sight. The rounded conversion goes through the unrounded one, so both apply the same
 * checks, and ArcminForPixels inverts the formula.
 */
#include "display_units.h"

#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>
#include <string>

namespace stereopair {

namespace {

constexpr double kDegreesPerRadian = 180.0 / std::numbers::pi;

void CheckGeometry(double distanceMm, double pitchMm) {
    if (!(std::isfinite(distanceMm) && distanceMm > 0))
        throw std::invalid_argument("the viewing distance must be a positive, finite number of millimetres");
    if (!(std::isfinite(pitchMm) && pitchMm > 0))
        throw std::invalid_argument("the pixel pitch must be a positive, finite number of millimetres");
}

}  // namespace

double PixelsForArcminUnrounded(double arcmin, double distanceMm, double pitchMm) {
    CheckGeometry(distanceMm, pitchMm);
    if (!std::isfinite(arcmin)) throw std::invalid_argument("the disparity in arcmin must be a finite number");
    // Past a straight angle the tangent turns back: no display shows that.
    if (std::fabs(arcmin) >= 10800)
        throw std::invalid_argument("the disparity in arcmin must lie strictly between -10800 and 10800");
    // arcmin / 120 is half the angle in degrees. For 10 arcmin at 600 mm with a 0.25 mm pitch,
    // 1200 * tan(0.0833 degrees) / 0.25 is about 6.98 pixels, which rounds to 7.
    return 2 * distanceMm * std::tan(arcmin / 120 / kDegreesPerRadian) / pitchMm;
}

std::int32_t PixelsForArcmin(double arcmin, double distanceMm, double pitchMm) {
    const double pixels = std::round(PixelsForArcminUnrounded(arcmin, distanceMm, pitchMm));
    // Tested before the cast, which is undefined for a double out of range; the negated form also
    // refuses NaN.
    if (!(pixels >= std::numeric_limits<std::int32_t>::min() && pixels <= std::numeric_limits<std::int32_t>::max()))
        throw std::invalid_argument("the disparity in pixels does not fit a field (a signed 32-bit integer)");
    return static_cast<std::int32_t>(pixels);
}

double ArcminForPixels(std::int64_t pixels, double distanceMm, double pitchMm) {
    CheckGeometry(distanceMm, pitchMm);
    return 120 * kDegreesPerRadian * std::atan(static_cast<double>(pixels) * pitchMm / (2 * distanceMm));
}

}  // namespace stereopair
