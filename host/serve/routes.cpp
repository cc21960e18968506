/*
 * Answers the live panel's HTTP requests and builds what the server pushes to open pages.
 * handle_request first checks that the request came from this server, then tries the kRoutes table
 * in order. route_rest decides whether a route takes the path and what lies between its prefix and
 * suffix, and the route's method then decides between its answer and a 405. Answers read the
 * LivePanel: JSON state and transcripts, window pictures as PNG or as binary tiles, recordings as
 * WAVE files, gauge bitmaps and sheet files. take_panel_events turns the panel's notices into
 * server-sent events, and push_window_tiles sends each window stream the tiles drawn since its
 * mark.
 */
#include "host/serve/routes.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "host/aircraft/aircraft.h"
#include "host/core/gauge_list.h"
#include "host/render/bitmaps.h"
#include "host/render/stb_files.h"
#include "host/serve/page_files.h"

namespace {

using Json = nlohmann::ordered_json;

// Panel files and module texts need not be UTF-8: what is not shows as
// U+FFFD rather than failing the answer.
std::string dump(const Json& json) {
  return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Plain text with a trailing newline; content_type keeps HttpResponse's default.
HttpResponse text_response(int status, std::string text) {
  HttpResponse response;
  response.status = status;
  response.body = std::move(text) + "\n";
  return response;
}

HttpResponse json_response(int status, const Json& json) {
  HttpResponse response;
  response.status = status;
  response.content_type = "application/json";
  response.body = dump(json);
  return response;
}

// Every JSON error answer has the shape {"error": reason}.
HttpResponse json_error(int status, const std::string& reason) {
  return json_response(status, Json{{"error", reason}});
}

// A whole number of decimal digits only, as indexes, frames and line
// numbers are written.
std::optional<uint64_t> parse_count(std::string_view text) {
  // Eighteen digits at most keeps the value below 10^18, well inside uint64_t. from_chars on an
  // unsigned type takes no sign, and the end test refuses trailing text: "007" is 7, while "12a",
  // "-1" and " 5" are refused.
  if (text.empty() || text.size() > 18) return std::nullopt;
  uint64_t value = 0;
  const auto [end, ec] =
      std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size())
    return std::nullopt;
  return value;
}

// The first suffix that matches picks the type; an unknown suffix is sent as opaque bytes.
std::string_view content_type_of(std::string_view name) {
  const auto ends = [&](std::string_view suffix) {
    return name.size() >= suffix.size() &&
           name.substr(name.size() - suffix.size()) == suffix;
  };
  if (ends(".html")) return "text/html; charset=utf-8";
  if (ends(".js")) return "text/javascript; charset=utf-8";
  if (ends(".css")) return "text/css; charset=utf-8";
  if (ends(".svg")) return "image/svg+xml";
  if (ends(".png")) return "image/png";
  if (ends(".txt")) return "text/plain; charset=utf-8";
  return "application/octet-stream";
}

const PageFile* page_file(std::string_view path) {
  if (path.empty()) return nullptr;
  const std::string_view name =
      path == "/" ? std::string_view("index.html") : path.substr(1);
  for (const PageFile& file : page_files())
    if (file.name == name) return &file;
  return nullptr;
}

// Lists only the window's gauges that have a frame; their width and height are the background's
// size times the scale, as drawn on the picture.
Json window_json(LivePanel& panel, size_t index) {
  const Host& host = panel.host();
  const PanelWindow& window = host.panel().windows[index];
  const auto [width, height] = panel.picture_size(index);
  Json gauges = Json::array();
  for (const GaugeInstance& gauge : host.instances()) {
    if (gauge.window != index) continue;
    const std::optional<GaugeFrame> frame = panel.gauge_frame_of(gauge);
    if (!frame) continue;
    gauges.push_back({{"name", gauge.placement->gauge},
                      {"ordinal", gauge.ordinal},
                      {"ref", scenario_gauge_reference(gauge)},
                      {"x", frame->x},
                      {"y", frame->y},
                      {"width", frame->background_width * frame->scale_x},
                      {"height", frame->background_height * frame->scale_y},
                      {"scale_x", frame->scale_x},
                      {"scale_y", frame->scale_y}});
  }
  return {{"window", index},
          {"section", window.section_name()},
          {"title", window.title},
          {"ident", window.ident ? Json(*window.ident) : Json(nullptr)},
          {"open", host.window_open_at(index)},
          {"width", width},
          {"height", height},
          {"gauges", std::move(gauges)}};
}

// Null when the server has no FlightGear link. Seconds since the last packet are rounded to
// milliseconds, so 1.23456 becomes 1.235; property_server is null when none is in use.
Json flightgear_json(const ServeOptions& options) {
  if (options.flightgear == nullptr) return nullptr;
  const FlightGearStatus link =
      options.flightgear->status(FlightGearLink::Clock::now());
  Json since = nullptr;
  if (link.seconds_since_last)
    since = std::round(*link.seconds_since_last * 1000.0) / 1000.0;
  return {{"received", link.received},
          {"dropped", link.dropped},
          {"seconds_since_last", since},
          {"live", link.live},
          {"text", link.text},
          {"last_fault", link.last_fault},
          {"replay", link.replay},
          {"property_server",
           link.property_server
               ? Json{{"connected", link.property_server_problem.empty()},
                      {"problem", link.property_server_problem},
                      {"sets_sent", link.sets_sent}}
               : Json(nullptr)}};
}

// The snapshot that /state, /clock and the state event send; windows appear in index order, each
// with its gauges.
Json state(LivePanel& panel, const ServeOptions& options) {
  Json windows = Json::array();
  for (size_t w = 0; w < panel.host().panel().windows.size(); ++w)
    windows.push_back(window_json(panel, w));
  return {{"frame", panel.host().frame()},
          {"rate", panel.rate()},
          {"paused", panel.paused()},
          {"night", panel.night()},
          {"panel", panel.panel_path()},
          {"error", panel.error() ? Json(*panel.error()) : Json(nullptr)},
          {"generation", panel.generation()},
          {"sequence", panel.state_sequence()},
          {"unsaved", panel.unsaved()},
          {"reload_waiting", panel.reload_waiting()},
          {"module_errors", panel.module_errors()},
          {"module_reloads", panel.module_reloads()},
          {"transcript_size", panel.transcript().size()},
          {"sheets", !options.sheets_folder.empty()},
          {"flightgear", flightgear_json(options)},
          {"windows", std::move(windows)}};
}

// BCD variables are read as integers, all others as numbers.
HttpResponse variables(LivePanel& panel) {
  Aircraft& aircraft = panel.host().aircraft();
  Json list = Json::array();
  for (const AircraftVariable& var : aircraft_variables())
    list.push_back({{"name", var.name},
                    {"unit", var.unit},
                    {"value", var.bcd ? Json(aircraft.integer(var.token))
                                      : Json(aircraft.number(var.token))},
                    {"bcd", var.bcd}});
  return json_response(200, list);
}

// Lines from `from` on, at most `count`, stopping at the transcript's end.
Json lines_json(const std::vector<std::string>& lines, size_t from,
                size_t count) {
  Json list = Json::array();
  for (size_t i = from; i < from + count && i < lines.size(); ++i)
    list.push_back(lines[i]);
  return list;
}

HttpResponse transcript(LivePanel& panel, const HttpRequest& request) {
  const std::optional<std::string> from_text = request.query_value("from");
  const std::optional<uint64_t> from =
      from_text ? parse_count(*from_text) : uint64_t{0};
  if (!from)
    return json_error(400, "'from' takes a line number, not '" +
                               from_text.value_or("") + "'");
  const std::vector<std::string>& lines = panel.transcript();
  const size_t first = size_t(std::min<uint64_t>(*from, lines.size()));
  return json_response(
      200, {{"from", *from},
            {"lines", lines_json(lines, first, lines.size() - first)}});
}

// The window a /window/I... path names, or the response refusing it.
std::variant<const WindowPixels*, HttpResponse> window_pixels(
    LivePanel& panel, std::string_view index_text) {
  // 404 when the index is not a number or names no window, 409 for a closed window or one with no
  // picture to draw.
  const std::optional<uint64_t> index = parse_count(index_text);
  const size_t windows = panel.host().panel().windows.size();
  if (!index || *index >= windows)
    return text_response(404,
                         "the panel has no window " + std::string(index_text));
  if (!panel.host().window_open_at(size_t(*index)))
    return text_response(409,
                         "window " + std::string(index_text) + " is closed");
  const WindowPixels* pixels = panel.pixels(size_t(*index));
  if (pixels == nullptr || pixels->picture.width <= 0)
    return text_response(
        409, "window " + std::string(index_text) + " has no size to draw");
  return pixels;
}

HttpResponse window_png(LivePanel& panel, std::string_view index_text) {
  auto found = window_pixels(panel, index_text);
  if (auto* refusal = std::get_if<HttpResponse>(&found))
    return std::move(*refusal);
  HttpResponse response;
  response.content_type = "image/png";
  if (!encode_png(std::get<const WindowPixels*>(found)->picture, response.body))
    return text_response(500, "the picture could not be encoded");
  return response;
}

// Little-endian, low byte first: 0x1234 becomes the bytes 34 12.
void put_u16(std::string& out, uint32_t value) {
  out += char(value & 0xFF);
  out += char((value >> 8) & 0xFF);
}

// Low half first, so 0x12345678 becomes 78 56 34 12.
void put_u32(std::string& out, uint32_t value) {
  put_u16(out, value & 0xFFFF);
  put_u16(out, value >> 16);
}

// The frame, the picture's size, then each tile listed: its place, size
// and pixels.
void append_tiles(std::string& out, const WindowPixels& pixels,
                  const std::vector<size_t>& tiles) {
  // The header is four u32 values (16 bytes); each tile then takes four u16 values (8 bytes) and
  // w*h RGB triples, row by row. The reserve assumes full tiles.
  const Image& picture = pixels.picture;
  constexpr int32_t side = WindowPixels::kTileSide;
  out.reserve(out.size() + 16 + tiles.size() * (8 + side * side * 3));
  put_u32(out, uint32_t(pixels.frame));
  put_u32(out, uint32_t(picture.width));
  put_u32(out, uint32_t(picture.height));
  put_u32(out, uint32_t(tiles.size()));
  for (const size_t t : tiles) {
    // Tiles are numbered row by row: with tiles_across 5, tile 7 lies in column 2, row 1, so x is
    // two tile sides and y one.
    const int32_t x = int32_t(t % size_t(pixels.tiles_across)) * side;
    const int32_t y = int32_t(t / size_t(pixels.tiles_across)) * side;
    // Tiles on the right and bottom edges are cut to what remains of the picture. The u16 fields
    // hold values up to 65535.
    const int32_t w = std::min(side, picture.width - x);
    const int32_t h = std::min(side, picture.height - y);
    put_u16(out, uint32_t(x));
    put_u16(out, uint32_t(y));
    put_u16(out, uint32_t(w));
    put_u16(out, uint32_t(h));
    for (int32_t row = y; row < y + h; ++row)
      out.append(reinterpret_cast<const char*>(picture.at(x, row)),
                 size_t(w) * 3);
  }
}

HttpResponse window_tiles(LivePanel& panel, std::string_view index_text,
                          const HttpRequest& request) {
  const std::optional<std::string> since_text = request.query_value("since");
  // since defaults to 0; values past INT64_MAX are clamped before tile_newer compares them.
  const std::optional<uint64_t> since =
      since_text ? parse_count(*since_text) : uint64_t{0};
  if (!since)
    return text_response(400, "'since' takes a frame number, not '" +
                                  since_text.value_or("") + "'");
  auto found = window_pixels(panel, index_text);
  if (auto* refusal = std::get_if<HttpResponse>(&found))
    return std::move(*refusal);
  const WindowPixels& pixels = *std::get<const WindowPixels*>(found);
  std::vector<size_t> tiles;
  for (size_t t = 0; t < pixels.tile_frames.size(); ++t)
    if (pixels.tile_newer(t, int64_t(std::min<uint64_t>(*since, INT64_MAX))))
      tiles.push_back(t);
  HttpResponse response;
  response.content_type = "application/octet-stream";
  append_tiles(response.body, pixels, tiles);
  return response;
}

// One message of a window's stream: its length, then the tiles changed by
// the drawings after `after`.
std::string tiles_message(const WindowPixels& pixels, uint64_t after) {
  std::vector<size_t> tiles;
  // A tile goes in when its draw count is above `after`; after 0 takes every tile drawn at least
  // once.
  for (size_t t = 0; t < pixels.tile_draws.size(); ++t)
    if (pixels.tile_draws[t] > after) tiles.push_back(t);
  // Four bytes are kept for the length and filled once the size is known. The length leaves itself
  // out, so a message with no tiles is 16, written 10 00 00 00.
  std::string message(4, '\0');
  append_tiles(message, pixels, tiles);
  const uint32_t length = uint32_t(message.size() - 4);
  for (int i = 0; i < 4; ++i) message[size_t(i)] = char(length >> (8 * i));
  return message;
}

// A window's pixels pushed as they change: first the whole picture, then
// what each drawing changed (push_window_tiles).
HttpResponse window_stream(LivePanel& panel, std::string_view index_text) {
  auto found = window_pixels(panel, index_text);
  if (auto* refusal = std::get_if<HttpResponse>(&found))
    return std::move(*refusal);
  const WindowPixels& pixels = *std::get<const WindowPixels*>(found);
  HttpResponse response;
  response.content_type = "application/octet-stream";
  response.byte_stream = true;
  response.body = tiles_message(pixels, 0);
  // The mark records the draws this first message covers; push_window_tiles then sends only tiles
  // drawn after it.
  response.stream_mark = int64_t(pixels.draws);
  return response;
}

// The window a /window/I/stream path names.
std::optional<size_t> streamed_window(std::string_view path) {
  // "/window/3/stream" gives 3; "/window//stream" fails the size test and "/window/x/stream" the
  // number test.
  constexpr std::string_view head = "/window/", tail = "/stream";
  if (!path.starts_with(head) || !path.ends_with(tail) ||
      path.size() <= head.size() + tail.size())
    return std::nullopt;
  const std::optional<uint64_t> index = parse_count(
      path.substr(head.size(), path.size() - head.size() - tail.size()));
  if (!index) return std::nullopt;
  return size_t(*index);
}

// Why the command cannot run from a page, empty when it can: no file is
// written but the panel file itself (save), and points lie on their
// gauge's background. A drag is pressed on its gauge but, as a pointer may,
// can end past its edge (a lever held against its stop), as in scripts.
std::string live_refusal(LivePanel& panel, const ScenarioCommand& cmd) {
  // A command that writes files is refused outright. save naming another file gets its own text,
  // since plain save of the panel file is the one write allowed.
  if (scenario_writes_files(cmd))
    return (cmd.words[0] == "save" ? "'save FILE' writes another file"
                                   : "'" + cmd.words[0] + "' writes a file") +
           std::string(
               "; the live panel writes only the panel file it runs "
               "(save)");
  std::vector<ScenarioPoint> points = scenario_points(cmd);
  // Only a drag's press point must lie on its gauge; the later points may leave it.
  if (cmd.words[0] == "drag" && points.size() > 1) points.resize(1);
  for (const ScenarioPoint& point : points) {
    const GaugeInstance* gauge =
        panel.host().find_instance(point.name, point.ordinal);
    if (gauge == nullptr) return "the panel places no gauge " + point.gauge;
    const std::optional<GaugeFrame> frame = panel.gauge_frame_of(*gauge);
    if (!frame) return point.gauge + " has no box on its window";
    if (std::string why = point_off_gauge(point, *frame); !why.empty())
      return why;
  }
  return "";
}

}  // namespace

// A refusal answers 400; otherwise the transcript lines, the events sent and outcome.from come
// back together.
HttpResponse command_answer(const LiveCommandOutcome& outcome) {
  // The edit or save refused is in the transcript; the page is told why.
  if (!outcome.refusal.empty()) return json_error(400, outcome.refusal);
  Json events = Json::array();
  for (const SentEvent& e : outcome.events)
    events.push_back({{"event", e.event}, {"value", e.value}});
  return json_response(200, {{"lines", outcome.lines},
                             {"events", std::move(events)},
                             {"from", outcome.from}});
}

namespace {

HttpResponse command(LivePanel& panel, const HttpRequest& request) {
  std::string_view line = request.body;
  // Trailing line ends are dropped; one left inside the body means more than one line and is
  // refused.
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
    line.remove_suffix(1);
  if (line.find_first_of("\r\n") != line.npos)
    return json_error(400, "one line at a time");
  ScenarioCommand cmd;
  // An empty problem means the line parsed into cmd; only then is it checked against what a page
  // may do.
  std::string problem = panel.check(line, cmd);
  if (problem.empty()) problem = live_refusal(panel, cmd);
  if (!problem.empty()) return json_error(400, problem);
  // A long command runs in steps between the answers to other requests,
  // and a command waits for those before it: answered when it has run.
  if (panel.busy() || panel.runs_in_steps(cmd)) {
    panel.enqueue(request.connection, std::move(cmd));
    HttpResponse response;
    response.deferred = true;
    return response;
  }
  return command_answer(panel.run_command(cmd));
}

HttpResponse clock(LivePanel& panel, const HttpRequest& request,
                   const ServeOptions& options) {
  // Trailing spaces and line ends are dropped, so "rate 30\n" asks for 30 frames a second.
  std::string_view body = request.body;
  while (!body.empty() &&
         (body.back() == '\n' || body.back() == '\r' || body.back() == ' '))
    body.remove_suffix(1);
  const auto now = LivePanel::Clock::now();
  if (body == "pause") {
    panel.pause();
  } else if (body == "run") {
    panel.run(now);
  } else if (body.starts_with("rate ")) {
    const std::optional<uint64_t> rate = parse_count(body.substr(5));
    // The bounds are checked here and set_rate may still refuse; either way the answer gives the
    // allowed range.
    if (!rate || *rate < uint64_t(LivePanel::kMinRate) ||
        *rate > uint64_t(LivePanel::kMaxRate) ||
        !panel.set_rate(int(*rate), now))
      return json_error(
          400, "the rate is " + std::to_string(LivePanel::kMinRate) + " to " +
                   std::to_string(LivePanel::kMaxRate) + " frames a second");
  } else {
    return json_error(400, "the clock takes pause, run or rate N");
  }
  // Every accepted change answers with the new state.
  return json_response(200, state(panel, options));
}

HttpResponse events(LivePanel& panel, const ServeOptions& options) {
  HttpResponse response;
  // The body is the first event of the stream; later events follow on the same response.
  response.event_stream = true;
  response.content_type = "text/event-stream";
  // A page that connects learns the state at once.
  response.body = format_event("state", state_json(panel, options));
  return response;
}

struct DeviceName {
  std::string_view name;
};

// Windows opens these devices whatever extension follows the name.
constexpr DeviceName kWindowsDevices[] = {
    {.name = "CON"}, {.name = "PRN"}, {.name = "AUX"}, {.name = "NUL"}};
// Four names; the COM and LPT ports are matched by pattern in windows_device instead.
static_assert(std::size(kWindowsDevices) == 4);

// ASCII upper-casing makes the test blind to case: "com3" and "Nul" match, while "COM10", five
// characters long, does not.
bool windows_device(std::string_view base) {
  std::string upper(base);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  if (upper.size() == 4 &&
      (upper.starts_with("COM") || upper.starts_with("LPT")) &&
      upper[3] >= '0' && upper[3] <= '9')
    return true;
  return std::any_of(std::begin(kWindowsDevices), std::end(kWindowsDevices),
                     [&](const DeviceName& d) { return d.name == upper; });
}

// A name as `corvelain_host sheet` writes them: letters, digits, '_', '-'
// and '.', not hidden, of the kinds it writes. Nothing else names a file,
// so no separator, "..", or escape reaches the file system.
bool plain_sheet_name(std::string_view name) {
  // A leading dot would name a hidden file or "..".
  if (name.empty() || name.size() > 255 || name.front() == '.') return false;
  for (const char c : name)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
          (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.'))
      return false;
  if (!name.ends_with(".png") && !name.ends_with(".txt") &&
      !name.ends_with(".html"))
    return false;
  // The device test looks only at the part before the first dot, so "nul.txt" and "aux.tar.png"
  // are both refused.
  return !windows_device(name.substr(0, name.find('.')));
}

std::string sheets_writer(const std::string& folder) {
  return "corvelain_host sheet all --out " + folder + " writes the sheets";
}

// The file read now, so that sheets written while the server runs show at
// the next reload.
HttpResponse sheet_file(const ServeOptions& options, std::string_view name) {
  namespace fs = std::filesystem;
  const std::string& folder = options.sheets_folder;
  if (!plain_sheet_name(name))
    return text_response(404, "nothing here at /sheets/" + std::string(name) +
                                  ": the sheets are .png, .txt and .html "
                                  "files named plainly");
  // plain_sheet_name has already kept out separators, so the path stays inside the folder.
  const fs::path path = fs::path(folder) / std::string(name);
  const std::string shown = path.string();
  std::error_code error;
  std::ifstream in;
  // is_regular_file takes an error_code, so a missing path or a folder ends as a 404, not an
  // exception.
  if (fs::is_regular_file(path, error)) in.open(path, std::ios::binary);
  if (!in.is_open())
    return text_response(404,
                         "no file " + shown + "; " + sheets_writer(folder));
  HttpResponse response;
  response.content_type = std::string(content_type_of(name));
  std::string& bytes = response.body;
  // Reads in 64 KiB blocks; the loop also takes the short last block, where read fails but gcount
  // is above zero.
  char block[1 << 16];
  while (in.read(block, sizeof block) || in.gcount() > 0) {
    // The limit is checked before each block is added, so the body never grows past
    // max_sheet_file_bytes.
    if (bytes.size() + uint64_t(in.gcount()) > options.max_sheet_file_bytes)
      return text_response(500,
                           shown + " is larger than the " +
                               std::to_string(options.max_sheet_file_bytes) +
                               " bytes this server sends");
    bytes.append(block, size_t(in.gcount()));
  }
  // bad() marks a read error, unlike the fail() that the final short read sets.
  if (in.bad()) return text_response(500, shown + " could not be read");
  return response;
}

HttpResponse sheets(const ServeOptions& options, std::string_view path) {
  if (options.sheets_folder.empty())
    return text_response(404, "this server was started without --sheets DIR; " +
                                  sheets_writer("DIR"));
  if (path == "/sheets") {
    // The index's links are relative to the folder.
    HttpResponse response = text_response(308, "the sheets are at /sheets/");
    response.headers.emplace_back("Location", "/sheets/");
    return response;
  }
  // "/sheets/" leaves an empty name, which serves index.html.
  const std::string_view name =
      path.substr(std::string_view("/sheets/").size());
  return sheet_file(options, name.empty() ? "index.html" : name);
}

// A recording as a WAVE file: a "fmt " chunk of its format's PCM fields and
// a "data" chunk of its samples.
std::string wave_file(const LiveRecording& recording) {
  const SoundFormat& format = recording.format;
  const uint32_t data_bytes = uint32_t(recording.samples.size());
  // RIFF chunks have even sizes: an odd data chunk gets one zero byte after it, counted in the
  // RIFF size but not in the chunk's own size.
  const uint32_t pad = data_bytes & 1;
  std::string out;
  out.reserve(44 + data_bytes + pad);
  out += "RIFF";
  // The size after the RIFF header: "WAVE", the fmt chunk (8 + 16) and the data chunk; 1001 sample
  // bytes give 4 + 24 + 1010 = 1038.
  put_u32(out, 4 + (8 + 16) + (8 + data_bytes + pad));
  out += "WAVEfmt ";
  put_u32(out, 16);
  put_u16(out, format.format_tag);
  put_u16(out, format.channels);
  put_u32(out, format.samples_per_second);
  put_u32(out, format.bytes_per_second);
  put_u16(out, format.block_align);
  put_u16(out, format.bits_per_sample);
  out += "data";
  put_u32(out, data_bytes);
  out.append(reinterpret_cast<const char*>(recording.samples.data()),
             data_bytes);
  if (pad != 0) out += '\0';
  return out;
}

// GET /sound/N.wav: a recording a `sound` event named.
HttpResponse sound_file(LivePanel& panel, std::string_view name) {
  // "12.wav" gives the stem "12" and recording 12; a name without .wav, or whose stem is not a
  // number, answers 404.
  const std::string_view stem = name.substr(0, name.size() - 4);
  const std::optional<uint64_t> id =
      name.ends_with(".wav") ? parse_count(stem) : std::nullopt;
  const LiveRecording* recording = id ? panel.recording(*id) : nullptr;
  if (recording == nullptr)
    return text_response(404, "no recording /sound/" + std::string(name) +
                                  ": the panel keeps the last " +
                                  std::to_string(LivePanel::kRecordingsKept) +
                                  " it played, named by their sound events");
  HttpResponse response;
  response.content_type = "audio/wav";
  response.body = wave_file(*recording);
  return response;
}

// The module's gauges a panel may place, in its table's order.
std::vector<const GaugeHeader*> module_gauges(const LoadedModule& module) {
  std::vector<const GaugeHeader*> gauges;
  for (const GaugeHeader* gauge : named_gauges(module.linkage))
    gauges.push_back(gauge);
  return gauges;
}

// The gauge's background bitmap, the picture a panel maker recognises it
// by; null when it has none.
const Image* gauge_background(const GaugeHeader& gauge, BitmapSource& bitmaps) {
  // The first element's bitmap is taken as the background.
  if (gauge.elements == nullptr || gauge.elements[0] == nullptr) return nullptr;
  std::string why;
  return bitmaps.find(gauge.elements[0]->bitmap, why);
}

// Whether the background is drawn with its transparent key (black) clear,
// as most are: its picture is then clear there too.
bool keyed_background(const GaugeHeader& gauge) {
  return gauge.elements != nullptr && gauge.elements[0] != nullptr &&
         (gauge.elements[0]->image_flags & kImageTransparent) != 0;
}

// Whether nothing of the background shows on a panel: every pixel is the
// key (an invisible gauge, a click area).
bool invisible_background(const GaugeHeader& gauge, const Image& background) {
  // An unkeyed background shows even when it is all black, so only keyed ones can be invisible.
  if (!keyed_background(gauge)) return false;
  return std::all_of(background.rgb.begin(), background.rgb.end(),
                     [](uint8_t byte) { return byte == 0; });
}

// GET /gauges: the palette, each gauge of the module with the size a
// placement without one takes, and its picture's path.
HttpResponse palette(LivePanel& panel) {
  const LoadedModule& module = panel.host().module();
  // The bitmaps are opened once for the whole palette.
  const std::unique_ptr<BitmapSource> bitmaps = module_bitmaps(module);
  Json gauges = Json::array();
  for (const GaugeHeader* gauge : module_gauges(module)) {
    // A placement naming only the module and the gauge takes the default box, which is the size
    // the palette reports.
    GaugePlacement placement;
    placement.module = module.name;
    placement.gauge = gauge->name;
    const auto [width, height] = placed_gauge_box(placement, module, *bitmaps);
    const Image* background = gauge_background(*gauge, *bitmaps);
    // picture is a path relative to the page, answered by the /gauge/ route; invisible tells the
    // page that the gauge would draw nothing.
    gauges.push_back(
        {{"name", gauge->name},
         {"width", width},
         {"height", height},
         {"picture", background != nullptr
                         ? Json("gauge/" + std::string(gauge->name) + ".png")
                         : Json(nullptr)},
         {"invisible",
          background != nullptr && invisible_background(*gauge, *background)}});
  }
  return json_response(200, {{"module", module.name}, {"gauges", gauges}});
}

// GET /gauge/NAME.png: the gauge's background bitmap as a panel shows it,
// clear where its transparent key is.
HttpResponse gauge_picture(LivePanel& panel, std::string_view file) {
  const LoadedModule& module = panel.host().module();
  const std::string_view name =
      file.ends_with(".png") ? file.substr(0, file.size() - 4) : "";
  for (const GaugeHeader* gauge : module_gauges(module)) {
    if (name.empty() || name != gauge->name) continue;
    // The bitmaps are opened only once a gauge matches.
    const std::unique_ptr<BitmapSource> bitmaps = module_bitmaps(module);
    const Image* background = gauge_background(*gauge, *bitmaps);
    if (background == nullptr)
      return text_response(404,
                           std::string(name) + " has no background bitmap");
    HttpResponse response;
    response.content_type = "image/png";
    // Keyed backgrounds are encoded with their key clear, so the picture matches what the panel
    // shows.
    if (!(keyed_background(*gauge)
              ? encode_png_keyed(*background, response.body)
              : encode_png(*background, response.body)))
      return text_response(500, "the picture could not be encoded");
    return response;
  }
  return text_response(404, "the module " + module.name +
                                " has no gauge /gauge/" + std::string(file) +
                                " names (GET /gauges lists them)");
}

HttpResponse wrong_method(std::string_view allowed) {
  // The Allow header names the method the route takes, as HTTP requires of a 405.
  HttpResponse response = text_response(405, "use " + std::string(allowed));
  response.headers.emplace_back("Allow", std::string(allowed));
  return response;
}

// GET takes HEAD too; the streams answer GET alone.
enum class Method : uint8_t { kGet, kGetOnly, kPost };

enum class Match : uint8_t {
  kExact,     // the path is `path`
  kPrefix,    // the path starts with `path` and ends with `suffix`
  kPageFile,  // a file of the page
};

// What a route's answer is given: `rest` is the path after the prefix and
// before the suffix.
struct RouteCall {
  LivePanel& panel;
  const HttpRequest& request;
  const ServeOptions& options;
  std::string_view path;
  std::string_view rest;
};

struct Route {
  Method method = Method::kGet;
  Match match = Match::kExact;
  std::string_view path = {};
  std::string_view suffix = {};
  // A captureless lambda converts to this pointer, which lets kRoutes be constexpr.
  HttpResponse (*answer)(const RouteCall& call) = nullptr;
};

// In the order they are tried: the first that matches answers.
constexpr Route kRoutes[] = {
    {.method = Method::kPost,
     .path = "/command",
     .answer = [](const RouteCall& c) { return command(c.panel, c.request); }},
    {.method = Method::kPost,
     .path = "/clock",
     .answer =
         [](const RouteCall& c) {
           return clock(c.panel, c.request, c.options);
         }},
    {.path = "/sheets",
     .answer = [](const RouteCall& c) { return sheets(c.options, c.path); }},
    {.match = Match::kPrefix,
     .path = "/sheets/",
     .answer = [](const RouteCall& c) { return sheets(c.options, c.path); }},
    {.match = Match::kPrefix,
     .path = "/sound/",
     .answer = [](const RouteCall& c) { return sound_file(c.panel, c.rest); }},
    {.path = "/gauges",
     .answer = [](const RouteCall& c) { return palette(c.panel); }},
    {.match = Match::kPrefix,
     .path = "/gauge/",
     .answer =
         [](const RouteCall& c) { return gauge_picture(c.panel, c.rest); }},
    {.match = Match::kPageFile,
     .answer =
         [](const RouteCall& c) {
           // route_rest has already found this file, so it is not null here.
           const PageFile* file = page_file(c.path);
           HttpResponse response;
           response.content_type = std::string(content_type_of(file->name));
           response.body = std::string(file->bytes);
           return response;
         }},
    {.match = Match::kPrefix,
     .path = "/window/",
     .suffix = ".png",
     .answer = [](const RouteCall& c) { return window_png(c.panel, c.rest); }},
    {.match = Match::kPrefix,
     .path = "/window/",
     .suffix = "/pixels",
     .answer =
         [](const RouteCall& c) {
           return window_tiles(c.panel, c.rest, c.request);
         }},
    {.method = Method::kGetOnly,
     .match = Match::kPrefix,
     .path = "/window/",
     .suffix = "/stream",
     .answer =
         [](const RouteCall& c) { return window_stream(c.panel, c.rest); }},
    {.path = "/state",
     .answer =
         [](const RouteCall& c) {
           return json_response(200, state(c.panel, c.options));
         }},
    {.path = "/variables",
     .answer = [](const RouteCall& c) { return variables(c.panel); }},
    {.path = "/transcript",
     .answer =
         [](const RouteCall& c) { return transcript(c.panel, c.request); }},
    {.method = Method::kGetOnly,
     .path = "/events",
     .answer = [](const RouteCall& c) { return events(c.panel, c.options); }},
};
// Adding or removing a route means changing this count too.
static_assert(std::size(kRoutes) == 15);

// The part of `path` between the route's prefix and suffix when the route
// takes the path.
std::optional<std::string_view> route_rest(const Route& route,
                                           std::string_view path) {
  // For the prefix "/window/" with suffix "/pixels", "/window/2/pixels" gives "2"; an empty
  // suffix, as for /sound/, gives everything after the prefix.
  switch (route.match) {
    case Match::kExact:
      // Exact and page-file matches give an empty rest.
      if (path == route.path) return std::string_view{};
      return std::nullopt;
    case Match::kPrefix: {
      if (!path.starts_with(route.path)) return std::nullopt;
      const std::string_view rest = path.substr(route.path.size());
      if (!rest.ends_with(route.suffix)) return std::nullopt;
      return rest.substr(0, rest.size() - route.suffix.size());
    }
    case Match::kPageFile:
      if (page_file(path) != nullptr) return std::string_view{};
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

// The same state GET /state sends, as text for the state event.
std::string state_json(LivePanel& panel, const ServeOptions& options) {
  return dump(state(panel, options));
}

HttpResponse handle_request(LivePanel& panel, const HttpRequest& request,
                            const std::vector<std::string>& authorities,
                            const ServeOptions& options) {
  std::string reason;
  // Checked before any route, so a refused request learns nothing of the routes.
  if (!request_from_this_server(request, authorities, reason))
    return text_response(403, reason);
  const std::string_view path = request.path;
  // The first route that takes the path decides: a wrong method is a 405 at once, and no later
  // route is tried. GET /command answers 405 with Allow: POST.
  for (const Route& route : kRoutes) {
    const std::optional<std::string_view> rest = route_rest(route, path);
    if (!rest) continue;
    // kGet admits GET and HEAD, kGetOnly GET alone, and kPost POST alone.
    const bool allowed =
        route.method == Method::kPost
            ? request.method == "POST"
            : request.method == "GET" ||
                  (route.method == Method::kGet && request.method == "HEAD");
    if (!allowed)
      return wrong_method(route.method == Method::kPost ? "POST" : "GET");
    return route.answer({.panel = panel,
                         .request = request,
                         .options = options,
                         .path = path,
                         .rest = *rest});
  }
  return text_response(404, "nothing here at " + std::string(path));
}

std::vector<std::pair<std::string, std::string>> take_panel_events(
    LivePanel& panel, const ServeOptions& options) {
  std::vector<std::pair<std::string, std::string>> out;
  // Each notice becomes one (event name, JSON data) pair, in the order take_notices gives them.
  for (const LivePanelNotice& notice : panel.take_notices()) {
    switch (notice.kind) {
      case LivePanelNotice::Kind::kTranscript:
        // The lines are read now, from the transcript as it stands, for the range the notice
        // names.
        out.emplace_back(
            "transcript",
            dump({{"from", notice.from},
                  {"lines", lines_json(panel.transcript(), notice.from,
                                       notice.count)}}));
        break;
      case LivePanelNotice::Kind::kState:
        out.emplace_back("state", state_json(panel, options));
        break;
      case LivePanelNotice::Kind::kFrame:
        out.emplace_back("frame", dump({{"frame", notice.frame},
                                        {"windows", notice.windows}}));
        break;
      case LivePanelNotice::Kind::kSound:
        out.emplace_back("sound", dump({{"id", notice.recording}}));
        break;
    }
  }
  return out;
}

void push_window_tiles(LivePanel& panel, HttpServer& server) {
  for (const HttpServer::ByteStream& stream : server.byte_streams()) {
    const std::optional<size_t> window = streamed_window(stream.path);
    // Streams that name no window of the panel are skipped. So is a stream whose unsent bytes
    // exceed kMostUnsentPixelBytes; its mark stays, so the next message it gets holds every tile
    // drawn since, not each step in between.
    if (!window || *window >= panel.host().panel().windows.size() ||
        stream.backlog > kMostUnsentPixelBytes)
      continue;
    const WindowPixels* pixels = panel.pixels(*window);
    // Equal draws and mark means nothing was drawn since this stream's last message.
    if (pixels == nullptr || pixels->picture.width <= 0 ||
        pixels->draws == uint64_t(stream.mark))
      continue;
    const bool changed = std::any_of(
        pixels->tile_draws.begin(), pixels->tile_draws.end(),
        [&](uint64_t draw) { return draw > uint64_t(stream.mark); });
    // A draw can leave every tile's count at or below the mark; then nothing is sent and the mark
    // stays as it is.
    if (changed)
      server.send_to_stream(stream.id,
                            tiles_message(*pixels, uint64_t(stream.mark)),
                            int64_t(pixels->draws));
  }
}
