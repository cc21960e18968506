// The panel as the live server runs it: the module's host driven by a clock
// in real time and by script lines as pages send them, the whole transcript
// kept, the open windows drawn while some page watches, the panel file
// read again whenever it changes, and every module it runs loaded again
// whenever its file is rebuilt. One thread: every call happens between two
// frames.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "host/core/host.h"
#include "host/loader/loader.h"
#include "host/loader/other_modules.h"
#include "host/render/render.h"
#include "host/script/build_panel.h"
#include "host/script/scenario.h"
#include "host/validate/sound_watch.h"

// What happened that pages watching the panel are told.
struct LivePanelNotice {
  enum class Kind { kTranscript, kState, kFrame, kSound };
  Kind kind = Kind::kState;
  size_t from = 0;    // kTranscript: lines [from, from + count) were added
  size_t count = 0;   //
  int64_t frame = 0;  // kFrame: the frame drawn
  std::vector<size_t> windows;  // kFrame: open windows whose pixels changed
  uint64_t recording = 0;       // kSound: the id of the recording played
};

// A recording the module played, as its buffer held it when played.
struct LiveRecording {
  uint64_t id = 0;  // from 1, in the order first heard
  SoundFormat format;
  std::vector<uint8_t> samples;
};

struct LiveCommandOutcome {
  size_t from = 0;                 // index of the first line it added
  std::vector<std::string> lines;  // the transcript lines it added
  std::vector<SentEvent> events;   // the events it sent
  std::string refusal;  // why its edit or save was refused, "" when not
};

// A window's latest picture, and per tile of a 64 x 64 grid (clipped at the
// edges, row by row) the frame at which it last changed.
struct WindowPixels {
  static constexpr int32_t kTileSide = 64;
  Image picture;
  int64_t frame = -1;  // the frame the picture shows; -1 before the first
  uint64_t drawn_at_change = 0;  // the panel's change count when drawn
  int32_t tiles_across = 0;
  int32_t tiles_down = 0;
  std::vector<int64_t> tile_frames;
  // Changed by a drawing at a frame that had been drawn already, when a
  // page may hold that frame's picture without the change.
  std::vector<uint8_t> tile_late;
  // Counts the drawings; by tile, the drawing that last changed it.
  uint64_t draws = 0;
  std::vector<uint64_t> tile_draws;
  // What the picture was drawn from, to draw again only what changed.
  WindowInputs inputs;
  // Whether a page that holds the picture of frame `since` lacks the tile
  // (0: it holds nothing).
  bool tile_newer(size_t tile, int64_t since) const {
    return since <= 0 || tile_frames[tile] > since ||
           (tile_frames[tile] == since && tile_late[tile] != 0);
  }
};

class LivePanel {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr int kMinRate = 1;
  static constexpr int kMaxRate = 240;
  static constexpr int kDefaultRate = 18;
  static constexpr std::chrono::milliseconds kFileCheckPeriod{250};

  // Reads the panel file, builds the panel on `module` (loaded once, kept
  // by the caller) and starts it. "FILE:LINE: reason" when the file does
  // not make a panel, "FILE: reason" when it cannot be read as one.
  // Other modules the panel names are looked for in the panel's folder, then
  // in `gauge_folders`, then beside the program, and loaded once each.
  static std::variant<std::unique_ptr<LivePanel>, std::string> open(
      const LoadedModule& module, std::string panel_path, int rate,
      Clock::time_point now, std::vector<std::string> gauge_folders = {});
  ~LivePanel();
  // The panel unloads the module it was opened on when it goes; without
  // this the caller does. Either way the panel unloads every module it
  // loads in place of another.
  void own_module() { owns_module_ = true; }
  LivePanel(const LivePanel&) = delete;
  LivePanel& operator=(const LivePanel&) = delete;

  // The clock: `rate` frames a second of real time while it runs.
  // A clock that falls far behind (a long command) skips the frames it
  // missed rather than running them all at once.
  void tick(Clock::time_point now);
  // When the next frame is due or the file is next looked at, whichever
  // comes first.
  Clock::time_point next_wake(Clock::time_point now) const;
  void pause();
  void run(Clock::time_point now);
  // False for a rate out of kMinRate..kMaxRate, which changes nothing.
  bool set_rate(int rate, Clock::time_point now);
  bool paused() const { return paused_; }
  int rate() const { return rate_; }

  // A script line as a script's line is read, against the panel now; the
  // reader's reason when it is not a command.
  std::string check(std::string_view line, ScenarioCommand& cmd) const;
  // Runs a checked command now, between two frames.
  LiveCommandOutcome run_command(const ScenarioCommand& cmd);

  // A `frames` or `seconds` command of more frames than this runs in steps
  // (work()), so that the pages are answered while it runs.
  static constexpr int64_t kFramesAtOnce = 90;
  bool runs_in_steps(const ScenarioCommand& cmd) const;
  // Whether commands wait their turn: one runs in steps or some are queued.
  // Meanwhile the clock runs no frames and the file is not read again.
  bool busy() const { return frames_left_ >= 0 || !queued_.empty(); }
  // Queues a checked command, run in its turn by work().
  void enqueue(uint64_t ticket, ScenarioCommand cmd);
  // Runs the queued commands in order until `until`, a long one in steps
  // (at least one frame of it): the outcomes of those that ended, with the
  // tickets they were queued with.
  std::vector<std::pair<uint64_t, LiveCommandOutcome>> work(
      Clock::time_point until);

  // While some page watches, every open window is drawn after each frame.
  void set_drawing(bool drawing);
  // The window's picture now (drawn unless it is already); null when there
  // is no such window or it is closed.
  const WindowPixels* pixels(size_t window);

  // Looks at the file's kind, permissions, size and modification time every
  // kFileCheckPeriod and reads it again when they changed.
  void watch_file(Clock::time_point now);
  // Reads the panel file now: a good one replaces the panel (a new host on
  // the same module with the aircraft's state, the light kept); a bad one
  // leaves the panel running and sets error(). False when it was bad, or
  // when edits are unsaved: then the file is not read, lest they be thrown
  // away, and reload_waiting() says so until they are saved (which the
  // changed file refuses) or all undone (when it is read at once).
  bool reload();
  // Every kModuleCheckPeriod, looks at the file of each module the panel
  // runs that was loaded from one (ours unless linked in, and the others
  // the panel names). A file that changed and then kept its size and
  // modification time for kModuleSettle is loaded again (reload_module).
  static constexpr std::chrono::milliseconds kModuleCheckPeriod{50};
  static constexpr std::chrono::milliseconds kModuleSettle{200};
  void watch_modules(Clock::time_point now);
  // Loads the module file again now. A new file that loads, holds every
  // gauge the panel places of it and whose init and deinit routines return
  // takes the place of the old one: its gauges end, the old module is
  // unloaded, the new one's gauges are installed in the same windows, with
  // the aircraft's state, the session, the open windows and the light kept,
  // and the transcript says "> module NAME reloaded (N gauges)". Otherwise
  // the old one runs on and module_errors() holds the reason until the file
  // loads. False when refused.
  bool reload_module(const std::string& file);
  // Why the latest file of each module that could not be used was refused.
  std::vector<std::string> module_errors() const;
  // Counts the modules loaded again.
  int64_t module_reloads() const { return module_reloads_; }
  const LoadedModule& module() const { return module_; }

  // Whether the panel holds edits the file does not.
  bool unsaved() const { return editor_->unsaved(); }
  bool reload_waiting() const { return reload_waiting_; }

  Host& host() { return *host_; }
  const Host& host() const { return *host_; }
  const std::string& panel_path() const { return panel_path_; }
  bool night() const { return session_->night(); }
  // Grows at every reload of the panel file.
  int64_t generation() const { return generation_; }
  // Grows whenever the state a page shows changes, so that a page can tell
  // an answer to an earlier request from a newer state.
  uint64_t state_sequence() const { return state_sequence_; }
  // "FILE:LINE: reason" (or "FILE: reason" for a file that is gone, is no
  // file or is not a panel file at all) of the latest read, when it failed.
  const std::optional<std::string>& error() const { return error_; }
  const std::vector<std::string>& transcript() const { return transcript_; }
  // Where the window's picture puts the gauge, as it is drawn.
  std::optional<GaugeFrame> gauge_frame_of(const GaugeInstance& gauge) {
    return renderer_->gauge_frame_of(gauge);
  }
  std::pair<int32_t, int32_t> picture_size(size_t window);

  std::vector<LivePanelNotice> take_notices();
  // Adds "  note: TEXT" to the transcript, told to the pages at once.
  void note(std::string_view text);

  // The distinct recordings played lately, the most recently played kept;
  // null for an id no longer kept or never given.
  static constexpr size_t kRecordingsKept = 16;
  const LiveRecording* recording(uint64_t id) const;

 private:
  struct FileStamp {
    int type = 0;  // std::filesystem::file_type
    unsigned permissions = 0;
    uintmax_t size = 0;
    int64_t modified = 0;
    bool operator==(const FileStamp&) const = default;
  };

  LivePanel(const LoadedModule& module, std::string panel_path, int rate,
            Clock::time_point now);
  // The panel file's text and the configuration it describes, or the
  // reason it describes none.
  std::variant<std::pair<std::string, PanelConfig>, std::string> read_panel()
      const;
  // The panel of a configuration, or the reason there is none; with the
  // notes of the other modules that cannot be used when `with_notes`.
  std::variant<BuiltPanel, std::string> build(PanelConfig config,
                                              int64_t first_frame,
                                              bool with_notes = true) const;
  // The panel of `config` in place of the running one, as the session's
  // edits and a reload do; "" when done, else the reason.
  std::string install(PanelConfig config, std::string_view echo);
  FileStamp file_stamp() const { return stamp_of(panel_path_); }
  static FileStamp stamp_of(const std::string& path);
  // The running panel built again on the modules held now, its open windows
  // kept open; "" when done, else the reason. `name` is the module loaded
  // again (ours or another), whose gauges the transcript counts.
  std::string rebuild_on_modules(const std::string& name, bool ours);
  void refuse_module(const std::string& file, const std::string& name,
                     const std::string& why);
  // Starts watching the file of each module loaded that is not watched yet,
  // as it is now.
  void watch_new_module_files(Clock::time_point now);
  Clock::duration period() const;
  // Moves what the session printed into the transcript.
  void take_lines();
  // After anything that may have changed the panel: the pictures while
  // drawing, and the notices.
  void settle(bool frames_ran);
  // Whether any tile changed.
  bool draw(size_t window);
  // Draws the area of the kept picture again and marks the tiles whose
  // pixels changed; whether any did.
  bool draw_area(WindowPixels& kept, size_t window, const PixelRect& area,
                 int64_t frame, uint8_t again);
  std::string state_signature() const;
  // Every play of the module's sound is a notice naming its recording.
  void watch_sound();
  static void heard(void* self, const SoundPlay& play);

  LoadedModule module_;
  bool owns_module_ = false;
  std::vector<std::string> gauge_folders_;
  // Before host_, so that the host is gone before they are unloaded.
  mutable OtherModules others_;
  std::string panel_path_;
  std::unique_ptr<Host> host_;
  std::unique_ptr<WindowRenderer> renderer_;
  std::ostringstream printed_;
  std::ostream discarded_{nullptr};
  std::unique_ptr<ScenarioSession> session_;
  std::unique_ptr<PanelEditor> editor_;
  bool reload_waiting_ = false;

  std::vector<std::string> transcript_;
  size_t transcript_told_ = 0;
  std::string state_told_;
  uint64_t state_sequence_ = 0;
  std::vector<LivePanelNotice> notices_;
  std::vector<LiveRecording> recordings_;  // the most recently played last
  uint64_t recordings_heard_ = 0;

  bool paused_ = false;
  int rate_ = kDefaultRate;
  Clock::time_point next_frame_;

  FileStamp stamp_;
  Clock::time_point next_file_check_;
  int64_t generation_ = 0;
  std::optional<std::string> error_;

  // A module file as the panel last loaded it (or refused it) and as it
  // was seen last, since when.
  struct ModuleWatch {
    FileStamp taken;
    FileStamp seen;
    Clock::time_point seen_since;
    std::string error;
  };
  std::map<std::string, ModuleWatch> module_watches_;  // by file
  Clock::time_point next_module_check_;
  int64_t module_reloads_ = 0;

  // The command running in steps (frames_left_ >= 0) and those queued.
  std::deque<std::pair<uint64_t, ScenarioCommand>> queued_;
  int64_t frames_left_ = -1;
  uint64_t running_ticket_ = 0;
  LiveCommandOutcome running_;
  int64_t running_from_frame_ = 0;
  Clock::time_point running_settled_;

  bool drawing_ = false;
  uint64_t changes_ = 1;  // counts whatever may change a picture
  std::vector<WindowPixels> pixels_;
  std::vector<int64_t> last_drawn_frame_;  // by window, across reloads
  std::vector<uint8_t> area_before_;       // draw_area's copy
};
