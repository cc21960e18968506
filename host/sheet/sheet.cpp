/*
 * Writes, for each requested gauge, a calibration plot, its text listing and a contact sheet, then
 * an HTML index of the gauges grouped by family. Both entry points follow the same path. begin_run
 * checks that drawing works, resolves the requested gauges and opens an OutputFolder whose hidden
 * partial folder receives every file. draw_gauge then draws each gauge in a host of its own, and
 * finish commits the partial folder and rewrites index.html. The live path primes shared state
 * with a whole-module host before each gauge, while the records path drives a GaugeReplica and
 * marks its curves as drawn from records. InterruptWatch is polled between gauges, so a signal
 * returns before commit and the OutputFolder destructor then removes the partial folder.
 */
#include "host/sheet/sheet.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>

#include "host/core/gauge_list.h"
#include "host/core/host.h"
#include "host/core/nearest_names.h"
#include "host/render/bitmaps.h"
#include "host/render/render.h"
#include "host/sheet/contact.h"
#include "host/sheet/replica.h"
#include "host/sheet/sweep.h"

namespace fs = std::filesystem;

namespace {

// One row maps an exact, case-sensitive gauge name to its family heading; gauge_family scans the
// rows in order and returns the first match.
struct FamilyRow {
  const char* gauge;
  const char* family;
};

constexpr const char* kFlight = "Flight instruments";
constexpr const char* kHeading = "Heading instruments";
constexpr const char* kEngine = "Engine instruments";
constexpr const char* kFuel = "Fuel, electrical and outside-air indicators";
constexpr const char* kSwitches = "Toggle switches";
constexpr const char* kGuarded = "Guarded switches and warning lights";
constexpr const char* kLevers = "Magnetos and engine levers";
constexpr const char* kControls = "Fuel, oil and flap controls";
constexpr const char* kStart = "Cold and dark start-up";
constexpr const char* kRadios = "Radios";
constexpr const char* kClock = "Chronograph";
constexpr const char* kToggles = "Panel window toggles";
constexpr const char* kOther = "Other gauges";

// The order in which sheet_index writes family headings; a family that is not listed here never
// gets a heading, whatever kFamilies says, and kOther comes last so unknown names close the page.
constexpr const char* kFamilyOrder[] = {
    kFlight,   kHeading, kEngine, kFuel,  kSwitches, kGuarded, kLevers,
    kControls, kStart,   kRadios, kClock, kToggles,  kOther};

constexpr FamilyRow kFamilies[] = {
    {.gauge = "Shut_Down", .family = kStart},
    {.gauge = "Registration", .family = kRadios},
    {.gauge = "Kneeboard_Toggle", .family = kToggles},
    {.gauge = "ATC_Toggle", .family = kToggles},
    {.gauge = "Map_Toggle", .family = kToggles},
    {.gauge = "Invisible_Toggle", .family = kToggles},
    {.gauge = "Close_Subpanel", .family = kToggles},
    {.gauge = "Radios_Toggle", .family = kToggles},
    {.gauge = "Landing_View_Toggle", .family = kToggles},
    {.gauge = "GPS_Toggle", .family = kToggles},
    {.gauge = "Throttle_Toggle", .family = kToggles},
    {.gauge = "Compass_Toggle", .family = kToggles},
    {.gauge = "Fuel_Toggle", .family = kToggles},
    {.gauge = "Electricity_Toggle", .family = kToggles},
    {.gauge = "Radio_COM", .family = kRadios},
    {.gauge = "Radio_ADF", .family = kRadios},
    {.gauge = "Radio_NAV1", .family = kRadios},
    {.gauge = "Radio_NAV2", .family = kRadios},
    {.gauge = "Radio_IFF_XPDR", .family = kRadios},
    {.gauge = "Gyro_Compass", .family = kHeading},
    {.gauge = "Vertical_Speed", .family = kFlight},
    {.gauge = "Attitude", .family = kFlight},
    {.gauge = "Airspeed", .family = kFlight},
    {.gauge = "Turn_Coordinator", .family = kFlight},
    {.gauge = "Altimeter", .family = kFlight},
    {.gauge = "Manifold_Pressure", .family = kEngine},
    {.gauge = "CHT_Indicator", .family = kEngine},
    {.gauge = "Tachometer", .family = kEngine},
    {.gauge = "Oil_Pressure", .family = kEngine},
    {.gauge = "Oil_Temperature", .family = kEngine},
    {.gauge = "Fuel_Pressure", .family = kEngine},
    {.gauge = "Fuel_Quantity_Left", .family = kFuel},
    {.gauge = "Fuel_Quantity_Right", .family = kFuel},
    {.gauge = "Magnetos_Switch", .family = kLevers},
    {.gauge = "Carburetor_Temp", .family = kEngine},
    {.gauge = "Throttle_Control", .family = kLevers},
    {.gauge = "Breguet_Timer", .family = kClock},
    {.gauge = "Whiskey_Compass", .family = kHeading},
    {.gauge = "ADF_Indicator", .family = kHeading},
    {.gauge = "OAT_Indicator", .family = kFuel},
    {.gauge = "VOR1_Indicator", .family = kHeading},
    {.gauge = "Voltmeter", .family = kFuel},
    {.gauge = "Flaps_Indicator", .family = kFuel},
    {.gauge = "Starter_Switch", .family = kGuarded},
    {.gauge = "Cowl_Flaps_Switch", .family = kControls},
    {.gauge = "Battery_Switch", .family = kSwitches},
    {.gauge = "Generator_Switch", .family = kGuarded},
    {.gauge = "Avionics_Switch", .family = kSwitches},
    {.gauge = "Flaps_Switch", .family = kControls},
    {.gauge = "Fuel_Oil_Valve", .family = kControls},
    {.gauge = "Fuel_Pump_Switch", .family = kSwitches},
    {.gauge = "Navigation_Lights_Switch", .family = kSwitches},
    {.gauge = "Landing_Lights_Switch", .family = kSwitches},
    {.gauge = "Pitot_Heat_Switch", .family = kSwitches},
    {.gauge = "Beacon_Lights_Switch", .family = kSwitches},
    {.gauge = "Panel_Lights_Switch", .family = kSwitches},
    {.gauge = "Low_Fuel_Light_Left", .family = kFuel},
    {.gauge = "Low_Fuel_Light_Right", .family = kFuel},
    {.gauge = "Generator_Light", .family = kGuarded},
    {.gauge = "Pitot_Heat_Light", .family = kGuarded},
};
// Adding or removing a row in kFamilies must change this count as well, or the build stops here.
static_assert(std::size(kFamilies) == 60, "one row per gauge of the module");

// Each suffix is appended to file_stem of the gauge name, and sheet_index links to the same three
// names, so renaming a suffix here changes both the written files and the index links together.
constexpr const char kPlotSuffix[] = ".plot.png";
constexpr const char kListingSuffix[] = ".plot.txt";
constexpr const char kSheetSuffix[] = ".sheet.png";
constexpr const char kIndexFile[] = "index.html";
// Because file_stem never lets a stem start with '.', no gauge file can share this folder's name.
constexpr const char kPartialFolder[] = ".sheet-partial";
// File systems take names of 255 bytes; the longest ending is 10.
constexpr size_t kMaxStemBytes = 200;
// Above 0 the panel starts shut down; the sheets show it running.
constexpr int32_t kColdAndDarkToken = 60;

// A gauge's name as a file name: anything but letters, digits, '_', '-'
// and '.' becomes '_'.
std::string file_stem(const std::string& gauge) {
  // Each byte is judged on its own, so a non-ASCII letter in UTF-8 becomes one '_' per byte; for
  // example, "Fuel/Oil Valve" gives "Fuel_Oil_Valve".
  std::string stem;
  // Truncation comes before mapping, so a stem is at most 200 bytes, or 201 with the '_' prefix,
  // which still leaves room for the 10-byte ".sheet.png". Names that agree in their first 200
  // bytes share a stem.
  for (char c : gauge.substr(0, kMaxStemBytes)) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                       (c >= '0' && c <= '9') || c == '_' || c == '-' ||
                       c == '.';
    stem += plain ? c : '_';
  }
  // Nor may it be hidden, or name a Windows device (CON, NUL, COM1, ...),
  // which Windows opens whatever the ending.
  std::string base = stem.substr(0, stem.find('.'));
  // The base is the part before the first '.', uppercased so that "con", "Con.txt" and "CON" are
  // all caught.
  for (char& c : base) c = char(std::toupper(static_cast<unsigned char>(c)));
  // COM and LPT count only with one digit from 1 to 9: "COM1" matches, while "COM0" and "COM10" do
  // not.
  const bool device = base == "CON" || base == "PRN" || base == "AUX" ||
                      base == "NUL" ||
                      (base.size() == 4 &&
                       (base.starts_with("COM") || base.starts_with("LPT")) &&
                       base[3] >= '1' && base[3] <= '9');
  // An empty name becomes "_", ".hidden" becomes "_.hidden" and "nul.x" becomes "_nul.x"; ordinary
  // names pass unchanged.
  if (stem.empty() || stem[0] == '.' || device) stem = "_" + stem;
  return stem;
}

// Replaces the four characters that can end element text or a double-quoted attribute; sheet_index
// writes only double-quoted attributes, and a single quote passes unchanged.
std::string html_escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// The only state on_interrupt writes: 0 while no signal has come, otherwise the signal's number.
// It is reset by each InterruptWatch and read by stopped().
volatile std::sig_atomic_t interrupting_signal = 0;

// The first SIGINT or SIGTERM asks the run to stop between two gauges; the
// handler is dropped at once, so a second one ends a gauge that hangs.
void on_interrupt(int signal_number) {
  // The number is kept so that stopped() can tell SIGINT from SIGTERM and pick the matching exit
  // status.
  interrupting_signal = signal_number;
  // After a second signal the process dies without running destructors, so the partial folder
  // stays behind until the next OutputFolder::open clears it.
  std::signal(signal_number, SIG_DFL);
}

// Catches SIGINT and SIGTERM while it lives, so that an interrupted run
// removes its partial folder instead of dying with it in place.
class InterruptWatch {
 public:
  // The flag is cleared before the handlers are installed, so a signal recorded under an earlier
  // watch does not stop this run. The handlers it replaces are kept for the destructor.
  InterruptWatch() {
    interrupting_signal = 0;
    previous_interrupt_ = std::signal(SIGINT, on_interrupt);
    previous_terminate_ = std::signal(SIGTERM, on_interrupt);
  }
  // Puts back the handlers found at construction, even where on_interrupt had already reset one to
  // SIG_DFL.
  ~InterruptWatch() {
    std::signal(SIGINT, previous_interrupt_);
    std::signal(SIGTERM, previous_terminate_);
  }
  InterruptWatch(const InterruptWatch&) = delete;
  InterruptWatch& operator=(const InterruptWatch&) = delete;

  // The status to end with once a signal came; nullopt while none has.
  std::optional<SheetStatus> stopped(const std::string& out_folder,
                                     std::ostream& err) const {
    // The flag is read once, so the message and the returned status agree even if a different
    // signal arrives between two reads.
    const int signal_number = interrupting_signal;
    if (signal_number == 0) return std::nullopt;
    // The claim "left as it was" holds because callers return this status before commit, and the
    // OutputFolder destructor then undoes the partial folder.
    err << "corvelain_host: sheet: "
        << (signal_number == SIGTERM ? "terminated" : "interrupted") << "; "
        << out_folder << " left as it was\n";
    // Any recorded signal other than SIGTERM, which means SIGINT, gives 130.
    return signal_number == SIGTERM ? kSheetTerminated : kSheetInterrupted;
  }

 private:
  using Handler = void (*)(int);
  Handler previous_interrupt_ = SIG_DFL;
  Handler previous_terminate_ = SIG_DFL;
};

// The output folder and the partial folder inside it everything is written
// to first. Destroyed without commit(), it leaves the output folder as it
// found it.
class OutputFolder {
 public:
  // The only way to build an OutputFolder, since the constructor is private: it returns null with
  // `error` set, or a folder whose partial folder exists and is empty. An existing folder is
  // reused, and created_ is set only when this call made the folder, so the destructor removes
  // only folders it created.
  static std::unique_ptr<OutputFolder> open(const std::string& folder,
                                            std::string& error) {
    std::unique_ptr<OutputFolder> out(new OutputFolder);
    out->folder_ = folder;
    std::error_code ec;
    // When the check itself fails, exists returns false, and create_directories then reports the
    // real problem.
    const bool existed = fs::exists(folder, ec);
    if (existed && !fs::is_directory(folder, ec)) {
      error = "cannot write sheets to " + folder + ": it is not a folder";
      return nullptr;
    }
    if (!existed) {
      // create_directories also makes missing parents, but the destructor's fs::remove deletes
      // only the last folder, and only while it is empty.
      fs::create_directories(folder, ec);
      if (ec) {
        error =
            "cannot create the output folder " + folder + ": " + ec.message();
        return nullptr;
      }
      out->created_ = true;
    }
    // The partial folder sits inside the output folder, so commit's renames stay on one file
    // system.
    out->partial_ = (fs::path(folder) / kPartialFolder).string();
    // A partial folder left by a killed run is cleared first; the error from this step is not
    // checked, because create_directory then sets ec.
    fs::remove_all(out->partial_, ec);
    fs::create_directory(out->partial_, ec);
    if (ec) {
      error =
          "cannot write in the output folder " + folder + ": " + ec.message();
      return nullptr;
    }
    return out;
  }

  // The partial folder is always deleted, and after a successful commit it is already empty. The
  // output folder is removed only if open created it and no commit happened; errors are swallowed.
  ~OutputFolder() {
    std::error_code ec;
    fs::remove_all(partial_, ec);
    if (!committed_ && created_) fs::remove(folder_, ec);
  }

  // draw_plot and draw_contact_sheet write straight to this path, which is why it is public beside
  // write_text.
  std::string partial_path(const std::string& name) const {
    return (fs::path(partial_) / name).string();
  }

  // The file is opened in binary so newlines are not translated. It is closed before the stream is
  // checked, so a failed flush also counts as a failed write.
  bool write_text(const std::string& name, const std::string& text,
                  std::string& error) {
    const std::string path = partial_path(name);
    std::ofstream file(path, std::ios::binary);
    file << text;
    file.close();
    if (!file) {
      error = "cannot write " + path;
      return false;
    }
    return true;
  }

  // Moves every file written into place, replacing older ones.
  bool commit(std::string& error) {
    // If the listing fails, both loops are empty and the check after them reports the error.
    std::error_code ec;
    // Every file is checked before any is moved: a rename over a file does
    // not fail half-way, one over anything else would.
    for (const fs::directory_entry& entry :
         fs::directory_iterator(partial_, ec)) {
      const fs::path target = fs::path(folder_) / entry.path().filename();
      // symlink_status judges a link by itself, so any symbolic link at the target, even one
      // pointing to a file, stops the commit before anything moves.
      if (fs::exists(fs::symlink_status(target, ec)) &&
          !fs::is_regular_file(fs::symlink_status(target, ec))) {
        error = "cannot put the sheets in place: " + target.string() +
                " is in the way and is not a file";
        return false;
      }
    }
    for (const fs::directory_entry& entry :
         fs::directory_iterator(partial_, ec)) {
      const fs::path target = fs::path(folder_) / entry.path().filename();
      // Each file keeps its own name, and an older regular file of that name is replaced.
      fs::rename(entry.path(), target, ec);
      if (ec) {
        error = "cannot move " + entry.path().string() + " to " +
                target.string() + ": " + ec.message();
        return false;
      }
    }
    if (ec) {
      error = "cannot list " + partial_ + ": " + ec.message();
      return false;
    }
    // Marks the commit so the destructor keeps an output folder that open created.
    committed_ = true;
    return true;
  }

  // Gauges that have a plot in the folder, this run's and earlier runs'.
  std::vector<std::string> gauges_present(
      const std::vector<std::string>& names) const {
    // Looks in the output folder, not the partial one, so it must run after commit, and plots from
    // earlier runs count too. The result keeps the order of `names`; a failed existence check
    // counts as absent.
    std::vector<std::string> present;
    std::error_code ec;
    for (const std::string& name : names)
      if (fs::exists(fs::path(folder_) / (file_stem(name) + kPlotSuffix), ec))
        present.push_back(name);
    return present;
  }

 private:
  OutputFolder() = default;
  std::string folder_;
  std::string partial_;
  bool created_ = false;
  bool committed_ = false;
};

// Writes a gauge's three files into the partial folder.
bool write_gauge_files(OutputFolder& out, const GaugePlot& plot,
                       const ContactSheet& sheet, std::string& error) {
  // The three writes are chained with &&, so the first failure stops the rest and leaves its
  // message in `error`. Files already written for this gauge stay in the partial folder and go
  // with it.
  const std::string stem = file_stem(plot.gauge);
  return draw_plot(plot, out.partial_path(stem + kPlotSuffix), error) &&
         out.write_text(stem + kListingSuffix, plot_listing(plot), error) &&
         draw_contact_sheet(sheet, out.partial_path(stem + kSheetSuffix),
                            error);
}

// The gauges a request names, or nullopt with the error said.
std::optional<std::vector<std::string>> requested_gauges(
    const std::vector<std::string>& names, const SheetRequest& request,
    const std::string& module, std::ostream& err) {
  // "all" is tested before any name, so a gauge that is itself named "all" can only be drawn as
  // part of every gauge.
  if (request.gauge == "all") return names;
  if (std::find(names.begin(), names.end(), request.gauge) != names.end())
    return std::vector<std::string>{request.gauge};
  // The name must match exactly; otherwise the closest module names are suggested.
  err << "corvelain_host: sheet: " << module << " holds no gauge named \""
      << request.gauge << "\" (nearest: " << nearest_names(request.gauge, names)
      << ")\n";
  return std::nullopt;
}

// begin_run fills this; `folder` owns the partial folder, so any early return from a run destroys
// it and undoes the run.
struct SheetRun {
  std::vector<std::string> gauges;
  std::unique_ptr<OutputFolder> folder;
};

// Checks that this build draws, which gauges are asked for and that the
// output folder takes files; the status to end with when not.
std::optional<SheetStatus> begin_run(const std::vector<std::string>& names,
                                     const SheetRequest& request,
                                     const std::string& module, SheetRun& run,
                                     std::ostream& err) {
  // The drawing and name checks come before the folder is opened, so a refused request never
  // creates or clears anything. Bad requests give kSheetBadInput (2), and a folder that cannot be
  // used gives kSheetNotWritten (4).
  std::string why;
  if (!sheets_drawable(why)) {
    err << "corvelain_host: sheet: " << why << "\n";
    return kSheetBadInput;
  }
  auto gauges = requested_gauges(names, request, module, err);
  if (!gauges) return kSheetBadInput;
  run.gauges = std::move(*gauges);
  run.folder = OutputFolder::open(request.out_folder, why);
  if (!run.folder) {
    err << "corvelain_host: sheet: " << why << "\n";
    return kSheetNotWritten;
  }
  return std::nullopt;
}

// Commits first, so the index can be built from what is actually in the output folder. If the
// index then fails, the gauge files are already in place and the status is still kSheetNotWritten.
SheetStatus finish(OutputFolder& out, const std::vector<std::string>& names,
                   const SheetRequest& request, size_t written,
                   std::ostream& stdout_, std::ostream& err) {
  std::string error;
  if (!out.commit(error)) {
    err << "corvelain_host: sheet: " << error << "\n";
    return kSheetNotWritten;
  }
  // The index covers every gauge with a plot in the folder, so sheets made
  // one gauge at a time add up.
  const std::string index = sheet_index(out.gauges_present(names));
  // The index is written to a ".partial" sibling and renamed over index.html, so a reader sees
  // either the old index or the whole new one. The sibling is deleted on any failure.
  const std::string index_path =
      (fs::path(request.out_folder) / kIndexFile).string();
  const std::string partial_index = index_path + ".partial";
  {
    std::ofstream file(partial_index, std::ios::binary);
    file << index;
    file.close();
    std::error_code ec;
    if (!file) {
      fs::remove(partial_index, ec);
      err << "corvelain_host: sheet: cannot write " << index_path << "\n";
      return kSheetNotWritten;
    }
    fs::rename(partial_index, index_path, ec);
    if (ec) {
      fs::remove(partial_index, ec);
      err << "corvelain_host: sheet: cannot write " << index_path << "\n";
      return kSheetNotWritten;
    }
  }
  // `written` counts the gauges drawn in this run, not the gauges listed in the index.
  stdout_ << written << (written == 1 ? " gauge" : " gauges") << " drawn into "
          << request.out_folder << " (" << kIndexFile << ")\n";
  return kSheetWritten;
}

// The order of the names is the order named_gauges yields, and the runs draw gauges in that order.
std::vector<std::string> module_gauge_names(const LoadedModule& module) {
  std::vector<std::string> names;
  for (const GaugeHeader* gauge : named_gauges(module.linkage))
    names.push_back(gauge->name);
  return names;
}

const GaugeHeader* module_gauge(const LoadedModule& module,
                                const std::string& name) {
  return named_gauge(module.linkage, name);
}

// A panel of one window holding the gauge at its background's own size.
PanelConfig one_gauge_panel(const LoadedModule& module,
                            const GaugeHeader& header, BitmapSource& bitmaps) {
  // The size falls back to default_width_mm for both sides, unless the root element's bitmap is
  // found. For example, a default of 150 with a 300x200 background gives 300x200, and with no
  // background it gives 150x150. A default of 0 is clamped to 1, and 5000 is clamped to 2048.
  PanelConfig panel;
  panel.file = "sheet";
  PanelWindow window;
  window.section = 0;
  window.line = 1;
  GaugePlacement placement;
  placement.module = module.name;
  placement.gauge = header.name;
  placement.line = 1;
  int32_t width = int32_t(header.default_width_mm);
  int32_t height = width;
  // elements[0] is taken as the root element; a null element list leaves the fallback size.
  const ElementHeader* root =
      header.elements != nullptr ? header.elements[0] : nullptr;
  std::string why;
  // The lookup's failure reason in `why` is dropped, because a missing background only means the
  // fallback size is used.
  if (root != nullptr)
    if (const Image* background = bitmaps.find(root->bitmap, why))
      width = background->width, height = background->height;
  width = std::clamp<int32_t>(width, 1, 2048);
  height = std::clamp<int32_t>(height, 1, 2048);
  placement.width = width;
  placement.height = height;
  window.width = width;
  window.height = height;
  window.gauges.push_back(placement);
  panel.windows.push_back(window);
  return panel;
}

// Every gauge of the module installed on one window and updated once, the
// way a loaded panel starts, so that what gauges share (tank capacities read
// at start, say) is set up whichever gauge is drawn next, and drawn alike
// whichever gauges were drawn before it.
void prime_shared_state(const LoadedModule& module) {
  // Every gauge goes onto one window, with no sizes set. If Host::create fails here, nothing is
  // reported, and draw_gauge's own create then says why.
  PanelConfig panel;
  panel.file = "sheet";
  PanelWindow window;
  window.line = 1;
  for (const std::string& name : module_gauge_names(module)) {
    GaugePlacement placement;
    placement.module = module.name;
    placement.gauge = name;
    placement.line = 1;
    window.gauges.push_back(placement);
  }
  panel.windows.push_back(window);
  // Host::create yields either a host or a message string, which is why both callers test the
  // variant.
  auto created = Host::create(module, std::move(panel));
  if (auto* host = std::get_if<std::unique_ptr<Host>>(&created)) {
    (*host)->aircraft().set(kColdAndDarkToken, 0);
    (*host)->start();
    (*host)->run_frames(1);
    (*host)->stop();
  }
}

// Draws one gauge of `module` in a host of its own and writes its files
// into the partial folder.
bool draw_gauge(const LoadedModule& module, const std::string& name,
                std::unique_ptr<BitmapSource> bitmaps, OutputFolder& folder,
                GaugePlot& plot, std::ostream& err,
                const std::vector<std::string>& left_out = {}) {
  // Builds the one-gauge panel, starts a host with the cold-and-dark token at 0, sweeps the gauge
  // into `plot`, renders the contact sheet from that plot, stops the host, and only then writes
  // the files.
  const GaugeHeader* header = module_gauge(module, name);
  PanelConfig panel = one_gauge_panel(module, *header, *bitmaps);
  auto created = Host::create(module, std::move(panel));
  if (auto* message = std::get_if<std::string>(&created)) {
    err << "corvelain_host: sheet: " << name << ": " << *message << "\n";
    return false;
  }
  Host& host = *std::get<std::unique_ptr<Host>>(created);
  // Set before start(), as in prime_shared_state, so the gauge starts with the panel running.
  host.aircraft().set(kColdAndDarkToken, 0);
  host.start();
  GaugeInstance* gauge = host.find_instance(name, 1);
  plot = sweep_gauge(host, *gauge);
  // The renderer takes ownership of the bitmaps, which one_gauge_panel only borrowed to size the
  // window, so the bitmaps cannot be used again after this line.
  WindowRenderer renderer(std::move(bitmaps));
  const ContactSheet sheet = contact_sheet(host, *gauge, renderer, plot);
  host.stop();
  // A non-empty left_out marks a replica: every curve is flagged from_records, which makes
  // plot_listing skip its departure section. A note the sweep already wrote is kept, and the
  // reasons are appended to the plot's notes.
  if (!left_out.empty()) {
    for (Curve& curve : plot.curves) {
      curve.from_records = true;
      if (curve.note.empty()) curve.note = "drawn from its records";
    }
    plot.notes.insert(plot.notes.end(), left_out.begin(), left_out.end());
  }
  std::string error;
  if (!write_gauge_files(folder, plot, sheet, error)) {
    err << "corvelain_host: sheet: " << error << "\n";
    return false;
  }
  return true;
}

// Prints nothing when no curve has a departure, and otherwise points to the listing file that
// gives the details.
void say_departures(const GaugePlot& plot, std::ostream& out) {
  size_t departures = 0;
  for (const Curve& curve : plot.curves) departures += curve.departures.size();
  if (departures > 0)
    out << plot.gauge << ": " << departures
        << (departures == 1 ? " point departs" : " points depart")
        << " from its calibration (" << file_stem(plot.gauge) << kListingSuffix
        << ")\n";
}

}  // namespace

// Unknown names, including ones that differ only in case, fall to "Other gauges".
std::string gauge_family(const std::string& gauge) {
  for (const FamilyRow& row : kFamilies)
    if (gauge == row.gauge) return row.family;
  return kOther;
}

// For example, two needle curves with 1 and 2 departures end the listing with "3 departures", and
// a single one gives "1 departure". Curves drawn from records and curves that are not needles add
// nothing to the total.
std::string plot_listing(const GaugePlot& plot) {
  std::ostringstream out;
  out << plot.gauge << ": calibration sweep\n";
  if (plot.curves.empty()) out << "no element follows a value\n";
  size_t departures = 0;
  for (const Curve& curve : plot.curves) {
    out << "\nelement " << curve.element << " " << curve.element_kind << " "
        << curve.slot << ": " << curve.variable;
    if (!curve.unit.empty()) out << " (" << curve.unit << ")";
    out << " -> " << curve.result_name;
    if (!curve.result_unit.empty()) out << " (" << curve.result_unit << ")";
    out << "\n";
    if (!curve.note.empty()) out << "  " << curve.note << "\n";
    // The range is taken from the first and last points as stored, so it reads low to high only if
    // the sweep stored them that way.
    if (!curve.points.empty())
      out << "  swept: " << curve.points.size() << " points from "
          << plot_number(curve.points.front().value)
          << in_user_unit(curve, curve.points.front().value) << " to "
          << plot_number(curve.points.back().value)
          << in_user_unit(curve, curve.points.back().value) << "\n";
    if (!curve.marks.empty()) {
      out << "  calibration points (" << curve.marks.size() << "):\n";
      for (const CalibrationMark& mark : curve.marks)
        out << "    " << plot_number(mark.value)
            << in_user_unit(curve, mark.value) << " -> "
            << plot_number(mark.result) << "\n";
    }
    if (!curve.stops.empty()) {
      out << "  stops:";
      for (size_t i = 0; i < curve.stops.size(); ++i)
        out << (i ? ", " : " ") << plot_number(curve.stops[i])
            << in_user_unit(curve, curve.stops[i]);
      out << "\n";
    }
    // The departure section appears only for needles that were actually driven; it prints "none"
    // or the count, followed by each point with its offset from the line.
    if (curve.element_kind == "needle" && !curve.from_records) {
      out << "  departures over " << plot_number(kDepartureTolerance) << " "
          << curve.result_unit << ": ";
      if (curve.departures.empty())
        out << "none\n";
      else
        out << curve.departures.size() << "\n";
      for (const Departure& d : curve.departures)
        out << "    at " << plot_number(d.value) << ": "
            << plot_number(d.result) << " where the line gives "
            << plot_number(d.expected) << " (off by "
            << plot_number(d.result - d.expected) << ")\n";
      departures += curve.departures.size();
    }
  }
  if (!plot.notes.empty()) {
    out << "\nnotes:\n";
    for (const std::string& note : plot.notes) out << "  " << note << "\n";
  }
  out << "\n"
      << departures << (departures == 1 ? " departure" : " departures") << "\n";
  return out.str();
}

// std::map groups the gauges by family, and within a family they keep the order they were given
// in. Headings follow kFamilyOrder, and an empty list gives a page with only the title.
std::string sheet_index(const std::vector<std::string>& gauges) {
  std::map<std::string, std::vector<std::string>> by_family;
  for (const std::string& gauge : gauges)
    by_family[gauge_family(gauge)].push_back(gauge);
  std::ostringstream html;
  html << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta "
          "charset=\"utf-8\">\n<title>Calibration plots and contact "
          "sheets</title>\n<style>\nbody{font-family:sans-serif;margin:1em 2em}"
          "\nli{margin:.4em 0}\nimg{height:96px;vertical-align:middle;"
          "border:1px solid #ccc;margin-right:.5em}\n</style>\n</head>\n"
          "<body>\n<h1>Calibration plots and contact sheets</h1>\n";
  for (const char* family : kFamilyOrder) {
    auto found = by_family.find(family);
    if (found == by_family.end()) continue;
    html << "<h2>" << html_escaped(family) << "</h2>\n<ul>\n";
    for (const std::string& gauge : found->second) {
      // Gauge names may hold any character, so both the stem in the links and the visible name are
      // escaped.
      const std::string stem = html_escaped(file_stem(gauge));
      html << "<li><a href=\"" << stem << kSheetSuffix << "\"><img src=\""
           << stem << kSheetSuffix << "\" alt=\"\"></a><strong>"
           << html_escaped(gauge) << "</strong>: <a href=\"" << stem
           << kPlotSuffix << "\">plot</a> &middot; <a href=\"" << stem
           << kListingSuffix << "\">points and departures</a> &middot; <a "
           << "href=\"" << stem << kSheetSuffix << "\">sheet</a></li>\n";
    }
    html << "</ul>\n";
  }
  html << "</body>\n</html>\n";
  return html.str();
}

// `run` is declared after `interrupts`, so the partial folder is removed before the signal
// handlers are restored. Signals are checked before each gauge and once more before the commit.
SheetStatus write_sheets_running(const LoadedModule& module,
                                 const SheetRequest& request, std::ostream& out,
                                 std::ostream& err) {
  const std::vector<std::string> names = module_gauge_names(module);
  const InterruptWatch interrupts;
  SheetRun run;
  if (const auto refused = begin_run(names, request, module.name, run, err))
    return *refused;
  for (const std::string& name : run.gauges) {
    if (const auto stopped = interrupts.stopped(request.out_folder, err))
      return *stopped;
    // Re-primed before every gauge, so each drawing starts from the same shared state whichever
    // gauges came before it.
    prime_shared_state(module);
    GaugePlot plot;
    // A fresh bitmap source for each gauge, since draw_gauge hands its source to the renderer.
    if (!draw_gauge(module, name, module_bitmaps(module), *run.folder, plot,
                    err))
      return kSheetNotWritten;
    say_departures(plot, out);
  }
  if (const auto stopped = interrupts.stopped(request.out_folder, err))
    return *stopped;
  return finish(*run.folder, names, request, run.gauges.size(), out, err);
}

SheetStatus write_sheets_from_records(const InspectedModule& module,
                                      std::span<const uint8_t> file,
                                      const SheetRequest& request,
                                      const std::string& why_not_driven,
                                      std::ostream& out, std::ostream& err) {
  std::vector<std::string> names;
  // Names come from the inspected records, so a gauge named twice appears twice here.
  for (const InspectedGauge& gauge : module.gauges) names.push_back(gauge.name);
  const InterruptWatch interrupts;
  SheetRun run;
  if (const auto refused = begin_run(names, request, module.file, run, err))
    return *refused;
  std::set<std::string> stems;
  // For example, "dir/abc.gau" gives "abc", and a file name with an empty stem gives "module".
  const std::string module_name = fs::path(module.file).stem().string().empty()
                                      ? std::string("module")
                                      : fs::path(module.file).stem().string();
  for (const std::string& name : run.gauges) {
    if (const auto stopped = interrupts.stopped(request.out_folder, err))
      return *stopped;
    // Each name comes from module.gauges, so the search always finds a gauge; with duplicate names
    // it finds the first one every time.
    const InspectedGauge& gauge =
        *std::find_if(module.gauges.begin(), module.gauges.end(),
                      [&](const InspectedGauge& g) { return g.name == name; });
    // Two gauges of one name, or of names that make one file name, are
    // drawn once.
    if (!stems.insert(file_stem(name)).second) {
      // For example, "Fuel Pump" and "Fuel/Pump" both give the stem "Fuel_Pump". The second one is
      // reported and skipped, and it is not counted as written.
      out << name << ": not drawn: an earlier gauge's files have its name ("
          << file_stem(name) << kPlotSuffix << ")\n";
      continue;
    }
    // A replica is built for each gauge and must outlive the draw_gauge call that uses its module.
    // This path does not prime shared state.
    GaugeReplica replica(gauge, module_name);
    // The reason the module is not driven comes first, followed by one line for each thing the
    // replica leaves out; draw_gauge adds all of them to the plot's notes.
    std::vector<std::string> left_out = {"not driven: " + why_not_driven};
    left_out.insert(left_out.end(), replica.left_out().begin(),
                    replica.left_out().end());
    out << name << ": not driven (" << why_not_driven
        << "); drawn from its records\n";
    GaugePlot plot;
    // file_bitmaps decodes the bitmaps the gauge names from the raw file bytes, since this path
    // has no loaded module to supply them.
    if (!draw_gauge(replica.module(), name, file_bitmaps(module, file, gauge),
                    *run.folder, plot, err, left_out))
      return kSheetNotWritten;
  }
  if (const auto stopped = interrupts.stopped(request.out_folder, err))
    return *stopped;
  // stems.size() counts only the gauges actually drawn, because a skipped duplicate never enters
  // the set.
  return finish(*run.folder, names, request, stems.size(), out, err);
}
