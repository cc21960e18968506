/*
 * Reads script text into commands and runs them against a host, writing a transcript of what each
 * command does. `parse_scenario` splits the text into lines, and `read_line` checks each line
 * against the host. Commands that edit the panel mark every later line as read against an
 * unsettled panel. `ScenarioSession` owns a `Runner` and forwards to it: call `start`, then `run`
 * for each command (or `begin_frames`, `run_frames`, `end_frames` to clock frames step by step),
 * then `stop`. Each command reaches its routine through the member pointer in its `kCommands` row,
 * and `flush` writes the host's observations after each step.
 */
#include "host/script/scenario.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <map>
#include <optional>

#include "host/core/nearest_names.h"
#include "host/core/number_text.h"
#include "host/files/text.h"
#include "host/panel_file/panel_document.h"
#include "host/script/arguments.h"
#include "host/script/commands.h"
#include "host/script/runner.h"
#include "host/script/words.h"

using namespace scenario;

// Finds a frames or seconds command by comparing its row's routine pointer, and returns -1 for any
// other command or a verb past the table. Seconds are rounded to whole frames, so `seconds 2`
// gives llround(2 * kFramesPerSecond).
int64_t scenario_frames_of(const ScenarioCommand& cmd) {
  if (cmd.verb >= std::size(kCommands)) return -1;
  const auto run = kCommands[cmd.verb].run;
  if (run == &Runner::run_frames) return arg(cmd, 0).whole;
  if (run == &Runner::run_seconds)
    return std::llround(arg(cmd, 0).number * kFramesPerSecond);
  return -1;
}

namespace scenario {

namespace {

// Right button only when the argument was given and reads "right"; any other word, or none, gives
// the left button.
uint32_t button_of(const ScenarioArgument& arg) {
  return arg.given && arg.word == "right" ? kMouseRightSingle
                                          : kMouseLeftSingle;
}

double tolerance(const ScenarioArgument& arg) {
  return arg.given ? arg.number : kDefaultTolerance;
}

// The bound is inclusive: got 10.04 against want 10 passes with tol 0.05.
bool near(double got, double want, double tol) {
  return std::fabs(got - want) <= tol;
}

}  // namespace

// The echo comes before the host starts, so the observations made while starting are listed under
// it.
void Runner::start(std::string_view echo) {
  if (!echo.empty()) out_ << "> " << echo << "\n";
  host_->start();
  flush();
}

// Once interrupted, every later command is skipped, even its echo. Resetting `acted_` makes
// `events_of_last_command` empty unless the routine goes through `action`.
void Runner::run(const ScenarioCommand& cmd) {
  if (interrupted()) return;
  out_ << "> " << cmd.source << "\n";
  acted_ = false;
  refusal_.clear();
  (this->*kCommands[cmd.verb].run)(cmd);
  flush();
}

void Runner::stop(std::string_view echo) {
  // Pictures are taken before the host stops, while its windows are still open, and not after an
  // interruption.
  if (!options_.pictures_folder.empty() && !interrupted()) pictures_at_end();
  if (!echo.empty()) out_ << "> " << echo << "\n";
  host_->stop();
  flush();
}

void Runner::run_set(const ScenarioCommand& cmd) {
  const AircraftVariable& var = *arg(cmd, 0).variable;
  // Inside `action`, so the events the set sends become `last_events_`.
  action([&] {
    if (!host_->aircraft().set(var.token, arg(cmd, 1).number))
      out_ << "  " << var.name << " cannot hold " << arg(cmd, 1).word << "\n";
  });
}

void Runner::run_frames(const ScenarioCommand& cmd) {
  action([&] { frames(arg(cmd, 0).whole); });
}

void Runner::run_seconds(const ScenarioCommand& cmd) {
  action([&] { frames(std::llround(arg(cmd, 0).number * kFramesPerSecond)); });
}

// The first half of a frames command the caller clocks itself through `clock_frames`, before
// `end_frames`. It echoes and resets like `run`, but it does not check for interruption, and it
// echoes nothing for a command that is not frames or seconds. Events sent before this call are
// taken and dropped, so `end_frames` keeps only those sent during the frames.
int64_t Runner::begin_frames(const ScenarioCommand& cmd) {
  const int64_t count = scenario_frames_of(cmd);
  if (count < 0) return -1;
  out_ << "> " << cmd.source << "\n";
  acted_ = false;
  refusal_.clear();
  host_->take_sent_events();
  return count;
}

// click GAUGE X Y [button], hold GAUGE X Y SECONDS [button],
// drag GAUGE X0 Y0 X1 Y1 [STEPS]
void Runner::press(const ScenarioCommand& cmd, char how) {
  GaugeInstance* g = gauge(cmd, arg(cmd, 0));
  if (g == nullptr) return;
  // Coordinates are narrowed to 32 bits here and again for hover and tooltips.
  const int32_t x = int32_t(arg(cmd, 1).whole), y = int32_t(arg(cmd, 2).whole);
  // A drag may end past the edge, as a lever held against its stop.
  if (!on_gauge(cmd, *g, x, y)) return;
  // A drag always uses the left button. A hold's optional button follows SECONDS as argument 4,
  // and a click's follows Y as argument 3.
  const uint32_t button = how == 'd'   ? kMouseLeftSingle
                          : how == 'h' ? button_of(arg(cmd, 4))
                                       : button_of(arg(cmd, 3));
  action([&] {
    const MouseRect* area = host_->press(*g, x, y, button);
    // A press nothing answers still counts as acted, with whatever events the press sent.
    if (area == nullptr) {
      out_ << "  nothing answers\n";
      return;
    }
    // Writes the press's own observations before the frames that follow, so each is listed under
    // the frame it came from.
    flush();
    if (how == 'h') {
      const int64_t count = std::llround(arg(cmd, 3).number * kFramesPerSecond);
      // Counting from 1 means the repeat goes out on frames kRepeatFrames, 2 * kRepeatFrames and
      // so on, and only for an area flagged kMouseRepeat.
      for (int64_t f = 1; f <= count; ++f) {
        frames(1);
        if (interrupted()) break;
        if ((area->mouse_flags & kMouseRepeat) && f % kRepeatFrames == 0)
          host_->repeat(*g, area, x, y, button);
        flush();
      }
    } else if (how == 'd') {
      const int64_t steps =
          arg(cmd, 5).given ? arg(cmd, 5).whole : kDefaultDragSteps;
      const int64_t x1 = arg(cmd, 3).whole, y1 = arg(cmd, 4).whole;
      // Integer steps from the start point: x 10 to 20 in 4 steps gives 12, 15, 17, 20, so the
      // last step always lands on the end. Zero steps moves nothing.
      for (int64_t s = 1; s <= steps; ++s) {
        frames(1);
        if (interrupted()) break;
        host_->drag(*g, area, int32_t(x + (x1 - x) * s / steps),
                    int32_t(y + (y1 - y) * s / steps));
        flush();
      }
    }
  });
}

void Runner::run_hover(const ScenarioCommand& cmd) {
  GaugeInstance* g = gauge(cmd, arg(cmd, 0));
  if (g == nullptr || !on_gauge(cmd, *g, arg(cmd, 1).whole, arg(cmd, 2).whole))
    return;
  action([&] {
    const std::string text = host_->tooltip(*g, int32_t(arg(cmd, 1).whole),
                                            int32_t(arg(cmd, 2).whole));
    out_ << "  " << (text.empty() ? "no tooltip" : "tooltip \"" + text + "\"")
         << "\n";
  });
}

void Runner::run_open(const ScenarioCommand& cmd) {
  action([&] { host_->open_window(arg(cmd, 0).window); });
}

void Runner::run_close(const ScenarioCommand& cmd) {
  action([&] { host_->close_window(arg(cmd, 0).window); });
}

void Runner::run_toggle(const ScenarioCommand& cmd) {
  action([&] { host_->toggle_window(arg(cmd, 0).window); });
}

void Runner::run_fail(const ScenarioCommand& cmd) {
  action([&] {
    host_->set_failure(int32_t(arg(cmd, 0).whole), arg(cmd, 1).word == "on");
  });
}

// Not run through `action`: `acted_` stays false, and `last_events_` still holds the previous
// command's events, which a following `expect events` compares against.
void Runner::run_model(const ScenarioCommand& cmd) {
  host_->aircraft().set_model_enabled(arg(cmd, 0).word == "on");
}

void Runner::run_light(const ScenarioCommand& cmd) {
  night_ = arg(cmd, 0).word == "night";
}

// Draws one window to `path` and reports the picture's size as `shown`. Failures, including a run
// with no renderer, are counted in `failed_pictures`. They are written to the transcript and to
// `errors`, with file and line when a command asked for the picture and under the program's name
// at the end of a run.
void Runner::picture(size_t window, const std::string& path,
                     const std::string& shown, const ScenarioCommand* cmd) {
  std::string error;
  if (options_.renderer == nullptr) {
    error = "this run draws no pictures";
  } else {
    const WindowPicture drawn =
        options_.renderer->render(*host_, window, night_);
    for (const std::string& note : drawn.notes)
      out_ << "  note: " << note << "\n";
    if (write_png(drawn.image, path, error)) {
      out_ << "  " << shown << ": " << drawn.image.width << " x "
           << drawn.image.height << "\n";
      return;
    }
  }
  ++outcome_.failed_pictures;
  out_ << "  picture not written: " << error << "\n";
  if (cmd != nullptr)
    errors_ << file_ << ":" << cmd->line << ": " << error << "\n";
  else
    errors_ << "corvelain_host: " << error << "\n";
}

bool Runner::waits_for_first_frame(size_t window) const {
  // Only running gauges on an open window count, and only by the `updated` flag of their first
  // state.
  for (const GaugeInstance& g : host_->instances())
    if (g.window == window && g.installed && !g.stopped && !g.states.empty() &&
        !g.states.front().updated)
      return true;
  return false;
}

void Runner::run_picture(const ScenarioCommand& cmd) {
  const size_t window = size_t(arg(cmd, 0).whole);
  // A closed window is noted in the transcript but counts as no failure.
  if (!host_->window_open_at(window)) {
    out_ << "  window " << arg(cmd, 0).word << " is not open\n";
    return;
  }
  if (waits_for_first_frame(window)) first_frame();
  picture(window, arg(cmd, 1).word, arg(cmd, 1).word, &cmd);
}

// Every open window, named after its section: Window00.png, Vcockpit01.png.
void Runner::pictures_at_end() {
  out_ << "> pictures\n";
  // One frame serves every window, so the loop stops at the first window that needs it.
  for (size_t w = 0; w < host_->panel().windows.size(); ++w)
    if (host_->window_open_at(w) && waits_for_first_frame(w)) {
      first_frame();
      break;
    }
  std::error_code ignored;
  // A folder that cannot be made is not reported here.
  std::filesystem::create_directories(options_.pictures_folder, ignored);
  const auto& windows = host_->panel().windows;
  for (size_t w = 0; w < windows.size(); ++w) {
    if (!host_->window_open_at(w)) continue;
    std::string name = windows[w].section_name();
    // Drops the name's first and last characters, so a section written as [Window00] gives
    // Window00.png.
    name = name.substr(1, name.size() - 2) + ".png";
    picture(w,
            (std::filesystem::path(options_.pictures_folder) / name).string(),
            name, nullptr);
  }
}

void Runner::run_show_var(const ScenarioCommand& cmd) {
  const AircraftVariable& var = *arg(cmd, 0).variable;
  out_ << "  " << var.name << " = " << variable_text(host_->aircraft(), var)
       << "\n";
}

void Runner::run_show_ident(const ScenarioCommand&) {
  const IdentAudio ident = host_->aircraft().ident_audio();
  const auto heard = [](bool on) { return on ? "on" : "off"; };
  out_ << "  ident ADF " << heard(ident.adf) << ", NAV1 " << heard(ident.nav1)
       << ", NAV2 " << heard(ident.nav2) << "\n";
}

void Runner::run_show(const ScenarioCommand& cmd) {
  GaugeInstance* g = gauge(cmd, arg(cmd, 0));
  if (g == nullptr) return;
  const std::string& gauge_word = arg(cmd, 0).word;
  const std::string& element_word = arg(cmd, 1).word;
  ElementView view;
  if (!host_->element_view(*g, int(arg(cmd, 1).whole), view))
    out_ << "  " << gauge_word << " has no element " << element_word << "\n";
  else
    out_ << "  " << gauge_word << " " << element_word << ": " << describe(view)
         << "\n";
}

// Passes only when the count matches and each event matches in order. The id must be equal, and
// the value is compared, exactly, only for arguments that carry one. The report lists what was
// sent as id=value, such as 66587=1. It compares `last_events_` whether or not the latest command
// acted.
void Runner::run_expect_events(const ScenarioCommand& cmd) {
  std::string expected, got;
  bool same = cmd.arguments.size() == last_events_.size();
  for (size_t i = 0; i < cmd.arguments.size(); ++i) {
    const ScenarioArgument& a = cmd.arguments[i];
    expected += (expected.empty() ? "" : " ") + a.word;
    if (!same) continue;
    const SentEvent& sent = last_events_[i];
    same = sent.event == a.whole && (!a.has_value || sent.value == a.number);
  }
  for (const SentEvent& e : last_events_)
    got += (got.empty() ? "" : " ") + std::to_string(e.event) + "=" +
           std::to_string(e.value);
  if (!same) fail(cmd, "events [" + expected + "]", "[" + got + "]");
}

void Runner::run_expect_var(const ScenarioCommand& cmd) {
  const AircraftVariable& var = *arg(cmd, 0).variable;
  // BCD variables are compared by their integer reading, others by their number.
  const double got = var.bcd ? host_->aircraft().integer(var.token)
                             : host_->aircraft().number(var.token);
  if (!near(got, arg(cmd, 1).number, tolerance(arg(cmd, 2))))
    fail(cmd, std::string(var.name) + " = " + arg(cmd, 1).word,
         variable_text(host_->aircraft(), var));
}

void Runner::run_expect_window(const ScenarioCommand& cmd) {
  const bool open = host_->window_open(arg(cmd, 0).window);
  const std::string& want = arg(cmd, 1).word;
  if (open != (want == "open"))
    fail(cmd, "window " + arg(cmd, 0).word + " " + want,
         open ? "open" : "closed");
}

void Runner::run_expect_tooltip(const ScenarioCommand& cmd) {
  GaugeInstance* g = gauge(cmd, arg(cmd, 0));
  if (g == nullptr || !on_gauge(cmd, *g, arg(cmd, 1).whole, arg(cmd, 2).whole))
    return;
  const std::string got = host_->tooltip(*g, int32_t(arg(cmd, 1).whole),
                                         int32_t(arg(cmd, 2).whole));
  const std::string& want = arg(cmd, 3).word;
  if (got != want) fail(cmd, "tooltip \"" + want + "\"", "\"" + got + "\"");
}

// `text` and `drawn` compare exactly. `drawn` takes yes, true or 1 as drawn and any other word as
// not drawn. Every other field is numeric with a tolerance; a field name not matched below reads
// `values[0]`.
void Runner::run_expect_element(const ScenarioCommand& cmd) {
  GaugeInstance* g = gauge(cmd, arg(cmd, 0));
  if (g == nullptr) return;
  ElementView view;
  if (!host_->element_view(*g, int(arg(cmd, 1).whole), view)) {
    fail(cmd, "element " + arg(cmd, 1).word + " of " + arg(cmd, 0).word,
         "no such element");
    return;
  }
  const std::string& field = arg(cmd, 2).word;
  const ScenarioArgument& want = arg(cmd, 3);
  if (field == "text") {
    if (view.text != want.word)
      fail(cmd, "text \"" + want.word + "\"", "\"" + view.text + "\"");
    return;
  }
  if (field == "drawn") {
    const bool drawn =
        want.word == "yes" || want.word == "true" || want.word == "1";
    if (view.drawn != drawn)
      fail(cmd, "drawn " + want.word, view.drawn ? "drawn" : "not drawn");
    return;
  }
  double got = view.values[0];
  if (field == "y") got = view.values[1];
  if (field == "rotation") got = view.values[2];
  if (field == "angle") got = view.angle;
  if (field == "index") got = view.icon_index;
  const double tol = tolerance(arg(cmd, 4));
  bool ok = near(got, want.number, tol);
  // Example: got 359, want 1, tol 3 fails the plain check; diff is 358, and min(358, 2) = 2
  // passes.
  if (field == "angle" && !ok) {
    // Angles compare around the dial.
    const double diff = std::fmod(std::fabs(got - want.number), 360.0);
    ok = std::min(diff, 360.0 - diff) <= tol;
  }
  if (!ok) fail(cmd, field + " " + want.word, fixed_text(got));
}

// The old host's stop is written before the swap. The aircraft state carries over to the new host.
// Clearing the events keeps `expect events` from matching what the old host sent.
void Runner::replace_host(Host& next, std::string_view echo) {
  if (!echo.empty()) out_ << "> " << echo << "\n";
  host_->stop();
  flush();
  next.aircraft().copy_state_from(host_->aircraft());
  host_ = &next;
  last_events_.clear();
  acted_ = false;
  host_->start();
  flush();
}

// Parses the document's text as the panel file would be read, so an edit is checked like the file
// itself. A parse or rebuild failure returns its reason before the open-window states are touched.
// Windows are matched by section name after the rebuild; a window new to the panel keeps whatever
// state the rebuild gave it.
std::string Runner::rebuild_to(const PanelDocument& document) {
  PanelConfigResult parsed =
      parse_panel_config(panel_document_text(document), editor_->path());
  if (auto* error = std::get_if<PanelConfigError>(&parsed))
    return error->message();
  // An edit keeps the windows open or closed as they were: one opened to
  // place its gauges stays open while they are placed.
  std::map<std::string, bool> was_open;
  for (size_t w = 0; w < host_->panel().windows.size(); ++w)
    was_open[host_->panel().windows[w].section_name()] =
        host_->window_open_at(w);
  std::string why = rebuild_(std::move(std::get<PanelConfig>(parsed)));
  if (!why.empty()) return why;
  for (size_t w = 0; w < host_->panel().windows.size(); ++w) {
    const auto before = was_open.find(host_->panel().windows[w].section_name());
    if (before != was_open.end() && before->second != host_->window_open_at(w))
      host_->set_window_open_at(w, before->second);
  }
  flush();
  return "";
}

// `change` works on a copy of the editor's document. The copy is committed, with the command's
// source as its label, only when both the change and the rebuild succeed, so a refused edit leaves
// the editor's document as it was.
bool Runner::edit(const ScenarioCommand& cmd,
                  const std::function<std::string(PanelDocument&)>& change) {
  if (editor_ == nullptr) {
    refuse(cmd, "this run does not edit its panel file");
    return false;
  }
  PanelDocument next = editor_->document();
  std::string why = change(next);
  if (why.empty()) why = rebuild_to(next);
  if (!why.empty()) {
    refuse(cmd, why);
    return false;
  }
  editor_->commit(std::move(next), cmd.source);
  return true;
}

const GaugeInstance* Runner::placed(const ScenarioCommand& cmd,
                                    const ScenarioArgument& arg) {
  if (std::string why = placed_problem(*host_, arg); !why.empty()) {
    refuse(cmd, why);
    return nullptr;
  }
  return host_->find_instance(arg.gauge, int(arg.whole));
}

// Half-open bounds: on a 640 x 480 window, x runs 0 to 639 and y 0 to 479.
bool Runner::inside(const ScenarioCommand& cmd, size_t window, int64_t x,
                    int64_t y) {
  const PanelWindow& w = host_->panel().windows[window];
  if (x >= 0 && y >= 0 && x < w.width && y < w.height) return true;
  refuse(cmd, "(" + std::to_string(x) + ", " + std::to_string(y) +
                  ") is outside " + w.section_name() + " (" +
                  std::to_string(w.width) + " x " + std::to_string(w.height) +
                  ")");
  return false;
}

// Without a renderer, or with no frame for the gauge, every point is accepted. Only argument 0
// names the gauge in the refusal.
bool Runner::on_gauge(const ScenarioCommand& cmd, const GaugeInstance& gauge,
                      int64_t x, int64_t y) {
  if (options_.renderer == nullptr) return true;
  const std::optional<GaugeFrame> frame =
      options_.renderer->gauge_frame_of(gauge);
  if (!frame) return true;
  const std::string why = point_off_gauge({.gauge = arg(cmd, 0).word,
                                           .name = arg(cmd, 0).gauge,
                                           .ordinal = int(arg(cmd, 0).whole),
                                           .x = x,
                                           .y = y},
                                          *frame);
  if (why.empty()) return true;
  // Nothing was sent: `expect events` after it finds none.
  last_events_.clear();
  acted_ = true;
  refuse(cmd, why);
  return false;
}

void Runner::run_move(const ScenarioCommand& cmd) {
  const GaugeInstance* g = placed(cmd, arg(cmd, 0));
  const int32_t x = int32_t(arg(cmd, 1).whole), y = int32_t(arg(cmd, 2).whole);
  // Only the new top-left corner is checked against the gauge's window.
  if (g == nullptr || !inside(cmd, g->window, x, y)) return;
  const int line = g->placement->line;
  if (edit(cmd,
           [&](PanelDocument& d) { return move_gauge_line(d, line, x, y); }))
    out_ << "  " << arg(cmd, 0).word << " at " << x << ", " << y << "\n";
}

void Runner::run_resize(const ScenarioCommand& cmd) {
  const GaugeInstance* g = placed(cmd, arg(cmd, 0));
  if (g == nullptr) return;
  const int32_t w = int32_t(arg(cmd, 1).whole), h = int32_t(arg(cmd, 2).whole);
  const int line = g->placement->line;
  if (edit(cmd,
           [&](PanelDocument& d) { return resize_gauge_line(d, line, w, h); }))
    out_ << "  " << arg(cmd, 0).word << " " << w << " x " << h << "\n";
}

// The name is split at '!' into module and gauge; without a '!', npos + 1 wraps to 0 and both get
// the whole name. Width and height are read only when arguments 4 and 5 both parse as integers;
// otherwise argument 4, if present, is the parameter text.
void Runner::run_add(const ScenarioCommand& cmd) {
  const std::string& name = arg(cmd, 0).word;
  const size_t window = size_t(arg(cmd, 1).whole);
  NewGaugeLine gauge;
  gauge.module = name.substr(0, name.find('!'));
  gauge.gauge = name.substr(name.find('!') + 1);
  gauge.x = int32_t(arg(cmd, 2).whole);
  gauge.y = int32_t(arg(cmd, 3).whole);
  size_t text = 4;
  if (cmd.arguments.size() >= 6 && parse_decimal_or_hex_int32(arg(cmd, 4).word) &&
      parse_decimal_or_hex_int32(arg(cmd, 5).word)) {
    gauge.width = int32_t(arg(cmd, 4).whole);
    gauge.height = int32_t(arg(cmd, 5).whole);
    text = 6;
  }
  if (text < cmd.arguments.size()) gauge.parameter_text = arg(cmd, text).word;
  if (!inside(cmd, window, gauge.x, gauge.y)) return;
  const int header = host_->panel().windows[window].line;
  int line = 0;
  // `add_gauge_line` reports the new line through `line`. After the rebuild, each instance placed
  // from that line is listed.
  if (!edit(cmd, [&](PanelDocument& d) {
        return add_gauge_line(d, header, gauge, line);
      }))
    return;
  for (const GaugeInstance& g : host_->instances())
    if (g.placement->line == line)
      out_ << "  " << scenario_gauge_reference(g) << " placed on "
           << host_->panel().windows[window].section_name() << "\n";
}

void Runner::run_remove(const ScenarioCommand& cmd) {
  const GaugeInstance* g = placed(cmd, arg(cmd, 0));
  if (g == nullptr) return;
  const std::string section = host_->panel().windows[g->window].section_name();
  const int header = host_->panel().windows[g->window].line;
  const int line = g->placement->line;
  if (edit(cmd, [&](PanelDocument& d) {
        return remove_gauge_line(d, header, line);
      }))
    out_ << "  " << arg(cmd, 0).word << " taken off " << section << "\n";
}

void Runner::run_window(const ScenarioCommand& cmd) {
  const PanelWindow& window = host_->panel().windows[size_t(arg(cmd, 0).whole)];
  const std::string section = window.section_name();
  const int header = window.line;
  const int32_t w = int32_t(arg(cmd, 2).whole), h = int32_t(arg(cmd, 3).whole);
  if (edit(cmd, [&](PanelDocument& d) {
        return set_window_size_line(d, header, w, h);
      }))
    out_ << "  " << section << " " << w << " x " << h << "\n";
}

// The panel is rebuilt to the earlier document before the editor moves back, so a failed rebuild
// leaves the history where it was.
void Runner::run_undo(const ScenarioCommand& cmd) {
  std::string what;
  const PanelDocument* target =
      editor_ != nullptr ? editor_->undo_target(what) : nullptr;
  if (target == nullptr) return refuse(cmd, "no edit to undo");
  if (std::string why = rebuild_to(*target); !why.empty())
    return refuse(cmd, why);
  editor_->undone();
  out_ << "  undid " << what << "\n";
}

void Runner::run_redo(const ScenarioCommand& cmd) {
  std::string what;
  const PanelDocument* target =
      editor_ != nullptr ? editor_->redo_target(what) : nullptr;
  if (target == nullptr) return refuse(cmd, "no edit to redo");
  if (std::string why = rebuild_to(*target); !why.empty())
    return refuse(cmd, why);
  editor_->redone();
  out_ << "  redid " << what << "\n";
}

// Reads the file rather than undoing, since the saved state may lie
// behind the edits or ahead of them (undone past a save), or the file may
// have changed on disk since.
void Runner::run_discard(const ScenarioCommand& cmd) {
  if (editor_ == nullptr)
    return refuse(cmd, "this run does not edit its panel file");
  std::string text;
  if (std::string why = editor_->read_on_disk(text); !why.empty())
    return refuse(cmd, why + "; the edits are kept");
  if (std::string why = rebuild_to(read_panel_document(text)); !why.empty())
    return refuse(cmd, why + "; the edits are kept");
  editor_->reread(std::move(text));
  out_ << "  read " << file_name_only(editor_->path())
       << " as it is on disk, every unsaved edit thrown away\n";
}

void Runner::run_save(const ScenarioCommand& cmd) {
  if (editor_ == nullptr)
    return refuse(cmd, "this run does not edit its panel file");
  const ScenarioArgument& file = arg(cmd, 0);
  if (file.given) {
    if (std::string why = editor_->save_copy(file.word); !why.empty())
      return refuse(cmd, why);
    out_ << "  saved a copy as " << file.word << "\n";
    return;
  }
  // Read before saving, so the note about the .bak file appears only on the save that makes it.
  const bool backed_up = editor_->backed_up();
  if (std::string why = editor_->save(); !why.empty()) return refuse(cmd, why);
  out_ << "  saved " << file_name_only(editor_->path());
  if (!backed_up)
    out_ << ", the file as it was kept as " << file_name_only(editor_->path())
         << ".bak";
  out_ << "\n";
}

}  // namespace scenario

// `script` is reset first, so a failed parse leaves no commands from an earlier one. The first bad
// line stops the parse with "file:line: reason".
bool parse_scenario(std::string_view text, std::string file, const Host& host,
                    ScenarioScript& script, std::string& error) {
  script = {};
  script.file = file;
  // Editors on Windows save UTF-8 with a byte order mark, as panel files.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  bool panel_settled = true;
  int line_number = 0;
  size_t start = 0;
  // `<=` reads the text after the last newline as a line too. Text ending in a newline yields a
  // final empty line, which reads as nothing.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == text.npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    start = end + 1;
    ++line_number;
    ScenarioCommand cmd;
    std::string problem;
    switch (read_line(line, line_number, host, panel_settled, cmd, problem)) {
      case LineRead::kNothing:
        continue;
      case LineRead::kCommand:
        // Once any editing command appears, every later line is checked with `panel_settled`
        // false, against a panel that may have changed.
        if (kCommands[cmd.verb].edits) panel_settled = false;
        script.commands.push_back(std::move(cmd));
        continue;
      case LineRead::kError:
        error = file + ":" + std::to_string(line_number) + ": " + problem;
        return false;
    }
  }
  return true;
}

void print_scenario_commands(std::ostream& out) {
  // Inside a table cell a bar would end the cell.
  auto cell = [](std::string text) {
    // Stepping past the two inserted characters keeps a replaced bar from being found again: "a|b"
    // becomes "a\|b".
    for (size_t at = text.find('|'); at != text.npos;
         at = text.find('|', at + 2))
      text.replace(at, 1, "\\|");
    return text;
  };
  out << "| Command | Does |\n|---|---|\n";
  for (const CommandRow& row : kCommands)
    out << "| `" << cell(usage(row)) << "` | " << cell(std::string(row.help))
        << " |\n";
}

ScenarioOutcome run_scenario(const ScenarioScript& script, Host& host,
                             std::ostream& transcript, std::ostream& errors,
                             const ScenarioOptions& options) {
  ScenarioSession session(host, transcript, errors, options, script.file);
  return run_scenario(script, session, transcript);
}

// Runs every command between start and stop. Summary lines are added only for failed expectations
// and an interruption.
ScenarioOutcome run_scenario(const ScenarioScript& script,
                             ScenarioSession& session,
                             std::ostream& transcript) {
  session.start();
  for (const ScenarioCommand& cmd : script.commands) session.run(cmd);
  session.stop();
  const ScenarioOutcome outcome = session.outcome();
  if (outcome.failed_expectations > 0)
    transcript << outcome.failed_expectations << " expectation"
               << (outcome.failed_expectations == 1 ? "" : "s") << " failed\n";
  if (outcome.interrupted_by != nullptr)
    transcript << "interrupted by " << outcome.interrupted_by << "\n";
  return outcome;
}

std::string scenario_gauge_reference(const GaugeInstance& gauge) {
  std::string ref = gauge_label(gauge);
  // Ordinal 1 is left out, so only later copies read as label#2 and so on.
  if (gauge.ordinal != 1) ref += "#" + std::to_string(gauge.ordinal);
  return ref;
}

// True when any file parameter was given, for rows whose parameter list covers the argument.
bool scenario_writes_files(const ScenarioCommand& cmd) {
  const auto& params = kCommands[cmd.verb].params;
  for (size_t i = 0; i < params.size() && i < cmd.arguments.size(); ++i)
    if (params[i].kind == Kind::kFile && cmd.arguments[i].given) return true;
  return false;
}

// Each gauge argument becomes the gauge of the X and Y arguments that follow it. Each given X
// starts a point, and the next given Y fills that point's y. Coordinates before any gauge are
// skipped.
std::vector<ScenarioPoint> scenario_points(const ScenarioCommand& cmd) {
  std::vector<ScenarioPoint> points;
  const auto& params = kCommands[cmd.verb].params;
  const ScenarioArgument* gauge = nullptr;
  for (size_t i = 0; i < params.size() && i < cmd.arguments.size(); ++i) {
    const ScenarioArgument& a = cmd.arguments[i];
    if (params[i].kind == Kind::kGauge) gauge = &a;
    if (gauge == nullptr || !a.given) continue;
    if (params[i].kind == Kind::kX)
      points.push_back({.gauge = gauge->word,
                        .name = gauge->gauge,
                        .ordinal = int(gauge->whole),
                        .x = a.whole});
    else if (params[i].kind == Kind::kY && !points.empty())
      points.back().y = a.whole;
  }
  return points;
}

std::string point_off_gauge(const ScenarioPoint& point,
                            const GaugeFrame& frame) {
  // Half-open like `inside`: on a 100 x 50 background, (99, 49) is on it and (100, 0) is not.
  if (point.x >= 0 && point.y >= 0 && point.x < frame.background_width &&
      point.y < frame.background_height)
    return "";
  return "(" + std::to_string(point.x) + ", " + std::to_string(point.y) +
         ") is outside " + point.gauge + " (" +
         std::to_string(frame.background_width) + " x " +
         std::to_string(frame.background_height) + ")";
}

// The session's runner, named outside this file.
class ScenarioRunner : public Runner {
 public:
  using Runner::Runner;
};

ScenarioSession::ScenarioSession(Host& host, std::ostream& transcript,
                                 std::ostream& errors, ScenarioOptions options,
                                 std::string file)
    : runner_(std::make_unique<ScenarioRunner>(
          host, transcript, errors, std::move(options), std::move(file))) {}

ScenarioSession::~ScenarioSession() = default;

void ScenarioSession::start(std::string_view echo) { runner_->start(echo); }

// Reads as the script would with a settled panel. A blank or comment line counts as a problem
// here, since a single line must hold a command.
std::string ScenarioSession::check(std::string_view line, ScenarioCommand& cmd,
                                   int line_number) const {
  std::string problem;
  switch (read_line(line, line_number, runner_->host(), true, cmd, problem)) {
    case LineRead::kNothing:
      return "no command on the line";
    case LineRead::kCommand:
      return "";
    case LineRead::kError:
      return problem;
  }
  return problem;
}

void ScenarioSession::run(const ScenarioCommand& cmd) { runner_->run(cmd); }

// Clocks frames with no echo and no event collection; `begin_frames` before it and `end_frames`
// after it supply those.
void ScenarioSession::run_frames(int64_t count) {
  runner_->clock_frames(count);
}

int64_t ScenarioSession::begin_frames(const ScenarioCommand& cmd) {
  return runner_->begin_frames(cmd);
}

void ScenarioSession::end_frames() { runner_->end_frames(); }

void ScenarioSession::stop(std::string_view echo) { runner_->stop(echo); }

void ScenarioSession::allow_edits(PanelEditor& editor,
                                  ScenarioPanelRebuild rebuild) {
  runner_->allow_edits(editor, std::move(rebuild));
}

void ScenarioSession::replace_host(Host& next, std::string_view echo) {
  runner_->replace_host(next, echo);
}

const std::string& ScenarioSession::last_refusal() const {
  return runner_->last_refusal();
}

bool ScenarioSession::night() const { return runner_->night(); }

void ScenarioSession::set_night(bool night) { runner_->set_night(night); }

// Empty when the latest command did not act, even though `last_events_` may still hold an earlier
// command's events.
std::vector<SentEvent> ScenarioSession::events_of_last_command() const {
  return runner_->events_of_last_command();
}

ScenarioOutcome ScenarioSession::outcome() const { return runner_->outcome(); }
