// Modules loaded again while the live panel runs, in a folder of the test's
// own: the new file's gauges take the old ones' places with the aircraft's
// state, the open windows and the light kept; a file that cannot be used
// leaves the last good module running and says why; a file still being
// written is waited for; a hundred reloads leave nothing behind.
//
// Natively the host runs no module beside its own, so the dial module is
// loaded as the panel's module; the linux32 host runs it beside ours.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "host/loader/loader.h"
#include "host/serve/live_panel.h"

namespace {

namespace fs = std::filesystem;
using Clock = LivePanel::Clock;

#if defined(CORVELAIN_LINUX32)
constexpr bool kDialIsOurs = false;
constexpr const char* kDialGauge = "Other_Gauges!Fuel_Dial";
#else
constexpr bool kDialIsOurs = true;
constexpr const char* kDialGauge = "Fuel_Dial";
#endif

constexpr int32_t kPitotHeatToken = 13;
constexpr int32_t kAdfCardToken = 22;

std::string file_bytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

// Written beside and renamed over, as a linker's output or a copy lands.
// Each file gets a modification time of its own: two written within the
// file system's clock tick would otherwise look the same.
void put_file(const fs::path& path, const std::string& bytes) {
  static const fs::file_time_type start = fs::file_time_type::clock::now();
  static int written_before = 0;
  const fs::path written = path.string() + ".writing";
  std::ofstream(written, std::ios::binary | std::ios::trunc) << bytes;
  fs::last_write_time(written, start + std::chrono::seconds(++written_before));
  fs::rename(written, path);
}

size_t entries_in(const fs::path& folder) {
  std::error_code failed;
  return size_t(std::distance(fs::directory_iterator(folder, failed),
                              fs::directory_iterator()));
}

size_t lines_of(const std::string& path) {
  std::ifstream file(path);
  return size_t(std::count(std::istreambuf_iterator<char>(file), {}, '\n'));
}

// Two windows: the dial on the main one and again on a sub-panel, with
// our airspeed indicator where the dial runs beside our module.
std::string dial_panel() {
  std::string text =
      "[Window00]\nsize_mm=300,100\nvisible=1\nident=MAIN_PANEL\n"
      "gauge00=Other_Gauges!Fuel_Dial, 0, 0, 64, 64\n";
  if (!kDialIsOurs)
    text += "gauge01=Corvelain_Instr!Airspeed, 80, 0, 100, 100\n";
  text +=
      "\n[Window01]\nsize_mm=100,100\nvisible=0\nident=RADIO_STACK_PANEL\n"
      "gauge00=Other_Gauges!Fuel_Dial, 0, 0, 64, 64\n";
  return text;
}

class ModuleReloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("module_reload_") + info->name();
    std::replace(name.begin(), name.end(), '/', '_');
    folder_ = fs::temp_directory_path() / name;
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    time_ = Clock::now() + std::chrono::seconds(1);
  }

  void TearDown() override {
    panel_.reset();
    fs::remove_all(folder_);
  }

  // The panel in the folder, its module loaded as serve loads it.
  void open(const std::string& panel_text, const std::string& module_file) {
    std::ofstream(folder_ / "panel.cfg", std::ios::binary) << panel_text;
    LoadedModule module;
    std::string error;
    ASSERT_TRUE(load_module_copy(module_file, module, error)) << error;
    auto opened = LivePanel::open(module, (folder_ / "panel.cfg").string(), 18,
                                  Clock::now());
    if (auto* why = std::get_if<std::string>(&opened)) {
      unload_module(module);
      FAIL() << *why;
    }
    panel_ = std::move(std::get<std::unique_ptr<LivePanel>>(opened));
    panel_->own_module();
  }

  // The dial module as Other_Gauges in the folder, the panel on it.
  void open_dial() {
    dial_file_ = (folder_ / ("Other_Gauges" MODULE_SUFFIX)).string();
    put_file(dial_file_, file_bytes(DIAL_MODULE));
    ASSERT_NO_FATAL_FAILURE(
        open(dial_panel(), kDialIsOurs ? dial_file_ : OUR_MODULE));
  }

  void run(const std::string& line) {
    ScenarioCommand cmd;
    ASSERT_EQ(panel_->check(line, cmd), "") << line;
    panel_->run_command(cmd);
  }

  // Two looks at the files, the settling time apart: a changed file that
  // kept still between them is loaded again.
  void let_files_settle() {
    for (int look = 0; look < 2; ++look) {
      time_ += std::chrono::seconds(1);
      panel_->watch_modules(time_);
    }
  }

  double dial_value(int placement = 1) {
    run("frames 1");
    const GaugeInstance* gauge =
        panel_->host().find_instance(kDialGauge, placement);
    ElementView view;
    if (gauge == nullptr || !panel_->host().element_view(*gauge, 2, view))
      return -1;
    return view.values[0];
  }

  size_t transcript_lines_with(const std::string& text) const {
    return size_t(std::count_if(panel_->transcript().begin(),
                                panel_->transcript().end(),
                                [&](const std::string& line) {
                                  return line.find(text) != std::string::npos;
                                }));
  }

  fs::path folder_;
  std::string dial_file_;
  Clock::time_point time_;
  std::unique_ptr<LivePanel> panel_;
};

TEST_F(ModuleReloadTest, NewDialCodeRunsWithTheStateKept) {
  ASSERT_NO_FATAL_FAILURE(open_dial());
  run("open RADIO_STACK_PANEL");
  run("set PITOT_HEAT 1");
  run("light night");
  run("frames 5");
  const int64_t frame = panel_->host().frame();
  ASSERT_EQ(dial_value(), 42);

  put_file(dial_file_, file_bytes(DIAL_58_MODULE));
  let_files_settle();

  EXPECT_EQ(panel_->module_reloads(), 1);
  EXPECT_EQ(transcript_lines_with("> module Other_Gauges reloaded (2 gauges)"),
            1u);
  EXPECT_TRUE(panel_->module_errors().empty());
  EXPECT_EQ(dial_value(1), 58);
  EXPECT_EQ(dial_value(2), 58);
  EXPECT_TRUE(panel_->host().window_open(50));
  EXPECT_TRUE(panel_->night());
  EXPECT_EQ(panel_->host().aircraft().number(kPitotHeatToken), 1);
  EXPECT_GT(panel_->host().frame(), frame);
  for (const GaugeInstance& gauge : panel_->host().instances())
    EXPECT_TRUE(gauge.installed) << gauge_label(gauge);
}

// Our module on the sample panel with every window open, loaded again from
// the same build: every gauge of ours reinstalled where it was.
TEST_F(ModuleReloadTest, OurModuleReloadedWithEveryWindowOpen) {
  std::ifstream sample(SAMPLE_PANEL, std::ios::binary);
  std::stringstream text;
  text << sample.rdbuf();
  const std::string file =
      (folder_ / ("Corvelain_Instr" MODULE_SUFFIX)).string();
  put_file(file, file_bytes(OUR_MODULE));
  ASSERT_NO_FATAL_FAILURE(open(text.str(), file));
  for (const char* window :
       {"RADIO_STACK_PANEL", "THROTTLE_PANEL", "20", "30", "COMPASS_PANEL"})
    run(std::string("open ") + window);
  // The cold-and-dark gauge switches the aircraft off at every connect, as
  // the simulator's panel does: a value it leaves alone shows the state.
  run("set ADF_CARD 123");
  run("frames 2");
  const size_t windows = panel_->host().panel().windows.size();
  std::vector<bool> open_before;
  for (size_t w = 0; w < windows; ++w)
    open_before.push_back(panel_->host().window_open_at(w));
  const size_t ours = size_t(std::count_if(
      panel_->host().instances().begin(), panel_->host().instances().end(),
      [](const GaugeInstance& gauge) { return gauge.module == nullptr; }));

  put_file(file, file_bytes(OUR_MODULE));
  let_files_settle();

  EXPECT_EQ(transcript_lines_with("> module Corvelain_Instr reloaded (" +
                                  std::to_string(ours) + " gauges)"),
            1u);
  for (size_t w = 0; w < windows; ++w)
    EXPECT_EQ(panel_->host().window_open_at(w), open_before[w]) << w;
  run("frames 1");
  for (const GaugeInstance& gauge : panel_->host().instances())
    EXPECT_TRUE(gauge.installed) << gauge_label(gauge);
  EXPECT_EQ(panel_->host().aircraft().number(kAdfCardToken), 123);
}

struct UnusableCase {
  const char* name;
  // The file written over the dial module: a whole file, or the first
  // bytes of the dial module when `cut_to` is not zero.
  const char* file;
  size_t cut_to;
  const char* reason;
};

void PrintTo(const UnusableCase& row, std::ostream* out) { *out << row.name; }

const UnusableCase kUnusableCases[] = {
    {.name = "half_written",
     .file = DIAL_MODULE,
     .cut_to = 3000,
     .reason = "cannot load module"},
    {.name = "not_a_module",
     .file = nullptr,
     .cut_to = 0,
     .reason = "cannot load module"},
    {.name = "no_records",
     .file = NOT_GAUGES_MODULE,
     .cut_to = 0,
     .reason = "exports no ImportTable record"},
#if defined(CORVELAIN_LINUX32)
    {.name = "missing_imports",
     .file = MISSING_IMPORT_MODULE,
     .cut_to = 0,
     .reason = "GDI32.dll!BitBlt"},
#else
    {.name = "missing_imports",
     .file = MISSING_IMPORT_MODULE,
     .cut_to = 0,
     .reason = "undefined symbol: routine_no_host_provides"},
#endif
    {.name = "fault_in_init",
     .file = FAULTING_INIT_MODULE,
     .cut_to = 0,
     .reason = "module Other_Gauges faulted"},
};

class UnusableModuleTest : public ModuleReloadTest,
                           public ::testing::WithParamInterface<UnusableCase> {
};

TEST_P(UnusableModuleTest, LastGoodModuleRunsOnUntilTheFileLoads) {
  const UnusableCase& row = GetParam();
  ASSERT_NO_FATAL_FAILURE(open_dial());
  std::string bytes = row.file ? file_bytes(row.file) : "not a module\n";
  if (row.cut_to != 0) bytes.resize(row.cut_to);
  put_file(dial_file_, bytes);
  let_files_settle();

  EXPECT_EQ(dial_value(), 42);
  ASSERT_EQ(panel_->module_errors().size(), 1u);
  EXPECT_NE(panel_->module_errors()[0].find(row.reason), std::string::npos)
      << panel_->module_errors()[0];
  EXPECT_EQ(transcript_lines_with("module Other_Gauges not reloaded: "), 1u);
  // Not taken again until it changes again.
  let_files_settle();
  EXPECT_EQ(transcript_lines_with("module Other_Gauges not reloaded: "), 1u);

  put_file(dial_file_, file_bytes(DIAL_58_MODULE));
  let_files_settle();
  EXPECT_TRUE(panel_->module_errors().empty());
  EXPECT_EQ(dial_value(), 58);
}

INSTANTIATE_TEST_SUITE_P(Files, UnusableModuleTest,
                         ::testing::ValuesIn(kUnusableCases),
                         [](const auto& info) { return info.param.name; });

// A file whose size or time still changes is not taken until both have
// kept still for the settling time.
TEST_F(ModuleReloadTest, FileBeingWrittenIsWaitedFor) {
  ASSERT_NO_FATAL_FAILURE(open_dial());
  const std::string whole = file_bytes(DIAL_58_MODULE);
  using std::chrono::milliseconds;
  put_file(dial_file_, whole.substr(0, whole.size() / 2));
  panel_->watch_modules(time_);
  put_file(dial_file_, whole);
  panel_->watch_modules(time_ + milliseconds(100));
  panel_->watch_modules(time_ + milliseconds(250));
  EXPECT_EQ(panel_->module_reloads(), 0);
  panel_->watch_modules(time_ + milliseconds(400));
  EXPECT_EQ(panel_->module_reloads(), 1);
  EXPECT_TRUE(panel_->module_errors().empty());
  EXPECT_EQ(dial_value(), 58);
}

// Mapped memory, open files and threads as many after a hundred reloads as
// after the first; one copy of the module on disk, none once the panel is
// gone.
TEST_F(ModuleReloadTest, HundredReloadsLeaveNothingBehind) {
  ASSERT_NO_FATAL_FAILURE(open_dial());
  const std::string versions[] = {file_bytes(DIAL_58_MODULE),
                                  file_bytes(DIAL_MODULE)};
  put_file(dial_file_, versions[0]);
  let_files_settle();
  ASSERT_EQ(panel_->module_reloads(), 1);
  const size_t mappings = lines_of("/proc/self/maps");
  const size_t files = entries_in("/proc/self/fd");
  const size_t threads = entries_in("/proc/self/task");

  for (int reload = 1; reload <= 100; ++reload) {
    put_file(dial_file_, versions[reload % 2]);
    let_files_settle();
  }

  EXPECT_EQ(panel_->module_reloads(), 101);
  EXPECT_EQ(dial_value(), 58);
  // Each module mapped and left behind would add a line a section.
  EXPECT_LT(lines_of("/proc/self/maps"), mappings + 40);
  EXPECT_EQ(entries_in("/proc/self/fd"), files);
  EXPECT_EQ(entries_in("/proc/self/task"), threads);
  const fs::path copies = module_copies_folder();
  if (loads_module_copies()) {
    EXPECT_EQ(entries_in(copies), 1u);
  }
  panel_.reset();
  EXPECT_FALSE(fs::exists(copies));
}

}  // namespace
