// An HTTP server on one thread: non-blocking sockets watched by select(),
// keep-alive connections answered in order, and event streams that stay
// open for what broadcast() sends.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "host/serve/http.h"
#include "host/net/net.h"

class HttpServer {
 public:
  // "cannot listen on ADDRESS:PORT: REASON" on failure.
  static std::variant<std::unique_ptr<HttpServer>, std::string> listen(
      const std::string& address, uint16_t port, HttpLimits limits = {});
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  uint16_t port() const;

  using Handler = std::function<HttpResponse(const HttpRequest&)>;
  // Waits at most timeout_ms for activity (less once a stop is requested);
  // reads; answers each complete request through `handler`, one at a time,
  // in arrival order; writes what is pending. Bad requests are answered with
  // their status without the handler, and their connection closed.
  void poll(int timeout_ms, const Handler& handler);
  // Queues an event on every open event stream. A stream whose backlog
  // passes the limit is closed.
  void broadcast(std::string_view event, std::string_view data);
  // Event streams and byte streams.
  size_t open_streams() const;

  // An open byte stream: the path it answered, the bytes it has yet to
  // send, and its sender's mark.
  struct ByteStream {
    uint64_t id = 0;
    std::string path;
    size_t backlog = 0;
    int64_t mark = 0;
  };
  std::vector<ByteStream> byte_streams() const;
  // Queues bytes on a byte stream and keeps `mark` with it. False when it
  // is gone, or when its backlog would pass the limit: it is closed then.
  bool send_to_stream(uint64_t id, std::string_view bytes, int64_t mark);
  size_t open_connections() const;
  // The answer to a deferred request on the connection; false when the
  // connection is gone or waits for none.
  bool answer(uint64_t connection, HttpResponse response);
  // Unsent bytes on all streams together.
  size_t stream_backlog() const;
  // What the server did on its own that whoever runs it should know (a
  // stream closed for its reader falling behind), oldest first; taken once.
  std::vector<std::string> take_notes();

 private:
  using Clock = std::chrono::steady_clock;
  enum class Phase {
    kRequests,  // reading requests, answering them
    kStream,    // an event stream: only writes
    kClosing,   // writes what is left, then ends the connection
    kDraining,  // sent everything; reads and drops until the peer closes
  };
  struct Connection {
    net::Socket socket = net::kInvalidSocket;
    Phase phase = Phase::kRequests;
    uint64_t id = 0;
    bool byte_stream = false;
    std::string stream_path = {};
    int64_t stream_mark = 0;
    std::string input = {};
    std::string output = {};
    size_t output_sent = 0;
    // For waits on the peer other than for a request under way: reading
    // an answer, sending the next request, closing.
    Clock::time_point deadline = {};
    // A request is under way (the first one from the connection's start):
    // it must be whole by request_deadline.
    bool request_under_way = true;
    Clock::time_point request_deadline = {};
    // When the connection was opened or last completed a request.
    Clock::time_point progressed_at = {};
    // A stream: since when its reader has been behind (bytes unsent).
    Clock::time_point behind_since = {};
    bool peer_done = false;  // the peer sends no more; what came is served
    // A deferred answer is awaited, to the request below.
    bool awaiting_answer = false;
    bool awaited_keep_alive = false;
    bool awaited_head = false;
    bool closed = false;  // to be removed
  };

  HttpServer(net::Socket listener, HttpLimits limits);
  void accept_connections();
  void read_from(Connection& connection);
  void answer_requests(Connection& connection, const Handler& handler);
  void write_to(Connection& connection);
  void queue(Connection& connection, std::string bytes);
  void close(Connection& connection);
  // Makes room for a newcomer when every connection is taken; whether done.
  bool evict_for_newcomer(Clock::time_point now);
  // Queues bytes on a stream within the limits, closing the stream that has
  // been behind longest while all streams together would pass theirs;
  // false when `connection` itself was closed.
  bool queue_on_stream(Connection& connection, std::string_view bytes);
  void check_deadlines(Connection& connection, Clock::time_point now);

  net::Socket listener_;
  HttpLimits limits_;
  std::vector<Connection> connections_;
  uint64_t next_id_ = 1;
  bool polling_ = false;
  std::vector<std::string> notes_;
};

// SIGINT/SIGTERM (console control handler on Windows) set a flag instead of
// killing the process.
void watch_for_stop_request();
bool stop_requested();
// Which signal asked (SIGINT, SIGTERM), 0 while none has.
int stop_request_signal();
