/*
 * Expands a tooltip template into UTF-8. Literal text is converted from Windows-1252, and each %N
 * or %N!fmt! reference calls the Nth argument's text or number callback and formats the result
 * like a subset of printf. format_tooltip scans for '%' and hands each reference's format to
 * parse_conversion; format_argument then reads the argument, and pad and signed_text lay out the
 * field. A reference that cannot be formatted is copied out as written, so a bad template still
 * shows as text. help_text renders a help identifier in both decimal and hexadecimal.
 */
#include "host/core/tooltip.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "host/core/number_text.h"
#include "host/loader/module_call.h"

namespace {

// Code points of 0x80..0x9F; the five unassigned bytes map to themselves.
constexpr char16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Encodes at most three bytes, which covers every value passed here: single bytes and the table's
// char16_t entries, all below 0x10000; 0xE9 becomes C3 A9.
void append_utf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// One printf-style conversion; a precision of -1 means none was given, which 'f' takes as 6 and
// 's' as no cut.
struct Conversion {
  bool left = false;
  bool zeros = false;
  bool plus = false;
  bool space = false;
  int width = 0;
  int precision = -1;
  char type = 's';
};

// Parses "07.3f" and the like; false for anything else.
bool parse_conversion(std::string_view format, Conversion& conv) {
  size_t i = 0;
  for (; i < format.size() &&
         std::string_view("-0+ #").find(format[i]) != std::string_view::npos;
       ++i) {
    if (format[i] == '-') conv.left = true;
    if (format[i] == '0') conv.zeros = true;
    if (format[i] == '+') conv.plus = true;
    if (format[i] == ' ') conv.space = true;
  }
  // Reads digits from i and advances past them; values above 255 are refused, so a width or
  // precision stays small.
  auto read_number = [&](int& number) {
    const auto start = format.data() + i;
    const auto result =
        std::from_chars(start, format.data() + format.size(), number);
    if (result.ec != std::errc() || number > 255) return false;
    i += static_cast<size_t>(result.ptr - start);
    return true;
  };
  if (i < format.size() && format[i] >= '1' && format[i] <= '9' &&
      !read_number(conv.width))
    return false;
  if (i < format.size() && format[i] == '.') {
    ++i;
    conv.precision = 0;
    if (i < format.size() && format[i] >= '0' && format[i] <= '9' &&
        !read_number(conv.precision))
      return false;
  }
  while (i < format.size() && (format[i] == 'l' || format[i] == 'h')) ++i;
  // Exactly one character must follow the flags, width, precision and any l or h, and it must be a
  // known conversion letter; "5.2f" passes, while "5.2" and "ff" fail.
  if (i + 1 != format.size()) return false;
  conv.type = format[i];
  return std::string_view("sdiuxXf").find(conv.type) != std::string_view::npos;
}

// '-' puts the spaces after; '0' on a number puts zeros after any sign; otherwise spaces go
// before. With width 6, zeros and "-42", the result is "-00042".
std::string pad(std::string body, const Conversion& conv, bool numeric) {
  const size_t width = static_cast<size_t>(conv.width);
  if (body.size() >= width) return body;
  const size_t fill = width - body.size();
  if (conv.left) return body + std::string(fill, ' ');
  if (conv.zeros && numeric) {
    const size_t sign =
        !body.empty() && (body[0] == '-' || body[0] == '+' || body[0] == ' ')
            ? 1
            : 0;
    return body.insert(sign, fill, '0');
  }
  return std::string(fill, ' ') + body;
}

std::string signed_text(std::string digits, bool negative,
                        const Conversion& conv) {
  // A minus wins over '+' and ' ', and '+' wins over ' ', as in printf.
  if (negative) return "-" + digits;
  if (conv.plus) return "+" + digits;
  if (conv.space) return " " + digits;
  return digits;
}

std::string format_argument(const TooltipArg& arg, const Conversion& conv) {
  if (conv.type == 's') {
    ModuleCallNote note("a tooltip's text callback");
    // A missing callback or a null result formats as empty text.
    const char* text = arg.text ? arg.text(0, 0, 0, 0, 0, 0) : nullptr;
    std::string value = windows1252_to_utf8(text ? text : "");
    if (conv.precision >= 0 &&
        value.size() > static_cast<size_t>(conv.precision))
      value.resize(static_cast<size_t>(conv.precision));
    return pad(value, conv, false);
  }
  ModuleCallNote note("a tooltip's number callback");
  double number = arg.number ? arg.number(0, 0, 0, 0, 0, 0) : 0.0;
  // A NaN or infinity is shown as 0.
  if (!std::isfinite(number)) number = 0.0;
  if (conv.type == 'f') {
    const int decimals = conv.precision < 0 ? 6 : conv.precision;
    const std::string text = fixed_text(std::fabs(number), decimals);
    // No minus is written when the text holds only zeros and a point, so a tiny negative number
    // does not show as -0.00.
    const bool negative =
        std::signbit(number) && text.find_first_not_of("0.") != text.npos;
    return pad(signed_text(text, negative, conv), conv, true);
  }
  const int32_t whole = saturating_int32(number);
  char buffer[16];
  if (conv.type == 'd' || conv.type == 'i') {
    // The magnitude is taken in 64 bits, since negating INT32_MIN overflows int32.
    const int64_t magnitude = whole < 0 ? -int64_t{whole} : int64_t{whole};
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, magnitude);
    return pad(signed_text(std::string(buffer, end.ptr), whole < 0, conv), conv,
               true);
  }
  const int base = conv.type == 'u' ? 10 : 16;
  // u, x and X show the int32's bits as unsigned, so -1 prints as 4294967295 or ffffffff.
  const auto end = std::to_chars(buffer, buffer + sizeof buffer,
                                 static_cast<uint32_t>(whole), base);
  std::string digits(buffer, end.ptr);
  if (conv.type == 'X')
    for (char& c : digits) c = static_cast<char>(std::toupper(c));
  return pad(digits, conv, true);
}

}  // namespace

std::string windows1252_to_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes 0x80 to 0x9F go through the table; every other byte is taken as its own code point.
    if (byte >= 0x80 && byte < 0xA0)
      append_utf8(out, kHighControls[byte - 0x80]);
    else
      append_utf8(out, byte);
  }
  return out;
}

std::string format_tooltip(const char* text, const TooltipArg* args,
                           uint32_t arg_count) {
  std::string out;
  if (text == nullptr) return out;
  const std::string_view source(text);
  size_t i = 0;
  while (i < source.size()) {
    // Text up to the next '%' is copied after conversion; when there is none, percent - i with
    // npos takes the rest.
    const size_t percent = source.find('%', i);
    out += windows1252_to_utf8(source.substr(i, percent - i));
    if (percent == source.npos) break;
    size_t next = percent + 1;
    // A lone '%' at the very end is kept.
    if (next >= source.size()) {
      out += '%';
      break;
    }
    if (source[next] < '1' || source[next] > '9') {
      // %% and other escaped characters stand for themselves.
      out += windows1252_to_utf8(source.substr(next, 1));
      i = next + 1;
      continue;
    }
    // One or two digits make the argument number, from 1 to 99, so "%123" is argument 12 followed
    // by a literal 3.
    uint32_t number = static_cast<uint32_t>(source[next++] - '0');
    if (next < source.size() && source[next] >= '0' && source[next] <= '9')
      number = number * 10 + static_cast<uint32_t>(source[next++] - '0');
    std::string_view format = "s";
    // An unclosed '!' format leaves the rest of the template, from the '%' on, as literal text.
    if (next < source.size() && source[next] == '!') {
      const size_t close = source.find('!', next + 1);
      if (close == source.npos) {
        out += windows1252_to_utf8(source.substr(percent));
        break;
      }
      format = source.substr(next + 1, close - next - 1);
      next = close + 1;
    }
    Conversion conv;
    // Arguments are numbered from 1; a null args array, a number above arg_count or an unparsable
    // format copies the reference out unchanged.
    if (args != nullptr && number <= arg_count &&
        parse_conversion(format, conv))
      out += format_argument(args[number - 1], conv);
    else
      out += windows1252_to_utf8(source.substr(percent, next - percent));
    i = next;
  }
  return out;
}

// Both forms: tables of help identifiers list them in hexadecimal.
std::string help_text(uint32_t help_id) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "%X", help_id);
  // 4096 gives "help 4096 (0x1000)".
  return "help " + std::to_string(help_id) + " (0x" + hex + ")";
}
