// POSIX sockets: what the shared socket code leaves to the system.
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

#include "host/net/net_system.h"

namespace net {
namespace system {

void start() {
  static bool done = false;
  if (done) return;
  // A peer that goes away while we write must not end the process.
  std::signal(SIGPIPE, SIG_IGN);
  done = true;
}

std::string last_error() { return std::strerror(errno); }

std::string resolver_error(int code) { return gai_strerror(code); }

bool prepare(Handle fd) {
  // select() cannot watch a descriptor past FD_SETSIZE.
  if (fd >= FD_SETSIZE) {
    errno = EMFILE;
    return false;
  }
  const int flags = fcntl(fd, F_GETFL, 0);
  return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0 &&
         fcntl(fd, F_SETFD, FD_CLOEXEC) == 0;
}

void close(Handle fd) { ::close(fd); }

bool bind_and_listen(Handle fd, const addrinfo& at) {
  const int yes = 1;
  return setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes) == 0 &&
         bind(fd, at.ai_addr, at.ai_addrlen) == 0 && listen(fd, SOMAXCONN) == 0;
}

}  // namespace system

namespace {

#ifndef MSG_NOSIGNAL
#define MSG_NOSIGNAL 0
#endif

volatile std::sig_atomic_t stop_flag = 0;

void on_stop_signal(int signal) { stop_flag = signal; }

}  // namespace

Socket accept_connection(Socket listener) {
  while (true) {
    const int fd = accept(int(listener), nullptr, nullptr);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return kInvalidSocket;
    }
    if (!system::prepare(fd)) {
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

int stop_signal() { return stop_flag; }

IoResult receive_datagram(Socket socket, char* buffer, size_t size,
                          std::string& sender) {
  while (true) {
    sockaddr_in from{};
    socklen_t from_size = sizeof from;
    const ssize_t got =
        recvfrom(int(socket), buffer, size, 0,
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

}  // namespace net
