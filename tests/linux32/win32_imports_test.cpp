// The Windows functions the linux32 host hands a mapped module, called
// through the addresses the loader binds, with the module's conventions.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

#include "host/loader/win32/win32.h"
#include "host/validate/sound_calls_linux32.h"

namespace {

// Maps a plain function type to a pointer type with the x86 stdcall convention, where the callee
// pops its own arguments. Only the R(A...) specialization is defined, so any other template
// argument fails to compile.
template <typename Signature>
struct Stdcall;
template <typename R, typename... A>
struct Stdcall<R(A...)> {
  using Type = R(__attribute__((stdcall)) *)(A...);
};

// Resolves an entry through the same lookup the loader binds imports with, and casts it to a
// stdcall pointer. A missing name is recorded as a test failure, and the null address is still
// returned to the caller.
template <typename Signature>
typename Stdcall<Signature>::Type api(const char* library, const char* name) {
  void* address = win32_function(library, name);
  EXPECT_NE(address, nullptr) << library << "!" << name;
  return reinterpret_cast<typename Stdcall<Signature>::Type>(address);
}

// Runtime functions are looked up the same way but cast to a plain pointer, because the C
// runtime's entries use the caller-cleans convention rather than stdcall.
template <typename Signature>
Signature* crt(const char* name) {
  void* address = win32_function("msvcrt.dll", name);
  EXPECT_NE(address, nullptr) << name;
  return reinterpret_cast<Signature*>(address);
}

// A COM method by its place in the object's table, `this` first.
template <typename R, typename... A>
R call(void* object, int index, A... arguments) {
  // The object's first word points at its method table. The slot at `index` is called with the
  // object as the hidden first argument, so the indices must follow the interface's order, as the
  // device and buffer constants below do.
  auto* table = *static_cast<void***>(object);
  auto method =
      reinterpret_cast<R(__attribute__((stdcall))*)(void*, A...)>(table[index]);
  return method(object, arguments...);
}

// Packs four characters little-endian with the first character lowest. For example, fourcc("WAVE")
// is 0x45564157, the same value those four bytes give when a RIFF file's id is loaded as a 32-bit
// word.
constexpr uint32_t fourcc(const char (&text)[5]) {
  return uint32_t{static_cast<uint8_t>(text[0])} |
         uint32_t{static_cast<uint8_t>(text[1])} << 8 |
         uint32_t{static_cast<uint8_t>(text[2])} << 16 |
         uint32_t{static_cast<uint8_t>(text[3])} << 24;
}

// Narrows a pointer to the 32-bit form the module's structures hold. It is exact only where
// pointers fit in 32 bits.
uint32_t address_of(const void* pointer) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer));
}

// The reverse direction: a module base, used as the handle the Windows functions take.
void* handle_of(uint32_t base) {
  return reinterpret_cast<void*>(uintptr_t{base});
}

// Little-endian RIFF bytes built piece by piece.
struct Block {
  // Builder calls chain by returning *this, and every multi-byte value is appended low byte first.
  std::vector<uint8_t> bytes;
  Block& word(uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(value >> (8 * i)));
    return *this;
  }
  Block& half(uint16_t value) {
    bytes.push_back(uint8_t(value));
    bytes.push_back(uint8_t(value >> 8));
    return *this;
  }
  Block& id(const char (&text)[5]) { return word(fourcc(text)); }
  // Appends `count` copies of one byte, for padding or filler.
  Block& fill(uint32_t count, uint8_t value) {
    bytes.insert(bytes.end(), count, value);
    return *this;
  }
};

// RIFF WAVE: an odd-sized LIST chunk first, then "fmt " and `data_bytes`
// samples counting up from 1.
Block wave_block(uint32_t data_bytes) {
  // With data_bytes 5 the block is 12 (RIFF header) + 14 (LIST with its pad) + 24 (fmt) + 14 (data
  // header, five samples, pad) = 64 bytes.
  Block block;
  block.id("RIFF").word(0).id("WAVE");
  // LIST declares 5 bytes: "INFO" plus one 0xEE. The trailing 0 is the pad that puts the next
  // chunk on an even offset, so a walker that ignored padding would read the "fmt " header one
  // byte early.
  block.id("LIST").word(5).id("INFO").fill(1, 0xEE).fill(1, 0);  // padded
  // The 16 format bytes in WaveFormat's order: tag 1, one channel, 11025 as both rate and average
  // bytes per second, align 1, and 8 bits.
  block.id("fmt ")
      .word(16)
      .half(1)
      .half(1)
      .word(11025)
      .word(11025)
      .half(1)
      .half(8);
  block.id("data").word(data_bytes);
  // Sample i holds i + 1, so a read that starts or stops in the wrong place shows up as a shifted
  // or cut sequence.
  for (uint32_t i = 0; i < data_bytes; ++i)
    block.bytes.push_back(uint8_t(i + 1));
  // An odd data size gets one pad byte, which belongs to the block but not to the data chunk's
  // declared size.
  if (data_bytes % 2 == 1) block.bytes.push_back(0);
  // The RIFF size counts everything after its own 8-byte header, and is patched in once the length
  // is known. For five samples that is 64 - 8 = 56.
  const uint32_t riff_bytes = uint32_t(block.bytes.size() - 8);
  std::memcpy(block.bytes.data() + 4, &riff_bytes, 4);
  return block;
}

// Eighteen 32-bit words for the memory-file descriptor. Only the words the tests set carry meaning
// here, and the size is pinned so the layout matches what the host reads.
struct MmioInfo {
  uint32_t words[18];
};
static_assert(sizeof(MmioInfo) == 72);
// The chunk record descend fills in: the id and size of the chunk found, its form type for RIFF,
// and the offset of its data from the start of the file.
struct ChunkInfo {
  uint32_t id, size, form, data_offset, flags;
};
static_assert(sizeof(ChunkInfo) == 20);

// Search flags for descend: find a chunk by its id, or find a RIFF chunk by its form type.
constexpr uint32_t kFindChunk = 0x10;
constexpr uint32_t kFindRiff = 0x20;
constexpr uint32_t kChunkNotFound = 265;

// All five memory-file functions are resolved once per instance. The library is spelled both
// "WINMM.DLL" and "winmm", which works only because library lookup ignores case and the extension.
struct Mmio {
  Stdcall<void*(char*, MmioInfo*, uint32_t)>::Type open =
      api<void*(char*, MmioInfo*, uint32_t)>("WINMM.DLL", "mmioOpenA");
  Stdcall<uint32_t(void*, ChunkInfo*, const ChunkInfo*, uint32_t)>::Type
      descend = api<uint32_t(void*, ChunkInfo*, const ChunkInfo*, uint32_t)>(
          "winmm", "mmioDescend");
  Stdcall<uint32_t(void*, ChunkInfo*, uint32_t)>::Type ascend =
      api<uint32_t(void*, ChunkInfo*, uint32_t)>("winmm", "mmioAscend");
  Stdcall<int32_t(void*, char*, int32_t)>::Type read =
      api<int32_t(void*, char*, int32_t)>("winmm", "mmioRead");
  Stdcall<uint32_t(void*, uint32_t)>::Type close =
      api<uint32_t(void*, uint32_t)>("winmm", "mmioClose");

  // Word 1 carries the "MEM " code, word 5 the length and word 6 the address. The vector must
  // therefore outlive the open file and must not reallocate while it is open.
  void* open_memory(std::vector<uint8_t>& bytes) {
    MmioInfo info{};
    info.words[1] = fourcc("MEM ");
    info.words[5] = uint32_t(bytes.size());
    info.words[6] = address_of(bytes.data());
    return open(nullptr, &info, 2);
  }
};

TEST(Win32Functions, ProvidesExactlyTheModuleImports) {
  // Every import the module binds, as library!function. The host must provide these and no others.
  std::vector<std::string> expected = {
      "dsound.dll!DirectSoundCreate",
      "KERNEL32.dll!DeleteCriticalSection",
      "KERNEL32.dll!EnterCriticalSection",
      "KERNEL32.dll!FindResourceA",
      "KERNEL32.dll!FreeLibrary",
      "KERNEL32.dll!GetLastError",
      "KERNEL32.dll!GetModuleFileNameA",
      "KERNEL32.dll!GetModuleHandleA",
      "KERNEL32.dll!GetModuleHandleW",
      "KERNEL32.dll!GetProcAddress",
      "KERNEL32.dll!InitializeCriticalSection",
      "KERNEL32.dll!IsDBCSLeadByteEx",
      "KERNEL32.dll!LeaveCriticalSection",
      "KERNEL32.dll!LoadLibraryA",
      "KERNEL32.dll!LoadResource",
      "KERNEL32.dll!LockResource",
      "KERNEL32.dll!MultiByteToWideChar",
      "KERNEL32.dll!SizeofResource",
      "KERNEL32.dll!Sleep",
      "KERNEL32.dll!TlsGetValue",
      "KERNEL32.dll!VirtualProtect",
      "KERNEL32.dll!VirtualQuery",
      "KERNEL32.dll!WideCharToMultiByte",
      "msvcrt.dll!__mb_cur_max",
      "msvcrt.dll!_amsg_exit",
      "msvcrt.dll!_errno",
      "msvcrt.dll!_initterm",
      "msvcrt.dll!_iob",
      "msvcrt.dll!_lock",
      "msvcrt.dll!_unlock",
      "msvcrt.dll!abort",
      "msvcrt.dll!atoi",
      "msvcrt.dll!calloc",
      "msvcrt.dll!fputc",
      "msvcrt.dll!free",
      "msvcrt.dll!fwrite",
      "msvcrt.dll!localeconv",
      "msvcrt.dll!malloc",
      "msvcrt.dll!memcpy",
      "msvcrt.dll!memset",
      "msvcrt.dll!realloc",
      "msvcrt.dll!setlocale",
      "msvcrt.dll!strchr",
      "msvcrt.dll!strerror",
      "msvcrt.dll!strlen",
      "msvcrt.dll!strncmp",
      "msvcrt.dll!vfprintf",
      "msvcrt.dll!wcslen",
      "USER32.dll!FindWindowA",
      "WINMM.DLL!mmioAscend",
      "WINMM.DLL!mmioClose",
      "WINMM.DLL!mmioDescend",
      "WINMM.DLL!mmioOpenA",
      "WINMM.DLL!mmioRead",
  };
  std::vector<std::string> provided = win32_function_names();
  // Both lists are sorted so the comparison ignores the order the host lists its functions in. Any
  // extra or missing name shows up in the diff.
  std::sort(expected.begin(), expected.end());
  std::sort(provided.begin(), provided.end());
  EXPECT_EQ(provided, expected);

  // Distinct addresses; the library matched without case or ".dll".
  std::vector<void*> addresses;
  // Each provided name is split at the '!' and looked up again, so every name the host lists must
  // also resolve.
  for (const std::string& name : provided) {
    const size_t bang = name.find('!');
    addresses.push_back(
        win32_function(name.substr(0, bang), name.substr(bang + 1)));
  }
  // After sorting, two equal neighbours would mean two imports share one address.
  std::sort(addresses.begin(), addresses.end());
  EXPECT_EQ(std::adjacent_find(addresses.begin(), addresses.end()),
            addresses.end());
  // Library names match without case and with or without ".dll". Function names do not: lowercase
  // "sleep" fails.
  EXPECT_EQ(win32_function("kernel32", "Sleep"),
            win32_function("KERNEL32.DLL", "Sleep"));
  EXPECT_EQ(win32_function("KERNEL32.dll", "sleep"), nullptr);
  // A function outside the list, or a known function asked of the wrong library, resolves to null.
  EXPECT_EQ(win32_function("KERNEL32.dll", "ExitProcess"), nullptr);
  EXPECT_EQ(win32_function("gdi32.dll", "Sleep"), nullptr);

  // __mb_cur_max is data, not code: its address points at an int32 that holds 1.
  EXPECT_EQ(*static_cast<int32_t*>(win32_function("msvcrt", "__mb_cur_max")),
            1);
}

// --- Modules and resources -------------------------------------------------

struct ModuleFixture : testing::Test {
  // Base of the fake module. A handle equal to kBase identifies it in every call below.
  static constexpr uint32_t kBase = 0x10000000;
  // The resources point into these fixture arrays. LockResource must therefore return exactly
  // these addresses, and SizeofResource their sizes.
  uint8_t wave[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  uint8_t bitmap[4] = {9, 9, 9, 9};

  // Registers two resources. The first is the recording, typed by the name "WAVE" with id 301 and
  // no numeric type. The second is the bitmap, typed by id 2 with the name "NEEDLE" and no numeric
  // id.
  void SetUp() override {
    add_mapped_module({.base = kBase,
                       .size = 0x20000,
                       .path = "C:\\panel\\Corvelain_Instr.gau",
                       .resources = {
                           {.type_id = -1,
                            .type_name = "WAVE",
                            .id = 301,
                            .name = "",
                            .address = address_of(wave),
                            .bytes = sizeof wave},
                           {.type_id = 2,
                            .type_name = "",
                            .id = -1,
                            .name = "NEEDLE",
                            .address = address_of(bitmap),
                            .bytes = sizeof bitmap},
                       }});
    // Counters are cleared after registering so each test starts from zero. They are cleared again
    // in TearDown so a failure flag never reaches the next test.
    sound_calls_reset();
  }
  void TearDown() override {
    // Unregistering the base keeps later tests from resolving this module by name.
    remove_mapped_module(kBase);
    sound_calls_reset();
  }
};

using ModuleHandles = ModuleFixture;

TEST_F(ModuleHandles, ByNameFileAndProgram) {
  auto by_name = api<void*(const char*)>("kernel32", "GetModuleHandleA");
  auto by_wide = api<void*(const uint16_t*)>("kernel32", "GetModuleHandleW");
  auto load = api<void*(const char*)>("kernel32", "LoadLibraryA");
  auto last_error = api<uint32_t()>("kernel32", "GetLastError");
  auto file_name =
      api<uint32_t(void*, char*, uint32_t)>("kernel32", "GetModuleFileNameA");
  auto proc = api<void*(void*, const char*)>("kernel32", "GetProcAddress");
  auto free_library = api<int32_t(void*)>("kernel32", "FreeLibrary");

  // Module names match without case, with or without the extension, and with any directory in
  // front ignored.
  for (const char* name : {"Corvelain_Instr.gau", "corvelain_instr",
                           "CORVELAIN_INSTR.GAU", "D:\\x\\corvelain_instr.gau"})
    EXPECT_EQ(by_name(name), handle_of(kBase)) << name;
  // A different extension, a prefix of the name and a system library's name all fail.
  for (const char* name :
       {"Corvelain_Instr.dll2", "Corvelain", "kernel32.dll"}) {
    // The last error is cleared first, so the 126 read back must come from this failed call.
    win32_set_last_error(0);
    EXPECT_EQ(by_name(name), nullptr) << name;
    EXPECT_EQ(last_error(), 126u) << name;
  }
  // The wide lookup takes 16-bit units ending in 0, lowercase and without extension, and finds the
  // same base.
  const uint16_t wide_name[] = {'c', 'o', 'r', 'v', 'e', 'l', 'a', 'i',
                                'n', '_', 'i', 'n', 's', 't', 'r', 0};
  EXPECT_EQ(by_wide(wide_name), handle_of(kBase));
  // LoadLibraryA returns the base of a module that is already mapped. A library that is not mapped
  // gives null and the same last error.
  EXPECT_EQ(load("Corvelain_Instr.gau"), handle_of(kBase));
  EXPECT_EQ(load("libgcc_s_dw2-1.dll"), nullptr);
  EXPECT_EQ(last_error(), 126u);

  // A null name asks for the program itself. Narrow and wide calls give the same non-null handle,
  // and it belongs to no mapped module.
  void* program = by_name(nullptr);
  ASSERT_NE(program, nullptr);
  EXPECT_EQ(by_wide(nullptr), program);
  EXPECT_EQ(find_mapped_module(address_of(program)), nullptr);

  char path[64];
  // The returned length excludes the terminator: the module's path has 28 characters.
  EXPECT_EQ(file_name(handle_of(kBase), path, sizeof path), 28u);
  EXPECT_STREQ(path, "C:\\panel\\Corvelain_Instr.gau");
  // The program path is global host state. A null handle reads it back, 14 characters here.
  win32_set_program_path("C:\\fs9\\fs9.exe");
  EXPECT_EQ(file_name(nullptr, path, sizeof path), 14u);
  EXPECT_STREQ(path, "C:\\fs9\\fs9.exe");
  // Too small: truncated, terminated, the size returned.
  EXPECT_EQ(file_name(program, path, 5), 5u);
  EXPECT_STREQ(path, "C:\\f");
  // Truncation sets the last error to 122 while still returning the buffer size.
  EXPECT_EQ(last_error(), 122u);
  // An unknown handle gives length 0.
  EXPECT_EQ(file_name(handle_of(0x12345678), path, sizeof path), 0u);
  // The path is put back so later tests see the host's usual program path.
  win32_set_program_path("C:\\corvelain\\corvelain_host.exe");

  // GetProcAddress on the mapped module finds neither a name nor a small-integer ordinal.
  EXPECT_EQ(proc(handle_of(kBase), "__register_frame_info"), nullptr);
  EXPECT_EQ(proc(handle_of(kBase), reinterpret_cast<const char*>(7)), nullptr);
  // FreeLibrary returns 1 for a mapped module's handle and 0 for an unknown base.
  EXPECT_EQ(free_library(handle_of(kBase)), 1);
  EXPECT_EQ(free_library(handle_of(0x12345678)), 0);
}

// One FindResourceA call. Name and type are each either a small integer or the address of text,
// the two forms the call packs into a char pointer.
struct ResourceCase {
  const char* label;
  uintptr_t name;  // an identifier, or the text's address
  uintptr_t type;
  int found;  // 0: none, 1: the recording, 2: the bitmap
};

// "#301" spells id 301 in decimal, "#301x" adds trailing junk, and "#2" spells type id 2. The
// cases below show that text names and types match regardless of case.
const char kWave[] = "wave";
const char kHash301[] = "#301";
const char kHash302[] = "#301x";
const char kNeedle[] = "needle";
const char kHash2[] = "#2";

// The first four entries look for the recording and the next four for the bitmap. A found value of
// 0 expects null and last error 1814.
const ResourceCase kResourceCases[] = {
    {.label = "id, text type",
     .name = 301,
     .type = uintptr_t(kWave),
     .found = 1},
    {.label = "#id",
     .name = uintptr_t(kHash301),
     .type = uintptr_t(kWave),
     .found = 1},
    {.label = "#id with junk",
     .name = uintptr_t(kHash302),
     .type = uintptr_t(kWave),
     .found = 0},
    {.label = "other id", .name = 302, .type = uintptr_t(kWave), .found = 0},
    {.label = "text name, id type",
     .name = uintptr_t(kNeedle),
     .type = 2,
     .found = 2},
    {.label = "text name, #id type",
     .name = uintptr_t(kNeedle),
     .type = uintptr_t(kHash2),
     .found = 2},
    {.label = "id for a text name", .name = 301, .type = 2, .found = 0},
    {.label = "text type for an id type",
     .name = uintptr_t(kNeedle),
     .type = uintptr_t(kWave),
     .found = 0},
};

// Combines the module fixture with a parameter, so each table entry runs against the same two
// resources.
struct Resources : ModuleFixture, testing::WithParamInterface<ResourceCase> {};

TEST_P(Resources, FindLoadLockSize) {
  auto find =
      api<void*(void*, const char*, const char*)>("kernel32", "FindResourceA");
  auto load = api<void*(void*, void*)>("kernel32", "LoadResource");
  auto lock = api<void*(void*)>("kernel32", "LockResource");
  auto size = api<uint32_t(void*, void*)>("kernel32", "SizeofResource");
  auto last_error = api<uint32_t()>("kernel32", "GetLastError");
  const ResourceCase& c = GetParam();
  void* module = handle_of(kBase);
  // Integers and text addresses both travel as char pointers, as the Windows signature takes them.
  void* found = find(module, reinterpret_cast<const char*>(c.name),
                     reinterpret_cast<const char*>(c.type));
  // A miss must return null and set the last error to 1814.
  if (c.found == 0) {
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(last_error(), 1814u);
    return;
  }
  ASSERT_NE(found, nullptr);
  // LoadResource and LockResource pass through to the fixture array, so the pointer is compared
  // against `wave` or `bitmap` itself.
  void* loaded = load(module, found);
  EXPECT_EQ(lock(loaded), c.found == 1 ? static_cast<void*>(wave) : bitmap);
  EXPECT_EQ(size(module, found), c.found == 1 ? sizeof wave : sizeof bitmap);
}

// Runs FindLoadLockSize once for each of the eight cases.
INSTANTIATE_TEST_SUITE_P(Forms, Resources, testing::ValuesIn(kResourceCases));

TEST_F(ModuleHandles, ResourceHandlesAreChecked) {
  auto find =
      api<void*(void*, const char*, const char*)>("kernel32", "FindResourceA");
  auto load = api<void*(void*, void*)>("kernel32", "LoadResource");
  auto lock = api<void*(void*)>("kernel32", "LockResource");
  auto size = api<uint32_t(void*, void*)>("kernel32", "SizeofResource");
  const char* bitmap_type = reinterpret_cast<const char*>(2);
  // A null module does not stand for this module here, and an unknown base finds nothing either.
  EXPECT_EQ(find(nullptr, "NEEDLE", bitmap_type), nullptr);
  EXPECT_EQ(find(handle_of(0x12345678), "NEEDLE", bitmap_type), nullptr);
  // LoadResource refuses a pointer that FindResourceA never returned, and LockResource refuses one
  // that LoadResource never returned. SizeofResource of null is 0.
  EXPECT_EQ(load(handle_of(kBase), wave), nullptr);
  EXPECT_EQ(lock(wave), nullptr);
  EXPECT_EQ(size(handle_of(kBase), nullptr), 0u);
  // Only a recording missing is a failure of the module's sound.
  EXPECT_FALSE(sound_calls_failed());
  // The failed lookup of recording 301 as "WAVE" is the call that sets the sound failure flag.
  EXPECT_EQ(find(nullptr, reinterpret_cast<const char*>(301), "WAVE"), nullptr);
  EXPECT_TRUE(sound_calls_failed());
}

// The pseudo-relocator's use: query the page, make it writable, patch it,
// put the protection back.
TEST(PageProtection, QueryAndProtectAMappedModulePage) {
  auto query =
      api<uint32_t(const void*, void*, uint32_t)>("kernel32", "VirtualQuery");
  auto protect = api<int32_t(void*, uint32_t, uint32_t, uint32_t*)>(
      "kernel32", "VirtualProtect");
  // Three read-only pages. The module covers 0x2800 bytes of them, two and a half pages.
  void* pages =
      mmap(nullptr, 0x3000, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(pages, MAP_FAILED);
  const uint32_t base = address_of(pages);
  add_mapped_module(
      {.base = base, .size = 0x2800, .path = "m.gau", .resources = {}});
  // The first page is recorded as 0x02, then 0x1800 bytes from the second page as 0x20. The query
  // below shows that range rounded up to whole pages, 0x2000 bytes.
  win32_record_protection(base, 0x1000, 0x02);
  win32_record_protection(base + 0x1000, 0x1800, 0x20);

  // Eight words, though only seven (28 bytes) are asked for: base, allocation base, allocation
  // protection, region size, state, protection and type.
  uint32_t info[8] = {};
  // 0x1234 lies in the second page, so the region starts at base + 0x1000 and runs 0x2000 bytes,
  // over both pages that share protection 0x20.
  ASSERT_EQ(query(static_cast<char*>(pages) + 0x1234, info, 28), 28u);
  EXPECT_EQ(info[0], base + 0x1000);  // page
  EXPECT_EQ(info[1], base);           // allocation base
  EXPECT_EQ(info[3], 0x2000u);        // the two executable pages
  EXPECT_EQ(info[4], 0x1000u);        // committed
  EXPECT_EQ(info[5], 0x20u);
  EXPECT_EQ(info[6], 0x1000000u);  // image

  uint32_t old = 0;
  // The four bytes at 0x1010 lie in the second page, so changing them splits that page off its
  // region.
  char* patched = static_cast<char*>(pages) + 0x1010;
  // The call hands the page's previous protection, 0x20, back through `old`.
  ASSERT_EQ(protect(patched, 4, 0x40, &old), 1);
  EXPECT_EQ(old, 0x20u);
  // The pages were mapped read-only, so this store succeeds only if the host changed the real
  // mapping too.
  patched[0] = 42;  // writable now
  ASSERT_EQ(query(patched, info, 28), 28u);
  EXPECT_EQ(info[5], 0x40u);
  // The region now ends after one page, because the third page kept 0x20.
  EXPECT_EQ(info[3], 0x1000u);  // the next page kept its protection
  // Restoring passes `old` both in and out, so the protection being replaced, 0x40, comes back.
  ASSERT_EQ(protect(patched, 4, old, &old), 1);
  EXPECT_EQ(old, 0x40u);

  // Outside any module: one committed private page; nothing changed there.
  int local = 0;
  // A stack address belongs to no module. It reports a single page, with type 0x20000 rather than
  // the module's.
  ASSERT_EQ(query(&local, info, 28), 28u);
  EXPECT_EQ(info[3], 0x1000u);
  EXPECT_EQ(info[6], 0x20000u);
  // A buffer one byte short of 28 gets nothing.
  EXPECT_EQ(query(patched, info, 27), 0u);
  // VirtualProtect refuses four cases: an address outside any module, a null out-pointer, a
  // protection value it does not know, and a range past the module's end. For the last, 0x1010 +
  // 0x2000 ends at 0x3010, beyond 0x2800.
  EXPECT_EQ(protect(&local, 4, 0x40, &old), 0);
  EXPECT_EQ(protect(patched, 4, 0x40, nullptr), 0);
  EXPECT_EQ(protect(patched, 4, 0x03, &old), 0);       // no such protection
  EXPECT_EQ(protect(patched, 0x2000, 0x04, &old), 0);  // runs past the module

  // Removing the module drops its recorded protections, which then read back as 0.
  remove_mapped_module(base);
  EXPECT_EQ(win32_page_protection(base + 0x1000), 0u);
  munmap(pages, 0x3000);
}

TEST(ThreadAndSections, WithoutTheThreadBlock) {
  auto tls = api<void*(uint32_t)>("kernel32", "TlsGetValue");
  auto last_error = api<uint32_t()>("kernel32", "GetLastError");
  // The last error is set to 5 first, so reading 0 after a valid index proves TlsGetValue clears
  // it.
  win32_set_last_error(5);
  EXPECT_EQ(tls(3), nullptr);
  EXPECT_EQ(last_error(), 0u);
  // Index 64 is refused with 87, while index 3 is accepted although no thread block holds a value.
  EXPECT_EQ(tls(64), nullptr);
  EXPECT_EQ(last_error(), 87u);

  auto init = api<void(void*)>("kernel32", "InitializeCriticalSection");
  auto enter = api<void(void*)>("kernel32", "EnterCriticalSection");
  auto leave = api<void(void*)>("kernel32", "LeaveCriticalSection");
  auto remove = api<void(void*)>("kernel32", "DeleteCriticalSection");
  // Six int32s (24 bytes) filled with 0x5A, so every field checked below must have been written by
  // the calls.
  int32_t section[6];
  std::memset(section, 0x5A, sizeof section);
  init(section);
  // Field 1 is the lock count, -1 when free; field 2 is the recursion count.
  EXPECT_EQ(section[1], -1);  // lock count
  enter(section);
  enter(section);  // recursion never blocks
  // Two entries by the same thread leave a recursion count of 2.
  EXPECT_EQ(section[2], 2);
  leave(section);
  leave(section);
  leave(section);  // one too many: ignored
  // After the extra leave both counts are back at their free values, not below them.
  EXPECT_EQ(section[1], -1);
  EXPECT_EQ(section[2], 0);
  remove(section);
}

// --- Code pages -----------------------------------------------------------

struct ConversionCase {
  const char* label;
  uint32_t code_page;
  std::string text;  // bytes in that code page
  // -1 means the text is terminated and the terminator is converted too. For example, the two
  // bytes of "x\0" give two units.
  int32_t text_bytes;
  // The expected UTF-16 units, including the terminator when text_bytes is -1.
  std::vector<uint16_t> wide;
};

// The ACP case maps byte 0xE9 to unit 0xE9, and the UTF-8 case turns five bytes into two units.
// The last case yields a surrogate pair: 0x10000 + ((0xD83D - 0xD800) << 10) + (0xDE00 - 0xDC00) =
// 0x1F600, one code point above 0xFFFF.
const ConversionCase kConversions[] = {
    {.label = "ACP",
     .code_page = 0,
     .text = "Ab\xE9",
     .text_bytes = 3,
     .wide = {'A', 'b', 0xE9}},
    {.label = "1252 with terminator",
     .code_page = 1252,
     .text = std::string("x\0", 2),
     .text_bytes = -1,
     .wide = {'x', 0}},
    {.label = "UTF-8",
     .code_page = 65001,
     .text = "\xC3\xA9\xE2\x82\xAC",
     .text_bytes = 5,
     .wide = {0xE9, 0x20AC}},
    {.label = "UTF-8 beyond the BMP",
     .code_page = 65001,
     .text = "\xF0\x9F\x98\x80",
     .text_bytes = 4,
     .wide = {0xD83D, 0xDE00}},
};

struct CodePages : testing::TestWithParam<ConversionCase> {};

TEST_P(CodePages, SizeQueryThenBothWays) {
  auto to_wide =
      api<int32_t(uint32_t, uint32_t, const char*, int32_t, uint16_t*,
                  int32_t)>("kernel32", "MultiByteToWideChar");
  auto to_narrow =
      api<int32_t(uint32_t, uint32_t, const uint16_t*, int32_t, char*, int32_t,
                  const char*, int32_t*)>("kernel32", "WideCharToMultiByte");
  auto last_error = api<uint32_t()>("kernel32", "GetLastError");
  const ConversionCase& c = GetParam();
  const int32_t units = int32_t(c.wide.size());
  // With no output buffer, the call returns the number of units needed.
  EXPECT_EQ(to_wide(c.code_page, 0, c.text.data(), c.text_bytes, nullptr, 0),
            units);
  // One unit more than needed, filled with 0xAAAA, so both the short call and the exact-fit call
  // have room.
  std::vector<uint16_t> wide(units + 1, 0xAAAA);
  // A capacity one short fails as a whole, returning 0 with last error 122 instead of a partial
  // count.
  EXPECT_EQ(to_wide(c.code_page, 0, c.text.data(), c.text_bytes, wide.data(),
                    units - 1),
            0);
  EXPECT_EQ(last_error(), 122u);
  // With room the call returns the unit count, and the extra slot is dropped before comparing.
  ASSERT_EQ(to_wide(c.code_page, 0, c.text.data(), c.text_bytes, wide.data(),
                    units + 1),
            units);
  wide.resize(units);
  EXPECT_EQ(wide, c.wide);

  // The narrow length is the whole string, terminator included, for -1, and otherwise the byte
  // count given.
  const int32_t bytes =
      int32_t(c.text_bytes == -1 ? c.text.size() : c.text_bytes);
  // Converting back uses the units just produced, terminator included, and needs `bytes` bytes.
  // The size query, the short buffer and the exact fit are checked again.
  EXPECT_EQ(to_narrow(c.code_page, 0, wide.data(), units, nullptr, 0, nullptr,
                      nullptr),
            bytes);
  std::string narrow(bytes, '\0');
  EXPECT_EQ(to_narrow(c.code_page, 0, wide.data(), units, narrow.data(),
                      bytes - 1, nullptr, nullptr),
            0);
  EXPECT_EQ(last_error(), 122u);
  ASSERT_EQ(to_narrow(c.code_page, 0, wide.data(), units, narrow.data(), bytes,
                      nullptr, nullptr),
            bytes);
  // The round trip must give back the original bytes.
  EXPECT_EQ(narrow, c.text.substr(0, bytes));
}

INSTANTIATE_TEST_SUITE_P(Cases, CodePages, testing::ValuesIn(kConversions));

TEST(CodePageErrors, RefusedAndReplaced) {
  auto to_wide =
      api<int32_t(uint32_t, uint32_t, const char*, int32_t, uint16_t*,
                  int32_t)>("kernel32", "MultiByteToWideChar");
  auto to_narrow =
      api<int32_t(uint32_t, uint32_t, const uint16_t*, int32_t, char*, int32_t,
                  const char*, int32_t*)>("kernel32", "WideCharToMultiByte");
  auto last_error = api<uint32_t()>("kernel32", "GetLastError");
  auto lead = api<int32_t(uint32_t, uint8_t)>("kernel32", "IsDBCSLeadByteEx");
  uint16_t wide[4] = {};
  // Code page 932 is not offered and gives last error 87.
  EXPECT_EQ(to_wide(932, 0, "a", 1, wide, 4), 0);
  EXPECT_EQ(last_error(), 87u);
  // Flag 8 makes an invalid sequence fail with 1113. Without the flag, the bad lead byte becomes
  // 0xFFFD and '(' follows, two units.
  EXPECT_EQ(to_wide(65001, 8, "\xC3(", 2, wide, 4), 0);  // invalid, refused
  EXPECT_EQ(last_error(), 1113u);
  EXPECT_EQ(to_wide(65001, 0, "\xC3(", 2, wide, 4), 2);  // invalid, replaced
  EXPECT_EQ(wide[0], 0xFFFD);
  // A sequence cut off at the end of the input yields one unit.
  EXPECT_EQ(to_wide(65001, 0, "\xE2\x82", 2, wide, 4), 1);  // cut short
  const uint16_t euro[] = {0x20AC, 'x'};
  char narrow[4] = {};
  int32_t used = 0;
  // In 1252 this host has no byte for 0x20AC, so it writes the default '?' and sets `used` to 1;
  // 'x' converts as itself.
  EXPECT_EQ(to_narrow(1252, 0, euro, 2, narrow, 4, nullptr, &used), 2);
  EXPECT_EQ(std::string(narrow, 2), "?x");
  EXPECT_EQ(used, 1);
  // UTF-8 refuses a used-default pointer, returning 0 with last error 87.
  EXPECT_EQ(to_narrow(65001, 0, euro, 2, narrow, 4, nullptr, &used), 0);
  EXPECT_EQ(last_error(), 87u);
  // The default code page has no lead bytes, 0x81 included.
  EXPECT_EQ(lead(0, 0x81), 0);
}

// --- The C runtime ----------------------------------------------------------

// The module's own vfprintf: arguments on the stack as Windows lays them.
int32_t print(void* file, const char* format, ...) {
  // Resolved on the first call only; the static keeps the pointer for later calls.
  static auto vfprintf = crt<int32_t(void*, const char*, va_list)>("vfprintf");
  va_list args;
  va_start(args, format);
  // The va_list is passed as the module's vfprintf reads it, so the variadic arguments here must
  // match the format exactly.
  const int32_t written = vfprintf(file, format, args);
  va_end(args);
  return written;
}

TEST(CRuntime, StandardErrorStreams) {
  // Stream records are 32 bytes apart, so the third record starts 64 bytes in.
  auto* iob = static_cast<uint8_t*>(win32_function("msvcrt", "_iob"));
  void* standard_error = iob + 2 * 32;
  const uint16_t wide_text[] = {'w', 0xE9, 0};
  int ignored = 0;
  // Captures the process's real standard error for the comparison below.
  testing::internal::CaptureStderr();
  // A few of the format's conversions: %I64d reads a 64-bit integer, 1 << 40 = 1099511627776, and
  // %5.1f of 2.25 gives "  2.2". %ls and %S both take wide text and print it as UTF-8. %n prints
  // nothing and stores nothing, and a null %s prints "(null)".
  const int32_t written =
      print(standard_error, "%d|%I64d|%5.1f|%s|%ls|%S|%c|%%|%n|%s|%x\n", -7,
            int64_t{1} << 40, 2.25, "txt", wide_text, wide_text, 'q', &ignored,
            static_cast<const char*>(nullptr), 255u);
  // fwrite through the first record and fputc through the second also reach the captured output,
  // as "ab!".
  auto fwrite = crt<uint32_t(const void*, uint32_t, uint32_t, void*)>("fwrite");
  auto fputc = crt<int32_t(int32_t, void*)>("fputc");
  EXPECT_EQ(fwrite("ab", 1, 2, iob), 2u);
  EXPECT_EQ(fputc('!', iob + 32), '!');
  const std::string output = testing::internal::GetCapturedStderr();
  EXPECT_EQ(output,
            "-7|1099511627776|  2.2|txt|w\xC3\xA9|w\xC3\xA9|q|%||(null)|ff\n"
            "ab!");
  // vfprintf's count covers only its own text, so the three bytes of "ab!" are left out.
  EXPECT_EQ(written, int32_t(output.size() - 3));
  EXPECT_EQ(ignored, 0);

  // Pointers not at the start of a stream record are refused: -1 from vfprintf, 0 from fwrite and
  // EOF from fputc.
  int other = 0;
  EXPECT_EQ(print(&other, "x"), -1);
  EXPECT_EQ(print(iob + 33, "x"), -1);  // inside a record, not at one
  EXPECT_EQ(fwrite("ab", 1, 2, &other), 0u);
  EXPECT_EQ(fputc('x', &other), EOF);
}

TEST(CRuntime, HeapTextsAndLocale) {
  auto malloc = crt<void*(uint32_t)>("malloc");
  auto calloc = crt<void*(uint32_t, uint32_t)>("calloc");
  auto realloc = crt<void*(void*, uint32_t)>("realloc");
  auto free = crt<void(void*)>("free");
  auto atoi = crt<int32_t(const char*)>("atoi");
  auto setlocale = crt<char*(int32_t, const char*)>("setlocale");
  auto localeconv = crt<char**()>("localeconv");
  auto wcslen = crt<uint32_t(const uint16_t*)>("wcslen");
  auto strncmp = crt<int32_t(const char*, const char*, uint32_t)>("strncmp");
  auto initterm = crt<void(void (**)(), void (**)())>("_initterm");
  auto errno_location = crt<int32_t*()>("_errno");

  // 0x10000 * 0x10001 = 0x100010000 overflows 32 bits, so calloc returns null rather than a small
  // block.
  EXPECT_EQ(calloc(0x10000, 0x10001), nullptr);
  // 3 * 5 = 15 bytes, every one of them zero.
  auto* zeroed = static_cast<uint8_t*>(calloc(3, 5));
  ASSERT_NE(zeroed, nullptr);
  EXPECT_EQ(std::count(zeroed, zeroed + 15, 0), 15);
  zeroed = static_cast<uint8_t*>(realloc(zeroed, 4000));
  ASSERT_NE(zeroed, nullptr);
  free(zeroed);
  // malloc(0) returns a real pointer, which free then accepts.
  void* empty = malloc(0);
  EXPECT_NE(empty, nullptr);
  free(empty);

  // atoi skips leading spaces, takes a sign and stops at the first non-digit. It gives 0 when
  // there are no digits and clamps overflow to the int32 limits.
  const std::pair<const char*, int32_t> numbers[] = {
      {"  42x", 42},
      {"-17", -17},
      {"+8", 8},
      {"abc", 0},
      {"99999999999", INT32_MAX},
      {"-99999999999", INT32_MIN}};
  for (const auto& [text, value] : numbers)
    EXPECT_EQ(atoi(text), value) << text;

  // Only the "C" locale exists. A query and the empty name both report it, and any other name gets
  // null.
  EXPECT_STREQ(setlocale(0, nullptr), "C");
  EXPECT_STREQ(setlocale(0, ""), "C");
  EXPECT_EQ(setlocale(0, "German"), nullptr);
  // The first localeconv field is the decimal point text.
  EXPECT_STREQ(localeconv()[0], ".");
  const uint16_t wide[] = {'a', 0x100, 'c', 0};
  // wcslen counts 16-bit units, including one above 0xFF.
  EXPECT_EQ(wcslen(wide), 3u);
  EXPECT_EQ(strncmp("abcX", "abcY", 3), 0);
  EXPECT_GT(strncmp("ab\x80", "ab\x7F", 3), 0);  // bytes compare unsigned
  *errno_location() = 5;
  EXPECT_EQ(*errno_location(), 5);

  // The table holds capture-less lambdas so they convert to function pointers, which is why the
  // counter they bump must be static.
  static int calls;
  calls = 0;
  void (*table[])() = {nullptr, [] { ++calls; }, nullptr, [] { calls += 10; }};
  // _initterm calls the non-null entries from first to last: 1 + 10 = 11.
  initterm(table, table + 4);
  EXPECT_EQ(calls, 11);
  initterm(table + 4, table);  // an empty or reversed range calls nothing
  EXPECT_EQ(calls, 11);
}

TEST(CRuntimeDeathTest, FatalExitsEndTheHost) {
  // Forked, not run afresh: under an emulator the program cannot exec itself.
  GTEST_FLAG_SET(death_test_style, "fast");
  auto amsg_exit = crt<void(int32_t)>("_amsg_exit");
  auto abort = crt<void()>("abort");
  // Both calls end the process with code 3 and write a message matching the given pattern to
  // standard error.
  EXPECT_EXIT(amsg_exit(31), testing::ExitedWithCode(3), "_amsg_exit 31");
  EXPECT_EXIT(abort(), testing::ExitedWithCode(3), "abort");
}

TEST(Windows, MainWindowByClass) {
  auto find = api<void*(const char*, const char*)>("user32", "FindWindowA");
  // The main window is host state, switched on and off within this test and left off at the end.
  win32_set_main_window(false);
  EXPECT_EQ(find("FS98MAIN", nullptr), nullptr);
  win32_set_main_window(true);
  EXPECT_NE(find("FS98MAIN", nullptr), nullptr);
  // The class name matches without case. Another class, or a small integer in place of the name,
  // gets null.
  EXPECT_EQ(find("fs98main", nullptr), find("FS98MAIN", nullptr));
  EXPECT_EQ(find("MSCFSMAIN", nullptr), nullptr);
  EXPECT_EQ(find(reinterpret_cast<const char*>(0xC000), nullptr), nullptr);
  win32_set_main_window(false);
}

// --- Memory files
// -------------------------------------------------------------

TEST(MemoryFile, WalksARiffWave) {
  // Counters are cleared first, because the checks at the end expect exactly one open and one
  // close.
  sound_calls_reset();
  Mmio mmio;
  // A 64-byte wave with five samples and an odd-sized LIST before the format.
  std::vector<uint8_t> bytes = wave_block(5).bytes;
  void* file = mmio.open_memory(bytes);
  ASSERT_NE(file, nullptr);

  ChunkInfo riff{
      .id = 0, .size = 0, .form = fourcc("WAVE"), .data_offset = 0, .flags = 0};
  // Finding RIFF by its form type reports size 64 - 8 = 56 and data offset 8, just past the size
  // word.
  ASSERT_EQ(mmio.descend(file, &riff, nullptr, kFindRiff), 0u);
  EXPECT_EQ(riff.id, fourcc("RIFF"));
  EXPECT_EQ(riff.size, bytes.size() - 8);
  EXPECT_EQ(riff.data_offset, 8u);

  ChunkInfo format{
      .id = fourcc("fmt "), .size = 0, .form = 0, .data_offset = 0, .flags = 0};
  ASSERT_EQ(mmio.descend(file, &format, &riff, kFindChunk), 0u);  // past LIST
  EXPECT_EQ(format.size, 16u);
  // The format's data starts at 12 (RIFF header) + 14 (LIST and its pad) + 8 (fmt header) = 34,
  // which shows the pad byte was skipped.
  EXPECT_EQ(format.data_offset, 12u + 14u + 8u);
  uint16_t fields[8];
  // The 16 bytes are viewed as eight uint16s: the tag is the first and the bit depth the last.
  ASSERT_EQ(mmio.read(file, reinterpret_cast<char*>(fields), 16), 16);
  EXPECT_EQ(fields[0], 1);
  EXPECT_EQ(fields[7], 8);
  // Ascending closes the format chunk before the data chunk is searched for under the same parent.
  ASSERT_EQ(mmio.ascend(file, &format, 0), 0u);

  ChunkInfo data{
      .id = fourcc("data"), .size = 0, .form = 0, .data_offset = 0, .flags = 0};
  ASSERT_EQ(mmio.descend(file, &data, &riff, kFindChunk), 0u);
  EXPECT_EQ(data.size, 5u);
  // Reads stop at the end of the block, not the chunk, so the five samples and the pad come back;
  // the fifth byte holds 5.
  char samples[16] = {};
  EXPECT_EQ(mmio.read(file, samples, 16),
            6);  // the pad byte is the block's end
  EXPECT_EQ(samples[4], 5);
  // At the end a read gets 0, and a negative length gets -1.
  EXPECT_EQ(mmio.read(file, samples, 16), 0);
  EXPECT_EQ(mmio.read(file, samples, -1), -1);

  // From the start, with no flags: the first chunk, whatever it is.
  ASSERT_EQ(mmio.ascend(file, &riff, 0), 0u);
  // After ascending out of RIFF the position is at byte 64, the block's end, so even an unfiltered
  // descend finds no chunk.
  ChunkInfo next{};
  EXPECT_EQ(mmio.descend(file, &next, nullptr, 0), kChunkNotFound);

  // A second close of the same file fails, and a read afterwards returns -1. The counters record
  // only the one real open and close.
  EXPECT_EQ(mmio.close(file, 0), 0u);
  EXPECT_NE(mmio.close(file, 0), 0u);
  EXPECT_EQ(mmio.read(file, samples, 1), -1);
  EXPECT_EQ(sound_calls_counts().files_opened, 1);
  EXPECT_EQ(sound_calls_counts().files_closed, 1);

  // Only memory files open: a descriptor with the "DOS " code, or a file name without a
  // descriptor, gets null.
  MmioInfo disk{};
  disk.words[1] = fourcc("DOS ");
  EXPECT_EQ(mmio.open(nullptr, &disk, 0), nullptr);
  char name[] = "click.wav";
  EXPECT_EQ(mmio.open(name, nullptr, 0), nullptr);
}

// A block the walker must stay inside, and what a search for "data" should find in it.
struct HostileCase {
  const char* label;
  Block block;
  bool finds_data;
  int32_t data_read;  // bytes a read of 64 gets from the data chunk
};

// Sizes a resource might carry: none may make a read or a walk leave it.
std::vector<HostileCase> hostile_cases() {
  std::vector<HostileCase> cases;
  // Each case starts with a RIFF header declaring 0xFFFFFFFF bytes, so only the block's real
  // length can bound the walk.
  auto riff = [] {
    Block b;
    b.id("RIFF").word(0xFFFFFFFF).id("WAVE");
    return b;
  };
  // The junk chunk's data starts at offset 20. 20 + 0xFFFFFFFF + 1 pad wraps in 32 bits to 20,
  // exactly the "data" header, so "data" is found only if the walker lets its offset wrap.
  cases.push_back(
      {.label = "odd size that, padded, would wrap to the next chunk",
       .block =
           riff().id("junk").word(0xFFFFFFFF).id("data").word(4).fill(4, 1),
       .finds_data = false,
       .data_read = 0});
  // 20 + 0xFFFFFFF4 wraps to 8, inside the 12-byte RIFF header, so the walk must stop instead of
  // going back.
  cases.push_back(
      {.label = "size that would wrap back to the RIFF header",
       .block =
           riff().id("junk").word(0xFFFFFFF4).id("data").word(4).fill(4, 1),
       .finds_data = false,
       .data_read = 0});
  // 0x7FFFFFFF bytes are declared but only 3 follow: the chunk is found, and a read gets just
  // those 3.
  cases.push_back({.label = "data larger than the block",
                   .block = riff().id("data").word(0x7FFFFFFF).fill(3, 1),
                   .finds_data = true,
                   .data_read = 3});
  // A chunk header needs eight bytes; "data" plus two bytes of size is not a chunk.
  cases.push_back({.label = "header cut short",
                   .block = riff().id("data").fill(2, 0),
                   .finds_data = false,
                   .data_read = 0});
  // The RIFF size runs past the block, yet the data chunk inside it is found and both of its bytes
  // are read.
  cases.push_back({.label = "RIFF larger than the block",
                   .block = riff().id("data").word(2).fill(2, 7),
                   .finds_data = true,
                   .data_read = 2});
  // RIFF declares 4 bytes, covering only "WAVE", so the data chunk after it lies outside its
  // parent and is not found.
  Block small;
  small.id("RIFF").word(4).id("WAVE").id("data").word(2).fill(2, 7);
  cases.push_back({.label = "data beyond the RIFF chunk's own size",
                   .block = small,
                   .finds_data = false,
                   .data_read = 0});
  return cases;
}

struct HostileSizes : testing::TestWithParam<HostileCase> {};

TEST_P(HostileSizes, StayInsideTheBlock) {
  Mmio mmio;
  const HostileCase& c = GetParam();
  // The block alone in its pages, ending at an unreadable one.
  const size_t size = c.block.bytes.size();
  auto* pages =
      static_cast<uint8_t*>(mmap(nullptr, 0x2000, PROT_READ | PROT_WRITE,
                                 MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(pages, MAP_FAILED);
  ASSERT_EQ(mprotect(pages + 0x1000, 0x1000, PROT_NONE), 0);
  // The block is copied so its last byte sits just before the PROT_NONE page, and any access past
  // its end touches that page. The block must be at most 0x1000 bytes to fit.
  uint8_t* start = pages + 0x1000 - size;
  std::memcpy(start, c.block.bytes.data(), size);
  MmioInfo info{};
  info.words[1] = fourcc("MEM ");
  info.words[5] = uint32_t(size);
  info.words[6] = address_of(start);
  void* file = mmio.open(nullptr, &info, 0);
  ASSERT_NE(file, nullptr);
  ChunkInfo riff{
      .id = 0, .size = 0, .form = fourcc("WAVE"), .data_offset = 0, .flags = 0};
  ASSERT_EQ(mmio.descend(file, &riff, nullptr, kFindRiff), 0u);
  ChunkInfo data{
      .id = fourcc("data"), .size = 0, .form = 0, .data_offset = 0, .flags = 0};
  // Descend returns 0 on success; any other value counts as not found.
  const bool found = mmio.descend(file, &data, &riff, kFindChunk) == 0;
  EXPECT_EQ(found, c.finds_data);
  if (found) {
    char out[64];
    // A read of 64 is cut to the bytes really in the block: 3 for the oversized data chunk and 2
    // for the oversized RIFF.
    EXPECT_EQ(mmio.read(file, out, sizeof out), c.data_read);
    // After ascending out of data, the next read gets nothing.
    EXPECT_EQ(mmio.ascend(file, &data, 0), 0u);
    EXPECT_EQ(mmio.read(file, out, sizeof out), 0);
  }
  mmio.close(file, 0);
  munmap(pages, 0x2000);
}

// Each case carries its own bytes, built when the suite is instantiated.
INSTANTIATE_TEST_SUITE_P(Cases, HostileSizes,
                         testing::ValuesIn(hostile_cases()));

// --- DirectSound
// ----------------------------------------------------------------

namespace device {
// Method slots in the device's table, counted from QueryInterface at 0. `call` relies on them
// matching the host's table order.
constexpr int kQueryInterface = 0, kAddRef = 1, kRelease = 2,
              kCreateSoundBuffer = 3, kSetCooperativeLevel = 6,
              kInitialize = 10;
}
namespace buffer {
// Slots in a sound buffer's table, numbered the same way.
constexpr int kRelease = 2, kGetVolume = 6, kGetFrequency = 8, kGetStatus = 9,
              kLock = 11, kPlay = 12, kSetCurrentPosition = 13, kSetVolume = 15,
              kSetPan = 16, kSetFrequency = 17, kStop = 18, kUnlock = 19;
}

#pragma pack(push, 2)
// Packing to 2 puts the 32-bit fields straight after the two 16-bit ones: 2+2+4+4+2+2+2 = 18,
// where natural alignment would give 20.
struct WaveFormat {
  uint16_t tag, channels;
  uint32_t rate, average;
  uint16_t align, bits, extra;
};
#pragma pack(pop)
static_assert(sizeof(WaveFormat) == 18);

// The buffer request: 36 bytes including the 16-byte algorithm identifier. `format` holds the
// 32-bit address of a WaveFormat.
struct BufferDescription {
  uint32_t size, flags, bytes, reserved, format;
  uint8_t algorithm[16];
};
static_assert(sizeof(BufferDescription) == 36);

// The value the host returns when it rejects an argument.
constexpr int32_t kInvalidParam = int32_t(0x80070057);

struct Sound : testing::Test {
  // Mono and 8-bit give one byte per frame, so align is 1 and average equals the 22050 rate.
  WaveFormat format{.tag = 1,
                    .channels = 1,
                    .rate = 22050,
                    .average = 22050,
                    .align = 1,
                    .bits = 8,
                    .extra = 0};
  // Created in SetUp with one reference; each test releases it itself.
  void* device = nullptr;

  void SetUp() override {
    // Every test starts from fresh counters and a device whose cooperative level is set to 1
    // against a null window.
    sound_calls_reset();
    auto create = api<int32_t(const void*, void**, void*)>("dsound.dll",
                                                           "DirectSoundCreate");
    ASSERT_EQ(create(nullptr, &device, nullptr), 0);
    ASSERT_EQ(call<int32_t>(device, device::kSetCooperativeLevel,
                            static_cast<void*>(nullptr), uint32_t{1}),
              0);
  }
  // Clears any play observer, so a later play never writes into a vector that no longer exists.
  void TearDown() override { win32_sound_observe_plays(nullptr, nullptr); }

  // The description is taken by value and its address passed, so the request exists only for the
  // call.
  int32_t create_buffer(BufferDescription description, void** out) {
    return call<int32_t>(device, device::kCreateSoundBuffer,
                         static_cast<const BufferDescription*>(&description),
                         out, static_cast<void*>(nullptr));
  }
  // `format` points at the fixture member, so changing that member changes every later request.
  BufferDescription description(uint32_t bytes) {
    return {.size = 36,
            .flags = 0x80E0,
            .bytes = bytes,
            .reserved = 0,
            .format = address_of(&format),
            .algorithm = {}};
  }
};

TEST_F(Sound, LockWrapsUnlockChecksPlayHandsOverTheBytes) {
  void* sound_buffer = nullptr;
  ASSERT_EQ(create_buffer(description(10), &sound_buffer), 0);
  void* first = nullptr;
  void* second = nullptr;
  uint32_t first_bytes = 0;
  uint32_t second_bytes = 0;
  // Locking 8 bytes from offset 6 of a 10-byte buffer wraps: 4 bytes at 6..9, then 4 at 0..3. The
  // first part therefore starts 6 bytes after the second.
  ASSERT_EQ(
      call<int32_t>(sound_buffer, buffer::kLock, uint32_t{6}, uint32_t{8},
                    &first, &first_bytes, &second, &second_bytes, uint32_t{0}),
      0);
  EXPECT_EQ(first_bytes, 4u);
  EXPECT_EQ(second_bytes, 4u);
  EXPECT_EQ(static_cast<uint8_t*>(first) - static_cast<uint8_t*>(second), 6);
  std::memset(first, 0xBB, first_bytes);
  std::memset(second, 0xAA, second_bytes);
  // Unlock checks pointers and sizes against the lock, so swapped parts and a size one too big are
  // both refused.
  EXPECT_EQ(call<int32_t>(sound_buffer, buffer::kUnlock, second, second_bytes,
                          first, first_bytes),
            kInvalidParam);
  EXPECT_EQ(call<int32_t>(sound_buffer, buffer::kUnlock, first, first_bytes + 1,
                          second, second_bytes),
            kInvalidParam);
  EXPECT_EQ(call<int32_t>(sound_buffer, buffer::kUnlock, first, first_bytes,
                          second, second_bytes),
            0);
  EXPECT_EQ(call<int32_t>(sound_buffer, buffer::kUnlock, first, first_bytes,
                          second, second_bytes),
            kInvalidParam);  // not locked any more

  // With flag 2 the requested length is ignored: 10 - 3 = 7 bytes run to the end, then 3 more from
  // the start.
  ASSERT_EQ(
      call<int32_t>(sound_buffer, buffer::kLock, uint32_t{3}, uint32_t{1},
                    &first, &first_bytes, &second, &second_bytes, uint32_t{2}),
      0);
  EXPECT_EQ(first_bytes, 7u);  // the whole buffer, from the offset round
  EXPECT_EQ(second_bytes, 3u);
  // Offset 10 is one past the last byte, so the lock is refused.
  EXPECT_EQ(
      call<int32_t>(sound_buffer, buffer::kLock, uint32_t{10}, uint32_t{1},
                    &first, &first_bytes, &second, &second_bytes, uint32_t{0}),
      kInvalidParam);

  // The observer copies each play's bytes, so the vector holds the latest play.
  std::vector<uint8_t> heard;
  win32_sound_observe_plays(
      [](void* context, const Win32WaveFormat&, const uint8_t* samples,
         uint32_t bytes) {
        static_cast<std::vector<uint8_t>*>(context)->assign(samples,
                                                            samples + bytes);
      },
      &heard);
  // Position 10 is past the end and refused; 0 rewinds.
  EXPECT_EQ(
      call<int32_t>(sound_buffer, buffer::kSetCurrentPosition, uint32_t{10}),
      kInvalidParam);
  ASSERT_EQ(
      call<int32_t>(sound_buffer, buffer::kSetCurrentPosition, uint32_t{0}), 0);
  ASSERT_EQ(call<int32_t>(sound_buffer, buffer::kPlay, uint32_t{0}, uint32_t{0},
                          uint32_t{0}),
            0);
  // Bytes 0..3 hold the 0xAA and bytes 6..9 the 0xBB written through the first lock. Bytes 4 and 5
  // were never written and read as 0.
  EXPECT_EQ(heard, std::vector<uint8_t>(
                       {0xAA, 0xAA, 0xAA, 0xAA, 0, 0, 0xBB, 0xBB, 0xBB, 0xBB}));
  // Status starts at 9, so the 0 read back must have been written by the call.
  uint32_t status = 9;
  call<int32_t>(sound_buffer, buffer::kGetStatus, &status);
  EXPECT_EQ(status, 0u);  // a single play is over at once
  // Flag 1 loops, giving status 5 until Stop sets it back to 0. A non-zero first argument to Play
  // is refused.
  ASSERT_EQ(call<int32_t>(sound_buffer, buffer::kPlay, uint32_t{0}, uint32_t{0},
                          uint32_t{1}),
            0);
  call<int32_t>(sound_buffer, buffer::kGetStatus, &status);
  EXPECT_EQ(status, 5u);  // playing, looping
  call<int32_t>(sound_buffer, buffer::kStop);
  call<int32_t>(sound_buffer, buffer::kGetStatus, &status);
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(call<int32_t>(sound_buffer, buffer::kPlay, uint32_t{1}, uint32_t{0},
                          uint32_t{0}),
            kInvalidParam);

  // Releasing the only buffer reference returns 0. The device, at 1 after creation, goes to 2 with
  // AddRef and back to 0 after two releases.
  EXPECT_EQ(call<uint32_t>(sound_buffer, buffer::kRelease), 0u);
  EXPECT_EQ(call<uint32_t>(device, device::kAddRef), 2u);
  EXPECT_EQ(call<uint32_t>(device, device::kRelease), 1u);
  EXPECT_EQ(call<uint32_t>(device, device::kRelease), 0u);
  const SoundCounts& counts = sound_calls_counts();
  EXPECT_EQ(counts.devices_created, 1);
  EXPECT_EQ(counts.devices_released, 1);
  EXPECT_EQ(counts.buffers_created, 1);
  EXPECT_EQ(counts.buffers_released, 1);
  // The looping play counts as a second play. None of these calls locked a resource or allocated a
  // block.
  EXPECT_EQ(counts.plays, 2);
  EXPECT_EQ(counts.resources_locked, 0);
  EXPECT_EQ(counts.blocks_allocated, 0);
}

TEST_F(Sound, ControlsAndInterfaces) {
  void* sound_buffer = nullptr;
  ASSERT_EQ(create_buffer(description(64), &sound_buffer), 0);
  // Pairs of method and value, each expected to be accepted or refused according to the range rule
  // computed below.
  const std::pair<int, int32_t> settings[] = {
      {buffer::kSetVolume, 0},         {buffer::kSetVolume, -10000},
      {buffer::kSetVolume, 1},         {buffer::kSetVolume, -10001},
      {buffer::kSetPan, 10000},        {buffer::kSetPan, 10001},
      {buffer::kSetFrequency, 100},    {buffer::kSetFrequency, 99},
      {buffer::kSetFrequency, 200001}, {buffer::kSetFrequency, 0}};
  for (const auto& [method, value] : settings) {
    // Volume runs from -10000 to 0, pan from -10000 to 10000, and frequency is 0 or 100..200000.
    // For example, frequency 99 passes the first two bounds but fails the last clause, so it is
    // refused.
    const bool in_range =
        value >= (method == buffer::kSetFrequency ? 0 : -10000) &&
        value <= (method == buffer::kSetVolume ? 0 : 10000) &&
        (method != buffer::kSetFrequency || value == 0 ||
         (value >= 100 && value <= 200000));
    EXPECT_EQ(call<int32_t>(sound_buffer, method, value),
              in_range ? 0 : kInvalidParam)
        << method << " " << value;
  }
  // The last accepted volume was -10000; the refused 1 and -10001 left it unchanged.
  int32_t volume = 1;
  uint32_t frequency = 0;
  call<int32_t>(sound_buffer, buffer::kGetVolume, &volume);
  EXPECT_EQ(volume, -10000);
  call<int32_t>(sound_buffer, buffer::kGetFrequency, &frequency);
  EXPECT_EQ(frequency, 22050u);  // 0 is the format's own rate

  // Without the controls asked for, they are unavailable.
  BufferDescription plain = description(64);
  // Flags 0 request no controls. The buffer is still created, but SetVolume then returns
  // 0x8878001E instead of 0.
  plain.flags = 0;
  void* bare = nullptr;
  ASSERT_EQ(create_buffer(plain, &bare), 0);
  EXPECT_EQ(call<int32_t>(bare, buffer::kSetVolume, int32_t{0}),
            int32_t(0x8878001E));

  // One identifier the device does not answer to, and one it does.
  const uint8_t unknown_id[16] = {0x01};
  const uint8_t direct_sound_id[16] = {0x83, 0xFA, 0x9A, 0x27, 0x81, 0x49,
                                       0xCE, 0x11, 0xA5, 0x21, 0x00, 0x20,
                                       0xAF, 0x0B, 0xE5, 0x60};
  // `out` starts as its own address, so the test can see the failed query write null.
  void* out = &out;
  EXPECT_EQ(call<int32_t>(device, device::kQueryInterface,
                          static_cast<const void*>(unknown_id), &out),
            int32_t(0x80004002));
  EXPECT_EQ(out, nullptr);
  // The matching query returns the device itself and adds a reference. That is why two releases
  // are needed at the end before the count reaches 0.
  EXPECT_EQ(call<int32_t>(device, device::kQueryInterface,
                          static_cast<const void*>(direct_sound_id), &out),
            0);
  EXPECT_EQ(out, device);
  // Initialize returns 0x88780082 rather than 0.
  EXPECT_EQ(call<int32_t>(device, device::kInitialize,
                          static_cast<const void*>(nullptr)),
            int32_t(0x88780082));
  call<uint32_t>(bare, buffer::kRelease);
  call<uint32_t>(sound_buffer, buffer::kRelease);
  call<uint32_t>(device, device::kRelease);
  EXPECT_EQ(call<uint32_t>(device, device::kRelease), 0u);
  EXPECT_EQ(sound_calls_counts().devices_released, 1);
  EXPECT_EQ(sound_calls_counts().buffers_released, 2);
}

TEST_F(Sound, BufferDescriptionsChecked) {
  struct Case {
    const char* label;
    uint32_t size, bytes;
    WaveFormat format;
    bool accepted;
  };
  // Each case copies the good format and changes one field.
  const WaveFormat good = format;
  auto with = [&good](auto change) {
    WaveFormat changed = good;
    change(changed);
    return changed;
  };
  // Requests of 20 or 36 bytes are taken but 32 is not. The good format accepts 4 bytes but not 3,
  // and 0x10000000 is too large. Each format change is refused: tag 2, zero channels, 12 bits,
  // align 2 where one mono 8-bit frame is 1 byte, and rate 50.
  const Case cases[] = {
      {.label = "good",
       .size = 36,
       .bytes = 4,
       .format = good,
       .accepted = true},
      {.label = "DirectX 3 size",
       .size = 20,
       .bytes = 100,
       .format = good,
       .accepted = true},
      {.label = "odd size",
       .size = 32,
       .bytes = 100,
       .format = good,
       .accepted = false},
      {.label = "too small",
       .size = 36,
       .bytes = 3,
       .format = good,
       .accepted = false},
      {.label = "too large",
       .size = 36,
       .bytes = 0x10000000,
       .format = good,
       .accepted = false},
      {.label = "not PCM",
       .size = 36,
       .bytes = 100,
       .format = with([](WaveFormat& f) { f.tag = 2; }),
       .accepted = false},
      {.label = "no channels",
       .size = 36,
       .bytes = 100,
       .format = with([](WaveFormat& f) { f.channels = 0; }),
       .accepted = false},
      {.label = "12 bits",
       .size = 36,
       .bytes = 100,
       .format = with([](WaveFormat& f) { f.bits = 12; }),
       .accepted = false},
      {.label = "block align off",
       .size = 36,
       .bytes = 100,
       .format = with([](WaveFormat& f) { f.align = 2; }),
       .accepted = false},
      {.label = "rate too low",
       .size = 36,
       .bytes = 100,
       .format = with([](WaveFormat& f) { f.rate = 50; }),
       .accepted = false},
  };
  for (const Case& c : cases) {
    // The fixture's format is overwritten for each case, and the request points at it.
    format = c.format;
    BufferDescription request = description(c.bytes);
    request.size = c.size;
    // `out` starts non-null, so a refused request must visibly clear it.
    void* out = &out;
    const int32_t result = create_buffer(request, &out);
    EXPECT_EQ(result == 0, c.accepted) << c.label;
    EXPECT_EQ(out != nullptr, c.accepted) << c.label;
    // Accepted buffers are released so the counters stay balanced.
    if (out != nullptr) call<uint32_t>(out, buffer::kRelease);
  }
  // A null format address is refused and also marks the sound as failed.
  BufferDescription no_format = description(100);
  no_format.format = 0;
  void* out = nullptr;
  EXPECT_EQ(create_buffer(no_format, &out), kInvalidParam);
  EXPECT_TRUE(sound_calls_failed());
  // The device from SetUp is released here by hand.
  call<uint32_t>(device, device::kRelease);
}

// --- Failing steps
// ------------------------------------------------------------

// The module's sound, step by step as it calls: which step failed, kNone
// when a click was played.
SoundStep load_and_play(uint32_t module, std::vector<uint8_t>* heard) {
  // Every function is resolved through the host's table, by the same names the module imports.
  auto file_name =
      api<uint32_t(void*, char*, uint32_t)>("kernel32", "GetModuleFileNameA");
  auto find_window =
      api<void*(const char*, const char*)>("user32", "FindWindowA");
  auto create =
      api<int32_t(const void*, void**, void*)>("dsound", "DirectSoundCreate");
  auto find =
      api<void*(void*, const char*, const char*)>("kernel32", "FindResourceA");
  auto load = api<void*(void*, void*)>("kernel32", "LoadResource");
  auto lock = api<void*(void*)>("kernel32", "LockResource");
  auto size = api<uint32_t(void*, void*)>("kernel32", "SizeofResource");
  auto malloc = crt<void*(uint32_t)>("malloc");
  auto free = crt<void(void*)>("free");
  Mmio mmio;

  // Without its path the module goes on, looking for the default window.
  char path[260];
  // A length of 0, or of 260 or more, counts as a failed path, and the walk goes on.
  const uint32_t length = file_name(nullptr, path, sizeof path);
  SoundStep failed = length == 0 || length >= sizeof path
                         ? SoundStep::kProgramPath
                         : SoundStep::kNone;
  // The window found, or null, is what the cooperative level is set against.
  void* window = find_window("FS98MAIN", nullptr);
  void* device = nullptr;
  // Without a device there is nothing to release, so this step returns at once.
  if (create(nullptr, &device, nullptr) != 0) return SoundStep::kCreateDevice;
  void* resource = nullptr;
  void* file = nullptr;
  void* samples = nullptr;
  void* sound_buffer = nullptr;
  // The steps run in a lambda so each failure can return early and still reach the cleanup below.
  // A failure here overwrites an earlier path failure.
  [&] {
    if (call<int32_t>(device, device::kSetCooperativeLevel, window,
                      uint32_t{1}) != 0)
      return void(failed = SoundStep::kCooperativeLevel);
    resource =
        find(handle_of(module), reinterpret_cast<const char*>(301), "WAVE");
    // A missing recording is reported as the lock-resource step.
    if (resource == nullptr) return void(failed = SoundStep::kLockResource);
    // Load and lock must hand back the resource bytes, whose length SizeofResource gives.
    auto* bytes = static_cast<char*>(lock(load(handle_of(module), resource)));
    MmioInfo info{};
    info.words[1] = fourcc("MEM ");
    info.words[5] = size(handle_of(module), resource);
    info.words[6] = address_of(bytes);
    // The recording is opened as a memory file with flag 2, the same way open_memory opens one.
    file = mmio.open(nullptr, &info, 2);
    if (file == nullptr) return void(failed = SoundStep::kOpenMemoryFile);
    ChunkInfo riff{.id = 0,
                   .size = 0,
                   .form = fourcc("WAVE"),
                   .data_offset = 0,
                   .flags = 0};
    if (mmio.descend(file, &riff, nullptr, kFindRiff) != 0)
      return void(failed = SoundStep::kDescendRiff);
    ChunkInfo fmt{.id = fourcc("fmt "),
                  .size = 0,
                  .form = 0,
                  .data_offset = 0,
                  .flags = 0};
    if (mmio.descend(file, &fmt, &riff, kFindChunk) != 0)
      return void(failed = SoundStep::kDescendFormat);
    // Only 16 bytes are read, so `extra` keeps the 0 from value initialization.
    WaveFormat format{};
    if (mmio.read(file, reinterpret_cast<char*>(&format), 16) != 16)
      return void(failed = SoundStep::kReadFormat);
    if (mmio.ascend(file, &fmt, 0) != 0)
      return void(failed = SoundStep::kAscendFormat);
    ChunkInfo data{.id = fourcc("data"),
                   .size = 0,
                   .form = 0,
                   .data_offset = 0,
                   .flags = 0};
    if (mmio.descend(file, &data, &riff, kFindChunk) != 0)
      return void(failed = SoundStep::kDescendData);
    // The samples are copied into a heap block sized by the data chunk.
    samples = malloc(data.size);
    if (samples == nullptr) return void(failed = SoundStep::kAllocate);
    if (mmio.read(file, static_cast<char*>(samples), int32_t(data.size)) !=
        int32_t(data.size))
      return void(failed = SoundStep::kReadData);
    BufferDescription description{.size = 36,
                                  .flags = 0x80E0,
                                  .bytes = data.size,
                                  .reserved = 0,
                                  .format = address_of(&format),
                                  .algorithm = {}};
    if (call<int32_t>(device, device::kCreateSoundBuffer,
                      static_cast<const BufferDescription*>(&description),
                      &sound_buffer, static_cast<void*>(nullptr)) != 0)
      return void(failed = SoundStep::kCreateBuffer);
    void* first = nullptr;
    uint32_t first_bytes = 0;
    void* second = nullptr;
    uint32_t second_bytes = 0;
    // Locking the whole data size from 0 never wraps, so every sample goes to the first part and
    // the second stays empty.
    if (call<int32_t>(sound_buffer, buffer::kLock, uint32_t{0}, data.size,
                      &first, &first_bytes, &second, &second_bytes,
                      uint32_t{0}) != 0)
      return void(failed = SoundStep::kLockBuffer);
    // first_bytes equals data.size here, so the whole recording is copied.
    std::memcpy(first, samples, first_bytes);
    if (call<int32_t>(sound_buffer, buffer::kUnlock, first, first_bytes, second,
                      second_bytes) != 0)
      return void(failed = SoundStep::kUnlockBuffer);
    // Rewinding to 0 before Play makes the play start at the first sample.
    if (call<int32_t>(sound_buffer, buffer::kSetCurrentPosition, uint32_t{0}) !=
        0)
      return void(failed = SoundStep::kRewindBuffer);
    // The observer is set only around Play, so `heard` holds just this click.
    win32_sound_observe_plays(
        [](void* context, const Win32WaveFormat&, const uint8_t* played,
           uint32_t bytes) {
          static_cast<std::vector<uint8_t>*>(context)->assign(played,
                                                              played + bytes);
        },
        heard);
    if (call<int32_t>(sound_buffer, buffer::kPlay, uint32_t{0}, uint32_t{0},
                      uint32_t{0}) != 0)
      return void(failed = SoundStep::kPlay);
  }();
  // Cleanup runs whichever step failed: the observer is cleared, the file closed, the block freed
  // (free of null does nothing), and the buffer and device released, so the counters stay
  // balanced.
  win32_sound_observe_plays(nullptr, nullptr);
  if (file != nullptr) mmio.close(file, 0);
  free(samples);
  if (sound_buffer != nullptr) call<uint32_t>(sound_buffer, buffer::kRelease);
  call<uint32_t>(device, device::kRelease);
  return failed;
}

struct FailingSteps : testing::TestWithParam<SoundStep> {
  static constexpr uint32_t kBase = 0x20000000;
  // 66 bytes holding the seven samples 1..7. The fixture owns them so the resource address stays
  // valid for the whole test.
  std::vector<uint8_t> recording = wave_block(7).bytes;

  void SetUp() override {
    // One module with one resource: recording 301, typed "WAVE".
    add_mapped_module({.base = kBase,
                       .size = 0x1000,
                       .path = "Corvelain_Instr.gau",
                       .resources = {{.type_id = -1,
                                      .type_name = "WAVE",
                                      .id = 301,
                                      .name = "",
                                      .address = address_of(recording.data()),
                                      .bytes = uint32_t(recording.size())}}});
    // With the main window present, the FindWindowA step finds a window.
    win32_set_main_window(true);
    sound_calls_reset();
  }
  void TearDown() override {
    remove_mapped_module(kBase);
    win32_set_main_window(false);
    sound_calls_reset();
  }
};

TEST_F(FailingSteps, NoneFailingPlaysTheRecording) {
  std::vector<uint8_t> heard;
  EXPECT_EQ(load_and_play(kBase, &heard), SoundStep::kNone);
  // The click is the seven samples, in order.
  EXPECT_EQ(heard, std::vector<uint8_t>({1, 2, 3, 4, 5, 6, 7}));
  EXPECT_FALSE(sound_calls_failed());
  const SoundCounts& counts = sound_calls_counts();
  EXPECT_EQ(counts.devices_created, 1);
  EXPECT_EQ(counts.devices_released, 1);
  EXPECT_EQ(counts.buffers_created, 1);
  EXPECT_EQ(counts.buffers_released, 1);
  EXPECT_EQ(counts.files_opened, 1);
  EXPECT_EQ(counts.files_closed, 1);
  EXPECT_EQ(counts.plays, 1);
}

TEST_P(FailingSteps, TheStepMadeToFailFailsEveryTime) {
  const SoundStep step = GetParam();
  // Each listed step must be one the host can be made to fail.
  ASSERT_TRUE(sound_calls_can_fail(step));
  // The injected failure stays in place until reset, so both runs stop at the same step.
  sound_calls_fail_at(step);
  std::vector<uint8_t> heard;
  EXPECT_EQ(load_and_play(kBase, &heard), step);
  EXPECT_EQ(load_and_play(kBase, &heard), step);
  // The program's path alone is no failure of the sound: the click plays.
  const bool silenced = step != SoundStep::kProgramPath;
  EXPECT_EQ(heard.empty(), silenced);
  EXPECT_EQ(sound_calls_failed(), silenced);
  const SoundCounts& counts = sound_calls_counts();
  // Even when a step fails, every device, buffer and file created is released.
  EXPECT_EQ(counts.devices_created, counts.devices_released);
  EXPECT_EQ(counts.buffers_created, counts.buffers_released);
  EXPECT_EQ(counts.files_opened, counts.files_closed);
  // Reset clears both the injected failure and the failed flag, after which the walk plays again.
  sound_calls_reset();
  EXPECT_FALSE(sound_calls_failed());
  EXPECT_EQ(load_and_play(kBase, &heard), SoundStep::kNone);
}

// One run for each step of load_and_play, from the program path to Play.
INSTANTIATE_TEST_SUITE_P(
    Steps, FailingSteps,
    testing::Values(SoundStep::kProgramPath, SoundStep::kCreateDevice,
                    SoundStep::kCooperativeLevel, SoundStep::kLockResource,
                    SoundStep::kOpenMemoryFile, SoundStep::kDescendRiff,
                    SoundStep::kDescendFormat, SoundStep::kReadFormat,
                    SoundStep::kAscendFormat, SoundStep::kDescendData,
                    SoundStep::kAllocate, SoundStep::kReadData,
                    SoundStep::kCreateBuffer, SoundStep::kLockBuffer,
                    SoundStep::kUnlockBuffer, SoundStep::kRewindBuffer,
                    SoundStep::kPlay));

}  // namespace
