// The aircraft's variables, one row a token: name, unit and the value of a
// cold aircraft, and the row of any token found at once.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "host/aircraft/aircraft.h"

namespace aircraft_table {

// A cold aircraft parked at sea level in standard air: battery, engine and
// radios off, mixture at idle cut-off, tanks half full.
inline constexpr double kStandardCelsius = 15.0;
// Water freezes at this many degrees Rankine.
inline constexpr double kRankineZero = 491.67;
// 15 × 1.8 + 491.67 = 518.67 degrees Rankine, the cold engine temperature.
inline constexpr double kStandardRankine =
    kStandardCelsius * 1.8 + kRankineZero;
// Pressures are in pounds per square foot: 20.8791 make a kilopascal.
inline constexpr double kPsfPerKpa = 20.8791;
// 101.325 kPa × 20.8791 ≈ 2115.58 psf, the manifold pressure of a stopped engine at sea level.
inline constexpr double kSeaLevelPsf = 101.325 * kPsfPerKpa;
// 2^23, the level of a full tank; the rows below start at half of it.
inline constexpr double kFullTank = 8388608.0;
// A lever fully forward reads 16384, the top of the 0..16384 range.
inline constexpr double kLeverFull = 16384.0;

// Rows are designated-initialised, so any field left out takes the struct default: a value of 0
// and not BCD. The BCD defaults are BCD words; for example, 0x7000 is transponder code 7000.
inline constexpr AircraftVariable kVariables[] = {
    {.token = 10, .name = "PANEL_LIGHTS", .unit = "0/1"},
    {.token = 13, .name = "PITOT_HEAT", .unit = "0/1"},
    {.token = 14, .name = "LANDING_LIGHTS", .unit = "0/1"},
    {.token = 16,
     .name = "ADF_FREQUENCY",
     .unit = "BCD 0xHTU: hundreds, tens, units of kHz",
     .default_value = 0x350,
     .bcd = true},
    {.token = 18,
     .name = "ADF_FREQUENCY_EXTENDED",
     .unit = "256 x thousands of kHz + tenths of kHz",
     .default_value = 0,
     .bcd = true},
    {.token = 22, .name = "ADF_CARD", .unit = "degrees"},
    {.token = 23,
     .name = "COM1_FREQUENCY",
     .unit = "BCD 0xABCD = 1AB.CD MHz",
     .default_value = 0x2280,
     .bcd = true},
    {.token = 24,
     .name = "NAV1_FREQUENCY",
     .unit = "BCD 0xABCD = 1AB.CD MHz",
     .default_value = 0x1050,
     .bcd = true},
    {.token = 27,
     .name = "NAV2_FREQUENCY",
     .unit = "BCD 0xABCD = 1AB.CD MHz",
     .default_value = 0x1390,
     .bcd = true},
    {.token = 38,
     .name = "TRANSPONDER_CODE",
     .unit = "BCD, four octal digits",
     .default_value = 0x7000,
     .bcd = true},
    {.token = 39, .name = "ADF_RELATIVE_BEARING", .unit = "degrees"},
    {.token = 40, .name = "VOR1_COURSE_DEVIATION", .unit = "-127..127"},
    {.token = 41, .name = "VOR1_GLIDE_SLOPE_DEVIATION", .unit = "-119..119"},
    {.token = 43, .name = "VOR1_TO_FROM", .unit = "0 no signal, 1 to, 2 from"},
    {.token = 44, .name = "VOR1_GLIDE_SLOPE_FLAG", .unit = "0/1"},
    {.token = 45, .name = "VOR1_COURSE", .unit = "degrees"},
    {.token = 60,
     .name = "COLD_AND_DARK",
     .unit = "above 0: the panel starts shut down",
     .default_value = 1},
    {.token = 61, .name = "AIRSPEED", .unit = "knots"},
    {.token = 65, .name = "VERTICAL_SPEED", .unit = "metres/second x 256"},
    {.token = 69, .name = "TURN_BALL", .unit = "-127..127"},
    {.token = 70,
     .name = "TURN_RATE",
     .unit = "x 256; the standard-rate marks at +-4.5 x 256"},
    {.token = 74, .name = "ALTITUDE", .unit = "feet"},
    {.token = 75,
     .name = "KOHLSMAN_SETTING",
     .unit = "millibars",
     .default_value = 1013.25},
    {.token = 78, .name = "PITCH", .unit = "degrees, positive nose down"},
    {.token = 80, .name = "BANK", .unit = "degrees, positive left wing down"},
    {.token = 83, .name = "MAGNETIC_HEADING", .unit = "degrees"},
    {.token = 84, .name = "GYRO_HEADING", .unit = "degrees"},
    {.token = 85, .name = "GYRO_DRIFT_SETTING", .unit = "65536 per turn"},
    {.token = 128, .name = "THROTTLE_LEVER", .unit = "0..16384"},
    {.token = 129,
     .name = "PROPELLER_LEVER",
     .unit = "0..16384",
     .default_value = kLeverFull},
    {.token = 130, .name = "MIXTURE_LEVER", .unit = "0..16384 (0 cut-off)"},
    {.token = 282, .name = "GYRO_HEADING_FLAG", .unit = "0/1"},
    {.token = 288, .name = "ATTITUDE_CAGED", .unit = "0/1"},
    {.token = 291,
     .name = "FUEL_LEFT_LEVEL",
     .unit = "fraction x 8388608",
     .default_value = kFullTank / 2},
    {.token = 292,
     .name = "FUEL_LEFT_CAPACITY",
     .unit = "US gallons",
     .default_value = 29.0},
    {.token = 297,
     .name = "FUEL_RIGHT_LEVEL",
     .unit = "fraction x 8388608",
     .default_value = kFullTank / 2},
    {.token = 298,
     .name = "FUEL_RIGHT_CAPACITY",
     .unit = "US gallons",
     .default_value = 29.0},
    {.token = 328, .name = "FLAPS_PERCENT", .unit = "percent"},
    {.token = 329,
     .name = "FLAPS_POSITION",
     .unit = "0..16384 (16384 = 50 degrees)"},
    {.token = 341,
     .name = "OUTSIDE_AIR_TEMPERATURE",
     .unit = "celsius",
     .default_value = kStandardCelsius},
    {.token = 362, .name = "COWL_FLAPS", .unit = "percent"},
    {.token = 364, .name = "BATTERY_MASTER", .unit = "0/1"},
    {.token = 368, .name = "BEACON_LIGHTS", .unit = "0/1"},
    {.token = 390, .name = "ENGINE_RPM", .unit = "rpm"},
    {.token = 391,
     .name = "MANIFOLD_PRESSURE",
     .unit = "psf",
     .default_value = kSeaLevelPsf},
    {.token = 399, .name = "MAGNETO_LEFT", .unit = "0/1"},
    {.token = 400, .name = "MAGNETO_RIGHT", .unit = "0/1"},
    {.token = 401, .name = "STARTER", .unit = "0/1"},
    {.token = 415,
     .name = "CYLINDER_HEAD_TEMPERATURE",
     .unit = "rankine",
     .default_value = kStandardRankine},
    {.token = 416,
     .name = "OIL_TEMPERATURE",
     .unit = "rankine",
     .default_value = kStandardRankine},
    {.token = 418, .name = "OIL_PRESSURE", .unit = "psf"},
    {.token = 425, .name = "FUEL_PRESSURE", .unit = "psf"},
    {.token = 557,
     .name = "CLOCK_TIME",
     .unit = "seconds of the day",
     .default_value = 43200},
    {.token = 560, .name = "STROBE_LIGHTS", .unit = "0/1"},
    {.token = 565, .name = "GENERATOR_SWITCH", .unit = "0/1"},
    {.token = 604, .name = "SIMULATION_TIME", .unit = "seconds"},
    {.token = 612, .name = "ATTITUDE_BARS", .unit = "-100..100"},
    {.token = 619, .name = "NAVIGATION_LIGHTS", .unit = "0/1"},
    {.token = 740, .name = "AVIONICS_MASTER", .unit = "0/1"},
    {.token = 753, .name = "MAIN_BUS_VOLTAGE", .unit = "volts"},
    {.token = 755, .name = "AVIONICS_BUS_VOLTAGE", .unit = "volts"},
    {.token = 759, .name = "BATTERY_BUS_VOLTAGE", .unit = "volts"},
    {.token = 761, .name = "GENERATOR_VOLTAGE", .unit = "volts"},
    {.token = 880, .name = "ADF_IDENT", .unit = "0/1"},
    {.token = 891, .name = "FUEL_PUMP", .unit = "0/1"},
    {.token = 895, .name = "FUEL_VALVE", .unit = "0/1"},
};
// Adding or removing a row means changing this count, or the assertion below fails.
inline constexpr std::size_t kVariableCount = 66;
static_assert(std::size(kVariables) == kVariableCount);

// Strictly ascending tokens rule out duplicates, which would otherwise overwrite each other in
// kRowOfToken. They also make the last row hold the largest token, which sizes that table.
constexpr bool tokens_ascending() {
  for (std::size_t i = 1; i < kVariableCount; ++i)
    if (kVariables[i - 1].token >= kVariables[i].token) return false;
  return true;
}
// Checked at compile time, so an out-of-order row stops the build.
static_assert(tokens_ascending());

// The row of every token up to the largest, -1 where there is none: every
// bound variable of every element is looked up every frame.
inline constexpr auto kRowOfToken = [] {
  // Sized by the largest token, 895, which gives 896 entries of int16_t.
  std::array<int16_t, kVariables[kVariableCount - 1].token + 1> rows{};
  // Value-initialisation would give 0, which is a real row, so every entry is set to -1 first.
  for (int16_t& row : rows) row = -1;
  for (std::size_t i = 0; i < kVariableCount; ++i)
    rows[static_cast<std::size_t>(kVariables[i].token)] =
        static_cast<int16_t>(i);
  // For example, token 16 maps to row 3, and token 11 maps to -1.
  return rows;
}();

// Returns the row in kVariables, or -1 for a negative token, a token above the largest, or a gap
// in the table, such as 11 or 896.
inline std::ptrdiff_t index_of(int32_t token) {
  if (token < 0 || token >= static_cast<int32_t>(kRowOfToken.size())) return -1;
  return kRowOfToken[static_cast<std::size_t>(token)];
}

}  // namespace aircraft_table
