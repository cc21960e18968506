/*
 * Turns the module names in a panel's gauge placements into ".gau" file names, looks for each file
 * in the search folders, and either appends the loaded module to `out` or adds a note on why it
 * cannot be used. names_module and module_file_name strip a folder and a ".gau" ending the same
 * way, so matching against held modules agrees with the file search. Names equal to ours or to a
 * held module are skipped, so a repeated call loads nothing twice. Notes are cleared on every
 * call.
 */
#include "host/loader/other_modules.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "host/files/text.h"

// A panel file names a module by its file, perhaps in a folder and with or
// without its .gau ending: "Corvelain_Instr", "Folder\\corvelain_instr.GAU".
bool names_module(std::string_view written, std::string_view module) {
  const size_t slash = written.find_last_of("\\/");
  if (slash != std::string_view::npos) written.remove_prefix(slash + 1);
  // The ending is stripped only when something precedes it, so a bare ".gau" is compared whole.
  if (written.size() > 4 &&
      equal_ignoring_case(written.substr(written.size() - 4), ".gau"))
    written.remove_suffix(4);
  return equal_ignoring_case(written, module);
}

std::string module_file_name(std::string_view written) {
  const size_t slash = written.find_last_of("\\/");
  if (slash != std::string_view::npos) written.remove_prefix(slash + 1);
  if (written.size() > 4 &&
      equal_ignoring_case(written.substr(written.size() - 4), ".gau"))
    written.remove_suffix(4);
  // The ".gau" added is always lowercase: "X.GAU" gives "X.gau", and find_module_file's comparison
  // ignores case.
  return std::string(written) + ".gau";
}

std::string find_module_file(const std::string& file,
                             const std::vector<std::string>& folders) {
  for (const std::string& folder : folders) {
    std::error_code failed;
    // With error_code overloads, a missing or unreadable folder ends only its own scan, and the
    // next folder is tried. The first match in folder order wins.
    for (std::filesystem::directory_iterator it(folder, failed), end;
         !failed && it != end; it.increment(failed))
      if (equal_ignoring_case(it->path().filename().string(), file) &&
          it->is_regular_file(failed))
        return it->path().string();
  }
  return {};
}

std::vector<std::string> module_search_folders(
    const PanelConfig& panel, const std::vector<std::string>& gauge_folders) {
  std::vector<std::string> folders;
  // An empty panel file or "-" adds no folder; a file named without a folder adds ".".
  if (!panel.file.empty() && panel.file != "-") {
    const std::filesystem::path parent =
        std::filesystem::path(panel.file).parent_path();
    folders.push_back(parent.empty() ? "." : parent.string());
  }
  folders.insert(folders.end(), gauge_folders.begin(), gauge_folders.end());
  const std::string program = host_program_folder();
  if (!program.empty()) folders.push_back(program);
  return folders;
}

void load_other_modules(const PanelConfig& panel, std::string_view ours,
                        const std::vector<std::string>& gauge_folders,
                        OtherModules& out, bool copies) {
  out.notes.clear();
  std::vector<std::string> named;
  for (const PanelWindow& window : panel.windows)
    for (const GaugePlacement& placement : window.gauges) {
      // Held modules carry the stem as their name, so names_module matches them the same way it
      // matches ours.
      if (names_module(placement.module, ours) ||
          std::any_of(out.loaded.begin(), out.loaded.end(),
                      [&](const LoadedModule& held) {
                        return names_module(placement.module, held.name);
                      }))
        continue;
      const std::string file = module_file_name(placement.module);
      // Duplicates are dropped ignoring case, keeping the first spelling and its order.
      if (std::none_of(named.begin(), named.end(), [&](const std::string& n) {
            return equal_ignoring_case(n, file);
          }))
        named.push_back(file);
    }
  // Returning here still leaves the notes cleared.
  if (named.empty()) return;
  // The same notes in every build for a module that is not there, so that
  // a panel naming one prints the same transcript everywhere.
  const std::vector<std::string> folders =
      module_search_folders(panel, gauge_folders);
  std::string unrunnable;
  for (const std::string& file : named) {
    // module_file_name always ends the name with ".gau", so dropping four characters gives the
    // stem.
    const std::string stem = file.substr(0, file.size() - 4);
    const std::string path = find_module_file(file, folders);
    std::string why;
    LoadedModule module;
    if (path.empty()) {
      why = "no file " + file +
            " in the panel's folder, a --gauges folder or beside the host";
    } else if (!loads_other_modules()) {
      // Found but unrunnable modules are gathered into a single note after the loop.
      unrunnable += (unrunnable.empty() ? "" : ", ") + file;
      continue;
    } else if (!(copies ? load_module_copy(path, module, why)
                        : load_module(path, module, why))) {
      if (why.find("exports no") != std::string::npos)
        why = "it is not a gauge module (" + why + ")";
    } else {
      // Replaces the stem the loader took from the file with the panel's spelling, so later calls
      // skip this module.
      module.name = stem;
      out.loaded.push_back(module);
      continue;
    }
    out.notes.push_back("module " + stem + " cannot be used: " + why +
                        "; its gauges stay placeholders");
  }
  if (!unrunnable.empty())
    out.notes.push_back(
        "this build has its module linked in and runs no other module: the "
        "gauges of " +
        unrunnable + " stay placeholders");
}

OtherModules::~OtherModules() { unload_other_modules(*this); }

void unload_other_modules(OtherModules& modules) {
  // unload_module also removes any copy folder.
  for (LoadedModule& module : modules.loaded) unload_module(module);
  modules.loaded.clear();
}
