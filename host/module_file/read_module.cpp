#include "host/module_file/read_module.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <set>
#include <sstream>
#include <string_view>

#include "elements/element_kinds.h"
#include "elements/records.h"

namespace {

std::string hex(uint64_t value) {
  std::ostringstream out;
  out << "0x" << std::hex << std::uppercase << value;
  return out.str();
}

// ---------------------------------------------------------------------------
// Record layouts of the 32-bit image (offsets from a record's start).

constexpr uint32_t kPointerBytes = 4;

// Linkage: id, init, deinit, flags, status, version, then the gauge table.
constexpr uint32_t kLinkageHeadBytes = 0x18;
constexpr int kMaxGauges = 1024;
constexpr int kImportEntries = 16;

constexpr uint32_t kGaugeHeaderBytes = 144;
constexpr uint32_t kGaugeVersion = 0x00;
constexpr uint32_t kGaugeName = 0x04;
constexpr uint32_t kGaugeElements = 0x08;
constexpr uint32_t kGaugeWidth = 0x2C;
constexpr uint32_t kGaugeAreas = 0x50;
constexpr uint32_t kGaugeCallback = 0x54;
constexpr uint32_t kGaugeUserWord = 0x58;
constexpr uint32_t kGaugeParameterText = 0x5C;

constexpr uint32_t kElementHeaderBytes = 60;
constexpr uint32_t kElementKind = 0x00;
constexpr uint32_t kElementBitmap = 0x04;
constexpr uint32_t kElementX = 0x08;
constexpr uint32_t kElementY = 0x0C;
constexpr uint32_t kElementOffsetX = 0x18;
constexpr uint32_t kElementOffsetY = 0x1C;
constexpr uint32_t kElementGauge = 0x20;
constexpr uint32_t kElementNext = 0x28;
constexpr uint32_t kElementFailures = 0x2C;
constexpr uint32_t kElementImageFlags = 0x30;
constexpr uint32_t kElementSpecialFlags = 0x34;
constexpr uint32_t kElementReserved = 0x38;
// Header words the module sets; 0x10, 0x14 and 0x24 are the host's.
constexpr uint32_t kElementModuleWords[] = {
    kElementKind,       kElementBitmap,       kElementX,
    kElementY,          kElementOffsetX,      kElementOffsetY,
    kElementGauge,      kElementNext,         kElementFailures,
    kElementImageFlags, kElementSpecialFlags, kElementReserved};

constexpr int kMaxElements = 4096;
constexpr int kMaxListEntries = 64;
constexpr int kMaxDepth = 256;

constexpr uint32_t kVarBytes = 28;
constexpr uint32_t kVarToken = 0x00;
constexpr uint32_t kVarType = 0x08;

constexpr uint32_t kNonlinearityBytes = 24;
constexpr int32_t kMaxTableEntries = 4096;
constexpr uint32_t kFailureBytes = 12;
constexpr int kMaxFailures = 256;

constexpr uint32_t kAreaBytes = 44;
constexpr int kMaxAreas = 4096;
constexpr uint32_t kTooltipArgBytes = 72;
constexpr uint32_t kMaxTooltipArgs = 16;
constexpr size_t kMaxText = 4096;
// Records may be shared between gauges, so the module as a whole has a
// budget too: far above any real module, low enough that a file made of
// references to the same records cannot make the reading endless.
constexpr int kMaxModuleRecords = 65536;

// ---------------------------------------------------------------------------
// The records reached from Linkage, read through the PE reader's sections.

using Record = PeRecord;

class Reader {
 public:
  Reader(std::span<const uint8_t> file, const std::string& name) : pe_(file) {
    module_.file = name;
  }

  InspectResult run();

 private:
  bool failed() const { return pe_.failed(); }
  bool fail(std::string what, std::string record,
            std::optional<uint64_t> offset = std::nullopt,
            std::optional<uint32_t> address = std::nullopt) {
    return pe_.fail(std::move(what), std::move(record), offset, address);
  }
  std::optional<uint64_t> file_offset_of(uint32_t address) const {
    return pe_.file_offset_of(address);
  }
  bool read_at(uint32_t address, uint32_t size, const std::string& record,
               Record& out) {
    return pe_.read_at(address, size, record, out);
  }
  bool read_text(uint32_t address, const std::string& record,
                 std::string& text) {
    return pe_.read_text(address, record, text, kMaxText);
  }
  LinkField link(const std::string& name, uint32_t address) const {
    return {.name = name, .present = address != 0, .address = address};
  }
  bool is_code(uint32_t address) const { return pe_.is_code(address); }

  bool read_linkage();
  bool read_gauge(uint32_t address, int index);
  bool read_elements(InspectedGauge& gauge, uint32_t list, int depth,
                     std::set<uint32_t>& seen);
  bool read_element(InspectedGauge& gauge, uint32_t address, int depth,
                    InspectedElement& element, uint32_t& next_list);
  bool read_areas(InspectedGauge& gauge, uint32_t address);
  void check_records();

  PeReader pe_;
  InspectedModule module_;
  int records_read_ = 0;  // elements and mouse areas of every gauge
};

bool Reader::read_linkage() {
  const PeExport* linkage = nullptr;
  const PeExport* imports = nullptr;
  for (const PeExport& e : pe_.pe().exports) {
    if (e.name == "Linkage")
      linkage = &e;
    else if (e.name == "ImportTable")
      imports = &e;
    else
      module_.unexpected_exports.push_back(
          e.name.empty() ? "#" + std::to_string(e.ordinal) : e.name);
  }
  if (imports == nullptr) module_.missing_exports.push_back("ImportTable");
  if (linkage == nullptr) {
    module_.missing_exports.push_back("Linkage");
    return fail("no export named \"Linkage\": not a gauge module",
                "export directory");
  }
  if (imports != nullptr) {
    for (int i = 0; i < kImportEntries; ++i) {
      Record entry;
      if (!read_at(imports->address + 8 * i, 8,
                   "ImportTable entry " + std::to_string(i + 1), entry))
        return false;
      module_.import_table.push_back(
          {entry.u32(0), link("pointer", entry.u32(4))});
      if (entry.u32(0) == 0) break;
    }
  }
  Record head;
  if (!read_at(linkage->address, kLinkageHeadBytes, "Linkage", head))
    return false;
  module_.module_id = head.u32(0);
  module_.init = link("init", head.u32(4));
  module_.deinit = link("deinit", head.u32(8));
  module_.flags = head.u32(12);
  module_.status = head.u32(16);
  module_.version = head.u32(20);
  for (int i = 0; i < kMaxGauges; ++i) {
    Record slot;
    if (!read_at(linkage->address + kLinkageHeadBytes + kPointerBytes * i,
                 kPointerBytes,
                 "Linkage gauge table slot " + std::to_string(i + 1), slot))
      return false;
    if (slot.u32(0) == 0) return true;
    if (!read_gauge(slot.u32(0), i)) return false;
  }
  return fail("gauge table not ended by a null pointer after " +
                  std::to_string(kMaxGauges) + " gauges",
              "Linkage gauge table", std::nullopt, linkage->address);
}

std::vector<HostWord> host_words(const Record& r,
                                 const std::vector<bool>& module_word) {
  std::vector<HostWord> words;
  for (uint32_t at = 0; at + 4 <= r.bytes.size(); at += 4)
    if (!module_word[at / 4] && r.u32(at) != 0)
      words.push_back({.offset = at, .value = r.u32(at)});
  return words;
}

bool Reader::read_gauge(uint32_t address, int index) {
  InspectedGauge gauge;
  gauge.address = address;
  std::string record = "gauge header " + std::to_string(index + 1);
  Record h;
  if (!read_at(address, kGaugeHeaderBytes, record, h)) return false;
  gauge.version = h.u32(kGaugeVersion);
  if (!read_text(h.u32(kGaugeName), record + " name", gauge.name)) return false;
  record += " (" + gauge.name + ")";
  gauge.default_width_mm = h.u32(kGaugeWidth);
  gauge.callback = link("callback", h.u32(kGaugeCallback));
  gauge.user_word = h.u32(kGaugeUserWord);
  if (h.u32(kGaugeParameterText) != 0) {
    std::string text;
    if (!read_text(h.u32(kGaugeParameterText), record + " parameter text",
                   text))
      return false;
    gauge.parameter_text = text;
  }
  std::vector<bool> module_word(kGaugeHeaderBytes / 4, false);
  for (uint32_t at :
       {kGaugeVersion, kGaugeName, kGaugeElements, kGaugeWidth, kGaugeAreas,
        kGaugeCallback, kGaugeUserWord, kGaugeParameterText})
    module_word[at / 4] = true;
  gauge.host_words = host_words(h, module_word);
  if (gauge.callback.present && !is_code(gauge.callback.address))
    module_.problems.push_back(gauge.name +
                               ": gauge callback outside the code");
  std::set<uint32_t> seen;
  if (h.u32(kGaugeElements) != 0 &&
      !read_elements(gauge, h.u32(kGaugeElements), 0, seen))
    return false;
  if (h.u32(kGaugeAreas) != 0 && !read_areas(gauge, h.u32(kGaugeAreas)))
    return false;
  module_.gauges.push_back(std::move(gauge));
  return true;
}

bool Reader::read_elements(InspectedGauge& gauge, uint32_t list, int depth,
                           std::set<uint32_t>& seen) {
  const std::string where = gauge.name + " element list at " + hex(list);
  if (depth > kMaxDepth)
    return fail("element lists nested deeper than " + std::to_string(kMaxDepth),
                where, file_offset_of(list), list);
  for (int i = 0; i < kMaxListEntries; ++i) {
    Record entry;
    if (!read_at(list + kPointerBytes * i, kPointerBytes, where, entry))
      return false;
    const uint32_t address = entry.u32(0);
    if (address == 0) return true;
    const int number = static_cast<int>(gauge.elements.size()) + 1;
    if (!seen.insert(address).second) {
      int first = 0;
      for (const InspectedElement& e : gauge.elements)
        if (e.address == address) first = e.number;
      return fail(
          "loop in the element chain: element " + std::to_string(number) +
              " would be element " + std::to_string(first) + " again",
          gauge.name + " element list entry " + std::to_string(i + 1),
          file_offset_of(list + kPointerBytes * i), list + kPointerBytes * i);
    }
    if (++records_read_ > kMaxModuleRecords)
      return fail("more than " + std::to_string(kMaxModuleRecords) +
                      " elements and mouse areas in the module",
                  where, file_offset_of(address), address);
    if (number > kMaxElements)
      return fail("more than " + std::to_string(kMaxElements) + " elements",
                  where, file_offset_of(address), address);
    gauge.elements.emplace_back();
    InspectedElement element;
    uint32_t next = 0;
    if (!read_element(gauge, address, depth, element, next)) return false;
    element.number = number;
    gauge.elements[number - 1] = std::move(element);
    if (next != 0) {
      const size_t before = gauge.elements.size();
      if (!read_elements(gauge, next, depth + 1, seen)) return false;
      int direct = 0;
      for (size_t k = before; k < gauge.elements.size(); ++k)
        direct += gauge.elements[k].depth == depth + 1;
      gauge.elements[number - 1].next_count = direct;
    }
  }
  return fail("element list not ended after " +
                  std::to_string(kMaxListEntries) + " entries",
              where, file_offset_of(list), list);
}

bool Reader::read_element(InspectedGauge& gauge, uint32_t address, int depth,
                          InspectedElement& e, uint32_t& next_list) {
  const std::string record =
      gauge.name + " element " + std::to_string(gauge.elements.size());
  Record head;
  if (!read_at(address, kElementHeaderBytes, record, head)) return false;
  const uint32_t kind = head.u32(kElementKind);
  const ElementKindRow* layout = element_kind(kind);
  if (layout == nullptr)
    return fail("unknown element kind " + std::to_string(kind), record,
                file_offset_of(address), address);
  Record r;
  if (!read_at(address, layout->file_bytes,
               record + " (" + element_kind_name(kind) + ")", r))
    return false;
  e.address = address;
  e.depth = depth;
  e.kind = kind;
  e.bitmap = r.i32(kElementBitmap);
  e.x = r.i32(kElementX);
  e.y = r.i32(kElementY);
  e.offset_x = r.i32(kElementOffsetX);
  e.offset_y = r.i32(kElementOffsetY);
  e.image_flags = r.u32(kElementImageFlags);
  e.special_flags = r.u32(kElementSpecialFlags);
  e.reserved = r.u32(kElementReserved);
  e.gauge_link_matches = r.u32(kElementGauge) == gauge.address;
  next_list = r.u32(kElementNext);
  std::vector<bool> module_word(layout->file_bytes / 4, false);
  for (uint32_t at : kElementModuleWords) module_word[at / 4] = true;

  if (const uint32_t failures = r.u32(kElementFailures); failures != 0) {
    e.failures.emplace();
    for (int i = 0;; ++i) {
      if (i == kMaxFailures)
        return fail("failure list not ended after " +
                        std::to_string(kMaxFailures) + " entries",
                    record + " failure list", file_offset_of(failures),
                    failures);
      Record row;
      if (!read_at(failures + kFailureBytes * i, kFailureBytes,
                   record + " failure list", row))
        return false;
      if (row.i32(0) == 0) break;
      e.failures->push_back(
          {.key = row.i32(0), .action = row.i32(4), .reserved = row.i32(8)});
    }
  }
  for (const FileField& f : layout->file_fields) {
    const uint32_t words = file_field_bytes(f.type) / 4;
    for (uint32_t w = 0; w < words; ++w) module_word[f.offset / 4 + w] = true;
    switch (f.type) {
      case FieldType::kSource:
        e.sources.push_back({.name = f.name,
                             .token = r.i32(f.offset + kVarToken),
                             .var_type = r.i32(f.offset + kVarType)});
        // The binding's pointer, value and previous value are the host's.
        module_word[f.offset / 4 + 1] = false;
        for (uint32_t w = 3; w < words; ++w)
          module_word[f.offset / 4 + w] = false;
        break;
      case FieldType::kCallback:
      case FieldType::kPointer:
        e.links.push_back(link(f.name, r.u32(f.offset)));
        if (f.type == FieldType::kCallback && r.u32(f.offset) != 0 &&
            !is_code(r.u32(f.offset)))
          module_.problems.push_back(record + ": " + f.name +
                                     " outside the code");
        break;
      case FieldType::kInt32:
        e.fields.push_back({.name = f.name, .value = int64_t(r.i32(f.offset))});
        break;
      case FieldType::kHex32:
        e.fields.push_back({.name = f.name,
                            .value = int64_t(r.u32(f.offset)),
                            .hexadecimal = true});
        break;
      case FieldType::kFloat64:
        e.fields.push_back({.name = f.name, .value = r.f64(f.offset)});
        break;
      case FieldType::kFloat32:
        e.fields.push_back({.name = f.name, .value = double(r.f32(f.offset))});
        break;
      case FieldType::kText32: {
        const char* text = reinterpret_cast<const char*>(&r.bytes[f.offset]);
        e.fields.push_back(
            {.name = f.name, .value = std::string(text, strnlen(text, 32))});
        break;
      }
    }
  }
  if (layout->file_table >= 0) {
    const auto at = static_cast<uint32_t>(layout->file_table);
    module_word[at / 4] = true;
    const uint32_t table = r.u32(at);
    const int32_t entries = r.i32(at + 4);
    if (table != 0 && entries > 0) {
      if (entries > kMaxTableEntries)
        return fail(std::to_string(entries) + " table entries",
                    record + " nonlinearity table", file_offset_of(address),
                    address);
      Record rows;
      if (!read_at(table, kNonlinearityBytes * uint32_t(entries),
                   record + " nonlinearity table", rows))
        return false;
      for (int32_t i = 0; i < entries; ++i) {
        const uint32_t row = kNonlinearityBytes * uint32_t(i);
        e.table.push_back({.x = rows.i32(row),
                           .y = rows.i32(row + 4),
                           .value = rows.f64(row + 8),
                           .angle = rows.f64(row + 16)});
      }
    }
  }
  e.host_words = host_words(r, module_word);
  return true;
}

bool Reader::read_areas(InspectedGauge& gauge, uint32_t address) {
  int depth = 0;
  for (int i = 0; i < kMaxAreas; ++i) {
    const std::string record =
        gauge.name + " mouse area " + std::to_string(i + 1);
    if (++records_read_ > kMaxModuleRecords)
      return fail("more than " + std::to_string(kMaxModuleRecords) +
                      " elements and mouse areas in the module",
                  record, std::nullopt, address + kAreaBytes * i);
    Record r;
    if (!read_at(address + kAreaBytes * i, kAreaBytes, record, r)) return false;
    InspectedArea a;
    a.address = r.address;
    a.number = i + 1;
    a.kind = r.u32(0);
    if (a.kind > 4)
      return fail("unknown mouse area kind " + std::to_string(a.kind), record,
                  file_offset_of(r.address), r.address);
    if (a.kind == 3) depth = std::max(0, depth - 1);
    a.depth = depth;
    if (a.kind == 1) ++depth;
    a.x = r.i32(4);
    a.y = r.i32(8);
    a.width = r.i32(12);
    a.height = r.i32(16);
    a.cursor = r.i32(20);
    a.help_id = r.u32(24);
    a.mouse_flags = r.u32(28);
    a.event = r.u32(32);
    a.callback = link(a.kind == 4 ? "text" : "callback", r.u32(36));
    a.arguments = link("arguments", r.u32(40));
    if (a.kind == 4 && a.callback.present) {
      std::string text;
      if (!read_text(a.callback.address, record + " tooltip text", text))
        return false;
      a.tooltip_text = text;
    } else if (a.callback.present && !is_code(a.callback.address)) {
      module_.problems.push_back(record + ": callback outside the code");
    }
    if (a.kind == 4 && a.arguments.present) {
      if (a.event > kMaxTooltipArgs)
        return fail(std::to_string(a.event) + " tooltip arguments", record,
                    file_offset_of(r.address), r.address);
      Record args;
      if (!read_at(a.arguments.address, kTooltipArgBytes * a.event,
                   record + " tooltip arguments", args))
        return false;
      for (uint32_t k = 0; k < a.event; ++k) {
        const uint32_t at = kTooltipArgBytes * k;
        TooltipArgument arg{
            .token = args.i32(at + kVarToken),
            .var_type = args.i32(at + kVarType),
            .number_callback = link("number callback", args.u32(at + 0x3C)),
            .text_callback = link("text callback", args.u32(at + 0x44)),
            .other_words = {}};
        for (uint32_t w = kVarBytes; w < kTooltipArgBytes; w += 4)
          if (w != 0x3C && w != 0x44 && args.u32(at + w) != 0)
            arg.other_words.push_back({.offset = w, .value = args.u32(at + w)});
        a.tooltip_arguments.push_back(std::move(arg));
      }
    }
    gauge.areas.push_back(std::move(a));
    if (gauge.areas.back().kind == 0) {
      if (depth != 0)
        module_.problems.push_back(gauge.name + ": " + std::to_string(depth) +
                                   " mouse parent(s) not closed");
      return true;
    }
  }
  return fail("mouse area list not ended after " + std::to_string(kMaxAreas) +
                  " records",
              gauge.name + " mouse areas", file_offset_of(address), address);
}

void Reader::check_records() {
  for (const InspectedGauge& g : module_.gauges)
    for (const InspectedElement& e : g.elements)
      if (!e.gauge_link_matches)
        module_.problems.push_back(g.name + " element " +
                                   std::to_string(e.number) +
                                   ": back link names another gauge");
}

InspectResult Reader::run() {
  if (pe_.read(PeReading::kListing)) {
    const PeFile& pe = pe_.pe();
    if ((pe.characteristics & pe::kFileDll) == 0)
      module_.problems.push_back("the file is a program, not a library");
    describe_resources(pe_.file(), pe, module_.bitmaps, module_.recordings);
    module_.resource_types = pe.resource_types;
    read_linkage();
  }
  if (const auto& error = pe_.error()) return *error;
  module_.pe = std::move(pe_.pe());
  check_records();
  cross_check_bitmaps(module_);
  return std::move(module_);
}

}  // namespace

InspectResult read_module(std::span<const uint8_t> file,
                          const std::string& file_name) {
  return Reader(file, file_name).run();
}
