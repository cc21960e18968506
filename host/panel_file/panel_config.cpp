/*
 * Reads a panel configuration text into a PanelConfig in one pass over its lines. The pass tracks
 * the current section, hands the keys of [WindowNN] and [VcockpitNN] to a Reader that fills the
 * newest window, and collects [Window Titles] and [Color] entries. The first hard error stops the
 * pass and becomes a PanelConfigError with its line. Softer issues, such as repeated keys,
 * unusable idents and skipped sections, go to config.notes as "file:line: text". finish then
 * attaches titles and reports shared idents, and resolve_window_sizes is a later step that fills
 * in window sizes through readers the caller supplies.
 */
#include "host/panel_file/panel_config.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <set>

#include "host/files/text.h"
#include "host/panel_file/gauge_line.h"

namespace {

struct WindowName {
  const char* name;
  uint32_t ident;
};

// Window names that an ident may be given as; parse_window_ident matches them case-insensitively
// before it tries a number.
constexpr WindowName kWindowNames[] = {
    {.name = "MAIN_PANEL", .ident = 0},
    {.name = "RADIO_STACK_PANEL", .ident = 50},
    {.name = "COMPASS_PANEL", .ident = 75},
    {.name = "ANNUNCIATOR_PANEL", .ident = 125},
    {.name = "ANNUNCIATOR2_PANEL", .ident = 150},
    {.name = "COLLECTIVE_PANEL", .ident = 200},
    {.name = "THROTTLE_PANEL", .ident = 10},
    {.name = "MINI_CONTROLS_PANEL", .ident = 100},
    {.name = "IFR_MAIN_PANEL", .ident = 175},
    {.name = "GPS_PANEL", .ident = 225},
    {.name = "OVERHEAD_PANEL", .ident = 250},
};
static_assert(std::size(kWindowNames) == 11);

constexpr int kAnchors = 9;  // position=0 (top left) to 8 (bottom right)

// Uses the same blank set as is_blank and returns a view into the caller's text.
std::string_view trim(std::string_view s) {
  auto space = [](char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' ||
           c == '\f';
  };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

// A whole field as a decimal integer, optionally signed, blanks around it.
std::optional<int64_t> parse_integer(std::string_view text) {
  return parse_signed_decimal(trim(text));
}

std::optional<int32_t> parse_int32(std::string_view text) {
  return parse_signed_decimal_int32(trim(text));
}

// A whole field as a finite decimal number ("0.333", "1", "-.5").
std::optional<double> parse_real(std::string_view text) {
  text = trim(text);
  // from_chars for double does not take a leading '+', so it is dropped here; an empty or
  // sign-only field is refused.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  double value = 0;
  auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value);
  // Trailing characters, as in "1.5x", are refused, and so are infinities or NaNs that from_chars
  // can spell out.
  if (error != std::errc() || end != text.data() + text.size() ||
      !std::isfinite(value))
    return std::nullopt;
  return value;
}

// The digits that follow a prefix, as in "Window07" or "gauge12".
std::optional<int> numbered(std::string_view text, std::string_view prefix) {
  // The prefix is matched ignoring case, and at least one and at most six digits must follow, so
  // the value fits in int: "Window07" gives 7, while "Window" alone gives nullopt.
  if (text.size() <= prefix.size() || !starts_with_ignoring_case(text, prefix))
    return std::nullopt;
  std::string_view digits = text.substr(prefix.size());
  if (digits.size() > 6 ||
      !std::all_of(digits.begin(), digits.end(),
                   [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  // The digits were checked above, so parse_integer cannot fail here.
  return static_cast<int>(*parse_integer(digits));
}

// Always returns at least one trimmed field: "" gives one empty field, and "a,,b" gives three
// fields with an empty middle one.
std::vector<std::string_view> split_commas(std::string_view text) {
  std::vector<std::string_view> fields;
  for (;;) {
    std::size_t comma = text.find(',');
    fields.push_back(trim(text.substr(0, comma)));
    if (comma == std::string_view::npos) return fields;
    text.remove_prefix(comma + 1);
  }
}

// "R,G,B", each 0 to 255.
std::optional<Rgb> parse_rgb(std::string_view text) {
  auto fields = split_commas(text);
  // Exactly three fields, so "255,0" and "1,2,3,4" both fail.
  if (fields.size() != 3) return std::nullopt;
  uint8_t channels[3] = {};
  for (std::size_t i = 0; i < 3; ++i) {
    auto value = parse_integer(fields[i]);
    if (!value || *value < 0 || *value > 255) return std::nullopt;
    channels[i] = static_cast<uint8_t>(*value);
  }
  return Rgb{.red = channels[0], .green = channels[1], .blue = channels[2]};
}

// "w" or "w,h": positive integers.
std::optional<std::pair<int32_t, int32_t>> parse_extent(std::string_view text) {
  // A single field gives height 0, meaning no height. Examples: "640" gives (640, 0), "640,480"
  // gives (640, 480), and "640,0" or "0" fail.
  auto fields = split_commas(text);
  if (fields.size() > 2) return std::nullopt;
  auto width = parse_int32(fields[0]);
  auto height = fields.size() == 2 ? parse_int32(fields[1]) : 0;
  if (!width || !height || *width <= 0 || *height < 0 ||
      (fields.size() == 2 && *height == 0))
    return std::nullopt;
  return std::pair{*width, *height};
}

// "a" or "a,b": finite numbers.
std::optional<std::pair<double, std::optional<double>>> parse_fractions(
    std::string_view text) {
  auto fields = split_commas(text);
  // With one field the second value stays empty; window_pos reads that as 0, while window_size
  // keeps it empty.
  if (fields.size() > 2) return std::nullopt;
  auto first = parse_real(fields[0]);
  if (!first) return std::nullopt;
  if (fields.size() == 1) return std::pair{*first, std::optional<double>{}};
  auto second = parse_real(fields[1]);
  if (!second) return std::nullopt;
  return std::pair{*first, std::optional<double>{*second}};
}

// The text before a "//" comment, or "" for a line that is a ';' comment.
std::string_view strip_comment(std::string_view line) {
  // A "//" anywhere cuts the line, even inside a value. A ';' counts as a comment only as the
  // first character after trimming.
  std::size_t slashes = line.find("//");
  if (slashes != std::string_view::npos) line = line.substr(0, slashes);
  line = trim(line);
  if (!line.empty() && line.front() == ';') return {};
  return line;
}

std::string two_digits(int number) {
  // Pads to at least two digits: 7 becomes "07" and 123 stays "123".
  return (number < 10 ? "0" : "") + std::to_string(number);
}

std::string quoted(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

std::string join_folder(const std::string& folder, std::string_view file) {
  std::string path(file);
  // Backslashes become slashes. A path starting with '/', or any path when the panel file has no
  // folder, is returned alone; otherwise the folder "panel" and "..\\art\\bg.bmp" give
  // "panel/../art/bg.bmp".
  std::replace(path.begin(), path.end(), '\\', '/');
  if (folder.empty() || path.starts_with('/')) return path;
  return folder + "/" + path;
}

// A day background key: file, file_1024, file_640, ... (not the _night ones).
// Lower ranks win: file_1024 is what the simulator shows at the panel's
// design resolution.
std::optional<int> background_rank(std::string_view key) {
  // The key arrives lowercased. "file_night" is no rank, because "night" is not digits, and every
  // other "file_NNN" shares rank 2.
  if (key == "file_1024") return 0;
  if (key == "file") return 1;
  if (numbered(key, "file_")) return 2;
  return std::nullopt;
}

// given and background_ranks get one entry per window in open_window, so their back() always
// belongs to config.windows.back(), the window whose keys are being read. line and reason are set
// only by fail.
struct Reader {
  PanelConfig config;
  std::string reason;
  int line = 0;
  // Per window: the keys already given and the background key's rank.
  std::vector<std::map<std::string, int>> given;
  std::vector<int> background_ranks;
  std::map<int, std::string> titles;

  // Records the error and returns false, so a caller can write return fail(...) and the main loop
  // stops at its next check.
  bool fail(int at, std::string why) {
    line = at;
    reason = std::move(why);
    return false;
  }

  void note(int at, const std::string& what) {
    config.notes.push_back(file_name_only(config.file) + ":" +
                           std::to_string(at) + ": " + what);
  }

  bool gauge(std::string_view key, std::string_view value, int at,
             PanelWindow& window) {
    // The key only started with "gauge"; a key such as "gauges" or "gauge1234567" is a hard error
    // here.
    auto number = gauge_key_number(key);
    if (!number)
      return fail(at, "bad gauge key " + quoted(key) + ": expected gaugeNN");
    // A repeated gauge number keeps the earlier placement and only produces a note.
    for (const GaugePlacement& g : window.gauges)
      if (g.number == *number) {
        note(at, "gauge" + two_digits(*number) + " is placed again in " +
                     window.section_name() + "; the placement of line " +
                     std::to_string(g.line) + " holds");
        return true;
      }

    GaugePlacement placement;
    placement.number = *number;
    placement.line = at;
    // The value is read as a line of its own, so every span returned indexes into value.
    const GaugeValue read = read_gauge_value(value, {0, value.size()});
    const auto text = [&](TextSpan span) {
      return value.substr(span.begin, span.end - span.begin);
    };
    switch (read.problem) {
      case GaugeValueProblem::kNone:
        break;
      case GaugeValueProblem::kNoName:
      // Both problems mean the name, x or y is missing, so both give the same message.
      case GaugeValueProblem::kNoY:
        return fail(at, "expected Module!Gauge_Name, x, y after " +
                            std::string(key) + "=");
      case GaugeValueProblem::kBadX:
      case GaugeValueProblem::kBadY:
        return fail(
            at,
            "bad " +
                std::string(read.problem == GaugeValueProblem::kBadX ? "x "
                                                                     : "y ") +
                quoted(text(read.bad_field)) + ": expected an integer");
      case GaugeValueProblem::kNotPositive:
        return fail(at, "gauge width and height must be positive");
    }
    placement.module = std::string(text(read.module));
    placement.gauge = std::string(text(read.gauge));
    // x and y are both present whenever the problem is kNone. Width and height stay empty for
    // empty or absent fields.
    placement.x = *read.values[0];
    placement.y = *read.values[1];
    placement.width = read.values[2];
    placement.height = read.values[3];
    placement.parameter_text = std::string(text(read.parameter));
    window.gauges.push_back(std::move(placement));
    return true;
  }

  bool window_key(std::string_view key, std::string_view value, int at,
                  PanelWindow& window) {
    // Keys are matched lowercased. Gauge keys are not recorded in given, because gauge() checks
    // for repeats by number instead.
    const std::string k = lower_ascii(key);
    if (k.starts_with("gauge")) return gauge(key, value, at, window);
    std::map<std::string, int>& keys = given.back();
    // For every other key, recognised or not, the first occurrence holds; a later one is noted and
    // never parsed.
    if (auto earlier = keys.find(k); earlier != keys.end()) {
      note(at, k + " is given again in " + window.section_name() + "; line " +
                   std::to_string(earlier->second) + " holds");
      return true;
    }
    keys[k] = at;

    if (k == "ident") {
      // An unparsable ident leaves ident empty, so finish skips this window when it looks for
      // shared idents.
      if (auto ident = parse_window_ident(value)) {
        window.ident = *ident;
      } else {
        note(at, "ident " + quoted(value) + " of " + window.section_name() +
                     " is neither a number nor a window name; the window "
                     "cannot be opened by ident");
      }
    } else if (k == "size_mm" || k == "pixel_size") {
      auto size = parse_extent(value);
      if (!size)
        return fail(at, "bad " + k + " " + quoted(value) +
                            ": expected a positive width, and a height");
      // size_mm wins in either order: pixel_size applies only when no size_mm came before it, and
      // a later size_mm overwrites it. A one-field value leaves height 0 for resolve_window_sizes
      // to fill in.
      if (k == "size_mm" || !keys.contains("size_mm")) {
        window.width = size->first;
        window.height = size->second;
      }
    } else if (k == "position") {
      auto anchor = parse_integer(value);
      if (!anchor || *anchor < 0 || *anchor >= kAnchors)
        return fail(at, "bad position " + quoted(value) +
                            ": expected an anchor 0 (top left) to 8 "
                            "(bottom right)");
      window.screen.anchor = static_cast<int>(*anchor);
    } else if (k == "window_pos" || k == "window_size") {
      auto fractions = parse_fractions(value);
      if (!fractions)
        return fail(at, "bad " + k + " " + quoted(value) +
                            ": expected one or two fractions of the screen");
      if (k == "window_pos") {
        window.screen.x = fractions->first;
        // A missing y position becomes 0, while a missing window_size height stays empty.
        window.screen.y = fractions->second.value_or(0);
      } else {
        window.screen.width = fractions->first;
        window.screen.height = fractions->second;
      }
    } else if (k == "visible") {
      auto visible = parse_integer(value);
      if (!visible)
        return fail(at, "bad visible " + quoted(value) + ": expected 0 or 1");
      // Every window's visible value must parse, but it is only stored for [WindowNN], and any
      // non-zero number means visible.
      if (window.kind == PanelWindow::Kind::kWindow)
        window.visible = *visible != 0;
    } else if (k == "background_color") {
      auto color = parse_rgb(value);
      if (!color)
        return fail(at, "bad background_color " + quoted(value) +
                            ": expected R,G,B, each 0 to 255");
      window.background_color = *color;
    } else if (k == "texture") {
      window.texture = std::string(value);
    } else if (auto rank = background_rank(k)) {
      // Ranks start at int max, so the first non-empty background key is taken, and only a
      // strictly lower rank replaces it. Example: file=a.bmp followed by file_1024=b.bmp gives
      // b.bmp, while in the reverse order a.bmp is ignored.
      if (*rank < background_ranks.back() && !value.empty()) {
        background_ranks.back() = *rank;
        window.background = std::string(value);
        window.background_path = join_folder(config.folder, value);
      }
    }
    return true;
  }

  bool color_key(std::string_view key, std::string_view value, int at) {
    const std::string k = lower_ascii(key);
    std::optional<Rgb>* tint = k == "day"        ? &config.colors.day
                               : k == "night"    ? &config.colors.night
                               : k == "luminous" ? &config.colors.luminous
                                                 : nullptr;
    // Keys other than day, night and luminous in [Color] are ignored.
    if (tint == nullptr) return true;
    auto color = parse_rgb(value);
    if (!color)
      return fail(at, "bad " + std::string(key) + " " + quoted(value) +
                          ": expected R,G,B, each 0 to 255");
    *tint = *color;
    return true;
  }

  bool open_window(PanelWindow::Kind kind, int number, int at) {
    // Only a repeated number of the same kind is an error, so [Window01] and [Vcockpit01] can both
    // exist. probe is built only to print the repeated section's name.
    for (const PanelWindow& w : config.windows)
      if (w.kind == kind && w.section == number) {
        PanelWindow probe;
        probe.kind = kind;
        probe.section = number;
        return fail(at, probe.section_name() + " repeats the section of line " +
                            std::to_string(w.line));
      }
    config.windows.emplace_back();
    PanelWindow& window = config.windows.back();
    window.kind = kind;
    window.section = number;
    window.line = at;
    // Keeps given and background_ranks in step with config.windows.
    given.emplace_back();
    background_ranks.push_back(std::numeric_limits<int>::max());
    return true;
  }

  void finish() {
    for (std::size_t i = 0; i < config.windows.size(); ++i) {
      PanelWindow& w = config.windows[i];
      // Titles apply only to [WindowNN]; a title for a number with no window is dropped.
      if (w.kind == PanelWindow::Kind::kWindow)
        if (auto title = titles.find(w.section); title != titles.end())
          w.title = title->second;
      if (!w.ident) continue;
      // A later window that repeats an earlier window's ident gets one note naming the first such
      // earlier window, and the earlier window gets none.
      for (std::size_t j = 0; j < i; ++j)
        if (config.windows[j].ident == w.ident) {
          note(w.line, w.section_name() + " has ident " +
                           std::to_string(*w.ident) + " like " +
                           config.windows[j].section_name() +
                           "; the first answers open, close and toggle");
          break;
        }
    }
  }
};

std::string folder_of(const std::string& file) {
  // Everything before the last '/' or '\\'; a bare file name gives "", so join_folder leaves
  // background names as they were given.
  std::size_t slash = file.find_last_of("/\\");
  return slash == std::string::npos ? "" : file.substr(0, slash);
}

}  // namespace

// Notes name the file without its folder, so that transcripts read the same
// wherever the panel lies.
std::string file_name_only(const std::string& file) {
  std::size_t slash = file.find_last_of("/\\");
  return slash == std::string::npos ? file : file.substr(slash + 1);
}

std::string PanelWindow::section_name() const {
  // Section 7 of kind kWindow gives "[Window07]".
  return std::string(kind == Kind::kWindow ? "[Window" : "[Vcockpit") +
         two_digits(section) + "]";
}

std::string PanelConfigError::message() const {
  if (line == 0) return file + ": " + reason;
  return file + ":" + std::to_string(line) + ": " + reason;
}

std::vector<std::string> window_names() {
  std::vector<std::string> names;
  for (const WindowName& row : kWindowNames) names.emplace_back(row.name);
  return names;
}

std::optional<uint32_t> parse_window_ident(std::string_view text) {
  text = trim(text);
  // Names are tried before numbers. "MAIN_PANEL" gives 0 and "12" gives 12, while "-1" or a number
  // above the uint32 range fails.
  for (const WindowName& row : kWindowNames)
    if (equal_ignoring_case(text, row.name)) return row.ident;
  auto number = parse_integer(text);
  if (!number || *number < 0 || *number > std::numeric_limits<uint32_t>::max())
    return std::nullopt;
  return static_cast<uint32_t>(*number);
}

PanelConfigResult parse_panel_config(std::string_view text,
                                     std::string file_name) {
  // A picture, a module or a UTF-16 text given as a panel file: the lines
  // the reader would find in it mean nothing.
  if (const size_t nul = text.find('\0'); nul != std::string_view::npos) {
    // Any NUL byte rejects the whole text; a UTF-16 byte order mark at the start only chooses
    // which message is given.
    const bool utf16 =
        text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF");
    return PanelConfigError{
        .file = std::move(file_name),
        .reason = utf16 ? "is UTF-16 text; a panel file is ANSI or UTF-8 text"
                        : "is not text (a NUL byte at offset " +
                              std::to_string(nul) + ")"};
  }
  Reader reader;
  reader.config.file = file_name;
  reader.config.folder = folder_of(file_name);
  enum class Section {
    kOther,
    kTitles,
    kColor,
    kWindow
  } section = Section::kOther;

  // The UTF-8 byte order mark is skipped only after the NUL check and before the first line is
  // counted.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  int line_number = 0;
  bool ok = true;
  // Lines are split on '\n' alone, and a trailing '\r' goes when strip_comment trims. Every line,
  // including blank and comment lines, adds to line_number, so errors and notes point at the
  // file's own lines.
  while (ok && !text.empty()) {
    ++line_number;
    std::size_t end = text.find('\n');
    std::string_view line = strip_comment(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view{}
                                         : text.substr(end + 1);
    if (line.empty()) continue;

    // Text after ']' is ignored, and each header resets the section first. Keys under an unknown
    // header are therefore skipped, and so are those under a noted header such as "[Window]" with
    // no digits.
    if (line.front() == '[') {
      std::size_t close = line.find(']');
      if (close == std::string_view::npos) {
        ok = reader.fail(line_number, "section header without closing ']'");
        break;
      }
      std::string_view name = trim(line.substr(1, close - 1));
      section = Section::kOther;
      if (equal_ignoring_case(name, "Window Titles")) {
        section = Section::kTitles;
      } else if (equal_ignoring_case(name, "Color")) {
        section = Section::kColor;
      } else if (auto number = numbered(name, "Window")) {
        // If open_window fails, ok becomes false and the loop stops before another line is read.
        ok = reader.open_window(PanelWindow::Kind::kWindow, *number,
                                line_number);
        section = Section::kWindow;
      } else if (auto vc = numbered(name, "Vcockpit")) {
        ok = reader.open_window(PanelWindow::Kind::kVirtualCockpit, *vc,
                                line_number);
        section = Section::kWindow;
      } else if (starts_with_ignoring_case(name, "Window") ||
                 starts_with_ignoring_case(name, "Vcockpit")) {
        reader.note(line_number, "section [" + std::string(name) +
                                     "] is not [WindowNN] or [VcockpitNN]; "
                                     "skipped");
      }
      continue;
    }
    if (section == Section::kOther) continue;

    // A line without '=' is an error only inside a window section and is skipped anywhere else.
    std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
      if (section == Section::kWindow)
        ok = reader.fail(line_number, "expected key=value");
      continue;
    }
    std::string_view key = trim(line.substr(0, equals));
    std::string_view value = trim(line.substr(equals + 1));
    switch (section) {
      case Section::kTitles:
        // Titles are keyed by the number in "WindowNN", and emplace keeps the first title given
        // for a number.
        if (auto number = numbered(key, "Window"))
          reader.titles.emplace(*number, value);
        break;
      case Section::kColor:
        ok = reader.color_key(key, value, line_number);
        break;
      case Section::kWindow:
        // back() is the window opened by the latest header, since kWindow is set only after
        // open_window succeeded.
        ok = reader.window_key(key, value, line_number,
                               reader.config.windows.back());
        break;
      case Section::kOther:
        break;
    }
  }
  if (!ok)
    return PanelConfigError{.file = std::move(file_name),
                            .line = reader.line,
                            .reason = std::move(reader.reason)};
  // A text with no window section fails even when every line was read.
  if (reader.config.windows.empty())
    return PanelConfigError{
        .file = std::move(file_name),
        .reason = "has no [WindowNN] or [VcockpitNN] section"};
  reader.finish();
  return std::move(reader.config);
}

// Runs after parse_panel_config, once image and gauge sizes can be read. A background that cannot
// be read or has no positive size is dropped with a note. A window with both sides positive keeps
// them; otherwise the background gives the size, or only the height from its aspect ratio when the
// width is known. With no background, the gauges' bottom-right extent gives the size.
void resolve_window_sizes(PanelConfig& config,
                          const ImageSizeReader& image_size,
                          const GaugeBoxReader& gauge_box) {
  for (PanelWindow& window : config.windows) {
    std::optional<std::pair<int32_t, int32_t>> background;
    if (!window.background.empty()) {
      background = image_size(window.background_path);
      // The note is given even when the window's size is already known.
      if (!background || background->first <= 0 || background->second <= 0) {
        background.reset();
        config.notes.push_back(file_name_only(config.file) + ":" +
                               std::to_string(window.line) + ": " +
                               window.section_name() + " background file " +
                               quoted(window.background) +
                               " cannot be read; the window is drawn in "
                               "its background colour");
      }
    }
    if (window.width > 0 && window.height > 0) continue;
    if (background) {
      // With no usable width, both sides come from the image, replacing any height.
      if (window.width <= 0) {
        window.width = background->first;
        window.height = background->second;
      } else {
        // Example: width 800 with a 1024x768 background gives lround(800 * 768 / 1024) = 600.
        window.height = static_cast<int32_t>(std::lround(
            double(window.width) * background->second / background->first));
      }
      continue;
    }
    // The extent starts at 0 and a negative gauge size counts as 0. Example: gauges at (10,20)
    // sized 100x50 and at (200,0) sized 40x40 give 240 by 70.
    int64_t right = 0, bottom = 0;
    for (const GaugePlacement& gauge : window.gauges) {
      const auto [w, h] = gauge_box(gauge);
      right = std::max<int64_t>(right, int64_t(gauge.x) + std::max(w, 0));
      bottom = std::max<int64_t>(bottom, int64_t(gauge.y) + std::max(h, 0));
    }
    constexpr int64_t kLargest = std::numeric_limits<int32_t>::max();
    // A given width is kept, and only the height comes from the gauges. Both are clamped to the
    // int32 maximum, and a window with no gauges gets 0.
    if (window.width <= 0)
      window.width = static_cast<int32_t>(std::min(right, kLargest));
    window.height = static_cast<int32_t>(std::min(bottom, kLargest));
  }
}
