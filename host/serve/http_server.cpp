/*
 * Runs an HTTP/1.x server on one thread over non-blocking sockets. poll() waits on the listener
 * and on each connection, accepts newcomers, reads into each connection's input, parses and
 * answers complete requests through the handler, writes queued output, enforces deadlines and
 * finally erases closed connections. A connection moves from kRequests to kStream when a handler
 * opens a stream, or to kClosing to flush a last answer, then to kDraining to read and drop until
 * the peer closes. Output is a string plus a sent offset shared by queue(), write_to() and the
 * stream helpers. close() only marks a connection, and erasure waits while polling_ says poll() is
 * walking connections_.
 */
#include "host/serve/http_server.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "host/files/text.h"

namespace {

// After an error answer the peer may still be sending its request: closing
// with unread bytes would reset the connection and could lose the answer, so
// the rest is read and dropped for a while first.
constexpr auto kDrainTimeout = std::chrono::seconds(2);
// A client that sends requests without reading the answers is not read
// further until it catches up.
constexpr size_t kPauseReadingBacklogBytes = 1 << 20;
// With kChunksPerPoll this caps what one connection is read per poll at 16 × 16384 = 262144 bytes,
// after which the other connections get their turn.
constexpr size_t kReceiveChunkBytes = 16384;
constexpr int kChunksPerPoll = 16;
// At most this many connections are accepted in one poll; the rest wait in the listener's queue
// for the next one.
constexpr int kAcceptsPerPoll = 64;

// Whether the Connection header lists `option` ("close", "keep-alive").
bool has_connection_option(const HttpRequest& request,
                           std::string_view option) {
  // Only a header name spelled exactly "connection" matches. Each such header is searched, so
  // options split over several Connection headers are all found.
  for (const auto& [name, value] : request.headers) {
    if (name != "connection") continue;
    std::string_view rest = value;
    while (!rest.empty()) {
      // Splits on commas and trims spaces and tabs, so "keep-alive, Upgrade" yields "keep-alive"
      // and "Upgrade". The comparison ignores case, so "Close" matches "close".
      const size_t comma = rest.find(',');
      std::string_view item = rest.substr(0, comma);
      while (!item.empty() && (item.front() == ' ' || item.front() == '\t'))
        item.remove_prefix(1);
      while (!item.empty() && (item.back() == ' ' || item.back() == '\t'))
        item.remove_suffix(1);
      if (equal_ignoring_case(item, option)) return true;
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
  return false;
}

// Line breaks alone may precede a request: they do not begin one.
bool request_begun(std::string_view input) {
  // For example "\r\n\r\n" has not begun a request, while "\r\nG" has.
  return input.find_first_not_of("\r\n") != std::string_view::npos;
}

std::string mebibytes(size_t bytes) {
  // Rounds to the nearest MiB by adding half a MiB (1 << 19) before shifting by 20. For example
  // 1572864 bytes (1.5 MiB) gives "2 MiB" and 524287 bytes gives "0 MiB".
  return std::to_string((bytes + (1 << 19)) >> 20) + " MiB";
}

bool keeps_alive(const HttpRequest& request) {
  // "close" wins over "keep-alive". HTTP/1.1 stays open by default, and any other version, such as
  // HTTP/1.0, only when it asks for keep-alive.
  if (has_connection_option(request, "close")) return false;
  return request.version == "HTTP/1.1" ||
         has_connection_option(request, "keep-alive");
}

// The body is the reason plus a newline, and the Connection: close header matches the server
// ending the connection after this answer.
std::string error_answer(int status, std::string_view reason) {
  HttpResponse response;
  response.status = status;
  response.body = std::string(reason) + "\n";
  response.headers.emplace_back("Connection", "close");
  return format_response(response);
}

}  // namespace

std::variant<std::unique_ptr<HttpServer>, std::string> HttpServer::listen(
    const std::string& address, uint16_t port, HttpLimits limits) {
  std::string reason;
  const net::Socket listener = net::listen_tcp(address, port, reason);
  if (listener == net::kInvalidSocket)
    return "cannot listen on " + address + ":" + std::to_string(port) + ": " +
           reason;
  // The constructor is private, so std::make_unique cannot reach it.
  return std::unique_ptr<HttpServer>(new HttpServer(listener, limits));
}

HttpServer::HttpServer(net::Socket listener, HttpLimits limits)
    : listener_(listener), limits_(limits) {}

HttpServer::~HttpServer() {
  // close() skips connections already marked closed, so each socket is closed once.
  for (Connection& connection : connections_) close(connection);
  net::close_socket(listener_);
}

uint16_t HttpServer::port() const { return net::local_port(listener_); }

size_t HttpServer::open_streams() const {
  // Counts event streams and byte streams alike, because only the phase is checked.
  return size_t(std::count_if(connections_.begin(), connections_.end(),
                              [](const Connection& c) {
                                return !c.closed && c.phase == Phase::kStream;
                              }));
}

size_t HttpServer::stream_backlog() const {
  size_t total = 0;
  for (const Connection& c : connections_)
    if (!c.closed && c.phase == Phase::kStream)
      total += c.output.size() - c.output_sent;
  return total;
}

std::vector<std::string> HttpServer::take_notes() {
  // Leaves notes_ empty, so each note is handed out once.
  return std::exchange(notes_, {});
}

size_t HttpServer::open_connections() const {
  return size_t(std::count_if(connections_.begin(), connections_.end(),
                              [](const Connection& c) { return !c.closed; }));
}

void HttpServer::poll(int timeout_ms, const Handler& handler) {
  // Once a stop is requested the wait does not block, so the caller's loop can end promptly.
  if (stop_requested()) timeout_ms = 0;
  // Tells broadcast() and send_to_stream(), when a handler calls them, not to erase from
  // connections_ while this walk indexes it.
  polling_ = true;
  std::vector<net::SocketWait> waits;
  waits.reserve(connections_.size() + 1);
  // waits[0] is the listener; waits[i + 1] belongs to connections_[i].
  waits.push_back({.socket = listener_, .want_read = true});
  for (const Connection& connection : connections_) {
    const size_t backlog = connection.output.size() - connection.output_sent;
    // A connection is not read once its peer is done or while a deferred answer is awaited. In
    // kRequests it is also not read while 1 MiB or more of answers sit unsent. Streams and
    // draining connections are read so their bytes can be dropped; closing ones are not.
    const bool reading = !connection.peer_done && !connection.awaiting_answer &&
                         (connection.phase == Phase::kRequests
                              ? backlog < kPauseReadingBacklogBytes
                              : connection.phase != Phase::kClosing);
    // Writability is asked for only when bytes are owed, otherwise the wait would wake at once on
    // any idle socket.
    waits.push_back({.socket = connection.socket,
                     .want_read = reading,
                     .want_write = backlog > 0});
  }
  net::wait_for_sockets(waits, timeout_ms);
  // Connections accepted now come after those waited on.
  const size_t waited = connections_.size();
  if (waits[0].readable) accept_connections();

  const Clock::time_point now = Clock::now();
  for (size_t i = 0; i < connections_.size(); ++i) {
    Connection& connection = connections_[i];
    // Newcomers beyond `waited` have no wait entry and are not read this round, though they still
    // pass through the steps below.
    if (i < waited && waits[i + 1].readable) read_from(connection);
    // Also for requests held back while the client was not reading.
    answer_requests(connection, handler);
    // Writing after answering sends answers queued in this same poll without waiting for the next
    // one.
    write_to(connection);
    check_deadlines(connection, now);
  }
  polling_ = false;
  std::erase_if(connections_, [](const Connection& c) { return c.closed; });
}

void HttpServer::broadcast(std::string_view event, std::string_view data) {
  // Skips formatting the event when nothing could receive it.
  if (open_streams() == 0) return;
  const std::string bytes = format_event(event, data);
  for (Connection& connection : connections_) {
    // Byte streams are skipped here; they are fed only through send_to_stream().
    if (connection.closed || connection.phase != Phase::kStream ||
        connection.byte_stream)
      continue;
    // queue_on_stream() may close this stream or another one that has fallen behind, so the write
    // happens only when the bytes were queued.
    if (queue_on_stream(connection, bytes)) write_to(connection);
  }
  // A handler may broadcast while poll() walks the connections.
  if (!polling_)
    std::erase_if(connections_, [](const Connection& c) { return c.closed; });
}

std::vector<HttpServer::ByteStream> HttpServer::byte_streams() const {
  std::vector<ByteStream> streams;
  for (const Connection& c : connections_)
    if (!c.closed && c.phase == Phase::kStream && c.byte_stream)
      streams.push_back({.id = c.id,
                         .path = c.stream_path,
                         .backlog = c.output.size() - c.output_sent,
                         .mark = c.stream_mark});
  return streams;
}

bool HttpServer::send_to_stream(uint64_t id, std::string_view bytes,
                                int64_t mark) {
  for (Connection& connection : connections_) {
    if (connection.id != id || connection.closed ||
        connection.phase != Phase::kStream || !connection.byte_stream)
      continue;
    // A refused queue means this stream was closed, so false is returned below.
    if (!queue_on_stream(connection, bytes)) break;
    connection.stream_mark = mark;
    write_to(connection);
    // Read before erase_if, which moves elements and leaves `connection` referring to another
    // element or to none.
    const bool open = !connection.closed;
    if (!polling_)
      std::erase_if(connections_, [](const Connection& c) { return c.closed; });
    return open;
  }
  if (!polling_)
    std::erase_if(connections_, [](const Connection& c) { return c.closed; });
  return false;
}

void HttpServer::accept_connections() {
  for (int i = 0; i < kAcceptsPerPoll; ++i) {
    const net::Socket socket = net::accept_connection(listener_);
    if (socket == net::kInvalidSocket) return;
    const Clock::time_point now = Clock::now();
    // With the limit reached, a newcomer is admitted only if an idle connection can be evicted.
    // Otherwise it gets a 503 and is closed at once.
    if (open_connections() >= limits_.max_connections &&
        !evict_for_newcomer(now)) {
      // A new connection's send buffer is empty: the answer fits at once.
      net::send_bytes(socket, error_answer(503, "too many connections"));
      net::shutdown_sending(socket);
      net::close_socket(socket);
      continue;
    }
    // The first request is timed from the accept, and the idle deadline starts here too.
    connections_.push_back({.socket = socket,
                            .phase = Phase::kRequests,
                            .id = next_id_++,
                            .deadline = now + limits_.idle_timeout,
                            .request_under_way = true,
                            .request_deadline = now + limits_.request_timeout,
                            .progressed_at = now});
  }
}

bool HttpServer::evict_for_newcomer(Clock::time_point now) {
  // Only a connection owed nothing, that has sent no whole request for a
  // while, gives way: one done with (draining) first, then the one that
  // made progress longest ago. Streams are kept.
  Connection* chosen = nullptr;
  // The first draining connection found is taken outright. Otherwise the loop keeps the evictable
  // kRequests connection with the oldest progressed_at.
  for (Connection& c : connections_) {
    if (c.closed) continue;
    if (c.phase == Phase::kDraining) {
      chosen = &c;
      break;
    }
    // Streams, closing connections, connections owed an answer or with unsent bytes, and
    // connections that progressed within evictable_after are never evicted.
    if (c.phase != Phase::kRequests || c.awaiting_answer ||
        c.output.size() > c.output_sent ||
        now - c.progressed_at < limits_.evictable_after)
      continue;
    if (chosen == nullptr || c.progressed_at < chosen->progressed_at)
      chosen = &c;
  }
  if (chosen == nullptr) return false;
  close(*chosen);
  return true;
}

bool HttpServer::queue_on_stream(Connection& connection,
                                 std::string_view bytes) {
  const auto backlog = [](const Connection& c) {
    return c.output.size() - c.output_sent;
  };
  // Per-stream limit: a stream that would go over it is closed with a note, and the bytes are not
  // queued.
  if (backlog(connection) + bytes.size() > limits_.max_stream_backlog_bytes) {
    notes_.push_back("server closed the stream " + connection.stream_path +
                     ", " + mebibytes(backlog(connection)) +
                     " behind its reader");
    close(connection);
    return false;
  }
  // Closes the stream that has been behind longest, one at a time, until the new bytes fit under
  // the total. For example, with a total limit of 8 MiB, 7.5 MiB already unsent and 1 MiB
  // arriving, the oldest behind stream is closed and its backlog subtracted.
  size_t total = stream_backlog();
  while (total + bytes.size() > limits_.max_total_stream_backlog_bytes) {
    Connection* oldest = nullptr;
    for (Connection& c : connections_)
      if (!c.closed && c.phase == Phase::kStream && backlog(c) > 0 &&
          (oldest == nullptr || c.behind_since < oldest->behind_since))
        oldest = &c;
    // When no stream has a backlog, the bytes alone pass the total limit, so the target stream
    // itself is closed.
    if (oldest == nullptr) oldest = &connection;
    notes_.push_back("server closed the stream " + oldest->stream_path +
                     ", behind longest (" + mebibytes(backlog(*oldest)) +
                     " unread), to keep all streams under " +
                     mebibytes(limits_.max_total_stream_backlog_bytes));
    // Subtracted before close(), which leaves the connection's output in place but marks it
    // closed.
    total -= backlog(*oldest);
    close(*oldest);
    if (oldest == &connection) return false;
  }
  // behind_since is stamped only when the backlog goes from empty to non-empty, so it records when
  // the reader fell behind.
  if (backlog(connection) == 0) connection.behind_since = Clock::now();
  connection.output += bytes;
  return true;
}

void HttpServer::check_deadlines(Connection& connection,
                                 Clock::time_point now) {
  // Streams have no deadline, and a connection waiting for a deferred answer is not timed.
  if (connection.closed || connection.phase == Phase::kStream ||
      connection.awaiting_answer)
    return;
  const bool owed = connection.output.size() > connection.output_sent;
  // A request is timed while the server waits on its bytes, not while it
  // holds it back for a client that does not read its answers.
  if (connection.phase == Phase::kRequests && connection.request_under_way &&
      !owed) {
    if (now < connection.request_deadline) return;
    // A connection that sent nothing but line breaks before its deadline is closed without a 408.
    if (!request_begun(connection.input)) {
      close(connection);
      return;
    }
    // The rest of the input is dropped, and the connection is closed once the 408 has been
    // written.
    queue(connection, error_answer(408, "request not received in time"));
    connection.phase = Phase::kClosing;
    connection.input.clear();
    write_to(connection);
    return;
  }
  // The idle deadline covers waits between requests, answers not yet read, closing, and the
  // two-second drain.
  if (now >= connection.deadline) close(connection);
}

void HttpServer::read_from(Connection& connection) {
  char buffer[kReceiveChunkBytes];
  for (int chunk = 0; chunk < kChunksPerPoll && !connection.closed; ++chunk) {
    const bool requests = connection.phase == Phase::kRequests;
    // Rechecked before each chunk: a closing connection's bytes are left in the socket, and
    // requests piling up behind unsent answers stop being read.
    if (connection.phase == Phase::kClosing || connection.awaiting_answer ||
        (requests && connection.output.size() - connection.output_sent >=
                         kPauseReadingBacklogBytes))
      return;
    const net::IoResult result =
        net::receive_bytes(connection.socket, buffer, sizeof buffer);
    switch (result.status) {
      case net::IoStatus::kOk:
        // What a stream's or a closing connection's peer sends is dropped.
        if (requests) {
          // The deadline of a request starts with its first byte and does
          // not move for those that follow.
          if (!connection.request_under_way &&
              !request_begun(connection.input)) {
            connection.request_under_way = true;
            connection.request_deadline =
                Clock::now() + limits_.request_timeout;
          }
          connection.input.append(buffer, result.bytes);
        }
        break;
      case net::IoStatus::kWouldBlock:
        return;
      case net::IoStatus::kClosed:
        // A peer may close its sending side after its requests: those
        // already received are answered, then the connection is closed.
        // A request cut short is dropped without an answer.
        if (requests)
          connection.peer_done = true;
        else
          close(connection);
        return;
      case net::IoStatus::kError:
        close(connection);
        return;
    }
  }
}

void HttpServer::answer_requests(Connection& connection,
                                 const Handler& handler) {
  size_t offset = 0;
  // Answers pipelined requests one after another until the connection closes or leaves kRequests,
  // a deferred answer is awaited, or 1 MiB of answers is unsent. Parsing starts at `offset`, and
  // the consumed input is erased once at the end.
  while (!connection.closed && connection.phase == Phase::kRequests &&
         !connection.awaiting_answer &&
         connection.output.size() - connection.output_sent <
             kPauseReadingBacklogBytes) {
    HttpRequest request;
    size_t consumed = 0;
    int status = 0;
    std::string reason;
    const HttpParse outcome =
        parse_http_request(std::string_view(connection.input).substr(offset),
                           limits_, request, consumed, status, reason);
    if (outcome == HttpParse::kIncomplete) {
      // A request cut short by the peer gets no answer. Answers already queued are still flushed
      // before write_to() closes the connection.
      if (connection.peer_done) {
        connection.phase = Phase::kClosing;
        connection.input.clear();
        return;
      }
      break;
    }
    if (outcome == HttpParse::kError) {
      // The parser supplies the status and reason, and anything after the bad request is
      // discarded.
      queue(connection, error_answer(status, reason));
      connection.phase = Phase::kClosing;
      connection.input.clear();
      return;
    }
    offset += consumed;
    // Used by evict_for_newcomer() to find the connection idle longest.
    connection.progressed_at = Clock::now();

    // The id lets the handler later call answer() or send_to_stream() for this connection.
    request.connection = connection.id;
    HttpResponse response;
    // Exceptions derived from std::exception become a 500 whose body is the message. Other thrown
    // types propagate out of poll().
    try {
      response = handler(request);
    } catch (const std::exception& error) {
      response = HttpResponse{};
      response.status = 500;
      response.body = std::string(error.what()) + "\n";
    }
    // A stream keeps the connection open: the response head is queued without Connection: close,
    // and the input left over is discarded.
    if (response.event_stream || response.byte_stream) {
      connection.phase = Phase::kStream;
      connection.byte_stream = response.byte_stream;
      connection.stream_path = request.path;
      connection.stream_mark = response.stream_mark;
      connection.input.clear();
      queue(connection, format_response(response));
      return;
    }
    const bool keep_alive = keeps_alive(request);
    // Nothing is queued now; the flags hold what answer() needs later, and requests after this one
    // wait in `input` until then.
    if (response.deferred) {
      connection.awaiting_answer = true;
      connection.awaited_keep_alive = keep_alive;
      connection.awaited_head = request.method == "HEAD";
      break;
    }
    if (!keep_alive) response.headers.emplace_back("Connection", "close");
    std::string bytes = format_response(response);
    // The header lines cannot hold an empty line: the first one ends them.
    if (request.method == "HEAD") bytes.resize(bytes.find("\r\n\r\n") + 4);
    queue(connection, std::move(bytes));
    if (!keep_alive) {
      connection.phase = Phase::kClosing;
      connection.input.clear();
      return;
    }
  }
  // Nothing was consumed, so the deadline of a request under way stays as it was.
  if (offset == 0) return;
  connection.input.erase(0, offset);
  // What is left begins the next request, whose time starts now.
  connection.request_under_way = request_begun(connection.input);
  connection.request_deadline = Clock::now() + limits_.request_timeout;
}

// Completes a deferred request with the keep-alive and HEAD choices saved when it was deferred.
// Reading resumes on the next poll, where held pipelined requests are answered.
bool HttpServer::answer(uint64_t id, HttpResponse response) {
  for (Connection& connection : connections_) {
    if (connection.id != id || connection.closed || !connection.awaiting_answer)
      continue;
    connection.awaiting_answer = false;
    connection.progressed_at = Clock::now();
    // The next request's clock starts with this answer.
    connection.request_deadline =
        connection.progressed_at + limits_.request_timeout;
    if (!connection.awaited_keep_alive)
      response.headers.emplace_back("Connection", "close");
    std::string bytes = format_response(response);
    if (connection.awaited_head) bytes.resize(bytes.find("\r\n\r\n") + 4);
    queue(connection, std::move(bytes));
    if (!connection.awaited_keep_alive) {
      connection.phase = Phase::kClosing;
      connection.input.clear();
    }
    write_to(connection);
    // False when the immediate write failed and closed the connection.
    return !connection.closed;
  }
  return false;
}

void HttpServer::queue(Connection& connection, std::string bytes) {
  // behind_since is stamped when output goes from empty to non-empty, as in queue_on_stream().
  if (connection.output.size() == connection.output_sent)
    connection.behind_since = Clock::now();
  connection.output += bytes;
  // Gives the peer idle_timeout from now to read the answer. Streams are not timed.
  if (connection.phase != Phase::kStream)
    connection.deadline = Clock::now() + limits_.idle_timeout;
}

void HttpServer::write_to(Connection& connection) {
  while (!connection.closed &&
         connection.output_sent < connection.output.size()) {
    const net::IoResult result = net::send_bytes(
        connection.socket,
        std::string_view(connection.output).substr(connection.output_sent));
    if (result.status == net::IoStatus::kWouldBlock) break;
    if (result.status != net::IoStatus::kOk) {
      close(connection);
      return;
    }
    // A send may take only part; the loop continues until everything is sent or the socket would
    // block.
    connection.output_sent += result.bytes;
    if (connection.phase != Phase::kStream)
      connection.deadline = Clock::now() + limits_.idle_timeout;
  }
  // Compacts the buffer: it is cleared once fully sent, and the sent prefix is erased once more
  // than half has gone. For example, 60 of 100 bytes sent erases those 60; 40 sent leaves the
  // buffer untouched.
  if (connection.output_sent == connection.output.size()) {
    connection.output.clear();
    connection.output_sent = 0;
  } else if (connection.output_sent > connection.output.size() / 2) {
    connection.output.erase(0, connection.output_sent);
    connection.output_sent = 0;
  }
  if (!connection.closed && connection.phase == Phase::kClosing &&
      connection.output.empty()) {
    // A peer that sends no more has nothing left to be read and dropped.
    if (connection.peer_done) {
      close(connection);
      return;
    }
    // Half-closes so the peer sees the end of the answer, then drops its bytes until it closes or
    // kDrainTimeout passes in check_deadlines().
    net::shutdown_sending(connection.socket);
    connection.phase = Phase::kDraining;
    connection.deadline = Clock::now() + kDrainTimeout;
  }
}

void HttpServer::close(Connection& connection) {
  // Idempotent. The element stays in connections_ until an erase_if removes it.
  if (connection.closed) return;
  net::close_socket(connection.socket);
  connection.socket = net::kInvalidSocket;
  connection.closed = true;
}

// These wrappers forward to the net layer's stop-signal handling.
void watch_for_stop_request() { net::watch_for_stop_signals(); }

bool stop_requested() { return net::stop_signalled(); }

int stop_request_signal() { return net::stop_signal(); }
