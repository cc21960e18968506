// The words of a script line and the numbers, gauges and variables they
// name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/aircraft/aircraft.h"

namespace scenario {

// The words of a line: split at blanks and tabs, a quoted word taken whole
// with backslash escapes; `ok` false when a quote is left open.
std::vector<std::string> split_words(std::string_view line, bool& ok);
// A number, or a 0x hexadecimal whole number, all of `text`. Whole numbers
// are read with parse_decimal_or_hex (host/files/text.h).
std::optional<double> parse_number(std::string_view text);

struct GaugeRef {
  std::string name;
  int ordinal = 1;
};

// "Name" or "Name#N", N from 1.
std::optional<GaugeRef> parse_gauge(std::string_view text);
// A variable by token number or by name; null when there is none.
const AircraftVariable* parse_variable(std::string_view text);
// "0x" and upper-case hexadecimal digits.
std::string hex_text(uint32_t value);
// The variable's value as the transcript shows it.
std::string variable_text(Aircraft& aircraft, const AircraftVariable& var);

}  // namespace scenario
