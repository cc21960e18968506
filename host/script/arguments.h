// The parameters of the script language's commands and the checking of
// each argument against them and the panel.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/core/host.h"
#include "host/script/scenario.h"

namespace scenario {

// A held button answers again every third frame: six times a second.
inline constexpr int kRepeatFrames = 3;
inline constexpr int kDefaultDragSteps = 4;
inline constexpr double kDefaultTolerance = 0.0005;
// Longest run one command may ask for: an hour of simulated time.
inline constexpr int64_t kMaxFrames = int64_t{3600} * kFramesPerSecond;

inline constexpr std::string_view kElementFields[] = {
    "value", "x", "y", "rotation", "angle", "index", "text", "drawn"};

// What a parameter accepts. The last parameter of a command may be a list
// (kTexts, kEvents) that takes the rest of the line.
enum class Kind : uint8_t {
  kNone,  // past the last parameter
  kText,
  kTexts,
  kWhole,
  kX,  // a point on the gauge named before, in its background's pixels
  kY,
  kFailureKey,  // a key some element of the panel lists
  kNumber,
  kGauge,
  kVariable,
  kWindow,
  kDrawable,  // a window by ident or by section ("Vcockpit01"); `whole` is
              // its place in the panel
  kChoice,    // one of the words of its name, "left|right"
  kFrames,
  kSeconds,
  kSteps,
  kEvents,
  kField,
  kFile,
  kPlaced,  // a gauge the panel places now, for an edit: checked when the
            // line runs too, since earlier edits change the panel
};

struct Param {
  Kind kind = Kind::kNone;
  std::string_view name;
  bool optional = false;
};

inline constexpr size_t kMaxParams = 6;

class Runner;

// One command of the language: how it is written, what it does, how its
// arguments are checked and how it runs. Checking reads the arguments into
// the command once; running only uses what checking read.
struct CommandRow {
  std::string_view verb;  // one word, or two ("expect var")
  std::array<Param, kMaxParams> params;
  std::string_view help;
  // Checks beyond each argument's own (arguments that depend on others).
  std::string (*check)(ScenarioCommand& cmd) = nullptr;
  void (Runner::*run)(const ScenarioCommand& cmd) = nullptr;
  bool edits = false;  // changes the panel
};

bool is_list(Kind kind);
// The command as --help-script shows it: "click GAUGE X Y [left|right]".
std::string usage(const CommandRow& row);
// "left|right" as "left or right".
std::string choices_text(std::string_view name);
bool is_choice(std::string_view name, std::string_view word);

// Why a command cannot name this gauge: the panel does not place it. The
// references it places that only another module's prefix tells from it
// are named, else the nearest it does place.
std::string placed_problem(const Host& host, const ScenarioArgument& arg);

// Reads one argument into `arg`; the reason when it is not what `param`
// accepts.
// After an edit in a script the panel the later lines meet is not the one
// read now: their gauges and failure keys are checked for their shape only,
// and the gauges again when they run.
std::string read_argument(const CommandRow& row, const Param& param,
                          const Host& host, bool panel_settled,
                          ScenarioArgument& arg);

// add MODULE!GAUGE WINDOW X Y [W H] [TEXT]: the words after Y are a size
// when the first two are numbers, and a parameter text after it.
std::string check_add(ScenarioCommand& cmd);
std::string check_positive_size(ScenarioCommand& cmd);
// expect element: the value (and tolerance) are numbers unless the field is
// a text or the drawn state.
std::string check_element_value(ScenarioCommand& cmd);

}  // namespace scenario
