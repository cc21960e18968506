// Calibration plots and contact sheets drawn with cairo and written as PNG.
// Every size is bounded before a surface is made, and every text is made
// valid UTF-8 first: cairo stops drawing for good after one bad string.
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <numbers>
#include <string>
#include <system_error>
#include <vector>

#include "drawing/cairo_canvas.h"
#include "host/sheet/sheet_data.h"

namespace {

// The tallest picture asked for: draw_plot fits its notes under it and draw_contact_sheet its
// rows. With 48 panels of 318 px, the panels and margins come to 15334 px, which leaves room for
// 64 note lines.
constexpr int kMaxSide = 16384;
// clean_text stops copying once its output reaches this many bytes. A last multi-byte character
// can run up to 3 bytes past the limit, and then the ellipsis is added.
constexpr size_t kMaxTextBytes = 600;
// A fontconfig family name. Every face selection in this file uses it, so all sheets share one
// family and differ only in weight and size.
constexpr char kFontFace[] = "sans-serif";

// RGB components in cairo's 0..1 range, passed straight to cairo_set_source_rgb.
struct Colour {
  double r, g, b;
};
constexpr Colour kInk = {0.10, 0.10, 0.12};
constexpr Colour kGrey = {0.45, 0.45, 0.48};
constexpr Colour kGrid = {0.88, 0.88, 0.90};
constexpr Colour kFrame = {0.70, 0.70, 0.72};
constexpr Colour kCurve = {0.10, 0.32, 0.75};
constexpr Colour kMark = {0.05, 0.45, 0.20};
constexpr Colour kStop = {0.55, 0.35, 0.05};
// kRed is drawn only for departures: the heading's count, the red bars and dots, and the key's
// last entry. Each of these is reached only when some departure or departs flag exists.
constexpr Colour kRed = {0.90, 0.0, 0.0};
constexpr Colour kWhite = {1, 1, 1};
// The contact sheet's backdrop. It is a shade apart from the white box drawn for a cell with no
// picture.
constexpr Colour kSheetBack = {0.93, 0.93, 0.94};

// Plot geometry, in pixels.
constexpr int kPlotWidth = 900;
// Panels start this far down. The title's baseline (26) and the key's line (44) both lie inside
// this band.
constexpr int kPlotTitleHeight = 58;
// The base height of one panel; panel_height adds kUserAxisHeight when the curve has a user unit.
constexpr int kPanelHeight = 300;
// One line of notes. draw_message uses the same height for its lines.
constexpr int kNoteLineHeight = 16;
constexpr int kPlotBottom = 12;
// The frame's margins inside a panel. The left one holds the y tick labels, which are cut to
// kAxisLeft - 28 = 58 px.
constexpr double kAxisLeft = 86;
constexpr double kAxisRight = 24;
constexpr double kAxisTop = 58;     // below the panel's heading and note
constexpr double kAxisBottom = 52;  // tick labels and the axis label
// Frame::px and Frame::py map an axis onto the frame less 2 * kInset. A value at the axis's lo or
// hi therefore sits 8 px inside the frame line.
constexpr double kInset = 8;        // data kept off the frame
// A second row of tick labels, in the unit a panel maker reads a raw
// variable in.
constexpr int kUserAxisHeight = 18;

// Contact sheet geometry.
constexpr int kCellsPerRow = 6;
// A cell's picture box is 200 px square, so a cell is 200 + 2 * 12 = 224 px wide and 12 + 200 + 6
// + 3 * 14 + 12 = 272 px tall.
constexpr int kCellBox = 200;
constexpr int kCellPad = 12;
// A picture narrower than this is enlarged by a whole factor rather than drawn tiny.
constexpr int kSmallImageWidth = 120;
constexpr int kLabelLines = 3;
constexpr int kLabelLineHeight = 14;
constexpr int kCellWidth = kCellBox + 2 * kCellPad;
constexpr int kCellHeight =
    kCellPad + kCellBox + 6 + kLabelLines * kLabelLineHeight + kCellPad;
constexpr int kSheetTitleHeight = 44;

// A sheet's canvas: opaque, in the sheets' face.
struct SheetCanvas : CairoCanvas {
  // RGB24 has no alpha, so the PNG comes out opaque. The normal face chosen here holds until the
  // first set_font call replaces it.
  SheetCanvas(int width, int height)
      : CairoCanvas(CAIRO_FORMAT_RGB24, width, height) {
    cairo_select_font_face(cr(), kFontFace, CAIRO_FONT_SLANT_NORMAL,
                           CAIRO_FONT_WEIGHT_NORMAL);
  }
};

void set_colour(cairo_t* cr, Colour c) {
  cairo_set_source_rgb(cr, c.r, c.g, c.b);
}

// The face is selected again on every call because boldness is part of the face, not of the size.
void set_font(cairo_t* cr, double size, bool bold = false) {
  cairo_select_font_face(
      cr, kFontFace, CAIRO_FONT_SLANT_NORMAL,
      bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);
}

// Valid UTF-8 without control characters, bounded in length; anything else
// becomes '?'.
std::string clean_text(const std::string& text) {
  // Each character is decoded by hand so that its code point can be checked before the bytes are
  // copied. Copying stops once the output has reached kMaxTextBytes.
  std::string out;
  size_t i = 0;
  while (i < text.size() && out.size() < kMaxTextBytes) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    size_t length = 0;
    uint32_t code = 0;
    // The lead byte gives the sequence length and its payload bits. A continuation byte (10xxxxxx)
    // or a byte of 0xF8 and up leaves length at 0, which marks it invalid.
    if (lead < 0x80) {
      length = 1;
      code = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2;
      code = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3;
      code = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4;
      code = lead & 0x07;
    }
    // The whole sequence must lie inside the text, so a multi-byte character cut off at the end is
    // replaced.
    bool valid = length > 0 && i + length <= text.size();
    for (size_t k = 1; valid && k < length; ++k) {
      const unsigned char next = static_cast<unsigned char>(text[i + k]);
      valid = (next & 0xC0) == 0x80;
      code = (code << 6) | (next & 0x3F);
    }
    // kLeast is the smallest code point each length may carry, so overlong forms are refused. For
    // example, C0 80 decodes to 0, which is below 0x80, and becomes '?'.
    constexpr uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    // The check also refuses surrogates, anything past U+10FFFF, C0 controls (tab and newline
    // included), DEL and C1 controls.
    if (valid)
      valid = code >= kLeast[length] && code <= 0x10FFFF &&
              !(code >= 0xD800 && code <= 0xDFFF) && code >= 0x20 &&
              code != 0x7F && !(code >= 0x80 && code < 0xA0);
    if (valid) {
      out.append(text, i, length);
      i += length;
    } else {
      out.push_back('?');
      i += 1;
    }
  }
  // Input is left over only when the length cap stopped the loop, and the ellipsis marks that cut.
  if (i < text.size()) out += "\u2026";
  return out;
}

// It returns the advance, not the ink width, so adding widths gives exactly where cairo_show_text
// leaves the pen for the next span.
double text_width(cairo_t* cr, const std::string& text) {
  cairo_text_extents_t extents;
  cairo_text_extents(cr, text.c_str(), &extents);
  return extents.x_advance;
}

// `text` cut at a character boundary, with an ellipsis, so it fits `width`
// at the current font.
std::string ellipsize(cairo_t* cr, const std::string& text, double width) {
  // Text that already fits comes back unchanged and without an ellipsis.
  if (text_width(cr, text) <= width) return text;
  // These are the byte offsets of every non-continuation byte, so any cut lands between whole
  // characters.
  std::vector<size_t> cuts;  // where each character starts
  for (size_t k = 0; k < text.size(); ++k)
    if ((static_cast<unsigned char>(text[k]) & 0xC0) != 0x80) cuts.push_back(k);
  // A binary search over character starts. cuts[0] is 0, so the worst result is the bare ellipsis,
  // even where that alone is wider than `width`. The whole text, at index high, is already known
  // not to fit.
  size_t low = 0, high = cuts.size();  // cuts[low] always fits
  while (high - low > 1) {
    const size_t middle = (low + high) / 2;
    if (text_width(cr, text.substr(0, cuts[middle]) + "\u2026") <= width)
      low = middle;
    else
      high = middle;
  }
  // cuts is empty only when the text has no lead byte at all; then only the ellipsis is returned.
  return text.substr(0, cuts.empty() ? 0 : cuts[low]) + "\u2026";
}

// Pieces of one line of text in their own colours.
struct Span {
  std::string text;
  Colour colour;
};

// Draws the spans from (x, baseline y), shrinking the font down to 3/4 of
// `size` to fit `width`, then cutting the last spans short.
void draw_spans(cairo_t* cr, double x, double y, std::vector<Span> spans,
                double size, double width, bool bold = false) {
  // The text is cleaned before any measuring, so the widths measured are those of the strings
  // actually shown.
  for (Span& span : spans) span.text = clean_text(span.text);
  auto total = [&] {
    double sum = 0;
    for (const Span& span : spans) sum += text_width(cr, span.text);
    return sum;
  };
  set_font(cr, size, bold);
  const double natural = total();
  // The font shrinks in proportion, but not below 3/4 of the size. At size 14, width 876 and
  // natural 1000, the size becomes max(10.5, 12.26) = 12.26. At a natural width of 2000 it stops
  // at 10.5, and the spans are then cut instead.
  if (natural > width)
    set_font(cr, std::max(size * 0.75, size * width / natural), bold);
  // Later spans keep their room: the first one gives way.
  std::vector<double> after(spans.size() + 1, 0);
  for (size_t k = spans.size(); k-- > 0;)
    after[k] = after[k + 1] + text_width(cr, spans[k].text);
  double left = width;
  for (size_t k = 0; k < spans.size(); ++k) {
    const Span& span = spans[k];
    if (left <= 0) break;
    // A span gets what is left after reserving room for the later spans. When that would be under
    // 30% of what remains, it takes everything, and later spans may be dropped by the break above.
    // For example, with a 900 px heading and a 150 px red span in 876 px, the heading is cut to
    // 726 px and the red span fits.
    double room = left - after[k + 1];
    if (room < left * 0.3) room = left;
    const std::string shown = ellipsize(cr, span.text, room);
    set_colour(cr, span.colour);
    cairo_move_to(cr, x, y);
    cairo_show_text(cr, shown.c_str());
    const double advance = text_width(cr, shown);
    x += advance;
    left -= advance;
  }
}

// One span in one colour, with the same shrinking and cutting.
void draw_text(cairo_t* cr, double x, double y, const std::string& text,
               double size, double width, Colour colour = kInk,
               bool bold = false) {
  draw_spans(cr, x, y, {{text, colour}}, size, width, bold);
}

// Text centred on x.
void draw_centred(cairo_t* cr, double x, double y, const std::string& text,
                  double size, Colour colour = kInk) {
  set_font(cr, size);
  const std::string shown = clean_text(text);
  set_colour(cr, colour);
  cairo_move_to(cr, x - text_width(cr, shown) / 2, y);
  cairo_show_text(cr, shown.c_str());
}

// An axis's range, the nice step of its ticks and how to read a value on
// it. Halves keep spans near the largest doubles finite.
struct Axis {
  // These defaults (0..1, step 0.2) stand when make_axis finds no finite value.
  double lo = 0;
  double hi = 1;
  double step = 0.2;

  // The result is 0 at lo and 1 at hi. Halving each term keeps the difference finite: with lo =
  // -1e308 and hi = 1e308, hi - lo overflows, but hi*0.5 - lo*0.5 is 1e308. hi must differ from
  // lo, which make_axis ensures by padding.
  double fraction(double v) const {
    return (v * 0.5 - lo * 0.5) / (hi * 0.5 - lo * 0.5);
  }
};

// The raw step is rounded to 1, 2, 5 or 10 times its power of ten. For example, 0.37 has magnitude
// 0.1 and normal 3.7, giving 0.5, while 26000 gives 20000.
double nice_step(double raw) {
  const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
  const double normal = raw / magnitude;
  double step = magnitude * (normal < 1.5   ? 1
                             : normal < 3.5 ? 2
                             : normal < 7.5 ? 5
                                            : 10);
  // When the product is not a positive finite number, for example for a zero or non-finite raw,
  // the raw value itself is returned.
  if (!std::isfinite(step) || step <= 0) step = raw;
  return step;
}

// The axis over the finite values given, padded when they are all equal and
// widened to whole steps.
Axis make_axis(const std::vector<double>& values) {
  // The bounds start at +inf and -inf, so the first finite value sets both. If lo is still above
  // hi afterwards, no value was finite and the default axis is returned.
  double lo = std::numeric_limits<double>::infinity();
  double hi = -lo;
  for (double v : values) {
    if (!std::isfinite(v)) continue;
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  Axis axis;
  if (lo > hi) return axis;
  // Values whose spread is within 1e-12 of their magnitude count as one value. They are padded by
  // 5% of the middle, and by at least 1. All 50s give 47.5..52.5; all zeros give -1..1.
  const double largest = std::max(std::fabs(lo), std::fabs(hi));
  if (hi * 0.5 - lo * 0.5 <= largest * 1e-12) {
    const double middle = lo * 0.5 + hi * 0.5;
    const double pad = std::max(std::fabs(middle) * 0.05, 1.0);
    lo = middle - pad;
    hi = middle + pad;
  }
  // Half the span divided by 3 is the span over 6, so there are about six intervals. For
  // 47.5..52.5 the raw step is 0.833, which rounds to 1, and the axis then widens to 47..53.
  axis.step = nice_step((hi * 0.5 - lo * 0.5) / 3);
  // Each bound is pushed out to a whole multiple of the step. If that overflows, the bound is kept
  // as it was.
  const double wide_lo = std::floor(lo / axis.step) * axis.step;
  const double wide_hi = std::ceil(hi / axis.step) * axis.step;
  axis.lo = std::isfinite(wide_lo) ? wide_lo : lo;
  axis.hi = std::isfinite(wide_hi) ? wide_hi : hi;
  return axis;
}

// The ticks of an axis, at most a few dozen whatever the doubles do.
std::vector<double> ticks(const Axis& axis) {
  std::vector<double> out;
  // Ticks start at the first whole multiple of the step at or above lo, and at most 40 are made.
  const double first = std::ceil(axis.lo / axis.step);
  for (int k = 0; k < 40; ++k) {
    double t = (first + k) * axis.step;
    // A tolerance of 1e-9 of a step keeps the last tick when rounding leaves it a hair above hi.
    if (t > axis.hi + axis.step * 1e-9 || !std::isfinite(t)) break;
    // A tick this close to zero is set to exactly 0, so its label reads "0.0" rather than a tiny
    // number or "-0.0".
    if (std::fabs(t) < axis.step * 1e-9) t = 0;
    // Where the step is tiny against the values, successive products can fail to increase; such
    // ticks are skipped so labels never repeat.
    if (!out.empty() && t <= out.back()) continue;
    out.push_back(t);
  }
  return out;
}

std::string tick_label(double v, const Axis& axis) {
  // The nudge keeps a step that is an exact power of ten from landing just below its whole power.
  const int step_power =
      static_cast<int>(std::floor(std::log10(axis.step) + 1e-9));
  const double largest = std::max(std::fabs(axis.lo), std::fabs(axis.hi));
  char text[64];
  // Decimals follow the step's power: step 0.2 has power -1 and gives "%.1f", while step 5 gives
  // "%.0f". For large or very fine axes, %g uses the digits between the top power and the step's
  // power. With hi 3e6 and step 5e5 that is 6 - 5 + 1 = 2 digits, so 2.5e6 reads "2.5e+06".
  if (largest < 1e6 && step_power >= -6) {
    std::snprintf(text, sizeof text, "%.*f", std::max(0, -step_power), v);
  } else {
    const int top_power =
        largest > 0 ? static_cast<int>(std::floor(std::log10(largest))) : 0;
    const int digits = std::clamp(top_power - step_power + 1, 1, 15);
    std::snprintf(text, sizeof text, "%.*g", digits, v);
  }
  return text;
}

// The parentheses appear only when there is a unit.
std::string with_unit(const std::string& name, const std::string& unit) {
  return unit.empty() ? name : name + " (" + unit + ")";
}

// Where a panel draws its data.
struct Frame {
  double left, top, right, bottom;
  Axis x, y;

  // Pixels grow to the right with the value. With x on 0..10 and the frame from 86 to 876, px(5) =
  // 86 + 8 + 0.5 * 774 = 481.
  double px(double v) const {
    return left + kInset + x.fraction(v) * (right - left - 2 * kInset);
  }
  // The axis is inverted because cairo's y grows downward, so hi is drawn at the top.
  double py(double v) const {
    return bottom - kInset - y.fraction(v) * (bottom - top - 2 * kInset);
  }
};

// This must match the extra row that draw_user_axis and draw_axes place below the frame.
int panel_height(const Curve& curve) {
  return kPanelHeight + (curve.user_unit.empty() ? 0 : kUserAxisHeight);
}

// The variable's axis again beneath its own tick labels, at whole steps of
// the user unit.
void draw_user_axis(cairo_t* cr, const Frame& f, const Curve& curve) {
  // A value in the user unit is the variable times user_per_unit. The row is skipped without a
  // unit or when the factor is not a positive finite number.
  const double per = curve.user_per_unit;
  if (curve.user_unit.empty() || !(per > 0) || !std::isfinite(per)) return;
  // The user axis gets its own nice step, so its ticks fall on whole user values and are mapped
  // back by dividing by the factor. For example, x on 0..2 with a factor of 50 gives 0..100 with
  // step 20 and ticks at px(0), px(0.4), and so on up to px(2).
  Axis user{.lo = f.x.lo * per, .hi = f.x.hi * per};
  // fraction divides by the span, so an empty or reversed range draws nothing.
  if (!std::isfinite(user.lo) || !std::isfinite(user.hi) || user.hi <= user.lo)
    return;
  user.step = nice_step((user.hi * 0.5 - user.lo * 0.5) / 3);
  set_colour(cr, kMark);
  cairo_set_line_width(cr, 1);
  for (double t : ticks(user)) {
    const double x = std::round(f.px(t / per)) + 0.5;
    cairo_move_to(cr, x, f.bottom + 23);
    cairo_line_to(cr, x, f.bottom + 27);
    cairo_stroke(cr);
    draw_centred(cr, x, f.bottom + 38, tick_label(t, user), 11, kMark);
  }
}

void draw_axes(cairo_t* cr, const Frame& f, const Curve& curve) {
  cairo_set_line_width(cr, 1);
  for (double t : ticks(f.x)) {
    // Rounding and then adding 0.5 puts each 1 px line on a pixel's centre, so it is drawn sharp
    // rather than smeared over two pixels.
    const double x = std::round(f.px(t)) + 0.5;
    set_colour(cr, kGrid);
    cairo_move_to(cr, x, f.top);
    cairo_line_to(cr, x, f.bottom);
    cairo_stroke(cr);
    set_colour(cr, kInk);
    cairo_move_to(cr, x, f.bottom);
    cairo_line_to(cr, x, f.bottom + 5);
    cairo_stroke(cr);
    draw_centred(cr, x, f.bottom + 18, tick_label(t, f.x), 11);
  }
  for (double t : ticks(f.y)) {
    const double y = std::round(f.py(t)) + 0.5;
    set_colour(cr, kGrid);
    cairo_move_to(cr, f.left, y);
    cairo_line_to(cr, f.right, y);
    cairo_stroke(cr);
    set_colour(cr, kInk);
    cairo_move_to(cr, f.left - 5, y);
    cairo_line_to(cr, f.left, y);
    cairo_stroke(cr);
    set_font(cr, 11);
    // The labels are right-aligned 8 px left of the frame and cut to fit the left margin.
    const std::string label = ellipsize(cr, tick_label(t, f.y), kAxisLeft - 28);
    cairo_move_to(cr, f.left - 8 - text_width(cr, label), y + 4);
    cairo_show_text(cr, label.c_str());
  }
  set_colour(cr, kInk);
  cairo_rectangle(cr, f.left + 0.5, f.top + 0.5, f.right - f.left - 1,
                  f.bottom - f.top - 1);
  cairo_stroke(cr);

  const std::string variable =
      curve.variable.empty() ? std::string("value") : curve.variable;
  const std::string result =
      curve.result_name.empty() ? std::string("result") : curve.result_name;
  draw_user_axis(cr, f, curve);
  const std::string beneath =
      curve.user_unit.empty() ? "" : ", beneath in " + curve.user_unit;
  // The axis label moves down by the user row's height when that row exists, matching what
  // panel_height added.
  draw_centred(cr, (f.left + f.right) / 2,
               f.bottom + 40 + (beneath.empty() ? 0 : kUserAxisHeight),
               with_unit(variable, curve.unit) + beneath, 12);
  // The rotation is saved and restored so that drawing after the result label is not turned.
  cairo_save(cr);
  cairo_translate(cr, 16, (f.top + f.bottom) / 2);
  cairo_rotate(cr, -std::numbers::pi / 2);
  draw_centred(cr, 0, 0, with_unit(result, curve.result_unit), 12);
  cairo_restore(cr);
}

void draw_panel(cairo_t* cr, const Curve& curve, double top) {
  // The count comes from the explicit departures, or, when there are none, from the points flagged
  // as departing.
  size_t departing = curve.departures.size();
  if (departing == 0)
    departing = static_cast<size_t>(
        std::count_if(curve.points.begin(), curve.points.end(),
                      [](const CurvePoint& p) { return p.departs; }));
  size_t finite = 0;
  for (const CurvePoint& p : curve.points)
    if (std::isfinite(p.value) && std::isfinite(p.result)) ++finite;

  std::string heading = "element " + std::to_string(curve.element) + " " +
                        curve.element_kind + ": " +
                        with_unit(curve.variable, curve.unit) + " \u2192 " +
                        with_unit(curve.result_name, curve.result_unit);
  if (!curve.slot.empty() && curve.slot != "value")
    heading += " [" + curve.slot + "]";
  if (curve.from_records) heading += ", from its records";
  std::vector<Span> spans = {{heading, kInk}};
  // The red count is a separate, later span, so draw_spans keeps its room and cuts the heading
  // first.
  if (departing > 0)
    spans.push_back({"   " + std::to_string(departing) +
                         (departing == 1 ? " departure" : " departures") +
                         " beyond " + plot_number(kDepartureTolerance) +
                         (curve.result_unit.empty() ? std::string()
                                                    : " " + curve.result_unit),
                     kRed});
  draw_spans(cr, 12, top + 20, spans, 14, kPlotWidth - 24, true);

  std::string note = curve.note;
  // Non-finite points are counted in the note, because the plot leaves them out silently.
  if (finite < curve.points.size()) {
    if (!note.empty()) note += "; ";
    note += std::to_string(curve.points.size() - finite) +
            " points not finite, left out";
  }
  if (!note.empty())
    draw_text(cr, 12, top + 38, note, 11, kPlotWidth - 24, kGrey);

  // Both ranges are built from finite points, calibration marks, stops (x only) and departures.
  // Expected values are included so each red bar fits. make_axis drops any non-finite entries.
  std::vector<double> xs, ys;
  for (const CurvePoint& p : curve.points) {
    if (!std::isfinite(p.value) || !std::isfinite(p.result)) continue;
    xs.push_back(p.value);
    ys.push_back(p.result);
  }
  for (const CalibrationMark& m : curve.marks) {
    xs.push_back(m.value);
    ys.push_back(m.result);
  }
  for (double s : curve.stops) xs.push_back(s);
  for (const Departure& d : curve.departures) {
    xs.push_back(d.value);
    ys.push_back(d.result);
    ys.push_back(d.expected);
  }
  // The frame ends kAxisBottom above the base panel height; a user row, when present, lies in the
  // extra height panel_height adds.
  Frame f = {.left = kAxisLeft,
             .top = top + kAxisTop,
             .right = kPlotWidth - kAxisRight,
             .bottom = top + kPanelHeight - kAxisBottom,
             .x = make_axis(xs),
             .y = make_axis(ys)};
  draw_axes(cr, f, curve);

  // Everything up to the restore is clipped to the frame, so out-of-range marks and long stop
  // labels do not spill into the axes.
  cairo_save(cr);
  cairo_rectangle(cr, f.left, f.top, f.right - f.left, f.bottom - f.top);
  cairo_clip(cr);

  // Stops: dashed, labelled at the frame's top, staggered so neighbours
  // stay legible.
  const double dashes[] = {5, 4};
  size_t stop_count = 0;
  for (double s : curve.stops) {
    // At most 64 stops are drawn. Labels alternate between 13 and 25 px below the top, counting
    // only the stops actually drawn.
    if (!std::isfinite(s) || stop_count >= 64) continue;
    const double x = std::round(f.px(s)) + 0.5;
    set_colour(cr, kStop);
    cairo_set_line_width(cr, 1.2);
    // The dash is cleared after each stop so the curve and marks that follow are solid.
    cairo_set_dash(cr, dashes, 2, 0);
    cairo_move_to(cr, x, f.top);
    cairo_line_to(cr, x, f.bottom);
    cairo_stroke(cr);
    cairo_set_dash(cr, nullptr, 0, 0);
    set_font(cr, 10);
    const std::string label = "stop " + plot_number(s) + in_user_unit(curve, s);
    const double w = text_width(cr, label);
    // A label that would cross the frame's right edge is put on the line's left.
    const double lx = x + 3 + w > f.right ? x - 3 - w : x + 3;
    cairo_move_to(cr, lx, f.top + 13 + 12 * double(stop_count % 2));
    cairo_show_text(cr, label.c_str());
    ++stop_count;
  }

  // The curve, broken where a point is not finite.
  set_colour(cr, kCurve);
  cairo_set_line_width(cr, 1.6);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  // A non-finite point ends the run, and the next finite one starts with move_to, so the gap is
  // not bridged. The whole path is stroked once.
  bool drawing = false;
  for (const CurvePoint& p : curve.points) {
    if (!std::isfinite(p.value) || !std::isfinite(p.result)) {
      drawing = false;
      continue;
    }
    if (drawing)
      cairo_line_to(cr, f.px(p.value), f.py(p.result));
    else
      cairo_move_to(cr, f.px(p.value), f.py(p.result));
    drawing = true;
  }
  cairo_stroke(cr);
  // Sparse curves show their points, so one point, or several on one
  // spot, stay visible.
  if (finite <= 24)
    for (const CurvePoint& p : curve.points)
      if (std::isfinite(p.value) && std::isfinite(p.result)) {
        // The dots are in the curve's colour. After the stroke no current point remains, so each
        // arc starts a fresh path that the fill consumes.
        cairo_arc(cr, f.px(p.value), f.py(p.result), 2.5, 0,
                  2 * std::numbers::pi);
        cairo_fill(cr);
      }

  set_colour(cr, kMark);
  cairo_set_line_width(cr, 1.4);
  for (const CalibrationMark& m : curve.marks) {
    if (!std::isfinite(m.value) || !std::isfinite(m.result)) continue;
    // Each ring starts its own sub-path, so no line joins it to an earlier point.
    cairo_new_sub_path(cr);
    cairo_arc(cr, f.px(m.value), f.py(m.result), 4.5, 0, 2 * std::numbers::pi);
    cairo_stroke(cr);
  }

  set_colour(cr, kRed);
  cairo_set_line_width(cr, 1.2);
  // A red bar runs from the result read to the expected one, with a dot on the result.
  for (const Departure& d : curve.departures) {
    if (!std::isfinite(d.value) || !std::isfinite(d.result) ||
        !std::isfinite(d.expected))
      continue;
    cairo_move_to(cr, f.px(d.value), f.py(d.result));
    cairo_line_to(cr, f.px(d.value), f.py(d.expected));
    cairo_stroke(cr);
    cairo_arc(cr, f.px(d.value), f.py(d.result), 3.5, 0, 2 * std::numbers::pi);
    cairo_fill(cr);
  }
  // Points flagged departs are marked in red even when no Departure lists them.
  for (const CurvePoint& p : curve.points) {
    if (!p.departs || !std::isfinite(p.value) || !std::isfinite(p.result))
      continue;
    cairo_arc(cr, f.px(p.value), f.py(p.result), 3.5, 0, 2 * std::numbers::pi);
    cairo_fill(cr);
  }
  cairo_restore(cr);

  // This runs after the clip is restored. With no finite point, the axes show the default range or
  // the range of marks and stops.
  if (finite == 0)
    draw_centred(cr, (f.left + f.right) / 2, (f.top + f.bottom) / 2,
                 curve.points.empty() ? "no points" : "no finite points", 14,
                 kGrey);
}

// A key to the marks, drawn once under the title; red only when something
// departs, so a clean plot holds no red at all.
void draw_key(cairo_t* cr, double y, bool departures) {
  // Each item draws its sample at x, then label writes the text and moves x 22 px past it.
  double x = 14;
  set_font(cr, 11);
  auto label = [&](const char* text) {
    set_colour(cr, kInk);
    cairo_move_to(cr, x, y + 4);
    cairo_show_text(cr, text);
    x += text_width(cr, text) + 22;
  };
  set_colour(cr, kCurve);
  cairo_set_line_width(cr, 1.6);
  cairo_move_to(cr, x, y);
  cairo_line_to(cr, x + 22, y);
  cairo_stroke(cr);
  x += 28;
  label("result read back");
  set_colour(cr, kMark);
  cairo_set_line_width(cr, 1.4);
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + 5, y, 4.5, 0, 2 * std::numbers::pi);
  cairo_stroke(cr);
  x += 14;
  label("calibration point");
  const double dashes[] = {5, 4};
  set_colour(cr, kStop);
  cairo_set_line_width(cr, 1.2);
  cairo_set_dash(cr, dashes, 2, 0);
  cairo_move_to(cr, x + 4, y - 7);
  cairo_line_to(cr, x + 4, y + 7);
  cairo_stroke(cr);
  cairo_set_dash(cr, nullptr, 0, 0);
  x += 12;
  label("stop");
  // Without departures the key ends at "stop", so a clean plot shows no red.
  if (!departures) return;
  set_colour(cr, kRed);
  cairo_arc(cr, x + 4, y, 3.5, 0, 2 * std::numbers::pi);
  cairo_fill(cr);
  x += 12;
  label("departure from the calibration line");
}

// Checks the drawing and writes it; a failed write leaves no file behind.
bool finish(const CairoCanvas& canvas, const std::string& png_path,
            std::string& error) {
  // The context's status stays in error after any failed call, so checking it once here catches
  // every failure made while drawing, a bad string included.
  cairo_surface_flush(canvas.surface());
  cairo_status_t status = cairo_status(canvas.cr());
  if (status != CAIRO_STATUS_SUCCESS) {
    error = "cannot draw " + png_path + ": " + cairo_status_to_string(status);
    return false;
  }
  // After a failed write, a partial file is removed. The is_regular_file test keeps a directory at
  // that path from being touched, and errors from the removal are ignored.
  status = cairo_surface_write_to_png(canvas.surface(), png_path.c_str());
  if (status != CAIRO_STATUS_SUCCESS) {
    std::error_code ignored;
    if (std::filesystem::is_regular_file(png_path, ignored))
      std::filesystem::remove(png_path, ignored);
    error = "cannot write " + png_path + ": " + cairo_status_to_string(status);
    return false;
  }
  return true;
}

bool surface_made(const CairoCanvas& canvas, const std::string& png_path,
                  std::string& error) {
  // It is checked right after the canvas is made, since drawing on a failed surface (too large, or
  // no memory) does nothing, and the write would fail only later.
  const cairo_status_t status = cairo_surface_status(canvas.surface());
  if (status == CAIRO_STATUS_SUCCESS) return true;
  error = "cannot draw " + png_path + ": " + cairo_status_to_string(status);
  return false;
}

void fill_background(cairo_t* cr, Colour c) {
  set_colour(cr, c);
  cairo_paint(cr);
}

// `image` resampled to w x h as a cairo surface: box averages going down,
// whole pixels repeated going up, so big images never need a surface of
// their own size.
cairo_surface_t* scaled_surface(const Image& image, int w, int h) {
  // On failure the error surface itself is returned. Callers check its status and destroy it
  // either way.
  cairo_surface_t* surface =
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) return surface;
  // A flush before writing the memory directly and mark_dirty afterwards keep cairo's view of the
  // pixels in step.
  cairo_surface_flush(surface);
  unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int ty = 0; ty < h; ++ty) {
    // Target row ty averages source rows y0 to y1 - 1. With a 400-row image drawn 200 tall, row 3
    // averages rows 6 and 7. When enlarging, max keeps one row: 50 rows drawn 150 tall map target
    // row 4 to source row 1 alone.
    const int64_t y0 = int64_t(ty) * image.height / h;
    const int64_t y1 = std::max(y0 + 1, (int64_t(ty) + 1) * image.height / h);
    auto* row = reinterpret_cast<uint32_t*>(data + size_t(ty) * stride);
    for (int tx = 0; tx < w; ++tx) {
      const int64_t x0 = int64_t(tx) * image.width / w;
      const int64_t x1 = std::max(x0 + 1, (int64_t(tx) + 1) * image.width / w);
      uint64_t r = 0, g = 0, b = 0;
      for (int64_t y = y0; y < y1; ++y)
        for (int64_t x = x0; x < x1; ++x) {
          const uint8_t* p = image.at(int32_t(x), int32_t(y));
          r += p[0];
          g += p[1];
          b += p[2];
        }
      const uint64_t n = uint64_t((y1 - y0) * (x1 - x0));
      // RGB24 stores a pixel as a native 32-bit word with red in bits 16 to 23. The top byte is
      // unused but set.
      row[tx] =
          uint32_t(0xFF000000u | ((r / n) << 16) | ((g / n) << 8) | (b / n));
    }
  }
  cairo_surface_mark_dirty(surface);
  return surface;
}

// Splits a label into at most kLabelLines lines of `width`, on spaces where
// it can, the last one cut short with an ellipsis.
std::vector<std::string> wrap_label(cairo_t* cr, const std::string& text,
                                    double width) {
  // Splitting on spaces drops empty words, so runs of spaces collapse.
  std::vector<std::string> words;
  std::string word;
  for (char c : text) {
    if (c == ' ') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word.push_back(c);
    }
  }
  if (!word.empty()) words.push_back(word);

  std::vector<std::string> lines;
  std::string line;
  size_t next = 0;
  // Words are added greedily while the line still fits, up to kLabelLines lines.
  while (next < words.size() && lines.size() < kLabelLines) {
    const std::string tried =
        line.empty() ? words[next] : line + " " + words[next];
    if (text_width(cr, tried) <= width) {
      line = tried;
      ++next;
      continue;
    }
    // A word too wide for an empty line is cut at a character boundary. The rest stays in
    // words[next] and starts the next line.
    if (line.empty()) {
      // One word wider than the cell: as many characters as fit.
      std::string& long_word = words[next];
      size_t cut = 0;
      while (cut < long_word.size()) {
        size_t end = cut + 1;
        while (end < long_word.size() &&
               (static_cast<unsigned char>(long_word[end]) & 0xC0) == 0x80)
          ++end;
        // The first character is always taken, even when it alone is too wide, so the loop always
        // moves on.
        if (cut > 0 && text_width(cr, long_word.substr(0, end)) > width) break;
        cut = end;
      }
      line = long_word.substr(0, cut);
      long_word.erase(0, cut);
      if (long_word.empty()) ++next;
    }
    lines.push_back(line);
    line.clear();
  }
  if (!line.empty() && lines.size() < kLabelLines) lines.push_back(line);
  // Words left over are joined to the last line and the whole is ellipsized, so it shows as much
  // as fits.
  if (next < words.size() && !lines.empty()) {
    std::string rest = lines.back();
    for (size_t k = next; k < words.size(); ++k) rest += " " + words[k];
    lines.back() = ellipsize(cr, rest, width);
  }
  return lines;
}

void draw_cell(cairo_t* cr, const SheetCell& cell, double left, double top) {
  const double box_x = left + kCellPad;
  const double box_y = top + kCellPad;
  const Image& image = cell.image;
  // The pixel buffer must hold width * height * 3 bytes before scaled_surface reads it.
  const bool has_pixels =
      image.width > 0 && image.height > 0 &&
      image.rgb.size() >= size_t(image.width) * size_t(image.height) * 3;
  cairo_set_line_width(cr, 1);
  if (!has_pixels) {
    set_colour(cr, kWhite);
    cairo_rectangle(cr, box_x, box_y, kCellBox, kCellBox);
    cairo_fill(cr);
    set_colour(cr, kFrame);
    cairo_rectangle(cr, box_x + 0.5, box_y + 0.5, kCellBox - 1, kCellBox - 1);
    cairo_stroke(cr);
    draw_centred(cr, box_x + kCellBox / 2.0, box_y + kCellBox / 2.0 + 4,
                 "no picture", 12, kGrey);
  } else {
    // fit is the scale that fills the box on the longer side, and large pictures only shrink. A
    // picture under 120 px wide grows by a whole factor: 16x16 gives min(floor(12.5), ceil(7.5)) =
    // 8 and is drawn 128x128, while 150x50 stays at 150x50.
    const double fit = std::min(double(kCellBox) / image.width,
                                double(kCellBox) / image.height);
    double scale = std::min(fit, 1.0);
    if (fit > 1 && image.width < kSmallImageWidth)
      scale = std::min(std::floor(fit),
                       std::ceil(double(kSmallImageWidth) / image.width));
    // Clamping keeps even a thin sliver at least one pixel tall or wide and inside the box.
    const int w =
        std::clamp(int(std::lround(image.width * scale)), 1, kCellBox);
    const int h =
        std::clamp(int(std::lround(image.height * scale)), 1, kCellBox);
    const double x = box_x + std::floor((kCellBox - w) / 2.0);
    const double y = box_y + std::floor((kCellBox - h) / 2.0);
    cairo_surface_t* picture = scaled_surface(image, w, h);
    if (cairo_surface_status(picture) == CAIRO_STATUS_SUCCESS) {
      cairo_set_source_surface(cr, picture, x, y);
      cairo_paint(cr);
    }
    // The picture is destroyed whether or not it was made.
    cairo_surface_destroy(picture);
    set_colour(cr, kFrame);
    // The frame is drawn half a pixel outside the picture so it does not cover the edge pixels.
    cairo_rectangle(cr, x - 0.5, y - 0.5, w + 1, h + 1);
    cairo_stroke(cr);
  }

  set_font(cr, 12);
  const double label_width = kCellWidth - 8;
  std::vector<std::string> lines =
      wrap_label(cr, clean_text(cell.label), label_width);
  // A label that needs more than one line at 12 is laid out again at 11, which can fit more per
  // line.
  if (lines.size() > 1) {
    set_font(cr, 11);
    lines = wrap_label(cr, clean_text(cell.label), label_width);
  }
  set_colour(cr, kInk);
  // The first baseline sits 11 px into the 6 px gap below the box.
  double baseline = box_y + kCellBox + 6 + 11;
  for (const std::string& line : lines) {
    cairo_move_to(cr, left + (kCellWidth - text_width(cr, line)) / 2, baseline);
    cairo_show_text(cr, line.c_str());
    baseline += kLabelLineHeight;
  }
}

// A small picture holding only a title and some lines.
bool draw_message(const std::string& title,
                  const std::vector<std::string>& lines,
                  const std::string& png_path, std::string& error) {
  // At most 200 lines are shown, so 3 lines give a picture 48 + 48 + 12 = 108 px tall, and a cut
  // adds one grey line.
  const size_t shown = std::min<size_t>(lines.size(), 200);
  const int height =
      48 + int(shown) * kNoteLineHeight + (shown < lines.size() ? 16 : 0) + 12;
  SheetCanvas canvas(640, height);
  if (!surface_made(canvas, png_path, error)) return false;
  cairo_t* cr = canvas.cr();
  fill_background(cr, kWhite);
  draw_text(cr, 14, 30, title, 18, 612, kInk, true);
  double y = 56;
  for (size_t k = 0; k < shown; ++k, y += kNoteLineHeight)
    draw_text(cr, 14, y, lines[k], 12, 612);
  if (shown < lines.size())
    draw_text(cr, 14, y,
              std::to_string(lines.size() - shown) + " more lines not shown",
              12, 612, kGrey);
  return finish(canvas, png_path, error);
}

}  // namespace

bool draw_plot(const GaugePlot& plot, const std::string& png_path,
               std::string& error) {
  const std::string title =
      (plot.gauge.empty() ? std::string("gauge") : plot.gauge) +
      ": calibration";
  // With no curves, the picture holds only the title, "nothing to plot" and the plot's notes.
  if (plot.curves.empty()) {
    std::vector<std::string> lines = {"nothing to plot"};
    lines.insert(lines.end(), plot.notes.begin(), plot.notes.end());
    return draw_message(title, lines, png_path, error);
  }

  // Beyond 48 panels, the count of curves left out becomes the first note.
  constexpr size_t kMaxPanels = 48;
  const size_t panels = std::min(plot.curves.size(), kMaxPanels);
  std::vector<std::string> notes;
  if (panels < plot.curves.size())
    notes.push_back(std::to_string(plot.curves.size() - panels) +
                    " more curves not drawn: the picture holds " +
                    std::to_string(kMaxPanels));
  notes.insert(notes.end(), plot.notes.begin(), plot.notes.end());
  int used = kPlotTitleHeight + kPlotBottom;
  for (size_t k = 0; k < panels; ++k) used += panel_height(plot.curves[k]);
  // This is how many notes fit under kMaxSide, less one line for the "more notes" line. Three
  // plain panels give used = 970 and room = 963 - 1 = 962.
  const size_t room = size_t((kMaxSide - used) / kNoteLineHeight) - 1;
  const size_t shown_notes = std::min(notes.size(), room);
  const bool notes_cut = shown_notes < notes.size();
  const int height =
      used + int(shown_notes + (notes_cut ? 1 : 0)) * kNoteLineHeight;

  SheetCanvas canvas(kPlotWidth, height);
  if (!surface_made(canvas, png_path, error)) return false;
  cairo_t* cr = canvas.cr();
  fill_background(cr, kWhite);
  draw_text(cr, 12, 26, title, 18, kPlotWidth - 24, kInk, true);
  // Only the panels drawn are searched, so the key matches what is shown.
  const bool departures = std::any_of(
      plot.curves.begin(), plot.curves.begin() + std::ptrdiff_t(panels),
      [](const Curve& c) {
        return !c.departures.empty() ||
               std::any_of(c.points.begin(), c.points.end(),
                           [](const CurvePoint& p) { return p.departs; });
      });
  draw_key(cr, 44, departures);
  double top = kPlotTitleHeight;
  // Each panel is preceded by a separator, and top advances by that panel's own height.
  for (size_t k = 0; k < panels; top += panel_height(plot.curves[k]), ++k) {
    set_colour(cr, kFrame);
    cairo_set_line_width(cr, 1);
    cairo_move_to(cr, 0, top + 0.5);
    cairo_line_to(cr, kPlotWidth, top + 0.5);
    cairo_stroke(cr);
    draw_panel(cr, plot.curves[k], top);
  }
  // The first note's baseline is 8 px above `used`, inside the bottom margin. Each further line
  // falls within the 16 px per note added to the height.
  double y = used - kPlotBottom + 4;
  for (size_t k = 0; k < shown_notes; ++k, y += kNoteLineHeight)
    draw_text(cr, 12, y, notes[k], 12, kPlotWidth - 24);
  if (notes_cut)
    draw_text(
        cr, 12, y,
        std::to_string(notes.size() - shown_notes) + " more notes not shown",
        12, kPlotWidth - 24, kGrey);
  return finish(canvas, png_path, error);
}

bool draw_contact_sheet(const ContactSheet& sheet, const std::string& png_path,
                        std::string& error) {
  const std::string title =
      (sheet.gauge.empty() ? std::string("gauge") : sheet.gauge) +
      ": contact sheet";
  if (sheet.cells.empty())
    return draw_message(title, {"no states to show"}, png_path, error);

  // (16384 - 44 - 40) / 272 = 59 rows, so at most 354 cells.
  constexpr size_t kMaxRows = (kMaxSide - kSheetTitleHeight - 40) / kCellHeight;
  constexpr size_t kMaxCells = kMaxRows * kCellsPerRow;
  const size_t cells = std::min(sheet.cells.size(), kMaxCells);
  const bool cut = cells < sheet.cells.size();
  const size_t columns = std::min<size_t>(cells, kCellsPerRow);
  const size_t rows = (cells + kCellsPerRow - 1) / kCellsPerRow;
  // Width is at least 480 px, so a sheet of one cell (240 px) still gives the title room.
  const int width = std::max(int(columns) * kCellWidth + 16, 480);
  const int height =
      kSheetTitleHeight + int(rows) * kCellHeight + (cut ? 24 : 0) + 8;

  SheetCanvas canvas(width, height);
  if (!surface_made(canvas, png_path, error)) return false;
  cairo_t* cr = canvas.cr();
  fill_background(cr, kSheetBack);
  draw_text(cr, 12, 28, title, 18, width - 24, kInk, true);
  for (size_t k = 0; k < cells; ++k) {
    // Cells fill rows from the left with an 8 px margin, six to a row.
    const double left = 8 + double(k % kCellsPerRow) * kCellWidth;
    const double top =
        kSheetTitleHeight + double(k / kCellsPerRow) * kCellHeight;
    draw_cell(cr, sheet.cells[k], left, top);
  }
  if (cut)
    draw_text(
        cr, 12, height - 14,
        std::to_string(sheet.cells.size() - cells) + " more states not drawn",
        12, width - 24, kGrey);
  return finish(canvas, png_path, error);
}

// Always reports the sheets as drawable, and clears `why`.
bool sheets_drawable(std::string& why) {
  why.clear();
  return true;
}

// Cairo and fontconfig keep their caches until they are told to let go;
// told at the end, a leak checker sees nothing left behind.
void release_drawing_caches() {
  // This is to be called only when no cairo surface or context and no fontconfig object is still
  // in use.
  cairo_debug_reset_static_data();
  FcFini();
}
