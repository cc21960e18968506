/*
 * Splits a scenario line into words, then reads single words as numbers, gauge references and
 * aircraft variables, and writes values back as transcript text. split_words runs first. Each
 * parser then takes one word whole and yields nothing when any character is left over, so a word
 * like "12px" is never half-read.
 */
#include "host/script/words.h"

#include <cctype>
#include <charconv>
#include <cstdint>

#include "host/core/number_text.h"
#include "host/files/text.h"

namespace scenario {

std::vector<std::string> split_words(std::string_view line, bool& ok) {
  std::vector<std::string> words;
  ok = true;
  size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t') {
      ++i;
      continue;
    }
    std::string word;
    if (line[i] == '"') {
      ++i;
      bool closed = false;
      while (i < line.size()) {
        char c = line[i++];
        if (c == '"') {
          closed = true;
          break;
        }
        // A backslash takes the next character literally, so \" keeps a quote inside the word. A
        // backslash that ends the line is kept as itself, and the quote stays open.
        if (c == '\\' && i < line.size()) c = line[i++];
        word += c;
      }
      // An open quote still yields the word gathered so far; the caller learns of the fault only
      // through `ok`.
      if (!closed) ok = false;
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t')
        word += line[i++];
    }
    words.push_back(std::move(word));
  }
  return words;
}

std::optional<double> parse_number(std::string_view text) {
  // from_chars for double takes no 0x prefix, so hex goes through the integer reader. "0x" alone
  // has size 2 and falls to from_chars, which stops after "0" and is refused.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    const auto whole = parse_decimal_or_hex(text);
    if (!whole) return std::nullopt;
    return double(*whole);
  }
  double value = 0;
  const auto result =
      std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole word must be the number: "1.5s" parses 1.5 but leaves "s", so it is refused.
  if (result.ec != std::errc() || result.ptr != text.data() + text.size())
    return std::nullopt;
  return value;
}

std::optional<GaugeRef> parse_gauge(std::string_view text) {
  GaugeRef ref;
  const size_t hash = text.find('#');
  ref.name = std::string(text.substr(0, hash));
  if (hash != text.npos) {
    const auto ordinal = parse_decimal_or_hex_int32(text.substr(hash + 1));
    // "Name#0", "Name#" and "Name#x" are refused; without '#' the ordinal stays 1.
    if (!ordinal || *ordinal < 1) return std::nullopt;
    ref.ordinal = *ordinal;
  }
  if (ref.name.empty()) return std::nullopt;
  return ref;
}

const AircraftVariable* parse_variable(std::string_view text) {
  // A word that reads as a whole number is looked up only as a token; the name lookup runs just
  // when it does not.
  if (const auto token = parse_decimal_or_hex_int32(text))
    return find_aircraft_variable(*token);
  return find_aircraft_variable(text);
}

std::string hex_text(uint32_t value) {
  char buffer[16];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, 16);
  std::string digits(buffer, end.ptr);
  for (char& c : digits) c = char(std::toupper(static_cast<unsigned char>(c)));
  return "0x" + digits;
}

std::string variable_text(Aircraft& aircraft, const AircraftVariable& var) {
  // BCD variables show their digits in hex: an integer of 4660 shows as 0x1234.
  if (var.bcd) return hex_text(uint32_t(aircraft.integer(var.token)));
  return fixed_text(aircraft.number(var.token));
}

}  // namespace scenario
