/*
 * Turns a needle's calibration table into unwrapped angles and maps a value onto them.
 * table_angles takes each entry's direction from the pivot and the clockwise step between
 * neighbours. It picks one turning direction for the whole table, then adds the steps up from the
 * first direction. needle_angle interpolates linearly between the first pair of entries that
 * brackets the value, and extends an end segment beyond them. It needs the angles table_angles
 * built from the same table and checks only that the sizes match. limit_turn caps how far one call
 * may move.
 */
#include "elements/needle.h"

#include <cmath>
#include <limits>
#include <numbers>

namespace {

// Sub-nanodegree differences between two directions are rounding, not a turn.
constexpr double kSameDirection = 1e-9;

double clockwise_step(double from, double to) {
  // Adding 720 keeps the dividend positive for inputs in [0, 360), so the result is the clockwise
  // step: from 350 to 10 gives 380, folded to 20.
  double step = std::fmod(to - from + 720.0, 360.0);
  // Steps within the tolerance of 0 or 360 become 0, so 359.9999999999 counts as no turn, not as a
  // near-full turn.
  if (step < kSameDirection || step > 360.0 - kSameDirection) step = 0.0;
  return step;
}

double interpolate(const NonlinearityEntry& a, double angle_a,
                   const NonlinearityEntry& b, double angle_b, double value) {
  // Equal values would divide by zero, so the first angle is returned.
  if (a.value == b.value) return angle_a;
  return angle_a +
         (value - a.value) * (angle_b - angle_a) / (b.value - a.value);
}

}  // namespace

double normalized_degrees(double angle) {
  // NaN and infinities pass through unchanged.
  if (!std::isfinite(angle)) return angle;
  double folded = std::fmod(angle, 360.0);
  if (folded < 0) folded += 360.0;
  // Adding 360 to a tiny negative remainder can round to exactly 360.0, and fmod of -360 gives
  // -0.0; both become +0.
  if (folded >= 360.0 || folded == 0.0) folded = 0.0;
  return folded;
}

double direction_degrees(Pivot pivot, double x, double y) {
  const double dx = x - pivot.x;
  const double dy = y - pivot.y;
  // atan2(dx, -dy) measures clockwise from straight up with y pointing down: a point above the
  // pivot gives 0, one to its right gives 90.
  return normalized_degrees(std::atan2(dx, -dy) * 180.0 / std::numbers::pi);
}

std::vector<double> table_angles(Pivot pivot,
                                 std::span<const NonlinearityEntry> table) {
  std::vector<double> angles;
  if (table.empty()) return angles;
  std::vector<double> steps;
  double clockwise_sweep = 0;
  double counter_sweep = 0;
  for (size_t i = 0; i + 1 < table.size(); ++i) {
    const bool same_point =
        table[i].x == table[i + 1].x && table[i].y == table[i + 1].y;
    const double step =
        same_point
            ? 0.0
            : clockwise_step(
                  direction_degrees(pivot, table[i].x, table[i].y),
                  direction_degrees(pivot, table[i + 1].x, table[i + 1].y));
    steps.push_back(step);
    clockwise_sweep += step;
    // Zero steps add to neither sweep, so coincident or same-direction points do not sway the
    // choice.
    if (step > 0) counter_sweep += 360.0 - step;
  }
  const double start = direction_degrees(pivot, table[0].x, table[0].y);
  // A tie turns clockwise: the attitude's bank pointer, due right at -90 and
  // due left at 90, then swings through the bottom with its horizon card.
  const bool clockwise = clockwise_sweep <= counter_sweep;
  angles.push_back(start);
  for (double step : steps) {
    // Counterclockwise turns a step of 300 into -60; steps 300 and 300 sweep 600 clockwise against
    // 120, so the angles run start, start-60, start-120.
    const double turn = clockwise || step == 0 ? step : step - 360.0;
    angles.push_back(angles.back() + turn);
  }
  return angles;
}

double needle_angle(std::span<const NonlinearityEntry> table,
                    std::span<const double> angles, double value) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  if (table.empty() || angles.size() != table.size() || !std::isfinite(value))
    return nan;
  const size_t last = table.size() - 1;
  // A single entry gives a fixed angle whatever the value.
  if (last == 0) return angles[0];
  double result = nan;
  for (size_t i = 0; i < last; ++i) {
    const double a = table[i].value;
    const double b = table[i + 1].value;
    // The first bracketing segment in listing order wins, and either value order is accepted, so
    // descending tables work too.
    if ((a <= value && value <= b) || (b <= value && value <= a)) {
      result =
          interpolate(table[i], angles[i], table[i + 1], angles[i + 1], value);
      break;
    }
  }
  if (std::isnan(result)) {
    // Beyond the table: continue the end segment on the value's side.
    const bool ascending = table[last].value >= table[0].value;
    const bool past_last =
        ascending ? value > table[last].value : value < table[last].value;
    // With values 0, 10, 20 at angles 0, 90, 180, the value 25 extends the last segment to 225,
    // and -5 extends the first to -45.
    const size_t i = past_last ? last - 1 : 0;
    result =
        interpolate(table[i], angles[i], table[i + 1], angles[i + 1], value);
  }
  return std::isfinite(result) ? result : nan;
}

double limit_turn(double current, double target, double max_step) {
  // A zero, negative or NaN step means no limit, and a non-finite current jumps straight to the
  // target.
  if (!(max_step > 0) || !std::isfinite(current)) return target;
  if (target > current + max_step) return current + max_step;
  if (target < current - max_step) return current - max_step;
  return target;
}
