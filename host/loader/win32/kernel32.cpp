// KERNEL32 as a mapped module and its C runtime's start-up use it: module
// handles and resources, critical sections for a single thread, thread
// slots, page protection and the code-page conversions.
#include <strings.h>
#include <sys/mman.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "host/loader/win32/win32.h"

namespace {

// Each of these codes goes to win32_set_last_error, and get_last_error reads the most recent one
// back for the module.
constexpr uint32_t kErrorInvalidHandle = 6;
constexpr uint32_t kErrorInvalidParameter = 87;
constexpr uint32_t kErrorInsufficientBuffer = 122;
constexpr uint32_t kErrorModNotFound = 126;
constexpr uint32_t kErrorProcNotFound = 127;
constexpr uint32_t kErrorInvalidAddress = 487;
constexpr uint32_t kErrorNoUnicodeTranslation = 1113;
constexpr uint32_t kErrorResourceNameNotFound = 1814;
constexpr uint32_t kErrorBadLength = 24;

// kPageBytes rounds addresses in virtual_query and virtual_protect; kTlsSlots is the bound on
// tls_get_value's index.
constexpr uint32_t kPageBytes = 0x1000;
constexpr uint32_t kTlsSlots = 64;

// Stands for the host program, which is no mapped module.
const char program_anchor = 0;
// The handle is the address of a private byte, so it is non-null. get_module_handle_a/w,
// free_library, get_proc_address and get_module_file_name_a compare against it to recognise the
// program.
void* program_handle() { return const_cast<char*>(&program_anchor); }

// Handles and addresses reach the module as 32-bit values, so only the pointer's low 32 bits are
// kept.
uint32_t address_of(const void* pointer) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer));
}

// Turns a handle back into its module by base address. A null handle gives null without a lookup.
const MappedModule* mapped(const void* handle) {
  return handle == nullptr ? nullptr : find_mapped_module(address_of(handle));
}

// A resource name or type as FindResourceA takes it: an identifier below
// 0x10000, "#123", or a text.
struct ResourceKey {
  // An id of -1 means the key is a text. Otherwise text stays empty.
  int64_t id = -1;
  std::string text;
};

// For example, pointer value 5 gives id 5 and "#123" gives id 123. "#12a", "#70000" and a lone "#"
// fall through and are kept as text.
ResourceKey resource_key(const char* name) {
  const uintptr_t value = reinterpret_cast<uintptr_t>(name);
  if (value < 0x10000) return {.id = static_cast<int64_t>(value), .text = {}};
  if (name[0] == '#' && name[1] != '\0') {
    int64_t id = 0;
    const char* p = name + 1;
    // The id < 0x10000 guard stops accumulating once past the identifier range, so a long digit
    // run cannot overflow. For "#70000" the loop stops with id 70000 at the terminator, and the
    // check below sends it to text.
    for (; *p >= '0' && *p <= '9' && id < 0x10000; ++p) id = id * 10 + *p - '0';
    if (*p == '\0' && id < 0x10000) return {.id = id, .text = {}};
  }
  return {.id = -1, .text = name};
}

// The module's 24-byte critical-section record. Only lock_count, recursion_count and owning_thread
// change here.
struct CriticalSection {
  uint32_t debug_info;
  int32_t lock_count;
  int32_t recursion_count;
  uint32_t owning_thread;
  uint32_t lock_semaphore;
  uint32_t spin_count;
};
static_assert(sizeof(CriticalSection) == 24);

// Owner stamp while a section is held; zero means unowned.
constexpr uint32_t kThisThread = 1;

// The 28-byte record that virtual_query copies into the caller's buffer.
struct MemoryBasicInformation {
  uint32_t base_address;
  uint32_t allocation_base;
  uint32_t allocation_protect;
  uint32_t region_size;
  uint32_t state;
  uint32_t protect;
  uint32_t type;
};
static_assert(sizeof(MemoryBasicInformation) == 28);

constexpr uint32_t kMemCommit = 0x1000;
constexpr uint32_t kMemPrivate = 0x20000;
constexpr uint32_t kMemImage = 0x1000000;

constexpr uint32_t kPageNoAccess = 0x01;
constexpr uint32_t kPageReadOnly = 0x02;
constexpr uint32_t kPageReadWrite = 0x04;
constexpr uint32_t kPageExecuteWriteCopy = 0x80;
// These bits are masked off before a row is matched, so a read-only request carrying any of them
// still finds the read-only row.
constexpr uint32_t kPageModifiers = 0x700;  // guard, no-cache, write-combine

struct ProtectionRow {
  uint32_t page_protection;
  int host_protection;
};

// Pairs each page-protection code the module may pass with the mprotect flags used for it. Several
// codes share the same host flags, and any code outside these eight rows is rejected by
// virtual_protect.
constexpr ProtectionRow kProtections[] = {
    {.page_protection = kPageNoAccess, .host_protection = PROT_NONE},
    {.page_protection = kPageReadOnly, .host_protection = PROT_READ},
    {.page_protection = kPageReadWrite,
     .host_protection = PROT_READ | PROT_WRITE},
    {.page_protection = 0x08, .host_protection = PROT_READ | PROT_WRITE},
    {.page_protection = 0x10, .host_protection = PROT_READ | PROT_EXEC},
    {.page_protection = 0x20, .host_protection = PROT_READ | PROT_EXEC},
    {.page_protection = 0x40,
     .host_protection = PROT_READ | PROT_WRITE | PROT_EXEC},
    {.page_protection = kPageExecuteWriteCopy,
     .host_protection = PROT_READ | PROT_WRITE | PROT_EXEC},
};
static_assert(std::size(kProtections) == 8);

// Linear search. Null for an unknown code, which virtual_protect reports as an invalid parameter.
const ProtectionRow* protection_row(uint32_t page_protection) {
  for (const ProtectionRow& row : kProtections)
    if (row.page_protection == (page_protection & ~kPageModifiers)) return &row;
  return nullptr;
}

// A page with no recorded protection (win32_page_protection gives 0) is reported as read-only.
uint32_t recorded_protection(uint32_t page) {
  const uint32_t protection = win32_page_protection(page);
  return protection == 0 ? kPageReadOnly : protection;
}

// Code pages: the ANSI ones read as Latin-1, which matches 1252 wherever
// the module's texts (ASCII) go.
constexpr uint32_t kCodePageAnsi = 0;
constexpr uint32_t kCodePageOem = 1;
constexpr uint32_t kCodePageThreadAnsi = 3;
constexpr uint32_t kCodePageWestern = 1252;
constexpr uint32_t kCodePageLatin1 = 28591;
constexpr uint32_t kCodePageUtf8 = 65001;
constexpr uint32_t kErrInvalidChars = 0x08;
constexpr uint16_t kReplacement = 0xFFFD;

// kUnknown makes both conversions fail with an invalid parameter.
enum class CodePage { kLatin1, kUtf8, kUnknown };

CodePage code_page_kind(uint32_t code_page) {
  switch (code_page) {
    case kCodePageAnsi:
    case kCodePageOem:
    case kCodePageThreadAnsi:
    case kCodePageWestern:
    case kCodePageLatin1:
      return CodePage::kLatin1;
    case kCodePageUtf8:
      return CodePage::kUtf8;
    default:
      return CodePage::kUnknown;
  }
}

// One UTF-8 sequence at `text` (at most `left` bytes): the code point, or
// -1 for an invalid sequence; `used` the bytes it took.
int32_t decode_utf8(const uint8_t* text, int32_t left, int32_t* used) {
  // At least one byte must be readable, because the lead byte is read without checking left.
  // Example: E2 82 AC gives length 3 and point 2, then 0x82, then 0x20AC, which is at least 0x800;
  // it returns 0x20AC with used 3.
  const uint8_t lead = text[0];
  *used = 1;
  // used stays 1 for ASCII and for a bad lead byte, so the caller moves on by exactly one byte.
  if (lead < 0x80) return lead;
  int32_t length = 0;
  int32_t point = 0;
  int32_t minimum = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, point = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, point = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, point = lead & 0x07, minimum = 0x10000;
  } else {
    return -1;
  }
  for (int32_t i = 1; i < length; ++i) {
    // A truncated or broken continuation returns here with used counting only the good bytes so
    // far. For C3 41, used is 1, so the caller resumes at 41 and decodes it as 'A'.
    if (i >= left || (text[i] & 0xC0) != 0x80) return -1;
    point = (point << 6) | (text[i] & 0x3F);
    *used = i + 1;
  }
  // Rejects overlong forms, values past U+10FFFF and encoded surrogates. For example, C0 80 builds
  // point 0, which is below the minimum of 0x80, so it returns -1 with used 2.
  if (point < minimum || point > 0x10FFFF ||
      (point >= 0xD800 && point < 0xE000))
    return -1;
  return point;
}

// Writes `count` units when there is room, counting them always: the
// conversions size the output and fill it in one pass.
template <typename Unit>
struct Output {
  // out may be null when capacity is 0.
  Unit* out;
  int32_t capacity;  // 0: only count
  int32_t written = 0;
  bool overflow = false;

  // Once capacity is reached, put neither writes nor counts, so after an overflow written equals
  // capacity. In counting mode written reaches the full required size.
  void put(Unit unit) {
    if (capacity != 0) {
      if (written >= capacity) {
        overflow = true;
        return;
      }
      out[written] = unit;
    }
    ++written;
  }
};

}  // namespace

namespace kernel32 {

// A lock_count of -1 marks a free section, and the first enter raises it to 0.
WIN32_API void initialize_critical_section(void* section) {
  if (section == nullptr) return;
  auto* record = static_cast<CriticalSection*>(section);
  *record = {.debug_info = 0,
             .lock_count = -1,
             .recursion_count = 0,
             .owning_thread = 0,
             .lock_semaphore = 0,
             .spin_count = 0};
}

// Zeroes every field, so lock_count reads 0, not the -1 of a fresh section.
WIN32_API void delete_critical_section(void* section) {
  if (section == nullptr) return;
  *static_cast<CriticalSection*>(section) = {};
}

// One thread only: entering never waits, it only counts.
WIN32_API void enter_critical_section(void* section) {
  if (section == nullptr) return;
  auto* record = static_cast<CriticalSection*>(section);
  // Example: two nested entries from fresh move lock_count from -1 to 1 and recursion_count from 0
  // to 2. Two leaves bring them back to -1 and 0 and clear the owner.
  ++record->lock_count;
  ++record->recursion_count;
  record->owning_thread = kThisThread;
}

WIN32_API void leave_critical_section(void* section) {
  if (section == nullptr) return;
  auto* record = static_cast<CriticalSection*>(section);
  // A leave without a matching enter is ignored, so the counts never drop below their fresh
  // values.
  if (record->recursion_count <= 0) return;
  --record->lock_count;
  if (--record->recursion_count == 0) record->owning_thread = 0;
}

WIN32_API uint32_t get_last_error() { return win32_last_error(); }

// Null asks for the program itself. A name is looked up among mapped modules only, and the
// module's base address is its handle.
WIN32_API void* get_module_handle_a(const char* name) {
  if (name == nullptr) return program_handle();
  const MappedModule* module = mapped_module_named(name);
  if (module == nullptr) {
    win32_set_last_error(kErrorModNotFound);
    return nullptr;
  }
  return reinterpret_cast<void*>(uintptr_t{module->base});
}

// Narrows the name unit by unit: units below 0x100 keep their value and the others become '?'
// before the lookup.
WIN32_API void* get_module_handle_w(const uint16_t* name) {
  if (name == nullptr) return program_handle();
  std::string narrow;
  for (const uint16_t* p = name; *p != 0; ++p)
    narrow.push_back(*p < 0x100 ? static_cast<char>(*p) : '?');
  return get_module_handle_a(narrow.c_str());
}

// Maps nothing new: only a module already mapped is found, and no reference count is kept, which
// is why free_library just answers success.
WIN32_API void* load_library_a(const char* name) {
  if (name == nullptr) {
    win32_set_last_error(kErrorInvalidParameter);
    return nullptr;
  }
  const MappedModule* module = mapped_module_named(name);
  if (module == nullptr) {
    win32_set_last_error(kErrorModNotFound);
    return nullptr;
  }
  return reinterpret_cast<void*>(uintptr_t{module->base});
}

// Succeeds for any mapped module's handle or the program handle, and unloads nothing.
WIN32_API int32_t free_library(void* module) {
  if (mapped(module) != nullptr || module == program_handle()) return 1;
  win32_set_last_error(kErrorInvalidHandle);
  return 0;
}

// A mapped module exports nothing the runtime asks for: it only probes for
// optional helpers such as libgcc's frame registration.
WIN32_API void* get_proc_address(void* module, const char*) {
  // The error separates a known module that lacks the export (proc not found) from an unknown
  // handle.
  win32_set_last_error(mapped(module) != nullptr || module == program_handle()
                           ? kErrorProcNotFound
                           : kErrorInvalidHandle);
  return nullptr;
}

WIN32_API uint32_t get_module_file_name_a(void* module, char* path,
                                          uint32_t size) {
  // Null or the program handle means the host program, whose path comes from win32_program_path.
  // If win32_call_fails reports true for that case, the call returns 0 at once.
  const bool program = module == nullptr || module == program_handle();
  if (program && win32_call_fails("KERNEL32!GetModuleFileNameA", "program"))
    return 0;
  const MappedModule* found = program ? nullptr : mapped(module);
  if (!program && found == nullptr) {
    win32_set_last_error(kErrorModNotFound);
    return 0;
  }
  const std::string& text = program ? win32_program_path() : found->path;
  // A null or zero-sized buffer fails before anything is copied.
  if (path == nullptr || size == 0) {
    win32_set_last_error(kErrorInsufficientBuffer);
    return 0;
  }
  // Example: a 10-character path with size 8 copies 7 characters plus the terminator, returns 8
  // and sets the buffer error. With size 11 the whole path fits, 10 is returned and the error is
  // cleared.
  if (text.size() >= size) {
    // Truncated to fit, terminator included, and said so.
    std::memcpy(path, text.data(), size - 1);
    path[size - 1] = '\0';
    win32_set_last_error(kErrorInsufficientBuffer);
    return size;
  }
  std::memcpy(path, text.c_str(), text.size() + 1);
  win32_set_last_error(0);
  return static_cast<uint32_t>(text.size());
}

WIN32_API void* find_resource_a(void* module, const char* name,
                                const char* type) {
  // Resource handles are PeResource pointers. A text type of "WAVE" in any case may be made to
  // fail first through win32_call_fails, and is noted through win32_note_call when not found.
  const ResourceKey type_key = resource_key(type);
  const bool wave = type_key.id < 0 && type_key.text.size() == 4 &&
                    strncasecmp(type_key.text.c_str(), "WAVE", 4) == 0;
  if (wave && win32_call_fails("KERNEL32!FindResourceA", "WAVE")) {
    win32_set_last_error(kErrorResourceNameNotFound);
    return nullptr;
  }
  // A null or unknown module handle skips the lookup and fails like a missing name.
  const MappedModule* found = mapped(module);
  const PeResource* resource = nullptr;
  if (found != nullptr) {
    const ResourceKey name_key = resource_key(name);
    resource = win32_find_resource(*found, type_key.id, type_key.text,
                                   name_key.id, name_key.text);
  }
  if (resource == nullptr) {
    if (wave) win32_note_call("KERNEL32!FindResourceA", false, "WAVE");
    win32_set_last_error(kErrorResourceNameNotFound);
    return nullptr;
  }
  return const_cast<PeResource*>(resource);
}

// Loading is identity: the handle is checked and returned unchanged, and lock_resource turns it
// into the data's address.
WIN32_API void* load_resource(void*, void* resource) {
  if (win32_resource_from_handle(resource) == nullptr) {
    win32_set_last_error(kErrorInvalidHandle);
    return nullptr;
  }
  return resource;
}

// Gives the data's address inside the module's mapping, or null for an unknown handle without
// setting an error.
WIN32_API void* lock_resource(void* loaded) {
  const PeResource* resource = win32_resource_from_handle(loaded);
  return resource == nullptr
             ? nullptr
             : reinterpret_cast<void*>(uintptr_t{resource->address});
}

WIN32_API uint32_t sizeof_resource(void*, void* resource) {
  const PeResource* found = win32_resource_from_handle(resource);
  if (found == nullptr) {
    win32_set_last_error(kErrorInvalidHandle);
    return 0;
  }
  return found->bytes;
}

// Always 0: no byte is treated as the first of a double-byte character.
WIN32_API int32_t is_dbcs_lead_byte_ex(uint32_t, uint8_t) { return 0; }

// Never sleeps more than a second: a module waiting on a sound or a
// device must not stall the host.
WIN32_API void sleep(uint32_t milliseconds) {
  // Example: 2500 ms and 1500 ms both sleep 1 s; 250 ms becomes 0 s plus 250,000,000 ns.
  if (milliseconds > 1000) milliseconds = 1000;
  timespec wait{.tv_sec = static_cast<time_t>(milliseconds / 1000),
                .tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000};
  // When a signal interrupts nanosleep it stores the time left in wait, so the loop sleeps only
  // the remainder.
  while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
  }
}

WIN32_API void* tls_get_value(uint32_t index) {
  // An index at or past kTlsSlots fails with an invalid parameter.
  if (index >= kTlsSlots) {
    win32_set_last_error(kErrorInvalidParameter);
    return nullptr;
  }
  // A null slot is told from a failure by the last error being 0.
  win32_set_last_error(0);
  // Until win32_thread_block_ready is set, every slot reads as null with the error cleared.
  if (!win32_thread_block_ready) return nullptr;
  uint32_t value = 0;
  // Reads one 32-bit slot through the fs segment, four bytes per index, starting at offset 0xE10.
  asm volatile("movl %%fs:0xE10(,%1,4), %0" : "=r"(value) : "r"(index));
  return reinterpret_cast<void*>(uintptr_t{value});
}

WIN32_API uint32_t virtual_query(const void* address, void* info,
                                 uint32_t info_bytes) {
  // Outside any mapped module the answer is a single committed, private, read-write page.
  if (info == nullptr) {
    win32_set_last_error(kErrorInvalidParameter);
    return 0;
  }
  // A buffer shorter than the 28-byte record fails with a bad-length error.
  if (info_bytes < sizeof(MemoryBasicInformation)) {
    win32_set_last_error(kErrorBadLength);
    return 0;
  }
  const uint32_t page = address_of(address) & ~(kPageBytes - 1);
  MemoryBasicInformation result{.base_address = page,
                                .allocation_base = page,
                                .allocation_protect = kPageReadWrite,
                                .region_size = kPageBytes,
                                .state = kMemCommit,
                                .protect = kPageReadWrite,
                                .type = kMemPrivate};
  if (const MappedModule* module = mapped_module_containing(page)) {
    // The run of pages from this one on that share its protection.
    const uint64_t end =
        (uint64_t{module->base} + module->size + kPageBytes - 1) &
        ~uint64_t{kPageBytes - 1};
    const uint32_t protection = recorded_protection(page);
    // Example: if page 0x400000 and the next page are read-only and 0x402000 is read-write, the
    // region size is 0x2000.
    uint64_t next = uint64_t{page} + kPageBytes;
    while (next < end &&
           recorded_protection(static_cast<uint32_t>(next)) == protection)
      next += kPageBytes;
    result = {.base_address = page,
              .allocation_base = module->base,
              .allocation_protect = kPageExecuteWriteCopy,
              .region_size = static_cast<uint32_t>(next - page),
              .state = kMemCommit,
              .protect = protection,
              .type = kMemImage};
  }
  // Exactly 28 bytes are written, leaving the rest of a larger buffer untouched, and 28 is
  // returned.
  std::memcpy(info, &result, sizeof result);
  return sizeof result;
}

// Only a mapped module's own pages: the module has no business with the
// host's.
WIN32_API int32_t virtual_protect(void* address, uint32_t bytes,
                                  uint32_t protection,
                                  uint32_t* old_protection) {
  const ProtectionRow* row = protection_row(protection);
  // The request is checked before memory is touched: an unknown code, a null old_protection or
  // zero bytes fail.
  if (row == nullptr || old_protection == nullptr || bytes == 0) {
    win32_set_last_error(kErrorInvalidParameter);
    return 0;
  }
  // The range is widened to whole pages. Address 0x401800 with 0x1000 bytes gives start 0x401000,
  // end 0x403000 and length 0x2000.
  const uint32_t start = address_of(address) & ~(kPageBytes - 1);
  const uint64_t end =
      (uint64_t{address_of(address)} + bytes + kPageBytes - 1) &
      ~uint64_t{kPageBytes - 1};
  // The whole range must lie inside the module that holds the first page, whose end is rounded up
  // to a page.
  const MappedModule* module = mapped_module_containing(start);
  if (module == nullptr ||
      end > ((uint64_t{module->base} + module->size + kPageBytes - 1) &
             ~uint64_t{kPageBytes - 1})) {
    win32_set_last_error(kErrorInvalidAddress);
    return 0;
  }
  const uint32_t length = static_cast<uint32_t>(end - start);
  // The host pages change first. If mprotect fails, nothing is recorded and old_protection is left
  // unset.
  if (mprotect(reinterpret_cast<void*>(uintptr_t{start}), length,
               row->host_protection) != 0) {
    win32_set_last_error(kErrorInvalidAddress);
    return 0;
  }
  *old_protection = recorded_protection(start);
  // old_protection was read just before this from the first page's record, so it holds that page's
  // earlier protection. The requested code, modifier bits included, is recorded for every page in
  // the range.
  win32_record_protection(start, length, protection);
  return 1;
}

// Returns the number of UTF-16 units. With wide_units 0 it only counts, so a caller can size the
// buffer before a second call.
WIN32_API int32_t multi_byte_to_wide_char(uint32_t code_page, uint32_t flags,
                                          const char* text, int32_t text_bytes,
                                          uint16_t* wide, int32_t wide_units) {
  const CodePage kind = code_page_kind(code_page);
  if (kind == CodePage::kUnknown || text == nullptr || text_bytes == 0 ||
      text_bytes < -1 || wide_units < 0 ||
      (wide_units > 0 && wide == nullptr)) {
    win32_set_last_error(kErrorInvalidParameter);
    return 0;
  }
  // With -1 the terminator is converted and counted too. An explicit length converts exactly that
  // many bytes, zeros included.
  const int32_t length = text_bytes == -1
                             ? static_cast<int32_t>(std::strlen(text)) + 1
                             : text_bytes;
  const auto* bytes = reinterpret_cast<const uint8_t*>(text);
  Output<uint16_t> output{.out = wide, .capacity = wide_units};
  for (int32_t i = 0; i < length;) {
    if (kind == CodePage::kLatin1) {
      // Latin-1 maps each byte to the unit of the same value.
      output.put(bytes[i++]);
      continue;
    }
    int32_t used = 0;
    const int32_t point = decode_utf8(bytes + i, length - i, &used);
    i += used;
    if (point < 0) {
      // With the invalid-chars flag, a bad sequence fails the whole call. Otherwise it becomes one
      // U+FFFD, and decoding resumes after the bytes it used.
      if ((flags & kErrInvalidChars) != 0) {
        win32_set_last_error(kErrorNoUnicodeTranslation);
        return 0;
      }
      output.put(kReplacement);
    } else if (point >= 0x10000) {
      // A code point past the 16-bit range becomes a pair. For example, 0x10437 becomes D801 DC37.
      output.put(static_cast<uint16_t>(0xD800 + ((point - 0x10000) >> 10)));
      output.put(static_cast<uint16_t>(0xDC00 + ((point - 0x10000) & 0x3FF)));
    } else {
      output.put(static_cast<uint16_t>(point));
    }
  }
  // An overflow fails the whole call, even though the buffer already holds the units that fit.
  if (output.overflow) {
    win32_set_last_error(kErrorInsufficientBuffer);
    return 0;
  }
  return output.written;
}

// The flags argument is ignored. For UTF-8, default_char and used_default must both be null.
WIN32_API int32_t wide_char_to_multi_byte(uint32_t code_page, uint32_t,
                                          const uint16_t* wide,
                                          int32_t wide_units, char* text,
                                          int32_t text_bytes,
                                          const char* default_char,
                                          int32_t* used_default) {
  const CodePage kind = code_page_kind(code_page);
  if (kind == CodePage::kUnknown || wide == nullptr || wide_units == 0 ||
      wide_units < -1 || text_bytes < 0 ||
      (text_bytes > 0 && text == nullptr) ||
      (kind == CodePage::kUtf8 &&
       (default_char != nullptr || used_default != nullptr))) {
    win32_set_last_error(kErrorInvalidParameter);
    return 0;
  }
  // With -1 the count runs through the terminator, which is converted too; for example, "ab" gives
  // 3.
  int32_t length = wide_units;
  if (wide_units == -1) {
    length = 1;
    for (const uint16_t* p = wide; *p != 0; ++p) ++length;
  }
  // A Latin-1 unit of 0x100 or more becomes default_char's first byte, or '?' when none is given,
  // and sets used_default.
  const char substitute = default_char != nullptr ? *default_char : '?';
  if (used_default != nullptr) *used_default = 0;
  Output<char> output{.out = text, .capacity = text_bytes};
  for (int32_t i = 0; i < length; ++i) {
    uint32_t point = wide[i];
    if (kind == CodePage::kLatin1) {
      if (point < 0x100) {
        output.put(static_cast<char>(point));
      } else {
        output.put(substitute);
        if (used_default != nullptr) *used_default = 1;
      }
      continue;
    }
    // A high surrogate followed by a low one joins into one point; D801 DC37 gives 0x10437. A lone
    // surrogate becomes U+FFFD, which takes three bytes.
    if (point >= 0xD800 && point < 0xDC00 && i + 1 < length &&
        wide[i + 1] >= 0xDC00 && wide[i + 1] < 0xE000) {
      point = 0x10000 + ((point - 0xD800) << 10) + (wide[i + 1] - 0xDC00);
      ++i;
    } else if (point >= 0xD800 && point < 0xE000) {
      point = kReplacement;
    }
    // Byte lengths: one below 0x80, two below 0x800, three below 0x10000, four above.
    if (point < 0x80) {
      output.put(static_cast<char>(point));
    } else if (point < 0x800) {
      output.put(static_cast<char>(0xC0 | (point >> 6)));
      output.put(static_cast<char>(0x80 | (point & 0x3F)));
    } else if (point < 0x10000) {
      output.put(static_cast<char>(0xE0 | (point >> 12)));
      output.put(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
      output.put(static_cast<char>(0x80 | (point & 0x3F)));
    } else {
      output.put(static_cast<char>(0xF0 | (point >> 18)));
      output.put(static_cast<char>(0x80 | ((point >> 12) & 0x3F)));
      output.put(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
      output.put(static_cast<char>(0x80 | (point & 0x3F)));
    }
  }
  // As above, an overflow fails the whole call.
  if (output.overflow) {
    win32_set_last_error(kErrorInsufficientBuffer);
    return 0;
  }
  return output.written;
}

}  // namespace kernel32
