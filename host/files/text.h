// Text as the host's files and commands compare it: names of gauges,
// windows, variables, options and HTTP headers are matched without regard
// to ASCII case. And the two ways whole numbers are written: panel files
// take signed decimals only, scripts and the page take hexadecimals too.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

inline char lower_ascii_letter(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline std::string lower_ascii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = lower_ascii_letter(c);
  return lower;
}

inline bool equal_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return lower_ascii_letter(x) == lower_ascii_letter(y);
         });
}

inline bool starts_with_ignoring_case(std::string_view text,
                                      std::string_view prefix) {
  return text.size() >= prefix.size() &&
         equal_ignoring_case(text.substr(0, prefix.size()), prefix);
}

// All of `text` as a decimal whole number with an optional sign, '+' or
// '-'; nothing around it. As a panel file writes its numbers.
std::optional<int64_t> parse_signed_decimal(std::string_view text);
std::optional<int32_t> parse_signed_decimal_int32(std::string_view text);

// All of `text` as a decimal whole number, optionally negative, or as
// hexadecimal after "0x" or "0X"; no '+'. As a script writes its numbers.
std::optional<int64_t> parse_decimal_or_hex(std::string_view text);
std::optional<int32_t> parse_decimal_or_hex_int32(std::string_view text);
