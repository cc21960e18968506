// The Windows functions a gauge module built like ours imports, provided by
// the linux32 host for a module it maps itself: KERNEL32, msvcrt, USER32,
// WINMM's multimedia file services and DirectSound. Nothing else is
// provided; a module asking for more is refused before any of its code runs.
#pragma once

#include <compare>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "host/loader/mapped_modules.h"

// Windows code keeps the stack only 4-byte aligned, and this build's code
// assumes 16: every function the module calls realigns it on entry. The
// system libraries are stdcall, the C runtime cdecl.
#define WIN32_API __attribute__((stdcall, force_align_arg_pointer))
#define WIN32_CRT __attribute__((cdecl, force_align_arg_pointer))

// The host's own LIBRARY!NAME, the library matched without regard to case
// and with or without ".dll"; null when it is not provided.
void* win32_function(const std::string& library, const std::string& name);
// Every function provided, as "LIBRARY!NAME".
std::vector<std::string> win32_function_names();

// The resource of the given type and name in a mapped module: identifiers
// (id >= 0) or texts, compared as FindResourceA compares them. Null when
// there is none.
const PeResource* win32_find_resource(const MappedModule& module,
                                      int64_t type_id,
                                      const std::string& type_name, int64_t id,
                                      const std::string& name);

// What GetModuleFileNameA(NULL, ...) answers: the host program's path.
void win32_set_program_path(const std::string& path);
// Whether the simulator's main window ("FS98MAIN") exists for FindWindowA.
void win32_set_main_window(bool exists);

// The calling thread's last error, as GetLastError reads it.
void win32_set_last_error(uint32_t error);

// Set by the loader once the thread information block is in place at fs:
// until then TlsGetValue answers 0 and the last error is not mirrored there.
extern bool win32_thread_block_ready;
// The Windows page protection (PAGE_*) the loader gave a mapped range, as
// VirtualQuery reports it until VirtualProtect changes it.
void win32_record_protection(uint32_t address, uint32_t bytes,
                             uint32_t page_protection);
// Forgets what was recorded for a range (a module unmapped).
void win32_forget_protections(uint32_t address, uint32_t bytes);

// The module's calls as a watcher (the validator) sees them, and the calls
// it makes fail. Each provided function that can fail notes how a call
// ended, by "LIBRARY!NAME" (a COM method as "dsound!IDirectSound::Release")
// and, where its calls differ in what they are for, a tag: mmioDescend the
// chunk it looks for ("RIFF" for the form, else the chunk's four letters),
// mmioRead the chunk it reads in, FindResourceA "WAVE" for a recording,
// GetModuleFileNameA "program" for the program's own path, a DirectSound
// Release "freed" when it frees the object.
struct Win32Call {
  std::string function;
  std::string tag;  // for a failure, empty: any call of the function
  auto operator<=>(const Win32Call&) const = default;
};
struct Win32CallCount {
  int32_t succeeded = 0;
  int32_t failed = 0;
};
// Calls of `failing` fail as Windows fails them, each noted as failed,
// until the calls are reset. With `after`, only a call noted straight after
// a call of `after` that succeeded.
struct Win32Failure {
  Win32Call failing;
  Win32Call after = {};
};
void win32_fail_calls(const Win32Failure& failure);
// Every call noted since the last reset, by function and tag.
const std::map<Win32Call, Win32CallCount>& win32_call_counts();
// Forgets the calls noted and the failure.
void win32_reset_calls();

#pragma pack(push, 2)
// WAVEFORMATEX, as a buffer's description points at it.
struct Win32WaveFormat {
  uint16_t format_tag;
  uint16_t channels;
  uint32_t samples_per_second;
  uint32_t average_bytes_per_second;
  uint16_t block_align;
  uint16_t bits_per_sample;
  uint16_t extra_bytes;
};
#pragma pack(pop)
static_assert(sizeof(Win32WaveFormat) == 18);
// Called on every successful Play with the format the buffer was created
// with and the bytes it holds.
using Win32PlayObserver = void (*)(void* context, const Win32WaveFormat& format,
                                   const uint8_t* samples, uint32_t bytes);
void win32_sound_observe_plays(Win32PlayObserver observer, void* context);

// Shared by the provided functions' own files.
uint32_t win32_last_error();
const std::string& win32_program_path();
bool win32_main_window_exists();
// A resource handle as FindResourceA gave it; null when it is none.
const PeResource* win32_resource_from_handle(const void* handle);
// 0 for a page in no recorded range.
uint32_t win32_page_protection(uint32_t page);
// Whether this call of `function` is made to fail (win32_fail_calls); noted
// as failed when it is.
bool win32_call_fails(const char* function, const std::string& tag = {});
void win32_note_call(const char* function, bool succeeded,
                     const std::string& tag = {});
