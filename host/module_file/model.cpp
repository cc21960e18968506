/*
 * Supplies the helpers the module model declares: readable error messages, names for element and
 * mouse-area kinds, the bitmap cross-check and the content hash. cross_check_bitmaps takes each
 * element's identifiers from bitmaps_named, so both missing and unnamed lists follow that
 * function's per-kind rules.
 */
#include "host/module_file/model.h"

#include <iterator>
#include <map>
#include <set>
#include <sstream>

#include "elements/element_kinds.h"

// Builds "record at address 0xA, file offset 0xB: what"; with no address the offset reads " at
// file offset 0xB", and with neither the message is just "record: what".
std::string InspectError::message() const {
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

// A kind with no row in the table is named by its number, as "kind 9".
std::string element_kind_name(uint32_t kind) {
  const ElementKindRow* row = element_kind(kind);
  return row != nullptr ? row->name : "kind " + std::to_string(kind);
}

// Indexes the five names directly, so a kind of 5 or more is named by its number.
std::string area_kind_name(uint32_t kind) {
  return kind < std::size(kAreaKindNames) ? kAreaKindNames[kind]
                                          : "kind " + std::to_string(kind);
}

// Kind 4 yields one consecutive identifier per icon, taking the last "icons" field and stopping at
// 4096 ids; bitmap 100 with 3 icons gives 100, 101, 102. std::get throws if that field holds no
// integer.
std::vector<int32_t> bitmaps_named(const InspectedElement& element) {
  switch (element.kind) {
    case 2:
      return {};
    case 4: {
      int64_t icons = 0;
      for (const RecordField& f : element.fields)
        if (f.name == "icons") icons = std::get<int64_t>(f.value);
      std::vector<int32_t> ids;
      for (int64_t i = 0; i < icons && i < 4096; ++i)
        ids.push_back(element.bitmap + static_cast<int32_t>(i));
      return ids;
    }
    case 5:
    case 6:
      return {element.bitmap, element.bitmap + 1};
    default:
      return {element.bitmap};
  }
}

// Both lists are cleared first, so a repeated call does not accumulate. A missing identifier is
// listed once per element that names it, and unnamed identifiers come out in ascending order from
// the set.
void cross_check_bitmaps(InspectedModule& module) {
  std::set<int64_t> stored;
  for (const BitmapResource& b : module.bitmaps) stored.insert(b.id);
  std::set<int64_t> named;
  module.missing_bitmaps.clear();
  for (const InspectedGauge& g : module.gauges)
    for (const InspectedElement& e : g.elements)
      for (int32_t id : bitmaps_named(e)) {
        named.insert(id);
        if (!stored.count(id))
          module.missing_bitmaps.push_back(
              {.gauge = g.name, .element = e.number, .id = id});
      }
  module.unnamed_bitmaps.clear();
  for (int64_t id : stored)
    if (!named.count(id)) module.unnamed_bitmaps.push_back(id);
}

// Each byte is XORed in before the multiply, which wraps modulo 2^64; a size of 0 returns the
// starting value unchanged.
uint64_t content_hash(const uint8_t* bytes, size_t size) {
  uint64_t hash = 0xCBF29CE484222325ull;
  for (size_t i = 0; i < size; ++i) {
    hash ^= bytes[i];
    hash *= 0x100000001B3ull;
  }
  return hash;
}
