/*
 * Connects the host's aircraft model to FlightGear in both directions. FlightGearLink takes UDP
 * packets, or replays them from a recording loaded by read_flightgear_recording, decodes each one
 * into the latest values and can append it to a recording of its own. Once attached, the aircraft
 * calls feed every frame; feed applies those values over the model and turns control changes made
 * since the previous frame into property sets. PropertyServer carries those sets over TCP to
 * FlightGear's property server and reconnects at most once per kReconnectPeriod. status gathers
 * counts and one line of text for display.
 */
#include "host/flightgear/flightgear_link.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "host/aircraft/aircraft.h"
#include "host/files/read_file.h"

namespace {

constexpr auto kReconnectPeriod = std::chrono::seconds(1);
// A few minutes of packets at 20 a second are well under this.
constexpr FileKind kRecordingFile{.name = "a FlightGear recording",
                                  .max_bytes = uint64_t(256) << 20};
constexpr size_t kDatagramBytes = 65536;
constexpr int kDatagramsPerPoll = 256;

double seconds_between(std::chrono::steady_clock::time_point from,
                       std::chrono::steady_clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

}  // namespace

std::variant<FlightGearRecording, std::string> read_flightgear_recording(
    const std::string& path) {
  std::string text, why;
  // The read is bounded by kRecordingFile, and its reason is returned as is.
  if (!read_input_file(path, kRecordingFile, text, why)) return why;
  FlightGearRecording recording;
  recording.path = path;
  size_t start = 0;
  int line_number = 0;
  double previous = 0;
  while (start < text.size()) {
    ++line_number;
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + start, end - start);
    start = end + 1;
    // Lines may end in CRLF; blank lines and '#' lines, such as the header record_to writes, are
    // skipped.
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.empty() || line.starts_with('#')) continue;
    const auto at = [&](const std::string& reason) {
      return path + ":" + std::to_string(line_number) + ": " + reason;
    };
    const size_t tab = line.find('\t');
    if (tab == std::string_view::npos)
      return at("a packet line is SECONDS, a tab, then the packet");
    double seconds = 0;
    const auto [stop, ec] =
        std::from_chars(line.data(), line.data() + tab, seconds);
    // A time must parse in full, be finite and never go back, so replay_until can walk the packets
    // in order and stop at the first one still ahead.
    if (ec != std::errc() || stop != line.data() + tab ||
        !std::isfinite(seconds) || seconds < 0 || seconds < previous)
      return at("'" + std::string(line.substr(0, tab)) +
                "' is no arrival time in seconds at or after the one before");
    previous = seconds;
    // Everything after the first tab is the packet, including any further tabs.
    recording.packets.push_back({seconds, std::string(line.substr(tab + 1))});
  }
  if (recording.packets.empty())
    return path + ": holds no packet; --record FILE writes recordings";
  return recording;
}

PropertyServer::PropertyServer(std::string address, uint16_t port)
    : address_(std::move(address)), port_(port) {}

PropertyServer::~PropertyServer() { net::close_socket(socket_); }

std::string PropertyServer::problem() const {
  // Empty while connected; otherwise it gives the last reason the connection failed or was
  // dropped.
  if (connected()) return "";
  return "FlightGear's property server at " + address_ + ":" +
         std::to_string(port_) + ": " + reason_ +
         "; clicks change this panel only";
}

void PropertyServer::drop(std::string reason) {
  net::close_socket(socket_);
  socket_ = net::kInvalidSocket;
  reason_ = std::move(reason);
}

bool PropertyServer::connect(Clock::time_point now) {
  if (connected()) return true;
  // Attempts are at least one second apart, whether or not the previous one failed, because the
  // time is stamped before each attempt.
  if (last_attempt_ && now - *last_attempt_ < kReconnectPeriod) return false;
  last_attempt_ = now;
  std::string why;
  socket_ = net::connect_tcp(address_, port_, why);
  if (socket_ == net::kInvalidSocket) {
    reason_ = why;
    return false;
  }
  // Data mode: no prompts, and `set` answers nothing.
  if (net::send_bytes(socket_, "data\r\n").status != net::IoStatus::kOk) {
    drop("the connection failed at once");
    return false;
  }
  return true;
}

bool PropertyServer::send(const std::vector<LinkSet>& sets,
                          Clock::time_point now) {
  if (sets.empty()) return true;
  // poll first reads off anything waiting, which notices a closed connection before sets are
  // written into it.
  poll(now);
  if (!connect(now)) return false;
  std::string lines;
  for (const LinkSet& set : sets)
    lines += "set " + set.property + " " + set.value + "\r\n";
  size_t sent = 0;
  // A few short lines fit a fresh socket's buffer; a server that stops
  // reading for long is given up.
  for (int tries = 0; sent < lines.size() && tries < 1000; ++tries) {
    const net::IoResult result =
        net::send_bytes(socket_, std::string_view(lines).substr(sent));
    // Each try sends what is left; a kWouldBlock uses up a try without progress, and after 1000
    // tries the rest is given up.
    if (result.status == net::IoStatus::kOk) {
      sent += result.bytes;
    } else if (result.status != net::IoStatus::kWouldBlock) {
      drop("the connection was lost");
      return false;
    }
  }
  if (sent < lines.size()) {
    drop("it stopped reading");
    return false;
  }
  // This counts sets, one per line, and only when all of them were written.
  lines_sent_ += sets.size();
  return true;
}

void PropertyServer::poll(Clock::time_point now) {
  if (!connected()) {
    connect(now);
    return;
  }
  char buffer[4096];
  // Whatever the server sends is read and thrown away, up to 16 buffers per call, only to keep the
  // socket drained and to see it close.
  for (int i = 0; i < 16; ++i) {
    const net::IoResult result =
        net::receive_bytes(socket_, buffer, sizeof buffer);
    if (result.status == net::IoStatus::kWouldBlock) return;
    if (result.status != net::IoStatus::kOk) {
      drop("the connection was closed");
      return;
    }
  }
}

std::variant<std::unique_ptr<FlightGearLink>, std::string>
FlightGearLink::listen(uint16_t port, const std::string& from) {
  // With no sender named, only loopback is bound; naming a sender binds every address and accepts
  // datagrams from that address alone.
  const std::string address = from.empty() ? "127.0.0.1" : "0.0.0.0";
  std::string why;
  const net::Socket socket = net::bind_udp(address, port, why);
  if (socket == net::kInvalidSocket)
    return "cannot listen for FlightGear on " + address + ":" +
           std::to_string(port) + " (UDP): " + why;
  std::unique_ptr<FlightGearLink> link(new FlightGearLink);
  link->socket_ = socket;
  // The port is asked of the bound socket rather than copied from `port`.
  link->port_ = net::local_port(socket);
  if (!from.empty()) link->allowed_sender_ = from;
  return link;
}

std::unique_ptr<FlightGearLink> FlightGearLink::replay(
    FlightGearRecording recording, double speed, bool by_frames) {
  std::unique_ptr<FlightGearLink> link(new FlightGearLink);
  link->recording_ = std::move(recording);
  // A speed that is not both positive and finite falls back to 1.
  link->replay_speed_ = speed > 0 && std::isfinite(speed) ? speed : 1.0;
  link->replay_by_frames_ = by_frames;
  return link;
}

FlightGearLink::~FlightGearLink() { net::close_socket(socket_); }

bool FlightGearLink::record_to(const std::string& path, std::string& reason) {
  record_.open(path, std::ios::binary | std::ios::trunc);
  if (!record_.is_open()) {
    reason = "cannot write the recording " + path;
    return false;
  }
  // The header starts with '#', so read_flightgear_recording skips it when the file is replayed.
  record_ << "# corvelain_host FlightGear recording: arrival seconds, a tab, "
             "then the packet's "
          << kLinkFieldCount << " fields\n";
  record_.flush();
  return true;
}

void FlightGearLink::send_clicks_to(uint16_t port) {
  property_server_ = std::make_unique<PropertyServer>("127.0.0.1", port);
}

void FlightGearLink::attach(Aircraft& aircraft, Clock::time_point now) {
  // The lambda keeps this link's address, so the link must outlive the aircraft's use of its feed;
  // replay_start_ marks wall-clock zero for a replay timed by poll.
  replay_start_ = now;
  aircraft.set_feed(
      [this](Aircraft& fed, double seconds) { feed(fed, seconds); });
}

void FlightGearLink::receive(std::string_view bytes, Clock::time_point now) {
  std::string detail;
  LinkValues values;
  const PacketFault fault = decode_link_packet(bytes, values, detail);
  // A faulty packet counts as dropped and leaves the latest values as they were.
  if (fault != PacketFault::kNone) {
    ++dropped_;
    last_fault_ = detail;
    return;
  }
  ++received_;
  last_packet_ = now;
  latest_ = values;
  have_latest_ = true;
  fresh_ = true;
  if (record_.is_open()) {
    // Recorded times count from the first good packet, so a recording starts near 0.
    if (!record_start_) record_start_ = now;
    // Trailing line ends are cut so each packet stays on one line, and "%.3f" plus a tab gives the
    // SECONDS, tab, packet form the reader takes.
    std::string_view line = bytes;
    while (line.ends_with('\n') || line.ends_with('\r')) line.remove_suffix(1);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%.3f\t",
                  seconds_between(*record_start_, now));
    record_ << stamp << line << '\n';
    record_.flush();
  }
}

void FlightGearLink::replay_until(double seconds, Clock::time_point now) {
  if (!recording_) return;
  replay_seconds_ = seconds;
  const auto& packets = recording_->packets;
  // replay_next_ only grows; every packet due by `seconds` is delivered in order, all stamped with
  // the same now.
  while (replay_next_ < packets.size() &&
         packets[replay_next_].seconds <= seconds)
    receive(packets[replay_next_++].bytes, now);
}

void FlightGearLink::poll(Clock::time_point now) {
  if (property_server_) property_server_->poll(now);
  // This is timed by the wall clock since attach, scaled by speed: at speed 2, five seconds after
  // attach reaches the recording's tenth second.
  if (recording_ && !replay_by_frames_)
    replay_until(seconds_between(replay_start_, now) * replay_speed_, now);
  if (socket_ == net::kInvalidSocket) return;
  std::string sender;
  packet_.resize(kDatagramBytes);
  // At most kDatagramsPerPoll datagrams are taken per call, so a flood cannot hold up a frame, and
  // any status other than kOk ends the call.
  for (int i = 0; i < kDatagramsPerPoll; ++i) {
    const net::IoResult result =
        net::receive_datagram(socket_, packet_.data(), packet_.size(), sender);
    if (result.status != net::IoStatus::kOk) return;
    if (sender != allowed_sender_) {
      ++dropped_;
      last_fault_ = "a packet from " + sender + ", not from " + allowed_sender_;
      continue;
    }
    receive(std::string_view(packet_.data(), result.bytes), now);
  }
}

void FlightGearLink::send_clicks(const Aircraft& aircraft,
                                 Clock::time_point now) {
  // Nothing is sent until feed has taken a first snapshot of the controls.
  if (!seen_known_) return;
  const std::vector<LinkSet> sets = link_changes(seen_, aircraft);
  if (sets.empty()) return;
  // The snapshot is updated before sending, so each change is offered once, whether or not a
  // property server is set or the send succeeds.
  seen_ = link_controls(aircraft);
  if (property_server_) property_server_->send(sets, now);
}

// At the end of every frame's advance: the latest packet's readings over
// the model's. The controls FlightGear echoes are written only from a new
// packet, so that a click's change is not undone by an older one.
void FlightGearLink::feed(Aircraft& aircraft, double seconds) {
  const Clock::time_point now = Clock::now();
  // A replay timed by frames moves forward by the frame's own seconds.
  if (recording_ && replay_by_frames_)
    replay_until(replay_seconds_ + seconds, now);
  // Clicks are collected before the packet is applied, so a control changed since the last frame
  // is compared with the snapshot before anything overwrites it.
  send_clicks(aircraft, now);
  if (!have_latest_) return;
  if (fresh_) {
    apply_link_values(latest_, aircraft);
  } else {
    // The readings again, over the model's; the controls as the aircraft
    // holds them.
    LinkValues readings = latest_;
    const LinkControls held = link_controls(aircraft);
    // Rows set from both sides keep the aircraft's control, and the other rows take the packet's
    // reading again.
    for (size_t r = 0; r < kLinkRowCount; ++r)
      if (link_rows()[r].direction == LinkDirection::kBothWays)
        readings.host[r] = held.host[r];
    apply_link_values(readings, aircraft);
  }
  // The snapshot is taken after applying, so values that came from FlightGear are not sent back as
  // clicks on the next frame.
  fresh_ = false;
  seen_ = link_controls(aircraft);
  seen_known_ = true;
}

FlightGearStatus FlightGearLink::status(Clock::time_point now) const {
  FlightGearStatus status;
  status.received = received_;
  status.dropped = dropped_;
  status.last_fault = last_fault_;
  status.replay = recording_.has_value();
  if (socket_ != net::kInvalidSocket) status.port = port_;
  if (last_packet_) {
    status.seconds_since_last = seconds_between(*last_packet_, now);
    // live holds while the last packet is no older than kSilentAfter.
    status.live = now - *last_packet_ <= kSilentAfter;
  }
  if (recording_) {
    char text[64];
    // The position stops at the recording's length once replay runs past it; 12.7 of 29.2 seconds
    // shows ": 12 of 30 s".
    const double at = std::min(replay_seconds_, recording_->duration());
    std::snprintf(text, sizeof text, ": %.0f of %.0f s", std::floor(at),
                  std::ceil(recording_->duration()));
    // The text says "replayed" once every packet has been delivered.
    status.text = (replay_next_ >= recording_->packets.size()
                       ? "replayed " + recording_->path
                       : "replaying " + recording_->path) +
                  text;
    // A replay's pauses are the recording's own.
    status.live = replay_next_ < recording_->packets.size();
  } else if (!last_packet_) {
    status.text =
        "waiting for FlightGear on " +
        std::string(allowed_sender_ == "127.0.0.1" ? "127.0.0.1" : "0.0.0.0") +
        ":" + std::to_string(port_);
  } else if (status.live) {
    status.text = "FlightGear live";
  } else {
    status.text = "FlightGear silent for " +
                  std::to_string(int64_t(*status.seconds_since_last)) + " s";
  }
  if (property_server_) {
    status.property_server = true;
    status.property_server_problem = property_server_->problem();
    status.sets_sent = property_server_->lines_sent();
  }
  return status;
}
