/*
 * Lays a PE32 module into a caller's buffer. bind_imports asks a resolver for each import in order
 * and collects every missing one. lay_out_image then copies the headers and section data, adds the
 * load delta to each relocated word, and writes the bound addresses into the import slots in that
 * same order. image_protections turns section flags into page ranges, and find_export rebases an
 * export's address.
 */
#include "host/pe/pe_image.h"

#include <algorithm>
#include <cstring>

#include "host/pe/pe_format.h"

namespace {

// Rounds up to a multiple of step, which must not be 0: 0x5200 with 0x1000 gives 0x6000.
uint32_t round_up(uint64_t value, uint32_t step) {
  return static_cast<uint32_t>((value + step - 1) / step * step);
}

}  // namespace

std::string import_label(const PeImport& import) {
  return import.library + "!" +
         (import.name.empty() ? "#" + std::to_string(import.ordinal)
                              : import.name);
}

bool bind_imports(const PeFile& pe, const ImportResolver& resolve,
                  std::vector<uint32_t>& addresses, std::string& error) {
  addresses.clear();
  std::string missing;
  // Every import is resolved, even after a miss, so the error names all that are missing;
  // addresses[i] belongs to pe.imports[i], the order lay_out_image relies on.
  for (const PeImport& import : pe.imports) {
    addresses.push_back(resolve(import));
    if (addresses.back() == 0)
      missing += (missing.empty() ? "" : ", ") + import_label(import);
  }
  if (missing.empty()) return true;
  error = "it imports what this host does not provide: " + missing;
  return false;
}

bool lay_out_image(std::span<const uint8_t> file, const PeFile& pe,
                   uint32_t load_address, std::span<uint8_t> image,
                   std::span<const uint32_t> import_addresses,
                   std::string& error) {
  if (image.size() != pe.image_size) {
    error = "the image needs " + std::to_string(pe.image_size) + " bytes";
    return false;
  }
  if (import_addresses.size() != pe.imports.size()) {
    error = "the imports were not bound";
    return false;
  }
  // The reader checked every extent against the file and the image; the
  // copies are clamped again so that no summary can make them overrun.
  const uint64_t headers =
      std::min<uint64_t>({pe.headers_size, file.size(), image.size()});
  if (headers > 0) std::memcpy(image.data(), file.data(), headers);
  for (const PeSection& s : pe.sections) {
    // Section addresses include the image base; a section below it, or starting past the image's
    // end, is skipped.
    const uint64_t rva = uint64_t(s.address) - pe.image_base;
    if (s.address < pe.image_base || rva > image.size()) continue;
    // The least of file size, virtual size (file size when that is 0), room left in the image and
    // file bytes after the offset: file_size 0x600 with virtual_size 0x400 copies 0x400.
    const uint64_t bytes = std::min<uint64_t>(
        {s.file_size, s.virtual_size == 0 ? s.file_size : s.virtual_size,
         image.size() - rva,
         s.file_offset < file.size() ? file.size() - s.file_offset : 0});
    if (bytes > 0)
      std::memcpy(image.data() + rva, file.data() + s.file_offset, bytes);
  }

  // Unsigned wrap-around also serves a lower load address: base 0x10000000 loaded at 0x0F000000
  // gives delta 0xFF000000, which takes 0x01000000 off each word.
  const uint32_t delta = load_address - pe.image_base;
  if (delta != 0) {
    for (const uint32_t rva : pe.relocations) {
      if (uint64_t(rva) + 4 > image.size()) {
        error = "a relocation lies outside the image";
        return false;
      }
      uint32_t word;
      std::memcpy(&word, image.data() + rva, 4);
      word += delta;
      std::memcpy(image.data() + rva, &word, 4);
    }
  }

  // Slots are filled after relocation, so a host address written here is not shifted by the delta.
  for (size_t i = 0; i < pe.imports.size(); ++i) {
    const PeImport& import = pe.imports[i];
    const uint64_t rva = uint64_t(import.slot) - pe.image_base;
    if (import.slot < pe.image_base || rva + 4 > image.size()) {
      error = "the import slot of " + import_label(import) +
              " lies outside the image";
      return false;
    }
    std::memcpy(image.data() + rva, &import_addresses[i], 4);
  }
  return true;
}

std::vector<PageRange> image_protections(const PeFile& pe,
                                         uint32_t page_bytes) {
  std::vector<PageRange> ranges;
  // The whole image first as one read-only range; the section ranges follow and may overlap it.
  const uint32_t image_bytes = round_up(pe.image_size, page_bytes);
  ranges.push_back({.offset = 0, .bytes = image_bytes, .read = true});
  for (const PeSection& s : pe.sections) {
    if (s.address < pe.image_base) continue;
    // A section at base+0x1200 of 0x300 bytes with 0x1000-byte pages gives start 0x1000 and end
    // 0x2000: one page.
    const uint32_t start =
        (s.address - pe.image_base) / page_bytes * page_bytes;
    if (start >= image_bytes) continue;
    const uint64_t end =
        std::min<uint64_t>(round_up(uint64_t(s.address - pe.image_base) +
                                        std::max(s.virtual_size, s.file_size),
                                    page_bytes),
                           image_bytes);
    // A section of size 0 on a page boundary gives end equal to start and no range.
    if (end <= start) continue;
    ranges.push_back(
        {.offset = start,
         .bytes = static_cast<uint32_t>(end - start),
         .read = (s.characteristics & pe::kSectionRead) != 0,
         .write = (s.characteristics & pe::kSectionWrite) != 0,
         .execute = (s.characteristics &
                     (pe::kSectionExecute | pe::kSectionCode)) != 0});
  }
  return ranges;
}

uint32_t find_export(const PeFile& pe, const std::string& name,
                     uint32_t load_address) {
  // Export addresses include the image base, so each is rebased to load_address; the first export
  // with the name wins.
  for (const PeExport& e : pe.exports)
    if (e.name == name) return e.address - pe.image_base + load_address;
  return 0;
}
