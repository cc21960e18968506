/*
 * Handles the sheet command: one gauge name or all, with optional --out and --module. It writes
 * sheets by running the loaded module or, when a named module will not load, by reading its
 * records from the file. The window is created only after the argument checks, and each path after
 * that releases drawing caches and destroys it.
 */
#include <iostream>
#include <string>
#include <vector>

#include "host/files/read_file.h"
#include "host/front/command_line.h"
#include "host/loader/loader.h"
#include "host/loader/platform.h"
#include "host/sheet/sheet.h"
#include "host/sheet/sheet_data.h"

// corvelain_host sheet GAUGE|all [--out DIR] [--module PATH]
int sheet_command(int argc, char** argv) {
  SheetRequest request;
  std::string module_path, out_folder;
  const std::vector<std::string> words = words_after(argc, argv, 2, {});
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& arg = words[i];
    std::string* target = arg == "--module" ? &module_path
                          : arg == "--out"  ? &out_folder
                                            : nullptr;
    if (target == nullptr) {
      if (arg.starts_with("-"))
        return unknown_option("sheet", arg, {"--module", "--out"});
      // Only one bare word is taken as the gauge; a second is refused.
      if (!request.gauge.empty())
        return usage_error("sheet: unexpected '" + arg + "'");
      request.gauge = arg;
      continue;
    }
    if (i + 1 >= words.size() || words[i + 1].empty())
      return usage_error(arg + " needs a value");
    if (!target->empty()) return usage_error(arg + " given twice");
    *target = words[++i];
  }
  if (request.gauge.empty()) return usage_error("sheet: name a gauge, or all");
  // request keeps its own out_folder unless --out was given, and that folder is checked either
  // way.
  if (!out_folder.empty()) request.out_folder = out_folder;
  std::string error;
  if (!check_output_folder(request.out_folder, error))
    return input_error(error);

  create_simulator_window();
  LoadedModule module;
  int status = kExitOk;
  if (load_module(module_path, module, error)) {
    status = write_sheets_running(module, request, std::cout, std::cerr);
    unload_module(module);
  } else if (module_path.empty()) {
    // With no --module a load failure is final, as there is no file to read instead.
    status = input_error(error);
  } else {
    // A module this build cannot run is read as a file.
    std::vector<uint8_t> bytes;
    InspectedModule inspected;
    std::string read_error;
    // Windows and 32-bit Linux builds pass on the load error as the reason running failed; other
    // builds pass a fixed message.
    if (!inspect_file(module_path, bytes, inspected, read_error))
      status = input_error(read_error);
    else
      status = write_sheets_from_records(inspected, bytes, request,
#if defined(_WIN32) || defined(CORVELAIN_LINUX32)
                                         error,
#else
                                         "this build runs only the module "
                                         "linked into it",
#endif
                                         std::cout, std::cerr);
  }
  std::cout.flush();
  release_drawing_caches();
  destroy_simulator_window();
  return status;
}
