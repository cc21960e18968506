// Winsock 2 sockets: what the shared socket code leaves to the system.
#include <algorithm>
#include <atomic>
#include <climits>
#include <csignal>

#include "host/net/net_system.h"

namespace net {
namespace {

std::string error_text(int code) {
  char text[256] = {};
  const DWORD size =
      FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, DWORD(code), 0, text, sizeof text, nullptr);
  std::string out(text, size);
  while (!out.empty() && (out.back() == '\r' || out.back() == '\n' ||
                          out.back() == '.' || out.back() == ' '))
    out.pop_back();
  return out.empty() ? "error " + std::to_string(code) : out;
}

bool make_non_blocking(SOCKET s) {
  u_long non_blocking = 1;
  return ioctlsocket(s, FIONBIO, &non_blocking) == 0;
}

// The console's control handler runs on a thread of its own.
std::atomic<bool> stop_flag{false};
std::atomic<int> stop_signal_number{0};

BOOL WINAPI on_console_control(DWORD type) {
  if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT &&
      type != CTRL_CLOSE_EVENT)
    return FALSE;
  // A second Ctrl-C falls through to the default handler, which ends the
  // process.
  if (stop_signal_number == 0)
    stop_signal_number = type == CTRL_C_EVENT ? SIGINT : SIGTERM;
  if (stop_flag.exchange(true)) return FALSE;
  // Closing the console ends the process as soon as this returns: wait so
  // that the loop can stop the host first; its exit ends this thread.
  if (type == CTRL_CLOSE_EVENT) Sleep(5000);
  return TRUE;
}

}  // namespace

namespace system {

void start() {
  static bool started = false;
  if (started) return;
  WSADATA data;
  started = WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

std::string last_error() { return error_text(WSAGetLastError()); }

std::string resolver_error(int code) { return error_text(code); }

bool prepare(Handle s) { return make_non_blocking(s); }

void close(Handle s) { closesocket(s); }

bool bind_and_listen(Handle s, const addrinfo& at) {
  // Windows lets SO_REUSEADDR take a port another program listens on; the
  // exclusive option refuses that instead.
  const BOOL yes = TRUE;
  return setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
                    reinterpret_cast<const char*>(&yes), sizeof yes) == 0 &&
         bind(s, at.ai_addr, int(at.ai_addrlen)) == 0 &&
         listen(s, SOMAXCONN) == 0;
}

}  // namespace system

Socket accept_connection(Socket listener) {
  while (true) {
    const SOCKET s = accept(SOCKET(listener), nullptr, nullptr);
    if (s == INVALID_SOCKET) {
      if (WSAGetLastError() == WSAECONNRESET) continue;
      return kInvalidSocket;
    }
    if (!make_non_blocking(s)) {
      closesocket(s);
      continue;
    }
    // Events and answers are small writes that follow each other: held
    // back for the peer's delayed acknowledgement they would wait 40 ms.
    const BOOL yes = TRUE;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&yes),
               sizeof yes);
    return Socket(s);
  }
}

IoResult receive_bytes(Socket socket, char* buffer, size_t size) {
  const int got =
      recv(SOCKET(socket), buffer, int(std::min<size_t>(size, INT_MAX)), 0);
  if (got > 0) return {IoStatus::kOk, size_t(got)};
  if (got == 0) return {IoStatus::kClosed, 0};
  if (WSAGetLastError() == WSAEWOULDBLOCK) return {IoStatus::kWouldBlock, 0};
  return {IoStatus::kError, 0};
}

IoResult send_bytes(Socket socket, std::string_view bytes) {
  const int sent = send(SOCKET(socket), bytes.data(),
                        int(std::min<size_t>(bytes.size(), INT_MAX)), 0);
  if (sent >= 0) return {IoStatus::kOk, size_t(sent)};
  if (WSAGetLastError() == WSAEWOULDBLOCK) return {IoStatus::kWouldBlock, 0};
  return {IoStatus::kError, 0};
}

void shutdown_sending(Socket socket) { shutdown(SOCKET(socket), SD_SEND); }

void close_socket(Socket socket) {
  if (socket != kInvalidSocket) closesocket(SOCKET(socket));
}

void wait_for_sockets(std::vector<SocketWait>& sockets, int timeout_ms) {
  fd_set read_set;
  fd_set write_set;
  FD_ZERO(&read_set);
  FD_ZERO(&write_set);
  size_t watched = 0;
  for (SocketWait& wait : sockets) {
    wait.readable = wait.writable = false;
    if (wait.socket == kInvalidSocket || watched == FD_SETSIZE) continue;
    if (wait.want_read) FD_SET(SOCKET(wait.socket), &read_set);
    if (wait.want_write) FD_SET(SOCKET(wait.socket), &write_set);
    if (wait.want_read || wait.want_write) ++watched;
  }
  timeout_ms = std::max(timeout_ms, 0);
  // Winsock's select() refuses empty sets instead of sleeping.
  if (watched == 0) {
    Sleep(DWORD(timeout_ms));
    return;
  }
  timeval timeout{};
  timeout.tv_sec = timeout_ms / 1000;
  timeout.tv_usec = timeout_ms % 1000 * 1000;
  if (select(0, &read_set, &write_set, nullptr, &timeout) <= 0) return;
  for (SocketWait& wait : sockets) {
    if (wait.socket == kInvalidSocket) continue;
    wait.readable = wait.want_read && FD_ISSET(SOCKET(wait.socket), &read_set);
    wait.writable =
        wait.want_write && FD_ISSET(SOCKET(wait.socket), &write_set);
  }
}

void watch_for_stop_signals() {
  SetConsoleCtrlHandler(on_console_control, TRUE);
}

bool stop_signalled() { return stop_flag.load(); }

int stop_signal() { return stop_signal_number.load(); }

IoResult receive_datagram(Socket socket, char* buffer, size_t size,
                          std::string& sender) {
  sockaddr_in from{};
  int from_size = sizeof from;
  const int got =
      recvfrom(SOCKET(socket), buffer, int(std::min<size_t>(size, INT_MAX)), 0,
               reinterpret_cast<sockaddr*>(&from), &from_size);
  if (got == SOCKET_ERROR) {
    const int error = WSAGetLastError();
    if (error == WSAEWOULDBLOCK) return {IoStatus::kWouldBlock, 0};
    // A datagram longer than the buffer: its first bytes were read.
    if (error != WSAEMSGSIZE) return {IoStatus::kError, 0};
    return {IoStatus::kOk, size};
  }
  char text[INET_ADDRSTRLEN] = {};
  sender = inet_ntop(AF_INET, &from.sin_addr, text, sizeof text) ? text : "";
  return {IoStatus::kOk, size_t(got)};
}

}  // namespace net
