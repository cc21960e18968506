// The validator: each gauge of the module alone on a panel of its own, in a
// fresh host, installed, updated, clicked, dragged and hovered with its
// variables held at ordinary, special and random values. Every value an
// element or tooltip callback hands back must be finite, every tooltip text
// short, and every sound device and buffer created released again (natively
// every resource, memory file and sample block too).
#include "host/validate/validate.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iomanip>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "elements/element_kinds.h"
#include "host/core/gauge_list.h"
#include "host/core/host.h"
#include "host/core/mouse.h"
#include "host/panel_file/panel_config.h"
#include "host/validate/sound_watch.h"
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_UNDEFINED__)
#include <sanitizer/common_interface_defs.h>
// VALIDATE_HAS_SANITIZER is defined only in a build with an address or undefined-behaviour
// sanitizer; elsewhere it is undefined and the #if tests below read it as 0.
#define VALIDATE_HAS_SANITIZER 1
#endif

namespace {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The values every float64 variable a gauge reads is held at in turn.
constexpr double kSpecialNumbers[] = {
    kNan,     kInf, -kInf, DBL_MAX,
    -DBL_MAX, 0.0,  -0.0,  std::numeric_limits<double>::denorm_min(),
    -4.0e12,
};

// BCD words: all ones in the low half and in the whole word, and words
// holding nibbles above 9.
constexpr uint32_t kSpecialWords[] = {
    0xFFFFu, 0xFFFFFFFFu, 0xABCDu, 0x1A2B3C4Du, 0x0000FA0Fu, 0x80000000u, 0u,
};

// The texts given to the ATC identifier input: an empty one, one with a leading space, one of raw
// escaped bytes, and one far longer than an ordinary identifier.
const char* const kSpecialRegistrations[] = {
    "",
    " leading space",
    "\x80\x9F\xFF\x81 \x8D",
    "N12345678901234567890123456789012345678901234567890123456789012345678"
    "9012345678901234567890123456789012345678901234567890123456789012345678"
    "90123456789012345678901234567890123456789012345678901234567890",
};

// Parameter texts as a panel would give them, so the toggle gauges act.
struct ParameterRow {
  // Compared with the gauge's name in the GaugeBench constructor; if several rows match, the last
  // one wins.
  const char* gauge;
  const char* text;
};

// A gauge not named here is installed with an empty parameter text at every level.
constexpr ParameterRow kParameterTexts[] = {
    {.gauge = "Registration", .text = "r250g236b170 fArial Narrow"},
    {.gauge = "Radios_Toggle", .text = "tRADIO_STACK_PANEL aRADIO_STACK_PANEL"},
    {.gauge = "Throttle_Toggle", .text = "oTHROTTLE_PANEL"},
    {.gauge = "Fuel_Toggle", .text = "t20"},
    {.gauge = "Electricity_Toggle", .text = "t30"},
    {.gauge = "Invisible_Toggle", .text = "b110h1000 c50c10c20c30"},
    {.gauge = "Landing_View_Toggle", .text = "p1"},
    {.gauge = "Compass_Toggle", .text = "tCOMPASS_PANEL"},
    {.gauge = "Close_Subpanel", .text = "c50"},
};

// Texts every gauge is also installed with at level 3.
const char* const kOddParameterTexts[] = {
    "",
    "tMAIN_PANEL cMAIN_PANEL oMAIN_PANEL aMAIN_PANEL",
    ("r999g-5b b h99999999999 fAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"
     "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA p-7 t o c"),
};

// The windows the validation panel holds besides the gauge's own
// (MAIN_PANEL): those the parameter texts above name, all empty.
const char* const kOtherWindows[] = {
    "RADIO_STACK_PANEL",
    "THROTTLE_PANEL",
    "COMPASS_PANEL",
    "10",
    "20",
    "30",
    "50",
    "110",
};

// The tooltip text a host shows is at most this long; a longer one means a
// text ran past its buffer.
constexpr size_t kMaxTooltipText = 260;

// Caps the walk in mouse_areas, so a list that lacks its kMouseEnd record still stops after this
// many records.
constexpr int kMaxMouseRecords = 1000;

// Where the validator is, for a sanitizer's last words.
char current_step[300] = "";

#if VALIDATE_HAS_SANITIZER
// Registered as the sanitizer's death callback in validate_module. It prints current_step, which
// step() keeps current, so a sanitizer report names the gauge and the step it died in.
void on_sanitizer_death() {
  std::fprintf(stderr, "validate: sanitizer finding in %s\n", current_step);
}
#endif

// splitmix64: the same sequence in both builds.
class Random {
 public:
  // GaugeBench seeds this with options.seed XORed with the gauge name's hash, so each gauge draws
  // its own sequence and the same seed repeats it exactly.
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t next() {
    // Each call advances the state by a fixed constant and then mixes it; the output depends on
    // the state alone.
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // 0 <= result < bound
  uint32_t below(uint32_t bound) {
    // Takes a 64-bit draw modulo the bound; a bound of 0 yields 0 instead of dividing by zero.
    return bound == 0 ? 0 : static_cast<uint32_t>(next() % bound);
  }
  // Both ends are included: between(-20, 20) draws below(41) and adds -20, which gives -20 to 20.
  int32_t between(int32_t low, int32_t high) {
    return low +
           static_cast<int32_t>(below(static_cast<uint32_t>(high - low) + 1));
  }
  // Four equally likely sources: a special value, a raw 64-bit pattern (which may be NaN, an
  // infinity or a denormal), a uniform value within about ±1e6, or a quarter-step value.
  double number() {
    switch (below(4)) {
      case 0:
        return kSpecialNumbers[below(std::size(kSpecialNumbers))];
      case 1: {
        const uint64_t bits = next();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
      }
      case 2:
        // next() >> 11 keeps 53 bits, and dividing by 2^53 puts the result in [0,1). Subtracting
        // 0.5 gives [-0.5,0.5), and scaling by 2e6 gives [-1e6,1e6).
        return (static_cast<double>(next() >> 11) / 9007199254740992.0 - 0.5) *
               2.0e6;
      default:
        // between(-200, 30000) / 4 spans -50 to 7500 in steps of 0.25.
        return static_cast<double>(between(-200, 30000)) / 4.0;
    }
  }

 private:
  uint64_t state_;
};

// One variable a gauge reads.
struct Input {
  // kNumber and kWord read an aircraft variable by its token. kCarburetor and kRegistration stand
  // for calculator code the gauge runs, and their token stays 0.
  enum class Kind { kNumber, kWord, kCarburetor, kRegistration };
  Kind kind = Kind::kNumber;
  int32_t token = 0;
  // Orders by kind, then by token, so the std::set in discover_inputs drops duplicates and keeps
  // inputs_ in a fixed order.
  bool operator<(const Input& other) const {
    return kind != other.kind ? kind < other.kind : token < other.token;
  }
};

// Non-finite values are named nan, +inf or -inf. Other values are printed with 17 significant
// digits, so the printed double reads back exactly.
std::string describe_number(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "+inf" : "-inf";
  char text[64];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

std::string describe_word(uint32_t word) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", word);
  return text;
}

// A mouse record with its box on the gauge's background.
struct Area {
  // Points into the loaded module's mouse list. After a reload that list may lie elsewhere, so
  // restart_sound rebuilds areas_.
  const MouseRect* record;
  MouseBox box;
};

// Records of the gauge's list, each with the box it answers in: a
// (0,0,0,0) box is its parent's.
std::vector<Area> mouse_areas(const GaugeHeader* header, MouseBox whole) {
  // parents is a stack of boxes that starts with the whole gauge. A parent record pushes its box
  // and an end-parent record pops one, but the outermost box is never popped.
  std::vector<Area> areas;
  std::vector<MouseBox> parents{whole};
  const MouseRect* list = header->mouse_areas;
  for (int i = 0; list != nullptr && i < kMaxMouseRecords; ++i) {
    const MouseRect& r = list[i];
    if (r.kind == kMouseEnd) break;
    // An all-zero box takes the innermost parent's box: a child of (0,0,0,0) inside a parent of
    // (10,10,40,20) answers in (10,10,40,20).
    const bool empty =
        r.box.width == 0 && r.box.height == 0 && r.box.x == 0 && r.box.y == 0;
    const MouseBox box = empty ? parents.back() : r.box;
    if (r.kind == kMouseParent) parents.push_back(box);
    if (r.kind == kMouseEndParent && parents.size() > 1) parents.pop_back();
    // Parent and end records go into the list too, so callers filter by kind.
    areas.push_back({&r, box});
  }
  return areas;
}

// The gauge's extent: its background, if the list does not tell, as far as
// its boxes reach.
MouseBox gauge_extent(const GaugeHeader* header) {
  // Starts at 64 by 64 and only grows. Each box stretches the extent to its right and bottom
  // edges: a box at x 50 with width 30 makes the width 80.
  MouseBox extent{0, 0, 64, 64};
  for (const Area& area : mouse_areas(header, extent)) {
    extent.width = std::max(extent.width, area.box.x + area.box.width);
    extent.height = std::max(extent.height, area.box.y + area.box.height);
  }
  return extent;
}

// The element's value slots that a callback fills.
std::vector<std::pair<size_t, ElementCallback>> callback_slots(
    const ElementHeader* head) {
  // Lists only the slots whose kind row names a callback that this element has set. The slot index
  // then indexes the element state's values in check_elements.
  std::vector<std::pair<size_t, ElementCallback>> slots;
  // An element whose kind is not in the table yields no slots.
  if (const ElementKindRow* row = element_kind(head->kind))
    for (size_t slot = 0; slot < row->slot_count; ++slot)
      if (ElementCallback callback =
              slot_callback(head, row->slots[slot].callback))
        slots.emplace_back(slot, callback);
  return slots;
}

// The tokens of the variables an element's sources are bound to; token 0 is skipped.
std::vector<int32_t> bound_tokens(const ElementHeader* head) {
  std::vector<int32_t> tokens;
  if (const ElementKindRow* row = element_kind(head->kind))
    for (size_t i = 0; i < row->source_count; ++i) {
      const ModuleVar* var =
          slot_source(const_cast<ElementHeader*>(head), row->sources[i]);
      if (var->token != 0) tokens.push_back(var->token);
    }
  return tokens;
}

// Counts for one gauge. reported holds the distinct failure texts already printed, which check
// caps.
struct Tally {
  std::string gauge;
  int64_t checks = 0;
  int64_t failures = 0;
  std::set<std::string> reported;
};

// Pairs of the sound counts that must match once every gauge is killed (the
// Windows build counts devices and buffers alone).
std::string sound_imbalance() {
  // The counts are running totals since the last sound_watch_reset. Each stage resets before it
  // opens a host, so the counts cover only that stage's hosts.
  const SoundCounts& c = sound_watch_counts();
  struct Pair {
    const char* what;
    int32_t created;
    int32_t released;
  };
  const Pair pairs[] = {
      {"sound devices", c.devices_created, c.devices_released},
      {"sound buffers", c.buffers_created, c.buffers_released},
      {"wave resources", c.resources_locked, c.resources_released},
      {"memory files", c.files_opened, c.files_closed},
      {"sample blocks", c.blocks_allocated, c.blocks_freed},
  };
  std::string text;
  // A balanced pair adds nothing, so an empty text means every pair matched. For example, 2
  // devices created and 1 released gives "2 sound devices created, 1 released".
  for (const Pair& p : pairs)
    if (p.created != p.released)
      text += (text.empty() ? "" : ", ") + std::to_string(p.created) + " " +
              p.what + " created, " + std::to_string(p.released) + " released";
  return text;
}

// One gauge under test: the panel it sits on and the host driving it.
class GaugeBench {
 public:
  // The gauge in slot `index` of the module's table.
  GaugeBench(LoadedModule& module, size_t index, const ValidateOptions& options,
             std::ostream& out, std::ostream& err)
      : module_(module),
        index_(index),
        options_(options),
        out_(out),
        err_(err),
        random_(options.seed ^ name_hash(header()->name)) {
    // The name, extent and areas are read once here; afterwards only restart_sound refreshes
    // areas_.
    tally_.gauge = header()->name;
    extent_ = gauge_extent(header());
    areas_ = mouse_areas(header(), extent_);
    for (const ParameterRow& row : kParameterTexts)
      if (tally_.gauge == row.gauge) parameter_text_ = row.text;
  }

  // Levels are cumulative, so level 3 runs levels 1 and 2 first. The inputs found at level 1 feed
  // level 3's sweep and its random values.
  Tally run() {
    level_one();
    if (options_.level >= 2) level_two();
    if (options_.level >= 3) level_three();
    if (options_.level >= 4) level_four();
    // tally_ is moved out, so run is meant to be called once per bench.
    return std::move(tally_);
  }

 private:
  // The header is read through the linkage on every call rather than held, because restart_sound
  // may load the module afresh with its table elsewhere.
  GaugeHeader* header() const { return module_.linkage->gauges[index_]; }

  // A byte-wise xor-then-multiply hash of the name, used only to vary the random seed per gauge.
  static uint64_t name_hash(const char* name) {
    uint64_t hash = 1469598103934665603ull;
    for (const char* c = name; *c; ++c)
      hash = (hash ^ static_cast<unsigned char>(*c)) * 1099511628211ull;
    return hash;
  }

  // Writes the step into the shared buffer the sanitizer callback prints, cut to its 300 bytes. It
  // flushes err so the last step is visible if the process dies.
  void step(const std::string& what) {
    std::snprintf(current_step, sizeof current_step, "%s %s",
                  tally_.gauge.c_str(), what.c_str());
    err_ << "validate: " << current_step << "\n" << std::flush;
  }

  // Every check is counted, but only the first 20 distinct failure texts are printed. A failure
  // that repeats a printed text is counted without being printed again. context_ names the level,
  // input and value in force.
  void check(bool ok, const std::string& what) {
    ++tally_.checks;
    if (ok) return;
    ++tally_.failures;
    if (tally_.reported.size() < 20 && tally_.reported.insert(what).second)
      out_ << "FAILED " << tally_.gauge << ": " << what << " (" << context_
           << ")\n"
           << std::flush;
  }

  // A fresh host with the gauge placed `copies` times on MAIN_PANEL.
  bool open(int copies, const std::string& parameter_text) {
    // Any previous host is closed first, which also reports the copies it stopped.
    close();
    PanelConfig panel;
    panel.file = "(validate)";
    PanelWindow main;
    main.ident = parse_window_ident("MAIN_PANEL");
    main.width = 1024;
    main.height = 768;
    // Copies sit side by side, one extent plus 10 pixels apart. With an 80-wide extent, copy 0 is
    // at x 10 and copy 1 at x 100.
    for (int c = 0; c < copies; ++c)
      main.gauges.push_back({.number = c,
                             .module = module_.name,
                             .gauge = tally_.gauge,
                             .x = 10 + c * (extent_.width + 10),
                             .y = 10,
                             .width = extent_.width,
                             .height = extent_.height,
                             .parameter_text = parameter_text,
                             .line = 0});
    panel.windows.push_back(std::move(main));
    // Each other window's section is its index in panel.windows: MAIN_PANEL is 0,
    // RADIO_STACK_PANEL 1, and so on. They all start hidden.
    for (const char* name : kOtherWindows) {
      PanelWindow other;
      other.section = int(panel.windows.size());
      other.ident = parse_window_ident(name);
      other.visible = false;
      panel.windows.push_back(std::move(other));
    }
    auto created = Host::create(module_, std::move(panel));
    // Host::create returns either a message or a host. A message counts as a failure, and the
    // caller skips the stage that needed this host.
    if (auto* message = std::get_if<std::string>(&created)) {
      check(false, "cannot place the gauge: " + *message);
      return false;
    }
    host_ = std::move(std::get<std::unique_ptr<Host>>(created));
    // Another maker's module may call what this host does not provide or
    // fault: its gauge is stopped and counted, and the rest is validated.
    if (!names_module(default_module_file(), module_.name))
      host_->stop_misbehaving_gauges();
    host_->aircraft().set_model_enabled(false);
    host_->start();
    return true;
  }

  // Every copy the host stopped counts as a failure carrying its stop note. This is checked before
  // the host is stopped and destroyed.
  void close() {
    if (host_ == nullptr) return;
    for (const GaugeInstance& gauge : host_->instances())
      if (gauge.stopped) check(false, "stopped: " + gauge.stop_note);
    host_->stop();
    host_.reset();
  }

  uint32_t main_ident() const { return *parse_window_ident("MAIN_PANEL"); }

  // The gauge's own window open again, should the gauge have closed it.
  void reopen() {
    // A gauge may close its own window. Reopening it before each frame and each press keeps the
    // tests running against an open window.
    if (!host_->window_open(main_ident())) host_->open_window(main_ident());
  }

  // Runs one frame at a time: the window is reopened before each frame and every callback value is
  // checked after it.
  void frames(int count) {
    for (int f = 0; f < count; ++f) {
      reopen();
      host_->run_frames(1);
      check_elements();
    }
  }

  // Copies that are not installed are skipped. i is bounded by both elements and states, so
  // neither is indexed past its size. Element numbers in messages count from 1.
  void check_elements() {
    for (const GaugeInstance& g : host_->instances()) {
      if (!g.installed) continue;
      for (size_t i = 0; i < g.elements.size() && i < g.states.size(); ++i) {
        for (const auto& [slot, callback] : callback_slots(g.elements[i])) {
          const double value = g.states[i].values[slot];
          check(std::isfinite(value), "element " + std::to_string(i + 1) +
                                          " callback returned " +
                                          describe_number(value));
        }
      }
    }
  }

  // Only tooltip records without a help id and with an argument table are called here. r.event
  // serves as the argument count, capped at 9, and every callback gets all-zero arguments.
  void check_tooltips() {
    for (const Area& area : areas_) {
      const MouseRect& r = *area.record;
      if (r.kind != kMouseTooltip || r.help_id != 0 || r.args == nullptr)
        continue;
      for (uint32_t n = 0; n < r.event && n < 9; ++n) {
        const TooltipArg& arg = r.args[n];
        if (arg.number != nullptr) {
          const double value = arg.number(0, 0, 0, 0, 0, 0);
          check(std::isfinite(value), "tooltip argument " +
                                          std::to_string(n + 1) + " returned " +
                                          describe_number(value));
        }
        if (arg.text != nullptr) {
          const char* text = arg.text(0, 0, 0, 0, 0, 0);
          // A null text and a text of 260 bytes or more both fail; the message says which.
          check(text != nullptr && std::strlen(text) < kMaxTooltipText,
                "tooltip argument " + std::to_string(n + 1) +
                    (text ? " text too long" : " text is null"));
        }
      }
    }
  }

  // Each installed copy is hovered at (1,1) and at the centre of every area. Then the tooltip
  // argument callbacks are called directly once more.
  void hover_all() {
    for (const GaugeInstance& instance : host_->instances()) {
      GaugeInstance& g = const_cast<GaugeInstance&>(instance);
      if (!g.installed) continue;
      hover(g, 1, 1);
      for (const Area& area : areas_)
        hover(g, area.box.x + area.box.width / 2,
              area.box.y + area.box.height / 2);
    }
    check_tooltips();
  }

  // The tooltip text the host builds at this point must stay under kMaxTooltipText.
  void hover(GaugeInstance& g, int32_t x, int32_t y) {
    const std::string text = host_->tooltip(g, x, y);
    check(text.size() < kMaxTooltipText, "tooltip text too long");
  }

  // Every child area of every installed copy, with both buttons, held where
  // it repeats and dragged where it drags.
  void click_all(bool with_hovers) {
    // The copy is fetched by index after reopen on every press, and skipped once it is no longer
    // installed.
    for (size_t copy = 0; copy < host_->instances().size(); ++copy) {
      for (const Area& area : areas_) {
        if (area.record->kind != kMouseChild) continue;
        for (uint32_t button : {kMouseLeftSingle, kMouseRightSingle}) {
          reopen();
          GaugeInstance& g =
              const_cast<GaugeInstance&>(host_->instances()[copy]);
          if (!g.installed) continue;
          const int32_t x = area.box.x + area.box.width / 2;
          const int32_t y = area.box.y + area.box.height / 2;
          // press returns the record that answered, or null. That record's flags, not those of the
          // area aimed at, decide whether the press repeats or drags.
          const MouseRect* answered = host_->press(g, x, y, button);
          // A repeating record is held for three repeats, stopping early if the copy is no longer
          // installed.
          if (answered != nullptr && (answered->mouse_flags & kMouseRepeat))
            for (int r = 0; r < 3 && g.installed; ++r)
              host_->repeat(g, answered, x, y, button);
          // A left-drag record is dragged through five points, from -2 to +2 quarter box sizes
          // about the centre. For a 40-wide box, x moves by -20, -10, 0, 10 and 20.
          if (answered != nullptr && (answered->mouse_flags & kMouseLeftDrag))
            for (int d = -2; d <= 2 && g.installed; ++d)
              host_->drag(g, answered, x + d * area.box.width / 4,
                          y + d * area.box.height / 4);
          check_elements();
          // With with_hovers set, each press also runs a full hover pass over every copy and area.
          if (with_hovers && g.installed) hover_all();
        }
      }
    }
  }

  // install, a few frames, every click, every tooltip, kill
  void exercise(bool with_hovers) {
    // The order matters. Two frames let the gauge install and update before the clicks, two more
    // run after them, and only then are the tooltips read.
    frames(2);
    click_all(with_hovers);
    frames(2);
    hover_all();
  }

  // when is appended to the imbalance text, so the message says which stage left counts
  // unbalanced.
  void check_sound(const std::string& when) {
    const std::string imbalance = sound_imbalance();
    check(imbalance.empty(), imbalance + " " + when);
  }

  void reset_sound() { sound_watch_reset(); }

  // Sound enabled again and its counts at zero. Where a failure leaves the
  // module silenced until it is unloaded, it is loaded afresh: its records
  // may then lie elsewhere. False when it cannot be loaded again.
  bool restart_sound() {
    // The host is closed first, so its releases are counted before any reload or reset.
    close();
    if (sound_watch_needs_reload()) {
      unload_module(module_);
      std::string error;
      const bool loaded = load_module(options_.module_path, module_, error);
      // After a reload this slot must still hold the same gauge name. Otherwise the module is
      // unloaded again and false is returned, which ends this gauge's level 4.
      if (!loaded || header() == nullptr || header()->name == nullptr ||
          tally_.gauge != header()->name) {
        check(false, "cannot load the module again: " +
                         (loaded ? "it holds other gauges now" : error));
        if (loaded) unload_module(module_);
        return false;
      }
      // The watch is attached to the new load, and the areas are rebuilt because the old records
      // may lie in the unloaded image.
      sound_watch_attach(module_);
      areas_ = mouse_areas(header(), extent_);
    }
    // The counts return to zero whether or not a reload happened.
    sound_watch_reset();
    return true;
  }

  // Level 1 places a single copy with its own parameter text, exercises it once while discovering
  // its inputs, and kills it. The sound counts must then balance.
  void level_one() {
    context_ = "level 1";
    step("install and update");
    reset_sound();
    if (!open(1, parameter_text_)) return;
    frames(1);
    discover_inputs();
    close();
    check_sound("after kill");
  }

  // The variables the gauge reads: those its elements are bound to and
  // those its callbacks look up or calculate, clicked and hovered too.
  void discover_inputs() {
    // The call log is cleared so that only calls made during this exercise are read.
    host_->clear_service_calls();
    exercise(false);
    std::set<Input> found;
    for (const GaugeInstance& g : host_->instances())
      for (const ElementHeader* head : g.elements)
        for (int32_t token : bound_tokens(head)) found.insert(input_of(token));
    for (const ServiceCall& call : host_->service_calls()) {
      // A lookup's token is the call's first argument. A token the aircraft table does not know
      // becomes (kNumber, 0), which is dropped below.
      if (call.entry == kServiceLookupVar)
        found.insert(input_of(static_cast<int32_t>(call.first)));
      // Calculator code marks one calculated input: the registration if its text contains "ATC
      // ID", otherwise the carburettor temperature. The set keeps at most one of each.
      if (call.entry == kServiceExecuteCalculatorCode)
        found.insert({call.text.find("ATC ID") != std::string::npos
                          ? Input::Kind::kRegistration
                          : Input::Kind::kCarburetor,
                      0});
    }
    inputs_.clear();
    // Filled from the set, so inputs_ is sorted by kind and then token; random draws index into
    // it.
    for (const Input& input : found)
      if (input.kind != Input::Kind::kNumber || input.token != 0)
        inputs_.push_back(input);
  }

  // The aircraft variable table decides the kind: BCD variables become words and the rest numbers.
  static Input input_of(int32_t token) {
    const AircraftVariable* row = find_aircraft_variable(token);
    if (row == nullptr) return {Input::Kind::kNumber, 0};
    return {row->bcd ? Input::Kind::kWord : Input::Kind::kNumber, token};
  }

  // Three stages, each with its own sound reset and balance check.
  void level_two() {
    context_ = "level 2";
    step("install and kill cycles");
    reset_sound();
    if (open(1, parameter_text_)) {
      for (int c = 0; c < options_.cycles; ++c) {
        // Closes and opens the window options_.cycles times, running a frame and a value check on
        // cycles 0, 10, 20 and so on.
        host_->close_window(main_ident());
        host_->open_window(main_ident());
        if (c % 10 == 0) frames(1);
      }
      close();
    }
    check_sound("after install and kill cycles");

    step("two copies on one panel");
    reset_sound();
    if (open(2, parameter_text_)) {
      // Two copies on one panel, exercised with a hover pass after every press.
      exercise(true);
      close();
    }
    check_sound("after two copies were killed");

    step("windows opened and closed every frame");
    reset_sound();
    if (open(1, parameter_text_)) {
      // 36 frames, each closing and opening the gauge's window and toggling every other window,
      // with a click pass on frames 0, 6, 12, 18, 24 and 30.
      for (int f = 0; f < 36; ++f) {
        host_->close_window(main_ident());
        host_->open_window(main_ident());
        for (const char* name : kOtherWindows)
          host_->toggle_window(*parse_window_ident(name));
        frames(1);
        if (f % 6 == 0) click_all(false);
      }
      close();
    }
    check_sound("after windows opened and closed every frame");
  }

  // Only the argument that matches the input's kind is used: number for kNumber and kCarburetor,
  // word for kWord, and text for kRegistration.
  void set_input(const Input& input, double number, uint32_t word,
                 const char* text) {
    Aircraft& aircraft = host_->aircraft();
    switch (input.kind) {
      case Input::Kind::kNumber:
        aircraft.set(input.token, number);
        break;
      case Input::Kind::kWord:
        // The word's bits are passed as an int32, so 0x80000000 and 0xFFFFFFFF arrive as negative
        // values.
        aircraft.set_word(input.token, static_cast<int32_t>(word));
        break;
      case Input::Kind::kCarburetor:
        aircraft.set_carburetor_celsius(number);
        break;
      case Input::Kind::kRegistration:
        aircraft.set_registration(text);
        break;
    }
  }

  // These names go into step and context texts; an unknown token prints as "token (n)".
  std::string input_name(const Input& input) const {
    switch (input.kind) {
      case Input::Kind::kWord:
      case Input::Kind::kNumber: {
        const AircraftVariable* row = find_aircraft_variable(input.token);
        return std::string(row ? row->name : "token") + " (" +
               std::to_string(input.token) + ")";
      }
      case Input::Kind::kCarburetor:
        return "calculated carburettor temperature";
      case Input::Kind::kRegistration:
        return "ATC identifier";
    }
    return "";
  }

  // Each variable at each special value in turn, the others as they stand.
  void sweep() {
    // Each input gets its own host. Each value is set on top of whatever the previous value's
    // clicks left behind, and the other inputs keep their values.
    for (const Input& input : inputs_) {
      step("special values of " + input_name(input));
      if (!open(1, parameter_text_)) return;
      auto run = [&](const std::string& value) {
        // context_ is set before exercise, so every failure during it names the input and the
        // value.
        context_ = "level 3, " + input_name(input) + " = " + value;
        exercise(true);
      };
      switch (input.kind) {
        case Input::Kind::kWord:
          for (uint32_t word : kSpecialWords) {
            set_input(input, 0, word, "");
            run(describe_word(word));
          }
          break;
        case Input::Kind::kRegistration:
          for (const char* text : kSpecialRegistrations) {
            set_input(input, 0, 0, text);
            // Registration texts are quoted and cut to 20 characters in the context.
            run("\"" + std::string(text).substr(0, 20) + "\"");
          }
          break;
        default:
          for (double number : kSpecialNumbers) {
            set_input(input, number, 0, "");
            run(describe_number(number));
          }
          break;
      }
      close();
    }
    step("every variable at once at each special value");
    // A last host sets every input together to each of the nine special numbers. Words and
    // registrations follow the same index modulo their counts: v = 8 takes word 1 (8 mod 7) and
    // registration 0 (8 mod 4).
    if (!open(1, parameter_text_)) return;
    for (size_t v = 0; v < std::size(kSpecialNumbers); ++v) {
      for (const Input& input : inputs_)
        set_input(input, kSpecialNumbers[v],
                  kSpecialWords[v % std::size(kSpecialWords)],
                  kSpecialRegistrations[v % std::size(kSpecialRegistrations)]);
      context_ =
          "level 3, every variable = " + describe_number(kSpecialNumbers[v]);
      exercise(true);
    }
    close();
  }

  // Sets one input per call. A word input is cleared with nullopt one time in three; otherwise a
  // number, a word and a text are all drawn and set_input uses the one the kind needs. The word is
  // a special word half the time and a raw 32-bit draw otherwise.
  void set_random_input() {
    if (inputs_.empty()) return;
    const Input& input = inputs_[random_.below(uint32_t(inputs_.size()))];
    const uint32_t word =
        random_.below(2)
            ? kSpecialWords[random_.below(uint32_t(std::size(kSpecialWords)))]
            : static_cast<uint32_t>(random_.next());
    if (input.kind == Input::Kind::kWord && random_.below(3) == 0) {
      host_->aircraft().set_word(input.token, std::nullopt);
      return;
    }
    set_input(input, random_.number(), word,
              kSpecialRegistrations[random_.below(
                  uint32_t(std::size(kSpecialRegistrations)))]);
  }

  // Random presses, holds, drags, hovers, frames and variable values.
  void storm() {
    // 600 random actions on two copies, all drawn from random_, so the same seed replays the same
    // storm for this gauge.
    step("click storm");
    context_ = "level 3, click storm, seed " + std::to_string(options_.seed);
    if (!open(2, parameter_text_)) return;
    std::vector<const Area*> children;
    for (const Area& area : areas_)
      if (area.record->kind == kMouseChild) children.push_back(&area);
    for (int action = 0; action < 600; ++action) {
      reopen();
      GaugeInstance& g =
          const_cast<GaugeInstance&>(host_->instances()[random_.below(2)]);
      if (!g.installed) continue;
      // Rolls 0 to 4 press a child area, or run frames when there is none. Rolls 5 and 6 run 1 to
      // 3 frames, 7 and 8 set a random input, and 9 hovers.
      const uint32_t roll = random_.below(10);
      if (roll < 5 && !children.empty()) {
        const Area& area = *children[random_.below(uint32_t(children.size()))];
        // Seven presses in eight land inside the area; the rest land anywhere up to 20 pixels
        // outside the gauge's extent.
        const bool inside = random_.below(8) != 0;
        const int32_t x =
            inside
                ? random_.between(area.box.x,
                                  area.box.x + std::max(0, area.box.width - 1))
                : random_.between(-20, extent_.width + 20);
        const int32_t y =
            inside
                ? random_.between(area.box.y,
                                  area.box.y + std::max(0, area.box.height - 1))
                : random_.between(-20, extent_.height + 20);
        const uint32_t button =
            random_.below(2) ? kMouseLeftSingle : kMouseRightSingle;
        const MouseRect* answered = host_->press(g, x, y, button);
        if (answered != nullptr && (answered->mouse_flags & kMouseRepeat))
          for (uint32_t r = random_.below(5); r > 0 && g.installed; --r)
            host_->repeat(g, answered, x, y, button);
        check_elements();
      } else if (roll < 7) {
        frames(1 + int(random_.below(3)));
      } else if (roll < 9) {
        set_random_input();
      } else {
        hover(g, random_.between(-5, extent_.width + 5),
              random_.between(-5, extent_.height + 5));
        check_tooltips();
      }
    }
    close();
  }

  // Every drag area dragged across its box and beyond it, both ways.
  void drags() {
    // Uses a single copy; only child areas with left-drag set are dragged.
    step("drags");
    context_ = "level 3, drags";
    if (!open(1, parameter_text_)) return;
    for (const Area& area : areas_) {
      if (area.record->kind != kMouseChild ||
          (area.record->mouse_flags & kMouseLeftDrag) == 0)
        continue;
      const MouseBox& b = area.box;
      // Three lines, each starting and ending 30 pixels beyond the box: left to right through the
      // middle, bottom to top through the middle, and top-right to bottom-left across the
      // diagonal.
      const int32_t lines[][4] = {
          {b.x - 30, b.y + b.height / 2, b.x + b.width + 30,
           b.y + b.height / 2},
          {b.x + b.width / 2, b.y + b.height + 30, b.x + b.width / 2, b.y - 30},
          {b.x + b.width + 30, b.y - 30, b.x - 30, b.y + b.height + 30},
      };
      for (const auto& line : lines) {
        reopen();
        GaugeInstance& g = const_cast<GaugeInstance&>(host_->instances()[0]);
        // Each line starts with a left press at the box centre; if no record answers, the line is
        // skipped.
        const MouseRect* answered = host_->press(
            g, b.x + b.width / 2, b.y + b.height / 2, kMouseLeftSingle);
        if (answered == nullptr) continue;
        constexpr int kSteps = 40;
        for (int s = 0; s <= kSteps && g.installed; ++s) {
          // Drags through 41 points from the line's start (s = 0) to its end (s = 40), with a
          // frame every fourth point. From x -30 to x 70, each step adds 2.5 pixels before integer
          // truncation.
          host_->drag(g, answered, line[0] + (line[2] - line[0]) * s / kSteps,
                      line[1] + (line[3] - line[1]) * s / kSteps);
          if (s % 4 == 0) frames(1);
        }
      }
    }
    close();
  }

  // Sound is reset once for the whole level and checked only at its end, covering sweep, storm,
  // drags and the odd parameter texts together.
  void level_three() {
    reset_sound();
    sweep();
    storm();
    drags();
    // Each odd parameter text is installed on two copies. A text that prevents placing the gauge
    // counts as a failure, and the next text is tried.
    for (const char* text : kOddParameterTexts) {
      step("parameter text \"" + std::string(text).substr(0, 24) + "\"");
      context_ = "level 3, parameter text";
      if (!open(2, text)) continue;
      exercise(true);
      close();
    }
    check_sound("after level 3");
  }

  // Each sound step the watch can fail, from kProgramPath through kPlay, is failed twice: once
  // before the first install and once after the first exercise.
  void level_four() {
    context_ = "level 4";
    // Only gauges that own a sound slot have anything to fail.
    if (!restart_sound()) return;
    // One plain install and kill shows whether the gauge creates a sound device at all; with none
    // created, there is nothing to fail.
    if (open(1, parameter_text_)) close();
    if (sound_watch_counts().devices_created == 0) return;
    for (int s = int(SoundStep::kProgramPath); s <= int(SoundStep::kPlay);
         ++s) {
      const auto failing = static_cast<SoundStep>(s);
      if (!sound_watch_can_fail(failing)) continue;
      for (const bool from_start : {true, false}) {
        context_ = "level 4, sound step " + std::to_string(s) +
                   (from_start ? " failing from the start"
                               : " failing after the first install");
        step("sound step " + std::to_string(s) +
             (from_start ? " fails from the start" : " fails later"));
        if (!restart_sound()) return;
        // Failing from the start means the step fails at install; otherwise the failure meets a
        // gauge that already set up its sound during exercise.
        if (from_start) sound_watch_fail_at(failing);
        if (!open(1, parameter_text_)) return;
        exercise(false);
        if (!from_start) sound_watch_fail_at(failing);
        click_all(false);
        // The click pass runs again after the window is closed and reopened, with the failing step
        // still in force.
        host_->close_window(main_ident());
        host_->open_window(main_ident());
        click_all(false);
        // Once silenced, no click plays.
        if (sound_watch_silenced()) {
          // Once the watch reports the sound silenced, the play count must be the same before and
          // after one more click pass.
          const int32_t plays = sound_watch_counts().plays;
          click_all(false);
          check(sound_watch_counts().plays == plays,
                "a click played after the sound was silenced");
        }
        close();
        check_sound("after kill");
      }
    }
    // The next gauge starts with the sound enabled.
    restart_sound();
  }

  // Held by reference: restart_sound reloads module_ in place, and options_ and the streams belong
  // to validate_module's caller.
  LoadedModule& module_;
  size_t index_;
  const ValidateOptions& options_;
  std::ostream& out_;
  std::ostream& err_;
  // Seeded per gauge in the constructor; only storm and set_random_input draw from it.
  Random random_;
  Tally tally_;
  // Computed once in the constructor from the first load and kept across reloads.
  MouseBox extent_{};
  std::vector<Area> areas_;
  std::string parameter_text_;
  // Filled at level 1. If level 1 could not place the gauge it stays empty, so sweep runs only its
  // all-at-once pass and set_random_input does nothing.
  std::vector<Input> inputs_;
  // Appended to every printed failure line.
  std::string context_;
  // Null between stages; open creates the host and close resets it.
  std::unique_ptr<Host> host_;
};

}  // namespace

// Both bounds are inclusive.
bool validate_level_supported(int level) {
  return level >= kValidateLowestLevel && level <= kValidateHighestLevel;
}

// Runs the gauges in slot order, one bench each, and each bench builds and destroys its own hosts.
// The result is the sum of all failures, and 0 when every check passed.
int64_t validate_module(LoadedModule& module, const ValidateOptions& options,
                        std::ostream& out, std::ostream& err) {
#if VALIDATE_HAS_SANITIZER
  __sanitizer_set_death_callback(on_sanitizer_death);
#endif
  // By slot: a module loaded afresh may hold its records elsewhere.
  const std::vector<size_t> gauges = named_gauge_slots(module.linkage);
  out << "validate: module " << module.name << ", " << gauges.size()
      << " gauges, level " << options.level << ", seed " << options.seed << "\n"
      << std::flush;
  // Attached once here; restart_sound attaches the watch again after a reload.
  sound_watch_attach(module);
  std::vector<Tally> tallies;
  for (size_t index : gauges) {
    // Lost when it could not be loaded again; that gauge failed already.
    if (module.linkage == nullptr) break;
    tallies.push_back(GaugeBench(module, index, options, out, err).run());
  }

  // The name column is at least 5 wide, the length of "gauge", or as wide as the longest gauge
  // name.
  size_t width = 5;
  for (const Tally& t : tallies) width = std::max(width, t.gauge.size());
  Tally total;
  total.gauge = "total";
  out << std::left << std::setw(int(width)) << "gauge" << std::right
      << std::setw(10) << "checks" << std::setw(10) << "failures"
      << "\n";
  for (const Tally& t : tallies) {
    out << std::left << std::setw(int(width)) << t.gauge << std::right
        << std::setw(10) << t.checks << std::setw(10) << t.failures << "\n";
    total.checks += t.checks;
    total.failures += t.failures;
  }
  out << std::left << std::setw(int(width)) << total.gauge << std::right
      << std::setw(10) << total.checks << std::setw(10) << total.failures
      << "\n";
  // The level and seed, together with the module, fix every random choice, so the same run can be
  // repeated.
  if (total.failures > 0)
    out << "validate: " << total.failures << " failures; replay with --level "
        << options.level << " --seed " << options.seed << "\n";
  out << std::flush;
  // The step buffer is emptied so that a later sanitizer death is not blamed on the last gauge
  // validated.
  std::snprintf(current_step, sizeof current_step, "%s", "");
  return total.failures;
}
