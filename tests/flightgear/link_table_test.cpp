// The link table against the host's aircraft, the protocol file it writes,
// packets good and bad, and the link over a real UDP socket and a fake
// property server.
#include "host/flightgear/link_table.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "host/aircraft/aircraft.h"
#include "host/flightgear/flightgear_link.h"
#include "host/net/net.h"

namespace {

using Clock = std::chrono::steady_clock;

// A packet as FlightGear's generic protocol writes it, every field at a
// plausible in-flight reading unless `overrides` says otherwise.
std::string packet(
    const std::vector<std::pair<std::string, std::string>>& overrides = {}) {
  // The fields are written in link_fields order. Each takes "0.000000" when its row's range holds
  // zero, otherwise the row's low bound as std::to_string writes it. Named variables then get the
  // readings below, and `overrides` replace values by FlightGear property. If a property appears
  // twice in `overrides`, the later entry wins.
  std::string out;
  for (size_t f = 0; f < kLinkFieldCount; ++f) {
    const PacketField& field = link_fields()[f];
    const LinkRow& row = link_rows()[field.row];
    // For example, a row from 0 to 100 starts at "0.000000"; a row whose range lies wholly above
    // zero starts at its low bound, so every default is within its row's range.
    std::string value = row.low <= 0 && row.high >= 0 ? "0.000000" : "";
    const std::string_view name = row.variable;
    if (value.empty()) value = std::to_string(row.low);
    if (name == "COM1_FREQUENCY") value = "118.025000";
    if (name == "NAV1_FREQUENCY" || name == "NAV2_FREQUENCY")
      value = "110.500000";
    if (name == "ADF_FREQUENCY" || name == "ADF_FREQUENCY_EXTENDED")
      value = "1350.500000";
    if (name == "KOHLSMAN_SETTING") value = "1013.250000";
    if (name == "AIRSPEED") value = "95.500000";
    if (name == "ALTITUDE") value = "4012.000000";
    if (name == "ENGINE_RPM") value = "2300.000000";
    if (name == "MAGNETIC_HEADING") value = "93.000000";
    if (name == "TRANSPONDER_CODE") value = "1200.000000";
    if (name == "MAGNETO_LEFT" || name == "MAGNETO_RIGHT") value = "3.000000";
    if (name == "BATTERY_MASTER") value = "1.000000";
    for (const auto& [property, text] : overrides)
      if (property == field.property) value = text;
    // Tabs between fields and a newline at the end, matching the var_separator and line_separator
    // that the protocol test expects in the XML.
    if (f > 0) out += '\t';
    out += value;
  }
  return out + "\n";
}

// Reads a host variable by its name as a number; the integer-valued radio variables are read
// through aircraft.integer instead.
double host_value(const Aircraft& aircraft, const char* name) {
  return aircraft.number(find_aircraft_variable(name)->token);
}

// Every aircraft variable has a link row at the same index. A host-only row must give a note
// saying why, and every other row must name a FlightGear property path starting with '/'.
TEST(LinkTable, HasOneRowPerAircraftVariableInItsOrder) {
  const auto variables = aircraft_variables();
  ASSERT_EQ(link_rows().size(), variables.size());
  for (size_t i = 0; i < variables.size(); ++i) {
    const LinkRow& row = link_rows()[i];
    EXPECT_STREQ(row.variable, variables[i].name);
    // rfind('/', 0) == 0 tests only whether the property begins with '/'.
    if (row.conversion == LinkConversion::kHostOnly)
      EXPECT_STRNE(row.note, "") << row.variable << " says not why";
    else
      EXPECT_EQ(std::string(row.property).rfind('/', 0), 0u) << row.variable;
  }
}

// The panel's switches, levers and radios are what clicks change: each of
// them goes both ways.
TEST(LinkTable, EveryControlAClickChangesGoesBothWays) {
  // `found` keeps a name that the table lacks from passing the check without any row being tested.
  for (const char* name :
       {"BATTERY_MASTER", "GENERATOR_SWITCH",  "AVIONICS_MASTER",
        "MAGNETO_LEFT",   "MAGNETO_RIGHT",     "STARTER",
        "FUEL_VALVE",     "THROTTLE_LEVER",    "MIXTURE_LEVER",
        "LANDING_LIGHTS", "NAVIGATION_LIGHTS", "BEACON_LIGHTS",
        "STROBE_LIGHTS",  "PANEL_LIGHTS",      "PITOT_HEAT",
        "COM1_FREQUENCY", "NAV1_FREQUENCY",    "NAV2_FREQUENCY",
        "ADF_FREQUENCY",  "TRANSPONDER_CODE"}) {
    bool found = false;
    for (const LinkRow& row : link_rows())
      if (std::string_view(row.variable) == name) {
        found = true;
        EXPECT_EQ(row.direction, LinkDirection::kBothWays) << name;
      }
    EXPECT_TRUE(found) << name;
  }
}

TEST(LinkTable, ProtocolSendsEveryFieldInOrder) {
  const std::string xml = flightgear_protocol_xml();
  EXPECT_NE(xml.find("<var_separator>tab</var_separator>"), std::string::npos);
  EXPECT_NE(xml.find("<line_separator>newline</line_separator>"),
            std::string::npos);
  // The search for each node resumes after the previous match, so a field out of order fails as
  // missing.
  size_t at = 0;
  for (const PacketField& field : link_fields()) {
    const std::string node = std::string("<node>") + field.property + "</node>";
    const size_t found = xml.find(node, at);
    ASSERT_NE(found, std::string::npos) << node << " missing or out of order";
    at = found + node.size();
  }
  // XML comments cannot hold "--".
  for (size_t c = xml.find("<!--"); c != std::string::npos;
       c = xml.find("<!--", c + 1)) {
    const size_t end = xml.find("-->", c);
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(xml.substr(c + 4, end - c - 4).find("--"), std::string::npos);
  }
  size_t chunks = 0;
  for (size_t p = xml.find("<chunk>"); p != std::string::npos;
       p = xml.find("<chunk>", p + 1))
    ++chunks;
  // One chunk per packet field, so the protocol writes neither more nor fewer fields than the
  // decoder expects.
  EXPECT_EQ(chunks, kLinkFieldCount);
}

// The overrides put values in units that differ from the host's, and the expectations show each
// conversion.
TEST(LinkPacket, ConvertsIntoTheHostsUnits) {
  LinkValues values;
  std::string detail;
  const std::string text =
      packet({{"/velocities/vertical-speed-fps", "10.000000"},
              {"/orientation/pitch-deg", "5.000000"},
              {"/engines/engine[0]/cht-degf", "300.000000"},
              {"/controls/switches/magnetos", "2.000000"},
              {"/instrumentation/nav[0]/from-flag", "1.000000"},
              {"/controls/engines/current-engine/throttle", "0.500000"}});
  ASSERT_EQ(decode_link_packet(text, values, detail), PacketFault::kNone)
      << detail;
  Aircraft aircraft;
  apply_link_values(values, aircraft);
  EXPECT_DOUBLE_EQ(host_value(aircraft, "AIRSPEED"), 95.5);
  EXPECT_DOUBLE_EQ(host_value(aircraft, "ALTITUDE"), 4012);
  EXPECT_DOUBLE_EQ(host_value(aircraft, "ENGINE_RPM"), 2300);
  EXPECT_DOUBLE_EQ(host_value(aircraft, "MAGNETIC_HEADING"), 93);
  // 10 ft/s times 0.3048 times 256 gives 780.288.
  EXPECT_NEAR(host_value(aircraft, "VERTICAL_SPEED"), 10 * 0.3048 * 256, 1e-9);
  EXPECT_DOUBLE_EQ(host_value(aircraft, "PITCH"), -5);  // nose down positive
  // A throttle of 0.5 becomes 8192, which is 0.5 times 16384.
  EXPECT_DOUBLE_EQ(host_value(aircraft, "THROTTLE_LEVER"), 8192);
  // Fahrenheit plus 459.67 gives Rankine: 300 becomes 759.67.
  EXPECT_DOUBLE_EQ(host_value(aircraft, "CYLINDER_HEAD_TEMPERATURE"),
                   300 + 459.67);
  // FlightGear's magneto switch at 2 turns on the left magneto and leaves the right one off in the
  // host.
  EXPECT_DOUBLE_EQ(host_value(aircraft, "MAGNETO_LEFT"), 1);
  EXPECT_DOUBLE_EQ(host_value(aircraft, "MAGNETO_RIGHT"), 0);
  // A from-flag of 1 becomes 2 in VOR1_TO_FROM.
  EXPECT_DOUBLE_EQ(host_value(aircraft, "VOR1_TO_FROM"), 2);
  // The radios are checked as the host's integer words, not as numbers in MHz or kHz.
  EXPECT_EQ(aircraft.integer(find_aircraft_variable("COM1_FREQUENCY")->token),
            0x1802);
  EXPECT_EQ(aircraft.integer(find_aircraft_variable("ADF_FREQUENCY")->token),
            0x350);
  EXPECT_EQ(
      aircraft.integer(find_aircraft_variable("ADF_FREQUENCY_EXTENDED")->token),
      256 + 5);
  // The transponder word's hexadecimal digits spell the decimal code, so 1200 becomes 0x1200.
  EXPECT_EQ(aircraft.integer(find_aircraft_variable("TRANSPONDER_CODE")->token),
            0x1200);
}

// One refused packet: its test name, its bytes, and the fault the decoder must return.
struct BadPacket {
  const char* name;
  std::string bytes;
  PacketFault fault;
};

// gtest prints only the case name, not the packet bytes, some of which are not printable.
void PrintTo(const BadPacket& c, std::ostream* os) { *os << c.name; }

class BadPackets : public testing::TestWithParam<BadPacket> {};

// Every refusal must also leave a description in `detail`.
TEST_P(BadPackets, AreRefusedAndNamed) {
  LinkValues values;
  std::string detail;
  EXPECT_EQ(decode_link_packet(GetParam().bytes, values, detail),
            GetParam().fault);
  EXPECT_FALSE(detail.empty());
}

// Drops the newline and everything from the last tab, then puts the newline back, giving a packet
// with one field fewer.
std::string without_last_field() {
  std::string p = packet();
  p.pop_back();
  return p.substr(0, p.rfind('\t')) + "\n";
}

// An empty packet and raw binary bytes count as not a number, and so does a field with trailing
// junk like "93x". NaN, infinity and 1e400, which overflows a double, are kNotFinite. A value out
// of its row's range, a COM frequency that is not a channel, and a transponder code of 7800 are
// kOutOfRange. Anything over kLinkPacketMaxBytes is kTooLong, whatever it holds.
INSTANTIATE_TEST_SUITE_P(
    LinkPacket, BadPackets,
    testing::ValuesIn(std::vector<BadPacket>{
        {"empty", "", PacketFault::kNotANumber},
        {"one_field_short", without_last_field(), PacketFault::kFieldCount},
        {"one_field_more", packet().substr(0, packet().size() - 1) + "\t0\n",
         PacketFault::kFieldCount},
        {"not_a_number", packet({{"/orientation/heading-magnetic-deg", "abc"}}),
         PacketFault::kNotANumber},
        {"number_then_junk",
         packet({{"/orientation/heading-magnetic-deg", "93x"}}),
         PacketFault::kNotANumber},
        {"empty_field", packet({{"/engines/active-engine/rpm", ""}}),
         PacketFault::kNotANumber},
        {"nan", packet({{"/engines/active-engine/rpm", "nan"}}),
         PacketFault::kNotFinite},
        {"infinity", packet({{"/engines/active-engine/rpm", "inf"}}),
         PacketFault::kNotFinite},
        {"overflowing", packet({{"/engines/active-engine/rpm", "1e400"}}),
         PacketFault::kNotFinite},
        {"huge_airspeed",
         packet({{"/instrumentation/airspeed-indicator/indicated-speed-kt",
                  "1e30"}}),
         PacketFault::kOutOfRange},
        {"negative_fuel",
         packet({{"/consumables/fuel/tank[0]/level-norm", "-3.000000"}}),
         PacketFault::kOutOfRange},
        {"no_com_channel",
         packet({{"/instrumentation/comm[0]/frequencies/selected-mhz",
                  "118.010000"}}),
         PacketFault::kOutOfRange},
        {"no_transponder_code",
         packet({{"/instrumentation/transponder/id-code", "7800.000000"}}),
         PacketFault::kOutOfRange},
        {"too_long", std::string(kLinkPacketMaxBytes + 1, '1'),
         PacketFault::kTooLong},
        {"binary", std::string("\0\1\2\t\xff", 5), PacketFault::kNotANumber},
    }),
    [](const testing::TestParamInfo<BadPacket>& info) {
      // Uses the case's name as the test name, so a failure names the bad packet.
      return std::string(info.param.name);
    });

// A replay link with no packets is fed by hand through receive. The good packet sets the RPM to
// 2300, and the NaN packet must leave it there while being counted as dropped, with its fault
// naming the property.
TEST(LinkPacket, ABadPacketChangesNoValue) {
  std::unique_ptr<FlightGearLink> link =
      FlightGearLink::replay({.path = "none", .packets = {}}, 1.0, true);
  Aircraft aircraft;
  link->attach(aircraft, Clock::now());
  link->receive(packet(), Clock::now());
  link->receive(packet({{"/engines/active-engine/rpm", "nan"}}), Clock::now());
  // As in the other link tests, the aircraft is advanced one frame of 1/18 s before its values are
  // read.
  aircraft.advance(1.0 / 18);
  EXPECT_DOUBLE_EQ(host_value(aircraft, "ENGINE_RPM"), 2300);
  const FlightGearStatus status = link->status(Clock::now());
  EXPECT_EQ(status.received, 1u);
  EXPECT_EQ(status.dropped, 1u);
  EXPECT_NE(status.last_fault.find("/engines/active-engine/rpm"),
            std::string::npos);
}

// link_controls takes a snapshot of the controls, and link_changes compares the aircraft against
// it, giving one set per property that changed. The expected order differs from the order of the
// events. COM1 goes from 118.025 to 119.025, the transponder from 1200 to 2200, the battery from 1
// to 0 and the magnetos from 3 to 2.
TEST(LinkSets, AClickSendsOneSetPerChangedProperty) {
  Aircraft aircraft;
  LinkValues values;
  std::string detail;
  ASSERT_EQ(decode_link_packet(packet(), values, detail), PacketFault::kNone);
  apply_link_values(values, aircraft);
  const LinkControls seen = link_controls(aircraft);
  // Right after the snapshot nothing has changed, so no set is sent.
  EXPECT_TRUE(link_changes(seen, aircraft).empty());
  aircraft.apply_event(66241, 0);  // battery toggle
  aircraft.apply_event(65634, 0);  // magnetos one step down: left only
  aircraft.apply_event(65637, 0);  // COM1 MHz up
  aircraft.apply_event(65651, 0);  // transponder thousands up
  const std::vector<LinkSet> sets = link_changes(seen, aircraft);
  std::vector<std::string> lines;
  for (const LinkSet& s : sets) lines.push_back(s.property + " " + s.value);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "/instrumentation/comm[0]/frequencies/selected-mhz "
                       "119.025",
                       "/instrumentation/transponder/id-code 2200",
                       "/controls/switches/master-bat 0",
                       "/controls/switches/magnetos 2",
                   }));
}

// FlightGear's packets over a real socket: live, silent after a second,
// holding the last values, then following again when packets return.
TEST(LinkSocket, GoesSilentHoldsAndFollowsAgain) {
  // Port 0 lets the system pick a free port, which local_port then reads back from the link's
  // socket.
  auto made = FlightGearLink::listen(0);
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<FlightGearLink>>(made));
  std::unique_ptr<FlightGearLink> link =
      std::move(std::get<std::unique_ptr<FlightGearLink>>(made));
  const uint16_t port = net::local_port(link->socket());
  ASSERT_TRUE(link);
  Aircraft aircraft;
  const Clock::time_point start = Clock::now();
  link->attach(aircraft, start);
  // Before any packet arrives, the status names the address and port the link waits on.
  EXPECT_NE(link->status(start).text.find("waiting for FlightGear on "
                                          "127.0.0.1:" +
                                          std::to_string(port)),
            std::string::npos);

  // Sends one datagram, then polls up to 200 times, 5 ms apart (about a second), until received
  // plus dropped has grown. A good packet and a bad packet both end the wait.
  const auto arrive = [&](const std::string& bytes) {
    ASSERT_TRUE(net::send_datagram("127.0.0.1", port, bytes));
    for (int i = 0; i < 200; ++i) {
      const uint64_t before = link->status(Clock::now()).received +
                              link->status(Clock::now()).dropped;
      link->poll(Clock::now());
      if (link->status(Clock::now()).received +
              link->status(Clock::now()).dropped >
          before)
        return;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    FAIL() << "the datagram never arrived";
  };
  arrive(packet());
  const Clock::time_point first = Clock::now();
  aircraft.advance(1.0 / 18);
  EXPECT_TRUE(link->status(first).live);
  EXPECT_EQ(link->status(first).text, "FlightGear live");
  EXPECT_DOUBLE_EQ(host_value(aircraft, "AIRSPEED"), 95.5);

  // 3500 ms after the last packet the link is no longer live, and the status gives the silence in
  // whole seconds, 3 here.
  const Clock::time_point later = first + std::chrono::milliseconds(3500);
  const FlightGearStatus silent = link->status(later);
  EXPECT_FALSE(silent.live);
  EXPECT_EQ(silent.text, "FlightGear silent for 3 s");
  // 36 frames of 1/18 s make two more seconds with no packets, and the airspeed holds its last
  // value.
  for (int f = 0; f < 36; ++f) aircraft.advance(1.0 / 18);
  EXPECT_DOUBLE_EQ(host_value(aircraft, "AIRSPEED"), 95.5);  // held

  arrive(packet({{"/instrumentation/airspeed-indicator/indicated-speed-kt",
                  "101.000000"}}));
  aircraft.advance(1.0 / 18);
  EXPECT_TRUE(link->status(Clock::now()).live);
  EXPECT_DOUBLE_EQ(host_value(aircraft, "AIRSPEED"), 101);
  // A packet that does not decode adds to dropped only; received stays at the two good packets.
  arrive("garbage\n");
  EXPECT_EQ(link->status(Clock::now()).dropped, 1u);
  EXPECT_EQ(link->status(Clock::now()).received, 2u);
}

// A fake property server: what a click sends, line by line; and when it is
// gone, the link says so.
TEST(LinkPropertyServer, ReceivesOneSetLinePerClickAndIsMissedWhenGone) {
  // A TCP listener on a free port plays FlightGear's property server.
  std::string why;
  const net::Socket listener = net::listen_tcp("127.0.0.1", 0, why);
  ASSERT_NE(listener, net::kInvalidSocket) << why;
  const uint16_t port = net::local_port(listener);

  std::unique_ptr<FlightGearLink> link =
      FlightGearLink::replay({.path = "none", .packets = {}}, 1.0, true);
  // The link is told the property server's port before it is attached, and the poll below opens
  // the connection.
  link->send_clicks_to(port);
  Aircraft aircraft;
  link->attach(aircraft, Clock::now());
  link->receive(packet(), Clock::now());
  aircraft.advance(1.0 / 18);
  link->poll(Clock::now());  // connects

  net::Socket peer = net::kInvalidSocket;
  // Accepts the link's connection, trying up to 200 times 5 ms apart.
  for (int i = 0; i < 200 && peer == net::kInvalidSocket; ++i) {
    peer = net::accept_connection(listener);
    if (peer == net::kInvalidSocket)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_NE(peer, net::kInvalidSocket);
  EXPECT_TRUE(link->status(Clock::now()).property_server_problem.empty());

  aircraft.apply_event(66241, 0);  // battery off
  // One changed control, so the server must hear a "data" line and then exactly one set line, each
  // ending in CRLF.
  link->send_clicks(aircraft, Clock::now());
  std::string heard;
  char buffer[512];
  // Reads until the set line has arrived, or gives up after 200 tries.
  for (int i = 0; i < 200 && heard.find("master-bat") == std::string::npos;
       ++i) {
    const net::IoResult got = net::receive_bytes(peer, buffer, sizeof buffer);
    if (got.status == net::IoStatus::kOk)
      heard.append(buffer, got.bytes);
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(heard, "data\r\nset /controls/switches/master-bat 0\r\n");
  // No click, nothing sent; the next packet is no click either.
  link->send_clicks(aircraft, Clock::now());
  // sets_sent is still 1 after the second send_clicks, since nothing changed in between.
  EXPECT_EQ(link->status(Clock::now()).sets_sent, 1u);

  // With both ends closed, the link is polled until it reports a property server problem naming
  // the address and port.
  net::close_socket(peer);
  net::close_socket(listener);
  for (int i = 0; i < 200; ++i) {
    link->poll(Clock::now());
    if (!link->status(Clock::now()).property_server_problem.empty()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_NE(link->status(Clock::now())
                .property_server_problem.find(
                    "FlightGear's property server at 127.0.0.1:" +
                    std::to_string(port)),
            std::string::npos);
  // The click still changes the panel.
  aircraft.apply_event(66241, 0);
  link->send_clicks(aircraft, Clock::now());
  // The second battery toggle takes the battery back from 0 to 1 on the panel even though the
  // property server is gone.
  EXPECT_DOUBLE_EQ(host_value(aircraft, "BATTERY_MASTER"), 1);
}

}  // namespace
