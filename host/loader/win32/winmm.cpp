// WINMM's multimedia file services over a memory block, the only kind a
// module opens: RIFF chunks are found, entered and left, and their bytes
// read, never past the block whatever its chunk sizes say.
#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

#include "host/loader/win32/win32.h"

namespace {

// Puts the first character in the low byte, so the constant equals the four file bytes as
// read_word reads them on a little-endian host.
constexpr uint32_t fourcc(const char (&text)[5]) {
  return uint32_t{static_cast<uint8_t>(text[0])} |
         uint32_t{static_cast<uint8_t>(text[1])} << 8 |
         uint32_t{static_cast<uint8_t>(text[2])} << 16 |
         uint32_t{static_cast<uint8_t>(text[3])} << 24;
}

// The only io_proc mmio_open_a accepts, so nothing but a memory block opens.
constexpr uint32_t kMemoryProc = fourcc("MEM ");
constexpr uint32_t kRiff = fourcc("RIFF");
constexpr uint32_t kList = fourcc("LIST");

// mmio_descend compares the whole flags word against these, so a combination of them falls to its
// default case.
constexpr uint32_t kFindChunk = 0x10;
constexpr uint32_t kFindRiff = 0x20;
constexpr uint32_t kFindList = 0x40;

constexpr uint32_t kNoError = 0;
constexpr uint32_t kInvalidHandle = 5;
constexpr uint32_t kInvalidParameter = 11;
constexpr uint32_t kCannotSeek = 261;
constexpr uint32_t kChunkNotFound = 265;

// MMIOINFO as the 32-bit module lays it out, pointers held as 32-bit words; the asserts pin the
// offsets read (buffer, buffer_bytes) and written (handle).
struct MmioInfo {
  uint32_t flags;
  uint32_t io_proc;
  uint32_t io_procedure;
  uint32_t error_return;
  uint32_t task;
  int32_t buffer_bytes;
  uint32_t buffer;
  uint32_t next;
  uint32_t end_read;
  uint32_t end_write;
  int32_t buffer_offset;
  int32_t disk_offset;
  uint32_t info[3];
  uint32_t reserved1;
  uint32_t reserved2;
  uint32_t handle;
};
static_assert(sizeof(MmioInfo) == 72);
static_assert(offsetof(MmioInfo, buffer_bytes) == 20);
static_assert(offsetof(MmioInfo, buffer) == 24);
static_assert(offsetof(MmioInfo, handle) == 68);

// data_offset is where the chunk's data starts in the block; size is its declared length without
// the pad byte.
struct ChunkInfo {
  uint32_t id;
  uint32_t size;
  uint32_t form;
  uint32_t data_offset;
  uint32_t flags;
};
static_assert(sizeof(ChunkInfo) == 20);

// The handle the module holds is this object's address; position is where the next descent starts
// and the next read reads.
struct MemoryFile {
  const uint8_t* data = nullptr;
  uint32_t size = 0;
  uint32_t position = 0;
  // The chunk last entered and not yet left: what a read reads.
  uint32_t chunk = 0;
};

// A handle stays valid until mmio_close erases its entry; lookups scan the list.
std::vector<std::unique_ptr<MemoryFile>> open_files;

// A closed or unknown handle yields null, so callers report it instead of following it.
MemoryFile* open_file(const void* handle) {
  for (const auto& file : open_files)
    if (file.get() == handle) return file.get();
  return nullptr;
}

// Callers check that offset + 4 lies within the block before calling; memcpy allows any alignment.
uint32_t read_word(const MemoryFile& file, uint64_t offset) {
  uint32_t word = 0;
  std::memcpy(&word, file.data + offset, sizeof word);
  return word;
}

// Odd chunk sizes carry one pad byte: 5 gives 6, 6 stays 6.
uint64_t padded(uint64_t bytes) { return bytes + (bytes & 1); }

// A chunk's four letters, for the calls' tags.
std::string chunk_text(uint32_t id) {
  std::string text(4, '\0');
  std::memcpy(text.data(), &id, 4);
  return text;
}

// What a descent looks for: the form, or a chunk by its id.
std::string descend_tag(uint32_t flags, uint32_t id) {
  // Only these exact flag values get a tag; a LIST search or a plain walk is noted untagged.
  if (flags == kFindRiff) return "RIFF";
  if (flags == kFindChunk) return chunk_text(id);
  return {};
}

}  // namespace

namespace winmm {

WIN32_API void* mmio_open_a(char* file_name, void* info, uint32_t) {
  auto* request = static_cast<MmioInfo*>(info);
  // Checked before the request is validated, so a forced failure leaves error_return untouched.
  if (win32_call_fails("WINMM!mmioOpenA")) return nullptr;
  if (file_name != nullptr || request == nullptr ||
      request->io_proc != kMemoryProc || request->buffer == 0 ||
      request->buffer_bytes <= 0) {
    if (request != nullptr) request->error_return = kInvalidParameter;
    win32_note_call("WINMM!mmioOpenA", false);
    return nullptr;
  }
  auto file = std::make_unique<MemoryFile>();
  // The module's 32-bit buffer address is used directly and the block is not copied, so it must
  // outlive the handle.
  file->data = reinterpret_cast<const uint8_t*>(uintptr_t{request->buffer});
  file->size = static_cast<uint32_t>(request->buffer_bytes);
  void* handle = file.get();
  open_files.push_back(std::move(file));
  request->error_return = kNoError;
  request->handle = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle));
  win32_note_call("WINMM!mmioOpenA", true);
  return handle;
}

WIN32_API uint32_t mmio_close(void* handle, uint32_t) {
  // Closing an unknown handle returns kInvalidHandle without noting a call.
  for (auto it = open_files.begin(); it != open_files.end(); ++it) {
    if (it->get() != handle) continue;
    open_files.erase(it);
    win32_note_call("WINMM!mmioClose", true);
    return kNoError;
  }
  return kInvalidHandle;
}

// Walks the chunks from the current position up to the end of the parent
// (or of the block) for the first that the flags accept.
WIN32_API uint32_t mmio_descend(void* handle, void* chunk, const void* parent,
                                uint32_t flags) {
  MemoryFile* file = open_file(handle);
  auto* wanted = static_cast<ChunkInfo*>(chunk);
  const auto* within = static_cast<const ChunkInfo*>(parent);
  if (file == nullptr || wanted == nullptr) {
    win32_note_call("WINMM!mmioDescend", false);
    return file == nullptr ? kInvalidHandle : kInvalidParameter;
  }
  const std::string tag = descend_tag(flags, wanted->id);
  // The tag is worked out first so that a failure set for one chunk only hits searches for that
  // chunk.
  if (win32_call_fails("WINMM!mmioDescend", tag)) return kChunkNotFound;
  // The walk ends at the nearer of the block's end and the parent's end, summed in 64 bits; a
  // parent at offset 12 with size 100 in a 60-byte block gives an end of 60.
  uint64_t end = file->size;
  if (within != nullptr) {
    const uint64_t parent_end = uint64_t{within->data_offset} + within->size;
    if (parent_end < end) end = parent_end;
  }
  // Only the 8-byte header must fit before end; a declared size may overrun it, and the 64-bit
  // next offset then ends the loop instead of wrapping.
  for (uint64_t at = file->position; at + 8 <= end;) {
    const uint32_t id = read_word(*file, at);
    const uint32_t size = read_word(*file, at + 4);
    const uint64_t data = at + 8;
    // RIFF and LIST carry a form word after the header, read only when its four bytes fit before
    // end.
    const bool has_form = id == kRiff || id == kList;
    const bool form_readable = has_form && data + 4 <= end;
    const uint32_t form = form_readable ? read_word(*file, data) : 0;
    bool matches = false;
    switch (flags) {
      case kFindChunk:
        matches = id == wanted->id;
        break;
      case kFindRiff:
        matches = id == kRiff && form_readable && form == wanted->form;
        break;
      case kFindList:
        matches = id == kList && form_readable && form == wanted->form;
        break;
      default:
        // With flags 0 or any other value, the first chunk whose header fits is entered, unless it
        // is a RIFF or LIST whose form word does not fit.
        matches = !has_form || form_readable;
        break;
    }
    if (matches) {
      *wanted = {.id = id,
                 .size = size,
                 .form = form,
                 .data_offset = static_cast<uint32_t>(data),
                 .flags = 0};
      // Stepping past the form word makes the next descent walk the subchunks; other chunks leave
      // position at their data for mmio_read.
      file->position = static_cast<uint32_t>(has_form ? data + 4 : data);
      file->chunk = id;
      win32_note_call("WINMM!mmioDescend", true, tag);
      return kNoError;
    }
    // A chunk at 12 of size 5 has data at 20, and the next header is at 26.
    at = data + padded(size);
  }
  win32_note_call("WINMM!mmioDescend", false, tag);
  return kChunkNotFound;
}

WIN32_API uint32_t mmio_ascend(void* handle, void* chunk, uint32_t) {
  MemoryFile* file = open_file(handle);
  const auto* left = static_cast<const ChunkInfo*>(chunk);
  // A forced failure returns before validation and leaves position and chunk as they were.
  if (win32_call_fails("WINMM!mmioAscend")) return kCannotSeek;
  if (file == nullptr || left == nullptr) {
    win32_note_call("WINMM!mmioAscend", false);
    return file == nullptr ? kInvalidHandle : kInvalidParameter;
  }
  // Goes to the byte after the padded chunk, taken from the caller's record and clamped to the
  // block's end.
  const uint64_t end = left->data_offset + padded(left->size);
  file->position = end < file->size ? static_cast<uint32_t>(end) : file->size;
  file->chunk = 0;
  return kNoError;
}

WIN32_API int32_t mmio_read(void* handle, char* buffer, int32_t bytes) {
  MemoryFile* file = open_file(handle);
  // Forced failures apply only inside an entered chunk, tagged with its id; reads outside a chunk
  // cannot be made to fail.
  if (file != nullptr && file->chunk != 0 &&
      win32_call_fails("WINMM!mmioRead", chunk_text(file->chunk)))
    return -1;
  if (file == nullptr || bytes < 0 || (buffer == nullptr && bytes > 0)) {
    win32_note_call("WINMM!mmioRead", false);
    return -1;
  }
  // Limited by the block's end, not the chunk's: with size 100, position 90 and 20 bytes asked, 10
  // are copied and position becomes 100.
  const uint32_t left =
      file->position < file->size ? file->size - file->position : 0;
  const uint32_t count =
      static_cast<uint32_t>(bytes) < left ? static_cast<uint32_t>(bytes) : left;
  if (count > 0) std::memcpy(buffer, file->data + file->position, count);
  file->position += count;
  return static_cast<int32_t>(count);
}

}  // namespace winmm
