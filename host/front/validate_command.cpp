/*
 * Runs validate: parses its four options, loads the module, runs validate_module and exits with
 * kExitExpectationFailed when any failure is counted.
 */
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include "host/front/command_line.h"
#include "host/loader/loader.h"
#include "host/loader/platform.h"
#include "host/validate/validate.h"

// corvelain_host validate [--module PATH] [--level N] [--seed S]
//                          [--cycles N]
int validate_command(int argc, char** argv) {
  ValidateOptions options;
  // A clock-derived seed makes each run differ unless --seed fixes it.
  options.seed = static_cast<uint64_t>(
      std::chrono::system_clock::now().time_since_epoch().count());
  const std::vector<std::string> words = words_after(argc, argv, 2, {});
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& arg = words[i];
    // Every option takes a value; any other word, bare or not, is reported as an unknown option.
    if (arg != "--module" && arg != "--level" && arg != "--seed" &&
        arg != "--cycles")
      return unknown_option("validate", arg,
                            {"--module", "--level", "--seed", "--cycles"});
    if (i + 1 >= words.size() || words[i + 1].empty())
      return usage_error(arg + " needs a value");
    const std::string value = words[++i];
    if (arg == "--module") {
      options.module_path = value;
      continue;
    }
    // Every option but --module must be a whole number that fits in uint64_t.
    uint64_t number = 0;
    const auto [end, ec] =
        std::from_chars(value.data(), value.data() + value.size(), number);
    if (ec != std::errc() || end != value.data() + value.size())
      return usage_error(arg + " takes a whole number, not '" + value + "'");
    if (arg == "--seed") {
      options.seed = number;
    } else if (arg == "--cycles") {
      // Clamped so the int conversion stays in range: 5000000 becomes 1000000.
      options.cycles = int(std::min<uint64_t>(number, 1000000));
    } else if (!validate_level_supported(int(std::min<uint64_t>(number, 99)))) {
      // The level was clamped to 99 for the support check only; this message quotes the text as
      // typed.
      return usage_error("validate: this build has no level " + value);
    } else {
      options.level = int(number);
    }
  }
  create_simulator_window();
  LoadedModule module;
  std::string error;
  // A load failure still destroys the window before returning.
  if (!load_module(options.module_path, module, error)) {
    destroy_simulator_window();
    return input_error(error);
  }
  const int64_t failures =
      validate_module(module, options, std::cout, std::cerr);
  std::cout.flush();
  unload_module(module);
  destroy_simulator_window();
  return failures > 0 ? kExitExpectationFailed : kExitOk;
}
