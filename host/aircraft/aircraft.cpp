/*
 * Holds a simulated light aircraft: one value per table variable kept in values_ (indexed like
 * kVariables), plus radio frequencies and the transponder code kept as integer fields. BCD
 * variable reads are built from those fields by integer(), and BCD writes are decoded back into
 * them by set(); a word given through set_word overrides the derived word until set() or set_word
 * with no word clears it. apply_event turns simulator events into changes of values and targets,
 * and records events it cannot handle in separate lists. advance moves time forward: clock,
 * starter timer, flaps and cowl flaps toward their targets, the engine model, then the feed
 * callback. calculate answers only two fixed expressions.
 */
#include "host/aircraft/aircraft.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstring>

#include "host/aircraft/variables.h"
#include "host/files/text.h"

namespace {

using namespace aircraft_table;

// Events, by the number the simulator gives them.
enum Event : uint32_t {
  kAtcWindow = 65564,
  kMagnetoDown = 65634,
  kMagnetoUp = 65635,
  kCom1MhzDown = 65636,
  kCom1MhzUp = 65637,
  kNav1MhzDown = 65640,
  kNav1MhzUp = 65641,
  kNav1DecimalsDown = 65642,
  kNav1DecimalsUp = 65643,
  kNav2MhzDown = 65644,
  kNav2MhzUp = 65645,
  kNav2DecimalsDown = 65646,
  kNav2DecimalsUp = 65647,
  kTransponderThousandsUp = 65651,
  kTransponderHundredsUp = 65652,
  kTransponderTensUp = 65653,
  kTransponderUnitsUp = 65654,
  kThrottleSet = 65697,
  kVor1CourseSet = 65716,
  kViewStepForward = 65734,
  kViewStepBack = 65735,
  kPanelLightsToggle = 65750,
  kLandingLightsToggle = 65751,
  kFlapsExtend = 65758,
  kFlapsRetract = 65759,
  kPropellerSet = 65767,
  kMixtureSet = 65773,
  kMixtureCutOff = 65820,
  kNav1IdentOff = 65832,
  kNav2IdentOff = 65833,
  kAdfIdentOff = 65836,
  kNav1IdentOn = 65837,
  kNav2IdentOn = 65838,
  kAdfIdentOn = 65841,
  kPitotHeatToggle = 65858,
  kViewReset = 65875,
  kKneeboard = 65876,
  kGyroDriftUp = 65877,
  kGyroDriftDown = 65878,
  kKohlsmanUp = 65883,
  kKohlsmanDown = 65884,
  kStrobeLightsToggle = 65919,
  kThrottleIdle = 65927,
  kAdfCardSet = 66039,
  kLandingLightsOff = 66053,
  kMagnetosOff = 66057,
  kStarterOff = 66060,
  kAdfSet = 66122,
  kBeaconToggle = 66239,
  kBatteryToggle = 66241,
  kCowlFlapsOpen = 66243,
  kCowlFlapsClose = 66244,
  kAvionicsToggle = 66293,
  kStarter = 66300,
  kAttitudeBarsUp = 66318,
  kAttitudeBarsDown = 66319,
  kFuelPumpToggle = 66339,
  kGeneratorToggle = 66363,
  kGyroCage = 66373,
  kNavigationLightsToggle = 66379,
  kMapWindow = 66432,
  kCom1FractionDown = 66434,
  kCom1FractionUp = 66435,
  kTransponderThousandsDown = 66455,
  kTransponderHundredsDown = 66456,
  kTransponderTensDown = 66457,
  kTransponderUnitsDown = 66458,
  kAdfTenthDown = 66461,
  kAdfTenthUp = 66462,
  kFuelValveToggle = 66494,
  kPanelWindowToggle = 66506,
  kPanelWindowOpen = 66507,
  kPanelWindowClose = 66508,
  kAdfKhzUp = 66542,
  kAdfKhzDown = 66543,
};

// The COM and NAV bands are whole-MHz ranges, inclusive at both ends. Both wrap() and radio_khz
// use them.
constexpr int32_t kCom1LowMhz = 118;
constexpr int32_t kCom1HighMhz = 136;
constexpr int32_t kNavLowMhz = 108;
constexpr int32_t kNavHighMhz = 117;
// The ADF frequency is kept in tenths of kHz, so 1000 is 100.0 kHz and 17999 is 1799.9 kHz.
constexpr int32_t kAdfLowTenths = 1000;
constexpr int32_t kAdfHighTenths = 17999;
constexpr double kStarterHoldSeconds = 0.5;
// A flap notch is a quarter of full lever travel. Moving at full travel per second, one notch
// takes 0.25 s.
constexpr double kFlapsNotch = kLeverFull / 4;
constexpr double kFlapsPerSecond = kLeverFull;
constexpr double kCowlFlapsStep = 10.0;
constexpr double kCowlFlapsPercentPerSecond = 50.0;
constexpr double kKohlsmanStep = 1.0;
constexpr double kKohlsmanLow = 900.0;
constexpr double kKohlsmanHigh = 1100.0;
constexpr double kAttitudeBarsStep = 10.0;
// The scale for token 85, about 182.04 per degree, so it moves in step with each one-degree change
// of token 84.
constexpr double kGyroDriftStep = 65536.0 / 360.0;

// Decimal digits of a BCD word, or -1 when a nibble is above 9.
int64_t from_bcd(uint32_t word) {
  // Example: 0x1802 gives 1802, and 0x1A gives -1. Reading stops at the highest non-zero nibble,
  // and a zero word gives 0.
  int64_t result = 0;
  int64_t place = 1;
  for (; word != 0; word >>= 4, place *= 10) {
    uint32_t digit = word & 0xF;
    if (digit > 9) return -1;
    result += digit * place;
  }
  return result;
}

// Example: 1802 gives 0x1802. Zero or a negative number gives 0.
uint32_t to_bcd(int64_t number) {
  uint32_t result = 0;
  for (int shift = 0; number > 0; number /= 10, shift += 4)
    result |= static_cast<uint32_t>(number % 10) << shift;
  return result;
}

// 118.025 MHz is 0x1802: the BCD keeps two decimals, cutting the 25 kHz.
int32_t radio_bcd(int32_t khz) {
  // The thousands digit of the MHz is dropped. 118025 kHz gives 11802, minus 10000 leaves 1802,
  // which is 0x1802. 122800 gives 0x2280.
  return static_cast<int32_t>(to_bcd(khz / 10 - 10000));
}

// The inverse, restoring the cut 5 kHz of a .x2 or .x7 channel. -1 when the
// word is not a channel of the band.
int32_t radio_khz(uint32_t word, int32_t low_mhz, int32_t high_mhz,
                  bool quarter_channels) {
  int64_t digits = from_bcd(word);
  if (digits < 0 || digits > 9999) return -1;
  // Example: digits 1802 give 118 MHz and hundredths 02, so the last digit is 2.
  int64_t mhz = 100 + digits / 100;
  int64_t hundredths = digits % 100;
  int64_t last = hundredths % 10;
  if (mhz < low_mhz || mhz > high_mhz) return -1;
  int64_t khz = mhz * 1000 + hundredths * 10;
  // Channels ending .x0 or .x5 are exact. With quarter_channels, .x2 and .x7 get 5 kHz back, so
  // 118.02 gives 118025. Without it, that same word gives -1.
  if (last == 0 || last == 5) return static_cast<int32_t>(khz);
  if (quarter_channels && (last == 2 || last == 7))
    return static_cast<int32_t>(khz + 5);
  return -1;
}

int32_t wrap(int32_t value, int32_t low, int32_t high) {
  int32_t span = high - low + 1;
  // The remainder is taken twice because C++ % keeps the sign of a negative operand. wrap(117,
  // 118, 136): span 19, -1 % 19 = -1, (-1 + 19) % 19 = 18, result 136.
  return low + ((value - low) % span + span) % span;
}

double wrap_degrees(double degrees) {
  // Only one turn is corrected. Its one caller passes values in [-1, 361].
  if (degrees >= 360.0) return degrees - 360.0;
  if (degrees < 0.0) return degrees + 360.0;
  return degrees;
}

// First-order approach to a target; stable for any step length.
double approach(double value, double target, double time_constant,
                double seconds) {
  // For a positive step the factor seconds/(time_constant + seconds) lies between 0 and 1, so the
  // value never passes the target. Example: from 0 toward 100 with time constant 1 and 1 s gives
  // 50.
  return value + (target - value) * seconds / (time_constant + seconds);
}

constexpr const char* kCarburetorExpression =
    "(A:RECIP CARBURETOR TEMPERATURE:1,celsius)";
constexpr const char* kAtcIdExpression = "(A:ATC ID,string)";

}  // namespace

std::span<const AircraftVariable> aircraft_variables() { return kVariables; }

const AircraftVariable* find_aircraft_variable(int32_t token) {
  // index_of gives a negative index for a token not in the table, which becomes nullptr here.
  std::ptrdiff_t i = index_of(token);
  return i < 0 ? nullptr : &kVariables[i];
}

const AircraftVariable* find_aircraft_variable(std::string_view name) {
  // The name is searched row by row, ignoring case, and the first match wins.
  for (const AircraftVariable& row : kVariables)
    if (equal_ignoring_case(name, row.name)) return &row;
  return nullptr;
}

Aircraft::Aircraft()
    : com1_khz_(122800),
      nav1_khz_(110500),
      nav2_khz_(113900),
      adf_tenths_khz_(3500),
      transponder_code_(7000),
      registration_("F-GCVL CORVELAIN") {
  // Every variable gets one slot in table order. BCD rows hold 0.0 because their words come from
  // the frequency and code fields. The constructor starts with 122.800 MHz on COM1, an ADF of 3500
  // tenths (350.0 kHz) and code 7000.
  values_.reserve(kVariableCount);
  for (const AircraftVariable& row : kVariables)
    values_.push_back(row.bcd ? 0.0 : row.default_value);
}

double Aircraft::value(int32_t token) const {
  std::ptrdiff_t i = index_of(token);
  // An unknown token reads 0.0. For a BCD row this is the stored 0.0, not the word.
  return i < 0 ? 0.0 : values_[static_cast<std::size_t>(i)];
}

double& Aircraft::slot(int32_t token) {
  // Precondition: the token must be in the table, because a negative index_of result is not
  // checked here.
  return values_[static_cast<std::size_t>(index_of(token))];
}

// A model input: a value set by hand outside its range (infinities too) is
// clamped, and NaN reads as the variable's default.
double Aircraft::input(int32_t token, double low, double high) const {
  double v = value(token);
  // NaN can only come from a stored slot, since an unknown token reads 0.0, so the row looked up
  // here always exists.
  if (std::isnan(v)) v = find_aircraft_variable(token)->default_value;
  return std::clamp(v, low, high);
}

void Aircraft::lookup(ModuleVar& var) const {
  // The number is cleared first so an unknown token reads 0.
  var.value.number = 0.0;
  const AircraftVariable* row = find_aircraft_variable(var.token);
  if (row == nullptr) {
    // Each unknown non-zero token is recorded once, however often it is looked up. Token 0 is
    // never recorded.
    if (var.token != 0 &&
        std::find(unknown_tokens_.begin(), unknown_tokens_.end(), var.token) ==
            unknown_tokens_.end())
      unknown_tokens_.push_back(var.token);
    return;
  }
  if (row->bcd)
    var.value.integer = integer(var.token);
  else
    var.value.number = number(var.token);
}

double Aircraft::number(int32_t token) const {
  const AircraftVariable* row = find_aircraft_variable(token);
  if (row == nullptr) return 0.0;
  // A BCD row gives its word as a plain number, for example 0x2280 gives 8832.0.
  if (row->bcd) return integer(token);
  return value(token);
}

int32_t Aircraft::integer(int32_t token) const {
  // A word set through set_word takes precedence over every derived word and every stored value.
  if (!word_overrides_.empty()) {
    const auto word = word_overrides_.find(token);
    if (word != word_overrides_.end()) return word->second;
  }
  switch (token) {
    case 16:
      // The hundreds, tens and units of kHz: 3500 tenths is 350 kHz, which gives 0x350.
      return static_cast<int32_t>(to_bcd(adf_tenths_khz_ / 10 % 1000));
    case 18:
      // Bit 8 flags 1000 kHz or more, and the low bits hold the tenths digit. 12345 gives 256 + 5
      // = 261, and 3500 gives 0.
      return (adf_tenths_khz_ >= 10000 ? 256 : 0) + adf_tenths_khz_ % 10;
    case 23:
      return radio_bcd(com1_khz_);
    case 24:
      return radio_bcd(nav1_khz_);
    case 27:
      return radio_bcd(nav2_khz_);
    case 38:
      return static_cast<int32_t>(to_bcd(transponder_code_));
    default: {
      // Truncated toward zero and saturated, as a float64 read as an int32.
      double v = value(token);
      if (std::isnan(v)) return 0;
      // Examples: 3.9 gives 3, -3.9 gives -3, and 1e10 gives 2147483647.
      v = std::clamp(v, -2147483648.0, 2147483647.0);
      return static_cast<int32_t>(v);
    }
  }
}

void Aircraft::set_word(int32_t token, std::optional<int32_t> word) {
  const AircraftVariable* row = find_aircraft_variable(token);
  // Overrides apply only to BCD rows. An empty optional removes the override for that token.
  if (row == nullptr || !row->bcd) return;
  if (word)
    word_overrides_[token] = *word;
  else
    word_overrides_.erase(token);
}

bool Aircraft::set(int32_t token, double v) {
  const AircraftVariable* row = find_aircraft_variable(token);
  if (row == nullptr) return false;
  // The override is dropped first, so the value written now is what integer() returns.
  word_overrides_.erase(token);
  if (!row->bcd) {
    slot(token) = v;
    // The flap and cowl targets follow a hand-set position. Otherwise advance would move the
    // position back toward the old target.
    if (token == 329) flaps_target_ = input(329, 0.0, kLeverFull);
    if (token == 362) cowl_flaps_target_ = input(362, 0.0, 100.0);
    return true;
  }
  // A BCD value must be a whole number from 0 to 4294967295. NaN fails the first test.
  if (!(v >= 0.0 && v <= 0xFFFFFFFF.p0) ||
      v != static_cast<double>(static_cast<uint32_t>(v)))
    return false;
  uint32_t word = static_cast<uint32_t>(v);
  switch (token) {
    case 16: {
      int64_t digits = from_bcd(word);
      if (digits < 0 || digits > 999) return false;
      // Only the middle three digits change. From 3500, word 0x275 gives 2750 (275.0 kHz), keeping
      // the thousands and the tenths.
      adf_tenths_khz_ = adf_tenths_khz_ / 10000 * 10000 +
                        static_cast<int32_t>(digits) * 10 +
                        adf_tenths_khz_ % 10;
      return true;
    }
    case 18: {
      uint32_t thousands = word >= 256 ? 1 : 0;
      uint32_t tenths = word - thousands * 256;
      if (tenths > 9 || word >= 512) return false;
      // From 3500, word 261 (thousands 1, tenths 5) gives 10000 + 3500 + 5 = 13505. Any word of
      // 512 or more is rejected.
      adf_tenths_khz_ = static_cast<int32_t>(thousands) * 10000 +
                        adf_tenths_khz_ % 10000 / 10 * 10 +
                        static_cast<int32_t>(tenths);
      return true;
    }
    case 23:
    case 24:
    case 27: {
      bool com = token == 23;
      int32_t khz = com ? radio_khz(word, kCom1LowMhz, kCom1HighMhz, true)
                        : radio_khz(word, kNavLowMhz, kNavHighMhz, false);
      if (khz < 0) return false;
      (com ? com1_khz_ : token == 24 ? nav1_khz_ : nav2_khz_) = khz;
      return true;
    }
    case 38: {
      int64_t code = from_bcd(word);
      // Masking with 0x8888 rejects an 8 or 9 in any of the four digits, and above 7777 rejects a
      // fifth digit, for example 0x10000.
      if (code < 0 || code > 7777 || (word & 0x8888) != 0) return false;
      transponder_code_ = static_cast<int32_t>(code);
      return true;
    }
  }
  // A BCD row with no case above cannot be written.
  return false;
}

void Aircraft::copy_state_from(const Aircraft& other) {
  // Without this check, copying from itself would move window_actions_ out and then copy the
  // emptied actions back in.
  if (this == &other) return;
  WindowActions own = std::move(window_actions_);
  *this = other;
  window_actions_ = std::move(own);
}

void Aircraft::set_window_actions(WindowActions actions) {
  window_actions_ = std::move(actions);
}

void Aircraft::set_registration(std::string registration) {
  registration_ = std::move(registration);
}

void Aircraft::toggle(int32_t token) {
  double& v = slot(token);
  // Any positive value becomes 0. Zero, a negative value or NaN becomes 1.
  v = v > 0.0 ? 0.0 : 1.0;
}

// The selector's positions: 0 off, 1 right, 2 left, 3 both.
void Aircraft::step_magnetos(int direction) {
  // Token 399 counts 2 and token 400 counts 1. With both on the position is 3, and one step down
  // gives 2, leaving 399 on and 400 off. The ends clamp and do not wrap.
  int position = (input(399, 0, 1) > 0 ? 2 : 0) + (input(400, 0, 1) > 0);
  position = std::clamp(position + direction, 0, 3);
  slot(399) = position >= 2 ? 1.0 : 0.0;
  slot(400) = position % 2;
}

void Aircraft::apply_event(uint32_t event, uint32_t event_value) {
  auto com_mhz_step = [this](int32_t mhz_step) {
    // The MHz wraps within 118 to 136 and the kHz part is kept, so 136.500 up gives 118.500.
    int32_t mhz = wrap(com1_khz_ / 1000 + mhz_step, kCom1LowMhz, kCom1HighMhz);
    com1_khz_ = mhz * 1000 + com1_khz_ % 1000;
  };
  auto com_fraction_step = [this](int32_t khz_step) {
    // The kHz part wraps without carrying into the MHz: 118.975 plus 25 gives 118.000.
    int32_t fraction = wrap(com1_khz_ % 1000 + khz_step, 0, 999);
    com1_khz_ = com1_khz_ / 1000 * 1000 + fraction;
  };
  auto nav_mhz_step = [](int32_t& khz, int32_t step) {
    khz = wrap(khz / 1000 + step, kNavLowMhz, kNavHighMhz) * 1000 + khz % 1000;
  };
  auto nav_fraction_step = [](int32_t& khz, int32_t step) {
    khz = khz / 1000 * 1000 + wrap(khz % 1000 + step, 0, 999);
  };
  auto transponder_step = [this](int32_t place, int32_t step) {
    int32_t digit = transponder_code_ / place % 10;
    // Only one digit changes, wrapping 0 to 7. With 7000, thousands up turns 7 into 0, adding (0 -
    // 7) * 1000 for a code of 0.
    transponder_code_ += (wrap(digit + step, 0, 7) - digit) * place;
  };
  auto adf_step = [this](int32_t tenths) {
    // ADF steps stop at the band's ends instead of wrapping.
    adf_tenths_khz_ =
        std::clamp(adf_tenths_khz_ + tenths, kAdfLowTenths, kAdfHighTenths);
  };
  auto lever = [&](int32_t token) {
    // event_value is unsigned, so the lever lies between 0 and kLeverFull.
    slot(token) = std::min<double>(event_value, kLeverFull);
  };
  auto window = [&](const std::function<void(uint32_t)>& action) {
    // When no action is installed, the event is recorded as rejected.
    if (action)
      action(event_value);
    else
      rejected_events_.push_back({event, event_value});
  };

  switch (event) {
    case kPanelLightsToggle:
      toggle(10);
      break;
    case kPitotHeatToggle:
      toggle(13);
      break;
    case kLandingLightsToggle:
      toggle(14);
      break;
    case kBatteryToggle:
      toggle(364);
      break;
    case kBeaconToggle:
      toggle(368);
      break;
    case kStrobeLightsToggle:
      toggle(560);
      break;
    case kGeneratorToggle:
      toggle(565);
      break;
    case kNavigationLightsToggle:
      toggle(619);
      break;
    case kAvionicsToggle:
      toggle(740);
      break;
    case kFuelPumpToggle:
      toggle(891);
      break;
    case kFuelValveToggle:
      toggle(895);
      break;
    case kGyroCage:
      toggle(288);
      break;
    case kLandingLightsOff:
      slot(14) = 0.0;
      break;
    case kMagnetoUp:
      step_magnetos(1);
      break;
    case kMagnetoDown:
      step_magnetos(-1);
      break;
    case kMagnetosOff:
      slot(399) = 0.0;
      slot(400) = 0.0;
      break;
    case kStarter:
      slot(401) = 1.0;
      engine_.starter_seconds = kStarterHoldSeconds;
      break;
    case kStarterOff:
      slot(401) = 0.0;
      engine_.starter_seconds = 0.0;
      break;
    case kThrottleSet:
      lever(128);
      break;
    case kPropellerSet:
      lever(129);
      break;
    case kMixtureSet:
      lever(130);
      break;
    case kThrottleIdle:
      slot(128) = 0.0;
      break;
    case kMixtureCutOff:
      slot(130) = 0.0;
      break;
    case kCom1MhzDown:
      com_mhz_step(-1);
      break;
    case kCom1MhzUp:
      com_mhz_step(1);
      break;
    case kCom1FractionDown:
      com_fraction_step(-25);
      break;
    case kCom1FractionUp:
      com_fraction_step(25);
      break;
    case kNav1MhzDown:
      nav_mhz_step(nav1_khz_, -1);
      break;
    case kNav1MhzUp:
      nav_mhz_step(nav1_khz_, 1);
      break;
    case kNav1DecimalsDown:
      nav_fraction_step(nav1_khz_, -50);
      break;
    case kNav1DecimalsUp:
      nav_fraction_step(nav1_khz_, 50);
      break;
    case kNav2MhzDown:
      nav_mhz_step(nav2_khz_, -1);
      break;
    case kNav2MhzUp:
      nav_mhz_step(nav2_khz_, 1);
      break;
    case kNav2DecimalsDown:
      nav_fraction_step(nav2_khz_, -50);
      break;
    case kNav2DecimalsUp:
      nav_fraction_step(nav2_khz_, 50);
      break;
    case kTransponderThousandsUp:
      transponder_step(1000, 1);
      break;
    case kTransponderHundredsUp:
      transponder_step(100, 1);
      break;
    case kTransponderTensUp:
      transponder_step(10, 1);
      break;
    case kTransponderUnitsUp:
      transponder_step(1, 1);
      break;
    case kTransponderThousandsDown:
      transponder_step(1000, -1);
      break;
    case kTransponderHundredsDown:
      transponder_step(100, -1);
      break;
    case kTransponderTensDown:
      transponder_step(10, -1);
      break;
    case kTransponderUnitsDown:
      transponder_step(1, -1);
      break;
    case kAdfTenthDown:
      adf_step(-1);
      break;
    case kAdfTenthUp:
      adf_step(1);
      break;
    case kAdfKhzDown:
      adf_step(-10);
      break;
    case kAdfKhzUp:
      adf_step(10);
      break;
    case kAdfSet: {
      // The value is the BCD of the tenths: 0x3500 gives 3500 (350.0 kHz). A bad nibble gives -1,
      // which fails the range test.
      int64_t tenths = from_bcd(event_value);
      if (tenths < kAdfLowTenths || tenths > kAdfHighTenths)
        rejected_events_.push_back({event, event_value});
      else
        adf_tenths_khz_ = static_cast<int32_t>(tenths);
      break;
    }
    case kAdfCardSet:
      slot(22) = event_value % 360;
      break;
    case kVor1CourseSet:
      slot(45) = event_value % 360;
      break;
    case kAdfIdentOff:
      slot(880) = 0.0;
      // The ADF ident also sets token 880. The NAV idents change only the audio flags.
      ident_audio_.adf = false;
      break;
    case kAdfIdentOn:
      slot(880) = 1.0;
      ident_audio_.adf = true;
      break;
    case kNav1IdentOff:
      ident_audio_.nav1 = false;
      break;
    case kNav1IdentOn:
      ident_audio_.nav1 = true;
      break;
    case kNav2IdentOff:
      ident_audio_.nav2 = false;
      break;
    case kNav2IdentOn:
      ident_audio_.nav2 = true;
      break;
    case kFlapsExtend:
      // Flap and cowl flap events move only the targets. The positions follow in advance.
      flaps_target_ = std::min(flaps_target_ + kFlapsNotch, kLeverFull);
      break;
    case kFlapsRetract:
      flaps_target_ = std::max(flaps_target_ - kFlapsNotch, 0.0);
      break;
    case kCowlFlapsOpen:
      cowl_flaps_target_ = std::min(cowl_flaps_target_ + kCowlFlapsStep, 100.0);
      break;
    case kCowlFlapsClose:
      cowl_flaps_target_ = std::max(cowl_flaps_target_ - kCowlFlapsStep, 0.0);
      break;
    case kKohlsmanUp:
    case kKohlsmanDown: {
      double step = event == kKohlsmanUp ? kKohlsmanStep : -kKohlsmanStep;
      // The starting value is clamped first, so a hand-set value out of range steps from the
      // nearest end.
      slot(75) = std::clamp(input(75, kKohlsmanLow, kKohlsmanHigh) + step,
                            kKohlsmanLow, kKohlsmanHigh);
      break;
    }
    case kAttitudeBarsUp:
    case kAttitudeBarsDown: {
      double step =
          event == kAttitudeBarsUp ? kAttitudeBarsStep : -kAttitudeBarsStep;
      slot(612) = std::clamp(input(612, -100, 100) + step, -100.0, 100.0);
      break;
    }
    case kGyroDriftUp:
    case kGyroDriftDown: {
      double sign = event == kGyroDriftUp ? 1.0 : -1.0;
      // Token 84 wraps once into degrees, while token 85 keeps adding steps with no wrap.
      slot(84) = wrap_degrees(input(84, 0, 360) + sign);
      slot(85) = input(85, -1e9, 1e9) + sign * kGyroDriftStep;
      break;
    }
    case kPanelWindowOpen:
      window(window_actions_.open);
      break;
    case kPanelWindowClose:
      window(window_actions_.close);
      break;
    case kPanelWindowToggle:
      window(window_actions_.toggle);
      break;
    case kViewStepForward:
    case kViewStepBack:
    case kViewReset:
    case kAtcWindow:
    case kKneeboard:
    case kMapWindow:
      // These events are passed to the host unchanged.
      host_events_.push_back({event, event_value});
      break;
    default:
      unknown_events_.push_back({event, event_value});
      break;
  }
}

void Aircraft::move_toward(int32_t token, double target, double full,
                           double rate, double seconds) {
  // The position comes closer by at most rate * seconds and lands on the target without passing
  // it.
  double position = input(token, 0.0, full);
  double step = rate * seconds;
  slot(token) = position < target ? std::min(position + step, target)
                                  : std::max(position - step, target);
}

// The engine and its electrical system. Every input is read through input(),
// so values set by hand out of range cannot drive the model out of range.
void Aircraft::run_engine(double seconds) {
  double oat = input(341, -80.0, 80.0);
  double throttle = input(128, 0.0, kLeverFull) / kLeverFull;
  double mixture = input(130, 0.0, kLeverFull) / kLeverFull;
  double rpm = input(390, 0.0, 5000.0);
  bool battery = input(364, 0, 1) > 0;
  bool generator = input(565, 0, 1) > 0;
  bool fuel_valve = input(895, 0, 1) > 0;
  bool fuel_pump = input(891, 0, 1) > 0;
  bool ignition = input(399, 0, 1) > 0 || input(400, 0, 1) > 0;
  double left_level = input(291, 0.0, kFullTank);
  double right_level = input(297, 0.0, kFullTank);
  // Fuel needs the valve open, mixture above 10 % and some fuel in either tank.
  bool fuel = fuel_valve && mixture > 0.1 && (left_level + right_level) > 0;

  // Generator volts rise with rpm and reach 28.5 V at 1000 rpm, so 500 rpm gives 14.25 V.
  double generator_volts = generator ? std::min(28.5, rpm * 28.5 / 1000) : 0;
  double battery_volts = battery ? 24.0 : 0.0;
  // Without the battery the bus is dead even while the generator turns.
  double bus_volts = battery ? std::max(battery_volts, generator_volts) : 0.0;
  // Cranking needs more than 20 V, which the 24 V battery gives on its own.
  bool cranking = input(401, 0, 1) > 0 && bus_volts > 20.0;

  // The engine stops first and then may start. A start needs rpm of at least 150, which cranking
  // toward 250 reaches within a few steps.
  if (!(ignition && fuel)) engine_.running = false;
  if (!engine_.running && ignition && fuel && rpm >= 150.0)
    engine_.running = true;

  double target_rpm = 0.0;
  double time_constant = 1.5;
  if (engine_.running) {
    // The running target runs from 700 rpm at idle to 2400 rpm at full throttle.
    target_rpm = 700.0 + 1700.0 * throttle;
    time_constant = 1.0;
  }
  if (cranking && target_rpm < 250.0) {
    target_rpm = 250.0;
    time_constant = 0.5;
  }
  rpm = approach(rpm, target_rpm, time_constant, seconds);
  // A stopped engine snaps to zero rpm rather than creeping toward it.
  if (!engine_.running && !cranking && rpm < 0.5) rpm = 0.0;
  slot(390) = rpm;

  // The volts are worked out again from this step's rpm so the outputs match it.
  generator_volts = generator ? std::min(28.5, rpm * 28.5 / 1000) : 0.0;
  bus_volts = battery ? std::max(battery_volts, generator_volts) : 0.0;
  slot(753) = bus_volts;
  slot(755) = input(740, 0, 1) > 0 ? bus_volts : 0.0;
  slot(759) = battery_volts;
  slot(761) = generator_volts;

  // The load is 1.0 at 2400 rpm.
  double load = rpm / 2400.0;
  double running = engine_.running ? 1.0 : 0.0;
  slot(418) = approach(input(418, 0.0, 1e6), rpm * 20.0, 1.0, seconds);

  // Oil temperature is stored in Rankine and handled here in Celsius.
  double oil_celsius = (input(416, 0.0, 2000.0) - kRankineZero) / 1.8;
  double oil_target = oat + running * (25.0 + 55.0 * load);
  oil_celsius = approach(oil_celsius, oil_target, 120.0, seconds);
  slot(416) = oil_celsius * 1.8 + kRankineZero;

  double cowl = input(362, 0.0, 100.0);
  double cht_celsius = (input(415, 0.0, 3000.0) - kRankineZero) / 1.8;
  // Fully open cowl flaps lower the cylinder head target by 30 degrees C.
  double cht_target = oat + running * (70.0 + 130.0 * load - 0.3 * cowl);
  cht_celsius = approach(cht_celsius, cht_target, 60.0, seconds);
  slot(415) = cht_celsius * 1.8 + kRankineZero;

  double pump_kpa = fuel_pump && bus_volts > 20.0 ? 30.0 : 0.0;
  double engine_pump_kpa = 25.0 * std::min(1.0, rpm / 700.0);
  // The electric pump gives 30 kPa only with more than 20 V on the bus. The engine pump reaches 25
  // kPa at 700 rpm. The higher of the two counts, and nothing flows with the valve shut.
  double fuel_kpa = fuel_valve ? std::max(pump_kpa, engine_pump_kpa) : 0.0;
  slot(425) =
      approach(input(425, 0.0, 1e6), fuel_kpa * kPsfPerKpa, 0.5, seconds);

  // A stopped engine reads sea-level pressure. Running, it reads 25 % at idle up to 95 % at full
  // throttle.
  double manifold_target =
      kSeaLevelPsf * (engine_.running ? 0.25 + 0.7 * throttle : 1.0);
  slot(391) = approach(input(391, 0.0, 1e5), manifold_target, 0.3, seconds);

  // The carburetor temperature is kept only in engine_ and is read through calculate.
  engine_.carburetor_celsius =
      approach(engine_.carburetor_celsius, oat - 5.0 * running, 20.0, seconds);

  if (engine_.running) {
    double gallons_per_hour = 1.5 + 8.5 * throttle;
    auto burn = [&](int32_t level_token, int32_t capacity_token, double level) {
      double capacity = input(capacity_token, 0.0, 1e6);
      if (capacity <= 0.0) return;
      // The burn is split between the tanks. At full throttle that is 10 gal/h, or 5 gal/h from
      // each tank, so one second takes 5/3600 gallon, scaled by capacity to the full-tank scale.
      double used = gallons_per_hour / 2 * seconds / 3600.0;
      slot(level_token) = std::max(0.0, level - used / capacity * kFullTank);
    };
    burn(291, 292, left_level);
    burn(297, 298, right_level);
  }
}

void Aircraft::advance(double seconds) {
  // Steps longer than an hour count as an hour; a step that is not a
  // positive number moves nothing.
  if (!(seconds > 0.0)) return;
  // The cap keeps the clock below 172800 s, so the single wrap below is enough.
  seconds = std::min(seconds, 3600.0);

  double clock = input(557, 0.0, 86400.0) + seconds;
  slot(557) = clock >= 86400.0 ? clock - 86400.0 : clock;
  double elapsed = value(604);
  // Elapsed time has no cap. A value that is not finite restarts from zero.
  slot(604) = (std::isfinite(elapsed) ? elapsed : 0.0) + seconds;

  // The starter lets go by itself once kStarterHoldSeconds has run out.
  if (engine_.starter_seconds > 0.0) {
    engine_.starter_seconds -= seconds;
    if (engine_.starter_seconds <= 0.0) {
      engine_.starter_seconds = 0.0;
      slot(401) = 0.0;
    }
  }
  if (model_enabled_) {
    move_toward(329, flaps_target_, kLeverFull, kFlapsPerSecond, seconds);
    // Token 328 gives token 329 as a percentage of full travel.
    slot(328) = value(329) * 100.0 / kLeverFull;
    move_toward(362, cowl_flaps_target_, 100.0, kCowlFlapsPercentPerSecond,
                seconds);
    run_engine(seconds);
  }
  // The feed runs last, so it sees the state after this step.
  if (feed_) feed_(*this, seconds);
}

bool Aircraft::calculate(const char* expression, double* result_number,
                         const char** result_text, std::string& diagnostic) {
  diagnostic.clear();
  if (expression == nullptr) {
    diagnostic = "calculator: no expression given";
    return false;
  }
  // Expressions must match exactly, character for character.
  if (std::strcmp(expression, kCarburetorExpression) == 0) {
    if (result_number == nullptr) {
      diagnostic = std::string("calculator: ") + expression +
                   " gives a number but no number destination was given";
      return false;
    }
    *result_number = engine_.carburetor_celsius;
    return true;
  }
  if (std::strcmp(expression, kAtcIdExpression) == 0) {
    if (result_text == nullptr) {
      diagnostic = std::string("calculator: ") + expression +
                   " gives a text but no text destination was given";
      return false;
    }
    // The text is copied so the returned pointer stays valid until text_result_ is next changed.
    text_result_ = registration_;
    *result_text = text_result_.c_str();
    return true;
  }
  diagnostic = std::string("calculator: cannot evaluate \"") + expression +
               "\"; this aircraft answers only \"" + kCarburetorExpression +
               "\" and \"" + kAtcIdExpression + "\"";
  return false;
}
