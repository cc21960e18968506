// The 32-bit Linux host maps the PE32 module itself: the image laid out at
// its base (or relocated), its imports bound to the host's own Windows
// functions, a thread block behind `fs`, its TLS callbacks and entry point
// run for process attach, and the two records found in its exports.
#include <signal.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "host/files/read_file.h"
#include "host/loader/loader.h"
#include "host/loader/mapped_modules.h"
#include "host/loader/module_call.h"
#include "host/loader/thread_block.h"
#include "host/loader/win32/win32.h"
#include "host/pe/pe_format.h"
#include "host/pe/pe_image.h"

namespace {

using EntryPoint = int32_t(GAUGE_CALL*)(void* module, uint32_t reason,
                                        void* reserved);
using TlsCallback = void(GAUGE_CALL*)(void* module, uint32_t reason,
                                      void* reserved);

// The thread's array of TLS blocks, one index a loaded module, as the
// thread block's word at 0x2C points to it.
constexpr int kTlsIndices = 64;
void* tls_blocks[kTlsIndices] = {};

// Module addresses are 32-bit, so a host pointer is cut to its low 32 bits here and widened back
// in at_address; the two undo each other only for addresses below 4 GiB.
uint32_t address_of(const void* p) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
}

uint8_t* at_address(uint32_t address) {
  return reinterpret_cast<uint8_t*>(uintptr_t{address});
}

// A text that lies wholly in a mapped image, or null.
const char* text_in_image(const char* text) {
  // Returns the text only when a NUL comes within 256 bytes of its start and before the end of the
  // image holding it, so a stray pointer from a faulted module is never read past its mapping.
  const MappedModule* image = mapped_module_containing(address_of(text));
  if (image == nullptr) return nullptr;
  const uint32_t end = image->base + image->size;
  for (uint32_t at = address_of(text); at < end && at - address_of(text) < 256;
       ++at)
    if (*reinterpret_cast<const char*>(at) == '\0') return text;
  return nullptr;
}

// A fault inside our module ends the host with a message naming the module
// and what was being called; it is never retried, so it cannot hang. A
// fault inside another module's gauge stops that gauge alone (the signal
// mask is restored by the jump back, so the handler stays armed).
// The module whose code was running: the one holding the faulting
// instruction, else the one last loaded.
const MappedModule* running_module(void* context) {
  // Reads EIP from the saved register set, which exists only on 32-bit x86; a fault in host code
  // or a library leaves no owner, and the module mapped last is blamed instead.
  const auto* state = static_cast<const ucontext_t*>(context);
  const MappedModule* owner =
      state != nullptr ? mapped_module_containing(static_cast<uint32_t>(
                             state->uc_mcontext.gregs[REG_EIP]))
                       : nullptr;
  if (owner == nullptr) owner = last_mapped_module();
  return owner;
}

// Runs on the alternate stack set up in catch_faults. Whatever stop_module_call does, the
// fall-through below reports the fault against the owning module and ends the host.
void report_fault(int signal_number, siginfo_t* info, void* context) {
  char message[512];
  const uint32_t address = address_of(info->si_addr);
  // Another module's gauge is stopped alone; the host carries on.
  if (StopPoint* point = current_stop_point) {
    std::snprintf(message, sizeof message,
                  "faulted (%s at address 0x%08x) in %s",
                  strsignal(signal_number), address,
                  current_module_call.what ? current_module_call.what
                                           : "a call of the host");
    stop_module_call(*point, message);
  }
  const MappedModule* owner = running_module(context);
  const char* gauge = nullptr;
  // The gauge's name is taken from the word 4 bytes into its record, and only when the record lies
  // in a mapped image and the text passes text_in_image.
  if (current_module_call.gauge != nullptr &&
      mapped_module_containing(address_of(current_module_call.gauge)) !=
          nullptr)
    gauge = text_in_image(*reinterpret_cast<const char* const*>(
        reinterpret_cast<const uint8_t*>(current_module_call.gauge) + 4));
  const int length = std::snprintf(
      message, sizeof message,
      "corvelain_host: module %s faulted (%s at address 0x%08x) in %s%s%s\n",
      owner ? owner->name.c_str() : "?", strsignal(signal_number), address,
      current_module_call.what ? current_module_call.what
                               : "a call of the host",
      gauge ? " of gauge " : "", gauge ? gauge : "");
  // snprintf returns the length it would have written, so a message cut to fit is written as the
  // 511 bytes the buffer holds, not past them.
  if (length > 0)
    (void)!write(STDERR_FILENO, message,
                 std::min<size_t>(size_t(length), sizeof message - 1));
  // _exit skips atexit handlers and static destructors, which could touch state the faulting
  // module left broken.
  _exit(3);
}

// The module's start-up and tear-down run under a watchdog, so that one
// that never returns ends the host rather than hanging it.
constexpr unsigned kWatchdogSeconds = 20;

// Fires on SIGALRM from a Watchdog still armed 20 seconds after it was made.
void report_hang(int, siginfo_t*, void* context) {
  char message[512];
  const MappedModule* owner = running_module(context);
  const int length = std::snprintf(
      message, sizeof message,
      "corvelain_host: module %s did not return from %s within %u s\n",
      owner ? owner->name.c_str() : "?",
      current_module_call.what ? current_module_call.what : "a call",
      kWatchdogSeconds);
  if (length > 0)
    (void)!write(STDERR_FILENO, message,
                 std::min<size_t>(size_t(length), sizeof message - 1));
  _exit(3);
}

// Arms a 20-second alarm for the call made during its scope, then cancels it and puts back
// whatever SIGALRM handler was there before. Only one alarm exists per process, so two Watchdogs
// alive at once share it.
class Watchdog {
 public:
  Watchdog() {
    struct sigaction action {};
    action.sa_sigaction = report_hang;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    sigaction(SIGALRM, &action, &saved_);
    alarm(kWatchdogSeconds);
  }
  ~Watchdog() {
    alarm(0);
    sigaction(SIGALRM, &saved_, nullptr);
  }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

 private:
  struct sigaction saved_ {};
};

// Installs the fault handler once for the process; later loads find it in place.
void catch_faults() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  // Its own stack, for a module that runs its stack out.
  static std::vector<uint8_t> fault_stack(64 * 1024);
  stack_t alternate{};
  alternate.ss_sp = fault_stack.data();
  alternate.ss_size = fault_stack.size();
  // SA_ONSTACK below makes the handler run on this stack, since the module's own stack may be
  // exhausted when it faults.
  sigaltstack(&alternate, nullptr);
  struct sigaction action {};
  action.sa_sigaction = report_fault;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (const int signal_number : {SIGSEGV, SIGBUS, SIGILL, SIGFPE})
    sigaction(signal_number, &action, nullptr);
}

// An empty path when /proc/self/exe cannot be read, so the default module is then looked for by
// bare file name in the working directory.
std::filesystem::path program_directory() {
  std::error_code failed;
  const auto program = std::filesystem::read_symlink("/proc/self/exe", failed);
  return failed ? std::filesystem::path() : program.parent_path();
}

// Binds by name through the host's Windows functions; an import by ordinal alone finds nothing,
// and 0 makes bind_imports refuse it.
uint32_t resolve_import(const PeImport& import) {
  if (!import.name.empty() || import.ordinal == 0) {
    void* function = win32_function(import.library, import.name);
    if (function != nullptr) return address_of(function);
  }
  return 0;
}

int to_protection(const PageRange& range) {
  return (range.read ? PROT_READ : 0) | (range.write ? PROT_WRITE : 0) |
         (range.execute ? PROT_EXEC : 0);
}

// Gives the Windows page-protection value for a range, so that, for example, writable code records
// 0x40 and read-only data 0x02.
uint32_t to_page_protection(const PageRange& range) {
  if (range.execute) return range.write ? 0x40 : range.read ? 0x20 : 0x10;
  if (range.write) return 0x04;
  return range.read ? 0x02 : 0x01;
}

// Reads the six 32-bit words of the PE TLS directory: raw data start, end, the index slot, the
// callback list and the zero-fill size. The addresses are checked against the mapped base, so they
// must already be relocated by lay_out_image.
bool set_up_tls(MappedModule& image, const PeFile& pe, std::string& error) {
  if (pe.tls_directory == 0) return true;
  const uint32_t base = image.base;
  const uint32_t at = pe.tls_directory - pe.image_base;
  // uint64_t keeps a directory near the 4 GiB top from wrapping round and passing the check.
  if (uint64_t(at) + 24 > pe.image_size) {
    error = "its TLS directory lies outside the image";
    return false;
  }
  uint32_t words[6];
  std::memcpy(words, at_address(base + at), sizeof words);
  const auto inside = [&](uint32_t address, uint32_t bytes) {
    return address >= base && uint64_t(address - base) + bytes <= pe.image_size;
  };
  const uint32_t start = words[0], end = words[1], index = words[2],
                 callbacks = words[3], zero_fill = words[4];
  // Zero-fill is capped at 64 MiB so a corrupt header cannot ask for an unbounded block.
  if (start > end || (start != end && !inside(start, end - start)) ||
      (index != 0 && !inside(index, 4)) || zero_fill > (64u << 20)) {
    error = "its TLS directory names data outside the image";
    return false;
  }
  // The thread's block is the raw data followed by the zero fill, so 16 bytes of data and 8 of
  // fill make 24 bytes; a block is never smaller than 4 bytes.
  image.tls_data.assign(at_address(start), at_address(end));
  image.tls_data.resize(image.tls_data.size() + zero_fill, 0);
  image.tls_data.resize(std::max<size_t>(image.tls_data.size(), 4), 0);
  // Takes the lowest free slot; the loop stops as soon as one is set.
  for (int i = 0; i < kTlsIndices && image.tls_index < 0; ++i)
    if (tls_blocks[i] == nullptr) image.tls_index = i;
  if (image.tls_index < 0) {
    error = "no TLS index is free for it";
    return false;
  }
  // tls_blocks holds a pointer into tls_data, so that vector must not be resized while the module
  // is loaded.
  tls_blocks[image.tls_index] = image.tls_data.data();
  if (index != 0) {
    const uint32_t value = static_cast<uint32_t>(image.tls_index);
    std::memcpy(reinterpret_cast<void*>(index), &value, 4);
  }
  // The whole array is handed over on each load, so each module's block is reached through it.
  set_thread_local_storage(tls_blocks);
  // The callback list is a zero-ended array of addresses; a zero list address means there are
  // none.
  for (uint32_t slot = callbacks; slot != 0; slot += 4) {
    if (!inside(slot, 4)) {
      error = "its TLS callback list runs outside the image";
      return false;
    }
    uint32_t callback;
    std::memcpy(&callback, reinterpret_cast<const void*>(slot), 4);
    if (callback == 0) break;
    if (!inside(callback, 1) || image.tls_callbacks.size() > 64) {
      error = "a TLS callback lies outside the image";
      return false;
    }
    image.tls_callbacks.push_back(callback);
  }
  return true;
}

// Each callback runs under its own note and watchdog, so a hang names the callback and a fault is
// reported as one.
void call_tls_callbacks(const MappedModule& image, uint32_t reason,
                        const char* what) {
  for (const uint32_t callback : image.tls_callbacks) {
    ModuleCallNote note(what);
    Watchdog watchdog;
    reinterpret_cast<TlsCallback>(callback)(at_address(image.base), reason,
                                            nullptr);
  }
}

// Frees the TLS slot for later loads and drops the image from the registry before unmapping it, so
// a fault lookup never finds freed memory.
void release(const MappedModule& image) {
  if (image.tls_index >= 0) tls_blocks[image.tls_index] = nullptr;
  void* const base = at_address(image.base);
  const uint32_t bytes = image.size;
  remove_mapped_module(image.base);
  munmap(base, bytes);
}

}  // namespace

bool load_module(const std::string& path, LoadedModule& module,
                 std::string& error) {
  const std::filesystem::path file =
      path.empty() ? program_directory() / default_module_file()
                   : std::filesystem::path(path);
  const std::string refused = "cannot load module " + file.string() + ": ";
  std::vector<uint8_t> bytes;
  if (!read_input_file(file.string(), kModuleFile, bytes, error)) {
    error = "cannot load module " + error;
    return false;
  }
  std::variant<PeFile, ReadError> read =
      read_pe_file(bytes, PeReading::kMapping);
  if (const auto* failure = std::get_if<ReadError>(&read)) {
    error = refused + failure->message();
    return false;
  }
  const PeFile& pe = std::get<PeFile>(read);
  // Only a DLL image is accepted, since its entry point is then called with process attach.
  if ((pe.characteristics & pe::kFileDll) == 0) {
    error = refused + "it is a program, not a library";
    return false;
  }
  std::vector<uint32_t> import_addresses;
  if (!bind_imports(pe, resolve_import, import_addresses, error)) {
    error = refused + error;
    return false;
  }
  // Checked after binding imports but before any memory is mapped, so a refusal here leaves
  // nothing to release.
  if (pe.image_size == 0 || pe.headers_size > pe.image_size) {
    error = refused + "its image is empty";
    return false;
  }
  if (!ensure_thread_block(error)) {
    error = refused + error;
    return false;
  }
  catch_faults();

  // The image size is rounded up to whole pages: 0x12345 bytes with 4096-byte pages maps 0x13000.
  const uint32_t page = static_cast<uint32_t>(sysconf(_SC_PAGESIZE));
  const uint32_t mapped_bytes = (pe.image_size + page - 1) / page * page;
  // MAP_FIXED_NOREPLACE fails rather than overwrite a mapping at the preferred base; a kernel that
  // ignores the flag may place it elsewhere, which the check after catches.
  void* at = mmap(
      reinterpret_cast<void*>(uintptr_t(pe.image_base)), mapped_bytes,
      PROT_READ | PROT_WRITE,
      MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE | MAP_POPULATE, -1, 0);
  if (at != MAP_FAILED && address_of(at) != pe.image_base) {
    munmap(at, mapped_bytes);
    at = MAP_FAILED;
  }
  if (at == MAP_FAILED) {
    // Elsewhere, relocated, when the module allows it.
    if (pe.characteristics & pe::kFileRelocationsStripped) {
      error = refused + "its image base is taken and it cannot be relocated";
      return false;
    }
    at = mmap(nullptr, mapped_bytes, PROT_READ | PROT_WRITE,
              MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (at == MAP_FAILED) {
      error = refused + "no room for its image of " +
              std::to_string(pe.image_size) + " bytes";
      return false;
    }
  }
  // From here on a failure must call release, which unmaps the image and frees its TLS slot.
  const uint32_t base = address_of(at);
  MappedModule& image = add_mapped_module({.base = base,
                                           .size = mapped_bytes,
                                           .path = file.string(),
                                           .resources = {},
                                           .name = file.filename().string()});

  if (!lay_out_image(bytes, pe, base,
                     {static_cast<uint8_t*>(at), pe.image_size},
                     import_addresses, error) ||
      !set_up_tls(image, pe, error)) {
    error = refused + error;
    release(image);
    return false;
  }
  // Resource addresses move by the same distance as the image: with base 0x10000000 laid out at
  // 0x20000000, 0x10005000 becomes 0x20005000.
  image.resources = pe.resources;
  for (PeResource& resource : image.resources)
    resource.address = resource.address - pe.image_base + base;
  // Protections are applied only after layout and relocation have written the pages, and recorded
  // with the Windows layer too.
  for (const PageRange& range : image_protections(pe, page)) {
    mprotect(at_address(base + range.offset), range.bytes,
             to_protection(range));
    win32_record_protection(base + range.offset, range.bytes,
                            to_page_protection(range));
  }

  image.entry_point =
      pe.entry_point != 0 ? pe.entry_point - pe.image_base + base : 0;
  // TLS callbacks run before the entry point on attach; on detach unload_module calls them after
  // it.
  call_tls_callbacks(image, pe::kProcessAttach,
                     "a TLS callback for process attach");
  if (image.entry_point != 0) {
    ModuleCallNote note("its entry point for process attach");
    Watchdog watchdog;
    // A zero return refuses the attach, and the image is released without any detach call.
    if (reinterpret_cast<EntryPoint>(image.entry_point)(at, pe::kProcessAttach,
                                                        nullptr) == 0) {
      error = refused + "its entry point refused process attach";
      release(image);
      return false;
    }
  }

  module.imports = reinterpret_cast<ImportTableRecord*>(
      find_export(pe, "ImportTable", base));
  module.linkage =
      reinterpret_cast<LinkageRecord*>(find_export(pe, "Linkage", base));
  // Both records are needed; the image is unloaded through a bare LoadedModule holding only the
  // handle, and the caller's module is cleared.
  if (module.imports == nullptr || module.linkage == nullptr) {
    error = "module " + file.string() + " exports no " +
            (module.imports == nullptr ? "ImportTable" : "Linkage") + " record";
    LoadedModule partial;
    partial.handle = at;
    unload_module(partial);
    module = {};
    return false;
  }
  module.handle = at;
  // The stem drops the extension, so Corvelain_Instr.gau gives Corvelain_Instr, the name panel
  // files are matched against.
  module.name = file.stem().string();
  return true;
}

// Runs detach in the reverse order of attach and unmaps the image; a handle that names no mapped
// image is passed over, leaving only the reset and copy removal.
void unload_module(LoadedModule& module) {
  const MappedModule* image =
      module.handle != nullptr ? find_mapped_module(address_of(module.handle))
                               : nullptr;
  if (image != nullptr) {
    if (image->entry_point != 0) {
      ModuleCallNote note("its entry point for process detach");
      Watchdog watchdog;
      reinterpret_cast<EntryPoint>(image->entry_point)(
          module.handle, pe::kProcessDetach, nullptr);
    }
    call_tls_callbacks(*image, pe::kProcessDetach,
                       "a TLS callback for process detach");
    release(*image);
  }
  // Kept before the reset, which clears copy_folder.
  const std::string copy = module.copy_folder;
  module = {};
  remove_module_copy(copy);
}

const char* default_module_file() { return "Corvelain_Instr.gau"; }

// Beside the host program, or the bare file name when its folder is unknown.
std::string default_module_path() {
  return (program_directory() / default_module_file()).string();
}

// The file is read whole and its bytes mapped: it stays free to be written
// over, and each load maps afresh.
bool loads_module_copies() { return false; }

// This build maps any PE32 library handed to it, not only its own module.
bool loads_other_modules() { return true; }

// Empty when /proc/self/exe cannot be read.
std::string host_program_folder() { return program_directory().string(); }
