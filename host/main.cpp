// corvelain_host: loads the instrument module, builds the panel of a panel
// configuration file and runs a scenario script against it, printing what
// it observes; or, named first, one of its other commands.
#include <iterator>
#include <string_view>

#include "host/front/command_line.h"
#include "host/loader/platform.h"

namespace {

struct Verb {
  std::string_view name;
  int (*command)(int argc, char** argv);
};

constexpr Verb kVerbCommands[] = {
    {.name = "validate", .command = &validate_command},
    {.name = "inspect", .command = &inspect_command},
    {.name = "serve", .command = &serve_command},
    {.name = "sheet", .command = &sheet_command},
    {.name = "flightgear-protocol", .command = &flightgear_protocol_command},
};
static_assert(std::size(kVerbCommands) == 5);

}  // namespace

// Without a verb first, the command line is a run's.
int main(int argc, char** argv) {
  prepare_console();
  if (argc >= 2)
    for (const Verb& verb : kVerbCommands)
      if (verb.name == argv[1]) return verb.command(argc, argv);
  return run_command(argc, argv);
}
