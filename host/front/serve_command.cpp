/*
 * Runs the serve command: parses and cross-checks its options, sets up an optional FlightGearLink
 * that either listens live or replays a recording, loads the module, opens a LivePanel on it and
 * an HttpServer, then loops in serve_until_stopped until a stop is requested. Each pass of that
 * loop waits on the server for no longer than the panel's next wake. It then runs stepped panel
 * work, the clock tick, the file and module watches and broadcasts of panel events. The simulator
 * window is created only after every option check, and every return after that point destroys it.
 * flightgear_protocol_command separately writes the link's protocol file into a folder.
 */
#include <algorithm>
#include <charconv>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/files/read_file.h"
#include "host/files/write_file.h"
#include "host/flightgear/flightgear_link.h"
#include "host/flightgear/link_table.h"
#include "host/front/command_line.h"
#include "host/loader/loader.h"
#include "host/loader/platform.h"
#include "host/serve/http_server.h"
#include "host/serve/live_panel.h"
#include "host/serve/routes.h"

namespace {

// Matches only these two exact strings; any other address given by --listen takes the warning path
// and is added to the accepted Host values in serve_until_stopped.
bool is_loopback(const std::string& address) {
  return address == "127.0.0.1" || address == "localhost";
}

// Answers the pages and runs the panel's clock until Ctrl-C or SIGTERM.
void serve_until_stopped(LivePanel& panel, HttpServer& server,
                         const std::string& address, bool listen_given,
                         const ServeOptions& options,
                         FlightGearLink* flightgear) {
  // Read back from the server rather than from --port, which also accepts 0, so the URL and the
  // authorities name the port the server reports.
  const std::string port = std::to_string(server.port());
  // An IPv6 address is bracketed in a URL and a Host header.
  const std::string host =
      address.find(':') == std::string::npos ? address : "[" + address + "]";
  std::vector<std::string> authorities = {"127.0.0.1:" + port,
                                          "localhost:" + port};
  if (listen_given && !is_loopback(address))
    authorities.push_back(host + ":" + port);
  if (!is_loopback(address))
    std::cerr << "corvelain_host: warning: listening on " << address
              << ": anyone who can reach " << address
              << " can drive the panel\n";
  watch_for_stop_request();
  std::cout << "serving http://" << host << ":" << port << "/\n" << std::flush;
  // Captures panel, authorities and options by reference, so it must not be kept past this
  // function's return.
  const HttpServer::Handler handler = [&](const HttpRequest& request) {
    return handle_request(panel, request, authorities, options);
  };
  using Clock = LivePanel::Clock;
  // Last status sent to the pages; a state broadcast goes out only when the joined status text
  // differs from it.
  std::string flightgear_told;
  while (!stop_requested()) {
    const Clock::time_point now = Clock::now();
    const Clock::time_point wake = panel.next_wake(now);
    // The wait is the time to the panel's next wake, rounded up to whole milliseconds so it does
    // not end before that wake, and zero when the moment has passed. It is capped at 250 ms so the
    // rest of the loop still runs while idle. A wake 3.2 ms away waits 4 ms; one 2 s away waits
    // 250 ms.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(
        wake > now ? wake - now : Clock::duration::zero());
    server.poll(int(std::min<int64_t>(wait.count(), 250)), handler);
    // Re-checked after every poll, since streams may open or close during it; drawing stays on
    // only while at least one stream is open.
    panel.set_drawing(server.open_streams() > 0);
    if (flightgear != nullptr) {
      flightgear->poll(Clock::now());
      flightgear->send_clicks(panel.host().aircraft(), Clock::now());
    }
    // A long command runs a step at a time, the pages answered between.
    for (auto& [connection, outcome] :
         panel.work(Clock::now() + std::chrono::milliseconds(10)))
      server.answer(connection, command_answer(outcome));
    const Clock::time_point after = Clock::now();
    panel.tick(after);
    panel.watch_file(after);
    panel.watch_modules(after);
    for (const std::string& note : server.take_notes()) panel.note(note);
    // Set when any event of this pass is "frame", which lets window tiles be pushed even while the
    // panel is busy.
    bool framed = false;
    for (const auto& [event, data] : take_panel_events(panel, options)) {
      server.broadcast(event, data);
      framed = framed || event == "frame";
    }
    // While a command runs in steps, the windows are drawn only as often as
    // it shows its frames.
    if (framed || !panel.busy()) push_window_tiles(panel, server);
    // The pages learn when the link goes silent, and each second after.
    if (flightgear != nullptr) {
      const FlightGearStatus link = flightgear->status(Clock::now());
      // The two parts are joined with '|', so a change in either gives a different string and one
      // state broadcast.
      std::string told = link.text + "|" + link.property_server_problem;
      if (told != flightgear_told) {
        flightgear_told = std::move(told);
        server.broadcast("state", state_json(panel, options));
      }
    }
  }
}

}  // namespace

// corvelain_host serve [--module PATH] --panel FILE [--port N] [--rate N]
//                       [--listen ADDRESS] [--sheets DIR]
int serve_command(int argc, char** argv) {
  // Each of these strings, like options.sheets_folder, stays empty until its option is seen; empty
  // means not given, which is what the "given twice" check tests.
  std::string module_path, panel_path, port_text, rate_text, address;
  std::string flightgear_port, flightgear_from, props_port, record_path,
      replay_path, replay_speed;
  std::vector<std::string> gauge_folders;
  ServeOptions options;
  const std::vector<std::string> words = words_after(argc, argv, 2, {});
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& arg = words[i];
    // --gauges may be repeated, so it is handled before the single-value options and skips the
    // "given twice" check; each folder is appended in order.
    if (arg == "--gauges") {
      if (i + 1 >= words.size() || words[i + 1].empty())
        return usage_error(arg + " needs a value");
      gauge_folders.push_back(words[++i]);
      continue;
    }
    std::string* target = arg == "--module"             ? &module_path
                          : arg == "--panel"            ? &panel_path
                          : arg == "--port"             ? &port_text
                          : arg == "--rate"             ? &rate_text
                          : arg == "--listen"           ? &address
                          : arg == "--sheets"           ? &options.sheets_folder
                          : arg == "--flightgear"       ? &flightgear_port
                          : arg == "--flightgear-from"  ? &flightgear_from
                          : arg == "--flightgear-props" ? &props_port
                          : arg == "--record"           ? &record_path
                          : arg == "--replay"           ? &replay_path
                          : arg == "--replay-speed"     ? &replay_speed
                                                        : nullptr;
    // A bare word is reported as a misplaced file rather than an unknown option, since every file
    // here follows its option.
    if (target == nullptr && !arg.starts_with("-"))
      return usage_error("serve: unexpected '" + arg +
                         "': each file comes after its option (--panel FILE)");
    if (target == nullptr)
      return unknown_option(
          "serve", arg,
          {"--module", "--panel", "--port", "--rate", "--listen", "--sheets",
           "--gauges", "--flightgear", "--flightgear-from",
           "--flightgear-props", "--record", "--replay", "--replay-speed"});
    // The next word is taken as the value whatever it looks like, so "--panel --port" sets the
    // panel to "--port"; only a missing or empty word is refused.
    if (i + 1 >= words.size() || words[i + 1].empty())
      return usage_error(arg + " needs a value");
    if (!target->empty()) return usage_error(arg + " given twice");
    *target = words[++i];
  }
  if (panel_path.empty()) return usage_error("serve: --panel FILE is required");
  // Accepts only decimal digits that fill the whole text and lie between low and high. from_chars
  // must succeed and stop at the end, so "80x", " 80", "+80", "-1" and anything past the uint32_t
  // range give nullopt.
  const auto whole = [](const std::string& text, uint32_t low,
                        uint32_t high) -> std::optional<uint32_t> {
    uint32_t value = 0;
    const auto [end, ec] =
        std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < low ||
        value > high)
      return std::nullopt;
    return value;
  };
  const std::optional<uint32_t> port =
      port_text.empty() ? 8018 : whole(port_text, 0, 65535);
  if (!port)
    return usage_error("--port takes 0 to 65535, not '" + port_text + "'");
  const std::optional<uint32_t> rate =
      rate_text.empty()
          ? LivePanel::kDefaultRate
          : whole(rate_text, LivePanel::kMinRate, LivePanel::kMaxRate);
  if (!rate)
    return usage_error("--rate takes " + std::to_string(LivePanel::kMinRate) +
                       " to " + std::to_string(LivePanel::kMaxRate) +
                       ", not '" + rate_text + "'");
  // Recorded before the default is filled in, so the default address neither warns nor adds a Host
  // value.
  const bool listen_given = !address.empty();
  if (!listen_given) address = "127.0.0.1";
  std::string error;
  std::unique_ptr<FlightGearLink> flightgear;
  {
    // Here 0 stands for not given, because a given port must be 1 to 65535; *fg_props is later
    // tested against 0 for that reason.
    const std::optional<uint32_t> fg_port =
        flightgear_port.empty() ? 0 : whole(flightgear_port, 1, 65535);
    const std::optional<uint32_t> fg_props =
        props_port.empty() ? 0 : whole(props_port, 1, 65535);
    double speed = 1.0;
    if (!fg_port)
      return usage_error("--flightgear takes 1 to 65535, not '" +
                         flightgear_port + "'");
    if (!fg_props)
      return usage_error("--flightgear-props takes 1 to 65535, not '" +
                         props_port + "'");
    if (!replay_speed.empty()) {
      const auto [end, ec] =
          std::from_chars(replay_speed.data(),
                          replay_speed.data() + replay_speed.size(), speed);
      // The negated range test also refuses a parsed NaN, which fails every comparison, while
      // "inf" fails the upper bound.
      if (ec != std::errc() ||
          end != replay_speed.data() + replay_speed.size() ||
          !(speed >= 0.01 && speed <= 1000))
        return usage_error("--replay-speed takes 0.01 to 1000, not '" +
                           replay_speed + "'");
    }
    if (!flightgear_port.empty() && !replay_path.empty())
      return usage_error("serve: --flightgear and --replay exclude each other");
    if (flightgear_port.empty() &&
        (!flightgear_from.empty() || !props_port.empty() ||
         !record_path.empty()))
      return usage_error(
          "serve: --flightgear-from, --flightgear-props and --record need "
          "--flightgear PORT");
    if (replay_path.empty() && !replay_speed.empty())
      return usage_error("serve: --replay-speed needs --replay FILE");
    if (!flightgear_port.empty()) {
      auto listening =
          FlightGearLink::listen(uint16_t(*fg_port), flightgear_from);
      if (auto* why = std::get_if<std::string>(&listening))
        return input_error(*why);
      flightgear =
          std::move(std::get<std::unique_ptr<FlightGearLink>>(listening));
      if (!record_path.empty() && !flightgear->record_to(record_path, error))
        return input_error(error);
      if (*fg_props != 0) flightgear->send_clicks_to(uint16_t(*fg_props));
    } else if (!replay_path.empty()) {
      auto read = read_flightgear_recording(replay_path);
      if (auto* why = std::get_if<std::string>(&read)) return input_error(*why);
      flightgear = FlightGearLink::replay(
          std::move(std::get<FlightGearRecording>(read)), speed, false);
    }
    // A borrowed pointer that stays null when neither link is chosen; flightgear is a local of
    // this function and outlives the serve loop that uses it.
    options.flightgear = flightgear.get();
  }
  // The sheets folder may be written later, but never where a file is.
  if (!options.sheets_folder.empty() &&
      !check_output_folder(options.sheets_folder, error))
    return input_error(error);
  // Folder checks run before create_simulator_window, so these early returns have nothing to tear
  // down.
  for (const std::string& folder : gauge_folders)
    if (!check_input_folder(folder, error)) return input_error(error);

  create_simulator_window();
  // A copy where the build needs one, so that the module's file can be
  // rebuilt while it runs and loaded again.
  LoadedModule module;
  // On failure the window is destroyed here; no module was loaded, so there is nothing to unload.
  if (!load_module_copy(module_path, module, error)) {
    destroy_simulator_window();
    return input_error(error);
  }
  int status = kExitOk;
  {
    // On failure the module is unloaded on this path, as the panel was never made to own it.
    auto opened = LivePanel::open(module, panel_path, int(*rate),
                                  LivePanel::Clock::now(), gauge_folders);
    if (auto* message = std::get_if<std::string>(&opened)) {
      status = input_error(*message);
      unload_module(module);
    } else {
      // After own_module no unload_module follows on this path; the loaded module is left with the
      // panel.
      std::get<std::unique_ptr<LivePanel>>(opened)->own_module();
      if (flightgear)
        flightgear->attach(
            std::get<std::unique_ptr<LivePanel>>(opened)->host().aircraft(),
            LivePanel::Clock::now());
      auto listening = HttpServer::listen(
          address == "localhost" ? "127.0.0.1" : address, uint16_t(*port));
      if (auto* message = std::get_if<std::string>(&listening))
        status = input_error(*message);
      else
        serve_until_stopped(*std::get<std::unique_ptr<LivePanel>>(opened),
                            *std::get<std::unique_ptr<HttpServer>>(listening),
                            address, listen_given, options, flightgear.get());
    }
  }
  std::cout.flush();
  destroy_simulator_window();
  return status;
}

// corvelain_host flightgear-protocol DIR
int flightgear_protocol_command(int argc, char** argv) {
  if (argc != 3 || std::string(argv[2]).empty() ||
      std::string(argv[2]).starts_with("-"))
    return usage_error("flightgear-protocol: name the folder to write into");
  const std::string folder = argv[2];
  std::string error;
  if (!check_output_folder(folder, error)) return input_error(error);
  std::error_code made;
  // Reports failure through made instead of throwing; made is tested first below, so replace_file
  // runs only when the folder was created or already existed.
  std::filesystem::create_directories(folder, made);
  const std::string path = folder + "/corvelain.xml";
  if (made || !replace_file(path, flightgear_protocol_xml(), error))
    return input_error(made ? folder + ": " + made.message() : error);
  std::cout << "wrote " << path << "\n";
  return kExitOk;
}
