/*
 * Sweeps each value slot of each element of a running gauge and gathers the curves of result
 * against value that a GaugePlot holds. sweep_gauge powers the panel, then hands every slot to
 * sweep_slot. That function either drives the bound aircraft variable through the gauge with
 * SlotDriver, reading the angle, index or mapped shift back once the gauge settles, or, where
 * nothing can be swept, computes the curve from the element's records with curve_from_records.
 * Where a callback stands between variable and element, probes and bisection find the variable
 * span that covers the records' range. Calibration marks, stops and departures are then derived
 * from the points, and a swept variable is set back to its saved value.
 */
#include "host/sheet/sweep.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <string_view>

#include "elements/element_kinds.h"
#include "elements/needle.h"
#include "host/core/number_text.h"
#include "host/module_file/model.h"

namespace {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
// The sweep goes this far beyond each end of the range the records give.
constexpr double kBeyondEnds = 0.2;
// Sweep density: 32 values in each segment between neighbouring knots, 24 below the low end and 25
// above the high end (the end itself included). A three-entry table whose ends are the range gives
// 24 + 2 × 32 + 25 = 113 values.
constexpr int kStepsPerSegment = 32;
constexpr int kStepsBeyondEnd = 24;
// Gives 481 evenly spaced variable values when the sweep passes through a callback.
constexpr int kStepsThroughCallback = 480;
// A gauge that smooths or limits its needle gets this many frames to come
// to rest at each value.
constexpr int kMaxSettleFrames = 600;
// Each bisection halves the bracketing interval, so 60 of them shrink it by a factor of 2^60.
constexpr int kBisections = 60;
// Where a callback's value is probed to find how it follows its variable.
constexpr double kProbeMantissas[] = {1, 2, 5};
// With mantissas 1, 2 and 5 over powers −3 to 7 and both signs, the probes are 0 plus 66 values,
// from −5e7 to 5e7.
constexpr int kProbeLowestPower = -3;
constexpr int kProbeHighestPower = 7;

// When the panel is powered, every token listed here is set to 1; those also in kBusVoltsTokens
// are then set again to kBusVolts.
constexpr int32_t kPowerTokens[] = {364, 565, 740, 753, 755, 759, 761};
constexpr int32_t kBusVoltsTokens[] = {753, 755, 759, 761};
constexpr double kBusVolts = 28.0;

// For a kind with no row, slot 0 is still called "value" and any other slot "".
const char* slot_name(uint32_t kind, size_t slot) {
  const ElementKindRow* row = element_kind(kind);
  if (row != nullptr && slot < row->slot_count) return row->slots[slot].name;
  return slot == 0 ? "value" : "";
}

const char* kind_text(uint32_t kind) {
  const ElementKindRow* row = element_kind(kind);
  return row != nullptr ? row->name : "unknown";
}

// A string's value slot makes its text, not a place on the gauge: it is not
// swept.
size_t slot_count(uint32_t kind) {
  // Zero slots makes sweep_gauge skip unknown kinds and strings entirely.
  const ElementKindRow* row = element_kind(kind);
  return row == nullptr || kind == kString ? 0 : row->slot_count;
}

// Either member may be null; sweep_slot skips a slot where both are.
struct Slot {
  const ModuleVar* source = nullptr;
  ElementCallback callback = nullptr;
};

// Returns an empty Slot for an unknown kind or an out-of-range slot.
Slot slot_of(const ElementHeader* head, size_t slot) {
  const ElementKindRow* row = element_kind(head->kind);
  if (row == nullptr || slot >= row->slot_count) return {};
  const LiveSlot& live = row->slots[slot];
  return {slot_source(const_cast<ElementHeader*>(head), live.source),
          slot_callback(head, live.callback)};
}

// The result a slot's value gives by the records, as the host computes it.
double mapped_result(const ElementMapping& m, size_t slot, double value,
                     std::span<const double> angles) {
  // Needles go through the table and its angles. Icons map value × scale + offset to an index,
  // with −1 for anything non-finite or outside −1 to icons − 1. Sliders and sprites scale the
  // value per slot. Moving images give the clamped fraction of travel: min 10, max 30 and value 25
  // give 0.75.
  switch (m.kind) {
    case kNeedle:
      return needle_angle(m.table, angles, value);
    case kIcon: {
      const double index = value * m.scales[0] + m.icon_offset;
      if (!std::isfinite(index)) return -1;
      const int32_t whole = saturating_int32(index);
      return whole < -1 || whole >= m.icons ? -1 : whole;
    }
    case kSlider:
    case kSprite:
      return value * m.scales[slot];
    case kMovingImage: {
      const double low = m.minimums[slot], high = m.maximums[slot];
      if (low == high || !std::isfinite(value)) return 0;
      return std::clamp((value - low) / (high - low), 0.0, 1.0);
    }
    default:
      return kNan;
  }
}

// A sprite's slot 2 is its rotation, so it reports a turn in degrees rather than a shift.
const char* result_name(uint32_t kind, size_t slot) {
  switch (kind) {
    case kNeedle:
      return "angle";
    case kIcon:
      return "image index";
    case kMovingImage:
      return "place along its travel";
    case kSprite:
      return slot == 2 ? "turn" : "shift";
    default:
      return "shift";
  }
}

const char* result_unit(uint32_t kind, size_t slot) {
  switch (kind) {
    case kNeedle:
      return "degrees";
    case kSprite:
      return slot == 2 ? "degrees" : "pixels";
    case kSlider:
      return "pixels";
    case kMovingImage:
      return "0 to 1";
    default:
      return "";
  }
}

// The range of values the records give a slot meaning over; nullopt when
// they give none (an icon scaled by zero, a moving image whose ends meet).
std::optional<std::pair<double, double>> records_range(
    const ElementMapping& m, size_t slot, double shift_extent_pixels) {
  // Both ends start as NaN, so the first finite table value seeds them and non-finite entries are
  // ignored.
  double low = kNan, high = kNan;
  switch (m.kind) {
    case kNeedle:
      for (const NonlinearityEntry& entry : m.table) {
        if (!std::isfinite(entry.value)) continue;
        low = std::isnan(low) ? entry.value : std::min(low, entry.value);
        high = std::isnan(high) ? entry.value : std::max(high, entry.value);
      }
      break;
    case kIcon:
      if (m.scales[0] == 0 || m.icons <= 0) return std::nullopt;
      // Values that land on indices 0 and icons − 1. For example, scale 0.5, offset 1 and 5 icons
      // give −2 and 6.
      low = (0 - m.icon_offset) / m.scales[0];
      high = (m.icons - 1 - m.icon_offset) / m.scales[0];
      break;
    case kMovingImage:
      low = m.minimums[slot];
      high = m.maximums[slot];
      break;
    case kSlider:
    case kSprite: {
      const double scale = std::abs(m.scales[slot]);
      if (scale == 0) return std::nullopt;
      // A shift sweeps the pixel extent each way: width 200 and scale 4 give −50 to 50. Rotation
      // uses 180 degrees instead.
      const double extent =
          m.kind == kSprite && slot == 2 ? 180.0 : shift_extent_pixels;
      low = -extent / scale;
      high = extent / scale;
      break;
    }
    default:
      return std::nullopt;
  }
  if (!std::isfinite(low) || !std::isfinite(high)) return std::nullopt;
  // A negative scale or reversed records give low above high.
  if (low > high) std::swap(low, high);
  // The sweep goes a fifth of the range beyond each end: that must stay a
  // finite number too.
  if (low == high || !std::isfinite((high - low) * (1 + 2 * kBeyondEnds)))
    return std::nullopt;
  return std::pair{low, high};
}

// Values across [low, high] and beyond by kBeyondEnds, with every table
// value among them, ascending.
std::vector<double> sweep_values(double low, double high,
                                 std::span<const double> exact) {
  // A fifth of the range is swept past each end, so the curve shows what happens outside the
  // records.
  const double beyond = (high - low) * kBeyondEnds;
  // Table values become knots, so each is swept exactly and segments break there.
  std::vector<double> knots(exact.begin(), exact.end());
  knots.push_back(low);
  knots.push_back(high);
  std::sort(knots.begin(), knots.end());
  // Duplicate knots are dropped so that no segment has zero length.
  knots.erase(std::unique(knots.begin(), knots.end()), knots.end());
  std::vector<double> values;
  for (int s = 0; s < kStepsBeyondEnd; ++s)
    values.push_back(low - beyond + beyond * s / kStepsBeyondEnd);
  // Each segment contributes its start but not its end; the next segment or the loop above high
  // supplies that end.
  for (size_t k = 0; k + 1 < knots.size(); ++k)
    for (int s = 0; s < kStepsPerSegment; ++s)
      values.push_back(knots[k] +
                       (knots[k + 1] - knots[k]) * s / kStepsPerSegment);
  for (int s = 0; s <= kStepsBeyondEnd; ++s)
    values.push_back(high + beyond * s / kStepsBeyondEnd);
  return values;
}

// NaN marks a reading the gauge did not give.
struct Reading {
  double variable = kNan;  // as the gauge read it
  double value = kNan;     // the element's value after its callback
  double result = kNan;
};

// Sets one aircraft variable and runs the gauge until the element's value and result stop
// changing. It keeps references, so the host, gauge and mapping must outlive it.
class SlotDriver {
 public:
  SlotDriver(Host& host, GaugeInstance& gauge, size_t index, size_t slot,
             const ElementMapping& mapping, int32_t token)
      : host_(host),
        gauge_(gauge),
        index_(index),
        slot_(slot),
        mapping_(mapping),
        token_(token) {}

  // Up to kMaxSettleFrames frames are run, stopping once the readings after two consecutive frames
  // agree. The reading taken before any frame runs is never one of that pair. The last reading is
  // returned whether or not it settled.
  Reading at(double variable) {
    host_.aircraft().set(token_, variable);
    Reading last = read();
    for (int frame = 0; frame < kMaxSettleFrames; ++frame) {
      host_.run_frames(1);
      const Reading now = read();
      const bool settled = frame > 0 && same(now.value, last.value) &&
                           same(now.result, last.result);
      last = now;
      if (settled) break;
    }
    return last;
  }

 private:
  // Two NaNs count as equal. Otherwise the tolerance is relative, 1e-9 of a, but never below 1e-9
  // absolute: a = 1000 allows 1e-6.
  static bool same(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    return std::abs(a - b) <= 1e-9 * std::max(1.0, std::abs(a));
  }

  // A needle's result is the angle the gauge reports and an icon's is the gauge's own index; other
  // kinds compute the result from the element's value through mapped_result.
  Reading read() const {
    const ElementState& state = gauge_.states[index_];
    Reading reading;
    // The variable is read back as the aircraft holds it; this, not the value set, becomes the
    // curve point's value.
    reading.variable = host_.aircraft().number(token_);
    reading.value = state.values[slot_];
    if (mapping_.kind == kNeedle)
      reading.result = state.has_angle ? state.angle : kNan;
    else if (mapping_.kind == kIcon)
      reading.result = state.icon_index;
    else
      reading.result = mapped_result(mapping_, slot_, reading.value, {});
    return reading;
  }

  Host& host_;
  GaugeInstance& gauge_;
  size_t index_;
  size_t slot_;
  const ElementMapping& mapping_;
  int32_t token_;
};

// Sorted ascending, so each pair of neighbours brackets a stretch of the variable.
std::vector<double> probe_values() {
  std::vector<double> values = {0};
  for (int power = kProbeLowestPower; power <= kProbeHighestPower; ++power)
    for (double mantissa : kProbeMantissas) {
      const double v = mantissa * std::pow(10.0, power);
      values.push_back(v);
      values.push_back(-v);
    }
  std::sort(values.begin(), values.end());
  return values;
}

// The variable's value at which the callback gives `target`, between two
// probes that enclose it; nullopt when no two do.
std::optional<double> variable_for(SlotDriver& driver,
                                   std::span<const Reading> probes,
                                   double target) {
  // The first pair of neighbouring probes whose element values enclose the target wins. Bisection
  // between them assumes the callback is monotone there.
  for (size_t p = 0; p + 1 < probes.size(); ++p) {
    const double a = probes[p].value, b = probes[p + 1].value;
    if (!std::isfinite(a) || !std::isfinite(b)) continue;
    if (!((a <= target && target <= b) || (b <= target && target <= a)))
      continue;
    double low = probes[p].variable, high = probes[p + 1].variable;
    const bool rising = b >= a;
    for (int i = 0; i < kBisections; ++i) {
      const double middle = low + (high - low) / 2;
      const double value = driver.at(middle).value;
      // For example, when rising, with target 50 and value 40 at the middle, the low end moves up
      // to the middle.
      if ((value < target) == rising)
        low = middle;
      else
        high = middle;
    }
    return low + (high - low) / 2;
  }
  return std::nullopt;
}

}  // namespace

bool is_power_token(int32_t token) {
  return std::find(std::begin(kPowerTokens), std::end(kPowerTokens), token) !=
         std::end(kPowerTokens);
}

// Bus-volt tokens are in both lists: when on, the second loop replaces the 1.0 set by the first
// with kBusVolts.
void set_panel_power(Aircraft& aircraft, bool on) {
  aircraft.set_model_enabled(false);
  for (int32_t token : kPowerTokens) aircraft.set(token, on ? 1.0 : 0.0);
  for (int32_t token : kBusVoltsTokens)
    aircraft.set(token, on ? kBusVolts : 0.0);
}

// Copies what the records say the element does. A needle's table is capped to 1024 entries, a
// negative count gives none, and a null table leaves it empty.
ElementMapping mapping_of(const ElementHeader* head, int element) {
  ElementMapping m;
  m.kind = head->kind;
  m.element = element;
  auto* e = const_cast<ElementHeader*>(head);
  switch (head->kind) {
    case kNeedle: {
      auto* n = element_as<NeedleElement>(e);
      m.pivot_x = head->x;
      m.pivot_y = head->y;
      if (n->table != nullptr)
        m.table.assign(n->table,
                       n->table + std::clamp(n->table_entries, 0, 1024));
      break;
    }
    case kIcon: {
      auto* i = element_as<IconElement>(e);
      m.scales[0] = i->scale;
      m.icon_offset = i->offset;
      m.icons = i->icons;
      break;
    }
    case kSlider: {
      auto* s = element_as<SliderElement>(e);
      m.scales[0] = s->x_scale;
      m.scales[1] = s->y_scale;
      break;
    }
    case kMovingImage: {
      auto* mi = element_as<MovingImageElement>(e);
      m.minimums[0] = mi->x_min;
      m.maximums[0] = mi->x_max;
      m.minimums[1] = mi->y_min;
      m.maximums[1] = mi->y_max;
      break;
    }
    case kSprite: {
      auto* s = element_as<SpriteElement>(e);
      m.scales[0] = s->x_scale;
      m.scales[1] = s->y_scale;
      m.scales[2] = s->rotation_scale;
      break;
    }
    default:
      break;
  }
  return m;
}

// Marks must be ascending. The pair whose span holds the value is chosen, and the first and last
// spans extend linearly past the ends. With marks (0,0), (10,90) and (20,180), value 25 gives 225.
double between_marks(std::span<const CalibrationMark> marks, double value) {
  if (marks.size() < 2 || !std::isfinite(value)) return kNan;
  size_t i = 0;
  while (i + 2 < marks.size() && value > marks[i + 1].value) ++i;
  // Marks of one value (a repeated table entry) give no slope: the next
  // pair that has one is used.
  const CalibrationMark& a = marks[i];
  const CalibrationMark& b = marks[i + 1];
  // Two marks at one value make a step: at or below it the first result, above it the second.
  if (a.value == b.value) return value <= a.value ? a.result : b.result;
  return a.result +
         (value - a.value) * (b.result - a.result) / (b.value - a.value);
}

// Needs two marks. A point with a non-finite result or expectation never departs. Expected 45 and
// result 45.6 is a departure, since 0.6 exceeds 0.5.
void find_departures(Curve& curve) {
  curve.departures.clear();
  if (curve.marks.size() < 2) return;
  for (CurvePoint& point : curve.points) {
    const double expected = between_marks(curve.marks, point.value);
    point.departs = std::isfinite(point.result) && std::isfinite(expected) &&
                    std::abs(point.result - expected) > kDepartureTolerance;
    if (point.departs)
      curve.departures.push_back({point.value, point.result, expected});
  }
}

// Only points between the first and last mark count. A stop is the inner edge of a plateau at the
// lowest or highest result that touches either end. Results 0, 0, 0, 10 and 20 at values 0 to 4
// give a stop at 2; an extreme reached only mid-range adds none.
std::vector<double> find_stops(const Curve& curve) {
  if (curve.marks.size() < 2) return {};
  const double low = curve.marks.front().value;
  const double high = curve.marks.back().value;
  std::vector<const CurvePoint*> inside;
  for (const CurvePoint& point : curve.points)
    if (point.value >= low && point.value <= high &&
        std::isfinite(point.result))
      inside.push_back(&point);
  if (inside.empty()) return {};
  double least = inside.front()->result, most = least;
  for (const CurvePoint* point : inside) {
    least = std::min(least, point->result);
    most = std::max(most, point->result);
  }
  // Results within a millionth of the span (never under 1e-6) count as at the extreme.
  const double tolerance = 1e-6 * std::max(1.0, std::abs(most - least));
  std::vector<double> stops;
  for (double extreme : {least, most}) {
    auto at_extreme = [&](const CurvePoint* p) {
      return std::abs(p->result - extreme) <= tolerance;
    };
    if (at_extreme(inside.front())) {
      size_t i = 0;
      while (i + 1 < inside.size() && at_extreme(inside[i + 1])) ++i;
      stops.push_back(inside[i]->value);
    }
    if (at_extreme(inside.back())) {
      size_t i = inside.size() - 1;
      while (i > 0 && at_extreme(inside[i - 1])) --i;
      stops.push_back(inside[i]->value);
    }
  }
  // A flat curve finds the same edges from both extremes; sorting and unique leave each value
  // once.
  std::sort(stops.begin(), stops.end());
  stops.erase(std::unique(stops.begin(), stops.end()), stops.end());
  return stops;
}

std::optional<Curve> curve_from_records(const ElementMapping& mapping,
                                        size_t slot, std::string variable,
                                        std::string unit) {
  // With no window to go by, shifts are swept over 100 pixels each way.
  const auto range = records_range(mapping, slot, 100);
  if (!range) return std::nullopt;
  // Angles come from the pivot and table only for needles; other kinds have no table, so they get
  // no marks either.
  const std::vector<double> angles =
      mapping.kind == kNeedle
          ? table_angles({mapping.pivot_x, mapping.pivot_y}, mapping.table)
          : std::vector<double>{};
  std::vector<double> exact;
  for (const NonlinearityEntry& entry : mapping.table)
    exact.push_back(entry.value);
  Curve curve;
  curve.element = mapping.element;
  curve.element_kind = kind_text(mapping.kind);
  curve.slot = slot_name(mapping.kind, slot);
  curve.result_name = result_name(mapping.kind, slot);
  curve.result_unit = result_unit(mapping.kind, slot);
  curve.variable = std::move(variable);
  curve.unit = std::move(unit);
  curve.from_records = true;
  for (double value : sweep_values(range->first, range->second, exact))
    curve.points.push_back(
        {value, mapped_result(mapping, slot, value, angles), false});
  for (size_t i = 0; i < mapping.table.size(); ++i)
    curve.marks.push_back({mapping.table[i].value, angles[i]});
  // A stable sort keeps repeated table values in table order, which between_marks relies on for
  // steps.
  std::stable_sort(curve.marks.begin(), curve.marks.end(),
                   [](const CalibrationMark& a, const CalibrationMark& b) {
                     return a.value < b.value;
                   });
  curve.stops = find_stops(curve);
  return curve;
}

namespace {

// Variables the aircraft holds in a raw unit, with the unit a panel maker
// reads them in: a tank's level in gallons of the tank's capacity, or in
// percent of a full tank where the capacity is no positive number.
struct UserUnitRow {
  const char* variable;
  double full;           // the raw value of a full tank
  const char* capacity;  // the variable holding the tank's capacity
};

// The capacity named on each row is looked up by name when a curve of that row's variable is
// built.
constexpr UserUnitRow kUserUnits[] = {
    {.variable = "FUEL_LEFT_LEVEL",
     .full = 8388608.0,
     .capacity = "FUEL_LEFT_CAPACITY"},
    {.variable = "FUEL_RIGHT_LEVEL",
     .full = 8388608.0,
     .capacity = "FUEL_RIGHT_CAPACITY"},
};
static_assert(std::size(kUserUnits) == 2, "one row per tank");

// With a capacity of 40 (in the capacity variable's unit), user_per_unit is 40 / full, so a full
// raw reading shows 40. A missing, BCD, non-positive or non-finite capacity gives percent instead.
// Curves of other variables are left untouched.
void set_user_unit(Curve& curve, const Aircraft& aircraft) {
  for (const UserUnitRow& row : kUserUnits) {
    if (curve.variable != row.variable) continue;
    const AircraftVariable* capacity =
        find_aircraft_variable(std::string_view(row.capacity));
    const double full = capacity != nullptr && !capacity->bcd
                            ? aircraft.number(capacity->token)
                            : kNan;
    // The last test rejects a ratio that underflows to zero. A positive full implies a capacity
    // was found, since otherwise it is NaN.
    if (full > 0 && std::isfinite(full) && full / row.full > 0) {
      curve.user_unit = capacity->unit;
      curve.user_per_unit = full / row.full;
    } else {
      curve.user_unit = "percent";
      curve.user_per_unit = 100 / row.full;
    }
  }
}

std::string variable_label(const AircraftVariable* variable, int32_t token) {
  return variable ? variable->name : "variable " + std::to_string(token);
}

// One slot swept through the running gauge; nullopt with `why` when it
// cannot be.
std::optional<Curve> sweep_slot(Host& host, GaugeInstance& gauge, size_t index,
                                size_t slot, double shift_extent_pixels,
                                std::string& why) {
  // Elements are numbered from 1, so index 0 is element 1.
  const ElementHeader* head = gauge.elements[index];
  const ElementMapping mapping = mapping_of(head, int(index) + 1);
  const Slot source = slot_of(head, slot);
  const int32_t token = source.source ? source.source->token : 0;
  const AircraftVariable* variable = find_aircraft_variable(token);
  const std::string name =
      std::string(kind_text(head->kind)) + " " + slot_name(head->kind, slot);
  // Neither a variable nor a callback: returned without `why`, so no note is written.
  if (token == 0 && source.callback == nullptr) return std::nullopt;
  const auto range = records_range(mapping, slot, shift_extent_pixels);
  if (!range) {
    why = "its records give its " + std::string(slot_name(head->kind, slot)) +
          " no range to sweep";
    return std::nullopt;
  }
  // Without a sweepable variable, non-needles yield no curve but a reason; needles fall through to
  // be drawn from their table.
  if ((token == 0 || variable == nullptr || variable->bcd) &&
      head->kind != kNeedle) {
    why = token == 0 ? "its value comes from its callback alone"
          : variable == nullptr
              ? "it reads variable " + std::to_string(token) +
                    ", which the host's aircraft does not hold"
              : "it reads " + std::string(variable->name) +
                    ", a BCD word, not a quantity to sweep";
    return std::nullopt;
  }
  if (token == 0 || variable == nullptr || variable->bcd) {
    why = token == 0 ? "its callback gives its value from no bound variable"
          : variable == nullptr
              ? "it reads variable " + std::to_string(token) +
                    ", which the host's aircraft does not hold"
              : "it reads " + std::string(variable->name) +
                    ", a BCD word, not a quantity to sweep";
    std::optional<Curve> curve =
        curve_from_records(mapping, slot, "its value",
                           head->kind == kNeedle ? "the table's unit" : "");
    if (curve) curve->note = "drawn from its records: " + why;
    // The reason lives on in the curve's note, so it is cleared to keep sweep_gauge from adding a
    // plot note too.
    why.clear();
    return curve;
  }

  SlotDriver driver(host, gauge, index, slot, mapping, token);
  // Saved so the variable can be set back after the sweep.
  const double saved = host.aircraft().number(token);
  std::vector<double> exact;
  for (const NonlinearityEntry& entry : mapping.table)
    exact.push_back(entry.value);
  const std::vector<double> angles = gauge.states[index].table_angles;

  Curve curve;
  curve.element = mapping.element;
  curve.element_kind = kind_text(head->kind);
  curve.slot = slot_name(head->kind, slot);
  curve.result_name = result_name(head->kind, slot);
  curve.result_unit = result_unit(head->kind, slot);
  curve.variable = variable_label(variable, token);
  // The variable is known here: every case where it is null returned above.
  curve.unit = variable->unit;
  set_user_unit(curve, host.aircraft());

  std::vector<double> variables;
  std::vector<double> mark_variables(exact.size(), kNan);
  if (source.callback != nullptr) curve.note = "through its callback";
  // An icon's variable is most often the switch position the image index
  // shows, callback or not: it is swept over the indices.
  if (source.callback == nullptr || head->kind == kIcon) {
    variables = sweep_values(range->first, range->second, exact);
    mark_variables = exact;
  } else {
    // The callback stands between the variable and the element: how it
    // carries one into the other is found by probing, and the variable is
    // then swept over what covers the records' range.
    std::vector<Reading> probes;
    // Each probe lets the gauge settle: up to 67 × 600 frames.
    for (double v : probe_values()) probes.push_back(driver.at(v));
    std::optional<double> low = variable_for(driver, probes, range->first);
    std::optional<double> high = variable_for(driver, probes, range->second);
    // Both ends of the records' range must be reached, at different variables; otherwise the
    // variable is restored before giving up.
    if (!low || !high || *low == *high) {
      host.aircraft().set(token, saved);
      host.run_frames(1);
      why = "its callback does not carry " + curve.variable +
            " across the range its records give";
      if (head->kind != kNeedle) return std::nullopt;
      std::optional<Curve> records =
          curve_from_records(mapping, slot, "its value", "the table's unit");
      if (records) {
        records->note = "drawn from its records: " + why;
        why.clear();
      }
      return records;
    }
    // A callback span of 0 to 100 becomes −20 to 120, swept in 481 steps.
    if (*low > *high) std::swap(*low, *high);
    const double beyond = (*high - *low) * kBeyondEnds;
    *low -= beyond;
    *high += beyond;
    for (int s = 0; s <= kStepsThroughCallback; ++s)
      variables.push_back(*low + (*high - *low) * s / kStepsThroughCallback);
    // Each table value is mapped back through the callback; one that no probes enclose gets no
    // mark.
    for (size_t i = 0; i < exact.size(); ++i)
      if (auto v = variable_for(driver, probes, exact[i])) {
        mark_variables[i] = *v;
        // Swept there too, so that a stop lies on its calibration point.
        variables.push_back(*v);
      }
  }
  for (double v : variables) {
    const Reading reading = driver.at(v);
    // Each point's value is the variable as read back, and its result is what the gauge gave.
    curve.points.push_back({reading.variable, reading.result, false});
  }
  // Sorted because the mark variables were appended after the even steps.
  std::sort(curve.points.begin(), curve.points.end(),
            [](const CurvePoint& a, const CurvePoint& b) {
              return a.value < b.value;
            });
  // Only entries that have both a state angle and a found variable become marks.
  for (size_t i = 0; i < exact.size() && i < angles.size(); ++i)
    if (std::isfinite(mark_variables[i]))
      curve.marks.push_back({mark_variables[i], angles[i]});
  std::stable_sort(curve.marks.begin(), curve.marks.end(),
                   [](const CalibrationMark& a, const CalibrationMark& b) {
                     return a.value < b.value;
                   });
  // Departures and stops are found here only for needles.
  if (head->kind == kNeedle) {
    find_departures(curve);
    curve.stops = find_stops(curve);
  }
  // One frame is run after restoring, so the gauge reflects the saved value again.
  host.aircraft().set(token, saved);
  host.run_frames(1);
  return curve;
}

}  // namespace

std::string plot_number(double value) {
  if (!std::isfinite(value)) return fixed_text(value);
  std::string text = fixed_text(value, 3);
  if (text.find('.') != std::string::npos) {
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
  }
  return text == "-0" ? "0" : text;
}

// user_per_unit 0.5 and value 29 give " (14.5 US gallons)".
std::string in_user_unit(const Curve& curve, double value) {
  if (curve.user_unit.empty()) return "";
  return " (" + plot_number(value * curve.user_per_unit) + " " +
         curve.user_unit + ")";
}

// Powers the panel and runs one frame before any sweep. Slot 1 uses the window's height and the
// other slots its width; a non-positive size counts as 100. A sprite's rotation ignores the
// extent.
GaugePlot sweep_gauge(Host& host, GaugeInstance& gauge) {
  GaugePlot plot;
  plot.gauge = gauge.placement->gauge;
  set_panel_power(host.aircraft(), true);
  host.run_frames(1);
  // A shift is swept across the gauge's window: its width for x, its
  // height for y.
  const PanelWindow& window = host.panel().windows[gauge.window];
  const double extents[2] = {window.width > 0 ? double(window.width) : 100.0,
                             window.height > 0 ? double(window.height) : 100.0};
  for (size_t index = 0; index < gauge.elements.size(); ++index) {
    const ElementHeader* head = gauge.elements[index];
    for (size_t slot = 0; slot < slot_count(head->kind); ++slot) {
      std::string why;
      std::optional<Curve> curve =
          sweep_slot(host, gauge, index, slot, extents[slot == 1], why);
      // A slot that gives neither a curve nor a reason leaves no trace in the plot.
      if (curve)
        plot.curves.push_back(std::move(*curve));
      else if (!why.empty())
        plot.notes.push_back("element " + std::to_string(index + 1) + " " +
                             kind_text(head->kind) + " " +
                             slot_name(head->kind, slot) + ": " + why);
    }
  }
  return plot;
}
