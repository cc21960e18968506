/*
 * Holds the table of script commands and turns one text line into a checked ScenarioCommand.
 * read_line trims the line, skips blanks and comments and splits it into words; check then finds
 * the row through find_command, counts the words against the row's parameters, reads each argument
 * with read_argument and finally runs the row's own check. The row's index is stored in cmd.verb
 * and indexes kCommands, so table order fixes each command's number. A non-empty string from any
 * step is the line's problem.
 */
#include "host/script/commands.h"

#include <algorithm>
#include <iterator>

#include "host/script/runner.h"
#include "host/script/words.h"

namespace scenario {

namespace {

// Parameters shared by several rows; the mouse button is optional.
constexpr Param gauge_at{Kind::kGauge, "GAUGE"};
constexpr Param x_at{Kind::kX, "X"};
constexpr Param y_at{Kind::kY, "Y"};
constexpr Param button{Kind::kChoice, "left|right", true};
constexpr Param window_param{Kind::kWindow, "WINDOW"};
constexpr Param placed{Kind::kPlaced, "GAUGE"};

// A row's place here is the index find_command returns; rows leave check null when their arguments
// need no joint test.
constexpr CommandRow kCommandRows[] = {
    {.verb = "say",
     .params = {{{Kind::kTexts, "TEXT"}}},
     .help = "a heading in the transcript",
     .run = &Runner::run_nothing},
    {.verb = "set",
     .params = {{{Kind::kVariable, "VARIABLE"}, {Kind::kNumber, "VALUE"}}},
     .help = "sets a variable (BCD variables take `0x` words)",
     .run = &Runner::run_set},
    {.verb = "frames",
     .params = {{{Kind::kFrames, "N"}}},
     .help = "runs N frames (18 a second)",
     .run = &Runner::run_frames},
    {.verb = "seconds",
     .params = {{{Kind::kSeconds, "S"}}},
     .help = "runs frames for S seconds of simulated time",
     .run = &Runner::run_seconds},
    {.verb = "click",
     .params = {{gauge_at, x_at, y_at, button}},
     .help = "one press",
     .run = &Runner::run_click},
    {.verb = "hold",
     .params = {{gauge_at, x_at, y_at, {Kind::kSeconds, "SECONDS"}, button}},
     .help = "press and hold while frames run",
     .run = &Runner::run_hold},
    {.verb = "drag",
     .params = {{gauge_at,
                 {Kind::kX, "X0"},
                 {Kind::kY, "Y0"},
                 {Kind::kX, "X1"},
                 {Kind::kY, "Y1"},
                 {Kind::kSteps, "STEPS", true}}},
     .help = "left press, then moves, one frame per step (4)",
     .run = &Runner::run_drag},
    {.verb = "hover",
     .params = {{gauge_at, x_at, y_at}},
     .help = "prints the tooltip",
     .run = &Runner::run_hover},
    {.verb = "open",
     .params = {{window_param}},
     .help = "opens a panel window",
     .run = &Runner::run_open},
    {.verb = "close",
     .params = {{window_param}},
     .help = "closes a panel window",
     .run = &Runner::run_close},
    {.verb = "toggle",
     .params = {{window_param}},
     .help = "opens a closed panel window, closes an open one",
     .run = &Runner::run_toggle},
    {.verb = "fail",
     .params = {{{Kind::kFailureKey, "KEY"}, {Kind::kChoice, "on|off"}}},
     .help = "sets a host failure (a key some element of the panel lists)",
     .run = &Runner::run_fail},
    {.verb = "model",
     .params = {{{Kind::kChoice, "on|off"}}},
     .help = "runs or freezes the aircraft's model (frozen, values set by "
             "hand stay put)",
     .run = &Runner::run_model},
    {.verb = "light",
     .params = {{{Kind::kChoice, "day|night"}}},
     .help = "daylight or night for the pictures (day at the start)",
     .run = &Runner::run_light},
    {.verb = "picture",
     .params = {{{Kind::kDrawable, "WINDOW"}, {Kind::kFile, "FILE"}}},
     .help = "writes a PNG of an open window as it looks now (WINDOW may "
             "also name a section: `Vcockpit01`)",
     .run = &Runner::run_picture},
    {.verb = "show var",
     .params = {{{Kind::kVariable, "VARIABLE"}}},
     .help = "prints a variable",
     .run = &Runner::run_show_var},
    {.verb = "show ident",
     .params = {},
     .help = "prints whether each receiver's station ident is heard",
     .run = &Runner::run_show_ident},
    {.verb = "show",
     .params = {{gauge_at, {Kind::kWhole, "ELEMENT"}}},
     .help = "prints an element",
     .run = &Runner::run_show},
    {.verb = "expect events",
     .params = {{{Kind::kEvents, "EVENT[=VALUE]", true}}},
     .help = "exactly these events came from the previous command",
     .run = &Runner::run_expect_events},
    {.verb = "expect var",
     .params = {{{Kind::kVariable, "VARIABLE"},
                 {Kind::kNumber, "VALUE"},
                 {Kind::kNumber, "TOLERANCE", true}}},
     .help = "the variable holds VALUE, within TOLERANCE (0.0005)",
     .run = &Runner::run_expect_var},
    {.verb = "expect element",
     .params = {{gauge_at,
                 {Kind::kWhole, "ELEMENT"},
                 {Kind::kField, "FIELD"},
                 {Kind::kText, "VALUE"},
                 {Kind::kText, "TOLERANCE", true}}},
     .help = "the element's FIELD is VALUE (numbers within TOLERANCE); "
             "FIELD: value, x, y, rotation, angle, index, text, drawn (yes/no)",
     .check = check_element_value,
     .run = &Runner::run_expect_element},
    {.verb = "expect tooltip",
     .params = {{gauge_at, x_at, y_at, {Kind::kText, "TEXT"}}},
     .help = "the tooltip at (X, Y) reads TEXT",
     .run = &Runner::run_expect_tooltip},
    {.verb = "expect window",
     .params = {{window_param, {Kind::kChoice, "open|closed"}}},
     .help = "the window is open or closed",
     .run = &Runner::run_expect_window},
    {.verb = "move",
     .params = {{placed, {Kind::kWhole, "X"}, {Kind::kWhole, "Y"}}},
     .help = "edits the panel: the gauge's top left to (X, Y) on its window, "
             "in the window's units",
     .run = &Runner::run_move,
     .edits = true},
    {.verb = "resize",
     .params = {{placed, {Kind::kWhole, "W"}, {Kind::kWhole, "H"}}},
     .help = "edits the panel: the gauge's width and height",
     .check = check_positive_size,
     .run = &Runner::run_resize,
     .edits = true},
    {.verb = "add",
     .params = {{{Kind::kText, "MODULE!GAUGE"},
                 {Kind::kDrawable, "WINDOW"},
                 {Kind::kWhole, "X"},
                 {Kind::kWhole, "Y"},
                 {Kind::kTexts, "W H] [\"PARAMETER TEXT\"", true}}},
     .help = "edits the panel: places a gauge on the window, as its next "
             "gaugeNN",
     .check = check_add,
     .run = &Runner::run_add,
     .edits = true},
    {.verb = "remove",
     .params = {{placed}},
     .help = "edits the panel: the gauge's line goes, the window's later "
             "gauges numbered one lower",
     .run = &Runner::run_remove,
     .edits = true},
    {.verb = "window",
     .params = {{{Kind::kDrawable, "WINDOW"},
                 {Kind::kChoice, "size"},
                 {Kind::kWhole, "W"},
                 {Kind::kWhole, "H"}}},
     .help = "edits the panel: the window's size_mm",
     .check = check_positive_size,
     .run = &Runner::run_window,
     .edits = true},
    {.verb = "undo",
     .params = {},
     .help = "takes back the latest edit",
     .run = &Runner::run_undo,
     .edits = true},
    {.verb = "redo",
     .params = {},
     .help = "makes again the edit undo took back",
     .run = &Runner::run_redo,
     .edits = true},
    {.verb = "discard",
     .params = {},
     .help = "throws every unsaved edit away and reads the panel file as it "
             "is on disk",
     .run = &Runner::run_discard,
     .edits = true},
    {.verb = "save",
     .params = {{{Kind::kFile, "FILE", true}}},
     .help = "writes the edited panel file in place (the file as first read "
             "kept beside it as .bak; refused when the file changed on disk "
             "since it was read), or a copy to FILE",
     .run = &Runner::run_save},
};
static_assert(std::size(kCommandRows) == kCommandCount);

}  // namespace

// The table as a fixed-size span, indexed by the verb stored in a command.
const std::span<const CommandRow, kCommandCount> kCommands{kCommandRows};

// w must hold at least one word, since w[0] is read without a size test.
std::optional<size_t> find_command(const std::vector<std::string>& w,
                                   std::string& problem) {
  // Two-word verbs are tried first, so "show var ALT" finds "show var" rather than "show"; with a
  // single word, two is empty and matches no verb.
  const std::string two = w.size() > 1 ? w[0] + " " + w[1] : "";
  for (size_t i = 0; i < kCommandCount; ++i)
    if (kCommands[i].verb == two) return i;
  for (size_t i = 0; i < kCommandCount; ++i)
    if (kCommands[i].verb == w[0]) return i;
  // No row matched: the second words of the rows this first word begins are listed, so a bare
  // "expect" gives "'expect' takes events, var, element, tooltip or window" in table order.
  std::vector<std::string_view> kinds;
  for (const CommandRow& row : kCommands)
    if (row.verb.starts_with(w[0] + " "))
      kinds.push_back(row.verb.substr(w[0].size() + 1));
  if (kinds.empty()) {
    problem = "unknown command '" + w[0] + "'";
  } else {
    problem = "'" + w[0] + "' takes ";
    for (size_t i = 0; i < kinds.size(); ++i)
      problem += std::string(i == 0                  ? ""
                             : i + 1 == kinds.size() ? " or "
                                                     : ", ") +
                 std::string(kinds[i]);
  }
  return std::nullopt;
}

std::string check(ScenarioCommand& cmd, const Host& host, bool panel_settled) {
  std::string problem;
  const auto found = find_command(cmd.words, problem);
  if (!found) return problem;
  cmd.verb = *found;
  const CommandRow& row = kCommands[cmd.verb];
  // skip counts the verb's own words, two for rows like "show var".
  const size_t skip = row.verb.find(' ') == row.verb.npos ? 1 : 2;
  const size_t given = cmd.words.size() - skip;
  size_t low = 0, high = 0;
  bool list = false;
  // low counts required single parameters and high every parameter before kNone; for click (GAUGE
  // X Y [left|right]) low is 3 and high 4, so two words or five words fail.
  for (const Param& p : row.params) {
    if (p.kind == Kind::kNone) break;
    list = list || is_list(p.kind);
    if (!p.optional && !is_list(p.kind)) ++low;
    ++high;
  }
  // The usage without the verb and its space follows, e.g. "'click' takes GAUGE X Y [left|right]".
  if (given < low || (!list && given > high))
    return "'" + std::string(row.verb) + "' takes " +
           (high == 0 ? "no arguments"
                      : usage(row).substr(row.verb.size() + 1));
  // A list takes every word left; other parameters one each.
  const size_t fixed = list ? high - 1 : high;
  // With a list the vector holds every given word; without one it has a slot per parameter, so an
  // omitted optional parameter still has a default argument. For add, four fixed parameters and
  // seven words make seven arguments.
  cmd.arguments.assign(list ? std::max(fixed, given) : high, {});
  for (size_t i = 0; i < cmd.arguments.size(); ++i) {
    // Arguments past the last parameter all use it, the list; a row with no parameters gets an
    // empty vector, so high - 1 is never used.
    const Param& param = row.params[std::min(i, high - 1)];
    // Slots beyond the given words stay default and are not read.
    if (i >= given) continue;
    cmd.arguments[i].word = cmd.words[skip + i];
    if (std::string e =
            read_argument(row, param, host, panel_settled, cmd.arguments[i]);
        !e.empty())
      return e;
  }
  // The row's joint check runs only after every argument passed its own, and may rewrite
  // arguments.
  return row.check ? row.check(cmd) : "";
}

LineRead read_line(std::string_view line, int line_number, const Host& host,
                   bool panel_settled, ScenarioCommand& cmd,
                   std::string& problem) {
  // Trailing carriage returns go with spaces and tabs, so lines from CRLF files read the same.
  while (!line.empty() &&
         (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
    line.remove_suffix(1);
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
    line.remove_prefix(1);
  // Blank and # lines return kNothing with cmd and problem untouched.
  if (line.empty() || line.front() == '#') return LineRead::kNothing;
  // Reset so no words or arguments carry over from the previous line.
  cmd = {};
  cmd.line = line_number;
  cmd.source = std::string(line);
  bool quotes_closed = true;
  cmd.words = split_words(line, quotes_closed);
  // An unclosed quote is reported instead of checking the words.
  problem = quotes_closed ? check(cmd, host, panel_settled)
                          : "unterminated quoted text";
  return problem.empty() ? LineRead::kCommand : LineRead::kError;
}

}  // namespace scenario
