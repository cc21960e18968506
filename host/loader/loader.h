// Finding the module's two exported records. The Windows build loads the
// .gau file, the linux32 build maps it; the native build has the module
// linked in, or loads it built as a shared library (--module FILE).
#pragma once

#include <string>
#include <string_view>

#include "elements/records.h"

struct LoadedModule {
  ImportTableRecord* imports = nullptr;
  LinkageRecord* linkage = nullptr;
  // Handed to every gauge with its install notice.
  void* handle = nullptr;
  // The name panel files use for it, the file name without extension.
  std::string name;
  // The file it was loaded from, watched for a newer build; empty for the
  // module linked in.
  std::string file = {};
  // The folder of the copy it was loaded from (load_module_copy), removed
  // when it is unloaded; empty when it was loaded from `file` itself.
  std::string copy_folder = {};
};

// Whether a panel file's module name ("Folder\\corvelain_instr.GAU") names
// the loaded module ("Corvelain_Instr").
bool names_module(std::string_view written, std::string_view module);

// An empty path takes the module beside the host program. False with a
// message in `error` when it cannot be loaded or lacks a record.
bool load_module(const std::string& path, LoadedModule& module,
                 std::string& error);
void unload_module(LoadedModule& module);

// As load_module, but leaving the file free to be written over and loaded
// again while the module runs. The Windows build keeps a loaded library's
// file locked, and the native build's dlopen hands back the library already
// loaded for a file of the same name, so both load a copy made in a folder of
// the host's own among the temporary files; the linux32 build reads the file
// and maps the bytes, so it takes the file itself. `module.file` is `path`
// (the default module's path when empty) either way.
bool load_module_copy(const std::string& path, LoadedModule& module,
                      std::string& error);
// The folder the copies go into, one for each running host.
std::string module_copies_folder();

// Whether this build can load modules other than ours (the native build has
// ours linked in and loads none).
bool loads_other_modules();
// The folder holding the host program, empty when unknown.
std::string host_program_folder();

// The module's file name, for messages and --help.
const char* default_module_file();
// The file an empty --module stands for; empty where the module is linked in.
std::string default_module_path();
// Whether load_module_copy loads a copy in this build.
bool loads_module_copies();
// Removes the copy a module was loaded from; every build's unload_module
// ends with it.
void remove_module_copy(const std::string& copy_folder);
