/*
 * Runs the default command: it loads the module, builds the panel from its configuration file,
 * runs a scenario script against it and writes the transcript. Every input file and folder is read
 * or checked, and the panel and any FlightGear recording parsed, before the simulator window is
 * created, so these errors return without anything to tear down. After that, the window, the
 * module, the other modules and the built host are torn down in the reverse order of setup on
 * every path. The script's edit verbs may replace the host during the run. A Ctrl-C or SIGTERM
 * lets the session end early; the process then ends as that signal would have.
 */
#include <algorithm>
#include <csignal>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "host/core/nearest_names.h"
#include "host/files/read_file.h"
#include "host/files/text.h"
#include "host/flightgear/flightgear_link.h"
#include "host/front/command_line.h"
#include "host/loader/loader.h"
#include "host/loader/other_modules.h"
#include "host/loader/platform.h"
#include "host/panel_file/panel_config.h"
#include "host/render/render.h"
#include "host/script/build_panel.h"
#include "host/script/scenario.h"
#include "host/serve/http_server.h"

namespace {

// What interrupted a run, for its transcript's last line.
const char* interrupting_signal() {
  // Zero means no stop was requested; any signal other than SIGTERM is reported as SIGINT.
  switch (stop_request_signal()) {
    case 0:
      return nullptr;
    case SIGTERM:
      return "SIGTERM";
    default:
      return "SIGINT";
  }
}

// Ends as the signal would have, had it not been caught: the status a shell
// shows is 130 for SIGINT, 143 for SIGTERM.
int end_as_signalled(int signal) {
#ifdef _WIN32
  // Windows has no re-raise here, so the status is only computed; SIGINT, 2, gives 130.
  return 128 + signal;
#else
  // The default handler is restored first so that raising the signal ends the process as
  // signalled. The return is reached only if the raise does not end it.
  std::signal(signal, SIG_DFL);
  std::raise(signal);
  return 128 + signal;
#endif
}

constexpr std::string_view kVerbs[] = {"validate", "inspect", "serve", "sheet"};

// A word of the run's command line that is no option: a command out of
// place, a file without its option, or a misspelt command.
int unexpected_word(const std::vector<std::string>& words, size_t at) {
  const std::string& word = words[at];
  if (std::find(std::begin(kVerbs), std::end(kVerbs), word) !=
      std::end(kVerbs)) {
    // Rebuilds the line with the command moved first: "--panel p.cfg serve" becomes
    // "corvelain_host serve --panel p.cfg".
    std::string line = "corvelain_host " + word;
    for (size_t i = 0; i < words.size(); ++i)
      if (i != at) line += " " + words[i];
    return usage_error("the command comes first: " + line);
  }
  const std::string lower = lower_ascii(word);
  // The word must be longer than the suffix, so a bare ".cfg" is not taken for a panel file.
  const auto ends_with = [&](std::string_view suffix) {
    return lower.size() > suffix.size() && lower.ends_with(suffix);
  };
  if (ends_with(".cfg"))
    return usage_error("unexpected '" + word +
                       "': a panel file comes as --panel " + word);
  if (ends_with(".scn"))
    return usage_error("unexpected '" + word +
                       "': a script comes as --script " + word);
  // Only a first word with no dot or slash is taken as a misspelt command; anything path-like
  // falls through to the general message.
  if (at == 0 && word.find_first_of("./\\") == std::string::npos)
    return usage_error(
        "unknown command '" + word + "' (nearest: " +
        nearest_names(word, {std::begin(kVerbs), std::end(kVerbs)}, 1) +
        "); the command comes first, its options after it");
  return usage_error("unexpected '" + word +
                     "': each file comes after its option (--panel FILE, "
                     "--script FILE), a command (validate, inspect, serve, "
                     "sheet) first");
}

}  // namespace

// corvelain_host [--module PATH] --panel FILE [--script FILE] [--replay FILE]
//                [--pictures DIR] [--gauges DIR]...
int run_command(int argc, char** argv) {
  std::string module_path, panel_path, script_path, pictures_path, replay_path;
  std::vector<std::string> gauge_folders;
  // Starts at 1 because this command has no command word. "--help=x" stays whole and is reported
  // as an unknown option.
  const std::vector<std::string> words =
      words_after(argc, argv, 1, {"--help", "--help-script"});
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& arg = words[i];
    // Words are handled in order, so a bad word before --help still fails first.
    if (arg == "--help" || arg == "-h") {
      print_usage(std::cout);
      return kExitOk;
    }
    if (arg == "--help-script") {
      print_scenario_commands(std::cout);
      return kExitOk;
    }
    // --gauges may repeat; the folders are kept in the order given and passed to build_panel.
    if (arg == "--gauges") {
      if (i + 1 >= words.size() || words[i + 1].empty())
        return usage_error(arg + " needs a value");
      gauge_folders.push_back(words[++i]);
      continue;
    }
    std::string* target = arg == "--module"     ? &module_path
                          : arg == "--panel"    ? &panel_path
                          : arg == "--script"   ? &script_path
                          : arg == "--pictures" ? &pictures_path
                          : arg == "--replay"   ? &replay_path
                                                : nullptr;
    // A bare word, or "-" on its own, cannot be an option, so it is explained by unexpected_word
    // rather than with a nearest option.
    if (target == nullptr && (!arg.starts_with("-") || arg == "-"))
      return unexpected_word(words, i);
    if (target == nullptr)
      return unknown_option(
          "", arg,
          {"--module", "--panel", "--script", "--pictures", "--replay",
           "--gauges", "--help", "--help-script"});
    if (i + 1 >= words.size() || words[i + 1].empty())
      return usage_error(arg + " needs a value");
    if (!target->empty()) return usage_error(arg + " given twice");
    *target = words[++i];
  }
  if (panel_path.empty()) return usage_error("--panel FILE is required");

  std::string panel_text, script_text, error;
  if (!read_input_file(panel_path, kPanelFile, panel_text, error))
    return input_error(error);
  if (!script_path.empty() &&
      !read_input_file(script_path, kScriptFile, script_text, error))
    return input_error(error);
  if (!pictures_path.empty() && !check_output_folder(pictures_path, error))
    return input_error(error);
  for (const std::string& folder : gauge_folders)
    if (!check_input_folder(folder, error)) return input_error(error);
  PanelConfigResult parsed = parse_panel_config(panel_text, panel_path);
  if (auto* parse_error = std::get_if<PanelConfigError>(&parsed))
    return input_error(parse_error->message());
  PanelConfig& panel = std::get<PanelConfig>(parsed);
  // A replay steps through its recording by the script's frames.
  std::unique_ptr<FlightGearLink> replay;
  // The recording is read before the module is loaded, so a bad recording fails without loading
  // anything.
  if (!replay_path.empty()) {
    auto read = read_flightgear_recording(replay_path);
    if (auto* why = std::get_if<std::string>(&read)) return input_error(*why);
    replay = FlightGearLink::replay(
        std::move(std::get<FlightGearRecording>(read)), 1.0, true);
  }

  // The window must exist before the module loads, and is destroyed on the load-failure path as
  // well as at the end.
  create_simulator_window();
  LoadedModule module;
  if (!load_module(module_path, module, error)) {
    destroy_simulator_window();
    return input_error(error);
  }
  OtherModules others;
  int status = kExitOk;
  int interrupted = 0;  // the signal that ended the run
  {
    // The enclosing block ends the host, session and editor before the modules are unloaded below.
    auto built =
        build_panel(module, std::move(panel), gauge_folders, others, {});
    if (auto* message = std::get_if<std::string>(&built)) {
      status = input_error(*message);
    } else {
      std::unique_ptr<Host> host = std::move(std::get<BuiltPanel>(built).host);
      if (replay)
        replay->attach(host->aircraft(), FlightGearLink::Clock::now());
      ScenarioScript script;
      // Without --script the text is empty and "-" stands for its name in messages.
      if (!parse_scenario(script_text, script_path.empty() ? "-" : script_path,
                          *host, script, error)) {
        status = input_error(error);
      } else {
        WindowRenderer& renderer = *std::get<BuiltPanel>(built).renderer;
        // Ctrl-C or SIGTERM ends the run after the frame in hand, the
        // transcript written up to it; a second one ends the process.
        watch_for_stop_request();
        ScenarioSession session(*host, std::cout, std::cerr,
                                {.renderer = &renderer,
                                 .pictures_folder = pictures_path,
                                 .interruption = &interrupting_signal},
                                script.file);
        // The edit verbs rebuild the panel on a new host, as serve's reload
        // does; standard input as a panel file is not written back.
        PanelEditor editor(panel_path, panel_text);
        if (panel_path != kStandardInput)
          session.allow_edits(editor, [&](PanelConfig edited) -> std::string {
            auto rebuilt = build_panel(module, std::move(edited), gauge_folders,
                                       others, {.first_frame = host->frame()});
            if (auto* why = std::get_if<std::string>(&rebuilt)) return *why;
            auto next = std::move(std::get<BuiltPanel>(rebuilt).host);
            session.replace_host(*next);
            host = std::move(next);
            return "";
          });
        const ScenarioOutcome outcome =
            run_scenario(script, session, std::cout);
        // If both pictures and expectations fail, the assignment below wins and the status is 1.
        if (outcome.failed_pictures > 0) status = kExitPictureNotWritten;
        if (outcome.failed_expectations > 0 || outcome.refused_edits > 0)
          status = kExitExpectationFailed;
        if (outcome.interrupted_by != nullptr)
          interrupted = stop_request_signal();
      }
    }
  }
  // Flushed here because ending by a re-raised signal would not flush standard output's buffer.
  std::cout.flush();
  unload_other_modules(others);
  unload_module(module);
  destroy_simulator_window();
  // An interruption outranks any other status.
  if (interrupted != 0) return end_as_signalled(interrupted);
  return status;
}
