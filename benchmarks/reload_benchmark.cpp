// R1: loading our module again in a live panel with every window of the
// sample panel open and a page watching: the new file loaded (a copy where
// the build makes one), its init and deinit tried, the old gauges ended,
// the module unloaded, the new gauges installed and every window drawn
// again. Prints the median, the 95th percentile and the worst of N reloads.
//
//   reload_benchmark MODULE_FILE [RELOADS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/loader/loader.h"
#include "host/serve/live_panel.h"

namespace {

namespace fs = std::filesystem;
using Clock = LivePanel::Clock;

bool run_line(LivePanel& panel, const std::string& line) {
  ScenarioCommand cmd;
  const std::string why = panel.check(line, cmd);
  if (!why.empty()) {
    std::fprintf(stderr, "reload_benchmark: %s: %s\n", line.c_str(),
                 why.c_str());
    return false;
  }
  panel.run_command(cmd);
  return true;
}

double percentile(std::vector<double> values, double fraction) {
  std::sort(values.begin(), values.end());
  const size_t at = std::min(
      values.size() - 1, size_t(fraction * double(values.size() - 1) + 0.5));
  return values[at];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: reload_benchmark MODULE_FILE [RELOADS]\n");
    return 2;
  }
  const int reloads = argc == 3 ? std::max(1, std::atoi(argv[2])) : 50;
  const fs::path folder =
      fs::temp_directory_path() / "corvelain_reload_benchmark";
  fs::remove_all(folder);
  fs::create_directories(folder);
  const fs::path file = folder / fs::path(argv[1]).filename();
  fs::copy_file(argv[1], file);

  LoadedModule module;
  std::string error;
  if (!load_module_copy(file.string(), module, error)) {
    std::fprintf(stderr, "reload_benchmark: %s\n", error.c_str());
    return 1;
  }
  auto opened = LivePanel::open(module, SAMPLE_PANEL, 18, Clock::now());
  if (auto* why = std::get_if<std::string>(&opened)) {
    std::fprintf(stderr, "reload_benchmark: %s\n", why->c_str());
    unload_module(module);
    return 1;
  }
  LivePanel& panel = *std::get<std::unique_ptr<LivePanel>>(opened);
  panel.own_module();
  for (const char* window :
       {"RADIO_STACK_PANEL", "THROTTLE_PANEL", "20", "30", "COMPASS_PANEL"})
    if (!run_line(panel, std::string("open ") + window)) return 1;
  panel.set_drawing(true);
  if (!run_line(panel, "frames 2")) return 1;

  std::vector<double> milliseconds;
  for (int i = 0; i < reloads; ++i) {
    const auto start = Clock::now();
    if (!panel.reload_module(file.string())) {
      std::fprintf(stderr, "reload_benchmark: refused: %s\n",
                   panel.module_errors().empty()
                       ? "?"
                       : panel.module_errors()[0].c_str());
      return 1;
    }
    for (size_t w = 0; w < panel.host().panel().windows.size(); ++w)
      panel.pixels(w);
    milliseconds.push_back(
        std::chrono::duration<double, std::milli>(Clock::now() - start)
            .count());
  }
  std::printf(
      "R1 module %s loaded again with every window open and drawn: median "
      "%.1f ms, 95th percentile %.1f ms, worst %.1f ms (%d reloads)\n",
      panel.module().name.c_str(), percentile(milliseconds, 0.5),
      percentile(milliseconds, 0.95),
      *std::max_element(milliseconds.begin(), milliseconds.end()), reloads);
  fs::remove_all(folder);
  return 0;
}
