// The socket code both systems share: resolving names, the first address a
// socket can be made on, ports, and UDP datagrams.
#include <string>

#include "host/net/net_system.h"

namespace net {
namespace {

// Owns the list getaddrinfo fills and frees it when it leaves scope, so every return from
// first_socket releases it.
struct AddressList {
  addrinfo* first = nullptr;
  ~AddressList() {
    if (first) freeaddrinfo(first);
  }
};

// The port goes in as decimal text, for example 8080 as "8080", and AI_NUMERICSERV keeps it from
// being looked up as a service name. An empty address passes null: with `passive` that asks for
// wildcard addresses to listen on, and without it for the loopback address.
bool resolve(const std::string& address, uint16_t port, bool passive,
             AddressList& list, std::string& reason) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  hints.ai_flags = AI_NUMERICSERV | (passive ? AI_PASSIVE : 0);
  const std::string service = std::to_string(port);
  const int error = getaddrinfo(address.empty() ? nullptr : address.c_str(),
                                service.c_str(), &hints, &list.first);
  if (error != 0) {
    reason = system::resolver_error(error);
    return false;
  }
  return true;
}

// The first address the name resolves to on which a socket can be made and
// `finish` (bind and listen, or connect) succeeds, made non-blocking.
template <typename Finish>
Socket first_socket(const std::string& address, uint16_t port, bool passive,
                    std::string& reason, Finish finish) {
  system::start();
  AddressList list;
  if (!resolve(address, port, passive, list, reason)) return kInvalidSocket;
  // Set before the loop so that a resolved list with no usable entry still returns a reason. Each
  // failed address overwrites it, so the caller sees the failure of the last address tried.
  reason = "no usable address";
  for (const addrinfo* at = list.first; at; at = at->ai_next) {
    const system::Handle s =
        socket(at->ai_family, at->ai_socktype, at->ai_protocol);
    if (s == system::kNoHandle) {
      reason = system::last_error();
      continue;
    }
    // `prepare` runs after `finish`, so a connect completes while blocking and only then turns
    // non-blocking. If `prepare` fails, the socket is closed and the next address is tried.
    if (finish(s, *at) && system::prepare(s)) return Socket(s);
    // Read before closing, so that the close cannot replace the error being reported.
    reason = system::last_error();
    system::close(s);
  }
  return kInvalidSocket;
}

// Takes only numeric IPv4 text and does no name lookup. inet_pton returns 1 only for well-formed
// text, and the port is stored in network byte order.
bool ipv4_address(const std::string& address, uint16_t port, sockaddr_in& out) {
  out = {};
  out.sin_family = AF_INET;
  out.sin_port = htons(port);
  return inet_pton(AF_INET, address.c_str(), &out.sin_addr) == 1;
}

}  // namespace

Socket listen_tcp(const std::string& address, uint16_t port,
                  std::string& reason) {
  return first_socket(address, port, true, reason, system::bind_and_listen);
}

Socket connect_tcp(const std::string& address, uint16_t port,
                   std::string& reason) {
  return first_socket(
      address, port, false, reason, [](system::Handle s, const addrinfo& at) {
        return connect(s, at.ai_addr, system::AddressBytes(at.ai_addrlen)) == 0;
      });
}

// Gives 0 when getsockname fails or the family is neither IPv4 nor IPv6. After listening on port
// 0, this is how a caller learns the port the system picked.
uint16_t local_port(Socket socket) {
  sockaddr_storage address{};
  system::AddressBytes size = sizeof address;
  if (getsockname(system::Handle(socket), reinterpret_cast<sockaddr*>(&address),
                  &size) != 0)
    return 0;
  if (address.ss_family == AF_INET)
    return ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
  if (address.ss_family == AF_INET6)
    return ntohs(reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port);
  return 0;
}

Socket bind_udp(const std::string& address, uint16_t port,
                std::string& reason) {
  system::start();
  sockaddr_in at;
  if (!ipv4_address(address, port, at)) {
    reason = "'" + address + "' is no IPv4 address";
    return kInvalidSocket;
  }
  const system::Handle s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (s == system::kNoHandle) {
    reason = system::last_error();
    return kInvalidSocket;
  }
  // On POSIX, `prepare` also fails for a descriptor too high for select() to watch.
  if (bind(s, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0 ||
      !system::prepare(s)) {
    reason = system::last_error();
    system::close(s);
    return kInvalidSocket;
  }
  return Socket(s);
}

bool send_datagram(const std::string& address, uint16_t port,
                   std::string_view bytes) {
  system::start();
  sockaddr_in to;
  if (!ipv4_address(address, port, to)) return false;
  // Each datagram uses a fresh socket that is closed at once. The call succeeds only when every
  // byte went out in one datagram.
  const system::Handle s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (s == system::kNoHandle) return false;
  const long long sent =
      sendto(s, bytes.data(), int(bytes.size()), 0,
             reinterpret_cast<const sockaddr*>(&to), sizeof to);
  system::close(s);
  return sent == static_cast<long long>(bytes.size());
}

}  // namespace net
