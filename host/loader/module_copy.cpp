#include <filesystem>
#include <string>
#include <system_error>

#include "host/files/read_file.h"
#include "host/loader/loader.h"

#ifdef _WIN32
#include <process.h>
#define process_id _getpid
#else
#include <unistd.h>
#define process_id getpid
#endif

namespace {

namespace fs = std::filesystem;

// Each load gets a folder of its own, so that the copy keeps the module's
// file name (the name panel files use) and never meets another load's.
unsigned copies_made = 0;

}  // namespace

std::string module_copies_folder() {
  std::error_code failed;
  const fs::path temporary = fs::temp_directory_path(failed);
  if (failed) return {};
  return (temporary / ("corvelain_host-" + std::to_string(process_id())))
      .string();
}

bool load_module_copy(const std::string& path, LoadedModule& module,
                      std::string& error) {
  const std::string file = path.empty() ? default_module_path() : path;
  if (file.empty() || !loads_module_copies()) {
    if (!load_module(file, module, error)) return false;
    module.file = file;
    return true;
  }
  // What the file is, is looked at before it is copied, so that a folder or
  // a device is refused as load_module refuses it.
  if (!check_input_file(file, kModuleFile, error)) {
    error = "cannot load module " + error;
    return false;
  }
  const std::string root = module_copies_folder();
  if (root.empty()) {
    error = "cannot load module " + file + ": no folder for temporary files";
    return false;
  }
  std::error_code failed;
  // A folder of this process's number is left from an earlier process that
  // was ended before it could remove it (Wine gives the same small numbers
  // out again and again).
  if (copies_made == 0) fs::remove_all(root, failed);
  const fs::path folder =
      fs::path(root) / ("copy-" + std::to_string(++copies_made));
  const fs::path copy = folder / fs::path(file).filename();
  // What matters is that the folder is there, whatever its making said.
  fs::create_directories(folder, failed);
  failed.clear();
  if (!fs::is_directory(folder, failed) && !failed)
    failed = std::make_error_code(std::errc::no_such_file_or_directory);
  if (!failed) fs::copy_file(file, copy, failed);
  if (failed) {
    error = "cannot load module " + file + ": cannot copy it to " +
            copy.string() + " (" + failed.message() + ")";
    remove_module_copy(folder.string());
    return false;
  }
  if (!load_module(copy.string(), module, error)) {
    // Messages name the file the maker wrote, not the copy.
    for (size_t at = error.find(copy.string()); at != std::string::npos;
         at = error.find(copy.string(), at + file.size()))
      error.replace(at, copy.string().size(), file);
    remove_module_copy(folder.string());
    return false;
  }
  module.file = file;
  module.copy_folder = folder.string();
  return true;
}

void remove_module_copy(const std::string& copy_folder) {
  if (copy_folder.empty()) return;
  std::error_code failed;
  fs::remove_all(copy_folder, failed);
  // The host's folder goes with its last copy.
  fs::remove(fs::path(copy_folder).parent_path(), failed);
}
