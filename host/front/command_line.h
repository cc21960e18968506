// What the program's commands share: their exit statuses, the usage text,
// the two kinds of error and the reading of their options.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "host/module_file/read_module.h"

enum ExitCode {
  kExitOk = 0,
  kExitExpectationFailed = 1,  // or a command was refused
  kExitUsage = 2,
  // 3: the module called a service the host does not provide (host.cpp).
  kExitPictureNotWritten = 4,
};

void print_usage(std::ostream& out);
// "corvelain_host: MESSAGE" and where to find help, on standard error;
// kExitUsage.
int usage_error(const std::string& message);
// "corvelain_host: MESSAGE" on standard error; kExitUsage.
int input_error(const std::string& message);

// The words after the command, each "--name=VALUE" taken as "--name" and
// "VALUE" unless the option is one of `flags`, which take none.
std::vector<std::string> words_after(int argc, char** argv, int first,
                                     std::vector<std::string_view> flags);
// "unknown option '--pannel' (nearest: --panel)", after "COMMAND: ".
int unknown_option(const std::string& command, const std::string& arg,
                   std::vector<std::string> known);

// Reads a module file as bytes into `module`; false with `error` when it
// cannot be read or is no module.
bool inspect_file(const std::string& path, std::vector<uint8_t>& bytes,
                  InspectedModule& module, std::string& error);

// The commands, each given the whole command line.
int run_command(int argc, char** argv);
int validate_command(int argc, char** argv);
int inspect_command(int argc, char** argv);
int serve_command(int argc, char** argv);
int sheet_command(int argc, char** argv);
int flightgear_protocol_command(int argc, char** argv);
