/*
 * Hosts the gauges of one module, plus gauges placed from other loaded modules, on a panel, and
 * feeds them a simulated aircraft. A module finds the host through entry 0 of its import table,
 * which points at service_table; the four provided entries forward to active_host, and every other
 * entry stops the call or ends the process. The constructor turns each placement into a
 * GaugeInstance. start() runs init routines and opens the visible windows, which installs and
 * connects their gauges, and run_frames() advances the aircraft and evaluates every element of
 * every open gauge. Window changes a module asks for are queued and applied once its call has
 * returned, and each step is written down as an observation stamped with the frame.
 */
#include "host/core/host.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <utility>

#include "elements/element_kinds.h"
#include "elements/needle.h"
#include "host/core/gauge_list.h"
#include "host/core/mouse.h"
#include "host/core/nearest_names.h"
#include "host/core/number_text.h"
#include "host/core/tooltip.h"
#include "host/files/text.h"
#include "host/loader/module_call.h"
#include "host/module_file/model.h"

namespace {

// Chains longer than this are taken as corrupt.
constexpr size_t kMaxElements = 512;
// Failure lists end at a zero key; a list without one is not read past this many entries.
constexpr size_t kMaxFailureEntries = 64;
// Caps the text buffer a string element is given, whatever character count it declares.
constexpr size_t kMaxTextCharacters = 4096;
// A window action that opens windows that act again is cut off here.
constexpr int kMaxWindowActions = 1000;

// The host whose start() ran last and whose stop() has not yet run. With none, the provided
// services do nothing and still report success.
Host* active_host = nullptr;

// With a stop point armed, the reason goes to stop_module_call; otherwise stdout is flushed so the
// transcript so far is kept, and _Exit(3) ends the process at once, without running destructors or
// atexit handlers.
[[noreturn]] void missing_service(int entry) {
  if (StopPoint* point = current_stop_point) {
    char why[96];
    std::snprintf(why, sizeof why,
                  "called service entry %d, which this host does not provide",
                  entry);
    stop_module_call(*point, why);
  }
  std::fflush(stdout);
  std::fprintf(stderr,
               "corvelain_host: the module called panel service entry %d, "
               "which this host does not provide\n",
               entry);
  std::_Exit(3);
}

// One instance per entry number, so the message can name the entry that was called.
template <int Entry>
HOST_ENTRY void GAUGE_CALL unprovided_service() {
  missing_service(Entry);
}

// A null var goes on to the host, which records the call and reads nothing.
HOST_ENTRY void GAUGE_CALL lookup_var_service(ModuleVar* var) {
  if (active_host) active_host->service_lookup(var);
}

// Always reports 1, whether or not a host is active or the aircraft knows the event.
HOST_ENTRY int32_t GAUGE_CALL trigger_key_event_service(uint32_t event,
                                                        uint32_t value) {
  if (active_host) active_host->service_trigger(event, value);
  return 1;
}

HOST_ENTRY int32_t GAUGE_CALL panel_window_toggle_service(uint32_t ident) {
  if (active_host) active_host->service_toggle(ident);
  return 1;
}

HOST_ENTRY int32_t GAUGE_CALL
execute_calculator_code_service(const char* expression, double* number,
                                int32_t* integer, const char** text) {
  if (active_host)
    active_host->service_calculate(expression, number, integer, text);
  return 1;
}

// Element i of the result is unprovided_service<i>, which gives every entry a stub.
template <int... Entries>
constexpr std::array<HostRoutine, sizeof...(Entries)> unprovided_table(
    std::integer_sequence<int, Entries...>) {
  return {&unprovided_service<Entries>...};
}

// Only entries 35, 36, 40 and 69 are replaced with real services; the casts store them in the
// table's common routine type.
std::array<HostRoutine, kServiceEntries> make_service_table() {
  auto table =
      unprovided_table(std::make_integer_sequence<int, kServiceEntries>());
  table[35] = reinterpret_cast<HostRoutine>(&panel_window_toggle_service);
  table[36] = reinterpret_cast<HostRoutine>(&trigger_key_event_service);
  table[40] = reinterpret_cast<HostRoutine>(&lookup_var_service);
  table[69] = reinterpret_cast<HostRoutine>(&execute_calculator_code_service);
  return table;
}

// Built once at static initialisation. Its data() goes into a module's import entry 0 only while
// that module may call the host.
std::array<HostRoutine, kServiceEntries> service_table = make_service_table();

// Runs `call` into another module with a stop point armed: false, with the
// reason in `why`, when the module called an unprovided service entry or
// faulted and the host came back here.
template <typename Call>
bool run_stoppable(Call& call, std::string& why) {
  // The outer stop point and module call are saved so that guarded calls can nest; on the way back
  // through the stop point, current_module_call still describes the abandoned call and has to be
  // restored.
  StopPoint point;
  StopPoint* const outer = current_stop_point;
  const ModuleCall saved = current_module_call;
  current_stop_point = &point;
  // Zero means the point has just been armed; any other result means control came back through it
  // from the stopped call.
  if (CORVELAIN_SET_STOP(point.where) == 0) {
    call();
    current_stop_point = outer;
    return true;
  }
  current_stop_point = outer;
  current_module_call = saved;
  why = point.why;
  return false;
}

// Depth-first and pre-order: each element comes before its own next chain, which comes before the
// element's later siblings. For [A, B] with A->next = [C], the result is A, C, B. Nothing more is
// added once kMaxElements are held.
void collect_elements(ElementHeader** list, std::vector<ElementHeader*>& out) {
  for (size_t i = 0; list != nullptr && list[i] != nullptr; ++i) {
    if (out.size() >= kMaxElements) return;
    out.push_back(list[i]);
    collect_elements(list[i]->next, out);
  }
}

// At most three of something, kept off the heap: no element has more bound
// variables or value slots, and every element wants them every frame.
template <typename T>
struct UpToThree {
  // Only the first `count` items are meaningful.
  T items[3] = {};
  size_t count = 0;
  const T* begin() const { return items; }
  const T* end() const { return items + count; }
};

// The bound variables of an element, in field order.
UpToThree<ModuleVar*> bound_vars(ElementHeader* head) {
  // A kind with no row in the kind table yields no variables.
  UpToThree<ModuleVar*> vars;
  if (const ElementKindRow* row = element_kind(head->kind))
    for (; vars.count < row->source_count; ++vars.count)
      vars.items[vars.count] = slot_source(head, row->sources[vars.count]);
  return vars;
}

// The element's value slots: each a source and the callback shaping it.
struct ValueSlot {
  ModuleVar* source;
  ElementCallback callback;
};

// Like bound_vars, but each slot also carries the callback that, when present, supplies its value
// in place of the variable.
UpToThree<ValueSlot> value_slots(ElementHeader* head) {
  UpToThree<ValueSlot> slots;
  if (const ElementKindRow* row = element_kind(head->kind))
    for (; slots.count < row->slot_count; ++slots.count) {
      const LiveSlot& slot = row->slots[slots.count];
      slots.items[slots.count] = {slot_source(head, slot.source),
                                  slot_callback(head, slot.callback)};
    }
  return slots;
}

// The module's calls of every frame go through these two, kept out of line,
// so that a profiler can tell the module's own cost from the host's
// (scripts/bench.sh counts it).
[[gnu::noinline]] void send_update_notice(GaugeHeader* header) {
  // The note names what is running, for a report if the call stops.
  ModuleCallNote note("the gauge callback, update notice", header);
  header->callback(header, kNoticeUpdate, nullptr);
}

[[gnu::noinline]] double element_callback_value(ElementCallback callback,
                                                ElementHeader* head) {
  ModuleCallNote note("an element callback", head->gauge);
  return callback(head);
}

// BCD variables carry their value in the integer field. Token 0 and unknown tokens read the
// float64 field.
double bound_value(const ModuleVar& var) {
  const AircraftVariable* variable = find_aircraft_variable(var.token);
  if (var.token != 0 && variable != nullptr && variable->bcd)
    return var.value.integer;
  return var.value.number;
}

// ORed over every failure entry of an element whose key is active.
struct FailureActions {
  bool freeze = false;
  bool zero = false;
  bool hide = false;
};

// Kinds missing from the kind table print as "unknown".
const char* kind_name(uint32_t kind) {
  const ElementKindRow* row = element_kind(kind);
  return row != nullptr ? row->name : "unknown";
}

}  // namespace

// One line per element, such as "needle drawn value=… angle=…". Sliders and moving images show x
// and y, sprites add rotation, and any other kind shows only its kind and whether it is drawn.
std::string describe(const ElementView& view) {
  std::string text = kind_name(view.kind);
  text += view.drawn ? " drawn" : " hidden";
  auto value = [&](const char* name, double v) {
    text += std::string(" ") + name + "=" + fixed_text(v);
  };
  switch (view.kind) {
    case kNeedle:
      value("value", view.values[0]);
      value("angle", view.angle);
      break;
    case kIcon:
      value("value", view.values[0]);
      text += " index=" + std::to_string(view.icon_index);
      break;
    case kString:
      text += " text=\"" + view.text + "\"";
      break;
    case kSlider:
    case kMovingImage:
      value("x", view.values[0]);
      value("y", view.values[1]);
      break;
    case kSprite:
      value("x", view.values[0]);
      value("y", view.values[1]);
      value("rotation", view.values[2]);
      break;
    default:
      break;
  }
  return text;
}

// Gauges of the hosted module are labelled by gauge name alone; gauges of other modules are
// labelled "module!gauge".
std::string gauge_label(const GaugeInstance& gauge) {
  if (gauge.module == nullptr) return gauge.placement->gauge;
  return gauge.module->name + "!" + gauge.placement->gauge;
}

// Gauges of the hosted module match only a bare name. The others need a name such as "radio!com1",
// whose part before the first '!' names the module and whose part after it equals the gauge name.
bool gauge_named(const GaugeInstance& gauge, std::string_view name) {
  if (gauge.module == nullptr) return gauge.placement->gauge == name;
  const size_t bang = name.find('!');
  return bang != std::string_view::npos &&
         names_module(name.substr(0, bang), gauge.module->name) &&
         name.substr(bang + 1) == gauge.placement->gauge;
}

// Runs init and then deinit under a stop point. The import entry is pointed at the service table
// only for that span and is cleared whether or not the routines return.
bool try_module_routines(const LoadedModule& module, std::string& why) {
  module.imports->entries[0].pointer = service_table.data();
  auto routines = [&] {
    if (module.linkage->init != nullptr) {
      ModuleCallNote note("the module's init routine");
      module.linkage->init();
    }
    if (module.linkage->deinit != nullptr) {
      ModuleCallNote note("the module's deinit routine");
      module.linkage->deinit();
    }
  };
  const bool returned = run_stoppable(routines, why);
  module.imports->entries[0].pointer = nullptr;
  return returned;
}

// Refuses a module without its records and any placement of this module that names no gauge in it,
// and reports the panel file, the line and the nearest gauge names. Placements from other modules
// are checked later, in the constructor, and only noted there.
std::variant<std::unique_ptr<Host>, std::string> Host::create(
    LoadedModule module, PanelConfig panel, int64_t first_frame,
    std::vector<LoadedModule> others) {
  if (module.imports == nullptr || module.linkage == nullptr)
    return std::string("the module has no ImportTable or Linkage record");
  std::vector<std::string> names;
  for (const GaugeHeader* gauge : named_gauges(module.linkage))
    names.push_back(gauge->name);
  for (const PanelWindow& window : panel.windows) {
    for (const GaugePlacement& placement : window.gauges) {
      if (!names_module(placement.module, module.name)) continue;
      if (std::find(names.begin(), names.end(), placement.gauge) == names.end())
        return panel.file + ":" + std::to_string(placement.line) +
               ": module \"" + module.name + "\" holds no gauge named \"" +
               placement.gauge +
               "\" (nearest: " + nearest_names(placement.gauge, names) + ")";
    }
  }
  return std::unique_ptr<Host>(new Host(std::move(module), std::move(panel),
                                        first_frame, std::move(others)));
}

namespace {

GaugeHeader* gauge_in(const LoadedModule& module, std::string_view name) {
  return named_gauge(module.linkage, name);
}

}  // namespace

// Every window starts closed. The panel's notes become observations at first_frame.
Host::Host(LoadedModule module, PanelConfig panel, int64_t first_frame,
           std::vector<LoadedModule> others)
    : module_(std::move(module)),
      others_(std::move(others)),
      panel_(std::move(panel)),
      frame_(first_frame) {
  window_open_.assign(panel_.windows.size(), false);
  for (const std::string& note : panel_.notes) observe(note);
  // Counts placements per label, so each gets an ordinal: the first "com1" is 1 and the second is
  // 2. find_instance selects by this ordinal.
  std::map<std::string, int> seen;
  for (size_t w = 0; w < panel_.windows.size(); ++w) {
    for (const GaugePlacement& placement : panel_.windows[w].gauges) {
      GaugeInstance gauge;
      if (!names_module(placement.module, module_.name)) {
        // The loop does not break, so when several loaded modules match, the last one wins.
        const LoadedModule* other = nullptr;
        for (const LoadedModule& candidate : others_)
          if (names_module(placement.module, candidate.name))
            other = &candidate;
        const std::string where = file_name_only(panel_.file) + ":" +
                                  std::to_string(placement.line) + ": gauge " +
                                  placement.module + "!" + placement.gauge;
        if (other == nullptr) {
          observe(where + " is not in this module; skipped");
          continue;
        }
        gauge.header = gauge_in(*other, placement.gauge);
        if (gauge.header == nullptr) {
          observe(where + ": module " + other->name +
                  " holds no gauge of that name; it stays a placeholder");
          continue;
        }
        gauge.module = other;
      } else {
        // create() has already checked that this gauge exists, so the header is never null here.
        gauge.header = gauge_in(module_, placement.gauge);
      }
      // A placement shares its gauge's header with every other placement of that gauge; only the
      // instance is its own.
      gauge.window = w;
      gauge.placement = &placement;
      gauge.ordinal = ++seen[gauge_label(gauge)];
      collect_elements(gauge.header->elements, gauge.elements);
      for (ElementHeader* element : gauge.elements)
        for (ModuleVar* var : bound_vars(element)) gauge.sources.push_back(var);
      // Instances keep window order and then placement order, and run_frames updates them in that
      // order.
      instances_.push_back(std::move(gauge));
    }
  }
  if (std::none_of(instances_.begin(), instances_.end(),
                   [](const GaugeInstance& g) { return g.module == nullptr; }))
    observe(file_name_only(panel_.file) + ": the panel places no gauge of " +
            module_.name);
  // Window events from the aircraft are queued as 'o', 'c' or 't' actions, not carried out during
  // the event, and apply_window_actions later consumes them.
  aircraft_.set_window_actions({.open =
                                    [this](uint32_t id) {
                                      window_actions_.push_back({'o', id});
                                    },
                                .close =
                                    [this](uint32_t id) {
                                      window_actions_.push_back({'c', id});
                                    },
                                .toggle =
                                    [this](uint32_t id) {
                                      window_actions_.push_back({'t', id});
                                    }});
}

// Closes the windows and runs the deinit routines if the host was started.
Host::~Host() { stop(); }

// A second call does nothing. The hosted module's init runs directly, not under run_stoppable.
// Another module whose init stops has all its gauges marked stopped with the reason, and the host
// goes on.
void Host::start() {
  if (started_) return;
  started_ = true;
  active_host = this;
  module_.imports->entries[0].pointer = service_table.data();
  if (module_.linkage->init) {
    ModuleCallNote note("the module's init routine");
    module_.linkage->init();
  }
  for (LoadedModule& other : others_) {
    other.imports->entries[0].pointer = service_table.data();
    if (other.linkage->init == nullptr) continue;
    auto init = [&] {
      ModuleCallNote note("the module's init routine");
      other.linkage->init();
    };
    std::string why;
    if (run_stoppable(init, why)) continue;
    observe("module " + other.name + " " + why + ": its gauges are stopped");
    for (GaugeInstance& gauge : instances_)
      if (gauge.module == &other) {
        gauge.stopped = true;
        gauge.stop_note = "module " + other.name + " " + why;
      }
  }
  // Opening installs and connects the window's gauges. Any window actions queued while that
  // happened are then applied.
  for (size_t w = 0; w < panel_.windows.size(); ++w)
    if (panel_.windows[w].visible) set_window(w, true);
  apply_window_actions();
}

// Windows are closed first, so every installed gauge gets its kill notice before any deinit runs.
// Actions queued by those notices are dropped.
void Host::stop() {
  if (!started_) return;
  for (size_t w = 0; w < panel_.windows.size(); ++w) set_window(w, false);
  window_actions_.clear();
  if (module_.linkage->deinit) {
    ModuleCallNote note("the module's deinit routine");
    module_.linkage->deinit();
  }
  for (LoadedModule& other : others_) {
    auto deinit = [&] {
      ModuleCallNote note("the module's deinit routine");
      other.linkage->deinit();
    };
    std::string why;
    if (other.linkage->deinit && !run_stoppable(deinit, why))
      observe("module " + other.name + " " + why);
    // Cleared even when a module has no deinit, so that no module keeps a pointer to the services
    // once the host has stopped.
    other.imports->entries[0].pointer = nullptr;
  }
  module_.imports->entries[0].pointer = nullptr;
  active_host = nullptr;
  started_ = false;
}

// Each observation carries the frame current at the moment it is made.
void Host::observe(std::string text) {
  observations_.push_back({frame_, std::move(text)});
}

std::vector<Observation> Host::take_observations() {
  return std::exchange(observations_, {});
}

std::vector<SentEvent> Host::take_sent_events() {
  return std::exchange(sent_events_, {});
}

// Writes an observation such as "event 65564 1", records the event, and applies it to the
// aircraft. Growth of the aircraft's unknown-event list shows that it did not recognise the event.
void Host::send_event(uint32_t event, uint32_t value, const char* source) {
  // The radio heads send several a frame: the line is put together in one
  // buffer rather than from temporary strings.
  char digits[2][12];
  // A uint32_t has at most ten decimal digits, so each twelve-byte buffer is large enough.
  const char* event_end = std::to_chars(digits[0], digits[0] + 12, event).ptr;
  const char* value_end = std::to_chars(digits[1], digits[1] + 12, value).ptr;
  std::string line(source);
  line += ' ';
  line.append(digits[0], size_t(event_end - digits[0]));
  line += ' ';
  line.append(digits[1], size_t(value_end - digits[1]));
  observe(std::move(line));
  sent_events_.push_back({event, value});
  const size_t unknown = aircraft_.unknown_events().size();
  aircraft_.apply_event(event, value);
  if (aircraft_.unknown_events().size() != unknown)
    observe("event " + std::to_string(event) +
            " means nothing to the aircraft; ignored");
}

// A null var is recorded with token 0.
void Host::service_lookup(ModuleVar* var) {
  calls_.push_back({kServiceLookupVar, var ? uint32_t(var->token) : 0, 0, {}});
  if (var != nullptr) lookup(*var);
}

// An unknown token is noticed only because the aircraft's list of unknown tokens grows during the
// lookup.
void Host::lookup(ModuleVar& var) {
  const size_t unknown = aircraft_.unknown_tokens().size();
  aircraft_.lookup(var);
  if (aircraft_.unknown_tokens().size() != unknown)
    observe("variable " + std::to_string(var.token) +
            " means nothing to the aircraft; reads 0");
}

void Host::service_trigger(uint32_t event, uint32_t value) {
  calls_.push_back({kServiceTriggerKeyEvent, event, value, {}});
  send_event(event, value, "event");
}

// The toggle is only queued. The host applies it after the module's call returns.
void Host::service_toggle(uint32_t ident) {
  calls_.push_back({kServicePanelWindowToggle, ident, 0, {}});
  observe("panel window toggle " + std::to_string(ident));
  window_actions_.push_back({'t', ident});
}

// Answers through the aircraft's calculator, keeping one cached result per expression text. A
// caller that wants only an integer still gets a number computed, into a local, which is then
// converted through saturating_int32. A failure zeroes every destination given and is shown as
// "failed: …".
void Host::service_calculate(const char* expression, double* number,
                             int32_t* integer, const char** text) {
  const std::string source = expression ? expression : "";
  calls_.push_back({kServiceExecuteCalculatorCode, 0, 0, source});
  double local_number = 0;
  double* number_out = number;
  if (number_out == nullptr && integer != nullptr) number_out = &local_number;
  std::string diagnostic;
  std::string result;
  CalculatorResult& last = calculator_results_[source];
  if (expression != nullptr &&
      aircraft_.calculate(expression, number_out, text, diagnostic)) {
    if (integer != nullptr) *integer = saturating_int32(*number_out);
    // A gauge asks every frame: the same answer is not put in words again.
    const bool same_number =
        number_out == nullptr ? !last.had_number
                              : last.had_number && *number_out == last.number;
    const bool same_text =
        text == nullptr ? !last.had_text
                        : last.had_text && last.text == (*text ? *text : "");
    // Returns before writing anything when the number and text match the last answer and the last
    // thing shown was not a failure. A repeated success is therefore silent, while a success after
    // a failure is shown again.
    if (!last.shown.empty() && same_number && same_text &&
        last.shown.rfind("failed", 0) != 0)
      return;
    last.had_number = number_out != nullptr;
    last.number = number_out != nullptr ? *number_out : 0;
    last.had_text = text != nullptr;
    last.text = text != nullptr && *text ? *text : "";
    if (number_out != nullptr) result = "= " + fixed_text(*number_out);
    // Text from the gauge is Windows-1252; the observation carries it as UTF-8.
    if (text != nullptr)
      result += std::string(result.empty() ? "" : " ") + "= \"" +
                windows1252_to_utf8(*text ? *text : "") + "\"";
  } else {
    if (number != nullptr) *number = 0;
    if (integer != nullptr) *integer = 0;
    if (text != nullptr) *text = "";
    result = "failed: " + (expression ? diagnostic : "no expression");
  }
  // A gauge asks every frame; the transcript shows what changes.
  if (last.shown != result) {
    last.shown = result;
    observe("calculate \"" + source + "\" " + result);
  }
}

// A window is found by its ident; a window without an ident never matches.
bool Host::has_window(uint32_t ident) const {
  return window_index(ident).has_value();
}

std::optional<size_t> Host::window_index(uint32_t ident) const {
  for (size_t w = 0; w < panel_.windows.size(); ++w)
    if (panel_.windows[w].ident == ident) return w;
  return std::nullopt;
}

bool Host::window_open(uint32_t ident) const {
  const auto w = window_index(ident);
  return w && window_open_[*w];
}

// Calls from outside a module: queued and then applied at once, so they go through the same path
// as actions the module asks for.
void Host::open_window(uint32_t ident) {
  window_actions_.push_back({'o', ident});
  apply_window_actions();
}

void Host::close_window(uint32_t ident) {
  window_actions_.push_back({'c', ident});
  apply_window_actions();
}

void Host::toggle_window(uint32_t ident) {
  window_actions_.push_back({'t', ident});
  apply_window_actions();
}

// Window changes asked for from inside the module wait until its call has
// returned, so that no gauge is torn down under its own callback.
void Host::apply_window_actions() {
  // Each action is taken from the front, so an action queued while another is applied runs after
  // the ones already waiting. After kMaxWindowActions, whatever is still queued is dropped by the
  // clear below.
  for (int done = 0; !window_actions_.empty() && done < kMaxWindowActions;
       ++done) {
    const WindowAction action = window_actions_.front();
    window_actions_.pop_front();
    const auto w = window_index(action.ident);
    if (!w) {
      observe("window " + std::to_string(action.ident) +
              " is not on this panel");
      continue;
    }
    // 't' flips the window's current state; any kind other than 'o' or 'c' is treated as a toggle.
    const bool open = action.kind == 'o'   ? true
                      : action.kind == 'c' ? false
                                           : !window_open_[*w];
    set_window(*w, open);
  }
  window_actions_.clear();
}

// Does nothing when the window is already in the asked state, so no gauge is installed or killed
// twice.
void Host::set_window(size_t window, bool open) {
  if (window_open_[window] == open) return;
  window_open_[window] = open;
  const PanelWindow& shown = panel_.windows[window];
  observe("window " +
          (shown.ident ? std::to_string(*shown.ident) : shown.section_name()) +
          (open ? " opened" : " closed"));
  for (GaugeInstance& gauge : instances_) {
    if (gauge.window != window) continue;
    // Every gauge of the window is installed before the second loop connects any of them, so a
    // connect notice always finds the whole window installed. Stopped gauges stay uninstalled and
    // get no notice.
    if (open) {
      install(gauge);
    } else if (gauge.installed) {
      gauge.installed = false;
      use_parameter_text(gauge);
      if (gauge.header->callback)
        call_module(gauge, [&] {
          ModuleCallNote note("the gauge callback, kill notice", gauge.header);
          gauge.header->callback(gauge.header, kNoticeKill, nullptr);
        });
    }
  }
  if (!open) return;
  for (GaugeInstance& gauge : instances_) {
    if (gauge.window != window || !gauge.installed) continue;
    use_parameter_text(gauge);
    if (gauge.header->callback)
      call_module(gauge, [&] {
        ModuleCallNote note("the gauge callback, connect notice", gauge.header);
        gauge.header->callback(gauge.header, kNoticeConnect, nullptr);
      });
  }
}

// Gauges of the hosted module run unguarded unless stop_own_gauges_ is set. A gauge stopped once
// is never called again, and it is uninstalled so that frames and windows skip it.
template <typename Call>
bool Host::call_module(GaugeInstance& gauge, Call&& call) {
  if (gauge.module == nullptr && !stop_own_gauges_) {
    call();
    return true;
  }
  if (gauge.stopped) return false;
  std::string why;
  if (run_stoppable(call, why)) return true;
  gauge.stopped = true;
  gauge.installed = false;
  gauge.stop_note = gauge_label(gauge) + " " + why;
  observe(gauge.stop_note + ": the gauge is stopped");
  return false;
}

// The header is shared by every placement of a gauge, so it is pointed at this instance's own copy
// before each call, or at null when the placement has no text.
void Host::use_parameter_text(GaugeInstance& gauge) {
  gauge.header->parameter_text =
      gauge.parameter_text.empty() ? nullptr : gauge.parameter_text.data();
}

void Host::install(GaugeInstance& gauge) {
  if (gauge.stopped) return;
  call_module(gauge, [&] { install_unguarded(gauge); });
}

void Host::install_unguarded(GaugeInstance& gauge) {
  // A gauge may write into its parameter text: every install gets a fresh
  // copy.
  const std::string& text = gauge.placement->parameter_text;
  // The copy is terminated only when it has text; an empty copy makes use_parameter_text pass
  // null.
  gauge.parameter_text.assign(text.begin(), text.end());
  if (!text.empty()) gauge.parameter_text.push_back('\0');
  // All element state is reset, so a reinstalled gauge starts again from its first evaluation.
  gauge.states.assign(gauge.elements.size(), ElementState{});
  for (size_t i = 0; i < gauge.elements.size(); ++i) {
    ElementHeader* head = gauge.elements[i];
    if (head->kind == kNeedle) {
      auto* needle = element_as<NeedleElement>(head);
      // At most 1024 table entries are read, and a negative count reads none.
      const size_t entries =
          needle->table ? size_t(std::clamp(needle->table_entries, 0, 1024))
                        : 0;
      std::span<NonlinearityEntry> table(needle->table, entries);
      gauge.states[i].table_angles =
          table_angles({double(head->x), double(head->y)}, table);
      // The computed angles are also written back into the module's own table.
      for (size_t e = 0; e < entries; ++e)
        table[e].angle = gauge.states[i].table_angles[e];
    } else if (head->kind == kString) {
      const int32_t characters = element_as<StringElement>(head)->characters;
      // One byte more than the declared characters, for the terminator: 8 characters give 9 bytes,
      // and a count above 4096 is cut to 4096.
      gauge.states[i].text.assign(
          size_t(std::clamp<int32_t>(characters, 0, kMaxTextCharacters)) + 1,
          '\0');
    }
  }
  // Marked installed before the install notice, so the gauge counts as installed while it handles
  // that notice.
  gauge.installed = true;
  use_parameter_text(gauge);
  if (gauge.header->callback) {
    ModuleCallNote note("the gauge callback, install notice", gauge.header);
    gauge.header->callback(gauge.header, kNoticeInstall, module_.handle);
  }
}

// Each frame advances the aircraft by 1/kFramesPerSecond and then updates the installed gauges of
// open windows. Actions a gauge queues are applied before the next gauge runs, so a gauge in a
// window opened that way is updated in the same frame if it comes later in instance order.
void Host::run_frames(int64_t frames) {
  for (int64_t f = 0; f < frames; ++f) {
    ++frame_;
    aircraft_.advance(1.0 / kFramesPerSecond);
    // Window by window: the instances were made in window order.
    for (GaugeInstance& gauge : instances_) {
      if (!gauge.installed || !window_open_[gauge.window]) continue;
      update(gauge);
      if (!window_actions_.empty()) apply_window_actions();
    }
    if (!window_actions_.empty()) apply_window_actions();
  }
}

void Host::update(GaugeInstance& gauge) {
  call_module(gauge, [&] { update_unguarded(gauge); });
}

// The update notice comes first, then every bound variable with a nonzero token is read, then each
// element is evaluated from those reads.
void Host::update_unguarded(GaugeInstance& gauge) {
  use_parameter_text(gauge);
  if (gauge.header->callback) send_update_notice(gauge.header);
  for (ModuleVar* var : gauge.sources)
    if (var->token != 0) lookup(*var);
  for (size_t i = 0; i < gauge.elements.size(); ++i) evaluate(gauge, i);
}

// Reduces the element's active failures to freeze, zero and hide, gathers up to three values, and
// derives the needle angle or icon index and whether the element is drawn. The scan reads no
// failure entries while no failure is set.
void Host::evaluate(GaugeInstance& gauge, size_t index) {
  ElementHeader* head = gauge.elements[index];
  ElementState& state = gauge.states[index];
  FailureActions actions;
  for (size_t f = 0; !failures_.empty() && head->failures != nullptr &&
                     f < kMaxFailureEntries && head->failures[f].key != 0;
       ++f) {
    if (!failures_.count(head->failures[f].key)) continue;
    const int32_t action = head->failures[f].action;
    actions.freeze = actions.freeze || action == kFailureFrozen;
    actions.zero = actions.zero || action == kFailureZero;
    actions.hide = actions.hide || action == kFailureHidden;
  }
  // The string element's text pointer is aimed at the instance's buffer before its callback runs,
  // so whatever the callback writes lands there.
  if (head->kind == kString) {
    auto* text = element_as<StringElement>(head);
    text->text = state.text.data();
  }
  double values[3] = {0, 0, 0};
  const UpToThree<ValueSlot> slots = value_slots(head);
  for (size_t s = 0; s < slots.count; ++s)
    values[s] = slots.items[s].callback
                    ? element_callback_value(slots.items[s].callback, head)
                    : bound_value(*slots.items[s].source);
  // Whatever the callback wrote, the buffer always ends in a terminator.
  if (head->kind == kString) state.text.back() = '\0';

  // A frozen element still takes its values on its first evaluation after install; from then on it
  // keeps them.
  const bool frozen = actions.freeze && state.updated;
  if (!frozen) {
    for (size_t s = 0; s < 3; ++s)
      state.values[s] = actions.zero ? 0 : values[s];
    if (head->kind == kNeedle) {
      auto* needle = element_as<NeedleElement>(head);
      const size_t entries = state.table_angles.size();
      const double target = needle_angle(std::span(needle->table, entries),
                                         state.table_angles, state.values[0]);
      // A non-finite target leaves the needle where it was.
      if (std::isfinite(target)) {
        // The step stays zero until the needle has an angle; after that it is the element's turn
        // rate spread over one frame.
        const double step = state.has_angle ? needle->max_turn_rate_degrees /
                                                  double(kFramesPerSecond)
                                            : 0.0;
        state.angle = limit_turn(state.angle, target, step);
        state.has_angle = true;
      }
    } else if (head->kind == kIcon) {
      auto* icon = element_as<IconElement>(head);
      // For example, a value of 2 with scale 1 and offset 0 gives index 2. That is drawn if the
      // element has three icons and becomes -1 if it has two.
      const double index_value = state.values[0] * icon->scale + icon->offset;
      state.icon_index =
          std::isfinite(index_value) ? saturating_int32(index_value) : -1;
      if (state.icon_index < -1 || state.icon_index >= icon->icons)
        state.icon_index = -1;
    }
  }
  state.updated = true;
  // Kinds numbered above kSprite are never drawn, nor is an icon whose index is -1.
  state.drawn = !actions.hide && (head->image_flags & kImageHidden) == 0 &&
                (head->kind != kIcon || state.icon_index >= 0) &&
                head->kind <= kSprite;
  // The on-screen flag is only ever set here, never cleared.
  if (state.drawn) head->image_flags |= kImageOnScreen;
}

// `number` counts from 1, in collect_elements order. Slider and sprite values come out multiplied
// by the element's scales.
bool Host::element_view(const GaugeInstance& gauge, int number,
                        ElementView& view) const {
  if (number < 1 || size_t(number) > gauge.states.size()) return false;
  const ElementHeader* head = gauge.elements[size_t(number) - 1];
  const ElementState& state = gauge.states[size_t(number) - 1];
  view = {};
  view.kind = head->kind;
  view.drawn = state.drawn;
  std::copy(std::begin(state.values), std::end(state.values), view.values);
  if (head->kind == kSlider) {
    auto* e = reinterpret_cast<const SliderElement*>(head);
    view.values[0] = state.values[0] * e->x_scale;
    view.values[1] = state.values[1] * e->y_scale;
  } else if (head->kind == kSprite) {
    auto* e = reinterpret_cast<const SpriteElement*>(head);
    view.values[0] = state.values[0] * e->x_scale;
    view.values[1] = state.values[1] * e->y_scale;
    view.values[2] = state.values[2] * e->rotation_scale;
  }
  view.angle = normalized_degrees(state.angle);
  view.icon_index = state.icon_index;
  if (head->kind == kString && !state.text.empty()) {
    const auto* e = reinterpret_cast<const StringElement*>(head);
    // The text stops at the first terminator, at the declared character count, or one byte short
    // of the buffer, whichever comes first.
    const size_t limit = std::min(state.text.size() - 1,
                                  size_t(std::max<int32_t>(e->characters, 0)));
    const std::string_view raw(state.text.data());
    view.text = windows1252_to_utf8(raw.substr(0, std::min(raw.size(), limit)));
  }
  return true;
}

// The ordinal counts from 1 among instances sharing the same label.
GaugeInstance* Host::find_instance(std::string_view gauge, int ordinal) {
  for (GaugeInstance& instance : instances_)
    if (gauge_named(instance, gauge) && instance.ordinal == ordinal)
      return &instance;
  return nullptr;
}

// Returns the area hit, or null when there is none or the gauge is stopped.
const MouseRect* Host::press(GaugeInstance& gauge, int32_t x, int32_t y,
                             uint32_t button) {
  if (gauge.stopped) return nullptr;
  const MouseRect* area = child_at(gauge.header->mouse_areas, x, y, button);
  if (area != nullptr) repeat(gauge, area, x, y, button);
  return area;
}

// An area with an event sends it with value 0, and its callback, if any, is not called. Otherwise
// the callback gets the point relative to the area's box. Window actions either of these queues
// are applied afterwards.
void Host::repeat(GaugeInstance& gauge, const MouseRect* area, int32_t x,
                  int32_t y, uint32_t button) {
  if (area->event != 0) {
    send_event(area->event, 0, "area event");
  } else if (area->callback != nullptr) {
    PointRecord point{x - area->box.x, y - area->box.y, gauge.header,
                      const_cast<MouseRect*>(area)};
    use_parameter_text(gauge);
    call_module(gauge, [&] {
      ModuleCallNote note("a mouse callback", gauge.header);
      area->callback(&point, button);
    });
  }
  apply_window_actions();
}

// Only areas flagged for left dragging and without an event respond, and their callback receives
// kMouseLeftDrag as the button.
void Host::drag(GaugeInstance& gauge, const MouseRect* area, int32_t x,
                int32_t y) {
  if ((area->mouse_flags & kMouseLeftDrag) == 0 || area->event != 0) return;
  repeat(gauge, area, x, y, kMouseLeftDrag);
}

// Help ids take precedence over formatted text. Formatting runs under call_module because it may
// call into the module; a stopped gauge gives an empty string.
std::string Host::tooltip(GaugeInstance& gauge, int32_t x, int32_t y) {
  if (gauge.stopped) return {};
  const TooltipSource source = tooltip_at(gauge.header->mouse_areas, x, y);
  if (source.tooltip == nullptr)
    return source.help_id ? help_text(source.help_id) : std::string();
  if (source.tooltip->help_id != 0) return help_text(source.tooltip->help_id);
  use_parameter_text(gauge);
  std::string text;
  call_module(gauge, [&] {
    text = format_tooltip(source.tooltip->text, source.tooltip->args,
                          source.tooltip->event);
  });
  apply_window_actions();
  return text;
}

// Every key found in any element's failure list, sorted and each listed once.
std::vector<int32_t> Host::failure_keys() const {
  std::set<int32_t> keys;
  for (const GaugeInstance& gauge : instances_)
    for (const ElementHeader* head : gauge.elements)
      for (size_t f = 0; head->failures != nullptr && f < kMaxFailureEntries &&
                         head->failures[f].key != 0;
           ++f)
        keys.insert(head->failures[f].key);
  return {keys.begin(), keys.end()};
}

// Active keys affect only elements whose failure lists name them.
void Host::set_failure(int32_t key, bool active) {
  if (active)
    failures_.insert(key);
  else
    failures_.erase(key);
}
