// The runner of a script's commands over a host: what each command does and
// the transcript it writes. Shared by the command table, which names its
// routines, and the session.
#pragma once

#include <charconv>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/host.h"
#include "host/panel_file/panel_document.h"
#include "host/panel_file/panel_editor.h"
#include "host/script/arguments.h"
#include "host/script/scenario.h"

namespace scenario {

class Runner {
 public:
  Runner(Host& host, std::ostream& transcript, std::ostream& errors,
         ScenarioOptions options, std::string file)
      : file_(std::move(file)),
        host_(&host),
        out_(transcript),
        errors_(errors),
        options_(std::move(options)) {}

  const Host& host() const { return *host_; }
  void allow_edits(PanelEditor& editor, ScenarioPanelRebuild rebuild) {
    editor_ = &editor;
    rebuild_ = std::move(rebuild);
  }
  void replace_host(Host& next, std::string_view echo);
  const std::string& last_refusal() const { return refusal_; }
  const std::string& file() const { return file_; }
  void start(std::string_view echo);
  void run(const ScenarioCommand& cmd);
  void clock_frames(int64_t count) { frames(count); }
  int64_t begin_frames(const ScenarioCommand& cmd);
  void end_frames() {
    last_events_ = host_->take_sent_events();
    acted_ = true;
    flush();
  }
  void stop(std::string_view echo);
  bool night() const { return night_; }
  void set_night(bool night) { night_ = night; }
  std::vector<SentEvent> events_of_last_command() const {
    return acted_ ? last_events_ : std::vector<SentEvent>{};
  }
  ScenarioOutcome outcome() const { return outcome_; }

  void run_nothing(const ScenarioCommand&) {}
  void run_set(const ScenarioCommand& cmd);
  void run_frames(const ScenarioCommand& cmd);
  void run_seconds(const ScenarioCommand& cmd);
  void run_click(const ScenarioCommand& cmd) { press(cmd, 'c'); }
  void run_hold(const ScenarioCommand& cmd) { press(cmd, 'h'); }
  void run_drag(const ScenarioCommand& cmd) { press(cmd, 'd'); }
  void run_hover(const ScenarioCommand& cmd);
  void run_open(const ScenarioCommand& cmd);
  void run_close(const ScenarioCommand& cmd);
  void run_toggle(const ScenarioCommand& cmd);
  void run_fail(const ScenarioCommand& cmd);
  void run_model(const ScenarioCommand& cmd);
  void run_light(const ScenarioCommand& cmd);
  void run_picture(const ScenarioCommand& cmd);
  void run_show_var(const ScenarioCommand& cmd);
  void run_show_ident(const ScenarioCommand& cmd);
  void run_show(const ScenarioCommand& cmd);
  void run_expect_events(const ScenarioCommand& cmd);
  void run_expect_var(const ScenarioCommand& cmd);
  void run_expect_element(const ScenarioCommand& cmd);
  void run_expect_tooltip(const ScenarioCommand& cmd);
  void run_expect_window(const ScenarioCommand& cmd);
  void run_move(const ScenarioCommand& cmd);
  void run_resize(const ScenarioCommand& cmd);
  void run_add(const ScenarioCommand& cmd);
  void run_remove(const ScenarioCommand& cmd);
  void run_window(const ScenarioCommand& cmd);
  void run_undo(const ScenarioCommand& cmd);
  void run_discard(const ScenarioCommand& cmd);
  void run_redo(const ScenarioCommand& cmd);
  void run_save(const ScenarioCommand& cmd);

 private:
  // The runner reads no service calls: a long run would otherwise keep
  // every one.
  // The lines of a frame go out in one write, from a buffer kept between
  // frames: a long run writes several every frame.
  void flush() {
    if (!host_->observations().empty()) {
      lines_.clear();
      for (const Observation& o : host_->observations()) {
        char frame[24];
        const char* end =
            std::to_chars(frame, frame + sizeof frame, o.frame).ptr;
        lines_ += "  @";
        lines_.append(frame, size_t(end - frame));
        lines_ += ' ';
        lines_ += o.text;
        lines_ += '\n';
      }
      host_->clear_observations();
      out_.write(lines_.data(), std::streamsize(lines_.size()));
    }
    host_->clear_service_calls();
  }

  void fail(const ScenarioCommand& cmd, const std::string& expected,
            const std::string& got) {
    ++outcome_.failed_expectations;
    const std::string what = "expected " + expected + ", got " + got;
    out_ << "  FAILED: " << what << "\n";
    errors_ << file_ << ":" << cmd.line << ": " << what << "\n";
  }

  // The gauge an argument names, when its window is open. After an edit
  // it may be gone.
  GaugeInstance* gauge(const ScenarioCommand& cmd,
                       const ScenarioArgument& arg) {
    GaugeInstance* instance = host_->find_instance(arg.gauge, int(arg.whole));
    if (instance == nullptr) {
      fail(cmd, arg.word + " on the panel", "no such gauge");
      return nullptr;
    }
    if (!instance->installed) {
      out_ << "  " << arg.word << " is not on an open window\n";
      if (cmd.words[0] == "expect")
        fail(cmd, arg.word + " on screen", "closed");
      return nullptr;
    }
    return instance;
  }

  void action(const std::function<void()>& act) {
    host_->take_sent_events();
    act();
    last_events_ = host_->take_sent_events();
    acted_ = true;
  }

  void frames(int64_t count) {
    for (int64_t f = 0; f < count && !interrupted(); ++f) {
      host_->run_frames(1);
      flush();
    }
  }

  bool interrupted() {
    if (outcome_.interrupted_by == nullptr && options_.interruption != nullptr)
      outcome_.interrupted_by = options_.interruption();
    return outcome_.interrupted_by != nullptr;
  }

  void press(const ScenarioCommand& cmd, char how);
  // An edit refused: said in the transcript and on `errors`, and kept for
  // the live panel's answer.
  void refuse(const ScenarioCommand& cmd, const std::string& why) {
    ++outcome_.refused_edits;
    refusal_ = why;
    out_ << "  refused: " << why << "\n";
    errors_ << file_ << ":" << cmd.line << ": " << why << "\n";
  }
  // The panel of `document` built in place of the running one; the reason
  // when it cannot be.
  std::string rebuild_to(const PanelDocument& document);
  // Makes `change` to the panel file's document and rebuilds the panel;
  // false, the edit refused, when either cannot be done.
  bool edit(const ScenarioCommand& cmd,
            const std::function<std::string(PanelDocument&)>& change);
  // The placed gauge an edit names, or null with the edit refused.
  const GaugeInstance* placed(const ScenarioCommand& cmd,
                              const ScenarioArgument& arg);
  // Whether (x, y) lies on the window, the edit refused when not.
  bool inside(const ScenarioCommand& cmd, size_t window, int64_t x, int64_t y);
  // Whether (x, y) lies on the gauge's background, as far as the drawing
  // tells; the command refused when not.
  bool on_gauge(const ScenarioCommand& cmd, const GaugeInstance& gauge,
                int64_t x, int64_t y);
  // Whether a gauge on the window has had no frame since it was installed:
  // as in the simulator, it draws nothing before its first.
  bool waits_for_first_frame(size_t window) const;
  void first_frame() {
    out_ << "  one frame runs first: gauges are drawn at their first frame\n";
    frames(1);
  }
  void picture(size_t window, const std::string& path, const std::string& shown,
               const ScenarioCommand* cmd);
  void pictures_at_end();

  std::string file_;
  Host* host_;
  std::ostream& out_;
  std::string lines_;  // flush()'s buffer
  std::ostream& errors_;
  ScenarioOptions options_;
  ScenarioOutcome outcome_;
  std::vector<SentEvent> last_events_;
  bool acted_ = false;  // the latest command sent what last_events_ holds
  bool night_ = false;
  PanelEditor* editor_ = nullptr;
  ScenarioPanelRebuild rebuild_;
  std::string refusal_;  // of the latest command, "" when none
};

inline const ScenarioArgument& arg(const ScenarioCommand& cmd, size_t i) {
  return cmd.arguments[i];
}

}  // namespace scenario
