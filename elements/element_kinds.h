// The host's knowledge of each element kind, one row a kind: its name, its
// record's bytes in a 32-bit module file and in this build, the fields after
// the header as a 32-bit file lays them out, and, in a live record of this
// build, the variables it binds and the value slots the host fills each
// frame. The module itself never includes this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <string_view>

#include "elements/records.h"

// How a field after the header is read from a 32-bit file. `file_field_bytes` gives each type's
// width, so the enumerators alone decide how many bytes a field spans.
enum class FieldType : uint8_t {
  kSource,
  kCallback,
  kPointer,
  kInt32,
  kHex32,
  kFloat64,
  kFloat32,
  kText32,
};

// The bytes a field takes in a 32-bit file; a source is a whole binding.
constexpr uint32_t file_field_bytes(FieldType type) {
  // Only three types differ from 4 bytes: a source is a whole 28-byte binding, a double is 8 and a
  // text field is a fixed 32-byte buffer. Callbacks and pointers take 4 because the file is laid
  // out for 32-bit addresses, and int32, hex32 and float32 are 4 by their size.
  switch (type) {
    case FieldType::kSource:
      return 28;
    case FieldType::kFloat64:
      return 8;
    case FieldType::kText32:
      return 32;
    default:
      return 4;
  }
}

// `offset` counts from the start of the record in the file, header included. That is why every
// kind's first field sits at 0x3C and why the 32-bit checks below compare it straight to
// `offsetof` of the record member. `name` is also the key `file_offset_of` looks up, so it must be
// unique within a kind's list.
struct FileField {
  const char* name;
  uint32_t offset;
  FieldType type;
};

// A value the host computes each frame: from the callback when the module set
// one, else from the bound variable. Offsets are of this build's record.
struct LiveSlot {
  // `source` is the byte offset of the bound ModuleVar and `callback` the offset of the
  // ElementCallback, both inside this build's record. They are meant for `slot_source` and
  // `slot_callback`.
  const char* name;
  size_t source;
  size_t callback;
};

// One kind's row. `file_bytes` is fixed by the 32-bit file. `record_bytes` is `sizeof` in this
// build, so the two agree only where pointers are 4 bytes, which the 32-bit check below enforces.
struct ElementKindRow {
  ElementKind kind;
  const char* name;
  uint32_t file_bytes;
  size_t record_bytes;
  std::span<const FileField> file_fields;
  // In the file: the calibration table's pointer, its entry count after it;
  // -1 where the kind has none.
  int32_t file_table;
  // Only the first `source_count` entries of `sources` and the first `slot_count` of `slots` mean
  // anything. The rest are value-initialised to zero by the empty braces in the rows.
  size_t source_count;
  size_t sources[3];
  size_t slot_count;
  LiveSlot slots[3];
};

// The table pointer at 0x70 (the row's `file_table`) is followed at 0x74 by its entry count, as
// the row's comment requires. The source at 0x3C spans 28 bytes to 0x58.
inline constexpr FileField kNeedleFileFields[] = {
    {.name = "source", .offset = 0x3C, .type = FieldType::kSource},
    {.name = "table entries", .offset = 0x74, .type = FieldType::kInt32},
    {.name = "max turn rate degrees",
     .offset = 0x78,
     .type = FieldType::kInt32},
    {.name = "callback", .offset = 0xE0, .type = FieldType::kCallback},
};
// The three sources are packed back to back 28 bytes apart: 0x3C, 0x3C+0x1C=0x58, 0x58+0x1C=0x74.
// The 32-byte font face at 0xF8 ends exactly at 0x118, where the font weight starts.
inline constexpr FileField kStringFileFields[] = {
    {.name = "source 1", .offset = 0x3C, .type = FieldType::kSource},
    {.name = "source 2", .offset = 0x58, .type = FieldType::kSource},
    {.name = "source 3", .offset = 0x74, .type = FieldType::kSource},
    {.name = "text buffer", .offset = 0xB8, .type = FieldType::kPointer},
    {.name = "box width", .offset = 0xC0, .type = FieldType::kInt32},
    {.name = "box height", .offset = 0xC4, .type = FieldType::kInt32},
    {.name = "text colour", .offset = 0xD0, .type = FieldType::kHex32},
    {.name = "background colour", .offset = 0xD4, .type = FieldType::kHex32},
    {.name = "highlight colour", .offset = 0xD8, .type = FieldType::kHex32},
    {.name = "font face", .offset = 0xF8, .type = FieldType::kText32},
    {.name = "font weight", .offset = 0x118, .type = FieldType::kInt32},
    {.name = "character set", .offset = 0x11C, .type = FieldType::kInt32},
    {.name = "text flags", .offset = 0x120, .type = FieldType::kHex32},
    {.name = "characters", .offset = 0x124, .type = FieldType::kInt32},
    {.name = "highlights", .offset = 0x128, .type = FieldType::kPointer},
    {.name = "callback", .offset = 0x138, .type = FieldType::kCallback},
};
// Each axis is a source followed by its scale: the x source spans 0x3C–0x58, then x scale is at
// 0x5C and the y source at 0x68. The two callbacks sit next to each other at the end.
inline constexpr FileField kSliderFileFields[] = {
    {.name = "x source", .offset = 0x3C, .type = FieldType::kSource},
    {.name = "x scale", .offset = 0x5C, .type = FieldType::kFloat64},
    {.name = "y source", .offset = 0x68, .type = FieldType::kSource},
    {.name = "y scale", .offset = 0x88, .type = FieldType::kFloat64},
    {.name = "x callback", .offset = 0xA8, .type = FieldType::kCallback},
    {.name = "y callback", .offset = 0xAC, .type = FieldType::kCallback},
};
// A single source, its double scale at 0x64 (ending at 0x6C, where `offset` begins), then the icon
// count and the callback.
inline constexpr FileField kIconFileFields[] = {
    {.name = "source", .offset = 0x3C, .type = FieldType::kSource},
    {.name = "scale", .offset = 0x64, .type = FieldType::kFloat64},
    {.name = "offset", .offset = 0x6C, .type = FieldType::kInt32},
    {.name = "icons", .offset = 0x70, .type = FieldType::kInt32},
    {.name = "callback", .offset = 0x84, .type = FieldType::kCallback},
};
// Each axis is a source followed by a min and a max double, each 8 bytes: x min 0x5C, x max 0x64,
// ending at 0x6C. The y source starts at 0x70.
inline constexpr FileField kMovingFileFields[] = {
    {.name = "x source", .offset = 0x3C, .type = FieldType::kSource},
    {.name = "x min", .offset = 0x5C, .type = FieldType::kFloat64},
    {.name = "x max", .offset = 0x64, .type = FieldType::kFloat64},
    {.name = "y source", .offset = 0x70, .type = FieldType::kSource},
    {.name = "y min", .offset = 0x90, .type = FieldType::kFloat64},
    {.name = "y max", .offset = 0x98, .type = FieldType::kFloat64},
    {.name = "x callback", .offset = 0xF4, .type = FieldType::kCallback},
    {.name = "y callback", .offset = 0xF8, .type = FieldType::kCallback},
};
// Three source-and-scale pairs. The y source at 0x64 starts right where the x scale (0x5C+8) ends.
// The rotation scale ends at 0xB4, where the two float32 texture scales begin.
inline constexpr FileField kSpriteFileFields[] = {
    {.name = "x source", .offset = 0x3C, .type = FieldType::kSource},
    {.name = "x scale", .offset = 0x5C, .type = FieldType::kFloat64},
    {.name = "y source", .offset = 0x64, .type = FieldType::kSource},
    {.name = "y scale", .offset = 0x84, .type = FieldType::kFloat64},
    {.name = "rotation source", .offset = 0x8C, .type = FieldType::kSource},
    {.name = "rotation scale", .offset = 0xAC, .type = FieldType::kFloat64},
    {.name = "texture scale x", .offset = 0xB4, .type = FieldType::kFloat32},
    {.name = "texture scale y", .offset = 0xB8, .type = FieldType::kFloat32},
    {.name = "x callback", .offset = 0x13C, .type = FieldType::kCallback},
    {.name = "y callback", .offset = 0x140, .type = FieldType::kCallback},
    {.name = "rotation callback",
     .offset = 0x144,
     .type = FieldType::kCallback},
};

// Indexed by kind number. The static image has no fields, sources or slots, so the host fills
// nothing for it. The string row binds three sources but has a single slot drawn from the first.
// The other two are listed as sources only, so no value slot is filled from them.
inline constexpr ElementKindRow kElementKinds[] = {
    {.kind = kStaticImage,
     .name = "static",
     .file_bytes = 96,
     .record_bytes = sizeof(StaticImageElement),
     .file_fields = {},
     .file_table = -1,
     .source_count = 0,
     .sources = {},
     .slot_count = 0,
     .slots = {}},
    {.kind = kNeedle,
     .name = "needle",
     .file_bytes = 236,
     .record_bytes = sizeof(NeedleElement),
     .file_fields = kNeedleFileFields,
     .file_table = 0x70,
     .source_count = 1,
     .sources = {offsetof(NeedleElement, source)},
     .slot_count = 1,
     .slots = {{"value", offsetof(NeedleElement, source),
                offsetof(NeedleElement, callback)}}},
    {.kind = kString,
     .name = "string",
     .file_bytes = 324,
     .record_bytes = sizeof(StringElement),
     .file_fields = kStringFileFields,
     .file_table = -1,
     .source_count = 3,
     .sources = {offsetof(StringElement, sources[0]),
                 offsetof(StringElement, sources[1]),
                 offsetof(StringElement, sources[2])},
     .slot_count = 1,
     .slots = {{"value", offsetof(StringElement, sources[0]),
                offsetof(StringElement, callback)}}},
    {.kind = kSlider,
     .name = "slider",
     .file_bytes = 192,
     .record_bytes = sizeof(SliderElement),
     .file_fields = kSliderFileFields,
     .file_table = -1,
     .source_count = 2,
     .sources = {offsetof(SliderElement, x_source),
                 offsetof(SliderElement, y_source)},
     .slot_count = 2,
     .slots = {{"x", offsetof(SliderElement, x_source),
                offsetof(SliderElement, x_callback)},
               {"y", offsetof(SliderElement, y_source),
                offsetof(SliderElement, y_callback)}}},
    {.kind = kIcon,
     .name = "icon",
     .file_bytes = 140,
     .record_bytes = sizeof(IconElement),
     .file_fields = kIconFileFields,
     .file_table = -1,
     .source_count = 1,
     .sources = {offsetof(IconElement, source)},
     .slot_count = 1,
     .slots = {{"value", offsetof(IconElement, source),
                offsetof(IconElement, callback)}}},
    {.kind = kMovingImage,
     .name = "moving",
     .file_bytes = 268,
     .record_bytes = sizeof(MovingImageElement),
     .file_fields = kMovingFileFields,
     .file_table = -1,
     .source_count = 2,
     .sources = {offsetof(MovingImageElement, x_source),
                 offsetof(MovingImageElement, y_source)},
     .slot_count = 2,
     .slots = {{"x", offsetof(MovingImageElement, x_source),
                offsetof(MovingImageElement, x_callback)},
               {"y", offsetof(MovingImageElement, y_source),
                offsetof(MovingImageElement, y_callback)}}},
    {.kind = kSprite,
     .name = "sprite",
     .file_bytes = 352,
     .record_bytes = sizeof(SpriteElement),
     .file_fields = kSpriteFileFields,
     .file_table = -1,
     .source_count = 3,
     .sources = {offsetof(SpriteElement, x_source),
                 offsetof(SpriteElement, y_source),
                 offsetof(SpriteElement, rotation_source)},
     .slot_count = 3,
     .slots = {{"x", offsetof(SpriteElement, x_source),
                offsetof(SpriteElement, x_callback)},
               {"y", offsetof(SpriteElement, y_source),
                offsetof(SpriteElement, y_callback)},
               {"rotation", offsetof(SpriteElement, rotation_source),
                offsetof(SpriteElement, rotation_callback)}}},
};
// There is one row for each kind from 0 to kSprite. A new kind that gets no row, or a row with no
// matching kind, stops the build here.
static_assert(std::size(kElementKinds) == kSprite + 1);

// Each row must sit at the index equal to its kind, because `element_kind` indexes the array
// directly instead of searching it. For example, the needle row must be `kElementKinds[kNeedle]`.
constexpr bool rows_are_in_kind_order() {
  for (size_t kind = 0; kind < std::size(kElementKinds); ++kind)
    if (kElementKinds[kind].kind != kind) return false;
  // Reached only when every row's kind matched its index.
  return true;
}
// Checked at compile time, so a reordered row cannot reach a running host.
static_assert(rows_are_in_kind_order());

// The row of `kind`; none for a kind there is none of.
constexpr const ElementKindRow* element_kind(uint32_t kind) {
  // A kind number at or past the row count, such as kSprite + 1 read from a damaged file, yields
  // nullptr. Callers must test for that before touching the row. Being unsigned, the number cannot
  // be negative.
  return kind < std::size(kElementKinds) ? &kElementKinds[kind] : nullptr;
}

// A live record's bound variable and callback, from a slot's offsets.
inline ModuleVar* slot_source(ElementHeader* head, size_t offset) {
  // Adds the byte offset to the record's start. The offset must come from the row of the record's
  // own kind, since nothing here checks that the bytes there hold a ModuleVar.
  return reinterpret_cast<ModuleVar*>(reinterpret_cast<char*>(head) + offset);
}
inline ElementCallback slot_callback(const ElementHeader* head, size_t offset) {
  // Reads the stored callback by value. Per the LiveSlot rule, the module may have left it unset,
  // in which case the host falls back to the bound variable.
  return *reinterpret_cast<const ElementCallback*>(
      reinterpret_cast<const char*>(head) + offset);
}

// In a 32-bit build the file's layout is the records' own: every size and
// field offset above is checked against them, and every live offset is a
// file field of the same kind.
#if UINTPTR_MAX == 0xFFFFFFFFu
constexpr uint32_t file_offset_of(uint32_t kind, std::string_view name) {
  // A linear search by field name within one kind's list. It runs only in constant evaluation
  // here, so an out-of-range kind fails the build.
  for (const FileField& field : kElementKinds[kind].file_fields)
    if (std::string_view(field.name) == name) return field.offset;
  // Returned when the name is absent. No record member offset equals it, so a misspelled name
  // makes the static_assert that uses it fail.
  return UINT32_MAX;
}

// In a 32-bit build, each row is checked three ways: its file and record sizes match, every bound
// source offset is a file field of type source, and every slot's source and callback offsets are
// file fields of the matching types. For the needle, `offsetof(NeedleElement, source)` must be
// 0x3C, a kSource field.
constexpr bool file_layout_is_the_records() {
  for (const ElementKindRow& row : kElementKinds) {
    // For example, the needle's 236 file bytes must equal `sizeof(NeedleElement)`.
    if (row.file_bytes != row.record_bytes) return false;
    // Matches both offset and type, so a callback offset that lands on a source field still fails.
    auto is_field = [&](size_t offset, FieldType type) {
      // Searches only this row's own fields, so an offset borrowed from another kind's record
      // fails.
      for (const FileField& field : row.file_fields)
        if (field.offset == offset && field.type == type) return true;
      return false;
    };
    // Every bound variable must start a whole 28-byte binding in the file.
    for (size_t i = 0; i < row.source_count; ++i)
      if (!is_field(row.sources[i], FieldType::kSource)) return false;
    // A slot checks its pair: the value's variable and the callback that can replace it.
    for (size_t i = 0; i < row.slot_count; ++i)
      if (!is_field(row.slots[i].source, FieldType::kSource) ||
          !is_field(row.slots[i].callback, FieldType::kCallback))
        return false;
  }
  // Reached only when every row passed all three checks.
  return true;
}
// Compiled only where `UINTPTR_MAX` is 32-bit, so 64-bit builds skip every check from here to the
// `#endif`.
static_assert(file_layout_is_the_records());

// From here down, each named file field is pinned to the record member it stands for. Moving or
// resizing a member in records.h without changing these tables stops a 32-bit build.
static_assert(file_offset_of(kNeedle, "source") ==
              offsetof(NeedleElement, source));
static_assert(file_offset_of(kNeedle, "table entries") ==
              offsetof(NeedleElement, table_entries));
static_assert(file_offset_of(kNeedle, "max turn rate degrees") ==
              offsetof(NeedleElement, max_turn_rate_degrees));
static_assert(file_offset_of(kNeedle, "callback") ==
              offsetof(NeedleElement, callback));
// `file_table` is signed so that -1 can mean "none"; for the needle it must equal the record's
// `table` offset, 0x70.
static_assert(kElementKinds[kNeedle].file_table ==
              offsetof(NeedleElement, table));
static_assert(file_offset_of(kString, "source 1") ==
              offsetof(StringElement, sources[0]));
static_assert(file_offset_of(kString, "source 2") ==
              offsetof(StringElement, sources[1]));
static_assert(file_offset_of(kString, "source 3") ==
              offsetof(StringElement, sources[2]));
static_assert(file_offset_of(kString, "text buffer") ==
              offsetof(StringElement, text));
static_assert(file_offset_of(kString, "box width") ==
              offsetof(StringElement, box_width));
static_assert(file_offset_of(kString, "box height") ==
              offsetof(StringElement, box_height));
static_assert(file_offset_of(kString, "text colour") ==
              offsetof(StringElement, text_colour));
static_assert(file_offset_of(kString, "background colour") ==
              offsetof(StringElement, background_colour));
static_assert(file_offset_of(kString, "highlight colour") ==
              offsetof(StringElement, highlight_colour));
static_assert(file_offset_of(kString, "font face") ==
              offsetof(StringElement, font_face));
static_assert(file_offset_of(kString, "font weight") ==
              offsetof(StringElement, font_weight));
static_assert(file_offset_of(kString, "character set") ==
              offsetof(StringElement, character_set));
static_assert(file_offset_of(kString, "text flags") ==
              offsetof(StringElement, text_flags));
static_assert(file_offset_of(kString, "characters") ==
              offsetof(StringElement, characters));
static_assert(file_offset_of(kString, "highlights") ==
              offsetof(StringElement, highlights));
static_assert(file_offset_of(kString, "callback") ==
              offsetof(StringElement, callback));
static_assert(file_offset_of(kSlider, "x source") ==
              offsetof(SliderElement, x_source));
static_assert(file_offset_of(kSlider, "x scale") ==
              offsetof(SliderElement, x_scale));
static_assert(file_offset_of(kSlider, "y source") ==
              offsetof(SliderElement, y_source));
static_assert(file_offset_of(kSlider, "y scale") ==
              offsetof(SliderElement, y_scale));
static_assert(file_offset_of(kSlider, "x callback") ==
              offsetof(SliderElement, x_callback));
static_assert(file_offset_of(kSlider, "y callback") ==
              offsetof(SliderElement, y_callback));
// For the icon, each field's file offset is checked against its member the same way.
static_assert(file_offset_of(kIcon, "source") == offsetof(IconElement, source));
static_assert(file_offset_of(kIcon, "scale") == offsetof(IconElement, scale));
static_assert(file_offset_of(kIcon, "offset") == offsetof(IconElement, offset));
static_assert(file_offset_of(kIcon, "icons") == offsetof(IconElement, icons));
static_assert(file_offset_of(kIcon, "callback") ==
              offsetof(IconElement, callback));
// The moving image's two axes each pin a source, a min and a max.
static_assert(file_offset_of(kMovingImage, "x source") ==
              offsetof(MovingImageElement, x_source));
static_assert(file_offset_of(kMovingImage, "x min") ==
              offsetof(MovingImageElement, x_min));
static_assert(file_offset_of(kMovingImage, "x max") ==
              offsetof(MovingImageElement, x_max));
static_assert(file_offset_of(kMovingImage, "y source") ==
              offsetof(MovingImageElement, y_source));
static_assert(file_offset_of(kMovingImage, "y min") ==
              offsetof(MovingImageElement, y_min));
static_assert(file_offset_of(kMovingImage, "y max") ==
              offsetof(MovingImageElement, y_max));
static_assert(file_offset_of(kMovingImage, "x callback") ==
              offsetof(MovingImageElement, x_callback));
static_assert(file_offset_of(kMovingImage, "y callback") ==
              offsetof(MovingImageElement, y_callback));
// The sprite has the most fields: three sources with their scales, two float texture scales and
// three callbacks, all pinned below.
static_assert(file_offset_of(kSprite, "x source") ==
              offsetof(SpriteElement, x_source));
static_assert(file_offset_of(kSprite, "x scale") ==
              offsetof(SpriteElement, x_scale));
static_assert(file_offset_of(kSprite, "y source") ==
              offsetof(SpriteElement, y_source));
static_assert(file_offset_of(kSprite, "y scale") ==
              offsetof(SpriteElement, y_scale));
static_assert(file_offset_of(kSprite, "rotation source") ==
              offsetof(SpriteElement, rotation_source));
static_assert(file_offset_of(kSprite, "rotation scale") ==
              offsetof(SpriteElement, rotation_scale));
static_assert(file_offset_of(kSprite, "texture scale x") ==
              offsetof(SpriteElement, texture_scale_x));
static_assert(file_offset_of(kSprite, "texture scale y") ==
              offsetof(SpriteElement, texture_scale_y));
static_assert(file_offset_of(kSprite, "x callback") ==
              offsetof(SpriteElement, x_callback));
static_assert(file_offset_of(kSprite, "y callback") ==
              offsetof(SpriteElement, y_callback));
// This is the last field check; the rotation callback must sit at 0x144 in the record.
static_assert(file_offset_of(kSprite, "rotation callback") ==
              offsetof(SpriteElement, rotation_callback));
#endif
