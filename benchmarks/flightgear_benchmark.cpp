// F1: the host's CPU for one FlightGear packet: read from its UDP socket,
// checked and converted (every field), then written into the aircraft at
// the next frame's end. A packet of the committed recording, sent to the
// link's own socket on loopback.
#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <string>

#include "host/aircraft/aircraft.h"
#include "host/flightgear/flightgear_link.h"
#include "host/net/net.h"

namespace {

std::string recorded_packet() {
  std::ifstream file(RECORDING);
  std::string line;
  while (std::getline(file, line))
    if (!line.empty() && line[0] != '#') break;
  return line.substr(line.find('\t') + 1) + "\n";
}

// Checked and converted, then fed: no socket.
void BM_packet_decoded_and_fed(benchmark::State& state) {
  const std::string packet = recorded_packet();
  auto link =
      FlightGearLink::replay({.path = "none", .packets = {}}, 1.0, true);
  Aircraft aircraft;
  link->attach(aircraft, FlightGearLink::Clock::now());
  for (auto _ : state) {
    link->receive(packet, FlightGearLink::Clock::now());
    aircraft.advance(1.0 / 18);
  }
  if (link->status(FlightGearLink::Clock::now()).dropped != 0)
    state.SkipWithError("the recorded packet was dropped");
}
BENCHMARK(BM_packet_decoded_and_fed)->Name("flightgear/packet");

// The same through the socket: sent, then read by poll() and fed.
void BM_packet_through_socket(benchmark::State& state) {
  const std::string packet = recorded_packet();
  auto made = FlightGearLink::listen(0);
  auto& link = std::get<std::unique_ptr<FlightGearLink>>(made);
  const uint16_t port = net::local_port(link->socket());
  Aircraft aircraft;
  link->attach(aircraft, FlightGearLink::Clock::now());
  for (auto _ : state) {
    state.PauseTiming();
    net::send_datagram("127.0.0.1", port, packet);
    state.ResumeTiming();
    link->poll(FlightGearLink::Clock::now());
    aircraft.advance(1.0 / 18);
  }
}
BENCHMARK(BM_packet_through_socket)->Name("flightgear/packet_socket");

}  // namespace

BENCHMARK_MAIN();
