// The native build's module is linked in; --module FILE loads the module
// built as a shared library (or another module built so) with dlopen.
#include <dlfcn.h>
#include <signal.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>

#include "host/core/loader.h"
#include "host/core/module_call.h"
#include "host/files/read_file.h"
#include "module/linkage.h"

namespace {

constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};
struct sigaction earlier_actions[std::size(kFaultSignals)];

// A fault while a stop point is armed (a loaded module's call the host
// guards) goes back to it; any other goes to whoever caught faults before
// (the sanitizers), as the same instruction faults again.
void stop_faulting_call(int signal_number, siginfo_t* info, void*) {
  if (StopPoint* point = current_stop_point) {
    char why[160];
    std::snprintf(why, sizeof why, "faulted (%s at address %p) in %s",
                  strsignal(signal_number), info->si_addr,
                  current_module_call.what ? current_module_call.what
                                           : "a call of the host");
    stop_module_call(*point, why);
  }
  for (size_t i = 0; i < std::size(kFaultSignals); ++i)
    if (kFaultSignals[i] == signal_number)
      sigaction(signal_number, &earlier_actions[i], nullptr);
}

void catch_faults() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  struct sigaction action {};
  action.sa_sigaction = stop_faulting_call;
  // Not blocked while handled: the jump back leaves the handler.
  action.sa_flags = SA_SIGINFO | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  for (size_t i = 0; i < std::size(kFaultSignals); ++i)
    sigaction(kFaultSignals[i], &action, &earlier_actions[i]);
}

}  // namespace

bool load_module(const std::string& path, LoadedModule& module,
                 std::string& error) {
  if (path.empty()) {
    module.imports = &ImportTable;
    module.linkage = &Linkage;
    module.handle = &Linkage;
    module.name = "Corvelain_Instr";
    return true;
  }
  if (!check_input_file(path, kModuleFile, error)) {
    error = "cannot load module " + error;
    return false;
  }
  // Bound at once, so that what the library lacks refuses it here.
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* why = dlerror();
    error = "cannot load module " + path + ": " +
            (why != nullptr ? why : "dlopen failed");
    return false;
  }
  auto* imports =
      static_cast<ImportTableRecord*>(dlsym(library, "ImportTable"));
  auto* linkage = static_cast<LinkageRecord*>(dlsym(library, "Linkage"));
  if (imports == nullptr || linkage == nullptr) {
    dlclose(library);
    error = "module " + path + " exports no " +
            (imports == nullptr ? "ImportTable" : "Linkage") + " record";
    return false;
  }
  catch_faults();
  module.imports = imports;
  module.linkage = linkage;
  module.handle = library;
  module.name = std::filesystem::path(path).stem().string();
  return true;
}

void unload_module(LoadedModule& module) {
  if (module.handle != nullptr && module.handle != &Linkage)
    dlclose(module.handle);
  const std::string copy = module.copy_folder;
  module = {};
  remove_module_copy(copy);
}

const char* default_module_file() { return "(linked in)"; }

std::string default_module_path() { return {}; }

// dlopen hands back the library already loaded for a file of the same name
// rather than reading a newer one.
bool loads_module_copies() { return true; }

bool loads_other_modules() { return false; }

std::string host_program_folder() { return {}; }
