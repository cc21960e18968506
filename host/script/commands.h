// The script language's commands, one row each, and the reading of a line
// into one of them.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/host.h"
#include "host/script/arguments.h"
#include "host/script/scenario.h"

namespace scenario {

inline constexpr size_t kCommandCount = 32;
// In the order --help-script lists them.
extern const std::span<const CommandRow, kCommandCount> kCommands;

// The row a line's words name: a two-word verb before a one-word one.
// Nullopt with the reason when there is none.
std::optional<size_t> find_command(const std::vector<std::string>& w,
                                   std::string& problem);
// Checks one command and reads its arguments; an empty result means it is
// well formed.
std::string check(ScenarioCommand& cmd, const Host& host, bool panel_settled);

enum class LineRead { kNothing, kCommand, kError };

// One line of a script: nothing (blank or a comment), a command checked
// against the host, or the reason it is not one.
LineRead read_line(std::string_view line, int line_number, const Host& host,
                   bool panel_settled, ScenarioCommand& cmd,
                   std::string& problem);

}  // namespace scenario
