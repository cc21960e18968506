/*
 * Parses inspect's words and then either compares two modules or prints one module, or one of its
 * gauges, as text or JSON and writes its bitmaps. Every option check, and the check of the bitmaps
 * folder, comes before any module is read, so a bad command line or folder produces no tables. The
 * comparison returns before --gauge and --json would be used, which is why --against refuses other
 * options. The exit status is 2 for bad usage or input, 1 when --against finds changes, 4 when
 * bitmaps cannot be written, and otherwise 0.
 */
#include "host/front/command_line.h"

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "host/core/nearest_names.h"
#include "host/files/read_file.h"
#include "host/inspect/diff.h"
#include "host/inspect/export_bitmaps.h"
#include "host/inspect/print.h"

// corvelain_host inspect MODULE [--json] [--gauge NAME] [--bitmaps DIR]
//                                [--against OTHER]
int inspect_command(int argc, char** argv) {
  std::string module_path, gauge, bitmaps_path, against_path;
  bool json = false;
  // --json is the only option that takes no value, so "--json=x" stays whole and is reported as
  // unknown.
  const std::vector<std::string> words = words_after(argc, argv, 2, {"--json"});
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& arg = words[i];
    if (arg == "--json") {
      json = true;
      continue;
    }
    // The three options that take a value share one path below: each needs a following non-empty
    // word, and each may appear once.
    std::string* target = arg == "--gauge"     ? &gauge
                          : arg == "--bitmaps" ? &bitmaps_path
                          : arg == "--against" ? &against_path
                                               : nullptr;
    if (target == nullptr) {
      if (arg.starts_with("-"))
        return unknown_option("inspect", arg,
                              {"--json", "--gauge", "--bitmaps", "--against"});
      // A second bare word is refused with the command line that would compare the two; "inspect
      // a.gau b.gau" suggests "corvelain_host inspect a.gau --against b.gau".
      if (!module_path.empty())
        return usage_error("inspect: one MODULE, and '" + arg +
                           "' is a second; to compare them: corvelain_host "
                           "inspect " +
                           module_path + " --against " + arg);
      module_path = arg;
      continue;
    }
    // Only an empty next word is refused, so "--gauge --json" takes "--json" as the gauge name.
    if (i + 1 >= words.size() || words[i + 1].empty())
      return usage_error(arg + " needs a value");
    // A target that is not empty means the option came before; this works because empty values are
    // refused just above.
    if (!target->empty()) return usage_error(arg + " given twice");
    *target = words[++i];
  }
  if (module_path.empty()) return usage_error("inspect: MODULE is required");
  if (!against_path.empty() &&
      (json || !gauge.empty() || !bitmaps_path.empty()))
    return usage_error("inspect: --against takes no other option");
  std::string error;
  if (!bitmaps_path.empty() && !check_output_folder(bitmaps_path, error))
    return input_error(error);
  std::vector<uint8_t> bytes;
  InspectedModule module;
  if (!inspect_file(module_path, bytes, module, error))
    return input_error(error);
  if (!against_path.empty()) {
    std::vector<uint8_t> other_bytes;
    InspectedModule other;
    if (!inspect_file(against_path, other_bytes, other, error))
      return input_error(error);
    // The status is 1 when anything differs, as for a failed expectation.
    const std::vector<std::string> changes = diff_modules(module, other);
    for (const std::string& line : changes)
      std::cout << western_to_utf8(line) << "\n";
    // For example "1 change from a.gau to b.gau", or "0 changes ..." with status 0.
    std::cout << changes.size()
              << (changes.size() == 1 ? " change" : " changes") << " from "
              << module_path << " to " << against_path << "\n";
    return changes.empty() ? kExitOk : kExitExpectationFailed;
  }
  // The nearest names are offered only when the module has gauges at all.
  if (!gauge.empty() &&
      std::none_of(module.gauges.begin(), module.gauges.end(),
                   [&](const InspectedGauge& g) { return g.name == gauge; })) {
    std::vector<std::string> names;
    for (const InspectedGauge& g : module.gauges) names.push_back(g.name);
    return input_error(
        module_path + " has no gauge named '" + gauge + "'" +
        (names.empty() ? std::string()
                       : " (nearest: " + nearest_names(gauge, names) + ")"));
  }
  if (json)
    print_module_json(module, gauge, std::cout);
  else
    print_module_text(module, gauge, std::cout);
  // Flushed before the bitmaps are written, so the tables are out before the count appears on
  // standard error.
  std::cout.flush();
  if (!bitmaps_path.empty()) {
    // Returns the number written, or a negative number with `error` set. It reads the pictures
    // from the same bytes the module was parsed from.
    const int written = export_bitmaps(module, bytes, bitmaps_path, error);
    if (written < 0) {
      std::cerr << "corvelain_host: " << error << "\n";
      return kExitPictureNotWritten;
    }
    // The count goes to standard error so that standard output holds only the tables or the JSON.
    std::cerr << "corvelain_host: " << written << " bitmaps written to "
              << bitmaps_path << "\n";
  }
  return kExitOk;
}
