/*
 * Checks the words of a script line against a command row's parameter kinds and reports, as text,
 * why a word is refused; an empty string always means accepted. read_argument turns each word into
 * the field of ScenarioArgument its kind uses (whole, number, gauge, variable, window) and sets
 * given, and the check_ functions then test arguments that depend on one another after all have
 * been read. Gauge references and failure keys are compared with the host's panel only when
 * panel_settled is true; otherwise only their form is tested.
 */
#include "host/script/arguments.h"

#include <algorithm>
#include <iterator>
#include <optional>

#include "host/core/nearest_names.h"
#include "host/files/text.h"
#include "host/script/words.h"

namespace scenario {

// These two kinds take every word left on the line, which lets a command hold more words than it
// has parameters.
bool is_list(Kind kind) {
  return kind == Kind::kTexts || kind == Kind::kEvents;
}

// Stops at the first kNone entry; an event list gets " ..." and an optional parameter brackets, so
// the expect events row reads "expect events [EVENT[=VALUE] ...]".
std::string usage(const CommandRow& row) {
  std::string text(row.verb);
  for (const Param& p : row.params) {
    if (p.kind == Kind::kNone) break;
    std::string shown(p.name);
    if (p.kind == Kind::kEvents) shown += " ...";
    if (p.optional) shown = "[" + shown + "]";
    text += " " + shown;
  }
  return text;
}

// Only the last bar is replaced: "on|off" becomes "on or off", but "a|b|c" would read "a|b or c";
// a name with no bar comes back whole.
std::string choices_text(std::string_view name) {
  std::string text(name);
  const size_t bar = text.rfind('|');
  return bar == text.npos ? text
                          : text.substr(0, bar) + " or " + text.substr(bar + 1);
}

// Each bar-separated piece is compared exactly, case included: for "left|right" and "right",
// "left" fails, start moves to 5 and "right" matches; the loop ends once start passes the end.
bool is_choice(std::string_view name, std::string_view word) {
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find('|', start);
    if (end == name.npos) end = name.size();
    if (name.substr(start, end - start) == word) return true;
    start = end + 1;
  }
  return false;
}

std::string placed_problem(const Host& host, const ScenarioArgument& arg) {
  std::vector<std::string> names;
  std::string others;  // Module!Gauge of other modules with this name
  for (const GaugeInstance& g : host.instances()) {
    if (gauge_named(g, arg.gauge) && g.ordinal == arg.whole) return "";
    names.push_back(scenario_gauge_reference(g));
    const std::string label = gauge_label(g);
    // A label with no '!' gives npos, and npos + 1 wraps to 0, so the whole label is compared with
    // the gauge name.
    if (g.module != nullptr && g.ordinal == arg.whole &&
        label.substr(label.find('!') + 1) == arg.gauge)
      others += (others.empty() ? "" : ", ") + names.back();
  }
  if (names.empty()) return "the panel places no gauge of the module";
  if (!others.empty())
    return "the panel places no gauge " + arg.word +
           " of this module (another module's: " + others + ")";
  return "the panel places no gauge " + arg.word +
         " (nearest: " + nearest_names(arg.word, std::move(names)) + ")";
}

std::string read_argument(const CommandRow& row, const Param& param,
                          const Host& host, bool panel_settled,
                          ScenarioArgument& arg) {
  const std::string& w = arg.word;
  // Set before the word is tested, so it marks that the line supplied this argument even when the
  // word is then refused.
  arg.given = true;
  switch (param.kind) {
    case Kind::kWhole:
    case Kind::kX:
    case Kind::kY:
    case Kind::kSteps: {
      const auto value = parse_decimal_or_hex_int32(w);
      if (!value) return "'" + w + "' is not a whole number";
      arg.whole = *value;
      // The value is stored before the range test; drag steps must lie in 1 to 1000.
      if (param.kind == Kind::kSteps && (*value < 1 || *value > 1000))
        return "bad number of drag steps '" + w + "'";
      return "";
    }
    case Kind::kNumber: {
      const auto value = parse_number(w);
      if (!value) return "'" + w + "' is not a number";
      arg.number = *value;
      return "";
    }
    case Kind::kGauge: {
      const auto ref = parse_gauge(w);
      if (!ref) return "bad gauge reference '" + w + "'";
      arg.gauge = ref->name;
      arg.whole = ref->ordinal;
      return panel_settled ? placed_problem(host, arg) : "";
    }
    case Kind::kPlaced: {
      const auto ref = parse_gauge(w);
      if (!ref) return "bad gauge reference '" + w + "'";
      arg.gauge = ref->name;
      arg.whole = ref->ordinal;
      return panel_settled ? placed_problem(host, arg) : "";
    }
    case Kind::kFailureKey: {
      const auto key = parse_decimal_or_hex_int32(w);
      if (!key) return "'" + w + "' is not a whole number";
      arg.whole = *key;
      if (!panel_settled) return "";
      const std::vector<int32_t> keys = host.failure_keys();
      // binary_search relies on failure_keys() returning its keys in ascending order.
      if (std::binary_search(keys.begin(), keys.end(), *key)) return "";
      if (keys.empty())
        return "unknown failure key '" + w +
               "' (no element of the panel lists a failure)";
      return "unknown failure key '" + w +
             "' (nearest: " + nearest_numbers(*key, keys) + ")";
    }
    case Kind::kVariable: {
      arg.variable = parse_variable(w);
      if (arg.variable) return "";
      // A word that reads as a whole number gets no nearest-names list.
      if (parse_decimal_or_hex_int32(w)) return "unknown variable '" + w + "'";
      std::vector<std::string> names;
      for (const AircraftVariable& var : aircraft_variables())
        names.emplace_back(var.name);
      return "unknown variable '" + w +
             "' (nearest: " + nearest_names(w, std::move(names)) + ")";
    }
    case Kind::kWindow: {
      const auto ident = parse_window_ident(w);
      if (!ident)
        return "'" + w + "' is not a window identifier (nearest: " +
               nearest_names(w, window_names()) + ")";
      if (!host.has_window(*ident))
        return "no section of the panel holds window " + w;
      arg.window = *ident;
      return "";
    }
    case Kind::kDrawable: {
      const auto& windows = host.panel().windows;
      for (size_t i = 0; i < windows.size(); ++i) {
        const std::string section = windows[i].section_name();
        // A window matches by its full section name, or by that name without its first and last
        // characters (both ignoring case), or by identifier when the window has one and the word
        // parses to it; the first match in panel order wins and whole holds its index.
        if (equal_ignoring_case(w, section) ||
            equal_ignoring_case(w, section.substr(1, section.size() - 2)) ||
            (windows[i].ident && windows[i].ident == parse_window_ident(w))) {
          arg.whole = int64_t(i);
          if (windows[i].ident) arg.window = *windows[i].ident;
          return "";
        }
      }
      if (!parse_window_ident(w)) {
        // The panel's own sections first: they win a tie.
        std::vector<std::string> names;
        for (const PanelWindow& window : windows) {
          const std::string section = window.section_name();
          names.push_back(section.substr(1, section.size() - 2));
        }
        for (std::string& name : window_names()) names.push_back(name);
        return "'" + w + "' is neither a window identifier nor a section" +
               " (nearest: " + nearest_names(w, std::move(names)) + ")";
      }
      // The word parsed as a window identifier, but no window of the panel carries it.
      return "no section of the panel holds window " + w;
    }
    case Kind::kChoice:
      return is_choice(param.name, w)
                 ? ""
                 : "'" + std::string(row.verb) + "' takes " +
                       choices_text(param.name);
    case Kind::kFrames: {
      const auto n = parse_decimal_or_hex(w);
      if (!n || *n < 0 || *n > kMaxFrames) return "bad frame count '" + w + "'";
      arg.whole = *n;
      return "";
    }
    case Kind::kSeconds: {
      const auto s = parse_number(w);
      // The bound is in frames, so seconds are capped at 3600 whatever the frame rate: 3600.5 is
      // refused, 0 accepted.
      if (!s || *s < 0 || *s * kFramesPerSecond > double(kMaxFrames))
        return "bad number of seconds '" + w + "'";
      arg.number = *s;
      return "";
    }
    case Kind::kEvents: {
      const size_t eq = w.find('=');
      // Splits at the first '=': "12=3" gives whole 12, number 3 and has_value true; a bare "12"
      // gives number 0 and has_value false, keeping EVENT and EVENT=0 apart.
      const auto event = parse_decimal_or_hex(std::string_view(w).substr(0, eq));
      const auto value =
          eq == w.npos ? std::optional<int64_t>(0)
                       : parse_decimal_or_hex(std::string_view(w).substr(eq + 1));
      if (!event || !value) return "'" + w + "' is not EVENT or EVENT=VALUE";
      arg.whole = *event;
      arg.number = double(*value);
      arg.has_value = eq != w.npos;
      return "";
    }
    case Kind::kField:
      // Only membership in kElementFields is tested; nothing but the word is stored.
      for (std::string_view f : kElementFields)
        if (f == w) return "";
      return "unknown element field '" + w + "'";
    case Kind::kText:
    case Kind::kTexts:
    case Kind::kFile:
    case Kind::kNone:
      return "";
  }
  // Reached only for a value outside the named kinds.
  return "";
}

// check sizes arguments to at least the four fixed parameters of the add row, so the subtraction
// starts from four or more; extra counts the words after Y.
std::string check_add(ScenarioCommand& cmd) {
  const std::string& name = cmd.arguments[0].word;
  const size_t bang = name.find('!');
  // The bang needs a character on each side: "M!G" passes, "!G" and "M!" do not.
  if (bang == std::string::npos || bang == 0 || bang + 1 == name.size())
    return "'" + name + "' is not MODULE!GAUGE";
  const size_t extra = cmd.arguments.size() - 4;
  const auto number = [&](size_t i) {
    return i < cmd.arguments.size() ? parse_decimal_or_hex_int32(cmd.arguments[i].word)
                                    : std::nullopt;
  };
  // add A!B VC01 10 20 100 50 "text" has three extras whose first two are numbers, so it is sized
  // and allowed; add A!B VC01 10 20 "t" "u" has two extras that are no size and is refused.
  const bool sized = extra >= 2 && number(4) && number(5);
  if (extra > (sized ? 3u : 1u))
    return "'add' takes MODULE!GAUGE WINDOW X Y [W H] [\"PARAMETER TEXT\"]";
  if (sized) {
    // Words 4 and 5 are items of the kTexts list, which read_argument leaves unparsed, so their
    // numbers are stored here.
    cmd.arguments[4].whole = *number(4);
    cmd.arguments[5].whole = *number(5);
    if (*number(4) <= 0 || *number(5) <= 0)
      return "a gauge's size must be positive, not " + cmd.arguments[4].word +
             " x " + cmd.arguments[5].word;
  }
  return "";
}

std::string check_positive_size(ScenarioCommand& cmd) {
  // The last two arguments were already read as whole numbers: resize tests W and H at 1 and 2,
  // window size at 2 and 3.
  const size_t at = cmd.arguments.size() - 2;
  if (cmd.arguments[at].whole <= 0 || cmd.arguments[at + 1].whole <= 0)
    return "a size must be positive, not " + cmd.arguments[at].word + " x " +
           cmd.arguments[at + 1].word;
  return "";
}

std::string check_element_value(ScenarioCommand& cmd) {
  ScenarioArgument& field = cmd.arguments[2];
  if (field.word == "text" || field.word == "drawn") return "";
  // Indices 3 and 4 are VALUE and TOLERANCE, kText parameters kept as words until here; a
  // TOLERANCE the line leaves out is skipped.
  for (size_t i = 3; i < 5; ++i) {
    ScenarioArgument& arg = cmd.arguments[i];
    if (!arg.given) continue;
    const auto value = parse_number(arg.word);
    if (!value) return "'" + arg.word + "' is not a number";
    arg.number = *value;
  }
  return "";
}

}  // namespace scenario
