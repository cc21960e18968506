// The grammar of a panel file's gauge line, one reading for the panel
// reader and the editable document:
//   gaugeNN=Module!Gauge, x, y[, w[, h]][, parameter text]
// x and y are whole numbers; w and h may be left empty and must be positive
// when given; the first field after y that is neither a number nor empty
// starts the parameter text, which runs verbatim to the end of the value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

// Byte offsets into a line's text, [begin, end).
struct TextSpan {
  size_t begin = 0;
  size_t end = 0;
  bool empty() const { return begin == end; }
};

// The blanks a panel file's fields are trimmed of.
bool is_blank(char c);
// [begin, end) of `line` without its blanks at either end.
TextSpan trimmed(std::string_view line, size_t begin, size_t end);
std::string_view text_of(std::string_view line, TextSpan span);

// The most digits a gaugeNN key takes.
inline constexpr size_t kMostGaugeKeyDigits = 6;

// NN of a "gaugeNN" key ("gauge" in any case, 1 to 6 digits); nullopt for
// any other key.
std::optional<int> gauge_key_number(std::string_view key);

enum class GaugeValueProblem : uint8_t {
  kNone,
  kNoName,       // no "Module!Gauge," before the numbers
  kBadX,         // `bad_field` holds the field
  kBadY,         // `bad_field` holds the field
  kNoY,          // the value ends after x
  kNotPositive,  // a width or height of 0 or less
};

struct GaugeValue {
  GaugeValueProblem problem = GaugeValueProblem::kNone;
  TextSpan bad_field;
  TextSpan module;  // trimmed, before the '!'
  TextSpan gauge;   // trimmed, after the '!'
  TextSpan name;    // "Module!Gauge", trimmed
  // x, y, w, h; `count` of them written, an empty field an empty span
  // where it stands.
  TextSpan numbers[4];
  std::optional<int32_t> values[4];
  int count = 0;
  TextSpan parameter;  // trimmed; empty at the value's end where there is none
  bool spaced = true;  // the first comma followed by a space
};

// Reads the value of a gauge line, `value` being its span in `line`
// (trimmed); every span in the answer is an offset into `line`. Stops at
// the first problem.
GaugeValue read_gauge_value(std::string_view line, TextSpan value);
