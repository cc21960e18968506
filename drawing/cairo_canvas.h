// A cairo image surface and its context, owned together, with the text
// settings every picture here is drawn with: grey antialiasing and no
// hinting, so that the same text gives the same pixels on every machine.
// Shared by the artwork generator and the host's sheets.
#pragma once

#include <cairo.h>

class CairoCanvas {
 public:
  CairoCanvas(cairo_format_t format, int width, int height)
      : surface_(cairo_image_surface_create(format, width, height)),
        cr_(cairo_create(surface_)) {
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(cr_, options);
    cairo_font_options_destroy(options);
  }
  ~CairoCanvas() {
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
  }
  CairoCanvas(const CairoCanvas&) = delete;
  CairoCanvas& operator=(const CairoCanvas&) = delete;

  cairo_t* cr() const { return cr_; }
  cairo_surface_t* surface() const { return surface_; }

 private:
  cairo_surface_t* surface_;
  cairo_t* cr_;
};
