// Where POSIX sockets and Winsock differ in what the shared socket code
// (net_sockets.cpp) needs of them; each system's file defines the routines.
#pragma once

#ifdef _WIN32
// Winsock's fd_set is a counted array of FD_SETSIZE handles (64 unless set
// before the header); room for every connection the server keeps.
#define FD_SETSIZE 1024
#define WIN32_LEAN_AND_MEAN
#include <winsock2.h>
#include <ws2tcpip.h>
// After winsock2.h, which must come before windows.h.
#include <windows.h>
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

#include <string>

#include "host/net/net.h"

namespace net::system {

#ifdef _WIN32
using Handle = SOCKET;
using AddressBytes = int;
inline constexpr Handle kNoHandle = INVALID_SOCKET;
#else
using Handle = int;
using AddressBytes = socklen_t;
inline constexpr Handle kNoHandle = -1;
#endif

// Readies the sockets of this process, once: Winsock started, or a broken
// pipe kept from ending the process.
void start();
// The reason the last socket call failed, and a resolver's error code's.
std::string last_error();
std::string resolver_error(int code);
// Non-blocking, not inherited, and within what select() can watch.
bool prepare(Handle socket);
void close(Handle socket);
// Takes the address for listening: a port another program listens on is
// refused on both systems.
bool bind_and_listen(Handle socket, const addrinfo& at);

}  // namespace net::system
