// The 32-bit Linux host provides the module's DirectSound, multimedia file
// and resource functions itself, so every step of its sound can be made to
// fail and every device, buffer and memory file is counted there. As under
// Windows, a failure silences the module until it is loaded afresh. Which
// call each step is, and what the calls' counts say of the sound, is this
// file's table: the Windows functions know only their calls.
#include "host/loader/win32/win32.h"
#include "host/validate/sound_calls_linux32.h"
#include "host/validate/sound_watch.h"

namespace {

// The call a step of the module's sound makes, and the call it follows
// where the function is called for other things too.
struct StepCall {
  SoundStep step;
  const char* function;
  const char* tag;
  const char* after_function;
  const char* after_tag;
};

constexpr StepCall kStepCalls[] = {
    {.step = SoundStep::kProgramPath,
     .function = "KERNEL32!GetModuleFileNameA",
     .tag = "program",
     .after_function = "",
     .after_tag = ""},
    {.step = SoundStep::kCreateDevice,
     .function = "dsound!DirectSoundCreate",
     .tag = "",
     .after_function = "",
     .after_tag = ""},
    {.step = SoundStep::kCooperativeLevel,
     .function = "dsound!IDirectSound::SetCooperativeLevel",
     .tag = "",
     .after_function = "",
     .after_tag = ""},
    {.step = SoundStep::kLockResource,
     .function = "KERNEL32!FindResourceA",
     .tag = "WAVE",
     .after_function = "",
     .after_tag = ""},
    {.step = SoundStep::kOpenMemoryFile,
     .function = "WINMM!mmioOpenA",
     .tag = "",
     .after_function = "",
     .after_tag = ""},
    {.step = SoundStep::kDescendRiff,
     .function = "WINMM!mmioDescend",
     .tag = "RIFF",
     .after_function = "",
     .after_tag = ""},
    {.step = SoundStep::kDescendFormat,
     .function = "WINMM!mmioDescend",
     .tag = "fmt ",
     .after_function = "",
     .after_tag = ""},
    {.step = SoundStep::kReadFormat,
     .function = "WINMM!mmioRead",
     .tag = "fmt ",
     .after_function = "",
     .after_tag = ""},
    {.step = SoundStep::kAscendFormat,
     .function = "WINMM!mmioAscend",
     .tag = "",
     .after_function = "",
     .after_tag = ""},
    {.step = SoundStep::kDescendData,
     .function = "WINMM!mmioDescend",
     .tag = "data",
     .after_function = "",
     .after_tag = ""},
    // The samples' block: the allocation straight after the data chunk is
    // found.
    {.step = SoundStep::kAllocate,
     .function = "msvcrt!malloc",
     .tag = "",
     .after_function = "WINMM!mmioDescend",
     .after_tag = "data"},
    {.step = SoundStep::kReadData,
     .function = "WINMM!mmioRead",
     .tag = "data",
     .after_function = "",
     .after_tag = ""},
    {.step = SoundStep::kCreateBuffer,
     .function = "dsound!IDirectSound::CreateSoundBuffer",
     .tag = "",
     .after_function = "",
     .after_tag = ""},
    {.step = SoundStep::kLockBuffer,
     .function = "dsound!IDirectSoundBuffer::Lock",
     .tag = "",
     .after_function = "",
     .after_tag = ""},
    {.step = SoundStep::kUnlockBuffer,
     .function = "dsound!IDirectSoundBuffer::Unlock",
     .tag = "",
     .after_function = "",
     .after_tag = ""},
    {.step = SoundStep::kRewindBuffer,
     .function = "dsound!IDirectSoundBuffer::SetCurrentPosition",
     .tag = "",
     .after_function = "",
     .after_tag = ""},
    {.step = SoundStep::kPlay,
     .function = "dsound!IDirectSoundBuffer::Play",
     .tag = "",
     .after_function = "",
     .after_tag = ""},
};
static_assert(std::size(kStepCalls) ==
              size_t(SoundStep::kPlay) - size_t(SoundStep::kProgramPath) + 1);

const StepCall* step_call(SoundStep step) {
  for (const StepCall& call : kStepCalls)
    if (call.step == step) return &call;
  return nullptr;
}

int32_t succeeded(const char* function, const char* tag = "") {
  const auto& counts = win32_call_counts();
  const auto found = counts.find({.function = function, .tag = tag});
  return found == counts.end() ? 0 : found->second.succeeded;
}

// Failures before the last reset still silence the module.
bool failed_before_reset = false;

struct Watcher {
  SoundPlayObserver observer = nullptr;
  void* context = nullptr;
};

Watcher watcher;

void heard(void*, const Win32WaveFormat& format, const uint8_t* samples,
           uint32_t bytes) {
  if (watcher.observer == nullptr) return;
  const SoundPlay play{
      .format = {.format_tag = format.format_tag,
                 .channels = format.channels,
                 .samples_per_second = format.samples_per_second,
                 .bytes_per_second = format.average_bytes_per_second,
                 .block_align = format.block_align,
                 .bits_per_sample = format.bits_per_sample},
      .samples = {samples, bytes}};
  watcher.observer(watcher.context, play);
}

}  // namespace

void sound_calls_reset() { win32_reset_calls(); }

void sound_calls_fail_at(SoundStep step) {
  const StepCall* call = step_call(step);
  if (call == nullptr) {
    win32_fail_calls({});
    return;
  }
  win32_fail_calls(
      {.failing = {.function = call->function, .tag = call->tag},
       .after = {.function = call->after_function, .tag = call->after_tag}});
}

bool sound_calls_can_fail(SoundStep step) { return step_call(step) != nullptr; }

// Resources, memory files' samples and their blocks are the module's own
// memory here, not counted.
const SoundCounts& sound_calls_counts() {
  static SoundCounts counts;
  counts = {
      .devices_created = succeeded("dsound!DirectSoundCreate"),
      .devices_released = succeeded("dsound!IDirectSound::Release", "freed"),
      .buffers_created = succeeded("dsound!IDirectSound::CreateSoundBuffer") +
                         succeeded("dsound!IDirectSound::DuplicateSoundBuffer"),
      .buffers_released =
          succeeded("dsound!IDirectSoundBuffer::Release", "freed"),
      .resources_locked = 0,
      .resources_released = 0,
      .files_opened = succeeded("WINMM!mmioOpenA"),
      .files_closed = succeeded("WINMM!mmioClose"),
      .blocks_allocated = 0,
      .blocks_freed = 0,
      .plays = succeeded("dsound!IDirectSoundBuffer::Play"),
  };
  return counts;
}

// Without its program's path the module only looks for the default window,
// which is the same one: its sound goes on, so that is no failure of it.
bool sound_calls_failed() {
  for (const auto& [call, count] : win32_call_counts())
    if (count.failed > 0 && !(call.function == "KERNEL32!GetModuleFileNameA" &&
                              call.tag == "program"))
      return true;
  return false;
}

void sound_watch_attach(const LoadedModule&) {
  sound_calls_reset();
  failed_before_reset = false;
}

void sound_watch_reset() {
  failed_before_reset = failed_before_reset || sound_calls_failed();
  sound_calls_reset();
}

void sound_watch_fail_at(SoundStep step) { sound_calls_fail_at(step); }

bool sound_watch_can_fail(SoundStep step) { return sound_calls_can_fail(step); }

const SoundCounts& sound_watch_counts() { return sound_calls_counts(); }

bool sound_watch_silenced() {
  return failed_before_reset || sound_calls_failed();
}

void sound_watch_observe_plays(SoundPlayObserver observer, void* context) {
  watcher = {.observer = observer, .context = context};
  win32_sound_observe_plays(observer != nullptr ? heard : nullptr, nullptr);
}

bool sound_watch_needs_reload() { return sound_watch_silenced(); }
