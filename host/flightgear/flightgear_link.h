// FlightGear flying the host's aircraft: packets of its generic protocol
// (link_table.h), received over UDP or replayed from a recording, checked,
// counted, and written into the aircraft at every frame; and the panel's
// clicks sent back as `set` lines to FlightGear's property server.
// One thread: everything happens between two frames.
#pragma once

#include <chrono>
#include <cstdint>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "host/flightgear/link_table.h"
#include "host/net/net.h"

class Aircraft;

// A recording: each packet with its arrival, in seconds from the first.
struct FlightGearRecording {
  struct Packet {
    double seconds = 0;
    std::string bytes;
  };
  std::string path;
  std::vector<Packet> packets;
  double duration() const {
    return packets.empty() ? 0.0 : packets.back().seconds;
  }
};

// Reads a recording written by --record: "FILE:LINE: reason" when a line
// is not one.
std::variant<FlightGearRecording, std::string> read_flightgear_recording(
    const std::string& path);

// The property server's side: one TCP connection to `fgfs --telnet=PORT`,
// put in data mode, written one `set PROPERTY VALUE` line per change.
class PropertyServer {
 public:
  using Clock = std::chrono::steady_clock;
  PropertyServer(std::string address, uint16_t port);
  ~PropertyServer();
  PropertyServer(const PropertyServer&) = delete;
  PropertyServer& operator=(const PropertyServer&) = delete;

  // Connects first when not connected (at most once a second); false when
  // the lines could not all be written.
  bool send(const std::vector<LinkSet>& sets, Clock::time_point now);
  // Reads and drops what the server says; notices when it closed.
  void poll(Clock::time_point now);
  bool connected() const { return socket_ != net::kInvalidSocket; }
  // "FlightGear's property server at ADDRESS:PORT: REASON" when it is not
  // connected, "" when it is.
  std::string problem() const;
  uint64_t lines_sent() const { return lines_sent_; }

 private:
  bool connect(Clock::time_point now);
  void drop(std::string reason);

  std::string address_;
  uint16_t port_;
  net::Socket socket_ = net::kInvalidSocket;
  std::optional<Clock::time_point> last_attempt_;
  std::string reason_ = "not connected yet";
  uint64_t lines_sent_ = 0;
};

struct FlightGearStatus {
  uint64_t received = 0;  // good packets
  uint64_t dropped = 0;   // bad ones, and any from another sender
  std::optional<double> seconds_since_last;
  bool live = false;  // a good packet within the last second
  // "waiting for FlightGear on 127.0.0.1:5599", "FlightGear live",
  // "FlightGear silent for 3 s", "replaying FILE: 12 of 180 s".
  std::string text;
  std::string last_fault;  // why the latest bad packet was dropped
  bool replay = false;
  std::optional<uint16_t> port;  // the UDP port listened on
  // The property server's problem, "" when connected or not used.
  bool property_server = false;
  std::string property_server_problem;
  uint64_t sets_sent = 0;
};

class FlightGearLink {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::seconds kSilentAfter{1};

  // Listens on 127.0.0.1:port for FlightGear's packets, or, with `from`,
  // on every address for packets from that sender only. "cannot listen for
  // FlightGear on ...: REASON" on failure.
  static std::variant<std::unique_ptr<FlightGearLink>, std::string> listen(
      uint16_t port, const std::string& from = "");
  // Plays a recording: `speed` times its own pace on the serve clock, or
  // by the aircraft's simulated time when `by_frames` (script runs).
  static std::unique_ptr<FlightGearLink> replay(FlightGearRecording recording,
                                                double speed, bool by_frames);
  ~FlightGearLink();
  FlightGearLink(const FlightGearLink&) = delete;
  FlightGearLink& operator=(const FlightGearLink&) = delete;

  // Every good packet is written to `path` with its arrival time; false
  // with the reason when it cannot be created.
  bool record_to(const std::string& path, std::string& reason);
  // Clicks go to FlightGear's property server at 127.0.0.1:port.
  void send_clicks_to(uint16_t port);

  // Makes the aircraft follow the link: its feed (Aircraft::set_feed).
  void attach(Aircraft& aircraft, Clock::time_point now);

  // One datagram as it arrived: checked, counted, kept as the latest.
  void receive(std::string_view bytes, Clock::time_point now);
  // Reads every waiting datagram, moves a replay on, and reads what the
  // property server says.
  void poll(Clock::time_point now);
  // The variables clicks changed since the last packet or send, sent to
  // the property server.
  void send_clicks(const Aircraft& aircraft, Clock::time_point now);
  // The link's socket, to wait on with the server's.
  net::Socket socket() const { return socket_; }

  FlightGearStatus status(Clock::time_point now) const;

 private:
  FlightGearLink() = default;
  void feed(Aircraft& aircraft, double seconds);
  void replay_until(double seconds, Clock::time_point now);

  net::Socket socket_ = net::kInvalidSocket;
  uint16_t port_ = 0;
  std::string allowed_sender_ = "127.0.0.1";
  std::unique_ptr<PropertyServer> property_server_;

  uint64_t received_ = 0;
  uint64_t dropped_ = 0;
  std::optional<Clock::time_point> last_packet_;
  std::string last_fault_;
  LinkValues latest_;
  bool have_latest_ = false;
  bool fresh_ = false;  // not yet written into the aircraft
  LinkControls seen_;   // the controls as last heard or sent
  bool seen_known_ = false;
  std::string packet_;  // receive()'s copy of the bytes, reused

  std::ofstream record_;
  std::optional<Clock::time_point> record_start_;

  std::optional<FlightGearRecording> recording_;
  size_t replay_next_ = 0;
  double replay_speed_ = 1.0;
  bool replay_by_frames_ = false;
  double replay_seconds_ = 0.0;
  Clock::time_point replay_start_;
};
