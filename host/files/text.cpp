/*
 * Parses whole numbers from text with std::from_chars, which must consume every character, and
 * narrows the 64-bit result to int32 on request.
 */
#include "host/files/text.h"

#include <charconv>
#include <limits>

namespace {

// Values out of range give no value rather than wrapping, so 2147483648 is refused.
std::optional<int32_t> within_int32(std::optional<int64_t> value) {
  if (!value || *value < std::numeric_limits<int32_t>::min() ||
      *value > std::numeric_limits<int32_t>::max())
    return std::nullopt;
  return static_cast<int32_t>(*value);
}

}  // namespace

std::optional<int64_t> parse_signed_decimal(std::string_view text) {
  // from_chars accepts a leading '-' but not '+', so a '+' is removed here first.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  int64_t value = 0;
  auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value);
  // Overflow beyond int64, trailing characters such as "12 " or nothing after the sign all give no
  // value.
  if (error != std::errc() || end != text.data() + text.size())
    return std::nullopt;
  return value;
}

std::optional<int32_t> parse_signed_decimal_int32(std::string_view text) {
  return within_int32(parse_signed_decimal(text));
}

std::optional<int64_t> parse_decimal_or_hex(std::string_view text) {
  int64_t value = 0;
  int base = 10;
  // Only a prefix with something after it switches to base 16; "0x" alone is read in base 10 and
  // fails at the 'x'.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  const auto result =
      std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (result.ec != std::errc() || result.ptr != text.data() + text.size())
    return std::nullopt;
  return value;
}

std::optional<int32_t> parse_decimal_or_hex_int32(std::string_view text) {
  return within_int32(parse_decimal_or_hex(text));
}
