// DirectSound for a module's clicks: a device and secondary buffers held in
// memory, no audio output. A play hands the buffer's bytes to whoever
// observes plays. The objects are COM objects laid out by hand, a pointer
// to a table of stdcall functions first, as the module's calls expect.
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

#include "host/loader/win32/win32.h"

namespace {

// Results handed back through the tables: kOk is the only success, and every other value is a
// failure code with the high bit set that the module's calls test.
constexpr int32_t kOk = 0;
constexpr int32_t kGeneric = static_cast<int32_t>(0x80004005);
constexpr int32_t kInvalidParam = static_cast<int32_t>(0x80070057);
constexpr int32_t kNoInterface = static_cast<int32_t>(0x80004002);
constexpr int32_t kPointer = static_cast<int32_t>(0x80004003);
constexpr int32_t kNoDriver = static_cast<int32_t>(0x88780078);
constexpr int32_t kNoAggregation = static_cast<int32_t>(0x80040110);
constexpr int32_t kUnsupported = static_cast<int32_t>(0x80004001);
constexpr int32_t kOutOfMemory = static_cast<int32_t>(0x8007000E);
constexpr int32_t kBadFormat = static_cast<int32_t>(0x88780064);
constexpr int32_t kInvalidCall = static_cast<int32_t>(0x88780032);
constexpr int32_t kControlUnavailable = static_cast<int32_t>(0x8878001E);
constexpr int32_t kAlreadyInitialized = static_cast<int32_t>(0x88780082);

// Description flag bits. A primary-buffer request is refused by CreateSoundBuffer, and each
// control bit decides whether the matching volume, pan or frequency getter and setter work or
// answer kControlUnavailable.
constexpr uint32_t kPrimaryBuffer = 0x01;
constexpr uint32_t kControlFrequency = 0x20;
constexpr uint32_t kControlPan = 0x40;
constexpr uint32_t kControlVolume = 0x80;
// Play takes a nonzero priority only from a buffer whose flags carry kLocDefer.
constexpr uint32_t kLocDefer = 0x40000;
// Lock flags: the first replaces the caller's offset with the buffer's position, the second
// replaces the byte count with the buffer's whole size.
constexpr uint32_t kLockFromWriteCursor = 0x01;
constexpr uint32_t kLockEntireBuffer = 0x02;
// A looping play leaves both status bits set, and any other play leaves status at 0, which is what
// GetStatus then reports.
constexpr uint32_t kPlayLooping = 0x01;
constexpr uint32_t kStatusPlaying = 0x01;
constexpr uint32_t kStatusLooping = 0x04;
// Byte-count bounds for a new buffer, and the rate bounds checked on a format and on SetFrequency
// and reported by the device's GetCaps.
constexpr uint32_t kMinBufferBytes = 4;
constexpr uint32_t kMaxBufferBytes = 0x0FFFFFFF;
constexpr uint32_t kMinFrequency = 100;
constexpr uint32_t kMaxFrequency = 200000;
// Ranges SetVolume and SetPan accept; a new buffer starts at full volume and centre pan.
constexpr int32_t kMinVolume = -10000;
constexpr int32_t kMaxVolume = 0;
constexpr int32_t kPanLeft = -10000;
constexpr int32_t kPanRight = 10000;
// Initial speaker configuration each new device reports until SetSpeakerConfig changes it.
constexpr uint32_t kSpeakerStereo = 4;

// The 16 bytes a module passes by address as an interface id, so same_guid can compare raw memory.
struct Guid {
  uint32_t data1;
  uint16_t data2;
  uint16_t data3;
  uint8_t data4[8];
};
static_assert(sizeof(Guid) == 16);

// The device answers QueryInterface for kIUnknown and kIDirectSound, a buffer for kIUnknown and
// kIDirectSoundBuffer; any other id gets kNoInterface.
constexpr Guid kIUnknown = {
    .data1 = 0x00000000,
    .data2 = 0x0000,
    .data3 = 0x0000,
    .data4 = {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr Guid kIDirectSound = {
    .data1 = 0x279AFA83,
    .data2 = 0x4981,
    .data3 = 0x11CE,
    .data4 = {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
constexpr Guid kIDirectSoundBuffer = {
    .data1 = 0x279AFA85,
    .data2 = 0x4981,
    .data3 = 0x11CE,
    .data4 = {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};

// A null id never matches, so QueryInterface answers it with kNoInterface instead of reading
// through it.
bool same_guid(const void* a, const Guid& b) {
  return a != nullptr && std::memcmp(a, &b, sizeof b) == 0;
}

using WaveFormat = Win32WaveFormat;

// Read straight from module memory. A caller may pass the 20-byte form, so only fields inside the
// first 20 bytes are read; algorithm_3d is never touched.
struct BufferDescription {
  uint32_t size;
  uint32_t flags;
  uint32_t buffer_bytes;
  uint32_t reserved;
  uint32_t format;  // WaveFormat*, a 32-bit address
  Guid algorithm_3d;
};
// The asserts pin the layout the module writes: format at offset 16 is the last field a 20-byte
// description carries.
static_assert(sizeof(BufferDescription) == 36);
static_assert(offsetof(BufferDescription, format) == 16);

// GetCaps fills the first four words and zeroes the other twenty; the caller must preset size to
// 96.
struct DeviceCaps {
  uint32_t size;
  uint32_t flags;
  uint32_t min_secondary_sample_rate;
  uint32_t max_secondary_sample_rate;
  uint32_t rest[20];
};
static_assert(sizeof(DeviceCaps) == 96);

// Reported by a buffer's GetCaps with both rate fields left 0.
struct BufferCaps {
  uint32_t size;
  uint32_t flags;
  uint32_t buffer_bytes;
  uint32_t unlock_transfer_rate;
  uint32_t play_cpu_overhead;
};
static_assert(sizeof(BufferCaps) == 20);

constexpr uint32_t kDeviceCapsFlags = 0x0F0F;  // mono, stereo, 8 and 16 bit

struct DeviceVtable;
struct BufferVtable;

// vtable must stay the first word because the module calls through the word at the object's
// address. references starts at 1, the pointer DirectSoundCreate hands out.
struct Device {
  const DeviceVtable* vtable;
  uint32_t references = 1;
  uint32_t cooperative_level = 0;
  uint32_t speaker_config = kSpeakerStereo;
};

// A buffer's bytes, shared with its duplicates.
struct Samples {
  // users counts the buffers sharing these bytes, plus CreateSoundBuffer's own share while it
  // runs; drop_samples frees both data and the record when it reaches 0.
  uint8_t* data = nullptr;
  uint32_t size = 0;
  uint32_t users = 1;
};

// vtable stays first as in Device. position serves as both play and write cursor, status holds the
// bits Play leaves, and frequency starts at the format's rate.
struct Buffer {
  const BufferVtable* vtable;
  uint32_t references = 1;
  uint32_t flags = 0;
  WaveFormat format{};
  Samples* samples = nullptr;
  uint32_t position = 0;
  uint32_t status = 0;
  int32_t volume = kMaxVolume;
  int32_t pan = 0;
  uint32_t frequency = 0;
  // The regions of the last lock, which Unlock must be given back.
  uint8_t* locked_first = nullptr;
  uint32_t locked_first_bytes = 0;
  uint8_t* locked_second = nullptr;
  uint32_t locked_second_bytes = 0;
  // Set by a successful Lock and cleared by a matching Unlock; a new Lock overwrites the stored
  // regions whether or not this is set.
  bool locked = false;
};

// The module calls slots by position, so their order and count must not change; the asserts check
// 11 and 21 four-byte slots, which holds with 32-bit pointers.
struct DeviceVtable {
  int32_t(WIN32_API* query_interface)(Device*, const void*, void**);
  uint32_t(WIN32_API* add_ref)(Device*);
  uint32_t(WIN32_API* release)(Device*);
  int32_t(WIN32_API* create_sound_buffer)(Device*, const BufferDescription*,
                                          Buffer**, void*);
  int32_t(WIN32_API* get_caps)(Device*, DeviceCaps*);
  int32_t(WIN32_API* duplicate_sound_buffer)(Device*, Buffer*, Buffer**);
  int32_t(WIN32_API* set_cooperative_level)(Device*, void*, uint32_t);
  int32_t(WIN32_API* compact)(Device*);
  int32_t(WIN32_API* get_speaker_config)(Device*, uint32_t*);
  int32_t(WIN32_API* set_speaker_config)(Device*, uint32_t);
  int32_t(WIN32_API* initialize)(Device*, const void*);
};
static_assert(sizeof(DeviceVtable) == 11 * 4);

struct BufferVtable {
  int32_t(WIN32_API* query_interface)(Buffer*, const void*, void**);
  uint32_t(WIN32_API* add_ref)(Buffer*);
  uint32_t(WIN32_API* release)(Buffer*);
  int32_t(WIN32_API* get_caps)(Buffer*, BufferCaps*);
  int32_t(WIN32_API* get_current_position)(Buffer*, uint32_t*, uint32_t*);
  int32_t(WIN32_API* get_format)(Buffer*, WaveFormat*, uint32_t, uint32_t*);
  int32_t(WIN32_API* get_volume)(Buffer*, int32_t*);
  int32_t(WIN32_API* get_pan)(Buffer*, int32_t*);
  int32_t(WIN32_API* get_frequency)(Buffer*, uint32_t*);
  int32_t(WIN32_API* get_status)(Buffer*, uint32_t*);
  int32_t(WIN32_API* initialize)(Buffer*, Device*, const BufferDescription*);
  int32_t(WIN32_API* lock)(Buffer*, uint32_t, uint32_t, void**, uint32_t*,
                           void**, uint32_t*, uint32_t);
  int32_t(WIN32_API* play)(Buffer*, uint32_t, uint32_t, uint32_t);
  int32_t(WIN32_API* set_current_position)(Buffer*, uint32_t);
  int32_t(WIN32_API* set_format)(Buffer*, const WaveFormat*);
  int32_t(WIN32_API* set_volume)(Buffer*, int32_t);
  int32_t(WIN32_API* set_pan)(Buffer*, int32_t);
  int32_t(WIN32_API* set_frequency)(Buffer*, uint32_t);
  int32_t(WIN32_API* stop)(Buffer*);
  int32_t(WIN32_API* unlock)(Buffer*, void*, uint32_t, void*, uint32_t);
  int32_t(WIN32_API* restore)(Buffer*);
};
static_assert(sizeof(BufferVtable) == 21 * 4);

// Names given to the call log and to win32_call_fails, so a test can choose which of these calls
// fails and see how often each ran.
constexpr char kCreate[] = "dsound!DirectSoundCreate";
constexpr char kDeviceRelease[] = "dsound!IDirectSound::Release";
constexpr char kCreateBuffer[] = "dsound!IDirectSound::CreateSoundBuffer";
constexpr char kDuplicateBuffer[] = "dsound!IDirectSound::DuplicateSoundBuffer";
constexpr char kCooperativeLevel[] = "dsound!IDirectSound::SetCooperativeLevel";
constexpr char kBufferRelease[] = "dsound!IDirectSoundBuffer::Release";
constexpr char kLock[] = "dsound!IDirectSoundBuffer::Lock";
constexpr char kUnlock[] = "dsound!IDirectSoundBuffer::Unlock";
constexpr char kPlay[] = "dsound!IDirectSoundBuffer::Play";
constexpr char kSetPosition[] = "dsound!IDirectSoundBuffer::SetCurrentPosition";

// One observer for all buffers and devices, set by win32_sound_observe_plays and called from each
// Play.
struct PlayWatch {
  Win32PlayObserver observer = nullptr;
  void* observer_context = nullptr;
};

// Starts empty, so plays hand nothing over until an observer is set.
PlayWatch sound;

// A call that fails as a real device would, noted as failed.
int32_t failure(const char* function, int32_t error) {
  // Used for failures found by checking the arguments; failures made by win32_call_fails are
  // already noted there, so those paths return the code directly.
  win32_note_call(function, false);
  return error;
}

// Accepts PCM only, 1 to 8 channels, 8 or 16 bits, a rate within the frequency bounds and a
// block_align that matches: 2 channels of 16 bits need block_align 2 * 16 / 8 = 4.
bool format_is_sane(const WaveFormat& format) {
  constexpr uint16_t kPcm = 1;
  return format.format_tag == kPcm && format.channels >= 1 &&
         format.channels <= 8 &&
         (format.bits_per_sample == 8 || format.bits_per_sample == 16) &&
         format.samples_per_second >= kMinFrequency &&
         format.samples_per_second <= kMaxFrequency &&
         format.block_align == format.channels * format.bits_per_sample / 8;
}

// Declared ahead so new_buffer can point each buffer at the table defined further down.
extern const BufferVtable kBufferVtable;

// The last user frees the bytes with free, matching the calloc in CreateSoundBuffer, then deletes
// the record.
void drop_samples(Samples* samples) {
  if (--samples->users != 0) return;
  std::free(samples->data);
  delete samples;
}

// Takes a share of `samples`.
Buffer* new_buffer(uint32_t flags, const WaveFormat& format, Samples* samples) {
  // The buffer starts with one reference, for the caller. On a failed allocation no share is
  // taken, so samples keeps its count and the caller's drop decides its fate.
  auto* buffer = new (std::nothrow) Buffer{.vtable = &kBufferVtable};
  if (buffer == nullptr) return nullptr;
  buffer->flags = flags;
  buffer->format = format;
  buffer->samples = samples;
  ++samples->users;
  // Frequency starts at the format's own rate, the value SetFrequency(0) returns to.
  buffer->frequency = format.samples_per_second;
  return buffer;
}

// With a single interface table, any accepted id yields the device itself with one more reference.
// out is cleared on a refused id but left untouched when it is null.
WIN32_API int32_t device_query_interface(Device* self, const void* id,
                                         void** out) {
  if (out == nullptr) return kPointer;
  if (!same_guid(id, kIUnknown) && !same_guid(id, kIDirectSound)) {
    *out = nullptr;
    return kNoInterface;
  }
  ++self->references;
  *out = self;
  return kOk;
}

WIN32_API uint32_t device_add_ref(Device* self) { return ++self->references; }

// Deletes the device at the last release. Buffers hold no pointer to it, so they keep working
// after it is gone.
WIN32_API uint32_t device_release(Device* self) {
  if (--self->references != 0) return self->references;
  delete self;
  win32_note_call(kDeviceRelease, true, "freed");
  return 0;
}

// Checks run in a fixed order: the injected failure before any argument is read, then out and
// description, aggregation, size, primary flag, byte count and format address, and only then the
// format itself.
WIN32_API int32_t device_create_sound_buffer(
    Device*, const BufferDescription* description, Buffer** out, void* outer) {
  if (win32_call_fails(kCreateBuffer)) {
    // out is cleared here only because this path returns before the general clearing below.
    if (out != nullptr) *out = nullptr;
    return kGeneric;
  }
  if (out == nullptr || description == nullptr)
    return failure(kCreateBuffer, kInvalidParam);
  *out = nullptr;
  if (outer != nullptr) return failure(kCreateBuffer, kNoAggregation);
  // Both the 20-byte and the 36-byte description are taken; any other size is refused.
  if (description->size != 20 && description->size != sizeof *description)
    return failure(kCreateBuffer, kInvalidParam);
  if ((description->flags & kPrimaryBuffer) != 0)
    return failure(kCreateBuffer, kUnsupported);
  if (description->buffer_bytes < kMinBufferBytes ||
      description->buffer_bytes > kMaxBufferBytes || description->format == 0)
    return failure(kCreateBuffer, kInvalidParam);
  // The format address is a 32-bit value in the module's address space. The whole structure is
  // copied so the buffer keeps its own copy after the caller's memory changes.
  WaveFormat format{};
  std::memcpy(&format,
              reinterpret_cast<const void*>(uintptr_t{description->format}),
              sizeof format);
  if (!format_is_sane(format)) return failure(kCreateBuffer, kBadFormat);
  // The stored copy always reports no extra format bytes, whatever the caller's structure held.
  format.extra_bytes = 0;
  // The bytes start zero-filled, and users starts at 1 for this function's own share.
  auto* samples = new (std::nothrow) Samples{
      .data = static_cast<uint8_t*>(std::calloc(description->buffer_bytes, 1)),
      .size = description->buffer_bytes,
      .users = 1};
  if (samples == nullptr) return failure(kCreateBuffer, kOutOfMemory);
  // new_buffer takes its own share, so dropping this function's share next leaves users at 1 on
  // success and frees everything on any failure, including a failed calloc, where data is null.
  Buffer* buffer = samples->data == nullptr
                       ? nullptr
                       : new_buffer(description->flags, format, samples);
  drop_samples(samples);
  if (buffer == nullptr) return failure(kCreateBuffer, kOutOfMemory);
  win32_note_call(kCreateBuffer, true);
  *out = buffer;
  return kOk;
}

// A wrong or missing size is refused without a note in the call log.
WIN32_API int32_t device_get_caps(Device*, DeviceCaps* caps) {
  if (caps == nullptr || caps->size != sizeof *caps) return kInvalidParam;
  *caps = {.size = sizeof *caps,
           .flags = kDeviceCapsFlags,
           .min_secondary_sample_rate = kMinFrequency,
           .max_secondary_sample_rate = kMaxFrequency,
           .rest = {}};
  return kOk;
}

// The duplicate shares the original's bytes, as on Windows.
WIN32_API int32_t device_duplicate_sound_buffer(Device*, Buffer* original,
                                                Buffer** out) {
  if (original == nullptr || out == nullptr) return kInvalidParam;
  *out = new_buffer(original->flags, original->format, original->samples);
  if (*out == nullptr) return kOutOfMemory;
  win32_note_call(kDuplicateBuffer, true);
  return kOk;
}

WIN32_API int32_t device_set_cooperative_level(Device* self, void*,
                                               uint32_t level) {
  // Only levels 1 through 4 are accepted; the level is kept on the device.
  if (win32_call_fails(kCooperativeLevel)) return kGeneric;
  constexpr uint32_t kNormal = 1;
  constexpr uint32_t kWritePrimary = 4;
  if (level < kNormal || level > kWritePrimary)
    return failure(kCooperativeLevel, kInvalidParam);
  self->cooperative_level = level;
  return kOk;
}

// Nothing to compact, so Compact always succeeds.
WIN32_API int32_t device_compact(Device*) { return kOk; }

WIN32_API int32_t device_get_speaker_config(Device* self, uint32_t* config) {
  if (config == nullptr) return kInvalidParam;
  *config = self->speaker_config;
  return kOk;
}

WIN32_API int32_t device_set_speaker_config(Device* self, uint32_t config) {
  // Any value is stored unchecked and reported back by GetSpeakerConfig.
  self->speaker_config = config;
  return kOk;
}

// Objects come out of creation already set up, so Initialize always reports that they are.
WIN32_API int32_t device_initialize(Device*, const void*) {
  return kAlreadyInitialized;
}

constexpr DeviceVtable kDeviceVtable = {
    .query_interface = device_query_interface,
    .add_ref = device_add_ref,
    .release = device_release,
    .create_sound_buffer = device_create_sound_buffer,
    .get_caps = device_get_caps,
    .duplicate_sound_buffer = device_duplicate_sound_buffer,
    .set_cooperative_level = device_set_cooperative_level,
    .compact = device_compact,
    .get_speaker_config = device_get_speaker_config,
    .set_speaker_config = device_set_speaker_config,
    .initialize = device_initialize,
};

WIN32_API int32_t buffer_query_interface(Buffer* self, const void* id,
                                         void** out) {
  // As for the device: the buffer itself is returned with one more reference for any accepted id.
  if (out == nullptr) return kPointer;
  if (!same_guid(id, kIUnknown) && !same_guid(id, kIDirectSoundBuffer)) {
    *out = nullptr;
    return kNoInterface;
  }
  ++self->references;
  *out = self;
  return kOk;
}

WIN32_API uint32_t buffer_add_ref(Buffer* self) { return ++self->references; }

WIN32_API uint32_t buffer_release(Buffer* self) {
  // Dropping the buffer's share keeps the bytes alive while a duplicate still holds them.
  if (--self->references != 0) return self->references;
  drop_samples(self->samples);
  delete self;
  win32_note_call(kBufferRelease, true, "freed");
  return 0;
}

// The size comes from the shared record, so a duplicate reports the same size as its original.
uint32_t buffer_bytes(const Buffer& buffer) { return buffer.samples->size; }

// Reports the description's flags and the byte count, with both rates 0; size must be preset to
// 20.
WIN32_API int32_t buffer_get_caps(Buffer* self, BufferCaps* caps) {
  if (caps == nullptr || caps->size != sizeof *caps) return kInvalidParam;
  *caps = {.size = sizeof *caps,
           .flags = self->flags,
           .buffer_bytes = buffer_bytes(*self),
           .unlock_transfer_rate = 0,
           .play_cpu_overhead = 0};
  return kOk;
}

// Both cursors report the single position, which only SetCurrentPosition changes; Play never moves
// it.
WIN32_API int32_t buffer_get_current_position(Buffer* self, uint32_t* play,
                                              uint32_t* write) {
  if (play != nullptr) *play = self->position;
  if (write != nullptr) *write = self->position;
  return kOk;
}

// Copies at most format_bytes bytes and reports the count copied, or the full size when only
// written is given. With format_bytes 16 and a larger structure, 16 bytes are copied and 16
// reported.
WIN32_API int32_t buffer_get_format(Buffer* self, WaveFormat* format,
                                    uint32_t format_bytes, uint32_t* written) {
  if (format == nullptr && written == nullptr) return kInvalidParam;
  uint32_t bytes = sizeof self->format;
  if (format != nullptr) {
    if (format_bytes < bytes) bytes = format_bytes;
    std::memcpy(format, &self->format, bytes);
  }
  if (written != nullptr) *written = bytes;
  return kOk;
}

WIN32_API int32_t buffer_get_volume(Buffer* self, int32_t* volume) {
  if (volume == nullptr) return kInvalidParam;
  // Each getter and setter checks its own control flag from the description, so a buffer made
  // without kControlVolume answers kControlUnavailable here.
  if ((self->flags & kControlVolume) == 0) return kControlUnavailable;
  *volume = self->volume;
  return kOk;
}

WIN32_API int32_t buffer_get_pan(Buffer* self, int32_t* pan) {
  if (pan == nullptr) return kInvalidParam;
  if ((self->flags & kControlPan) == 0) return kControlUnavailable;
  *pan = self->pan;
  return kOk;
}

WIN32_API int32_t buffer_get_frequency(Buffer* self, uint32_t* frequency) {
  if (frequency == nullptr) return kInvalidParam;
  if ((self->flags & kControlFrequency) == 0) return kControlUnavailable;
  *frequency = self->frequency;
  return kOk;
}

// status is whatever the last Play or Stop left; a single play already reads as finished.
WIN32_API int32_t buffer_get_status(Buffer* self, uint32_t* status) {
  if (status == nullptr) return kInvalidParam;
  *status = self->status;
  return kOk;
}

WIN32_API int32_t buffer_initialize(Buffer*, Device*,
                                    const BufferDescription*) {
  return kAlreadyInitialized;
}

WIN32_API int32_t buffer_lock(Buffer* self, uint32_t offset, uint32_t bytes,
                              void** first, uint32_t* first_bytes,
                              void** second, uint32_t* second_bytes,
                              uint32_t flags) {
  // The outputs are cleared before anything else, so every failure leaves them null and 0.
  if (first != nullptr) *first = nullptr;
  if (first_bytes != nullptr) *first_bytes = 0;
  if (second != nullptr) *second = nullptr;
  if (second_bytes != nullptr) *second_bytes = 0;
  if (win32_call_fails(kLock)) return kGeneric;
  const uint32_t size = buffer_bytes(*self);
  // Both flags apply before the range check, so an entire-buffer lock from a nonzero cursor wraps:
  // with 1000 bytes and position 300, 700 bytes at offset 300 and then 300 from the start.
  if ((flags & kLockFromWriteCursor) != 0) offset = self->position;
  if ((flags & kLockEntireBuffer) != 0) bytes = size;
  // bytes may not exceed the buffer, so a region wraps at most once.
  if (first == nullptr || first_bytes == nullptr || offset >= size ||
      bytes == 0 || bytes > size)
    return failure(kLock, kInvalidParam);
  uint8_t* start = self->samples->data;
  const uint32_t to_end = size - offset;
  const uint32_t head = bytes < to_end ? bytes : to_end;
  // Example: 1000 bytes locked at offset 900 for 300 gives 100 bytes at offset 900 and 200 from
  // the start. With second null the wrapped part is dropped and only 100 bytes come back.
  const uint32_t wrapped = second != nullptr ? bytes - head : 0;
  *first = start + offset;
  *first_bytes = head;
  if (wrapped > 0) {
    *second = start;
    *second_bytes = wrapped;
  }
  // Stored for Unlock to compare; a new lock replaces the previous regions.
  self->locked = true;
  self->locked_first = start + offset;
  self->locked_first_bytes = head;
  self->locked_second = wrapped > 0 ? start : nullptr;
  self->locked_second_bytes = wrapped;
  return kOk;
}

WIN32_API int32_t buffer_unlock(Buffer* self, void* first, uint32_t first_bytes,
                                void* second, uint32_t second_bytes) {
  if (win32_call_fails(kUnlock)) return kGeneric;
  // Only the pointers the last lock gave are taken back, with counts no larger than given. A null
  // second needs a count of 0. Nothing is copied, since the module wrote straight into the bytes.
  const bool handed_out =
      self->locked && first == self->locked_first &&
      first_bytes <= self->locked_first_bytes &&
      (second == nullptr ? second_bytes == 0
                         : second == self->locked_second &&
                               second_bytes <= self->locked_second_bytes);
  if (!handed_out) return failure(kUnlock, kInvalidParam);
  self->locked = false;
  return kOk;
}

// Nothing is heard: a single play hands its bytes over at once and is then
// over, a looping one goes on until stopped.
WIN32_API int32_t buffer_play(Buffer* self, uint32_t reserved,
                              uint32_t priority, uint32_t flags) {
  if (win32_call_fails(kPlay)) return kGeneric;
  // A nonzero priority is refused unless the buffer was made with kLocDefer.
  if (reserved != 0 || (priority != 0 && (self->flags & kLocDefer) == 0))
    return failure(kPlay, kInvalidParam);
  win32_note_call(kPlay, true);
  // Each play hands over the whole buffer from byte 0, not only the last locked region, whatever
  // the position.
  self->status =
      (flags & kPlayLooping) != 0 ? kStatusPlaying | kStatusLooping : 0;
  if (sound.observer != nullptr)
    sound.observer(sound.observer_context, self->format, self->samples->data,
                   buffer_bytes(*self));
  return kOk;
}

// The position must lie inside the buffer: for 1000 bytes, 0 to 999.
WIN32_API int32_t buffer_set_current_position(Buffer* self, uint32_t position) {
  if (win32_call_fails(kSetPosition)) return kGeneric;
  if (position >= buffer_bytes(*self))
    return failure(kSetPosition, kInvalidParam);
  self->position = position;
  return kOk;
}

// Only a primary buffer takes a format.
WIN32_API int32_t buffer_set_format(Buffer*, const WaveFormat*) {
  return kInvalidCall;
}

WIN32_API int32_t buffer_set_volume(Buffer* self, int32_t volume) {
  if ((self->flags & kControlVolume) == 0) return kControlUnavailable;
  // Only values from -10000 up to 0 are kept; others leave the volume as it was.
  if (volume < kMinVolume || volume > kMaxVolume) return kInvalidParam;
  self->volume = volume;
  return kOk;
}

WIN32_API int32_t buffer_set_pan(Buffer* self, int32_t pan) {
  if ((self->flags & kControlPan) == 0) return kControlUnavailable;
  // Only values from -10000 to 10000 are kept; others leave the pan as it was.
  if (pan < kPanLeft || pan > kPanRight) return kInvalidParam;
  self->pan = pan;
  return kOk;
}

// 0 goes back to the format's own rate.
WIN32_API int32_t buffer_set_frequency(Buffer* self, uint32_t frequency) {
  if ((self->flags & kControlFrequency) == 0) return kControlUnavailable;
  // Example: 0 on a 22050 Hz format becomes 22050, which then passes the range check.
  if (frequency == 0) frequency = self->format.samples_per_second;
  if (frequency < kMinFrequency || frequency > kMaxFrequency)
    return kInvalidParam;
  self->frequency = frequency;
  return kOk;
}

WIN32_API int32_t buffer_stop(Buffer* self) {
  // Clears both status bits and leaves the position as it is.
  self->status = 0;
  return kOk;
}

// The bytes live in host memory and are never lost, so there is nothing to restore.
WIN32_API int32_t buffer_restore(Buffer*) { return kOk; }

// Designated initializers must follow declaration order, so this list also checks that the table
// matches BufferVtable's slot order.
const BufferVtable kBufferVtable = {
    .query_interface = buffer_query_interface,
    .add_ref = buffer_add_ref,
    .release = buffer_release,
    .get_caps = buffer_get_caps,
    .get_current_position = buffer_get_current_position,
    .get_format = buffer_get_format,
    .get_volume = buffer_get_volume,
    .get_pan = buffer_get_pan,
    .get_frequency = buffer_get_frequency,
    .get_status = buffer_get_status,
    .initialize = buffer_initialize,
    .lock = buffer_lock,
    .play = buffer_play,
    .set_current_position = buffer_set_current_position,
    .set_format = buffer_set_format,
    .set_volume = buffer_set_volume,
    .set_pan = buffer_set_pan,
    .set_frequency = buffer_set_frequency,
    .stop = buffer_stop,
    .unlock = buffer_unlock,
    .restore = buffer_restore,
};

}  // namespace

void win32_sound_observe_plays(Win32PlayObserver observer, void* context) {
  // Replaces any earlier observer; a null observer stops the hand-over. The observer gets the
  // buffer's own bytes, which stay valid only while some buffer sharing them is alive.
  sound.observer = observer;
  sound.observer_context = context;
}

namespace dsound {

// The guid argument is ignored. A null out pointer is refused first, then out is cleared, then an
// injected failure returns kNoDriver, the code for a missing sound device.
WIN32_API int32_t direct_sound_create(const void*, void** device, void* outer) {
  if (device == nullptr) return failure(kCreate, kInvalidParam);
  *device = nullptr;
  if (win32_call_fails(kCreate)) return kNoDriver;
  if (outer != nullptr) return failure(kCreate, kNoAggregation);
  // The device starts with one reference, the one handed to the caller.
  auto* created = new (std::nothrow) Device{.vtable = &kDeviceVtable};
  if (created == nullptr) return failure(kCreate, kOutOfMemory);
  win32_note_call(kCreate, true);
  *device = created;
  return kOk;
}

}  // namespace dsound
