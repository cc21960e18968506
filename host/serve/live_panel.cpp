/*
 * Keeps a panel live: LivePanel builds a host and renderer from a panel file and a loaded module,
 * runs a scenario session over them at a frame rate, and rebuilds when the panel file or a module
 * file changes. Callers drive it with tick(), work(), watch_file() and watch_modules(), schedule
 * these with next_wake(), and collect results through take_notices(). settle() is where each
 * change ends: it counts a change, turns new printed lines and a changed state signature into
 * notices, and while drawing redraws open windows, marking per tile the frame that last changed
 * it. Long commands are queued and run frame by frame in work() within a time limit. Short ones
 * run at once in run_command().
 */
#include "host/serve/live_panel.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "host/files/read_file.h"
#include "host/panel_file/panel_config.h"
#include "host/render/bitmaps.h"

namespace {

// A clock further behind than this many frames starts again from now.
constexpr int64_t kMostFramesCaughtUp = 4;

}  // namespace

std::variant<std::unique_ptr<LivePanel>, std::string> LivePanel::open(
    const LoadedModule& module, std::string panel_path, int rate,
    Clock::time_point now, std::vector<std::string> gauge_folders) {
  // A rate outside the range is refused before anything is read or built.
  if (rate < kMinRate || rate > kMaxRate)
    return "the rate must be " + std::to_string(kMinRate) + " to " +
           std::to_string(kMaxRate) + " frames a second";
  std::unique_ptr<LivePanel> panel(
      new LivePanel(module, std::move(panel_path), rate, now));
  panel->gauge_folders_ = std::move(gauge_folders);
  // The stamp is taken before reading, so a change made while the file is being read differs from
  // it and is reloaded at the next check.
  panel->stamp_ = panel->file_stamp();
  auto read = panel->read_panel();
  if (auto* why = std::get_if<std::string>(&read)) return *why;
  auto& [text, config] = std::get<std::pair<std::string, PanelConfig>>(read);
  // The first build starts the host at frame 0; later rebuilds start at the current frame.
  auto built = panel->build(std::move(config), 0);
  if (auto* why = std::get_if<std::string>(&built)) return *why;
  BuiltPanel& parts = std::get<BuiltPanel>(built);
  panel->host_ = std::move(parts.host);
  panel->renderer_ = std::move(parts.renderer);
  panel->editor_ =
      std::make_unique<PanelEditor>(panel->panel_path_, std::move(text));
  panel->session_ = std::make_unique<ScenarioSession>(
      *panel->host_, panel->printed_, panel->discarded_, ScenarioOptions{},
      "page");
  // The lambda keeps a raw pointer to the panel, so the session must not call it after the panel
  // is gone.
  LivePanel* self = panel.get();
  // Edits made through the session are built and installed like a reload, but with no echo line.
  panel->session_->allow_edits(*panel->editor_, [self](PanelConfig edited) {
    return self->install(std::move(edited), "");
  });
  panel->session_->start();
  panel->watch_new_module_files(now);
  // The first settle publishes the initial transcript and state without a frame having run.
  panel->settle(false);
  return panel;
}

LivePanel::LivePanel(const LoadedModule& module, std::string panel_path,
                     int rate, Clock::time_point now)
    : module_(module),
      panel_path_(std::move(panel_path)),
      rate_(rate),
      next_frame_(now + period()),
      next_file_check_(now + kFileCheckPeriod),
      next_module_check_(now + kModuleCheckPeriod) {
  watch_sound();
}

LivePanel::~LivePanel() {
  // The sound observer is detached so that heard() is not called with a destroyed panel.
  if (session_) session_->stop();
  sound_watch_observe_plays(nullptr, nullptr);
  // A module that is still the one handed to open() is left loaded. Once a reload has replaced it,
  // the panel owns its copy and unloads it last, after session, host and renderer.
  if (!owns_module_) return;
  // Nothing that runs or draws its gauges may outlive the module.
  session_.reset();
  host_.reset();
  renderer_.reset();
  unload_module(module_);
}

std::variant<std::pair<std::string, PanelConfig>, std::string>
LivePanel::read_panel() const {
  std::string text, unread;
  // read_input_file() puts the reason into `unread` when the file cannot be read.
  if (!read_input_file(panel_path_, kPanelFile, text, unread)) return unread;
  PanelConfigResult parsed = parse_panel_config(text, panel_path_);
  if (auto* error = std::get_if<PanelConfigError>(&parsed))
    return error->message();
  return std::pair{std::move(text), std::move(std::get<PanelConfig>(parsed))};
}

std::variant<BuiltPanel, std::string> LivePanel::build(PanelConfig panel,
                                                       int64_t first_frame,
                                                       bool with_notes) const {
  // Other modules the panel loads (others_) and the gauge folders are passed each time, so a
  // rebuild sees the current set.
  return build_panel(module_, std::move(panel), gauge_folders_, others_,
                     {.first_frame = first_frame,
                      .module_copies = true,
                      .with_notes = with_notes});
}

// A file that vanishes, turns into a folder or loses its read permission
// changes its stamp too, so that its reason is shown.
LivePanel::FileStamp LivePanel::stamp_of(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code error;
  // The error_code overload does not throw. A missing path reports a not-found type, which still
  // gives a distinct stamp.
  const fs::file_status status = fs::status(path, error);
  FileStamp stamp;
  stamp.type = int(status.type());
  stamp.permissions = unsigned(status.permissions());
  // A missing file is stamped by type and permissions only.
  if (!fs::exists(status)) return stamp;
  // Size is taken only for regular files, since a folder has none.
  if (fs::is_regular_file(status)) stamp.size = fs::file_size(path, error);
  stamp.modified = file_modified_ticks(path);
  return stamp;
}

LivePanel::Clock::duration LivePanel::period() const {
  // Integer nanoseconds per frame; for example, rate 60 gives 1000000000 / 60 = 16666666 ns.
  return std::chrono::duration_cast<Clock::duration>(
      std::chrono::nanoseconds(1'000'000'000 / rate_));
}

void LivePanel::tick(Clock::time_point now) {
  if (paused_ || busy() || now < next_frame_) return;
  const Clock::duration step = period();
  // Counts the frames now due, including the one at next_frame_. For example, with a period of
  // 16666666 ns and now 40 ms past next_frame_, 40000000 / 16666666 = 2 plus 1 gives 3 frames, and
  // next_frame_ advances by three periods to stay on its grid.
  int64_t due = (now - next_frame_) / step + 1;
  // Beyond four missed frames only one runs, and the clock restarts one period from now.
  if (due > kMostFramesCaughtUp) {
    due = 1;
    next_frame_ = now + step;
  } else {
    next_frame_ += due * step;
  }
  session_->run_frames(due);
  settle(true);
}

LivePanel::Clock::time_point LivePanel::next_wake(Clock::time_point now) const {
  // A panel with queued work wants to run again at once.
  if (busy()) return now;
  Clock::time_point wake =
      paused_ ? next_file_check_ : std::min(next_frame_, next_file_check_);
  // Module checks count only when there are modules to look at.
  if (!module_watches_.empty() || !others_.loaded.empty())
    wake = std::min(wake, next_module_check_);
  return wake;
}

void LivePanel::pause() {
  paused_ = true;
  settle(false);
}

void LivePanel::run(Clock::time_point now) {
  // Resuming puts the next frame one period away instead of counting the paused time as due.
  if (paused_) next_frame_ = now + period();
  paused_ = false;
  settle(false);
}

bool LivePanel::set_rate(int rate, Clock::time_point now) {
  if (rate < kMinRate || rate > kMaxRate) return false;
  rate_ = rate;
  // A new rate restarts the frame clock from now.
  next_frame_ = now + period();
  settle(false);
  return true;
}

std::string LivePanel::check(std::string_view line,
                             ScenarioCommand& cmd) const {
  return session_->check(line, cmd);
}

LiveCommandOutcome LivePanel::run_command(const ScenarioCommand& cmd) {
  // Lines printed before this command are moved out first, so outcome.from points at this
  // command's own lines.
  take_lines();
  LiveCommandOutcome outcome;
  outcome.from = transcript_.size();
  const int64_t frame = host_->frame();
  // Frame and generation are compared afterwards to tell settle() whether frames ran or the host
  // was replaced.
  const int64_t generation = generation_;
  session_->run(cmd);
  outcome.refusal = session_->last_refusal();
  // The panel's own save is no change to read back, and a discard has read
  // the file as it is.
  if ((cmd.words[0] == "save" || cmd.words[0] == "discard") &&
      outcome.refusal.empty())
    stamp_ = file_stamp();
  if (cmd.words[0] == "discard" && outcome.refusal.empty()) {
    reload_waiting_ = false;
    error_.reset();
  }
  // Edits all undone: a reload they held back is no longer in their way.
  if (reload_waiting_ && !editor_->unsaved()) reload();
  take_lines();
  outcome.lines.assign(transcript_.begin() + ptrdiff_t(outcome.from),
                       transcript_.end());
  outcome.events = session_->events_of_last_command();
  // A moved frame or a new generation makes settle() send a frame notice even if no pixels
  // changed.
  settle(host_->frame() != frame || generation_ != generation);
  return outcome;
}

void LivePanel::take_lines() {
  // Moves each complete line into the transcript and keeps a trailing partial line in printed_.
  // For example, "a\nb\nc" adds "a" and "b" and leaves "c".
  std::string text = printed_.str();
  size_t start = 0;
  for (size_t end = text.find('\n'); end != text.npos;
       end = text.find('\n', start)) {
    transcript_.emplace_back(text, start, end - start);
    start = end + 1;
  }
  printed_.str(text.substr(start));
  // Moves the write position to the end, so further output follows the kept partial line instead
  // of overwriting it.
  printed_.seekp(0, std::ios::end);
}

bool LivePanel::runs_in_steps(const ScenarioCommand& cmd) const {
  return scenario_frames_of(cmd) > kFramesAtOnce;
}

void LivePanel::enqueue(uint64_t ticket, ScenarioCommand cmd) {
  // The ticket comes back paired with the command's outcome from work().
  queued_.emplace_back(ticket, std::move(cmd));
}

std::vector<std::pair<uint64_t, LiveCommandOutcome>> LivePanel::work(
    Clock::time_point until) {
  // Pages see the frames go by, though not every one: drawing each would
  // slow the command down.
  constexpr auto kSettlePeriod = std::chrono::milliseconds(100);
  std::vector<std::pair<uint64_t, LiveCommandOutcome>> ended;
  bool ran_frames = false;
  while (busy()) {
    // frames_left_ below zero means no stepped command is under way, so the next queued command is
    // taken.
    if (frames_left_ < 0) {
      auto [ticket, cmd] = std::move(queued_.front());
      queued_.pop_front();
      if (!runs_in_steps(cmd)) {
        ended.emplace_back(ticket, run_command(cmd));
      } else {
        take_lines();
        running_ = LiveCommandOutcome{};
        running_.from = transcript_.size();
        running_ticket_ = ticket;
        running_from_frame_ = host_->frame();
        running_settled_ = Clock::now();
        // A negative count from begin_frames() is clamped to zero, which ends the command on this
        // same pass.
        frames_left_ = std::max<int64_t>(session_->begin_frames(cmd), 0);
      }
    }
    bool ran_one = false;
    // At least one frame runs per pass even when `until` has passed, so a stepped command always
    // advances.
    while (frames_left_ > 0 && (!ran_one || Clock::now() < until)) {
      session_->run_frames(1);
      --frames_left_;
      ran_one = ran_frames = true;
    }
    // The command is done: its lines and events are collected, settle() runs, and frames_left_
    // returns to -1 for the next command.
    if (frames_left_ == 0) {
      session_->end_frames();
      take_lines();
      running_.lines.assign(transcript_.begin() + ptrdiff_t(running_.from),
                            transcript_.end());
      running_.events = session_->events_of_last_command();
      settle(host_->frame() != running_from_frame_);
      ended.emplace_back(running_ticket_, std::move(running_));
      frames_left_ = -1;
      // Cleared because settle() has just run, so no extra settle is needed below for these
      // frames.
      ran_frames = false;
    }
    if (Clock::now() >= until) break;
  }
  const Clock::time_point now = Clock::now();
  // While a stepped command is still running, pages are updated at most every 100 ms.
  if (ran_frames && now - running_settled_ >= kSettlePeriod) {
    settle(true);
    running_settled_ = now;
  }
  return ended;
}

// Moves pending printed lines first, so the note follows them, then tells of all untold lines at
// once.
void LivePanel::note(std::string_view text) {
  take_lines();
  transcript_.push_back("  note: " + std::string(text));
  LivePanelNotice notice;
  notice.kind = LivePanelNotice::Kind::kTranscript;
  notice.from = transcript_told_;
  notice.count = transcript_.size() - transcript_told_;
  notices_.push_back(std::move(notice));
  transcript_told_ = transcript_.size();
}

void LivePanel::set_drawing(bool drawing) { drawing_ = drawing; }

std::pair<int32_t, int32_t> LivePanel::picture_size(size_t window) {
  if (window >= host_->panel().windows.size()) return {0, 0};
  return renderer_->picture_size(host_->panel().windows[window]);
}

const WindowPixels* LivePanel::pixels(size_t window) {
  // A closed window has no pixels.
  if (!host_->window_open_at(window)) return nullptr;
  const WindowPixels& kept = pixels_[window];
  // Redrawn when a settle has happened since the last draw or the host's frame has moved.
  if (kept.drawn_at_change != changes_ || kept.frame != host_->frame())
    draw(window);
  return &pixels_[window];
}

// Only the gauges whose drawing changed are drawn again, and only their
// boxes compared with what was there, tile by tile, so that a page is sent
// only what changed. A new size or light draws and compares it all.
bool LivePanel::draw(size_t window) {
  WindowPixels& kept = pixels_[window];
  const int64_t frame = host_->frame();
  // `again` is 1 when this window was already drawn in this frame; tiles changed by such a redraw
  // are marked late.
  const uint8_t again = last_drawn_frame_[window] == frame ? 1 : 0;
  last_drawn_frame_[window] = frame;
  ++kept.draws;
  // The renderer reports the changed areas from the inputs kept for this window, or that the whole
  // window must be drawn.
  const WindowChanges changes =
      renderer_->changes(*host_, window, night(), kept.inputs);
  bool any = false;
  // Partial drawing needs a picture from an earlier draw to draw into.
  if (!changes.whole && kept.frame >= 0 && kept.picture.width > 0) {
    for (const PixelRect& area : changes.areas)
      if (draw_area(kept, window, area, frame, again)) any = true;
    kept.frame = frame;
    kept.drawn_at_change = changes_;
    return any;
  }
  Image drawn = renderer_->render(*host_, window, night()).image;
  constexpr int32_t side = WindowPixels::kTileSide;
  // A first draw or a new size resets every tile to this frame and draw, and counts as a change.
  if (drawn.width != kept.picture.width ||
      drawn.height != kept.picture.height || kept.frame < 0) {
    // Rounds up, so a partial tile at the right or bottom edge is still a tile.
    kept.tiles_across = (drawn.width + side - 1) / side;
    kept.tiles_down = (drawn.height + side - 1) / side;
    const size_t tiles = size_t(kept.tiles_across) * size_t(kept.tiles_down);
    kept.tile_frames.assign(tiles, frame);
    kept.tile_late.assign(tiles, again);
    kept.tile_draws.assign(tiles, kept.draws);
    any = true;
  } else {
    // Pixels are compared as 3 bytes each.
    const size_t row_bytes = size_t(drawn.width) * 3;
    for (int32_t band = 0; band < kept.tiles_down; ++band) {
      const size_t first = size_t(band) * size_t(kept.tiles_across);
      std::vector<bool> now(size_t(kept.tiles_across), false);
      const int32_t y_end = std::min(drawn.height, (band + 1) * side);
      for (int32_t y = band * side; y < y_end; ++y) {
        const uint8_t* a = drawn.at(0, y);
        const uint8_t* b = kept.picture.at(0, y);
        // Rows that match whole are skipped. A differing row is compared tile by tile, and the
        // last tile's slice is cut to the row's end by the min below.
        if (std::memcmp(a, b, row_bytes) == 0) continue;
        for (int32_t t = 0; t < kept.tiles_across; ++t) {
          // A tile already found changed in this band is not compared again.
          if (now[size_t(t)]) continue;
          const size_t at = size_t(t) * side * 3;
          const size_t bytes = std::min(row_bytes - at, size_t(side) * 3);
          if (std::memcmp(a + at, b + at, bytes) != 0) now[size_t(t)] = true;
        }
      }
      for (size_t t = 0; t < now.size(); ++t) {
        if (!now[t]) continue;
        kept.tile_frames[first + t] = frame;
        kept.tile_late[first + t] = again;
        kept.tile_draws[first + t] = kept.draws;
        any = true;
      }
    }
  }
  kept.picture = std::move(drawn);
  kept.frame = frame;
  kept.drawn_at_change = changes_;
  return any;
}

bool LivePanel::draw_area(WindowPixels& kept, size_t window,
                          const PixelRect& area, int64_t frame, uint8_t again) {
  // The rectangle is inclusive on both ends, hence the + 1 on width and height.
  const size_t row_bytes = size_t(area.x1 - area.x0 + 1) * 3;
  // area_before_ is reused across calls to hold the area as it was before drawing.
  area_before_.resize(row_bytes * size_t(area.y1 - area.y0 + 1));
  for (int32_t y = area.y0; y <= area.y1; ++y)
    std::memcpy(area_before_.data() + size_t(y - area.y0) * row_bytes,
                kept.picture.at(area.x0, y), row_bytes);
  // Only this area of kept.picture is redrawn in place.
  renderer_->draw_areas(*host_, window, night(), kept.picture, {area});
  constexpr int32_t side = WindowPixels::kTileSide;
  bool any = false;
  for (int32_t y = area.y0; y <= area.y1; ++y) {
    const uint8_t* before =
        area_before_.data() + size_t(y - area.y0) * row_bytes;
    const uint8_t* now = kept.picture.at(area.x0, y);
    if (std::memcmp(before, now, row_bytes) == 0) continue;
    // Tile row from y / side, and tile columns from x0 / side to x1 / side. Only the part of each
    // tile inside the area is compared.
    const size_t row_first = size_t(y / side) * size_t(kept.tiles_across);
    for (int32_t t = area.x0 / side; t <= area.x1 / side; ++t) {
      const size_t tile = row_first + size_t(t);
      const int32_t x0 = std::max(area.x0, t * side);
      const int32_t x1 = std::min(area.x1, t * side + side - 1);
      const size_t at = size_t(x0 - area.x0) * 3;
      if (std::memcmp(before + at, now + at, size_t(x1 - x0 + 1) * 3) == 0)
        continue;
      kept.tile_frames[tile] = frame;
      kept.tile_late[tile] = again;
      kept.tile_draws[tile] = kept.draws;
      any = true;
    }
  }
  return any;
}

void LivePanel::settle(bool frames_ran) {
  // Each settle counts as a change, so pixels() redraws on its next call.
  ++changes_;
  const size_t windows = host_->panel().windows.size();
  // pixels_ follows the window count; last_drawn_frame_ only grows, with -1 meaning never drawn.
  if (pixels_.size() != windows) pixels_.resize(windows);
  if (last_drawn_frame_.size() < windows) last_drawn_frame_.resize(windows, -1);
  take_lines();
  if (transcript_.size() > transcript_told_) {
    LivePanelNotice notice;
    notice.kind = LivePanelNotice::Kind::kTranscript;
    notice.from = transcript_told_;
    notice.count = transcript_.size() - transcript_told_;
    notices_.push_back(std::move(notice));
    transcript_told_ = transcript_.size();
  }
  // Any difference in the signature gives one state notice, which carries no data; state_sequence_
  // counts them.
  std::string state = state_signature();
  if (state != state_told_) {
    state_told_ = std::move(state);
    ++state_sequence_;
    LivePanelNotice notice;
    notice.kind = LivePanelNotice::Kind::kState;
    notices_.push_back(std::move(notice));
  }
  // Without drawing, no frame notices are made and nothing is drawn.
  if (!drawing_) return;
  LivePanelNotice notice;
  notice.kind = LivePanelNotice::Kind::kFrame;
  notice.frame = host_->frame();
  for (size_t w = 0; w < windows; ++w) {
    if (host_->window_open_at(w) && draw(w)) notice.windows.push_back(w);
  }
  // A frame notice goes out when frames ran, even with no window changed, or when some window's
  // pixels changed.
  if (frames_ran || !notice.windows.empty())
    notices_.push_back(std::move(notice));
}

std::string LivePanel::state_signature() const {
  // Built from window openness, light, pause, rate, generation, saved state, the waiting reload,
  // the panel error, the module reload count and module errors.
  std::string state;
  for (size_t w = 0; w < host_->panel().windows.size(); ++w)
    state += host_->window_open_at(w) ? 'o' : 'c';
  state += night() ? " night" : " day";
  state += paused_ ? " paused " : " running ";
  state += std::to_string(rate_) + " " + std::to_string(generation_);
  state += editor_->unsaved() ? " unsaved" : " saved";
  state += reload_waiting_ ? " waiting" : "";
  if (error_) state += " " + *error_;
  state += " " + std::to_string(module_reloads_);
  for (const std::string& refused : module_errors()) state += " " + refused;
  return state;
}

void LivePanel::watch_file(Clock::time_point now) {
  // Not in the middle of a command: it is read once the commands are done.
  if (now < next_file_check_ || busy()) return;
  next_file_check_ = now + kFileCheckPeriod;
  // Only a stamp differing from the last one taken causes a reload.
  if (file_stamp() == stamp_) return;
  reload();
}

bool LivePanel::reload() {
  // The stamp is taken first, so the same change is not retried at each check.
  stamp_ = file_stamp();
  // Unsaved edits hold the reload back; run_command() retries it once they are undone.
  if (editor_->unsaved()) {
    reload_waiting_ = true;
    settle(false);
    return false;
  }
  reload_waiting_ = false;
  auto read = read_panel();
  std::string why;
  if (auto* unread = std::get_if<std::string>(&read)) {
    why = *unread;
  } else {
    auto& [text, config] = std::get<std::pair<std::string, PanelConfig>>(read);
    why = install(std::move(config), "reload");
    // The editor takes the new text only when it was installed, so a failed reload leaves the
    // editor's text as it was.
    if (why.empty()) editor_->reread(std::move(text));
  }
  // The reason stays in error_ and shows through the state signature until a reload or discard
  // succeeds.
  if (!why.empty()) {
    error_ = why;
    settle(false);
    return false;
  }
  error_.reset();
  settle(false);
  return true;
}

std::string LivePanel::install(PanelConfig config, std::string_view echo) {
  // Built at the current frame, so frame numbers go on across rebuilds.
  auto built = build(std::move(config), host_->frame());
  if (auto* why = std::get_if<std::string>(&built)) return *why;
  BuiltPanel& parts = std::get<BuiltPanel>(built);
  session_->replace_host(*parts.host, echo);
  host_ = std::move(parts.host);
  renderer_ = std::move(parts.renderer);
  // The inputs kept for each window described the old host and are dropped.
  for (WindowPixels& kept : pixels_) kept.inputs = {};
  ++generation_;
  // Modules the new panel loads are watched from their current stamps.
  watch_new_module_files(Clock::now());
  return "";
}

// As each module is loaded, so that a change made before the first look is
// seen as one.
void LivePanel::watch_new_module_files(Clock::time_point now) {
  std::vector<const LoadedModule*> loaded = {&module_};
  for (const LoadedModule& other : others_.loaded) loaded.push_back(&other);
  for (const LoadedModule* module : loaded) {
    // Modules without a file, and files already watched, are skipped.
    if (module->file.empty() || module_watches_.count(module->file)) continue;
    const FileStamp stamp = stamp_of(module->file);
    module_watches_[module->file] = {
        .taken = stamp, .seen = stamp, .seen_since = now, .error = {}};
  }
}

void LivePanel::watch_modules(Clock::time_point now) {
  // Not in the middle of a command, as the panel file.
  if (now < next_module_check_ || busy()) return;
  next_module_check_ = now + kModuleCheckPeriod;
  std::vector<std::string> files;
  if (!module_.file.empty()) files.push_back(module_.file);
  for (const LoadedModule& other : others_.loaded)
    if (!other.file.empty()) files.push_back(other.file);
  // A module the panel no longer names is watched no more.
  std::erase_if(module_watches_, [&](const auto& watched) {
    return std::find(files.begin(), files.end(), watched.first) == files.end();
  });
  for (const std::string& file : files) {
    const FileStamp stamp = stamp_of(file);
    // A newly seen file starts with its current stamp and is not reloaded this round.
    const auto [at, added] = module_watches_.try_emplace(
        file,
        ModuleWatch{
            .taken = stamp, .seen = stamp, .seen_since = now, .error = {}});
    ModuleWatch& watch = at->second;
    if (added) continue;
    // A stamp that moved since the last look restarts the settling wait.
    if (stamp != watch.seen) {
      watch.seen = stamp;
      watch.seen_since = now;
      continue;
    }
    // A file being written changes its size or time within the settling
    // time; one that keeps both is taken as complete.
    if (watch.seen == watch.taken || now - watch.seen_since < kModuleSettle)
      continue;
    reload_module(file);
    // The reload may have run long: the next look starts from now.
    next_module_check_ = Clock::now() + kModuleCheckPeriod;
  }
}

bool LivePanel::reload_module(const std::string& file) {
  ModuleWatch& watch = module_watches_[file];
  // Refused or taken, the file is taken again only once it changes again.
  watch.taken = watch.seen = stamp_of(file);
  const bool ours = module_.file == file;
  // A file that is the panel's own module is not looked for among the others.
  LoadedModule* slot = ours ? &module_ : nullptr;
  for (LoadedModule& other : others_.loaded)
    if (!ours && other.file == file) slot = &other;
  if (slot == nullptr) return false;
  const std::string name = slot->name;
  LoadedModule fresh;
  std::string why;
  if (!load_module_copy(file, fresh, why)) {
    refuse_module(file, name, why);
    return false;
  }
  // The fresh copy keeps the old module's name, which gauges are matched by.
  fresh.name = name;
  // The routines are tried before anything is swapped, so a failing copy is unloaded and the old
  // module is untouched.
  if (!try_module_routines(fresh, why)) {
    unload_module(fresh);
    refuse_module(file, name, "module " + name + " " + why);
    return false;
  }
  // The old module stays loaded until the rebuild succeeds, so it can be put back if the rebuild
  // fails.
  LoadedModule old = std::exchange(*slot, fresh);
  why = rebuild_on_modules(name, ours);
  if (!why.empty()) {
    *slot = old;
    unload_module(fresh);
    refuse_module(file, name, why);
    return false;
  }
  // The module handed to open() is not unloaded. From the first reload on, the panel owns its
  // module and unloads each replaced copy.
  if (ours) {
    if (owns_module_) unload_module(old);
    owns_module_ = true;
  } else {
    unload_module(old);
  }
  watch.error.clear();
  ++module_reloads_;
  settle(false);
  return true;
}

void LivePanel::refuse_module(const std::string& file, const std::string& name,
                              const std::string& why) {
  // The error stays on the watch, and through module_errors() in the state signature, until a
  // reload of that file succeeds.
  module_watches_[file].error = why;
  note("module " + name + " not reloaded: " + why +
       "; the last good one runs on");
  settle(false);
}

std::vector<std::string> LivePanel::module_errors() const {
  std::vector<std::string> errors;
  for (const auto& [file, watch] : module_watches_)
    if (!watch.error.empty()) errors.push_back(watch.error);
  return errors;
}

std::string LivePanel::rebuild_on_modules(const std::string& name, bool ours) {
  // The new host opens the windows open now, and only those.
  PanelConfig config = host_->panel();
  config.notes.clear();
  for (size_t w = 0; w < config.windows.size(); ++w)
    config.windows[w].visible = host_->window_open_at(w);
  // Openness is kept apart because the config is moved into build().
  std::vector<bool> was_open;
  for (size_t w = 0; w < config.windows.size(); ++w)
    was_open.push_back(host_->window_open_at(w));
  auto built = build(std::move(config), host_->frame(), false);
  if (auto* why = std::get_if<std::string>(&built)) return *why;
  BuiltPanel& parts = std::get<BuiltPanel>(built);
  // For the panel's own module, the gauges with no module set are counted; for another module,
  // those whose module has its name.
  const auto placed = std::count_if(
      parts.host->instances().begin(), parts.host->instances().end(),
      [&](const GaugeInstance& gauge) {
        return ours ? gauge.module == nullptr
                    : gauge.module != nullptr && gauge.module->name == name;
      });
  // Before its gauges are installed: the Windows build watches the sound
  // of our module through its imports.
  if (ours) sound_watch_attach(module_);
  session_->replace_host(*parts.host, "module " + name + " reloaded (" +
                                          std::to_string(placed) + " gauges)");
  host_ = std::move(parts.host);
  renderer_ = std::move(parts.renderer);
  // A button that acts at its first install after a load may have closed
  // or opened a window the panel had the other way.
  for (size_t w = 0; w < was_open.size(); ++w)
    if (host_->window_open_at(w) != was_open[w])
      host_->set_window_open_at(w, was_open[w]);
  for (WindowPixels& kept : pixels_) kept.inputs = {};
  ++generation_;
  watch_new_module_files(Clock::now());
  return "";
}

std::vector<LivePanelNotice> LivePanel::take_notices() {
  return std::exchange(notices_, {});
}

// Attached before any gauge is built, so that the Windows build hands the
// gauges watched buffers.
void LivePanel::watch_sound() {
  sound_watch_attach(module_);
  sound_watch_observe_plays(&LivePanel::heard, this);
}

// A recording is known by its content: the same click played again, by
// this gauge or another, keeps its id, and pages fetch it once.
void LivePanel::heard(void* self, const SoundPlay& play) {
  // `self` is the panel registered in watch_sound().
  LivePanel& panel = *static_cast<LivePanel*>(self);
  std::vector<LiveRecording>& kept = panel.recordings_;
  // A play with the same format and samples reuses its recording and id, which moves to the end.
  // kept stays ordered from least to most recently heard.
  const auto same = std::find_if(
      kept.begin(), kept.end(), [&](const LiveRecording& recording) {
        return recording.format == play.format &&
               std::ranges::equal(recording.samples, play.samples);
      });
  LiveRecording played;
  if (same != kept.end()) {
    played = std::move(*same);
    kept.erase(same);
  } else {
    // Ids start at 1 and never repeat within a panel.
    played = {.id = ++panel.recordings_heard_,
              .format = play.format,
              .samples = {play.samples.begin(), play.samples.end()}};
    // At capacity, the least recently heard recording is dropped.
    if (kept.size() >= kRecordingsKept) kept.erase(kept.begin());
  }
  LivePanelNotice notice;
  notice.kind = LivePanelNotice::Kind::kSound;
  notice.recording = played.id;
  panel.notices_.push_back(std::move(notice));
  kept.push_back(std::move(played));
}

// A null result means the id was never heard or its recording has been dropped.
const LiveRecording* LivePanel::recording(uint64_t id) const {
  for (const LiveRecording& kept : recordings_)
    if (kept.id == id) return &kept;
  return nullptr;
}
