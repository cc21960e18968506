// The native build's module is linked in; --module FILE loads the module
// built as a shared library (or another module built so) with dlopen.
#include <dlfcn.h>
#include <signal.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "host/files/read_file.h"
#include "host/loader/loader.h"
#include "host/loader/module_call.h"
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

// The parts of a 64-bit ELF file that say where its segments lie.
constexpr size_t kElfHeaderBytes = 64;
constexpr size_t kProgramHeaderBytes = 56;
constexpr uint32_t kLoadSegment = 1;

template <typename Word>
Word word_at(const std::vector<uint8_t>& bytes, size_t at) {
  Word value{};
  std::memcpy(&value, bytes.data() + at, sizeof value);
  return value;
}

// The system's loader maps a library's segments from its file without
// looking at the file's size, and a file cut short (a linker still
// writing it) faults in the loader: its headers are read here first.
bool check_library_file(const std::vector<uint8_t>& bytes, std::string& why) {
  if (bytes.size() < kElfHeaderBytes || bytes[0] != 0x7F || bytes[1] != 'E' ||
      bytes[2] != 'L' || bytes[3] != 'F') {
    why = "it is not a shared library (no ELF header)";
    return false;
  }
  if (bytes[4] != 2) {
    why = "it is not a 64-bit library, as this build's host is";
    return false;
  }
  const uint64_t table = word_at<uint64_t>(bytes, 32);
  const uint16_t entry_bytes = word_at<uint16_t>(bytes, 54);
  const uint16_t entries = word_at<uint16_t>(bytes, 56);
  if (entry_bytes < kProgramHeaderBytes || table > bytes.size() ||
      uint64_t(entries) * entry_bytes > bytes.size() - table) {
    why = "it is cut short: its program headers end past its " +
          std::to_string(bytes.size()) + " bytes";
    return false;
  }
  for (uint16_t i = 0; i < entries; ++i) {
    const size_t at = size_t(table) + size_t(i) * entry_bytes;
    if (word_at<uint32_t>(bytes, at) != kLoadSegment) continue;
    const uint64_t offset = word_at<uint64_t>(bytes, at + 8);
    const uint64_t file_bytes = word_at<uint64_t>(bytes, at + 32);
    if (offset > bytes.size() || file_bytes > bytes.size() - offset) {
      why = "it is cut short: its segment " + std::to_string(i) +
            " ends at byte " + std::to_string(offset + file_bytes) +
            ", past its " + std::to_string(bytes.size()) + " bytes";
      return false;
    }
  }
  return true;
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
  std::vector<uint8_t> bytes;
  if (!read_input_file(path, kModuleFile, bytes, error)) {
    error = "cannot load module " + error;
    return false;
  }
  std::string why;
  if (!check_library_file(bytes, why)) {
    error = "cannot load module " + path + ": " + why;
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
