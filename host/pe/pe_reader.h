// The reader behind read_pe_file, for whatever reads further through the
// image a file holds (the gauge records, host/module_file): records copied
// out by virtual address, each read checked against the file and the
// sections, the first failure kept as the reading's error.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "host/pe/pe_file.h"
#include "host/pe/pe_format.h"

// "0x" and the value in upper-case hexadecimal.
std::string pe_hex(uint64_t value);

// A record copied out of the file: reads inside it cannot fail.
struct PeRecord {
  std::vector<uint8_t> bytes;
  uint32_t address = 0;
  uint32_t u32(uint32_t at) const {
    uint32_t v = 0;
    if (at + 4 <= bytes.size()) std::memcpy(&v, bytes.data() + at, 4);
    return v;
  }
  int32_t i32(uint32_t at) const { return static_cast<int32_t>(u32(at)); }
  uint16_t u16(uint32_t at) const {
    uint16_t v = 0;
    if (at + 2 <= bytes.size()) std::memcpy(&v, bytes.data() + at, 2);
    return v;
  }
  double f64(uint32_t at) const {
    double v = 0;
    if (at + 8 <= bytes.size()) std::memcpy(&v, bytes.data() + at, 8);
    return v;
  }
  float f32(uint32_t at) const {
    float v = 0;
    if (at + 4 <= bytes.size()) std::memcpy(&v, bytes.data() + at, 4);
    return v;
  }
};

class PeReader {
 public:
  explicit PeReader(std::span<const uint8_t> file);

  // Reads the headers and directories; false once anything could not be
  // read (error() says what).
  bool read(PeReading reading);

  const PeFile& pe() const { return pe_; }
  PeFile& pe() { return pe_; }
  std::span<const uint8_t> file() const { return file_; }
  const std::optional<ReadError>& error() const { return error_; }

  bool failed() const { return error_.has_value(); }
  // Keeps the first failure only; always false.
  bool fail(std::string what, std::string record,
            std::optional<uint64_t> offset = std::nullopt,
            std::optional<uint32_t> address = std::nullopt);

  bool read_file(uint64_t offset, uint64_t size, const std::string& record,
                 PeRecord& out);
  std::optional<uint64_t> file_offset_of(uint32_t address) const {
    return pe_file_offset(pe_, file_.size(), address);
  }
  // The record must lie in the headers or in one section; what lies past
  // the section's file data reads as zeros, as it does once loaded.
  bool read_at(uint32_t address, uint32_t size, const std::string& record,
               PeRecord& out);
  bool read_rva(uint32_t rva, uint32_t size, const std::string& record,
                PeRecord& out) {
    return read_at(pe_.image_base + rva, size, record, out);
  }
  // A text ending in a zero byte (or at the end of its file data), at most
  // `max_bytes` long.
  bool read_text(uint32_t address, const std::string& record, std::string& text,
                 size_t max_bytes = kMaxText);
  bool is_code(uint32_t address) const { return pe_is_code(pe_, address); }

  static constexpr size_t kMaxText = 4096;

 private:
  bool read_headers();
  bool read_exports(uint32_t rva, uint32_t size);
  bool read_imports(uint32_t rva);
  bool read_import_functions(const std::string& library, uint32_t names_rva,
                             uint32_t slots_rva);
  bool read_relocations(uint32_t rva, uint32_t size);
  bool read_resources(uint32_t rva, uint32_t size);
  bool read_resource_directory(uint32_t base_rva, uint32_t size);

  std::span<const uint8_t> file_;
  PeFile pe_;
  std::optional<ReadError> error_;
  std::array<std::pair<uint32_t, uint32_t>, pe::kDirectoryCount> directories_{};
  uint32_t directory_count_ = 0;
  uint64_t resource_bytes_ = 0;
  // Whether the imported functions and relocations are read too.
  bool for_mapping_ = false;
};
