// POSIX sockets.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "host/serve/net.h"

namespace net {
namespace {

#ifndef MSG_NOSIGNAL
// Where the platform lacks the flag, send_bytes passes 0 and relies on ignore_broken_pipes having
// set SIGPIPE to be ignored.
#define MSG_NOSIGNAL 0
#endif

// A peer that goes away while we write must not end the process.
void ignore_broken_pipes() {
  // The handler is installed on the first call only; first_socket calls this before every attempt
  // to make a socket.
  static bool done = false;
  if (done) return;
  std::signal(SIGPIPE, SIG_IGN);
  done = true;
}

// Makes a descriptor non-blocking, so that receive, send and accept calls return at once instead
// of waiting, and close-on-exec, so that child processes do not inherit it. Returns false as soon
// as any fcntl call fails; every caller then closes the descriptor.
bool prepare(int fd) {
  const int flags = fcntl(fd, F_GETFL, 0);
  return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0 &&
         fcntl(fd, F_SETFD, FD_CLOEXEC) == 0;
}

// Owns the getaddrinfo result, so that every return path of first_socket frees the list.
struct AddressList {
  addrinfo* first = nullptr;
  ~AddressList() {
    if (first) freeaddrinfo(first);
  }
};

// Fills `list` with stream addresses for the numeric port. An empty address is passed to
// getaddrinfo as null, meaning every local address when passive (listening) and the loopback
// address otherwise. On failure `reason` holds the resolver's text.
bool resolve(const std::string& address, uint16_t port, bool passive,
             AddressList& list, std::string& reason) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  // Port 8080 becomes the service "8080"; AI_NUMERICSERV stops it from being looked up as a
  // service name.
  hints.ai_flags = AI_NUMERICSERV | (passive ? AI_PASSIVE : 0);
  const std::string service = std::to_string(port);
  const int error = getaddrinfo(address.empty() ? nullptr : address.c_str(),
                                service.c_str(), &hints, &list.first);
  if (error != 0) {
    reason = gai_strerror(error);
    return false;
  }
  return true;
}

// The first address the name resolves to on which a socket can be made and
// `finish` (bind and listen, or connect) succeeds, made non-blocking.
template <typename Finish>
Socket first_socket(const std::string& address, uint16_t port, bool passive,
                    std::string& reason, Finish finish) {
  ignore_broken_pipes();
  AddressList list;
  if (!resolve(address, port, passive, list, reason)) return kInvalidSocket;
  // This text stays only if the list is empty; each failed attempt below replaces it with its own
  // error, so the last attempt's error is the one reported.
  reason = "no usable address";
  for (const addrinfo* at = list.first; at; at = at->ai_next) {
    const int fd = socket(at->ai_family, at->ai_socktype, at->ai_protocol);
    if (fd < 0) {
      reason = std::strerror(errno);
      continue;
    }
    // finish runs before prepare, so a connect here blocks until it succeeds or fails; only the
    // socket returned is non-blocking.
    if (finish(fd, *at) && prepare(fd)) return fd;
    // errno is read before close, which could otherwise change it.
    reason = std::strerror(errno);
    close(fd);
  }
  return kInvalidSocket;
}

// Holds the number of the last stop signal, 0 until one arrives; a volatile sig_atomic_t is what a
// signal handler may write.
volatile std::sig_atomic_t stop_flag = 0;

void on_stop_signal(int signal) { stop_flag = signal; }

}  // namespace

Socket listen_tcp(const std::string& address, uint16_t port,
                  std::string& reason) {
  return first_socket(
      address, port, true, reason, [](int fd, const addrinfo& at) {
        const int yes = 1;
        return setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes) ==
                   0 &&
               bind(fd, at.ai_addr, at.ai_addrlen) == 0 &&
               listen(fd, SOMAXCONN) == 0;
      });
}

// Reads the port the socket is bound to, as needed after listening on port 0, where the system
// picks it. Returns 0 when the address cannot be read or its family is neither IPv4 nor IPv6.
uint16_t local_port(Socket socket) {
  sockaddr_storage address{};
  socklen_t size = sizeof address;
  if (getsockname(int(socket), reinterpret_cast<sockaddr*>(&address), &size) !=
      0)
    return 0;
  if (address.ss_family == AF_INET)
    return ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
  if (address.ss_family == AF_INET6)
    return ntohs(reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port);
  return 0;
}

// On a non-blocking listener an empty queue fails with EAGAIN and returns kInvalidSocket, so the
// caller accepts until that. Interrupted calls and aborted handshakes are retried.
Socket accept_connection(Socket listener) {
  while (true) {
    const int fd = accept(int(listener), nullptr, nullptr);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return kInvalidSocket;
    }
    // select() cannot watch a descriptor past FD_SETSIZE.
    if (fd >= FD_SETSIZE || !prepare(fd)) {
      close(fd);
      continue;
    }
    // Events and answers are small writes that follow each other: held
    // back for the peer's delayed acknowledgement they would wait 40 ms.
    const int yes = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    return fd;
  }
}

Socket connect_tcp(const std::string& address, uint16_t port,
                   std::string& reason) {
  return first_socket(address, port, false, reason,
                      [](int fd, const addrinfo& at) {
                        return connect(fd, at.ai_addr, at.ai_addrlen) == 0;
                      });
}

// size must be above zero: a zero-length recv also returns 0, which would read as kClosed.
IoResult receive_bytes(Socket socket, char* buffer, size_t size) {
  while (true) {
    const ssize_t got = recv(int(socket), buffer, size, 0);
    if (got > 0) return {IoStatus::kOk, size_t(got)};
    if (got == 0) return {IoStatus::kClosed, 0};
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK)
      return {IoStatus::kWouldBlock, 0};
    return {IoStatus::kError, 0};
  }
}

// A short write is kOk with the count sent; the caller keeps the rest and sends it again, waiting
// for writability after kWouldBlock.
IoResult send_bytes(Socket socket, std::string_view bytes) {
  while (true) {
    const ssize_t sent =
        send(int(socket), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent >= 0) return {IoStatus::kOk, size_t(sent)};
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK)
      return {IoStatus::kWouldBlock, 0};
    return {IoStatus::kError, 0};
  }
}

void shutdown_sending(Socket socket) { shutdown(int(socket), SHUT_WR); }

void close_socket(Socket socket) {
  if (socket != kInvalidSocket) close(int(socket));
}

// Clears every readable and writable flag, then sets only those select reports; a timeout (0) or
// an error (-1) leaves them all false. Invalid sockets and those past FD_SETSIZE are never
// watched; with nothing to watch, highest stays -1 and select(0, ...) only sleeps.
void wait_for_sockets(std::vector<SocketWait>& sockets, int timeout_ms) {
  fd_set read_set;
  fd_set write_set;
  FD_ZERO(&read_set);
  FD_ZERO(&write_set);
  int highest = -1;
  for (SocketWait& wait : sockets) {
    wait.readable = wait.writable = false;
    const int fd = int(wait.socket);
    if (fd < 0 || fd >= FD_SETSIZE) continue;
    if (wait.want_read) FD_SET(fd, &read_set);
    if (wait.want_write) FD_SET(fd, &write_set);
    if (wait.want_read || wait.want_write) highest = std::max(highest, fd);
  }
  timeval timeout{};
  // A negative timeout counts as 0, a poll that returns at once; 1500 ms becomes 1 s and 500000
  // µs.
  timeout.tv_sec = std::max(timeout_ms, 0) / 1000;
  timeout.tv_usec = std::max(timeout_ms, 0) % 1000 * 1000;
  // An interrupting signal (EINTR) returns at once: the caller looks at the
  // stop flag.
  if (select(highest + 1, &read_set, &write_set, nullptr, &timeout) <= 0)
    return;
  for (SocketWait& wait : sockets) {
    const int fd = int(wait.socket);
    if (fd < 0 || fd >= FD_SETSIZE) continue;
    wait.readable = wait.want_read && FD_ISSET(fd, &read_set);
    wait.writable = wait.want_write && FD_ISSET(fd, &write_set);
  }
}

void watch_for_stop_signals() {
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART, so that a blocked select() returns; the handler is
  // dropped after the first signal, so that a second one ends a stuck
  // process.
  action.sa_flags = SA_RESETHAND;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

bool stop_signalled() { return stop_flag != 0; }

// SIGINT or SIGTERM, whichever arrived last, or 0 before any.
int stop_signal() { return stop_flag; }

}  // namespace net

namespace net {
namespace {

bool ipv4_address(const std::string& address, uint16_t port,
                  sockaddr_in& out) {
  out = {};
  out.sin_family = AF_INET;
  out.sin_port = htons(port);
  return inet_pton(AF_INET, address.c_str(), &out.sin_addr) == 1;
}

}  // namespace

Socket bind_udp(const std::string& address, uint16_t port,
                std::string& reason) {
  sockaddr_in at;
  if (!ipv4_address(address, port, at)) {
    reason = "'" + address + "' is no IPv4 address";
    return kInvalidSocket;
  }
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) {
    reason = std::strerror(errno);
    return kInvalidSocket;
  }
  // A socket that select could not watch is refused here, as accept_connection refuses one.
  if (bind(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0 ||
      !prepare(fd) || fd >= FD_SETSIZE) {
    reason = std::strerror(errno);
    close(fd);
    return kInvalidSocket;
  }
  return fd;
}

// Reads one datagram; one longer than size is cut by the system and the count is size. sender
// becomes the dotted IPv4 address, or empty for any other family.
IoResult receive_datagram(Socket socket, char* buffer, size_t size,
                          std::string& sender) {
  while (true) {
    sockaddr_in from{};
    socklen_t from_size = sizeof from;
    const ssize_t got = recvfrom(int(socket), buffer, size, 0,
                                 reinterpret_cast<sockaddr*>(&from), &from_size);
    if (got >= 0) {
      char text[INET_ADDRSTRLEN] = {};
      sender = from.sin_family == AF_INET &&
                       inet_ntop(AF_INET, &from.sin_addr, text, sizeof text)
                   ? text
                   : "";
      return {IoStatus::kOk, size_t(got)};
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK)
      return {IoStatus::kWouldBlock, 0};
    return {IoStatus::kError, 0};
  }
}

// Sends one datagram from a fresh blocking socket, closed at once; true only when every byte went
// out in the one call.
bool send_datagram(const std::string& address, uint16_t port,
                   std::string_view bytes) {
  sockaddr_in to;
  if (!ipv4_address(address, port, to)) return false;
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) return false;
  const ssize_t sent = sendto(fd, bytes.data(), bytes.size(), 0,
                              reinterpret_cast<const sockaddr*>(&to), sizeof to);
  close(fd);
  return sent == ssize_t(bytes.size());
}

}  // namespace net
