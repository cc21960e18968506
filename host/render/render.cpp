// The renderer: each element kind becomes a layer, an affine map from its
// bitmap to the window (raster.h draws it), and each window's picture is
// made of its background, its gauges' layers and their text, redrawn only
// where what it is made from has changed.
#include "host/render/render.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <set>
#include <tuple>

#include "elements/element_kinds.h"
#include "host/core/gauge_list.h"
#include "host/render/raster.h"
#include "host/render/stb_files.h"
#include "host/render/text.h"

using namespace raster;

namespace {

// Tint returned by element_tint by day when the panel sets no day colour, and at night for bright
// images.
constexpr Rgb kWhite{255, 255, 255};
// Night tint for ordinary images when the panel colours give none.
constexpr Rgb kDefaultNightTint{96, 96, 120};
// Night tint for luminous images when the panel colours give none.
constexpr Rgb kDefaultLuminousTint{255, 214, 170};
// Night without the panel lights: what little the instruments still show.
constexpr Rgb kDarkTint{22, 22, 30};
// Colour of a placeholder's outline and of the gauge name written inside it.
constexpr Rgb kPlaceholderColour{200, 200, 200};
constexpr double kPlaceholderTextHeight = 12;
// Side of a placeholder whose placement gives no width; a missing height then takes the width, so
// the box is square.
constexpr int32_t kDefaultPlaceholderSize = 100;
// Needle bitmaps are drawn pointing right from their pivot (along +x); a
// needle at angle a (degrees clockwise from up) is its bitmap turned
// clockwise by a - 90.
constexpr double kNeedleBitmapDirectionDegrees = 90;

// Reads the low byte as red, the next as green and the third as blue; the high byte is dropped.
// For example, 0x00FF8040 gives red 0x40, green 0x80, blue 0xFF.
Rgb from_colorref(uint32_t colour) {
  return {uint8_t(colour & 0xFF), uint8_t((colour >> 8) & 0xFF),
          uint8_t((colour >> 16) & 0xFF)};
}

// Shift of a moving image's picture along one axis: the value's place
// between the axis's minimum and maximum, over the picture's travel. An
// axis nothing drives, or whose ends meet, stays put.
double travel(double value, double minimum, double maximum, bool driven,
              int32_t picture_size, int32_t window_size) {
  // Returning 0 when minimum equals maximum keeps the division below from being by zero, and a NaN
  // or infinite value leaves the picture unmoved.
  if (!driven || minimum == maximum || !std::isfinite(value)) return 0;
  // For example, value 25 on an axis from 0 to 100 gives t = 0.25; a 400 pixel picture behind a
  // 100 pixel window then shifts by 0.25 * 300 = 75. The clamp keeps the shift within the
  // picture's travel.
  const double t =
      std::clamp((value - minimum) / (maximum - minimum), 0.0, 1.0);
  // Catches a NaN t, for instance when the minimum or maximum is itself infinite.
  return std::isfinite(t) ? t * (picture_size - window_size) : 0;
}

// The frame of a gauge over its background (null when it is missing).
std::optional<GaugeFrame> frame_over(const GaugeInstance& gauge,
                                     const Image* background) {
  // Fallback width used when there is no background and the placement gives no width.
  const uint32_t default_width = gauge.header->default_width_mm;
  // Without its background the gauge is drawn at one window pixel per
  // background pixel of its box.
  const int32_t bw =
      background ? background->width
                 : gauge.placement->width.value_or(int32_t(default_width));
  // With no background and no height, the box falls back to a square of side bw.
  const int32_t bh =
      background ? background->height : gauge.placement->height.value_or(bw);
  // Returns null when the resulting background size or the scaled size is not positive.
  return gauge_frame(*gauge.placement, bw, bh, default_width);
}

// Paints one gauge into a window picture and is used once per draw_gauge call. paint sets frame_,
// to_window_ and clip_ from the gauge's first element, and every element drawn after that relies
// on those three.
class GaugePainter {
 public:
  // Keeps references only, so picture, gauge, bitmaps, lighting and notes must outlive the
  // painter; within is copied.
  GaugePainter(Image& picture, const GaugeInstance& gauge,
               BitmapSource& bitmaps, const Lighting& lighting,
               std::vector<std::string>& notes, LayerCache* cache,
               const PixelRect& within)
      : picture_(picture),
        gauge_(gauge),
        bitmaps_(bitmaps),
        lighting_(lighting),
        notes_(notes),
        cache_(cache),
        within_(within) {}

  void paint() {
    // states runs parallel to elements, index for index, so when their sizes differ nothing is
    // drawn.
    if (gauge_.header == nullptr || gauge_.elements.empty() ||
        gauge_.states.size() != gauge_.elements.size())
      return;
    const ElementHeader* root = gauge_.elements.front();
    const std::optional<GaugeFrame> frame =
        frame_over(gauge_, bitmap(0, root->bitmap));
    if (!frame) return;
    frame_ = *frame;
    const int32_t bw = frame_.background_width;
    const int32_t bh = frame_.background_height;
    // Maps background pixels to window pixels: window x = scale_x * bx + frame x, and likewise for
    // y.
    to_window_ = {frame_.scale_x, 0, frame_.x, 0, frame_.scale_y, frame_.y};
    // clip_ is the background's box on the window, cut to the picture, and no element draws
    // outside it.
    clip_ = pixels_within(frame_.x, frame_.y, frame_.x + bw * frame_.scale_x,
                          frame_.y + bh * frame_.scale_y, picture_);
    clip_ = intersect(clip_, whole(picture_));
    // Skips the whole gauge when it lies outside the area being redrawn.
    if (intersect(clip_, within_).empty()) return;
    // Elements are drawn in their stored order, so later ones cover earlier ones.
    for (size_t i = 0; i < gauge_.elements.size(); ++i) {
      const ElementHeader* head = gauge_.elements[i];
      const ElementState& state = gauge_.states[i];
      if (!state.drawn || (head->image_flags & kImageHidden)) continue;
      paint_element(i, head, state);
    }
  }

 private:
  // Builds the note prefix. For example, the second instance of gauge "Clock" at index 2 gives
  // "Clock#2 element 3"; a first instance has no "#".
  std::string element_name(size_t index) const {
    std::string name = gauge_.header->name ? gauge_.header->name : "?";
    if (gauge_.ordinal > 1) name += "#" + std::to_string(gauge_.ordinal);
    return name + " element " + std::to_string(index + 1);
  }

  // Ids outside the int32 range are never looked up and are noted as missing. A reason that is
  // empty or starts with "no " is reported as not held by the module; any other reason is reported
  // as a read failure.
  const Image* bitmap(size_t index, int64_t id) {
    std::string why;
    const Image* image = id >= INT32_MIN && id <= INT32_MAX
                             ? bitmaps_.find(int32_t(id), why)
                             : nullptr;
    if (image == nullptr)
      notes_.push_back(
          element_name(index) + ": " +
          (why.rfind("no ", 0) == 0 || why.empty()
               ? "the module holds no bitmap " + std::to_string(id)
               : "bitmap " + std::to_string(id) + " cannot be read: " + why));
    return image;
  }

  // Turns one bitmap into a layer. on_background places the bitmap in background pixels and is
  // applied before to_window_. The optional window bitmap sits at (window_x, window_y) on the
  // background and limits where the image shows.
  void draw(const Image* image, const Affine& on_background, uint32_t flags,
            const Image* window = nullptr, double window_x = 0,
            double window_y = 0) {
    if (image == nullptr) return;
    Layer layer;
    layer.image = image;
    layer.to_window = compose(to_window_, on_background);
    layer.keyed = flags & kImageTransparent;
    layer.smooth = flags & kImageSmooth;
    if (window != nullptr) {
      // The layer needs the map from window pixels back to the window bitmap's pixels. A frame
      // with a zero scale has no inverse, so the layer is dropped.
      const std::optional<Affine> from_window =
          inverse(compose(to_window_, translation(window_x, window_y)));
      if (!from_window) return;
      layer.window = window;
      layer.to_window_bitmap = *from_window;
    }
    // Every gauge in one window paint gets the same cache from WindowRenderer::paint.
    layer.cache = cache_;
    draw_layer(picture_, layer, clip_, element_tint(flags, lighting_), within_);
  }

  // Chooses the drawing by kind; kinds not listed draw nothing.
  void paint_element(size_t index, const ElementHeader* head,
                     const ElementState& state) {
    const uint32_t flags = head->image_flags;
    const double x = head->x, y = head->y;
    switch (head->kind) {
      case kStaticImage:
        draw(bitmap(index, head->bitmap), translation(x, y), flags);
        break;
      case kNeedle: {
        // A non-finite angle draws no needle. Angle 90 leaves the bitmap pointing right. Angle 0
        // turns it by -90, which moves its +x direction to straight up (sine -1, cosine 0 maps
        // (1,0) to (0,-1)).
        if (!std::isfinite(state.angle)) break;
        double sine = 0, cosine = 1;
        sin_cos_degrees(state.angle - kNeedleBitmapDirectionDegrees, sine,
                        cosine);
        // Turn the bitmap about its pivot point, then put that point on
        // the pivot on the background.
        const Affine turn{cosine, -sine, 0, sine, cosine, 0};
        // Moves the bitmap's pivot point (offset_x, offset_y) to the origin, turns it there, then
        // moves it to (x, y) on the background.
        const Affine placed =
            compose(translation(x, y),
                    compose(turn, translation(-double(head->offset_x),
                                              -double(head->offset_y))));
        draw(bitmap(index, head->bitmap), placed, flags);
        break;
      }
      // The icon shown is the bitmap id plus icon_index, so bitmap 200 at index 2 draws bitmap
      // 202. A negative index draws nothing.
      case kIcon:
        if (state.icon_index >= 0)
          draw(bitmap(index, int64_t(head->bitmap) + state.icon_index),
               translation(x, y), flags);
        break;
      // The two values, times their scales, are offsets from the element's position. For example,
      // a value of 40 with x_scale 0.5 moves the bitmap 20 background pixels right.
      case kSlider: {
        const auto* e = reinterpret_cast<const SliderElement*>(head);
        const double dx = state.values[0] * e->x_scale;
        const double dy = state.values[1] * e->y_scale;
        if (std::isfinite(dx) && std::isfinite(dy))
          draw(bitmap(index, head->bitmap), translation(x + dx, y + dy), flags);
        break;
      }
      case kMovingImage:
        paint_moving(index, head, state);
        break;
      case kSprite:
        paint_sprite(index, head, state);
        break;
      case kString:
        paint_string(head, state);
        break;
      default:
        break;
    }
  }

  // The picture (the element's bitmap) slides behind the window (the next
  // bitmap), which stays at the element's position.
  void paint_moving(size_t index, const ElementHeader* head,
                    const ElementState& state) {
    // The window bitmap's id is always the picture's id plus one.
    const auto* e = reinterpret_cast<const MovingImageElement*>(head);
    const Image* image = bitmap(index, head->bitmap);
    const Image* window = bitmap(index, int64_t(head->bitmap) + 1);
    if (image == nullptr || window == nullptr) return;
    // An axis counts as driven when it has a source token or a callback. An undriven axis gives no
    // shift, whatever its value.
    const double dx = travel(state.values[0], e->x_min, e->x_max,
                             e->x_source.token != 0 || e->x_callback,
                             image->width, window->width);
    const double dy = travel(state.values[1], e->y_min, e->y_max,
                             e->y_source.token != 0 || e->y_callback,
                             image->height, window->height);
    // Drawing the picture at minus the shift brings its later part under the window: with a shift
    // of 75, picture column 75 appears at the element's left edge.
    draw(image, translation(head->x - dx, head->y - dy), head->image_flags,
         window, head->x, head->y);
  }

  // The texture (the element's bitmap) scaled by the texture scales, then
  // shifted and turned about the centre of rotation, seen through the window
  // (the next bitmap) at the element's position. The shift and the turn move
  // the texture's own frame under the window, so the picture moves against a
  // positive shift and turns counter-clockwise for a positive rotation: the
  // ADF card at heading 20 shows 20 under its index, and the attitude card
  // shows the simulator's signs (pitch positive nose down, bank positive
  // left).
  void paint_sprite(size_t index, const ElementHeader* head,
                    const ElementState& state) {
    // values[0] and values[1] shift the texture and values[2] turns it, each times its own scale.
    // A non-finite product draws nothing.
    const auto* e = reinterpret_cast<const SpriteElement*>(head);
    const double shift_x = state.values[0] * e->x_scale;
    const double shift_y = state.values[1] * e->y_scale;
    const double degrees = state.values[2] * e->rotation_scale;
    if (!std::isfinite(shift_x) || !std::isfinite(shift_y) ||
        !std::isfinite(degrees))
      return;
    const Image* image = bitmap(index, head->bitmap);
    const Image* window = bitmap(index, int64_t(head->bitmap) + 1);
    if (image == nullptr || window == nullptr) return;
    double sine = 0, cosine = 1;
    sin_cos_degrees(degrees, sine, cosine);
    const double cx = head->offset_x, cy = head->offset_y;
    // Scales the texture and places it relative to the centre of rotation. With unit scales, no
    // shift and no turn, placed reduces to a translation to (head->x, head->y), so the texture's
    // corner sits on the element's corner.
    const Affine scaled{double(e->texture_scale_x),
                        0,
                        double(e->texture_scale_x) * (head->x - cx) - shift_x,
                        0,
                        double(e->texture_scale_y),
                        double(e->texture_scale_y) * (head->y - cy) - shift_y};
    // The transpose of the needle's turn, so a positive angle turns the opposite way to a needle.
    const Affine turn{cosine, sine, 0, -sine, cosine, 0};
    const Affine placed = compose(translation(cx, cy), compose(turn, scaled));
    draw(image, placed, head->image_flags, window, head->x, head->y);
  }

  // Fills the text box with its background colour, then lays out the text clipped to that box, the
  // gauge and the area being redrawn.
  void paint_string(const ElementHeader* head, const ElementState& state) {
    const auto* e = reinterpret_cast<const StringElement*>(head);
    const Rgb tint = element_tint(head->image_flags, lighting_);
    const double x = head->x, y = head->y;
    const double width = e->box_width, height = e->box_height;
    const PixelRect box = intersect(
        intersect(clip_, within_),
        pixels_within(frame_.x + x * frame_.scale_x,
                      frame_.y + y * frame_.scale_y,
                      frame_.x + (x + width) * frame_.scale_x,
                      frame_.y + (y + height) * frame_.scale_y, picture_));
    if (box.empty()) return;
    const bool keyed = head->image_flags & kImageTransparent;
    // A transparent element whose background colour is black (low 24 bits zero) leaves what lies
    // behind it showing.
    if (!(keyed && (e->background_colour & 0xFFFFFF) == 0))
      fill(picture_, box, from_colorref(e->background_colour), tint);
    if (state.text.empty()) return;
    // At most text.size() - 1 characters, and at most e->characters, with a negative count read as
    // zero. For example, a text of size 4 with characters 2 gives 2, and with characters 10 gives
    // 3.
    const size_t limit = std::min(state.text.size() - 1,
                                  size_t(std::max<int32_t>(e->characters, 0)));
    // raw ends at the first zero character in the text, so the substring below is also no longer
    // than that.
    const std::string_view raw(state.text.data());
    const Rgb colour = from_colorref(e->text_colour);
    const double rgb[3] = {double(colour.red), double(colour.green),
                           double(colour.blue)};
    TextBox text{.x = x,
                 .y = y,
                 .width = width,
                 .height = height,
                 .origin_x = frame_.x,
                 .origin_y = frame_.y,
                 .scale_x = frame_.scale_x,
                 .scale_y = frame_.scale_y,
                 .bold = e->font_weight >= 600,
                 .flags = e->text_flags};
    layout_text(raw.substr(0, std::min(raw.size(), limit)), text,
                [&](int32_t px, int32_t py, uint8_t coverage) {
                  // box bounds are inclusive, so pixels on x1 or y1 are still drawn.
                  if (px < box.x0 || px > box.x1 || py < box.y0 || py > box.y1)
                    return;
                  blend(picture_.at(px, py), rgb, coverage / 255.0, tint);
                });
  }

  Image& picture_;
  const GaugeInstance& gauge_;
  BitmapSource& bitmaps_;
  const Lighting& lighting_;
  std::vector<std::string>& notes_;
  LayerCache* cache_;
  PixelRect within_;
  // Set by paint before any element is drawn; paint_string reads the origin and scales from it.
  GaugeFrame frame_;
  Affine to_window_;
  PixelRect clip_;
};

}  // namespace

// The checks run in this order. By day, every flag gets the day colour. At night, bright images
// stay white even with panel lights off. With panel lights off, every other image gets the dark
// tint. Only then are luminous images split from the rest.
Rgb element_tint(uint32_t image_flags, const Lighting& lighting) {
  if (!lighting.night) return lighting.colors.day.value_or(kWhite);
  if (image_flags & kImageBright) return kWhite;
  if (!lighting.panel_lights) return kDarkTint;
  if (image_flags & kImageLuminous)
    return lighting.colors.luminous.value_or(kDefaultLuminousTint);
  return lighting.colors.night.value_or(kDefaultNightTint);
}

// Sizes the gauge in window pixels from its placement, keeping the background's aspect for any
// side left unset. For example, a 200x100 background (aspect 0.5) placed 300 wide with no height
// becomes 300x150, scale 1.5 on both axes; placed only 50 high, it becomes 100 wide.
std::optional<GaugeFrame> gauge_frame(const GaugePlacement& placement,
                                      int32_t background_width,
                                      int32_t background_height,
                                      uint32_t default_width) {
  if (background_width <= 0 || background_height <= 0) return std::nullopt;
  const double aspect = double(background_height) / background_width;
  double width = 0, height = 0;
  if (placement.width) {
    width = *placement.width;
    height = placement.height ? double(*placement.height) : width * aspect;
  } else if (placement.height) {
    height = *placement.height;
    width = height / aspect;
  } else {
    width = default_width;
    height = width * aspect;
  }
  // The negated comparisons also reject NaN sizes.
  if (!(width > 0) || !(height > 0)) return std::nullopt;
  GaugeFrame frame;
  frame.x = placement.x;
  frame.y = placement.y;
  frame.scale_x = width / background_width;
  frame.scale_y = height / background_height;
  frame.background_width = background_width;
  frame.background_height = background_height;
  return frame;
}

// Entry point for drawing one gauge; each call builds a fresh painter.
void draw_gauge(Image& picture, const GaugeInstance& gauge,
                BitmapSource& bitmaps, const Lighting& lighting,
                std::vector<std::string>& notes, LayerCache* cache,
                const PixelRect& within) {
  GaugePainter(picture, gauge, bitmaps, lighting, notes, cache, within).paint();
}

// The same frame that paint computes, but reasons for a missing background are dropped and add no
// note.
std::optional<GaugeFrame> placed_gauge_frame(const GaugeInstance& gauge,
                                             BitmapSource& bitmaps) {
  if (gauge.header == nullptr || gauge.elements.empty()) return std::nullopt;
  std::string why;
  return frame_over(gauge, bitmaps.find(gauge.elements.front()->bitmap, why));
}

// The window-pixel size of a placement, taken from the module's gauge header rather than from a
// running instance. Otherwise it falls back to the placement's width (0 if unset) and its height,
// which defaults to that width.
std::pair<int32_t, int32_t> placed_gauge_box(const GaugePlacement& placement,
                                             const LoadedModule& module,
                                             BitmapSource& bitmaps) {
  const int32_t width = placement.width.value_or(0);
  const std::pair fallback{width, placement.height.value_or(width)};
  // Placements naming another module, or an unknown gauge, keep the fallback.
  if (!names_module(placement.module, module.name)) return fallback;
  if (const GaugeHeader* gauge = named_gauge(module.linkage, placement.gauge)) {
    if (gauge->elements == nullptr || gauge->elements[0] == nullptr)
      return fallback;
    std::string why;
    const Image* background = bitmaps.find(gauge->elements[0]->bitmap, why);
    if (background == nullptr) return fallback;
    const auto frame = gauge_frame(placement, background->width,
                                   background->height, gauge->default_width_mm);
    if (!frame) return fallback;
    // Rounds up and bounds the side to [0, 1e9] before the int32 cast. For example, 201 * 1.5 =
    // 301.5 gives 302.
    const auto side = [](double length) {
      return static_cast<int32_t>(std::clamp(std::ceil(length), 0.0, 1e9));
    };
    return std::pair{side(frame->background_width * frame->scale_x),
                     side(frame->background_height * frame->scale_y)};
  }
  return fallback;
}

void resolve_panel_window_sizes(PanelConfig& panel, const LoadedModule& module,
                                BitmapSource& bitmaps) {
  // Window sizes left open by the panel are resolved from background image files and from each
  // placement's gauge box.
  resolve_window_sizes(panel, image_file_size,
                       [&](const GaugePlacement& placement) {
                         return placed_gauge_box(placement, module, bitmaps);
                       });
}

// Draws a one-pixel outline around the placement's box, with the gauge name just inside it, only
// on pixels inside within.
void draw_placeholder(Image& picture, const GaugePlacement& placement,
                      const PixelRect& within) {
  const double width = placement.width.value_or(kDefaultPlaceholderSize);
  // A missing height takes the width, cut to an integer.
  const double height = placement.height.value_or(int32_t(width));
  if (!(width > 0) || !(height > 0)) return;
  const double x = placement.x, y = placement.y;
  const PixelRect box = intersect(
      whole(picture), pixels_within(x, y, x + width, y + height, picture));
  const PixelRect drawn = intersect(box, within);
  if (drawn.empty()) return;
  // The outline uses the unclipped box, so a placement reaching past the picture edge gets no
  // false border line at that edge.
  const PixelRect outline = pixels_within(x, y, x + width, y + height, picture);
  const double rgb[3] = {double(kPlaceholderColour.red),
                         double(kPlaceholderColour.green),
                         double(kPlaceholderColour.blue)};
  for (int32_t py = drawn.y0; py <= drawn.y1; ++py)
    for (int32_t px = drawn.x0; px <= drawn.x1; ++px)
      if (px == outline.x0 || px == outline.x1 || py == outline.y0 ||
          py == outline.y1)
        blend(picture.at(px, py), rgb, 1, kWhite);
  // Text is inset 3 pixels from the left edge and 2 from the top, and is 6 pixels narrower than
  // the box.
  TextBox text{.x = x + 3,
               .y = y + 2,
               .width = width - 6,
               .height = kPlaceholderTextHeight};
  layout_text(
      placement.gauge, text, [&](int32_t px, int32_t py, uint8_t coverage) {
        // Keeps the name strictly inside the outline and within the redrawn area.
        if (px <= box.x0 || px >= box.x1 || py <= box.y0 || py >= box.y1 ||
            px < drawn.x0 || px > drawn.x1 || py < drawn.y0 || py > drawn.y1)
          return;
        blend(picture.at(px, py), rgb, coverage / 255.0, kWhite);
      });
}

// Loads each background path once. A failed read is stored as an empty entry, so the file is not
// read again and null keeps coming back.
const Image* WindowRenderer::background(const PanelWindow& window) {
  if (window.background_path.empty()) return nullptr;
  auto found = backgrounds_.find(window.background_path);
  if (found == backgrounds_.end()) {
    Image image;
    std::string error;
    std::optional<Image> loaded;
    if (read_image_file(window.background_path, image, error))
      loaded = std::move(image);
    found =
        backgrounds_.emplace(window.background_path, std::move(loaded)).first;
  }
  // The host has said so when it read the panel file.
  return found->second ? &*found->second : nullptr;
}

namespace {

// Both sides must be positive and no larger than kMaxImageSide.
bool drawable_size(int32_t width, int32_t height) {
  return width > 0 && height > 0 && width <= kMaxImageSide &&
         height <= kMaxImageSide;
}

}  // namespace

// Uses the window's own size when both sides are set, otherwise the background's; an undrawable
// size gives {0, 0}. May load the background on first call.
std::pair<int32_t, int32_t> WindowRenderer::picture_size(
    const PanelWindow& window) {
  const Image* backdrop = background(window);
  int32_t width = window.width, height = window.height;
  if ((width <= 0 || height <= 0) && backdrop != nullptr)
    width = backdrop->width, height = backdrop->height;
  if (!drawable_size(width, height)) return {0, 0};
  return {width, height};
}

namespace {

Lighting lighting_of(Host& host, bool night) {
  Lighting lighting;
  lighting.night = night;
  lighting.panel_lights = host.aircraft().number(10) > 0;
  // The panel's optional day, night and luminous colours; element_tint uses its defaults for any
  // left unset.
  lighting.colors = host.panel().colors;
  return lighting;
}

// A gauge of a module this host could not load, or one it stopped.
bool drawn_as_placeholder(const GaugeInstance* gauge) {
  return gauge == nullptr || gauge->header == nullptr || gauge->stopped;
}

// Matches by address, so placement must be the object held in the host's panel, not a copy. If
// several instances match, the last one wins.
const GaugeInstance* instance_of(const Host& host,
                                 const GaugePlacement& placement) {
  const GaugeInstance* gauge = nullptr;
  for (const GaugeInstance& instance : host.instances())
    if (instance.placement == &placement) gauge = &instance;
  return gauge;
}

// Out of line: inlined into its callers, GCC 12's bounds checks misread
// the vector's growth and refuse the build.
[[gnu::noinline]] void put_raw(std::vector<uint8_t>& out, const void* bytes,
                               size_t size) {
  const auto* first = static_cast<const uint8_t*>(bytes);
  out.insert(out.end(), first, first + size);
}

// Appends the value's bytes as they lie in memory; inputs are later compared byte for byte.
template <typename T>
void put_bytes(std::vector<uint8_t>& out, const T& value) {
  put_raw(out, &value, sizeof value);
}

// An element of a kind there is none of is hashed by its header alone, the
// one part every record has.
size_t record_size(uint32_t kind) {
  // Unknown kinds fall back to the header size.
  const ElementKindRow* row = element_kind(kind);
  return row != nullptr ? row->record_bytes : sizeof(ElementHeader);
}

// Everything a placement's drawing is made from: its box, and its gauge's
// element records (which the module may change) and values as drawn.
void take_placement_inputs(const GaugePlacement& placement,
                           const GaugeInstance* gauge,
                           std::vector<uint8_t>& out) {
  // Clears the buffer first, so one buffer can be reused across placements.
  out.clear();
  put_bytes(out, placement.x);
  put_bytes(out, placement.y);
  // INT32_MIN marks an absent side, so unsetting a width counts as a change.
  put_bytes(out, placement.width.value_or(INT32_MIN));
  put_bytes(out, placement.height.value_or(INT32_MIN));
  // The instance's address is hashed, so a different instance counts as a change even with the
  // same values.
  put_bytes(out, gauge);
  // A placeholder depends on nothing past its box and the instance pointer.
  if (drawn_as_placeholder(gauge)) return;
  put_bytes(out, gauge->installed);
  for (size_t i = 0; i < gauge->elements.size(); ++i) {
    const ElementHeader* head = gauge->elements[i];
    const auto* record = reinterpret_cast<const uint8_t*>(head);
    out.insert(out.end(), record, record + record_size(head->kind));
    // Elements with no state still contribute their records.
    if (i >= gauge->states.size()) continue;
    const ElementState& state = gauge->states[i];
    put_bytes(out, state.values);
    put_bytes(out, state.angle);
    put_bytes(out, state.icon_index);
    put_bytes(out, state.drawn);
    // The length goes in before the characters, so moving text between elements changes the bytes.
    put_bytes(out, state.text.size());
    out.insert(out.end(), state.text.begin(), state.text.end());
  }
}

}  // namespace

// Same rule as picture_size, but with the background already looked up and without the drawable
// check.
std::pair<int32_t, int32_t> WindowRenderer::size_of(
    const PanelWindow& window, const Image* backdrop) const {
  int32_t width = window.width, height = window.height;
  if ((width <= 0 || height <= 0) && backdrop != nullptr)
    width = backdrop->width, height = backdrop->height;
  return {width, height};
}

// A gauge with no module uses the main bitmap source. Others get one source per module handle,
// made on first use and then kept.
BitmapSource& WindowRenderer::bitmaps_of(const GaugeInstance& gauge) {
  if (gauge.module == nullptr) return *bitmaps_;
  std::unique_ptr<BitmapSource>& source = other_bitmaps_[gauge.module->handle];
  if (!source) source = module_bitmaps(*gauge.module);
  return *source;
}

void WindowRenderer::paint(Host& host, const PanelWindow& window,
                           const Lighting& lighting, Image& picture,
                           const PixelRect& within,
                           std::vector<std::string>& notes) {
  // Created once and then shared across all later paints by this renderer.
  if (!layers_) layers_ = std::make_shared<LayerCache>();
  const Image* backdrop = background(window);
  // The background takes the tint of an image with no flags, so it darkens at night like ordinary
  // elements.
  const Rgb tint = element_tint(0, lighting);
  if (backdrop != nullptr) {
    Layer layer;
    layer.image = backdrop;
    // The background is stretched to fill the whole picture, whatever its own size.
    layer.to_window = {double(picture.width) / backdrop->width,   0, 0, 0,
                       double(picture.height) / backdrop->height, 0};
    draw_layer(picture, layer, whole(picture), tint, within);
  } else {
    fill(picture, intersect(whole(picture), within),
         window.background_color.value_or(Rgb{}), tint);
  }
  // Placements draw in panel order, later ones over earlier. An instance that is not installed
  // draws nothing, not even a placeholder.
  for (const GaugePlacement& placement : window.gauges) {
    const GaugeInstance* gauge = instance_of(host, placement);
    if (drawn_as_placeholder(gauge))
      draw_placeholder(picture, placement, within);
    else if (gauge->installed)
      draw_gauge(picture, *gauge, bitmaps_of(*gauge), lighting, notes,
                 layers_.get(), within);
  }
}

// Draws the whole window into a new picture. Notes are kept in order with duplicates removed.
WindowPicture WindowRenderer::render(Host& host, size_t window_index,
                                     bool night) {
  WindowPicture out;
  const PanelConfig& panel = host.panel();
  if (window_index >= panel.windows.size()) return out;
  const PanelWindow& window = panel.windows[window_index];
  const auto [width, height] = size_of(window, background(window));
  if (!drawable_size(width, height)) {
    out.notes.push_back(window.section_name() + ": no size to draw (" +
                        std::to_string(width) + " x " + std::to_string(height) +
                        ")");
    return out;
  }
  out.image = Image(width, height);
  std::vector<std::string> notes;
  paint(host, window, lighting_of(host, night), out.image, kEverywhere, notes);
  // A bitmap missing from a gauge placed twice is one note.
  std::set<std::string> seen;
  for (std::string& note : notes)
    if (seen.insert(note).second) out.notes.push_back(std::move(note));
  return out;
}

PixelRect WindowRenderer::placement_area(const GaugePlacement& placement,
                                         const GaugeInstance* gauge,
                                         const Image& picture) {
  // The placeholder box, computed the same way as in draw_placeholder.
  if (drawn_as_placeholder(gauge)) {
    const double width = placement.width.value_or(kDefaultPlaceholderSize);
    const double height = placement.height.value_or(int32_t(width));
    return intersect(
        whole(picture),
        pixels_within(placement.x, placement.y, placement.x + width,
                      placement.y + height, picture));
  }
  const std::optional<GaugeFrame> frame =
      placed_gauge_frame(*gauge, bitmaps_of(*gauge));
  // A gauge without a frame has an empty area, so changing it adds nothing to redraw.
  if (!frame) return {};
  return intersect(
      whole(picture),
      pixels_within(frame->x, frame->y,
                    frame->x + frame->background_width * frame->scale_x,
                    frame->y + frame->background_height * frame->scale_y,
                    picture));
}

// Compares this window's inputs with those kept from the last call and stores the new ones in
// inputs. A change to the window's size, background, lighting, colour or gauge count asks for a
// whole redraw; otherwise each changed placement adds its current area.
WindowChanges WindowRenderer::changes(Host& host, size_t window_index,
                                      bool night, WindowInputs& inputs) {
  WindowChanges out;
  const PanelConfig& panel = host.panel();
  if (window_index >= panel.windows.size()) {
    // A window that no longer exists resets the kept inputs and asks for a whole redraw.
    inputs = {};
    out.whole = true;
    return out;
  }
  const PanelWindow& window = panel.windows[window_index];
  const Image* backdrop = background(window);
  const auto [width, height] = size_of(window, backdrop);
  const Lighting lighting = lighting_of(host, night);
  std::vector<uint8_t> window_now;
  put_bytes(window_now, width);
  put_bytes(window_now, height);
  put_bytes(window_now, backdrop);
  // Tints for plain, bright and luminous flags cover every branch of element_tint, so any lighting
  // change that alters a tint is caught here.
  put_bytes(window_now, element_tint(0, lighting));
  for (const uint32_t flags : {kImageBright, kImageLuminous})
    put_bytes(window_now, element_tint(flags, lighting));
  put_bytes(window_now, window.background_color.value_or(Rgb{}));
  put_bytes(window_now, window.gauges.size());
  out.whole = window_now != inputs.window ||
              inputs.placements.size() != window.gauges.size();
  inputs.window = std::move(window_now);
  inputs.placements.resize(window.gauges.size());
  // Placements are left unchecked for an undrawable window; their kept inputs stay as they were.
  if (!drawable_size(width, height)) return out;
  // Only its size counts for where the placements land.
  Image size_only;
  size_only.width = width;
  size_only.height = height;
  std::vector<uint8_t> now;
  for (size_t p = 0; p < window.gauges.size(); ++p) {
    const GaugePlacement& placement = window.gauges[p];
    const GaugeInstance* gauge = instance_of(host, placement);
    take_placement_inputs(placement, gauge, now);
    if (now == inputs.placements[p]) continue;
    // The new bytes are stored, and now takes over the old buffer for reuse.
    std::swap(now, inputs.placements[p]);
    // When the whole window redraws anyway, inputs are still updated but no areas are collected.
    if (out.whole) continue;
    const PixelRect area = placement_area(placement, gauge, size_only);
    if (!area.empty()) out.areas.push_back(area);
  }
  return out;
}

// Repaints each area in full, background first, with every placement clipped to it; the notes are
// discarded. Overlapping areas are painted once each.
void WindowRenderer::draw_areas(Host& host, size_t window_index, bool night,
                                Image& picture,
                                const std::vector<PixelRect>& areas) {
  if (window_index >= host.panel().windows.size()) return;
  const PanelWindow& window = host.panel().windows[window_index];
  const Lighting lighting = lighting_of(host, night);
  std::vector<std::string> notes;
  for (const PixelRect& area : areas)
    paint(host, window, lighting, picture, area, notes);
}

bool write_png(const Image& image, const std::string& path,
               std::string& error) {
  // An empty image is refused before any file is touched.
  if (image.width <= 0 || image.height <= 0) {
    error = "nothing to write to " + path;
    return false;
  }
  if (!write_png_file(path, image)) {
    error = "cannot write " + path;
    return false;
  }
  return true;
}
