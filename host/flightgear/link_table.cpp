/*
 * Holds the link table, one row per host aircraft variable in the host's order, each naming the
 * FlightGear property or two it follows, that property's unit, its accepted range and how to
 * convert it. Compile-time checks tie the table to the header's counts and derive the packet's
 * field order and each row's first field from it. decode_link_packet splits a tab-separated line
 * into those fields, checks each against its row's range, then converts row by row into host
 * values, which apply_link_values writes into the aircraft by token. In the other direction,
 * link_controls snapshots the both-way rows and link_changes compares the aircraft with such a
 * snapshot to build `set` lines. flightgear_protocol_xml writes FlightGear's protocol file from
 * the same fields, so both ends agree on the order.
 */
#include "host/flightgear/link_table.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "host/aircraft/aircraft.h"

namespace {

using enum LinkConversion;
// Short names for the rows' directions, used in kRows and in rows_consistent.
constexpr LinkDirection kOwn = LinkDirection::kHostOnly;
constexpr LinkDirection kIn = LinkDirection::kFromFlightGear;
constexpr LinkDirection kBoth = LinkDirection::kBothWays;

// A lever at FlightGear's 1.0 is 16384 host units, so a throttle at 0.5 becomes 8192.
constexpr double kLeverFull = 16384.0;
// A tank level of 1.0 becomes 8388608 host units, and half full becomes 4194304.
constexpr double kFullTank = 8388608.0;
// Added as an offset to Fahrenheit readings: 200 °F becomes 659.67, the Rankine value.
constexpr double kRankineOfFahrenheit = 459.67;
// Pounds per square foot in one psi: 50 psi of oil pressure becomes 7200.
constexpr double kPsfPerPsi = 144.0;
// Pounds per square foot in one inch of mercury: 25 inHg of manifold pressure becomes about
// 1768.2.
constexpr double kPsfPerInHg = 70.7262;
// Metres a second x 256 per foot a second.
constexpr double kVerticalPerFps = 0.3048 * 256.0;
// The turn coordinator's marks stand at 4.5 x 256 for a standard-rate turn,
// FlightGear's turn indicator at 1.
constexpr double kTurnPerStandardRate = 4.5 * 256.0;

// In the host's order (aircraft_variables()). FlightGear's names are those
// of its C172P (JSBSim).
constexpr LinkRow kRows[] = {
    {.variable = "PANEL_LIGHTS",
     .property = "/controls/lighting/instruments-norm",
     .flightgear_unit = "0..1",
     .conversion = kSwitch,
     .low = 0,
     .high = 1,
     .direction = kBoth},
    {.variable = "PITOT_HEAT",
     .property = "/controls/anti-ice/pitot-heat",
     .flightgear_unit = "bool",
     .conversion = kSwitch,
     .low = 0,
     .high = 1,
     .direction = kBoth},
    {.variable = "LANDING_LIGHTS",
     .property = "/controls/lighting/landing-lights",
     .flightgear_unit = "bool",
     .conversion = kSwitch,
     .low = 0,
     .high = 1,
     .direction = kBoth},
    {.variable = "ADF_FREQUENCY",
     .property = "/instrumentation/adf/frequencies/selected-khz",
     .flightgear_unit = "kHz",
     .conversion = kAdfKhz,
     .low = 100,
     .high = 1799.9,
     .direction = kBoth},
    {.variable = "ADF_FREQUENCY_EXTENDED",
     .property = "/instrumentation/adf/frequencies/selected-khz",
     .flightgear_unit = "kHz",
     .conversion = kAdfExtended,
     .low = 100,
     .high = 1799.9,
     .direction = kBoth},
    {.variable = "ADF_CARD",
     .property = "/instrumentation/adf/rotation-deg",
     .flightgear_unit = "degrees",
     .conversion = kScale,
     .low = -360,
     .high = 720,
     .direction = kBoth},
    {.variable = "COM1_FREQUENCY",
     .property = "/instrumentation/comm[0]/frequencies/selected-mhz",
     .flightgear_unit = "MHz",
     .conversion = kRadioMhz,
     .low = 118,
     .high = 136.999,
     .direction = kBoth},
    {.variable = "NAV1_FREQUENCY",
     .property = "/instrumentation/nav[0]/frequencies/selected-mhz",
     .flightgear_unit = "MHz",
     .conversion = kRadioMhz,
     .low = 108,
     .high = 117.999,
     .direction = kBoth},
    {.variable = "NAV2_FREQUENCY",
     .property = "/instrumentation/nav[1]/frequencies/selected-mhz",
     .flightgear_unit = "MHz",
     .conversion = kRadioMhz,
     .low = 108,
     .high = 117.999,
     .direction = kBoth},
    {.variable = "TRANSPONDER_CODE",
     .property = "/instrumentation/transponder/id-code",
     .flightgear_unit = "four octal digits, e.g. 7000",
     .conversion = kTransponder,
     .low = 0,
     .high = 7777,
     .direction = kBoth},
    {.variable = "ADF_RELATIVE_BEARING",
     .property = "/instrumentation/adf/indicated-bearing-deg",
     .flightgear_unit = "degrees",
     .conversion = kScale,
     .low = -360,
     .high = 720,
     .direction = kIn},
    {.variable = "VOR1_COURSE_DEVIATION",
     .property = "/instrumentation/nav[0]/heading-needle-deflection-norm",
     .flightgear_unit = "-1..1",
     .conversion = kScale,
     .scale = 127,
     .low = -1.5,
     .high = 1.5,
     .direction = kIn},
    {.variable = "VOR1_GLIDE_SLOPE_DEVIATION",
     .property = "/instrumentation/nav[0]/gs-needle-deflection-norm",
     .flightgear_unit = "-1..1",
     .conversion = kScale,
     .scale = 119,
     .low = -1.5,
     .high = 1.5,
     .direction = kIn},
    {.variable = "VOR1_TO_FROM",
     .property = "/instrumentation/nav[0]/to-flag",
     .second_property = "/instrumentation/nav[0]/from-flag",
     .flightgear_unit = "bool, bool",
     .conversion = kToFrom,
     .low = 0,
     .high = 1,
     .direction = kIn},
    {.variable = "VOR1_GLIDE_SLOPE_FLAG",
     .property = "/instrumentation/nav[0]/gs-in-range",
     .flightgear_unit = "bool",
     .conversion = kSwitch,
     .low = 0,
     .high = 1,
     .direction = kIn},
    {.variable = "VOR1_COURSE",
     .property = "/instrumentation/nav[0]/radials/selected-deg",
     .flightgear_unit = "degrees",
     .conversion = kScale,
     .low = -360,
     .high = 720,
     .direction = kBoth},
    {.variable = "COLD_AND_DARK",
     .note = "how the host's own panel starts; FlightGear's aircraft starts "
             "as its own options say"},
    {.variable = "AIRSPEED",
     .property = "/instrumentation/airspeed-indicator/indicated-speed-kt",
     .flightgear_unit = "knots",
     .conversion = kScale,
     .low = -100,
     .high = 1000,
     .direction = kIn},
    {.variable = "VERTICAL_SPEED",
     .property = "/velocities/vertical-speed-fps",
     .flightgear_unit = "feet/second",
     .conversion = kScale,
     .scale = kVerticalPerFps,
     .low = -1000,
     .high = 1000,
     .direction = kIn},
    {.variable = "TURN_BALL",
     .property = "/instrumentation/slip-skid-ball/indicated-slip-skid",
     .flightgear_unit = "ball widths, about -5..5",
     .conversion = kScale,
     .scale = 127.0 / 5.0,
     .low = -100,
     .high = 100,
     .direction = kIn},
    {.variable = "TURN_RATE",
     .property = "/instrumentation/turn-indicator/indicated-turn-rate",
     .flightgear_unit = "standard-rate turns",
     .conversion = kScale,
     .scale = kTurnPerStandardRate,
     .low = -100,
     .high = 100,
     .direction = kIn},
    {.variable = "ALTITUDE",
     .property = "/instrumentation/altimeter/indicated-altitude-ft",
     .flightgear_unit = "feet",
     .conversion = kScale,
     .low = -5000,
     .high = 100000,
     .direction = kIn},
    {.variable = "KOHLSMAN_SETTING",
     .property = "/instrumentation/altimeter/setting-hpa",
     .flightgear_unit = "hectopascals (millibars)",
     .conversion = kScale,
     .low = 800,
     .high = 1200,
     .direction = kBoth},
    {.variable = "PITCH",
     .property = "/orientation/pitch-deg",
     .flightgear_unit = "degrees, positive nose up",
     .conversion = kScale,
     .scale = -1,
     .low = -180,
     .high = 180,
     .direction = kIn},
    {.variable = "BANK",
     .property = "/orientation/roll-deg",
     .flightgear_unit = "degrees, positive right wing down",
     .conversion = kScale,
     .scale = -1,
     .low = -180,
     .high = 180,
     .direction = kIn},
    {.variable = "MAGNETIC_HEADING",
     .property = "/orientation/heading-magnetic-deg",
     .flightgear_unit = "degrees",
     .conversion = kScale,
     .low = -360,
     .high = 720,
     .direction = kIn},
    {.variable = "GYRO_HEADING",
     .property = "/instrumentation/heading-indicator/indicated-heading-deg",
     .flightgear_unit = "degrees",
     .conversion = kScale,
     .low = -360,
     .high = 720,
     .direction = kIn},
    {.variable = "GYRO_DRIFT_SETTING",
     .property = "/instrumentation/heading-indicator/offset-deg",
     .flightgear_unit = "degrees",
     .conversion = kScale,
     .scale = 65536.0 / 360.0,
     .low = -36000,
     .high = 36000,
     .direction = kBoth},
    {.variable = "THROTTLE_LEVER",
     .property = "/controls/engines/current-engine/throttle",
     .flightgear_unit = "0..1",
     .conversion = kScale,
     .scale = kLeverFull,
     .low = 0,
     .high = 1,
     .direction = kBoth},
    {.variable = "PROPELLER_LEVER",
     .note = "the C172P's propeller has a fixed pitch"},
    {.variable = "MIXTURE_LEVER",
     .property = "/controls/engines/current-engine/mixture",
     .flightgear_unit = "0..1",
     .conversion = kScale,
     .scale = kLeverFull,
     .low = 0,
     .high = 1,
     .direction = kBoth},
    {.variable = "GYRO_HEADING_FLAG",
     .note = "the C172P's heading indicator has no flag"},
    {.variable = "ATTITUDE_CAGED",
     .note = "the C172P's attitude indicator has no caging knob"},
    {.variable = "FUEL_LEFT_LEVEL",
     .property = "/consumables/fuel/tank[0]/level-norm",
     .flightgear_unit = "0..1",
     .conversion = kScale,
     .scale = kFullTank,
     .low = 0,
     .high = 1.01,
     .direction = kIn},
    {.variable = "FUEL_LEFT_CAPACITY",
     .property = "/consumables/fuel/tank[0]/capacity-gal_us",
     .flightgear_unit = "US gallons",
     .conversion = kScale,
     .low = 0,
     .high = 1000,
     .direction = kIn},
    {.variable = "FUEL_RIGHT_LEVEL",
     .property = "/consumables/fuel/tank[1]/level-norm",
     .flightgear_unit = "0..1",
     .conversion = kScale,
     .scale = kFullTank,
     .low = 0,
     .high = 1.01,
     .direction = kIn},
    {.variable = "FUEL_RIGHT_CAPACITY",
     .property = "/consumables/fuel/tank[1]/capacity-gal_us",
     .flightgear_unit = "US gallons",
     .conversion = kScale,
     .low = 0,
     .high = 1000,
     .direction = kIn},
    {.variable = "FLAPS_PERCENT",
     .property = "/surface-positions/flap-pos-norm",
     .flightgear_unit = "0..1",
     .conversion = kScale,
     .scale = 100,
     .low = -0.01,
     .high = 1.01,
     .direction = kIn},
    {.variable = "FLAPS_POSITION",
     .property = "/surface-positions/flap-pos-norm",
     .flightgear_unit = "0..1",
     .conversion = kScale,
     .scale = kLeverFull,
     .low = -0.01,
     .high = 1.01,
     .direction = kIn},
    {.variable = "OUTSIDE_AIR_TEMPERATURE",
     .property = "/environment/temperature-degc",
     .flightgear_unit = "celsius",
     .conversion = kScale,
     .low = -100,
     .high = 100,
     .direction = kIn},
    {.variable = "COWL_FLAPS", .note = "the C172P has no cowl flaps"},
    {.variable = "BATTERY_MASTER",
     .property = "/controls/switches/master-bat",
     .flightgear_unit = "bool",
     .conversion = kSwitch,
     .low = 0,
     .high = 1,
     .direction = kBoth},
    {.variable = "BEACON_LIGHTS",
     .property = "/controls/lighting/beacon",
     .flightgear_unit = "bool",
     .conversion = kSwitch,
     .low = 0,
     .high = 1,
     .direction = kBoth},
    {.variable = "ENGINE_RPM",
     .property = "/engines/active-engine/rpm",
     .flightgear_unit = "rpm",
     .conversion = kScale,
     .low = -100,
     .high = 10000,
     .direction = kIn},
    {.variable = "MANIFOLD_PRESSURE",
     .property = "/engines/engine[0]/mp-inhg",
     .flightgear_unit = "inches of mercury",
     .conversion = kScale,
     .scale = kPsfPerInHg,
     .low = 0,
     .high = 100,
     .direction = kIn},
    {.variable = "MAGNETO_LEFT",
     .property = "/controls/switches/magnetos",
     .flightgear_unit = "0 off, 1 right, 2 left, 3 both",
     .conversion = kMagnetoLeft,
     .low = 0,
     .high = 3,
     .direction = kBoth},
    {.variable = "MAGNETO_RIGHT",
     .property = "/controls/switches/magnetos",
     .flightgear_unit = "0 off, 1 right, 2 left, 3 both",
     .conversion = kMagnetoRight,
     .low = 0,
     .high = 3,
     .direction = kBoth},
    {.variable = "STARTER",
     .property = "/controls/switches/starter",
     .flightgear_unit = "bool",
     .conversion = kSwitch,
     .low = 0,
     .high = 1,
     .direction = kBoth},
    {.variable = "CYLINDER_HEAD_TEMPERATURE",
     .property = "/engines/engine[0]/cht-degf",
     .flightgear_unit = "fahrenheit",
     .conversion = kScale,
     .offset = kRankineOfFahrenheit,
     .low = -150,
     .high = 2000,
     .direction = kIn},
    {.variable = "OIL_TEMPERATURE",
     .property = "/engines/active-engine/oil-temperature-degf",
     .flightgear_unit = "fahrenheit",
     .conversion = kScale,
     .offset = kRankineOfFahrenheit,
     .low = -150,
     .high = 1000,
     .direction = kIn},
    {.variable = "OIL_PRESSURE",
     .property = "/engines/active-engine/oil-pressure-psi",
     .flightgear_unit = "psi",
     .conversion = kScale,
     .scale = kPsfPerPsi,
     .low = -10,
     .high = 500,
     .direction = kIn},
    {.variable = "FUEL_PRESSURE",
     .note = "the C172P's engine is fed by gravity and has no fuel pressure "
             "gauge; the host's model gives it from FlightGear's RPM"},
    {.variable = "CLOCK_TIME",
     .property = "/sim/time/local-day-seconds",
     .flightgear_unit = "seconds of the day",
     .conversion = kScale,
     .low = 0,
     .high = 86401,
     .direction = kIn},
    {.variable = "STROBE_LIGHTS",
     .property = "/controls/lighting/strobe",
     .flightgear_unit = "bool",
     .conversion = kSwitch,
     .low = 0,
     .high = 1,
     .direction = kBoth},
    {.variable = "GENERATOR_SWITCH",
     .property = "/controls/switches/master-alt",
     .flightgear_unit = "bool",
     .conversion = kSwitch,
     .low = 0,
     .high = 1,
     .direction = kBoth},
    {.variable = "SIMULATION_TIME",
     .note = "the host's frames keep the gauges' time, which must never "
             "step back"},
    {.variable = "ATTITUDE_BARS",
     .note = "the C172P's miniature aircraft is not adjustable"},
    {.variable = "NAVIGATION_LIGHTS",
     .property = "/controls/lighting/nav-lights",
     .flightgear_unit = "bool",
     .conversion = kSwitch,
     .low = 0,
     .high = 1,
     .direction = kBoth},
    {.variable = "AVIONICS_MASTER",
     .property = "/controls/switches/master-avionics",
     .flightgear_unit = "bool",
     .conversion = kSwitch,
     .low = 0,
     .high = 1,
     .direction = kBoth},
    {.variable = "MAIN_BUS_VOLTAGE",
     .property = "/systems/electrical/volts",
     .flightgear_unit = "volts",
     .conversion = kScale,
     .low = -1,
     .high = 100,
     .direction = kIn},
    {.variable = "AVIONICS_BUS_VOLTAGE",
     .property = "/systems/electrical/outputs/nav[0]",
     .flightgear_unit = "volts",
     .conversion = kScale,
     .low = -1,
     .high = 100,
     .direction = kIn},
    {.variable = "BATTERY_BUS_VOLTAGE",
     .note = "the C172P publishes its bus voltage only; the host's model gives "
             "it from FlightGear's battery switch"},
    {.variable = "GENERATOR_VOLTAGE",
     .note = "the C172P publishes its bus voltage only; the host's model gives "
             "it from FlightGear's RPM"},
    {.variable = "ADF_IDENT",
     .property = "/instrumentation/adf/ident-audible",
     .flightgear_unit = "bool",
     .conversion = kSwitch,
     .low = 0,
     .high = 1,
     .direction = kBoth},
    {.variable = "FUEL_PUMP",
     .note = "the C172P's engine feeds by gravity; it has no fuel pump "
             "switch"},
    {.variable = "FUEL_VALVE",
     .property = "/consumables/fuel/tank[0]/selected",
     .second_property = "/consumables/fuel/tank[1]/selected",
     .flightgear_unit = "bool, bool",
     .conversion = kFuelSelector,
     .low = 0,
     .high = 1,
     .direction = kBoth},
};
// Adding or removing a row without changing kLinkRowCount in the header stops the build here.
static_assert(std::size(kRows) == kLinkRowCount);

// Checked at compile time: a host-only row must have the kOwn direction and an empty property, and
// any other row must have both a property and low below high. Rows given only a note pass only
// because LinkRow's defaults meet the host-only rule. Exactly the kToFrom and kFuelSelector rows
// carry a second property. No scale may be zero, because link_changes divides by it.
constexpr bool rows_consistent() {
  for (const LinkRow& row : kRows) {
    const bool own = row.conversion == kHostOnly;
    if (own != (row.direction == kOwn)) return false;
    if (own != (row.property[0] == '\0')) return false;
    const bool two =
        row.conversion == kToFrom || row.conversion == kFuelSelector;
    if (two != (row.second_property != nullptr)) return false;
    if (!own && !(row.low < row.high)) return false;
    if (row.scale == 0.0) return false;
  }
  return true;
}
static_assert(rows_consistent());

// Host-only rows give no field, two-property rows give two, and the rest give one. VOR1_TO_FROM
// and FUEL_VALVE each add two. The total must equal kLinkFieldCount, which sizes every field array
// here.
constexpr size_t count_fields() {
  size_t count = 0;
  for (const LinkRow& row : kRows)
    count += row.conversion == kHostOnly      ? 0
             : row.second_property != nullptr ? 2
                                              : 1;
  return count;
}
static_assert(count_fields() == kLinkFieldCount);

// Fields follow the rows' order, with a second property placed straight after its first. Rows
// sharing one property, such as the two ADF rows, the two magneto rows and the two flap rows, each
// get their own field, so FlightGear sends that property once per row.
constexpr auto kFields = [] {
  std::array<PacketField, kLinkFieldCount> fields{};
  size_t at = 0;
  for (size_t r = 0; r < kLinkRowCount; ++r) {
    if (kRows[r].conversion == kHostOnly) continue;
    fields[at++] = {.property = kRows[r].property, .row = r};
    if (kRows[r].second_property != nullptr)
      fields[at++] = {.property = kRows[r].second_property, .row = r};
  }
  return fields;
}();

// The first field of each row; kLinkFieldCount for the host's own.
constexpr auto kFirstField = [] {
  // Every entry starts at kLinkFieldCount, so host-only rows, which own no field, keep that value.
  std::array<size_t, kLinkRowCount> first{};
  for (size_t& f : first) f = kLinkFieldCount;
  // Walks the fields from last to first so that a two-field row ends up with its lower index: for
  // fields 13 and 14 of one row, 14 is written first and then overwritten by 13.
  for (size_t f = kLinkFieldCount; f-- > 0;) first[kFields[f].row] = f;
  return first;
}();

// Puts each decimal digit into its own nibble, the lowest digit first: 7000 becomes 0x7000. Zero
// or a negative number gives 0, because the loop never runs.
int32_t to_bcd(int32_t number) {
  int32_t result = 0;
  for (int shift = 0; number > 0; number /= 10, shift += 4)
    result |= (number % 10) << shift;
  return result;
}

// Decimal digits of a BCD word; -1 when a nibble is above 9.
int64_t from_bcd(uint32_t word) {
  // 0x1234 gives 1234, and 0 gives 0; a word such as 0x1A gives -1 on reaching the A nibble.
  int64_t result = 0;
  int64_t place = 1;
  for (; word != 0; word >>= 4, place *= 10) {
    const uint32_t digit = word & 0xF;
    if (digit > 9) return -1;
    result += digit * place;
  }
  return result;
}

// A radio channel in kHz from MHz; -1 when it is not one the host's radios
// tune (25 kHz steps for COM1, 50 kHz for the NAVs).
int32_t channel_khz(double mhz, bool com) {
  // Rounds to whole kHz, then accepts only multiples of the radio's step. 121.5 gives 121500, a
  // multiple of 25, so COM1 accepts it; 121.51 gives 121510, which leaves 10, so it gives -1.
  // 108.05 on a NAV gives 108050, a multiple of 50.
  const double khz = std::round(mhz * 1000.0);
  const int32_t step = com ? 25 : 50;
  const int32_t whole = int32_t(khz);
  if (std::fabs(mhz * 1000.0 - khz) > 0.5 || whole % step != 0) return -1;
  return whole;
}

// The BCD word keeps two decimals, cutting the 5 kHz of a .x25 or .x75.
int32_t radio_word(int32_t khz) { return to_bcd(khz / 10 - 10000); }

// The inverse, restoring the cut 5 kHz.
double radio_mhz(int32_t word) {
  // Invalid BCD gives 0. Worked through: 121.525 MHz was stored as 12152 - 10000 = 2152, or
  // 0x2152. Reading it back gives 100000 + 21520 = 121520 kHz, and the final digit 2 adds 5,
  // giving 121.525.
  const int64_t digits = from_bcd(uint32_t(word));
  if (digits < 0) return 0;
  int64_t khz = 100000 + digits * 10;
  if (digits % 10 == 2 || digits % 10 == 7) khz += 5;
  return double(khz) / 1000.0;
}

// Reads a row's first field, or its second when `which` is 1, through kFirstField. Callers must
// skip host-only rows, whose kFirstField entry lies past the end of the array.
double field(std::span<const double, kLinkFieldCount> fields, size_t row,
             size_t which = 0) {
  return fields[kFirstField[row] + which];
}

// Writes the shortest form that reads back to the same double, for example 1013.25 as "1013.25",
// and falls back to "0" when to_chars fails.
std::string format_number(double value) {
  char text[32];
  const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
  return ec == std::errc() ? std::string(text, end) : "0";
}

// Each row's token, looked up by name once: a packet writes every row.
const std::array<int32_t, kLinkRowCount>& row_tokens() {
  // Built on the first call and kept. A row whose variable the aircraft table does not know gets
  // -1, and apply_link_values and link_controls skip that row.
  static const std::array<int32_t, kLinkRowCount> tokens = [] {
    std::array<int32_t, kLinkRowCount> found{};
    for (size_t r = 0; r < kLinkRowCount; ++r) {
      const AircraftVariable* var = find_aircraft_variable(kRows[r].variable);
      found[r] = var == nullptr ? -1 : var->token;
    }
    return found;
  }();
  return tokens;
}

// Compares the row's name by content; decode uses it to give COM1 its 25 kHz step instead of the
// NAVs' 50.
bool is_row(size_t row, const char* name) {
  return std::string_view(kRows[row].variable) == name;
}

}  // namespace

// Both spans view the compile-time tables, so they stay valid for the whole program.
std::span<const LinkRow> link_rows() { return kRows; }
std::span<const PacketField> link_fields() { return kFields; }

// One chunk per entry of kFields, in the same order, so the tab-separated line FlightGear writes
// lines up field by field with decode_link_packet's parsing.
std::string flightgear_protocol_xml() {
  std::string xml =
      "<?xml version=\"1.0\"?>\n"
      "<!-- Written by corvelain_host flightgear-protocol from the host's "
      "link table.\n"
      "     FlightGear started with the option\n"
      "     generic=socket,out,HZ,127.0.0.1,PORT,udp,corvelain\n"
      "     sends these fields, one packet a line, to corvelain_host serve\n"
      "     with the option flightgear PORT. Written again, not edited, "
      "when the table changes. -->\n"
      "<PropertyList>\n"
      " <generic>\n"
      "  <output>\n"
      "   <binary_mode>false</binary_mode>\n"
      "   <line_separator>newline</line_separator>\n"
      "   <var_separator>tab</var_separator>\n";
  for (const PacketField& f : kFields) {
    const LinkRow& row = kRows[f.row];
    xml += "   <chunk>\n    <name>";
    xml += row.variable;
    // Compares pointers, which works because kFields copies the same pointers from kRows. It marks
    // the second field of a two-property row by name, while a row without a second property never
    // matches.
    if (f.property == row.second_property) xml += " (second)";
    xml += "</name>\n    <type>float</type>\n    <format>%.6f</format>\n";
    xml += "    <node>";
    xml += f.property;
    xml += "</node>\n   </chunk>\n";
  }
  xml += "  </output>\n </generic>\n</PropertyList>\n";
  return xml;
}

// Runs two passes. The first checks the length, strips the line ending, and parses and
// range-checks every field in FlightGear's units. The second converts each row into values.host.
// Because values is written only in the second pass, length, parse, range and count faults leave
// it as it was. On any fault, `detail` holds the reason.
PacketFault decode_link_packet(std::string_view bytes, LinkValues& values,
                               std::string& detail) {
  detail.clear();
  // Checked before any parsing, so an oversized datagram costs no more than this comparison.
  if (bytes.size() > kLinkPacketMaxBytes) {
    detail = std::to_string(bytes.size()) + " bytes, more than the " +
             std::to_string(kLinkPacketMaxBytes) + " the protocol sends";
    return PacketFault::kTooLong;
  }
  // Removes '\n' before '\r', so both "\r\n" and "\n" endings are accepted.
  if (bytes.ends_with('\n')) bytes.remove_suffix(1);
  if (bytes.ends_with('\r')) bytes.remove_suffix(1);
  std::array<double, kLinkFieldCount> fields{};
  size_t count = 0;
  size_t start = 0;
  // Even an empty packet passes through once, as a single empty field, and is refused at field 1
  // as not a number.
  while (true) {
    const size_t tab = bytes.find('\t', start);
    const std::string_view text = bytes.substr(
        start,
        tab == std::string_view::npos ? std::string_view::npos : tab - start);
    // Fields past kLinkFieldCount are not parsed but still counted, so the count fault can report
    // how many arrived.
    if (count < kLinkFieldCount) {
      const char* property = kFields[count].property;
      const auto name = [&] {
        return "field " + std::to_string(count + 1) + " (" + property + "): ";
      };
      double value = 0;
      const char* first = text.data();
      const char* last = text.data() + text.size();
      // FlightGear writes no sign on positive numbers; a leading '+' or
      // blank, or anything after the number, is not its writing.
      const auto [end, ec] = std::from_chars(first, last, value);
      // from_chars takes neither a leading '+' nor a blank, and `end != last` catches trailing
      // text such as "1.5x". The detail quotes at most kLinkFieldMaxBytes of the field.
      if (text.empty() || text.size() > kLinkFieldMaxBytes ||
          ec == std::errc::invalid_argument || end != last) {
        detail = name() + "'" +
                 std::string(text.substr(0, kLinkFieldMaxBytes)) +
                 "' is not a number";
        return PacketFault::kNotANumber;
      }
      // "1e999" overflows into result_out_of_range. from_chars also parses "nan" and "inf" without
      // error, so isfinite catches those here.
      if (ec == std::errc::result_out_of_range || !std::isfinite(value)) {
        detail = name() + "'" + std::string(text) + "' is not a finite number";
        return PacketFault::kNotFinite;
      }
      const LinkRow& row = kRows[kFields[count].row];
      // Checked in FlightGear's units before conversion: an airspeed of 1200 lies outside
      // -100..1000 knots and drops the whole packet.
      if (value < row.low || value > row.high) {
        detail = name() + std::string(text) + " is outside " +
                 format_number(row.low) + ".." + format_number(row.high) + " " +
                 row.flightgear_unit;
        return PacketFault::kOutOfRange;
      }
      fields[count] = value;
    }
    ++count;
    if (tab == std::string_view::npos) break;
    start = tab + 1;
  }
  // Too few fields, for example 3, end the loop early and fail here with "3 fields where the
  // protocol sends ...".
  if (count != kLinkFieldCount) {
    detail = std::to_string(count) + " fields where the protocol sends " +
             std::to_string(kLinkFieldCount);
    return PacketFault::kFieldCount;
  }

  for (size_t r = 0; r < kLinkRowCount; ++r) {
    const LinkRow& row = kRows[r];
    double& host = values.host[r];
    // Host-only rows must not call field(), whose kFirstField entry would index past the array.
    const double v = row.conversion == kHostOnly ? 0.0 : field(fields, r);
    switch (row.conversion) {
      case kHostOnly:
        host = 0;
        break;
      // Multiplies, then adds the offset. A vertical speed of 10 ft/s becomes 780.288, a pitch of
      // 5° becomes -5, and a CHT of 200 °F becomes 659.67.
      case kScale:
        host = v * row.scale + row.offset;
        break;
      // Anything above 0.5 counts as on, so both 1 and 0.9 give 1.
      case kSwitch:
        host = v > 0.5 ? 1 : 0;
        break;
      // 121.525 MHz becomes the word 0x2152, and NAV 108.05 becomes 805, or 0x805. Off-step
      // frequencies fail the packet, but rows converted before this one have already been written.
      case kRadioMhz: {
        const int32_t khz = channel_khz(v, is_row(r, "COM1_FREQUENCY"));
        if (khz < 0) {
          detail = std::string(row.property) + ": " + format_number(v) +
                   " MHz is no channel the panel's radios tune";
          return PacketFault::kOutOfRange;
        }
        host = radio_word(khz);
        break;
      }
      // Both rows read their own field of the same kHz property. For 1234.5 kHz, tenths is 12345:
      // the kHz row keeps 1234 % 1000 = 234 as 0x234, and the extended row holds 256 for the
      // thousand plus the tenth, 5, giving 261.
      case kAdfKhz:
      case kAdfExtended: {
        const int32_t tenths = int32_t(std::lround(v * 10.0));
        host = row.conversion == kAdfKhz
                   ? to_bcd(tenths / 10 % 1000)
                   : (tenths >= 10000 ? 256 : 0) + tenths % 10;
        break;
      }
      // The value must be a whole number, within 1e-6, whose four decimal digits are each at most
      // 7. 7000 becomes 0x7000, while 1238 and 7000.5 are refused.
      case kTransponder: {
        const int32_t code = int32_t(std::lround(v));
        int32_t digits = code;
        bool octal = std::fabs(v - code) < 1e-6;
        for (int i = 0; i < 4; ++i, digits /= 10)
          if (digits % 10 > 7) octal = false;
        if (!octal) {
          detail = std::string(row.property) + ": " + format_number(v) +
                   " is no transponder code";
          return PacketFault::kOutOfRange;
        }
        host = to_bcd(code);
        break;
      }
      // From 0 off, 1 right, 2 left and 3 both: the left magneto is on for 2 and 3, and the right
      // for 1 and 3.
      case kMagnetoLeft:
      case kMagnetoRight: {
        const int32_t position = int32_t(std::lround(v));
        host = row.conversion == kMagnetoLeft ? position >= 2 : position % 2;
        break;
      }
      // When both flags are up, "to" wins and gives 1; only "from" gives 2; neither gives 0.
      case kToFrom: {
        const bool to = v > 0.5, from = field(fields, r, 1) > 0.5;
        host = to ? 1 : from ? 2 : 0;
        break;
      }
      // Either tank selected gives 1; the host sees only one valve.
      case kFuelSelector:
        host = v > 0.5 || field(fields, r, 1) > 0.5 ? 1 : 0;
        break;
    }
  }
  return PacketFault::kNone;
}

// Writes every linked row, both the kIn rows and the both-way ones, whose variable has a token.
// Host-only rows are left to the host's own model.
void apply_link_values(const LinkValues& values, Aircraft& aircraft) {
  for (size_t r = 0; r < kLinkRowCount; ++r) {
    if (kRows[r].conversion == kHostOnly || row_tokens()[r] < 0) continue;
    aircraft.set(row_tokens()[r], values.host[r]);
  }
}

// Reads only the both-way rows with a known token; every other entry keeps LinkControls' default.
LinkControls link_controls(const Aircraft& aircraft) {
  LinkControls controls;
  for (size_t r = 0; r < kLinkRowCount; ++r) {
    if (kRows[r].direction != kBoth || row_tokens()[r] < 0) continue;
    controls.host[r] = aircraft.number(row_tokens()[r]);
  }
  return controls;
}

// Builds at most one line per property, skipping any both-way row whose value equals the snapshot
// or is NaN. Rows that share a property build their line from both host variables, so a single
// line carries both halves.
std::vector<LinkSet> link_changes(const LinkControls& seen,
                                  const Aircraft& aircraft) {
  const LinkControls now = link_controls(aircraft);
  // Looks the variable up by name on every call, giving 0 when the aircraft does not know it.
  const auto host = [&](const char* name) {
    const AircraftVariable* var = find_aircraft_variable(name);
    return var == nullptr ? 0.0 : aircraft.number(var->token);
  };
  std::vector<LinkSet> sets;
  for (size_t r = 0; r < kLinkRowCount; ++r) {
    const LinkRow& row = kRows[r];
    if (row.direction != kBoth) continue;
    const double v = now.host[r];
    // NaN never equals itself: a variable set to NaN is not sent.
    if (v == seen.host[r] || std::isnan(v)) continue;
    // When a property already has a line, such as the magnetos after the left one changed, the
    // second row adds nothing, since that line already holds both halves.
    if (std::any_of(sets.begin(), sets.end(), [&](const LinkSet& s) {
          return s.property == row.property;
        }))
      continue;
    std::string text;
    switch (row.conversion) {
      // The inverse of decode's kScale: a throttle at 8192 host units is sent as (8192 - 0) /
      // 16384 = 0.5. Infinite values are not sent.
      case kScale:
        if (!std::isfinite(v)) continue;
        text = format_number((v - row.offset) / row.scale);
        break;
      case kSwitch:
        text = v > 0 ? "1" : "0";
        break;
      // 0x2152 goes back through radio_mhz to 121.525 and is sent as "121.525".
      case kRadioMhz: {
        char mhz[16];
        std::snprintf(mhz, sizeof mhz, "%.3f", radio_mhz(int32_t(v)));
        text = mhz;
        break;
      }
      // Rebuilt from both ADF variables, whichever one changed: digits 234 and extended 261 give
      // 1000 + 234 + 0.5 = 1234.5. Invalid BCD sends nothing.
      case kAdfKhz:
      case kAdfExtended: {
        const int64_t digits =
            from_bcd(uint32_t(int32_t(host("ADF_FREQUENCY"))));
        const int32_t extended = int32_t(host("ADF_FREQUENCY_EXTENDED"));
        if (digits < 0) continue;
        const double khz = double(extended >= 256 ? 1000 : 0) + double(digits) +
                           (extended % 256) / 10.0;
        text = format_number(khz);
        break;
      }
      // 0x7000 is sent as "7000"; a word with a nibble above 9 is not sent.
      case kTransponder: {
        const int64_t code = from_bcd(uint32_t(int32_t(v)));
        if (code < 0) continue;
        text = std::to_string(code);
        break;
      }
      // Both switches on give 2 + 1 = "3"; only the right one gives "1".
      case kMagnetoLeft:
      case kMagnetoRight:
        text = std::to_string((host("MAGNETO_LEFT") > 0 ? 2 : 0) +
                              (host("MAGNETO_RIGHT") > 0 ? 1 : 0));
        break;
      // Both tanks get the same value, and `continue` skips the single push below, which would
      // otherwise add a third line.
      case kFuelSelector:
        text = v > 0 ? "1" : "0";
        sets.push_back({row.property, text});
        sets.push_back({row.second_property, std::move(text)});
        continue;
      // Only both-way rows reach the switch, and neither conversion appears on one in the table;
      // neither would produce a line.
      case kHostOnly:
      case kToFrom:
        continue;
    }
    sets.push_back({row.property, std::move(text)});
  }
  return sets;
}
