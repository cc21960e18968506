// Draws each bitmap of the module with cairo, from the drawings of every
// family of gauges.
#include "tools/artwork/drawings.h"

#include <cairo.h>

#include <algorithm>
#include <iterator>

#include "drawing/cairo_canvas.h"
#include "tools/artwork/paint.h"

namespace {

using Family = std::span<const Drawing> (*)();

// clang-format off
constexpr Family kFamilies[] = {
    flight_instrument_drawings,
    switch_drawings,
    control_drawings,
    lever_drawings,
    panel_button_drawings,
    com_radio_drawings,
    nav_transponder_drawings,
    radio_adf_drawings,
    registration_drawings,
    breguet_timer_drawings,
    engine_dial_drawings,
    heading_instrument_drawings,
};
// clang-format on
static_assert(std::size(kFamilies) == 12);

// Searches the families in the order of kFamilies and returns the first drawing with this id, so
// an id repeated in a later family is never reached; returns null when no family has it.
const Drawing* find_drawing(int32_t id) {
  for (Family family : kFamilies)
    for (const Drawing& d : family())
      if (d.id == id) return &d;
  return nullptr;
}

}  // namespace

// Gathers every family's ids in ascending order, keeping any repeats.
std::vector<int32_t> drawable_bitmaps() {
  std::vector<int32_t> ids;
  for (Family family : kFamilies)
    for (const Drawing& d : family()) ids.push_back(d.id);
  std::sort(ids.begin(), ids.end());
  return ids;
}

// Each named bitmap is painted on a fresh ARGB32 canvas of its drawing's size. The first bitmap
// without a drawing sets error and returns an empty list, dropping pictures already made.
std::vector<Picture> draw_artwork(std::span<const ElementUse> uses,
                                  std::string& error) {
  // Context holds only a span, so uses must outlive every draw call.
  const Context ctx{uses};
  std::vector<Picture> pictures;
  for (int32_t id : all_named_bitmaps(uses)) {
    const Drawing* drawing = find_drawing(id);
    if (drawing == nullptr) {
      error = "no drawing for bitmap " + std::to_string(id);
      return {};
    }
    CairoCanvas canvas(CAIRO_FORMAT_ARGB32, drawing->width, drawing->height);
    drawing->draw(canvas.cr(), ctx, id);
    pictures.push_back(picture_from_surface(id, canvas.surface()));
  }
  return pictures;
}
