/*
 * Parses a 32-bit i386 PE image held in memory into a PeFile. read_headers runs first and fills
 * the image base, the sections and the data-directory table. Every later read maps a virtual
 * address through these with read_at and copies a bounds-checked PeRecord out of the file span.
 * Exports, import descriptors and resources are read whenever their directories are present; the
 * TLS address, imported functions and base relocations are read only for PeReading::kMapping. Each
 * step returns false and keeps only the first ReadError, so the chain stops at the first failure.
 * Free functions then describe BITMAP and WAVE resources from the finished PeFile.
 */
#include "host/pe/pe_reader.h"

#include <algorithm>
#include <sstream>

#include "host/files/read_file.h"
#include "host/pe/pe_format.h"

namespace {

// Caps both the number of resource directories visited and the total entries summed across them,
// so a looping or inflated directory tree ends in an error instead of running on.
constexpr uint32_t kMaxResourceEntries = 65536;

// A resource directory entry's key. An id of zero or more marks a numeric identifier, and -1 marks
// a text name held in `name`.
struct ResourceName {
  int64_t id = -1;
  std::string name;
  // Numeric ids print as decimal, so id 2 gives "2". Named entries give their name.
  std::string text() const { return id >= 0 ? std::to_string(id) : name; }
};

}  // namespace

// For example, 255 gives "0xFF".
std::string pe_hex(uint64_t value) {
  std::ostringstream out;
  out << "0x" << std::hex << std::uppercase << value;
  return out.str();
}

// Builds text such as "export name 3 at address 0x401000, file offset 0x600: <what>". The joiner
// before the file offset is ", " only when an address came first.
std::string ReadError::message() const {
  std::ostringstream out;
  out << record;
  if (address)
    out << " at address 0x" << std::hex << std::uppercase << *address;
  if (file_offset)
    out << (address ? ", " : " at ") << "file offset 0x" << std::hex
        << std::uppercase << *file_offset;
  out << ": " << what;
  return out.str();
}

// An xor-then-multiply hash over every byte, starting from a fixed seed. describe_bitmap and
// describe_recording use it so identical resource contents compare equal. An empty span returns
// the seed.
uint64_t content_hash(const uint8_t* bytes, size_t size) {
  uint64_t hash = 0xCBF29CE484222325ull;
  for (size_t i = 0; i < size; ++i) {
    hash ^= bytes[i];
    hash *= 0x100000001B3ull;
  }
  return hash;
}

// Maps an absolute address to a file offset, but only where the file holds the bytes. The header
// region maps to itself. A section maps from its file offset, so with base 0x400000 and a section
// at 0x401000 stored at file offset 0x400, the address 0x401010 gives 0x410. Addresses in a
// section's zero-filled tail give nullopt.
std::optional<uint64_t> pe_file_offset(const PeFile& pe, uint64_t file_size,
                                       uint32_t address) {
  const uint32_t base = pe.image_base;
  if (address < base) return std::nullopt;
  const uint32_t rva = address - base;
  // The headers are identity-mapped, yet a header size larger than the file must not yield offsets
  // past the file's end.
  if (rva < pe.headers_size) {
    if (rva >= file_size) return std::nullopt;
    return rva;
  }
  for (const PeSection& s : pe.sections) {
    const uint32_t start = s.address - base;
    // Only the first file_size bytes of a section have file data. Anything beyond them is virtual.
    if (rva >= start && rva - start < s.file_size)
      return uint64_t(s.file_offset) + (rva - start);
  }
  return std::nullopt;
}

// The first section whose loaded extent, the larger of its virtual and file sizes, holds the
// address decides the answer. An address in no section is not code.
bool pe_is_code(const PeFile& pe, uint32_t address) {
  for (const PeSection& s : pe.sections)
    if (address >= s.address &&
        address - s.address < std::max(s.virtual_size, s.file_size))
      return (s.characteristics & pe::kSectionExecute) != 0;
  return false;
}

// The span is not copied, so the bytes must outlive the reader.
PeReader::PeReader(std::span<const uint8_t> file) : file_(file) {
  pe_.file_size = file.size();
}

bool PeReader::fail(std::string what, std::string record,
                    std::optional<uint64_t> offset,
                    std::optional<uint32_t> address) {
  // Later failures are dropped so the reported error is the one that started the chain of false
  // returns.
  if (!error_)
    error_ = ReadError{.what = std::move(what),
                       .record = std::move(record),
                       .file_offset = offset,
                       .address = address};
  // Returns false so that callers can write `return fail(...)`.
  return false;
}

bool PeReader::read(PeReading reading) {
  // Set before anything else because read_imports and the final relocation step consult it.
  for_mapping_ = reading == PeReading::kMapping;
  if (file_.size() > kMaxModuleFileBytes)
    fail("larger than " + std::to_string(kMaxModuleFileBytes >> 20) + " MiB",
         "file");
  // The size check records an error without returning, and failed() turns it into the early exit.
  // The headers must come first because every address-based read needs the image base and the
  // section table.
  if (failed() || !read_headers()) return false;
  // Directories past the count declared in the optional header read as absent {0, 0}, and each
  // reader treats an address or size of zero as nothing to read.
  const auto dir = [&](uint32_t i) {
    return i < directory_count_ ? directories_[i]
                                : std::pair<uint32_t, uint32_t>{0, 0};
  };
  if (for_mapping_ && dir(pe::kDirectoryTls).first != 0)
    pe_.tls_directory = pe_.image_base + dir(pe::kDirectoryTls).first;
  const auto [exports, export_bytes] = dir(pe::kDirectoryExport);
  const auto [resources, resource_bytes] = dir(pe::kDirectoryResource);
  const auto [relocations, relocation_bytes] =
      dir(pe::kDirectoryBaseRelocation);
  // The readers run in this order and stop at the first false. Relocations are skipped, and count
  // as success, unless the reading is for mapping.
  return read_exports(exports, export_bytes) &&
         read_imports(dir(pe::kDirectoryImport).first) &&
         read_resources(resources, resource_bytes) &&
         (!for_mapping_ || read_relocations(relocations, relocation_bytes));
}

bool PeReader::read_file(uint64_t offset, uint64_t size,
                         const std::string& record, PeRecord& out) {
  if (failed()) return false;
  // The test is written as a subtraction so that a huge offset plus size cannot overflow past the
  // check.
  if (offset > file_.size() || file_.size() - offset < size)
    return fail("the file ends at " + pe_hex(file_.size()) + ", before the " +
                    std::to_string(size) + " bytes of this record",
                record, offset);
  out.bytes.assign(file_.begin() + static_cast<ptrdiff_t>(offset),
                   file_.begin() + static_cast<ptrdiff_t>(offset + size));
  // A record read by file offset has no virtual address. read_at sets one afterwards for header
  // reads.
  out.address = 0;
  return true;
}

// Maps the address through the sections; the record must lie in one
// section, and what lies past the section's file data reads as zeros, as
// it does once loaded.
bool PeReader::read_at(uint32_t address, uint32_t size,
                       const std::string& record, PeRecord& out) {
  if (failed()) return false;
  if (address == 0) return fail("null pointer", record, std::nullopt, 0);
  const uint32_t base = pe_.image_base;
  // Computed in 64 bits before the base check. It is only used once address >= base is known.
  const uint64_t rva = uint64_t(address) - base;
  if (address < base)
    return fail("address below the image base " + pe_hex(base), record,
                std::nullopt, address);
  // A record wholly inside the headers is read straight from the file. read_file still fails if
  // the headers extend beyond the file.
  if (rva + size <= pe_.headers_size)
    return read_file(rva, size, record, out) && ((out.address = address), true);
  for (const PeSection& s : pe_.sections) {
    const uint64_t start = uint64_t(s.address) - base;
    const uint64_t extent = std::max(s.virtual_size, s.file_size);
    // The record's first byte selects the section. It must then end inside the same section's
    // extent, or the read fails instead of spilling into the next section.
    if (rva < start || rva >= start + extent) continue;
    if (rva + size > start + extent)
      return fail("runs past the end of section " + s.name + " (" +
                      std::to_string(size) + " bytes from offset " +
                      pe_hex(rva - start) + " of " + pe_hex(extent) + ")",
                  record, std::nullopt, address);
    // Zero-filled first so that the part past the section's file data reads as zeros. For example,
    // with a file_size of 0x200, an 8-byte read at section offset 0x1FC copies 4 bytes and leaves
    // 4 zeros.
    out.bytes.assign(size, 0);
    out.address = address;
    const uint64_t in_section = rva - start;
    // A record starting in the virtual tail copies nothing, and a zero-size read copies nothing.
    if (in_section < s.file_size && size > 0) {
      const uint64_t available =
          std::min<uint64_t>(size, s.file_size - in_section);
      // The sections' file extents were checked against the file.
      std::memcpy(out.bytes.data(), file_.data() + s.file_offset + in_section,
                  available);
    }
    return true;
  }
  return fail("address in no section", record, std::nullopt, address);
}

bool PeReader::read_text(uint32_t address, const std::string& record,
                         std::string& text, size_t max_bytes) {
  text.clear();
  PeRecord first;
  // This one-byte read only validates that the address lies in the headers or a section, and it
  // reports a bad address under this record's name.
  if (!read_at(address, 1, record, first)) return false;
  // The text's bytes up to the end of the file data holding it; past that
  // the loaded image holds zeros, which end it.
  const std::optional<uint64_t> at = file_offset_of(address);
  if (!at) return true;  // in a zero-filled tail: an empty text
  // The scan limit starts at the end of the header data. When the address is in a section's file
  // data, the limit becomes that section's file end instead.
  uint64_t end = std::min<uint64_t>(pe_.headers_size, file_.size());
  for (const PeSection& s : pe_.sections)
    if (address >= s.address && address - s.address < s.file_size)
      end = uint64_t(s.file_offset) + s.file_size;
  for (uint64_t i = *at; i < end; ++i) {
    if (file_[i] == 0) return true;
    // Fails only when a further non-zero byte follows max_bytes characters. With a max_bytes of 4,
    // "abcd" followed by a zero is accepted, while "abcde" fails.
    if (text.size() == max_bytes)
      return fail("text longer than " + std::to_string(max_bytes) + " bytes",
                  record, at, address);
    text.push_back(static_cast<char>(file_[i]));
  }
  return true;
}

bool PeReader::read_headers() {
  PeRecord dos;
  // Checked before reading 64 bytes so that a short non-PE file is reported as lacking "MZ" rather
  // than as truncated.
  if (file_.size() < 2 || file_[0] != 'M' || file_[1] != 'Z')
    return fail("not a PE module: no \"MZ\" at the start", "DOS header", 0);
  if (!read_file(0, 64, "DOS header", dos)) return false;
  // The DOS header field at 0x3C gives the file offset of the PE signature. The 4-byte signature
  // is followed by the 20-byte file header, which is why 24 bytes are read.
  const uint32_t pe_at = dos.u32(0x3C);
  PeRecord nt;
  if (!read_file(pe_at, 24, "PE signature and file header", nt)) return false;
  if (std::memcmp(nt.bytes.data(), "PE\0\0", 4) != 0)
    return fail("not a PE module: no \"PE\" signature", "PE signature", pe_at);
  PeFile& pe = pe_;
  pe.machine = nt.u16(4);
  const uint16_t section_count = nt.u16(6);
  const uint16_t optional_size = nt.u16(20);
  pe.characteristics = nt.u16(22);
  const uint64_t optional_at = uint64_t(pe_at) + 24;
  PeRecord magic;
  if (!read_file(optional_at, 2, "optional header", magic)) return false;
  // PE32+ is rejected by name before the generic unknown-magic check, which gives it a clearer
  // message.
  if (magic.u16(0) == pe::kOptionalHeader64)
    return fail("a 64-bit (PE32+) module; gauge modules are 32-bit",
                "optional header", optional_at);
  if (magic.u16(0) != pe::kOptionalHeader32)
    return fail("unknown optional header magic " + pe_hex(magic.u16(0)),
                "optional header", optional_at);
  if (pe.machine != pe::kMachineI386)
    return fail("machine " + pe_hex(pe.machine) + " is not i386",
                "PE file header", pe_at + 4);
  // The 32-bit optional header's fixed fields end at byte 96, where the data directories start.
  // Every field read below sits inside those 96 bytes.
  if (optional_size < 96)
    return fail("optional header of " + std::to_string(optional_size) +
                    " bytes is too short",
                "PE file header", pe_at + 20);
  PeRecord optional;
  if (!read_file(optional_at, optional_size, "optional header", optional))
    return false;
  pe.entry_point = optional.u32(16);
  pe.image_base = optional.u32(28);
  pe.image_size = optional.u32(56);
  pe.headers_size = optional.u32(60);
  // The directory count is the smallest of three values: the count the header claims, the table's
  // capacity, and the entries that fit after byte 96. A 224-byte optional header allows (224-96)/8
  // = 16 entries.
  directory_count_ = std::min<uint32_t>(
      {optional.u32(92), pe::kDirectoryCount, (optional_size - 96u) / 8});
  for (uint32_t i = 0; i < directory_count_; ++i)
    directories_[i] = {optional.u32(96 + 8 * i), optional.u32(100 + 8 * i)};
  // The entry point becomes absolute, but a zero entry point stays zero, meaning there is none.
  if (pe.entry_point != 0) pe.entry_point += pe.image_base;
  // The image must fit below 4 GiB because addresses are held as uint32_t and later code adds RVAs
  // to the base.
  if (uint64_t(pe.image_base) + pe.image_size > 0xFFFFFFFFull)
    return fail("image of " + pe_hex(pe.image_size) + " bytes at " +
                    pe_hex(pe.image_base) + " passes 4 GiB",
                "optional header", optional_at + 28);

  const uint64_t table_at = optional_at + optional_size;
  for (uint16_t i = 0; i < section_count; ++i) {
    const std::string record = "section header " + std::to_string(i + 1);
    PeRecord h;
    // Section headers are 40 bytes each and follow the optional header directly, at the offset its
    // declared size gives.
    if (!read_file(table_at + 40ull * i, 40, record, h)) return false;
    PeSection s;
    s.name.assign(reinterpret_cast<const char*>(h.bytes.data()),
                  strnlen(reinterpret_cast<const char*>(h.bytes.data()), 8));
    s.virtual_size = h.u32(8);
    const uint32_t rva = h.u32(12);
    s.file_size = h.u32(16);
    s.file_offset = h.u32(20);
    s.characteristics = h.u32(36);
    // These two checks let read_at and read_text copy section bytes from the file without checking
    // bounds again.
    if (uint64_t(rva) + std::max(s.virtual_size, s.file_size) > pe.image_size)
      return fail("section " + s.name + " lies outside the image of " +
                      pe_hex(pe.image_size) + " bytes",
                  record, table_at + 40ull * i);
    if (s.file_size > 0 && (s.file_offset > file_.size() ||
                            file_.size() - s.file_offset < s.file_size))
      return fail("the file ends at " + pe_hex(file_.size()) +
                      ", before the end of section " + s.name + " (" +
                      pe_hex(uint64_t(s.file_offset) + s.file_size) + ")",
                  record, table_at + 40ull * i);
    s.address = pe.image_base + rva;
    pe.sections.push_back(std::move(s));
  }
  return true;
}

bool PeReader::read_exports(uint32_t rva, uint32_t size) {
  if (rva == 0 || size == 0) return true;
  PeRecord dir;
  if (!read_rva(rva, 40, "export directory", dir)) return false;
  // Fields of the export directory: the ordinal base at 16, the counts of functions and names at
  // 20 and 24, and the RVAs of the address, name and ordinal tables at 28, 32 and 36.
  const uint32_t base = dir.u32(16);
  const uint32_t functions = dir.u32(20);
  const uint32_t names = dir.u32(24);
  if (functions > 65536 || names > functions)
    return fail(std::to_string(functions) + " functions and " +
                    std::to_string(names) + " names are not believable",
                "export directory", file_offset_of(dir.address), dir.address);
  // Indexed by position in the address table. Functions exported only by ordinal keep an empty
  // name.
  std::vector<std::string> named(functions);
  for (uint32_t i = 0; i < names; ++i) {
    const std::string record = "export name " + std::to_string(i + 1);
    PeRecord name_rva, ordinal;
    if (!read_rva(dir.u32(32) + 4 * i, 4, record, name_rva) ||
        !read_rva(dir.u32(36) + 2 * i, 2, record, ordinal))
      return false;
    std::string text;
    if (!read_text(pe_.image_base + name_rva.u32(0), record, text))
      return false;
    // The ordinal table holds indices into the address table, not biased ordinals.
    if (ordinal.u16(0) >= functions)
      return fail("ordinal index " + std::to_string(ordinal.u16(0)) +
                      " past the " + std::to_string(functions) + " functions",
                  record, file_offset_of(ordinal.address), ordinal.address);
    named[ordinal.u16(0)] = text;
  }
  for (uint32_t i = 0; i < functions; ++i) {
    PeRecord address;
    if (!read_rva(dir.u32(28) + 4 * i, 4,
                  "export address " + std::to_string(i + 1), address))
      return false;
    // Zero entries are unused slots and produce no export.
    if (address.u32(0) == 0) continue;
    // The exported ordinal is the base plus the index, so with base 1 the first address is ordinal
    // 1.
    pe_.exports.push_back({.name = named[i],
                           .ordinal = base + i,
                           .address = pe_.image_base + address.u32(0)});
  }
  return true;
}

bool PeReader::read_imports(uint32_t rva) {
  if (rva == 0) return true;
  // Descriptors are 20 bytes each. At most 4096 are read before the list is treated as
  // unterminated.
  for (int i = 0; i < 4096; ++i) {
    const std::string record = "import descriptor " + std::to_string(i + 1);
    PeRecord d;
    if (!read_rva(rva + 20 * i, 20, record, d)) return false;
    // A descriptor whose name RVA at 12 and slot-table RVA at 16 are both zero ends the list.
    if (d.u32(12) == 0 && d.u32(16) == 0) return true;
    std::string name;
    if (!read_text(pe_.image_base + d.u32(12), record, name)) return false;
    pe_.imported_libraries.push_back(name);
    // Without a lookup table of its own the slots hold the names.
    if (for_mapping_ &&
        !read_import_functions(name, d.u32(0) != 0 ? d.u32(0) : d.u32(16),
                               d.u32(16)))
      return false;
  }
  return fail("import descriptors not ended", "import directory", std::nullopt,
              pe_.image_base + rva);
}

bool PeReader::read_import_functions(const std::string& library,
                                     uint32_t names_rva, uint32_t slots_rva) {
  constexpr int kMaxImportsPerLibrary = 65536;
  // Walks the name table and the slot table in step, 4 bytes per entry, until a zero name entry.
  // Each import records the absolute address of its slot.
  for (int i = 0; i < kMaxImportsPerLibrary; ++i) {
    const std::string record = library + " import " + std::to_string(i + 1);
    PeRecord entry, slot;
    if (!read_rva(names_rva + 4u * i, 4, record, entry) ||
        !read_rva(slots_rva + 4u * i, 4, record + " slot", slot))
      return false;
    const uint32_t value = entry.u32(0);
    if (value == 0) return true;
    PeImport import{
        .library = library, .name = {}, .ordinal = 0, .slot = slot.address};
    // Ordinal imports keep only the low 16 bits of the entry and have no name.
    if (value & pe::kImportByOrdinal) {
      import.ordinal = value & 0xFFFFu;
    } else {
      // A hint of two bytes, then the name.
      if (!read_text(pe_.image_base + value + 2, record + " name", import.name))
        return false;
      if (import.name.empty())
        return fail("empty import name", record, std::nullopt,
                    pe_.image_base + value + 2);
    }
    pe_.imports.push_back(std::move(import));
  }
  return fail("import list not ended", library + " imports", std::nullopt,
              pe_.image_base + names_rva);
}

// Blocks of a page address and 16-bit entries: a type in the top four bits
// and the offset in the page below. Only 32-bit fix-ups are meaningful in
// an i386 image; padding entries (type 0) are skipped.
bool PeReader::read_relocations(uint32_t rva, uint32_t size) {
  if (rva == 0 || size == 0) return true;
  uint32_t at = 0;
  // Each block has an 8-byte header: the page RVA and the block's total size including the header.
  // Fewer than 8 bytes left means the directory is done.
  while (size - at >= 8) {
    PeRecord block;
    if (!read_rva(rva + at, 8, "base relocation block", block)) return false;
    const uint32_t page = block.u32(0);
    const uint32_t block_size = block.u32(4);
    // The block size must be even to hold whole 16-bit entries, and at least the header size. It
    // must also fit the remaining directory so that `at` advances and stays within `size`.
    if (block_size < 8 || block_size > size - at || block_size % 2 != 0)
      return fail("block of " + std::to_string(block_size) +
                      " bytes in a directory with " +
                      std::to_string(size - at) + " left",
                  "base relocation block", file_offset_of(block.address),
                  block.address);
    PeRecord entries;
    if (!read_rva(rva + at + 8, block_size - 8, "base relocation entries",
                  entries))
      return false;
    for (uint32_t i = 0; i + 2 <= block_size - 8; i += 2) {
      const uint16_t entry = entries.u16(i);
      const uint32_t type = entry >> 12;
      if (type == pe::kRelocationAbsolute) continue;
      // A target is a page RVA plus the low 12 bits of the entry, so page 0x1000 with offset bits
      // 0x123 gives 0x1123.
      const uint64_t target = uint64_t(page) + (entry & 0xFFFu);
      if (type != pe::kRelocationHighLow)
        return fail("relocation type " + std::to_string(type) +
                        " is not a 32-bit fix-up",
                    "base relocation entries", std::nullopt,
                    entries.address + i);
      // The 4-byte fix-up must lie inside the image. Targets are kept as RVAs.
      if (target + 4 > pe_.image_size)
        return fail("fix-up at " + pe_hex(target) + " outside the image of " +
                        pe_hex(pe_.image_size) + " bytes",
                    "base relocation entries", std::nullopt,
                    entries.address + i);
      pe_.relocations.push_back(static_cast<uint32_t>(target));
    }
    at += block_size;
  }
  return true;
}

bool PeReader::read_resources(uint32_t rva, uint32_t size) {
  if (rva == 0 || size == 0) return true;
  return read_resource_directory(rva, size);
}

// Three levels, as resource compilers write them: type, name, language.
bool PeReader::read_resource_directory(uint32_t base_rva, uint32_t size) {
  // `seen` counts directories visited and `entries_read` counts entries across all of them. Both
  // are bounded by kMaxResourceEntries.
  int seen = 0;
  uint32_t entries_read = 0;
  struct Entry {
    ResourceName name;
    uint32_t target = 0;
  };
  // Reads one directory at offset `at` within the resource section into `out`. Its 16-byte header
  // holds the named-entry count at 12 and the id-entry count at 14, and each 8-byte entry follows
  // it.
  const auto entries = [&](uint32_t at, const std::string& record,
                           std::vector<Entry>& out) {
    out.clear();
    // `seen` is incremented even when the offset check fails first. A failure here ends the whole
    // walk anyway.
    if (at >= size || ++seen > int(kMaxResourceEntries))
      return fail("directory offset " + pe_hex(at) + " outside the " +
                      pe_hex(size) + " bytes of resources",
                  record, std::nullopt, pe_.image_base + base_rva + at);
    PeRecord head;
    if (!read_rva(base_rva + at, 16, record, head)) return false;
    const uint32_t count = uint32_t(head.u16(12)) + head.u16(14);
    entries_read += count;
    if (entries_read > kMaxResourceEntries)
      return fail("more than " + std::to_string(kMaxResourceEntries) +
                      " resource directory entries",
                  record, file_offset_of(head.address), head.address);
    for (uint32_t i = 0; i < count; ++i) {
      PeRecord e;
      if (!read_rva(base_rva + at + 16 + 8 * i, 8, record, e)) return false;
      Entry entry;
      const uint32_t name = e.u32(0);
      if (name & pe::kResourceNameIsText) {
        PeRecord length;
        // The name offset is relative to the resource section. It points to a 16-bit length
        // followed by that many UTF-16 units.
        const uint32_t name_at = base_rva + (name & ~pe::kResourceNameIsText);
        if (!read_rva(name_at, 2, record + " name", length)) return false;
        PeRecord chars;
        if (!read_rva(name_at + 2, 2u * length.u16(0), record + " name", chars))
          return false;
        for (uint32_t c = 0; c < length.u16(0); ++c) {
          const uint16_t unit = chars.u16(2 * c);
          // Only ASCII units are kept; any other unit becomes '?'.
          entry.name.name.push_back(unit < 0x80 ? char(unit) : '?');
        }
      } else {
        entry.name.id = name;
      }
      entry.target = e.u32(4);
      out.push_back(std::move(entry));
    }
    return true;
  };
  std::vector<Entry> types, names, languages;
  if (!entries(0, "resource directory", types)) return false;
  for (const Entry& type : types) {
    // BITMAP resources get a readable type name. Other numeric types print as their number.
    const std::string type_text =
        type.name.id == pe::kResourceBitmap ? "BITMAP" : type.name.text();
    // The first level must point to directories. A data entry directly under a type fails.
    if (!(type.target & pe::kResourceIsDirectory))
      return fail("type " + type_text + " has no name directory",
                  "resource directory");
    if (!entries(type.target & ~pe::kResourceIsDirectory,
                 "resources of type " + type_text, names))
      return false;
    int count = 0;
    for (const Entry& name : names) {
      const std::string record = type_text + " resource " + name.name.text();
      // A name entry may point straight at a data entry. Otherwise its language directory is read
      // and only the first language is used.
      uint32_t data_at = name.target;
      if (name.target & pe::kResourceIsDirectory) {
        if (!entries(name.target & ~pe::kResourceIsDirectory, record,
                     languages))
          return false;
        if (languages.empty())
          return fail("no language entry", record, std::nullopt,
                      pe_.image_base + base_rva +
                          (name.target & ~pe::kResourceIsDirectory));
        if (languages.front().target & pe::kResourceIsDirectory)
          return fail("a fourth directory level", record);
        data_at = languages.front().target;
      }
      PeRecord data;
      // The offset is checked against the resource size before the read, because read_rva would
      // accept an address anywhere in the image.
      if (data_at >= size)
        return fail("data entry offset " + pe_hex(data_at) + " outside the " +
                        pe_hex(size) + " bytes of resources",
                    record);
      if (!read_rva(base_rva + data_at, 16, record + " data entry", data))
        return false;
      const uint32_t address = pe_.image_base + data.u32(0);
      const uint32_t bytes = data.u32(4);
      const auto offset = file_offset_of(address);
      // The data must start in file-backed bytes, fit in the file from there, and have its last
      // byte file-backed too. This check is what describe_resources relies on when it slices the
      // file.
      if (!offset || file_.size() - *offset < bytes ||
          !file_offset_of(address + (bytes ? bytes - 1 : 0)))
        return fail(std::to_string(bytes) + " bytes not within the file",
                    record + " data", offset, address);
      ++count;
      pe_.resources.push_back({.type_id = type.name.id,
                               .type_name = type.name.name,
                               .id = name.name.id,
                               .name = name.name.name,
                               .address = address,
                               .bytes = bytes});
      resource_bytes_ += bytes;
      // Caps the running total across all resources, so the total reaches at most four times the
      // file size before the reading fails.
      if (resource_bytes_ > 4 * uint64_t(file_.size()))
        return fail("resources add up to more than four times the file",
                    record + " data", offset, address);
    }
    // Recorded after each type's names are read, with the number of data entries that type
    // yielded.
    pe_.resource_types.push_back({.type = type_text, .count = count});
  }
  return true;
}

// Records size and hash for any bytes. The dimensions are read only when at least 40 bytes are
// present and the header's own size field is at least 40. Otherwise `problem` is set and the other
// fields keep their defaults.
void describe_bitmap(std::span<const uint8_t> bytes, BitmapResource& b) {
  b.bytes = static_cast<uint32_t>(bytes.size());
  b.content_hash = content_hash(bytes.data(), bytes.size());
  PeRecord info;
  info.bytes.assign(bytes.begin(),
                    bytes.begin() + std::min<size_t>(bytes.size(), 40));
  if (bytes.size() < 40 || info.u32(0) < 40) {
    b.problem = "not a device-independent bitmap header";
    return;
  }
  // The width, height, bit count and compression are read from the bitmap info header at offsets
  // 4, 8, 14 and 16. The height is signed.
  b.width = info.i32(4);
  b.height = info.i32(8);
  b.bits_per_pixel = info.u16(14);
  b.compression = info.u32(16);
}

// RIFF "WAVE": chunks of a four-letter id and a 32-bit size, padded to even.
void describe_recording(std::span<const uint8_t> bytes, RecordingResource& r) {
  r.bytes = static_cast<uint32_t>(bytes.size());
  r.content_hash = content_hash(bytes.data(), bytes.size());
  const uint8_t* content = bytes.data();
  const uint64_t size = bytes.size();
  const auto u32_at = [&](uint64_t at) {
    uint32_t v;
    std::memcpy(&v, content + at, 4);
    return v;
  };
  if (size < 12 || std::memcmp(content, "RIFF", 4) != 0 ||
      std::memcmp(content + 8, "WAVE", 4) != 0) {
    r.problem = "not a RIFF WAVE file";
    return;
  }
  bool format = false, data_found = false;
  // Walks chunk headers while 8 bytes remain. A chunk counts as whole only when its declared size
  // fits in what follows its header.
  for (uint64_t at = 12; at + 8 <= size;) {
    const uint32_t chunk = u32_at(at + 4);
    const bool whole = size - (at + 8) >= chunk;
    // A format chunk is used only if it is whole and at least 16 bytes long. Its fields are the
    // tag at +8, channels at +10, sample rate at +12 and bits per sample at +22.
    if (std::memcmp(content + at, "fmt ", 4) == 0 && whole && chunk >= 16) {
      format = true;
      std::memcpy(&r.format_tag, content + at + 8, 2);
      std::memcpy(&r.channels, content + at + 10, 2);
      r.samples_per_second = u32_at(at + 12);
      std::memcpy(&r.bits_per_sample, content + at + 22, 2);
    } else if (std::memcmp(content + at, "data", 4) == 0) {
      data_found = true;
      r.data_bytes = chunk;
      if (!whole) r.problem = "data chunk runs past the resource";
    }
    // Sizes are padded to even, so a 7-byte chunk advances the walk by 8 + 7 + 1 = 16. The 64-bit
    // position keeps a huge declared size from wrapping.
    at += 8 + uint64_t(chunk) + (chunk & 1);
  }
  // A missing format chunk is reported over any earlier data-chunk problem, because it overwrites
  // `problem`.
  if (!format)
    r.problem = "no \"fmt \" chunk";
  else if (!data_found)
    r.problem = "no \"data\" chunk";
}

void describe_resources(std::span<const uint8_t> file, const PeFile& pe,
                        std::vector<BitmapResource>& bitmaps,
                        std::vector<RecordingResource>& recordings) {
  for (const PeResource& resource : pe.resources) {
    // Bitmaps are chosen by their numeric type id and recordings by the type name "WAVE". All
    // other resources are skipped.
    const bool bitmap = resource.type_id == pe::kResourceBitmap;
    if (!bitmap && resource.type_name != "WAVE") continue;
    // The reading checked that the bytes lie within the file.
    const uint64_t offset =
        pe_file_offset(pe, file.size(), resource.address).value_or(0);
    const std::span<const uint8_t> content =
        file.subspan(offset, resource.bytes);
    if (bitmap) {
      BitmapResource b{.id = resource.id,
                       .name = resource.name,
                       .file_offset = static_cast<uint32_t>(offset),
                       .bytes = resource.bytes,
                       .content_hash = 0,
                       .problem = {}};
      describe_bitmap(content, b);
      bitmaps.push_back(std::move(b));
    } else {
      RecordingResource r{.id = resource.id,
                          .name = resource.name,
                          .file_offset = static_cast<uint32_t>(offset),
                          .bytes = resource.bytes,
                          .content_hash = 0,
                          .problem = {}};
      describe_recording(content, r);
      recordings.push_back(std::move(r));
    }
  }
}

// Returns the PeFile moved out of the reader on success. On failure it returns the reader's first
// recorded error.
std::variant<PeFile, ReadError> read_pe_file(std::span<const uint8_t> file,
                                             PeReading reading) {
  PeReader reader(file);
  if (!reader.read(reading)) return *reader.error();
  return std::move(reader.pe());
}
