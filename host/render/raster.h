// The pixels of a window: affine maps from a bitmap to the window, the
// pixels they reach, and one bitmap layer drawn through its inverse map,
// nearest or smooth, keyed or not, under a tint, with a cache of layers
// drawn the same way as before. All arithmetic is plain IEEE double in a
// fixed order (the trigonometry too), so both builds draw the same pixels.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <tuple>
#include <vector>

#include "host/render/image.h"
#include "host/render/render.h"

namespace raster {

// Sine and cosine of an angle in degrees from + and * alone: the libraries
// of the two builds round their own functions differently. Exact at
// multiples of 90 degrees.
void sin_cos_degrees(double degrees, double& sine, double& cosine);

// out = (xx * x + xy * y + x0, yx * x + yy * y + y0)
struct Affine {
  double xx = 1, xy = 0, x0 = 0;
  double yx = 0, yy = 1, y0 = 0;

  double x(double px, double py) const { return xx * px + xy * py + x0; }
  double y(double px, double py) const { return yx * px + yy * py + y0; }
};

inline Affine translation(double dx, double dy) { return {1, 0, dx, 0, 1, dy}; }

// `outer` after `inner`.
inline Affine compose(const Affine& outer, const Affine& inner) {
  return {outer.xx * inner.xx + outer.xy * inner.yx,
          outer.xx * inner.xy + outer.xy * inner.yy,
          outer.xx * inner.x0 + outer.xy * inner.y0 + outer.x0,
          outer.yx * inner.xx + outer.yy * inner.yx,
          outer.yx * inner.xy + outer.yy * inner.yy,
          outer.yx * inner.x0 + outer.yy * inner.y0 + outer.y0};
}

std::optional<Affine> inverse(const Affine& a);

// Pixels whose centres lie in [left, right) x [top, bottom).
PixelRect pixels_within(double left, double top, double right, double bottom,
                        const Image& picture);
PixelRect whole(const Image& picture);

// Rounds to the nearest byte: below 1 the floor and the truncation agree on
// 0, above it they agree, so no floor is needed.
inline uint8_t to_byte(double v) {
  const double r = v + 0.5;
  if (!(r >= 1)) return 0;
  return r >= 255 ? 255 : uint8_t(int32_t(r));
}

inline void blend(uint8_t* pixel, const double rgb[3], double alpha, Rgb tint) {
  const double tints[3] = {double(tint.red), double(tint.green),
                           double(tint.blue)};
  for (int c = 0; c < 3; ++c) {
    const double lit = rgb[c] * tints[c] / 255.0;
    pixel[c] = to_byte(pixel[c] + (lit - pixel[c]) * alpha);
  }
}

// A bitmap mapped onto the window.
struct Layer {
  const Image* image = nullptr;
  Affine to_window;  // bitmap pixels to window pixels
  bool keyed = false;
  bool smooth = false;
  // Only where this bitmap, fixed on the background, is not the key colour.
  const Image* window = nullptr;
  Affine to_window_bitmap;  // window pixels to the window bitmap's pixels
  LayerCache* cache = nullptr;
};

}  // namespace raster

// A gauge's bitmaps are drawn two to three times smaller than they are, so
// sampling them reads texels scattered over far more memory than the
// window: a layer drawn the same way as before is copied from what it made
// then, runs of opaque pixels row by row.
struct LayerCache {
  struct Key {
    const Image* image;
    std::array<uint64_t, 6> map;  // the bits of the inverse mapping
    int32_t area[4];
    bool keyed;
    bool smooth;
    uint8_t tint[3];
    const Image* window;
    std::array<uint64_t, 6> window_map;  // of to_window_bitmap
    auto tied() const {
      return std::tie(image, map, area[0], area[1], area[2], area[3], keyed,
                      smooth, tint[0], tint[1], tint[2], window, window_map);
    }
    bool operator<(const Key& other) const { return tied() < other.tied(); }
  };
  struct Run {
    int32_t x, y, length;
    size_t offset;  // into bytes
  };
  // A smooth layer's pixel that depends on what is under it.
  struct Blend {
    int32_t x, y;
    double lit[3];
    double alpha;
  };
  struct Layer {
    int sightings = 0;
    bool cacheable = true;
    std::vector<Run> runs;
    std::vector<uint8_t> bytes;
    std::vector<Blend> blends;
  };
  // Sliders and the like move every frame: a layer is kept once it is seen
  // a second time, and the whole cache goes when it grows past these.
  static constexpr size_t kMaxLayers = 2048;
  static constexpr size_t kMaxBytes = size_t(64) << 20;
  std::map<Key, Layer> layers;
  size_t bytes = 0;
  // Where each keyed bitmap is not the key colour: a turned needle's rows
  // are sampled only there.
  std::map<const Image*, PixelRect> open;

  // The layer of `key`, made when first wanted; everything goes first when
  // the cache has grown past its limits.
  Layer& find(const Key& key) {
    if ((layers.size() >= kMaxLayers || bytes >= kMaxBytes) &&
        !layers.count(key)) {
      layers.clear();
      bytes = 0;
    }
    return layers[key];
  }

  static void copy_runs(const Layer& layer, Image& picture,
                        const PixelRect& drawn) {
    for (const Run& run : layer.runs) {
      if (run.y < drawn.y0 || run.y > drawn.y1) continue;
      const int32_t first = std::max(run.x, drawn.x0);
      const int32_t last = std::min(run.x + run.length - 1, drawn.x1);
      if (first > last) continue;
      std::memcpy(picture.at(first, run.y),
                  layer.bytes.data() + run.offset + size_t(first - run.x) * 3,
                  size_t(last - first + 1) * 3);
    }
  }

  const PixelRect& open_of(const Image& image);
};

namespace raster {

// Only the pixels `within` are written, each exactly as drawing the
// whole of the layer's area would write it: rows of texels are stepped from
// where the area starts, whatever part of it is drawn.
void draw_layer(Image& picture, const Layer& layer, const PixelRect& clip,
                Rgb tint, const PixelRect& within = kEverywhere);

void fill(Image& picture, const PixelRect& area, Rgb colour, Rgb tint);

}  // namespace raster
