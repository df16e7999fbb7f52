// Pi and the degree, one definition each for the whole program.
#pragma once

#include <numbers>

namespace vexint {

// The double nearest to pi, 3.141592653589793. Twice pi is formed as pi + pi where it matters.
inline constexpr double pi = std::numbers::pi;

// pi / 180 in double precision (0.017453292519943295): one product turns degrees into radians.
inline constexpr double degree = pi / 180.0;

// Degrees to radians and back as the run forms them: the product first, then the division,
// which can round differently from a product with `degree`.
constexpr double radians(double deg) { return deg * pi / 180.0; }
constexpr double degrees(double rad) { return rad * 180.0 / pi; }

}  // namespace vexint
