#include "host/render/raster.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>

namespace raster {
namespace {

constexpr double kPi = 3.14159265358979323846;

}  // namespace

void sin_cos_degrees(double degrees, double& sine, double& cosine) {
  if (!std::isfinite(degrees)) {
    sine = 0, cosine = 1;
    return;
  }
  double d = std::fmod(degrees, 360.0);
  if (d < 0) d += 360.0;
  const double quarter = std::floor(d / 90.0 + 0.5);
  const double r = (d - quarter * 90.0) * (kPi / 180.0);  // |r| <= pi/4
  const double r2 = r * r;
  const double s =
      r *
      (1 -
       r2 / 6 *
           (1 -
            r2 / 20 *
                (1 - r2 / 42 *
                         (1 - r2 / 72 *
                                  (1 - r2 / 110 *
                                           (1 - r2 / 156 * (1 - r2 / 210)))))));
  const double c =
      1 -
      r2 / 2 *
          (1 -
           r2 / 12 *
               (1 -
                r2 / 30 *
                    (1 - r2 / 56 *
                             (1 - r2 / 90 * (1 - r2 / 132 * (1 - r2 / 182))))));
  switch (int(quarter) & 3) {
    case 0:
      sine = s, cosine = c;
      break;
    case 1:
      sine = c, cosine = -s;
      break;
    case 2:
      sine = -s, cosine = -c;
      break;
    default:
      sine = -c, cosine = s;
      break;
  }
}

namespace {

bool finite(const Affine& a) {
  return std::isfinite(a.xx) && std::isfinite(a.xy) && std::isfinite(a.x0) &&
         std::isfinite(a.yx) && std::isfinite(a.yy) && std::isfinite(a.y0);
}

}  // namespace

std::optional<Affine> inverse(const Affine& a) {
  const double det = a.xx * a.yy - a.xy * a.yx;
  if (!finite(a) || !std::isfinite(det) || det == 0) return std::nullopt;
  Affine r{a.yy / det, -a.xy / det, 0, -a.yx / det, a.xx / det, 0};
  r.x0 = -(r.xx * a.x0 + r.xy * a.y0);
  r.y0 = -(r.yx * a.x0 + r.yy * a.y0);
  if (!finite(r)) return std::nullopt;
  return r;
}

namespace {

// A window coordinate made safe to convert: clamped just outside the image.
int32_t clamp_pixel(double v, int32_t size) {
  if (std::isnan(v)) return -1;
  return int32_t(std::clamp(v, -1.0, double(size)));
}

}  // namespace

// Pixels whose centres lie in [left, right) x [top, bottom).
PixelRect pixels_within(double left, double top, double right, double bottom,
                        const Image& picture) {
  return {clamp_pixel(std::ceil(left - 0.5), picture.width),
          clamp_pixel(std::ceil(top - 0.5), picture.height),
          clamp_pixel(std::ceil(right - 0.5) - 1, picture.width),
          clamp_pixel(std::ceil(bottom - 0.5) - 1, picture.height)};
}

namespace {}  // namespace

PixelRect whole(const Image& picture) {
  return {0, 0, picture.width - 1, picture.height - 1};
}

namespace {

// The window pixels an image of this size can reach through `to_window`,
// with a pixel's margin for smooth edges.
PixelRect reach(const Affine& to_window, double width, double height,
                const Image& picture) {
  const double xs[4] = {to_window.x(0, 0), to_window.x(width, 0),
                        to_window.x(0, height), to_window.x(width, height)};
  const double ys[4] = {to_window.y(0, 0), to_window.y(width, 0),
                        to_window.y(0, height), to_window.y(width, height)};
  return pixels_within(*std::min_element(xs, xs + 4) - 1,
                       *std::min_element(ys, ys + 4) - 1,
                       *std::max_element(xs, xs + 4) + 1,
                       *std::max_element(ys, ys + 4) + 1, picture);
}

bool is_key(const uint8_t* p) { return p[0] == 0 && p[1] == 0 && p[2] == 0; }

// std::floor without the library call the baseline x86 instruction sets
// need for it: the same result, several times faster in the pixel loops.
double fast_floor(double v) {
  if (!(v > -2e9 && v < 2e9)) return std::floor(v);
  const double whole = double(int64_t(v));
  return whole > v ? whole - 1 : whole;
}

struct Sample {
  double rgb[3] = {0, 0, 0};
  double alpha = 0;
};

Sample sample_nearest(const Image& image, double x, double y, bool keyed) {
  Sample s;
  const double fx = fast_floor(x), fy = fast_floor(y);
  if (!(fx >= 0 && fy >= 0 && fx < image.width && fy < image.height)) return s;
  const uint8_t* p = image.at(int32_t(fx), int32_t(fy));
  if (keyed && is_key(p)) return s;
  s.rgb[0] = p[0], s.rgb[1] = p[1], s.rgb[2] = p[2];
  s.alpha = 1;
  return s;
}

// What blend() makes of an opaque texel under a tint, by channel and value:
// the same bytes, looked up instead of divided for every pixel.
struct TintTable {
  uint8_t lit[3][256];
  bool identity = true;  // white light: every byte stays as it is

  explicit TintTable(Rgb tint) {
    const double tints[3] = {double(tint.red), double(tint.green),
                             double(tint.blue)};
    for (int c = 0; c < 3; ++c)
      for (int v = 0; v < 256; ++v) {
        lit[c][v] = to_byte(v * tints[c] / 255.0);
        identity = identity && lit[c][v] == v;
      }
  }
};

// The table of a tint, made once: a frame draws a hundred layers under the
// same one or two tints.
const TintTable& tint_table(Rgb tint) {
  static std::map<uint32_t, TintTable> tables;
  const uint32_t key = uint32_t(tint.red) << 16 | uint32_t(tint.green) << 8 |
                       uint32_t(tint.blue);
  auto found = tables.find(key);
  if (found == tables.end()) found = tables.emplace(key, TintTable(tint)).first;
  return found->second;
}

int64_t floor_div(int64_t a, int64_t b) {
  const int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Narrows [first, last] to the steps k at which the 32.32 fixed-point
// coordinate start + k * step lies on one of `size` texels: the same texels
// the per-pixel test would keep, found once a row.
void keep_on_texels(int64_t start, int64_t step, int32_t size, int64_t& first,
                    int64_t& last) {
  const int64_t low = 0, high = (int64_t(size) << 32) - 1;
  if (step == 0) {
    if (start < low || start > high) last = first - 1;
    return;
  }
  const int64_t a = step > 0 ? low - start : high - start;
  const int64_t b = step > 0 ? high - start : low - start;
  first = std::max(first, -floor_div(-a, step));
  last = std::min(last, floor_div(b, step));
}

// A window pixel's column (or row) in a bitmap mapped without turning: -1
// off the bitmap. Along a row of the window only x changes, so these are
// worked out once a layer (columns) or once a row.
int32_t texel_column(const Affine& map, double cx, double cy, int32_t width) {
  const double f = fast_floor(map.x(cx, cy));
  return f >= 0 && f < width ? int32_t(f) : -1;
}

int32_t texel_row(const Affine& map, double cx, double cy, int32_t height) {
  const double f = fast_floor(map.y(cx, cy));
  return f >= 0 && f < height ? int32_t(f) : -1;
}

// Texels of a bitmap as a box, inclusive: all of them, or those that are not
// the key colour (empty when every one is).
PixelRect all_texels(const Image& image) {
  return {0, 0, image.width - 1, image.height - 1};
}

PixelRect open_texels(const Image& image) {
  PixelRect box{image.width, image.height, -1, -1};
  for (int32_t y = 0; y < image.height; ++y) {
    const uint8_t* row = image.at(0, y);
    int32_t first = 0, last = image.width - 1;
    while (first <= last && is_key(row + size_t(first) * 3)) ++first;
    if (first > last) continue;
    while (is_key(row + size_t(last) * 3)) --last;
    box.x0 = std::min(box.x0, first), box.x1 = std::max(box.x1, last);
    box.y0 = std::min(box.y0, y), box.y1 = y;
  }
  return box;
}

// The pixels [first, last] of a row of the window, at centre height cy,
// outside which `back` maps every centre off [lo_x, hi_x) x [lo_y, hi_y):
// there the sampling finds no texel it would use. Two pixels of margin keep
// rounding on the safe side; the pixels inside are still tested one by one.
void keep_mapped_within(const Affine& back, double cy, double lo_x, double hi_x,
                        double lo_y, double hi_y, int32_t& first,
                        int32_t& last) {
  const auto narrow = [&](double along, double base, double lo, double hi) {
    if (std::abs(along) < 1e-9) {
      if (!(base >= lo - 1e-3 && base <= hi + 1e-3)) last = first - 1;
      return;
    }
    double a = (lo - base) / along, b = (hi - base) / along;
    if (a > b) std::swap(a, b);
    // Centres cx in [a, b]: pixels x = cx - 0.5.
    if (!(a - 2.5 < double(last)) || !(b + 1.5 > double(first))) {
      last = first - 1;
      return;
    }
    if (a - 2.5 > double(first)) first = int32_t(a - 2.5);
    if (b + 1.5 < double(last)) last = int32_t(b + 1.5);
  };
  if (!(lo_x <= hi_x && lo_y <= hi_y)) {
    last = first - 1;
    return;
  }
  narrow(back.xx, back.xy * cy + back.x0, lo_x, hi_x);
  if (first <= last) narrow(back.yx, back.yy * cy + back.y0, lo_y, hi_y);
}

// Bilinear sampling at a centre uses texels floor(c - 0.5) and the next, so
// it finds one of `box` only for centres in [x0 - 0.5, x1 + 1.5).
void keep_near_texels(const Affine& back, double cy, const PixelRect& box,
                      int32_t& first, int32_t& last) {
  keep_mapped_within(back, cy, box.x0 - 0.5, box.x1 + 1.5, box.y0 - 0.5,
                     box.y1 + 1.5, first, last);
}

// Nearest sampling at a centre uses texel floor(c): one of `box` only for
// centres in [x0, x1 + 1).
void keep_on_texel_box(const Affine& back, double cy, const PixelRect& box,
                       int32_t& first, int32_t& last) {
  keep_mapped_within(back, cy, box.x0, box.x1 + 1.0, box.y0, box.y1 + 1.0,
                     first, last);
}

// A smooth layer's sample at a pixel: bilinear between the four nearest
// texel centres, under `tint`, and its weight; false where it has none.
// Texels outside the image and key texels weigh nothing, so edges fade
// instead of turning black; the four are read at once when they all lie on
// the bitmap.
inline bool smooth_sample(const Image& image, double bx, double by, bool keyed,
                          const double tints[3], double lit[3], double& alpha) {
  const double fx = bx - 0.5, fy = by - 0.5;
  const double left = fast_floor(fx), top = fast_floor(fy);
  if (!(left >= -1 && top >= -1 && left < image.width && top < image.height))
    return false;
  const int32_t column = int32_t(left), row = int32_t(top);
  const double wx = fx - left, wy = fy - top;
  const double weights[4] = {(1 - wx) * (1 - wy), wx * (1 - wy), (1 - wx) * wy,
                             wx * wy};
  double sum[3];
  if (column >= 0 && row >= 0 && column + 1 < image.width &&
      row + 1 < image.height) {
    const uint8_t* p0 = image.at(column, row);
    const uint8_t* p2 = p0 + size_t(image.width) * 3;
    const uint8_t* p[4] = {p0, p0 + 3, p2, p2 + 3};
    bool open[4] = {true, true, true, true};
    if (keyed) {
      for (int i = 0; i < 4; ++i) open[i] = !is_key(p[i]);
      if (!(open[0] || open[1] || open[2] || open[3])) return false;
    }
    if (open[0] && open[1] && open[2] && open[3]) {
      for (int c = 0; c < 3; ++c)
        sum[c] = weights[0] * p[0][c] + weights[1] * p[1][c] +
                 weights[2] * p[2][c] + weights[3] * p[3][c];
      alpha = weights[0] + weights[1] + weights[2] + weights[3];
    } else {
      sum[0] = sum[1] = sum[2] = 0, alpha = 0;
      for (int i = 0; i < 4; ++i) {
        if (!open[i]) continue;
        for (int c = 0; c < 3; ++c) sum[c] += weights[i] * p[i][c];
        alpha += weights[i];
      }
    }
  } else {
    sum[0] = sum[1] = sum[2] = 0, alpha = 0;
    for (int i = 0; i < 4; ++i) {
      const int32_t tx = column + (i & 1), ty = row + (i >> 1);
      if (tx < 0 || ty < 0 || tx >= image.width || ty >= image.height) continue;
      const uint8_t* t = image.at(tx, ty);
      if (keyed && is_key(t)) continue;
      for (int c = 0; c < 3; ++c) sum[c] += weights[i] * t[c];
      alpha += weights[i];
    }
  }
  if (!(alpha > 0)) return false;
  const double share = 1 / alpha;
  for (int c = 0; c < 3; ++c) lit[c] = sum[c] * share * tints[c] / 255.0;
  return true;
}

// A sample blended onto a pixel as blend() does.
inline void blend_lit(uint8_t* out, const double lit[3], double alpha) {
  for (int c = 0; c < 3; ++c)
    out[c] = to_byte(out[c] + (lit[c] - out[c]) * alpha);
}

// The byte blend_lit() makes of a sample whatever the pixel was: -1 where
// the pixel could move it. At a weight within a billionth of 1 the blend
// lands within a millionth of the sample, and no byte boundary lies there.
int32_t opaque_byte(double lit, double alpha) {
  if (!(std::abs(alpha - 1) < 1e-9)) return -1;
  const uint8_t low = to_byte(lit - 1e-6);
  return low == to_byte(lit + 1e-6) ? low : -1;
}

// Nearest sampling steps along each row in 32.32 fixed point, exact to a
// few billionths of a texel, for rows that start within kFixedLimit texels.
constexpr double kFixedOne = 4294967296.0;
constexpr double kFixedLimit = 1e9;

// The cache's key for a layer drawn over `area` through `back`: every
// number of the mapping to the bit, and of the window bitmap's if any.
LayerCache::Key layer_key(const Layer& layer, const Affine& back,
                          const PixelRect& area, Rgb tint) {
  LayerCache::Key key{.image = layer.image,
                      .map = {std::bit_cast<uint64_t>(back.xx),
                              std::bit_cast<uint64_t>(back.xy),
                              std::bit_cast<uint64_t>(back.x0),
                              std::bit_cast<uint64_t>(back.yx),
                              std::bit_cast<uint64_t>(back.yy),
                              std::bit_cast<uint64_t>(back.y0)},
                      .area = {area.x0, area.y0, area.x1, area.y1},
                      .keyed = layer.keyed,
                      .smooth = layer.smooth,
                      .tint = {tint.red, tint.green, tint.blue},
                      .window = layer.window,
                      .window_map = {}};
  if (layer.window != nullptr) {
    const Affine& to_window = layer.to_window_bitmap;
    key.window_map = {std::bit_cast<uint64_t>(to_window.xx),
                      std::bit_cast<uint64_t>(to_window.xy),
                      std::bit_cast<uint64_t>(to_window.x0),
                      std::bit_cast<uint64_t>(to_window.yx),
                      std::bit_cast<uint64_t>(to_window.yy),
                      std::bit_cast<uint64_t>(to_window.y0)};
  }
  return key;
}

// What the fixed-point rows of draw_layer() would write over `area`, kept
// as runs of bytes: the same texels, tinted the same way. None where a row
// starts too far out for fixed point.
void keep_nearest_runs(LayerCache::Layer& cached, const Layer& layer,
                       const Affine& back, const PixelRect& area,
                       const TintTable& table) {
  const Image& image = *layer.image;
  for (int32_t y = area.y0; y <= area.y1 && cached.cacheable; ++y) {
    const double start_x = back.x(area.x0 + 0.5, y + 0.5);
    const double start_y = back.y(area.x0 + 0.5, y + 0.5);
    if (!(std::abs(start_x) < kFixedLimit && std::abs(start_y) < kFixedLimit)) {
      cached.cacheable = false;
      break;
    }
    const int64_t row_x = int64_t(fast_floor(start_x * kFixedOne));
    const int64_t row_y = int64_t(fast_floor(start_y * kFixedOne));
    const int64_t step_x = int64_t(fast_floor(back.xx * kFixedOne));
    int64_t first = 0, last = int64_t(area.x1) - area.x0;
    keep_on_texels(row_x, step_x, image.width, first, last);
    keep_on_texels(row_y, 0, image.height, first, last);
    const uint8_t* texels =
        first <= last ? image.at(0, int32_t(row_y >> 32)) : nullptr;
    bool in_run = false;
    int64_t tx = row_x + first * step_x;
    for (int64_t k = first; k <= last; ++k, tx += step_x) {
      const uint8_t* texel = texels + (tx >> 32) * 3;
      if (layer.keyed && is_key(texel)) {
        in_run = false;
        continue;
      }
      if (!in_run)
        cached.runs.push_back({.x = int32_t(area.x0 + k),
                               .y = y,
                               .length = 0,
                               .offset = cached.bytes.size()});
      in_run = true;
      ++cached.runs.back().length;
      cached.bytes.push_back(table.lit[0][texel[0]]);
      cached.bytes.push_back(table.lit[1][texel[1]]);
      cached.bytes.push_back(table.lit[2][texel[2]]);
    }
  }
  if (!cached.cacheable) {
    cached.runs.clear();
    cached.bytes.clear();
  }
}

// A bitmap shifted by whole pixels (window backgrounds, gauges drawn at
// their own size): texels map one to one, row by row.
void copy_shifted(Image& picture, const Layer& layer, int64_t dx, int64_t dy,
                  const PixelRect& drawn, const TintTable& table) {
  const Image& image = *layer.image;
  for (int32_t y = drawn.y0; y <= drawn.y1; ++y) {
    const int64_t ty = y + dy;
    if (ty < 0 || ty >= image.height) continue;
    const int64_t first = std::max<int64_t>(drawn.x0, -dx);
    const int64_t last = std::min<int64_t>(drawn.x1, image.width - 1 - dx);
    if (first > last) continue;
    uint8_t* out = picture.at(int32_t(first), y);
    const uint8_t* texel = image.at(int32_t(first + dx), int32_t(ty));
    if (!layer.keyed && table.identity) {
      std::memcpy(out, texel, size_t(last - first + 1) * 3);
      continue;
    }
    for (int64_t x = first; x <= last; ++x, out += 3, texel += 3) {
      if (layer.keyed && is_key(texel)) continue;
      out[0] = table.lit[0][texel[0]];
      out[1] = table.lit[1][texel[1]];
      out[2] = table.lit[2][texel[2]];
    }
  }
}

}  // namespace

void draw_layer(Image& picture, const Layer& layer, const PixelRect& clip,
                Rgb tint, const PixelRect& within) {
  const std::optional<Affine> back = inverse(layer.to_window);
  if (!back || layer.image == nullptr) return;
  PixelRect area = intersect(clip, reach(layer.to_window, layer.image->width,
                                         layer.image->height, picture));
  if (layer.window != nullptr) {
    const std::optional<Affine> window_out = inverse(layer.to_window_bitmap);
    if (!window_out) return;
    area = intersect(area, reach(*window_out, layer.window->width,
                                 layer.window->height, picture));
  }
  const PixelRect drawn = intersect(area, within);
  if (drawn.empty()) return;
  const TintTable& table = tint_table(tint);
  const Image& image = *layer.image;
  const bool whole_pixel_shift =
      back->xx == 1 && back->xy == 0 && back->yx == 0 && back->yy == 1 &&
      back->x0 == std::floor(back->x0) && back->y0 == std::floor(back->y0) &&
      std::abs(back->x0) < 1e9 && std::abs(back->y0) < 1e9;
  if (whole_pixel_shift && !layer.smooth && layer.window == nullptr) {
    copy_shifted(picture, layer, int64_t(back->x0), int64_t(back->y0), drawn,
                 table);
    return;
  }
  // Nearest sampling steps along each row in 32.32 fixed point where the
  // mapping's numbers allow it.
  const bool fixed_point = !layer.smooth && layer.window == nullptr &&
                           std::abs(back->xx) < 1e3 && std::abs(back->yx) < 1e3;
  if (layer.cache != nullptr && fixed_point && back->xy == 0 && back->yx == 0) {
    const LayerCache::Key key = layer_key(layer, *back, area, tint);
    LayerCache::Layer& cached = layer.cache->find(key);
    if (cached.cacheable && cached.sightings < 2 && ++cached.sightings == 2) {
      keep_nearest_runs(cached, layer, *back, area, table);
      layer.cache->bytes += cached.bytes.size();
    }
    if (cached.cacheable && cached.sightings == 2) {
      layer.cache->copy_runs(cached, picture, drawn);
      return;
    }
  }
  // A window bitmap that is not turned (moving images): which of its
  // columns each window pixel sees is the same on every row.
  const bool upright_window = layer.window != nullptr &&
                              layer.to_window_bitmap.xy == 0 &&
                              layer.to_window_bitmap.yx == 0;
  const double tints[3] = {double(tint.red), double(tint.green),
                           double(tint.blue)};
  // Texels outside these are not drawn through: the key colour of a keyed
  // bitmap, of the window bitmap.
  const PixelRect sampled = layer.keyed && layer.cache != nullptr
                                ? layer.cache->open_of(image)
                                : all_texels(image);
  const PixelRect* window_open =
      layer.window != nullptr && layer.cache != nullptr
          ? &layer.cache->open_of(*layer.window)
          : nullptr;
  std::vector<int32_t> window_columns;
  if (upright_window)
    for (int32_t x = area.x0; x <= area.x1; ++x)
      window_columns.push_back(texel_column(
          layer.to_window_bitmap, x + 0.5, area.y0 + 0.5, layer.window->width));
  // The samples of a smooth layer's row between pixels lo and hi, handed to
  // `visit` pixel by pixel.
  const auto smooth_row = [&](int32_t y, int32_t lo, int32_t hi, auto&& visit) {
    const int32_t window_row =
        upright_window ? texel_row(layer.to_window_bitmap, area.x0 + 0.5,
                                   y + 0.5, layer.window->height)
                       : -1;
    if (upright_window && window_row < 0) return;
    int32_t first = area.x0, last = area.x1;
    keep_near_texels(*back, y + 0.5, sampled, first, last);
    if (window_open != nullptr)
      keep_on_texel_box(layer.to_window_bitmap, y + 0.5, *window_open, first,
                        last);
    first = std::max(first, lo);
    last = std::min(last, hi);
    const uint8_t* window_texels =
        upright_window ? layer.window->at(0, window_row) : nullptr;
    double lit[3], alpha = 0;
    for (int32_t x = first; x <= last; ++x) {
      const double cx = x + 0.5, cy = y + 0.5;
      if (upright_window) {
        const int32_t column = window_columns[size_t(x - area.x0)];
        if (column < 0 || is_key(window_texels + size_t(column) * 3)) continue;
      } else if (layer.window != nullptr) {
        const Sample open =
            sample_nearest(*layer.window, layer.to_window_bitmap.x(cx, cy),
                           layer.to_window_bitmap.y(cx, cy), true);
        if (open.alpha == 0) continue;
      }
      if (smooth_sample(image, back->x(cx, cy), back->y(cx, cy), layer.keyed,
                        tints, lit, alpha))
        visit(x, lit, alpha);
    }
  };
  if (layer.smooth && layer.cache != nullptr) {
    // A smooth layer drawn as before (a gauge at rest): its samples kept,
    // each pixel as the byte it becomes, or where that depends on what is
    // under it, as the sample and its weight, blended as above.
    const LayerCache::Key key = layer_key(layer, *back, area, tint);
    LayerCache::Layer& cached = layer.cache->find(key);
    if (cached.sightings < 2 && ++cached.sightings == 2) {
      for (int32_t y = area.y0; y <= area.y1; ++y)
        smooth_row(y, area.x0, area.x1,
                   [&](int32_t x, const double lit[3], double alpha) {
                     const int32_t bytes[3] = {opaque_byte(lit[0], alpha),
                                               opaque_byte(lit[1], alpha),
                                               opaque_byte(lit[2], alpha)};
                     if (bytes[0] < 0 || bytes[1] < 0 || bytes[2] < 0) {
                       cached.blends.push_back({.x = x,
                                                .y = y,
                                                .lit = {lit[0], lit[1], lit[2]},
                                                .alpha = alpha});
                       return;
                     }
                     if (cached.runs.empty() || cached.runs.back().y != y ||
                         cached.runs.back().x + cached.runs.back().length != x)
                       cached.runs.push_back({.x = x,
                                              .y = y,
                                              .length = 0,
                                              .offset = cached.bytes.size()});
                     ++cached.runs.back().length;
                     for (const int32_t byte : bytes)
                       cached.bytes.push_back(uint8_t(byte));
                   });
      layer.cache->bytes += cached.bytes.size() +
                            cached.blends.size() * sizeof(LayerCache::Blend);
    }
    if (cached.sightings == 2) {
      layer.cache->copy_runs(cached, picture, drawn);
      for (const LayerCache::Blend& b : cached.blends)
        if (b.x >= drawn.x0 && b.x <= drawn.x1 && b.y >= drawn.y0 &&
            b.y <= drawn.y1)
          blend_lit(picture.at(b.x, b.y), b.lit, b.alpha);
      return;
    }
  }
  for (int32_t y = drawn.y0; y <= drawn.y1; ++y) {
    uint8_t* out = picture.at(area.x0, y);
    if (fixed_point) {
      const double start_x = back->x(area.x0 + 0.5, y + 0.5);
      const double start_y = back->y(area.x0 + 0.5, y + 0.5);
      if (std::abs(start_x) < kFixedLimit && std::abs(start_y) < kFixedLimit) {
        const int64_t row_x = int64_t(fast_floor(start_x * kFixedOne));
        const int64_t row_y = int64_t(fast_floor(start_y * kFixedOne));
        const int64_t step_x = int64_t(fast_floor(back->xx * kFixedOne));
        const int64_t step_y = int64_t(fast_floor(back->yx * kFixedOne));
        int64_t first = 0, last = int64_t(area.x1) - area.x0;
        keep_on_texels(row_x, step_x, image.width, first, last);
        keep_on_texels(row_y, step_y, image.height, first, last);
        first = std::max<int64_t>(first, drawn.x0 - area.x0);
        last = std::min<int64_t>(last, drawn.x1 - area.x0);
        if (first > last) continue;
        out += first * 3;
        int64_t tx = row_x + first * step_x, ty = row_y + first * step_y;
        if (step_y == 0) {
          // Not turned: the whole run reads one row of texels.
          const uint8_t* texels = image.at(0, int32_t(ty >> 32));
          for (int64_t k = first; k <= last; ++k, out += 3, tx += step_x) {
            const uint8_t* texel = texels + (tx >> 32) * 3;
            if (layer.keyed && is_key(texel)) continue;
            out[0] = table.lit[0][texel[0]];
            out[1] = table.lit[1][texel[1]];
            out[2] = table.lit[2][texel[2]];
          }
          continue;
        }
        for (int64_t k = first; k <= last;
             ++k, out += 3, tx += step_x, ty += step_y) {
          const uint8_t* texel = image.at(int32_t(tx >> 32), int32_t(ty >> 32));
          if (layer.keyed && is_key(texel)) continue;
          out[0] = table.lit[0][texel[0]];
          out[1] = table.lit[1][texel[1]];
          out[2] = table.lit[2][texel[2]];
        }
        continue;
      }
    }
    const int32_t window_row =
        upright_window ? texel_row(layer.to_window_bitmap, area.x0 + 0.5,
                                   y + 0.5, layer.window->height)
                       : -1;
    if (upright_window && window_row < 0) continue;
    if (layer.smooth) {
      smooth_row(y, drawn.x0, drawn.x1,
                 [&](int32_t x, const double lit[3], double alpha) {
                   blend_lit(picture.at(x, y), lit, alpha);
                 });
      continue;
    }
    out += size_t(drawn.x0 - area.x0) * 3;
    for (int32_t x = drawn.x0; x <= drawn.x1; ++x, out += 3) {
      const double cx = x + 0.5, cy = y + 0.5;
      if (upright_window) {
        const int32_t column = window_columns[size_t(x - area.x0)];
        if (column < 0 || is_key(layer.window->at(column, window_row)))
          continue;
      } else if (layer.window != nullptr) {
        const Sample open =
            sample_nearest(*layer.window, layer.to_window_bitmap.x(cx, cy),
                           layer.to_window_bitmap.y(cx, cy), true);
        if (open.alpha == 0) continue;
      }
      const double bx = back->x(cx, cy), by = back->y(cx, cy);
      const double fx = fast_floor(bx), fy = fast_floor(by);
      if (!(fx >= 0 && fy >= 0 && fx < image.width && fy < image.height))
        continue;
      const uint8_t* texel = image.at(int32_t(fx), int32_t(fy));
      if (layer.keyed && is_key(texel)) continue;
      // An opaque texel replaces the pixel: blend() at full weight.
      out[0] = table.lit[0][texel[0]];
      out[1] = table.lit[1][texel[1]];
      out[2] = table.lit[2][texel[2]];
    }
  }
}
void fill(Image& picture, const PixelRect& area, Rgb colour, Rgb tint) {
  if (area.empty()) return;
  const TintTable& table = tint_table(tint);
  const uint8_t lit[3] = {table.lit[0][colour.red], table.lit[1][colour.green],
                          table.lit[2][colour.blue]};
  uint8_t* const first = picture.at(area.x0, area.y0);
  uint8_t* out = first;
  for (int32_t x = area.x0; x <= area.x1; ++x, out += 3)
    out[0] = lit[0], out[1] = lit[1], out[2] = lit[2];
  // Every other row is a copy of the first.
  const size_t row_bytes = size_t(area.x1 - area.x0 + 1) * 3;
  for (int32_t y = area.y0 + 1; y <= area.y1; ++y)
    std::memcpy(picture.at(area.x0, y), first, row_bytes);
}

}  // namespace raster

const PixelRect& LayerCache::open_of(const Image& image) {
  auto found = open.find(&image);
  if (found == open.end())
    found = open.emplace(&image, raster::open_texels(image)).first;
  return found->second;
}
