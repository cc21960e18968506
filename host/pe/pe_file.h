// A PE32 file read as bytes, never run: its headers and sections, exports,
// imports, base relocations, TLS directory and resources, as a listing
// shows them or as mapping the image needs them. Every read is checked
// against the file; the first thing that cannot be read stops the reading
// with an error naming it and where it lies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

// Why a file could not be read: what was wrong, which record was being
// read and where (file offset, virtual address), as far as known.
struct ReadError {
  std::string what;
  std::string record;
  std::optional<uint64_t> file_offset;
  std::optional<uint32_t> address;
  std::string message() const;
};

struct PeSection {
  std::string name;
  uint32_t address = 0;  // virtual address, image base included
  uint32_t virtual_size = 0;
  uint32_t file_offset = 0;
  uint32_t file_size = 0;
  uint32_t characteristics = 0;
};

struct PeExport {
  std::string name;  // empty for an export by ordinal only
  uint32_t ordinal = 0;
  uint32_t address = 0;
};

// One function a module imports: the library and name (or ordinal) it asks
// for, and the address of the slot the loader fills.
struct PeImport {
  std::string library;
  std::string name;      // empty for an import by ordinal
  uint32_t ordinal = 0;  // only for an import by ordinal
  uint32_t slot = 0;
};

// A resource's place in the image: its type and name each an identifier
// (id >= 0) or a text, and where its bytes lie once mapped.
struct PeResource {
  int64_t type_id = -1;
  std::string type_name;
  int64_t id = -1;
  std::string name;
  uint32_t address = 0;
  uint32_t bytes = 0;
};

// How many resources the directory holds of one type.
struct ResourceTypeCount {
  std::string type;  // "BITMAP", "WAVE", "16", ...
  int count = 0;
};

struct PeFile {
  uint16_t machine = 0;
  uint16_t characteristics = 0;
  uint32_t image_base = 0;
  uint32_t image_size = 0;
  uint32_t headers_size = 0;
  uint32_t entry_point = 0;  // 0: none
  uint64_t file_size = 0;
  std::vector<PeSection> sections;
  std::vector<PeExport> exports;
  std::vector<std::string> imported_libraries;
  std::vector<PeResource> resources;
  std::vector<ResourceTypeCount> resource_types;
  // Read only for a module about to be mapped (PeReading::kMapping): every
  // imported function, the 32-bit words the base relocations fix up, and
  // the TLS directory's address (0: none).
  std::vector<PeImport> imports;
  std::vector<uint32_t> relocations;
  uint32_t tls_directory = 0;
};

// What a reading takes from the file. A listing: headers, sections,
// exports, the libraries imported from and where each resource lies.
// Mapping: all that, and every imported function, the base relocations and
// the TLS directory.
enum class PeReading { kListing, kMapping };

std::variant<PeFile, ReadError> read_pe_file(std::span<const uint8_t> file,
                                             PeReading reading);

// The file offset of a virtual address: in the headers or in a section's
// file data; none past them (zeros once mapped) or outside the image.
std::optional<uint64_t> pe_file_offset(const PeFile& pe, uint64_t file_size,
                                       uint32_t address);

// Whether an address lies in an executable section.
bool pe_is_code(const PeFile& pe, uint32_t address);

struct BitmapResource {
  int64_t id = -1;   // -1 when named by text
  std::string name;  // the text name, if any
  uint32_t file_offset = 0;
  uint32_t bytes = 0;
  int32_t width = 0;
  int32_t height = 0;
  uint16_t bits_per_pixel = 0;
  uint32_t compression = 0;
  uint64_t content_hash = 0;
  std::string problem;  // empty when its header reads as a DIB
};

struct RecordingResource {
  int64_t id = -1;
  std::string name;
  uint32_t file_offset = 0;
  uint32_t bytes = 0;
  uint16_t format_tag = 0;
  uint16_t channels = 0;
  uint32_t samples_per_second = 0;
  uint16_t bits_per_sample = 0;
  uint32_t data_bytes = 0;
  uint64_t content_hash = 0;
  std::string problem;
};

// A resource's contents described: a BITMAP's DIB header, a WAVE's RIFF
// format and data chunks; a problem noted when they do not read as such.
void describe_bitmap(std::span<const uint8_t> bytes, BitmapResource& bitmap);
void describe_recording(std::span<const uint8_t> bytes,
                        RecordingResource& recording);

// Every BITMAP and WAVE resource of a file read, described, in the
// directory's order.
void describe_resources(std::span<const uint8_t> file, const PeFile& pe,
                        std::vector<BitmapResource>& bitmaps,
                        std::vector<RecordingResource>& recordings);

// FNV-1a, 64 bits: compares resource contents between builds.
uint64_t content_hash(const uint8_t* bytes, size_t size);
