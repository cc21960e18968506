// The link between the host's aircraft and FlightGear's: one row per
// aircraft variable, naming the FlightGear property that carries it, how
// its value converts, and which way it goes. FlightGear's generic protocol
// file, the packets' checks and the property server's `set` lines all come
// from this one table, so the two sides cannot disagree.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class Aircraft;

enum class LinkConversion : uint8_t {
  kHostOnly,      // FlightGear has no such property: the host's own
  kScale,         // host = flightgear * scale + offset
  kSwitch,        // 0/1 from a boolean: above 0.5 is on
  kRadioMhz,      // a radio's BCD word from its frequency in MHz
  kAdfKhz,        // ADF_FREQUENCY's BCD word from the ADF's kHz
  kAdfExtended,   // ADF_FREQUENCY_EXTENDED from the ADF's kHz
  kTransponder,   // the BCD word from the four-digit code, e.g. 7000
  kMagnetoLeft,   // from the key's position: 0 off, 1 right, 2 left, 3 both
  kMagnetoRight,  //
  kToFrom,        // 1 to, 2 from, 0 no signal, from the to and from flags
  kFuelSelector,  // open when either tank feeds; both set alike
};

enum class LinkDirection : uint8_t {
  kHostOnly,
  kFromFlightGear,
  // FlightGear drives the variable and a click on the panel sets it there.
  kBothWays,
};

struct LinkRow {
  const char* variable = "";  // the host's name (aircraft_variables())
  const char* property = "";  // FlightGear's, "" for the host's own
  // kToFrom's from-flag, kFuelSelector's right tank; null for the others.
  const char* second_property = nullptr;
  const char* flightgear_unit = "";
  LinkConversion conversion = LinkConversion::kHostOnly;
  double scale = 1.0;
  double offset = 0.0;
  // FlightGear's values outside this range, in its unit, are no reading of
  // a flying aircraft: a packet holding one is refused.
  double low = 0.0;
  double high = 0.0;
  LinkDirection direction = LinkDirection::kHostOnly;
  const char* note = "";  // for the host's own: why
};

inline constexpr size_t kLinkRowCount = 66;
std::span<const LinkRow> link_rows();

// The packet's fields in order: each row with a property gives one, a
// kToFrom row two.
inline constexpr size_t kLinkFieldCount = 57;
struct PacketField {
  const char* property = "";
  size_t row = 0;
};
std::span<const PacketField> link_fields();

// A field's text is at most this long ("-12345.678901" fits twice over),
// and a packet at most all of them with their separators and line end.
inline constexpr size_t kLinkFieldMaxBytes = 24;
inline constexpr size_t kLinkPacketMaxBytes =
    kLinkFieldCount * (kLinkFieldMaxBytes + 1) + 2;

// FlightGear's Protocol/corvelain.xml: its generic protocol sending every
// field of the table, tab-separated, one packet a line.
std::string flightgear_protocol_xml();

enum class PacketFault : uint8_t {
  kNone,
  kTooLong,
  kFieldCount,
  kNotANumber,
  kNotFinite,
  kOutOfRange,
};

// A packet's values converted into the host's units, row by row (the
// host's own rows are left out of it).
struct LinkValues {
  std::array<double, kLinkRowCount> host{};
};

// Reads a packet as the protocol writes it; anything else is a fault named
// in `detail` ("field 3 (/orientation/heading-deg): 'abc' is not a number")
// and leaves `values` unusable. Never reads past `bytes`.
PacketFault decode_link_packet(std::string_view bytes, LinkValues& values,
                               std::string& detail);

// Writes a decoded packet's values into the aircraft.
void apply_link_values(const LinkValues& values, Aircraft& aircraft);

// The host's values of the rows that go both ways, as last sent or heard.
struct LinkControls {
  std::array<double, kLinkRowCount> host{};
};
LinkControls link_controls(const Aircraft& aircraft);

// One `set PROPERTY VALUE` for each property whose host value differs from
// `seen`, in table order, each property once.
struct LinkSet {
  std::string property;
  std::string value;
};
std::vector<LinkSet> link_changes(const LinkControls& seen,
                                  const Aircraft& aircraft);
