/*
 * Holds what every command shares: the usage text, two error reporters, the splitting of
 * "--name=VALUE" words and the reading of a module file for inspection. A command first calls
 * words_after to get a flat list of words, then walks it, and on a bad word returns the status of
 * usage_error or unknown_option straight out as its exit code. Both reporters write to standard
 * error and return kExitUsage. inspect_file joins read_input_file and read_module, so a caller
 * handles a failure of either through one error string.
 */
#include "host/front/command_line.h"

#include <algorithm>
#include <iostream>
#include <string>
#include <variant>
#include <vector>

#include "host/core/nearest_names.h"
#include "host/files/read_file.h"

// Writes to whichever stream it is given; run_command sends it to standard output for --help and
// then exits 0. The default module name is streamed as its own piece between the literal parts of
// the text.
void print_usage(std::ostream& out) {
  out << "usage: corvelain_host [--module PATH] --panel FILE [--script FILE]\n"
         "                      [--replay FILE]\n"
         "                      [--pictures DIR] [--gauges DIR]...\n"
         "       corvelain_host validate [--module PATH] [--level N]\n"
         "                               [--seed S] [--cycles N]\n"
         "       corvelain_host inspect MODULE [--json] [--gauge NAME]\n"
         "                              [--bitmaps DIR]\n"
         "       corvelain_host inspect MODULE --against OTHER\n"
         "       corvelain_host serve [--module PATH] --panel FILE [--port N]\n"
         "                            [--rate N] [--listen ADDRESS]\n"
         "                            [--sheets DIR] [--gauges DIR]...\n"
         "                            [--flightgear PORT [--flightgear-from "
         "ADDRESS]\n"
         "                             [--flightgear-props PORT] [--record "
         "FILE]]\n"
         "                            [--replay FILE [--replay-speed X]]\n"
         "       corvelain_host flightgear-protocol DIR\n"
         "       corvelain_host sheet GAUGE|all [--out DIR] [--module PATH]\n"
         "       corvelain_host --help-script\n"
         "\n"
         "Loads the instrument module, opens the visible windows of the panel\n"
         "configuration FILE, runs the scenario script (if given) and prints\n"
         "a transcript of what the module did through the host.\n"
         "\n"
         "  --module PATH  the module to load (default: "
      << "Corvelain_Instr.gau"
      << "\n"
         "                 beside this program); natively the module linked\n"
         "                 in, or the module built as a shared library\n"
         "                 (build/native/module/Corvelain_Instr.so)\n"
         "  --panel FILE   panel configuration (panel.cfg)\n"
         "  --script FILE  scenario script; - reads standard input\n"
         "  --pictures DIR at the end, each open window as DIR/<section>.png\n"
         "                 (Window00.png, Vcockpit01.png)\n"
         "  --gauges DIR   a folder holding other modules the panel names\n"
         "                 (looked for in the panel's folder, then each\n"
         "                 --gauges DIR, then beside this program)\n"
         "  --help-script  the script commands, as a Markdown table\n"
         "  validate       drives every gauge of the module through the host:\n"
         "                 level 1 installs and updates each once, 2 adds\n"
         "                 install/kill cycles, two copies and windows opened\n"
         "                 and closed every frame, 3 click storms, drags and\n"
         "                 special and random values (seed S, printed), 4 a\n"
         "                 sound failure at every step (under Windows at\n"
         "                 every DirectSound call); sound devices and\n"
         "                 buffers must all be released at kill; exit\n"
         "                 status 1 on any failure; --cycles N install and\n"
         "                 kill cycles at level 2 (1000)\n"
         "  inspect        reads a module file as bytes without loading it "
         "and\n"
         "                 prints its exports, gauges, elements, mouse areas\n"
         "                 and resources as tables (--json: as JSON; --gauge:\n"
         "                 one gauge); --bitmaps DIR writes each bitmap as\n"
         "                 DIR/<id>.png; --against OTHER prints what differs\n"
         "                 in OTHER, exit status 1 when anything does\n"
         "  serve          runs the panel live for a web browser at\n"
         "                 http://127.0.0.1:PORT/ (printed when ready): its\n"
         "                 windows drawn as they change, script lines run as\n"
         "                 the page sends them, the transcript shown, the\n"
         "                 panel file read again when it changes, each\n"
         "                 module loaded again when its file is rebuilt;\n"
         "                 --port N\n"
         "                 (8018; 0 takes a free one), --rate N frames a\n"
         "                 second (18, 1 to 240), --listen ADDRESS "
         "(127.0.0.1;\n"
         "                 anyone who can reach another address can drive\n"
         "                 the panel), --sheets DIR serves the sheets written\n"
         "                 there (sheet all --out DIR) at /sheets/; runs\n"
         "                 until Ctrl-C; --flightgear PORT follows "
         "FlightGear's\n"
         "                 packets on 127.0.0.1:PORT (UDP; --flightgear-from\n"
         "                 ADDRESS: from that sender instead), "
         "--flightgear-props\n"
         "                 PORT sends the clicks to fgfs --telnet=PORT,\n"
         "                 --record FILE writes each packet with its arrival\n"
         "                 time, --replay FILE plays a recording (X times its\n"
         "                 pace); a script run takes --replay FILE too, its\n"
         "                 frames and seconds stepping through it\n"
         "  flightgear-protocol  writes DIR/corvelain.xml, the protocol file\n"
         "                 for FlightGear's Protocol/ folder\n"
         "  sheet          for the gauge named (all: every gauge) writes a\n"
         "                 calibration plot, GAUGE.plot.png, of every element\n"
         "                 that follows a value, swept through the running\n"
         "                 gauge, with its points and departures in\n"
         "                 GAUGE.plot.txt, a contact sheet of its states,\n"
         "                 GAUGE.sheet.png, and index.html, into DIR\n"
         "                 (sheets); a module this build cannot run is drawn\n"
         "                 from its records\n"
         "  --help         this text\n"
         "\n"
         "Options taking a value may be written --opt=VALUE. Ctrl-C or\n"
         "SIGTERM ends a run with the transcript so far written.\n"
         "\n"
         "Exit status: 0 ok, 1 an expectation failed or a command (an edit,\n"
         "a save, a point off its gauge) was refused, 2 bad usage or input,\n"
         "3 the module called a panel service this host does not provide,\n"
         "4 a picture could not be written.\n";
}

// Returns kExitUsage so a command can write `return usage_error(...)`. The second line, pointing
// to --help, is what sets it apart from input_error, which is for files or contents that cannot be
// used rather than for a bad command line.
int usage_error(const std::string& message) {
  std::cerr << "corvelain_host: " << message << "\n"
            << "Try 'corvelain_host --help'.\n";
  return kExitUsage;
}

int input_error(const std::string& message) {
  std::cerr << "corvelain_host: " << message << "\n";
  return kExitUsage;
}

// For argv {"corvelain_host", "inspect", "--gauge=ASI", "--json=1", "m.gau"}, with first 2 and
// flags {"--json"}, the result is "--gauge", "ASI", "--json=1", "m.gau". The flag keeps its "=1"
// whole, so the caller sees a word it does not know and refuses it, instead of dropping the value
// without a word.
std::vector<std::string> words_after(int argc, char** argv, int first,
                                     std::vector<std::string_view> flags) {
  std::vector<std::string> words;
  for (int i = first; i < argc; ++i) {
    const std::string arg = argv[i];
    // Only the first '=' splits, so "--panel=a=b.cfg" gives "--panel" and "a=b.cfg".
    const size_t equals = arg.find('=');
    // Words not starting with "--" (so "-h" and "-"), and words without '=', pass through
    // unchanged. "--panel=" splits into "--panel" and an empty value, which the commands refuse as
    // needing a value.
    if (!arg.starts_with("--") || equals == std::string::npos ||
        std::find(flags.begin(), flags.end(),
                  std::string_view(arg).substr(0, equals)) != flags.end()) {
      words.push_back(arg);
      continue;
    }
    words.push_back(arg.substr(0, equals));
    words.push_back(arg.substr(equals + 1));
  }
  return words;
}

// An empty `command`, as run_command passes, leaves the message without a "COMMAND: " prefix.
// `known` is taken by value so it can be moved into nearest_names.
int unknown_option(const std::string& command, const std::string& arg,
                   std::vector<std::string> known) {
  return usage_error(
      (command.empty() ? "" : command + ": ") + "unknown option '" + arg +
      "' (nearest: " + nearest_names(arg, std::move(known), 1) + ")");
}

// The caller keeps `bytes` because inspect_command later hands the same bytes to export_bitmaps.
// `module` is assigned only on success; on false it is left as it was.
bool inspect_file(const std::string& path, std::vector<uint8_t>& bytes,
                  InspectedModule& module, std::string& error) {
  // A read failure leaves read_input_file's own message in `error`, with no path added here.
  if (!read_input_file(path, kModuleFile, bytes, error)) return false;
  InspectResult read = read_module(bytes, path);
  // read_module's result holds either the inspected module or an InspectError; a failure is
  // reported prefixed with the path, for instance when the file is readable but is no module.
  if (auto* failure = std::get_if<InspectError>(&read)) {
    error = path + ": " + failure->message();
    return false;
  }
  // InspectError has been ruled out above, so the module is taken from the result by moving it.
  module = std::move(std::get<InspectedModule>(read));
  return true;
}
