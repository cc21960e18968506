// Text as the host's files and commands compare it: names of gauges,
// windows, variables, options and HTTP headers are matched without regard
// to ASCII case.
#pragma once

#include <algorithm>
#include <string_view>

inline char lower_ascii_letter(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline bool equal_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return lower_ascii_letter(x) == lower_ascii_letter(y);
         });
}
