/*
 * Edits a panel file as a list of lines and keeps every byte it does not change.
 * read_panel_document splits the text and remembers each line's ending, and panel_document_text
 * joins the lines back unchanged. The editing functions find lines by the 1-based numbers the
 * panel reader reports and locate the key and numbers as spans, using the same grammar as the
 * reader. They splice new text into those spans, so spacing, case and comments around them remain.
 * Each edit returns "" on success or a message on failure, and on failure the document is
 * unchanged.
 */
#include "host/panel_file/panel_document.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "host/files/text.h"

namespace {

// Six digits, like kMostGaugeKeyDigits, so a new key is always one that the reader accepts.
constexpr int kMostGaugeNumber = 999999;

// What the panel reader looks at on a line: the text before "//", trimmed;
// an empty span for a ';' comment.
TextSpan content(std::string_view line) {
  // Follows strip_comment in the panel reader but keeps offsets into the line.
  const size_t slashes = line.find("//");
  TextSpan span = trimmed(
      line, 0, slashes == std::string_view::npos ? line.size() : slashes);
  if (!span.empty() && line[span.begin] == ';') span.end = span.begin;
  return span;
}

bool is_section_header(std::string_view line) {
  const TextSpan span = content(line);
  return !span.empty() && line[span.begin] == '[';
}

struct KeyValue {
  TextSpan key;
  TextSpan value;
};

std::optional<KeyValue> key_value(std::string_view line) {
  const TextSpan all = content(line);
  // Header lines and lines with no '=' before the comment have no key. Example: "  gauge01 =
  // A!B,1,2 // x" gives the key "gauge01" and the value "A!B,1,2".
  if (all.empty() || line[all.begin] == '[') return std::nullopt;
  const size_t equals = line.find('=', all.begin);
  if (equals == std::string_view::npos || equals >= all.end)
    return std::nullopt;
  return KeyValue{.key = trimmed(line, all.begin, equals),
                  .value = trimmed(line, equals + 1, all.end)};
}

// gaugeNN's digits and number, as the panel reader takes the key.
struct GaugeKey {
  TextSpan key;
  TextSpan digits;
  int number = 0;
};

std::optional<GaugeKey> read_gauge_key(std::string_view line) {
  const auto kv = key_value(line);
  if (!kv) return std::nullopt;
  const auto number = gauge_key_number(text_of(line, kv->key));
  if (!number) return std::nullopt;
  GaugeKey found;
  found.key = kv->key;
  // The digits follow the five letters of the key, whatever their case, so renumbering can replace
  // only the digits.
  found.digits = {kv->key.begin + std::string_view("gauge").size(),
                  kv->key.end};
  found.number = *number;
  return found;
}

std::string digits_text(int number, size_t width) {
  std::string text = std::to_string(number);
  // Zero-pads to the key's former width: 7 at width 2 gives "07", and 100 at width 2 gives "100",
  // so the key grows.
  if (text.size() < width) text.insert(0, width - text.size(), '0');
  return text;
}

struct Replacement {
  TextSpan span;
  std::string text;
};

// Replacements that do not overlap, applied from the last to the first.
std::string replaced(std::string_view line, std::vector<Replacement> changes) {
  // Working from the last span to the first keeps the offsets of the changes still to come valid.
  std::sort(changes.begin(), changes.end(),
            [](const Replacement& a, const Replacement& b) {
              return a.span.begin > b.span.begin;
            });
  std::string out(line);
  for (const Replacement& r : changes)
    out.replace(r.span.begin, r.span.end - r.span.begin, r.text);
  return out;
}

// A number put into a field: an empty field just after its comma gets the
// line's spacing.
std::string field_text(std::string_view line, const GaugeLineFields& fields,
                       TextSpan span, int32_t value) {
  // Example: on a spaced line, "A!B, 1, 2,,40" with a width of 300 put into the empty field
  // becomes "A!B, 1, 2, 300,40".
  const bool after_comma =
      span.empty() && span.begin > 0 && line[span.begin - 1] == ',';
  return (after_comma && fields.spaced ? " " : "") + std::to_string(value);
}

std::string separator(const GaugeLineFields& fields) {
  return fields.spaced ? ", " : ",";
}

// The line the reader numbered `line`, as an index, when there is one.
std::optional<size_t> line_index(const PanelDocument& document, int line) {
  if (line < 1 || size_t(line) > document.lines.size()) return std::nullopt;
  return size_t(line - 1);
}

std::string usual_ending(const PanelDocument& document) {
  for (const DocumentLine& line : document.lines)
    if (!line.ending.empty()) return line.ending;
  return "\n";
}

// A new line after line `index`, taking its ending; a last line without
// one gets the file's usual ending and the new line goes without.
void insert_line_after(PanelDocument& document, size_t index,
                       std::string text) {
  DocumentLine added{.text = std::move(text), .ending = ""};
  DocumentLine& before = document.lines[index];
  if (before.ending.empty())
    before.ending = usual_ending(document);
  else
    added.ending = before.ending;
  document.lines.insert(document.lines.begin() + ptrdiff_t(index) + 1,
                        std::move(added));
}

}  // namespace

PanelDocument read_panel_document(std::string_view text) {
  PanelDocument document;
  // Each line keeps "\r\n" or "\n" as its ending, and a last line without a newline keeps an empty
  // ending. A text that ends in '\n' adds no empty line, so panel_document_text gives back the
  // same bytes.
  while (!text.empty()) {
    const size_t end = text.find('\n');
    DocumentLine line;
    if (end == std::string_view::npos) {
      line.text = std::string(text);
      text = {};
    } else {
      const bool cr = end > 0 && text[end - 1] == '\r';
      line.text = std::string(text.substr(0, cr ? end - 1 : end));
      line.ending = cr ? "\r\n" : "\n";
      text.remove_prefix(end + 1);
    }
    document.lines.push_back(std::move(line));
  }
  return document;
}

std::string panel_document_text(const PanelDocument& document) {
  std::string text;
  for (const DocumentLine& line : document.lines) {
    text += line.text;
    text += line.ending;
  }
  return text;
}

std::optional<GaugeLineFields> read_gauge_line(std::string_view line) {
  const auto key = read_gauge_key(line);
  if (!key) return std::nullopt;
  GaugeLineFields fields;
  fields.key = key->key;
  fields.digits = key->digits;
  fields.number = key->number;
  // key_value succeeded inside read_gauge_key, and passing the whole line keeps every span an
  // offset into line.
  const GaugeValue value = read_gauge_value(line, key_value(line)->value);
  // A line that ends after x is one this document still edits.
  if (value.problem != GaugeValueProblem::kNone &&
      value.problem != GaugeValueProblem::kNoY)
    return std::nullopt;
  fields.name = value.name;
  std::copy(std::begin(value.numbers), std::end(value.numbers),
            std::begin(fields.numbers));
  fields.count = value.count;
  fields.parameter = value.parameter;
  fields.spaced = value.spaced;
  return fields;
}

// Runs from the header to just before the next header or the end of the file. first is the header
// itself, so the keys lie from first+1 to end-1. A line number outside the document gives the
// default SectionLines.
SectionLines section_lines(const PanelDocument& document, int header_line) {
  const auto header = line_index(document, header_line);
  if (!header) return {};
  SectionLines lines{.first = *header, .end = *header + 1};
  while (lines.end < document.lines.size() &&
         !is_section_header(document.lines[lines.end].text))
    ++lines.end;
  return lines;
}

std::string move_gauge_line(PanelDocument& document, int line, int32_t x,
                            int32_t y) {
  const auto index = line_index(document, line);
  if (!index) return "no line " + std::to_string(line);
  std::string& text = document.lines[*index].text;
  const auto fields = read_gauge_line(text);
  if (!fields) return "line " + std::to_string(line) + " is no gauge line";
  // Only the x and y spans are rewritten; the name, size and parameter stay as they were written.
  text = replaced(text, {{fields->numbers[0], std::to_string(x)},
                         {fields->numbers[1], std::to_string(y)}});
  return "";
}

std::string resize_gauge_line(PanelDocument& document, int line, int32_t width,
                              int32_t height) {
  const auto index = line_index(document, line);
  if (!index) return "no line " + std::to_string(line);
  std::string& text = document.lines[*index].text;
  const auto found = read_gauge_line(text);
  if (!found) return "line " + std::to_string(line) + " is no gauge line";
  const GaugeLineFields& f = *found;
  const std::string sep = separator(f);
  std::vector<Replacement> changes;
  // With four fields, both are replaced in place. With three, w is replaced and h is appended
  // after it. Otherwise both are inserted right after y, ahead of any parameter: "A!B, 1, 2, text"
  // becomes "A!B, 1, 2, 50, 60, text".
  if (f.count == 4) {
    changes = {{f.numbers[2], field_text(text, f, f.numbers[2], width)},
               {f.numbers[3], field_text(text, f, f.numbers[3], height)}};
  } else if (f.count == 3) {
    changes = {{f.numbers[2], field_text(text, f, f.numbers[2], width) + sep +
                                  std::to_string(height)}};
  } else {
    const TextSpan after_y{f.numbers[1].end, f.numbers[1].end};
    changes = {
        {after_y, sep + std::to_string(width) + sep + std::to_string(height)}};
  }
  text = replaced(text, std::move(changes));
  return "";
}

std::string remove_gauge_line(PanelDocument& document, int header_line,
                              int line) {
  const SectionLines section = section_lines(document, header_line);
  const auto index = line_index(document, line);
  // Only a gauge line strictly inside the header's section, not the header itself, can be removed.
  if (!index || *index <= section.first || *index >= section.end)
    return "line " + std::to_string(line) + " is not in the window's section";
  const auto removed = read_gauge_key(document.lines[*index].text);
  if (!removed) return "line " + std::to_string(line) + " is no gauge line";
  // A line the reader skipped for repeating the number would be read in
  // its place.
  for (size_t i = section.first + 1; i < section.end; ++i) {
    const auto key = read_gauge_key(document.lines[i].text);
    if (i != *index && key && key->number == removed->number)
      return "gauge number " + std::to_string(removed->number) +
             " is given again on line " + std::to_string(i + 1) +
             "; remove that line first";
  }
  // The removed line's ending stays with the file when it was the last
  // line: the line before keeps its own.
  document.lines.erase(document.lines.begin() + ptrdiff_t(*index));
  // Later numbers close the gap: removing gauge02 from gauge01 to gauge04 makes gauge03 and
  // gauge04 into gauge02 and gauge03, each keeping its digit width. The section is one line
  // shorter after the erase, hence i + 1 < section.end.
  for (size_t i = section.first + 1; i + 1 < section.end; ++i) {
    std::string& text = document.lines[i].text;
    const auto key = read_gauge_key(text);
    if (!key || key->number <= removed->number) continue;
    text = replaced(
        text,
        {{key->digits,
          digits_text(key->number - 1, key->digits.end - key->digits.begin)}});
  }
  return "";
}

std::string new_gauge_problem(const NewGaugeLine& gauge) {
  const auto bad_name = [](std::string_view name) {
    // Rejects a name that would split the value, end the line or start a comment once it is
    // written out.
    return name.empty() || is_blank(name.front()) || is_blank(name.back()) ||
           name.find_first_of(std::string_view(",!\r\n\0", 5)) !=
               std::string_view::npos ||
           name.find("//") != std::string_view::npos || name.front() == ';' ||
           name.front() == '[';
  };
  if (bad_name(gauge.module))
    return "bad module name '" + gauge.module +
           "': no commas, '!', '//' or blanks at its ends";
  if (bad_name(gauge.gauge) || gauge.gauge.find('#') != std::string::npos)
    return "bad gauge name '" + gauge.gauge +
           "': no commas, '!', '#', '//' or blanks at its ends";
  const std::string& text = gauge.parameter_text;
  if (text.find("//") != std::string::npos)
    return "a parameter text cannot hold '//', which starts a comment";
  if (text.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
    return "a parameter text is one line of text";
  if (!text.empty() && (is_blank(text.front()) || is_blank(text.back())))
    return "a parameter text cannot start or end with a blank";
  // The line holds a size as two fields written together, or none.
  if (gauge.width.has_value() != gauge.height.has_value())
    return "a gauge's size is a width and a height";
  return "";
}

std::string add_gauge_line(PanelDocument& document, int header_line,
                           const NewGaugeLine& gauge, int& line) {
  if (std::string problem = new_gauge_problem(gauge); !problem.empty())
    return problem;
  const SectionLines section = section_lines(document, header_line);
  if (section.end <= section.first)
    return "no section on line " + std::to_string(header_line);
  // The new line is written like the window's last gauge line.
  std::optional<size_t> last;
  // The new number is one above the highest in the section, not the first free one, so a section
  // with no gauge lines starts at 0.
  int highest = -1;
  for (size_t i = section.first + 1; i < section.end; ++i)
    if (const auto key = read_gauge_key(document.lines[i].text)) {
      last = i;
      highest = std::max(highest, key->number);
    }
  if (highest + 1 > kMostGaugeNumber)
    return "the window has no gauge number left";
  // With no gauge line to copy, the new line looks like "gauge00=Module!Gauge, x, y".
  std::string indent, prefix = "gauge", equals = "=";
  size_t width = 2;
  bool spaced = true;
  if (last) {
    const std::string& text = document.lines[*last].text;
    const GaugeKey key = *read_gauge_key(text);
    indent = text.substr(0, key.key.begin);
    prefix = text.substr(key.key.begin, key.digits.begin - key.key.begin);
    width = key.digits.end - key.digits.begin;
    if (const auto fields = read_gauge_line(text)) {
      // Copies everything between the key and the name, such as " = ", so the new line matches the
      // last one.
      equals = text.substr(key.key.end, fields->name.begin - key.key.end);
      spaced = fields->spaced;
    }
  }
  const std::string sep = spaced ? ", " : ",";
  std::string text = indent + prefix + digits_text(highest + 1, width) +
                     equals + gauge.module + "!" + gauge.gauge + sep +
                     std::to_string(gauge.x) + sep + std::to_string(gauge.y);
  if (gauge.width)
    text += sep + std::to_string(*gauge.width) + sep +
            std::to_string(*gauge.height);
  if (!gauge.parameter_text.empty()) {
    // A text that the reader would take for a size (a number, or an empty
    // field) goes after two empty size fields.
    const std::string_view first =
        std::string_view(gauge.parameter_text)
            .substr(0, gauge.parameter_text.find(','));
    const TextSpan field = trimmed(first, 0, first.size());
    // Example: the parameter "5,abc" with no size gives "..., 1, 2, , , 5,abc", which the reader
    // takes as an empty w and h followed by "5,abc".
    if (!gauge.width &&
        (field.empty() || parse_signed_decimal_int32(text_of(first, field))))
      text += sep + sep;
    text += sep + gauge.parameter_text;
  }
  // The new line goes after the last gauge line, or right after the header when there is none. Its
  // index is after+1, so its 1-based number is after+2.
  const size_t after = last.value_or(section.first);
  insert_line_after(document, after, std::move(text));
  line = int(after) + 2;
  return "";
}

std::string set_window_size_line(PanelDocument& document, int header_line,
                                 int32_t width, int32_t height) {
  const SectionLines section = section_lines(document, header_line);
  if (section.end <= section.first)
    return "no section on line " + std::to_string(header_line);
  // Finds the first size_mm, otherwise the first pixel_size, which is the same line the panel
  // reader takes the window size from.
  std::optional<size_t> size_mm, pixel_size;
  for (size_t i = section.first + 1; i < section.end; ++i) {
    const auto kv = key_value(document.lines[i].text);
    if (!kv) continue;
    const std::string_view key = text_of(document.lines[i].text, kv->key);
    if (!size_mm && equal_ignoring_case(key, "size_mm")) size_mm = i;
    if (!pixel_size && equal_ignoring_case(key, "pixel_size")) pixel_size = i;
  }
  const std::optional<size_t> at = size_mm ? size_mm : pixel_size;
  // With neither key, a new size_mm line goes right after the header.
  if (!at) {
    insert_line_after(
        document, section.first,
        "size_mm=" + std::to_string(width) + "," + std::to_string(height));
    return "";
  }
  std::string& text = document.lines[*at].text;
  const TextSpan value = key_value(text)->value;
  // The new value keeps the old value's spacing after its comma.
  const bool spaced = text_of(text, value).find(", ") != std::string_view::npos;
  text = replaced(text, {{value, std::to_string(width) + (spaced ? ", " : ",") +
                                     std::to_string(height)}});
  return "";
}
