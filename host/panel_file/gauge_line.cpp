/*
 * Splits a gauge line's value into byte spans over the caller's line, so that the panel reader can
 * copy text out and the document editor can rewrite single fields in place. trimmed and text_of
 * work on offsets rather than copies. gauge_key_number checks the key, and read_gauge_value walks
 * the value from left to right, one comma at a time.
 */
#include "host/panel_file/gauge_line.h"

#include <algorithm>
#include <charconv>

#include "host/files/text.h"

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' ||
         c == '\f';
}

TextSpan trimmed(std::string_view line, size_t begin, size_t end) {
  while (begin < end && is_blank(line[begin])) ++begin;
  while (end > begin && is_blank(line[end - 1])) --end;
  return {begin, end};
}

std::string_view text_of(std::string_view line, TextSpan span) {
  return line.substr(span.begin, span.end - span.begin);
}

std::optional<int> gauge_key_number(std::string_view key) {
  constexpr std::string_view prefix = "gauge";
  // A bare "gauge" key or one with more than six digits is refused; the six-digit limit keeps the
  // number at most 999999, so it fits in int.
  if (key.size() <= prefix.size() ||
      key.size() > prefix.size() + kMostGaugeKeyDigits ||
      !equal_ignoring_case(key.substr(0, prefix.size()), prefix))
    return std::nullopt;
  const std::string_view digits = key.substr(prefix.size());
  if (!std::all_of(digits.begin(), digits.end(),
                   [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  int number = 0;
  // The digits were all checked and at most six, so this conversion cannot fail and its result is
  // not checked.
  std::from_chars(digits.data(), digits.data() + digits.size(), number);
  return number;
}

GaugeValue read_gauge_value(std::string_view line, TextSpan value) {
  GaugeValue read;
  // Sets the problem and returns the spans read so far, so a caller that accepts kNoY still gets
  // the name, x and parameter.
  const auto fail = [&](GaugeValueProblem problem, TextSpan field = {}) {
    read.problem = problem;
    read.bad_field = field;
    return read;
  };
  const size_t comma = line.find(',', value.begin);
  const bool has_comma = comma != std::string_view::npos && comma < value.end;
  read.name = trimmed(line, value.begin, has_comma ? comma : value.end);
  const std::string_view name = text_of(line, read.name);
  const size_t bang = name.find('!');
  if (bang == std::string_view::npos) return fail(GaugeValueProblem::kNoName);
  read.module = trimmed(line, read.name.begin, read.name.begin + bang);
  read.gauge = trimmed(line, read.name.begin + bang + 1, read.name.end);
  if (read.module.empty() || read.gauge.empty() || !has_comma)
    return fail(GaugeValueProblem::kNoName);
  read.spaced = comma + 1 < value.end && line[comma + 1] == ' ';

  size_t rest = comma + 1;
  bool more = true;
  bool positive = true;
  // x and y must parse, while w and h may be empty. Example: "A!B, 1, 2, , 7, text" gives x=1,
  // y=2, an empty w, h=7 and the parameter "text".
  for (int slot = 0; slot < 4 && more; ++slot) {
    size_t next = line.find(',', rest);
    if (next == std::string_view::npos || next > value.end) next = value.end;
    const TextSpan field = trimmed(line, rest, next);
    const auto number = parse_signed_decimal_int32(text_of(line, field));
    if (slot < 2 && !number)
      return fail(
          slot == 0 ? GaugeValueProblem::kBadX : GaugeValueProblem::kBadY,
          field);
    // rest still points at this field, so a text field such as "big" in "A!B,1,2,big" becomes the
    // start of the parameter, with count 2.
    if (!number && !field.empty()) break;
    if (number && slot >= 2 && *number <= 0) positive = false;
    read.numbers[slot] = field;
    read.values[slot] = number;
    read.count = slot + 1;
    more = next != value.end;
    rest = more ? next + 1 : value.end;
  }
  read.parameter =
      more ? trimmed(line, rest, value.end) : TextSpan{value.end, value.end};
  // Only reached when the value ends right after x, since an empty or bad y already failed as
  // kBadY.
  if (read.count < 2) return fail(GaugeValueProblem::kNoY);
  if (!positive) return fail(GaugeValueProblem::kNotPositive);
  return read;
}
