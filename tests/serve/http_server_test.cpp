/*
 * Tests a polled HTTP server by opening real loopback TCP clients, writing raw request bytes, and
 * alternating the server's poll with non-blocking client reads until the expected answers arrive
 * or the connection ends. The Server fixture's handler records each request and echoes its method,
 * path and body, except that certain paths return an event stream, a byte stream with a mark, a
 * deferred answer or a large body. answers_in splits what a client has read into whole responses
 * by Content-Length, so tests can count and compare answers. The tests cover keep-alive and
 * pipelining, when connections close, large writes, broadcasts and per-stream sends, backlog
 * limits, size and time limits, connection limits and eviction, half-closed clients, deferred
 * answers, listen failures and a stop signal.
 */
#include "host/serve/http_server.h"

#include <gtest/gtest.h>
#include <sys/time.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/net/net.h"

namespace {

using namespace std::chrono_literals;

// One parsed response: the numeric status, the header block, and the body.
struct Answer {
  int status = 0;
  std::string head;
  std::string body;
};

// The whole answers at the front of what a client read; an answer without a
// length (an event stream) takes the rest.
std::vector<Answer> answers_in(std::string_view text) {
  // Answers are taken in order until one is incomplete, so a partial body or header block is not
  // counted and run_until_answers keeps polling.
  std::vector<Answer> answers;
  while (true) {
    const size_t head_end = text.find("\r\n\r\n");
    // Twelve bytes is the shortest status line with a code, e.g. "HTTP/1.1 200"; the code is read
    // from offset 9, so "HTTP/1.1 200 OK" gives "200".
    if (head_end == std::string_view::npos || text.size() < 12) break;
    Answer answer;
    // The head keeps the CRLF that ends its last header, so searches like "Connection: close"
    // still match when that header comes last.
    answer.head = std::string(text.substr(0, head_end + 2));
    answer.status = std::stoi(answer.head.substr(9, 3));
    // Skips the blank line's four bytes so `text` starts at the body.
    text.remove_prefix(head_end + 4);
    const size_t length_at = answer.head.find("Content-Length: ");
    // With no length the end of the body cannot be found, so everything left belongs to this
    // answer and parsing stops.
    if (length_at == std::string::npos) {
      answer.body = std::string(text);
      answers.push_back(answer);
      break;
    }
    // 16 is the length of "Content-Length: "; stoul stops at the CR, so "Content-Length: 5\r\n"
    // gives 5.
    const size_t length = std::stoul(answer.head.substr(length_at + 16));
    if (text.size() < length) break;
    answer.body = std::string(text.substr(0, length));
    text.remove_prefix(length);
    answers.push_back(answer);
  }
  return answers;
}

// A test client that owns one connected socket; a failed connect is reported as a test failure
// rather than thrown.
class Client {
 public:
  explicit Client(uint16_t port) {
    std::string reason;
    socket_ = net::connect_tcp("127.0.0.1", port, reason);
    EXPECT_NE(socket_, net::kInvalidSocket) << reason;
  }
  ~Client() { net::close_socket(socket_); }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  net::Socket socket() const { return socket_; }
  const std::string& received() const { return received_; }
  bool closed() const { return closed_; }
  // Closing the whole socket is how tests make the server see a client leave.
  void close() {
    net::close_socket(socket_);
    socket_ = net::kInvalidSocket;
  }
  // Takes what has arrived; false once nothing more will.
  bool receive() {
    // Reads until the socket has nothing more for now (true) or the connection has ended (false);
    // once closed_ is set, later calls return false at once.
    char buffer[65536];
    while (!closed_) {
      const net::IoResult result =
          net::receive_bytes(socket_, buffer, sizeof buffer);
      if (result.status == net::IoStatus::kWouldBlock) return true;
      // Any status other than kOk or kWouldBlock, including the peer's end of stream, marks the
      // connection closed.
      if (result.status != net::IoStatus::kOk)
        closed_ = true;
      else
        received_.append(buffer, result.bytes);
    }
    return false;
  }

 private:
  net::Socket socket_ = net::kInvalidSocket;
  std::string received_;
  bool closed_ = false;
};

// Each test gets a server on a port the system picks, with default limits; tests that need other
// limits call start again, which replaces the server.
class Server : public testing::Test {
 protected:
  void SetUp() override { start(HttpLimits{}); }

  void start(const HttpLimits& limits) {
    auto result = HttpServer::listen("127.0.0.1", 0, limits);
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<HttpServer>>(result))
        << std::get<std::string>(result);
    server = std::move(std::get<std::unique_ptr<HttpServer>>(result));
    ASSERT_NE(server->port(), 0);
  }

  // Echoes the request; /events opens a stream, /big answers `big_body`.
  HttpResponse handle(const HttpRequest& request) {
    // Every request that reaches the handler is kept, so tests can check that refused requests
    // never did.
    handled.push_back(request);
    HttpResponse response;
    if (request.path == "/events") {
      response.event_stream = true;
      // The stream opens with one event; tests wait for "data: 1" to know the stream is open.
      response.body = format_event("hello", "1");
    } else if (request.path.starts_with("/bytes/")) {
      response.byte_stream = true;
      response.content_type = "application/octet-stream";
      // Six bytes including a NUL, so the test checks that byte streams carry binary data; the
      // mark 7 is read back through byte_streams().
      response.body = std::string("first\0", 6);
      response.stream_mark = 7;
    } else if (request.path == "/later") {
      // A deferred response carries nothing; the real answer is given later with server->answer
      // and the request's connection id.
      response.deferred = true;
    } else if (request.path == "/big") {
      response.content_type = "application/octet-stream";
      response.body = big_body;
    } else {
      // The query string is not part of path, so "POST /command?x=1" with body "hello" echoes
      // "POST /command hello"; an empty body leaves a trailing space.
      response.body = request.method + " " + request.path + " " + request.body;
    }
    return response;
  }

  void poll(int timeout_ms = 5) {
    server->poll(timeout_ms,
                 [this](const HttpRequest& r) { return handle(r); });
  }

  // Polls between partial writes so the server reads and frees buffer space; without that a large
  // send would spin on kWouldBlock forever.
  void send(Client& client, std::string_view bytes) {
    while (!bytes.empty()) {
      const net::IoResult result = net::send_bytes(client.socket(), bytes);
      ASSERT_NE(result.status, net::IoStatus::kError);
      if (result.status == net::IoStatus::kOk)
        bytes.remove_prefix(result.bytes);
      poll(1);
    }
  }

  // Polls the server and reads the client until `done` holds or the
  // connection ends; false after five seconds.
  bool run_until(Client& client,
                 const std::function<bool(const std::string&)>& done) {
    // The server and client share this thread, so each round polls first to let the server read
    // and write, then reads what arrived; done is checked before `open` so bytes read just before
    // a close still count.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < deadline) {
      poll();
      const bool open = client.receive();
      if (done(client.received())) return true;
      if (!open) return false;
    }
    return false;
  }

  bool run_until_answers(Client& client, size_t count) {
    return run_until(client, [count](const std::string& text) {
      return answers_in(text).size() >= count;
    });
  }

  bool run_until_closed(Client& client) {
    // The predicate never holds, so this runs until the connection ends or the five seconds pass;
    // the result is whether the client saw the end.
    run_until(client, [](const std::string&) { return false; });
    return client.closed();
  }

  std::unique_ptr<HttpServer> server;
  std::vector<HttpRequest> handled;
  std::string big_body;
};

// Forty bytes; its echoed answer body is "GET /state ".
constexpr std::string_view kGet =
    "GET /state HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

// The query is split off the path yet still reachable through query_value, and an HTTP/1.1 answer
// says nothing about closing.
TEST_F(Server, AnswersARequest) {
  Client client(server->port());
  send(client,
       "POST /command?x=1 HTTP/1.1\r\nHost: 127.0.0.1\r\n"
       "Content-Length: 5\r\n\r\nhello");
  ASSERT_TRUE(run_until_answers(client, 1)) << client.received();
  const Answer answer = answers_in(client.received())[0];
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.body, "POST /command hello");
  EXPECT_EQ(answer.head.find("Connection: close"), std::string::npos);
  ASSERT_EQ(handled.size(), 1u);
  EXPECT_EQ(handled[0].query_value("x"), "1");
}

TEST_F(Server, KeepsTheConnectionForMoreRequestsAndAnswersInOrder) {
  Client client(server->port());
  send(client, kGet);
  ASSERT_TRUE(run_until_answers(client, 1));
  // Three requests in one write, the middle one with a one-byte body, must be answered in order on
  // the same connection.
  send(client,
       "GET /a HTTP/1.1\r\nHost: h\r\n\r\nPOST /b HTTP/1.1\r\nHost: h\r\n"
       "Content-Length: 1\r\n\r\nxGET /c HTTP/1.1\r\nHost: h\r\n\r\n");
  ASSERT_TRUE(run_until_answers(client, 4)) << client.received();
  const std::vector<Answer> answers = answers_in(client.received());
  EXPECT_EQ(answers[1].body, "GET /a ");
  EXPECT_EQ(answers[2].body, "POST /b x");
  EXPECT_EQ(answers[3].body, "GET /c ");
  EXPECT_FALSE(client.closed());
  EXPECT_EQ(server->open_connections(), 1u);
}

// HTTP/1.0 closes by default, and "Connection: Close" closes regardless of letter case.
TEST_F(Server, ClosesAfterAnHttp10AnswerOrConnectionClose) {
  for (const std::string_view request :
       {"GET /x HTTP/1.0\r\n\r\n",
        "GET /x HTTP/1.1\r\nHost: h\r\nConnection: Close\r\n\r\n"}) {
    Client client(server->port());
    send(client, request);
    ASSERT_TRUE(run_until_closed(client)) << request;
    const std::vector<Answer> answers = answers_in(client.received());
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].body, "GET /x ");
    EXPECT_NE(answers[0].head.find("Connection: close"), std::string::npos);
  }
  // An HTTP/1.0 client that asks for keep-alive stays connected across two answers.
  Client client(server->port());
  send(client, "GET /x HTTP/1.0\r\nConnection: keep-alive\r\n\r\n");
  ASSERT_TRUE(run_until_answers(client, 1));
  send(client, "GET /y HTTP/1.0\r\nConnection: keep-alive\r\n\r\n");
  ASSERT_TRUE(run_until_answers(client, 2));
  EXPECT_FALSE(client.closed());
}

TEST_F(Server, WritesALargeAnswerAsTheSocketTakesIt) {
  // An 8 MiB body is larger than the socket buffers, so the server must write it over many polls;
  // the varying bytes make a lost or reordered chunk fail the compare.
  big_body.resize(8 << 20);
  for (size_t i = 0; i < big_body.size(); ++i) big_body[i] = char(i * 7 / 3);
  Client client(server->port());
  send(client, "GET /big HTTP/1.1\r\nHost: h\r\n\r\n");
  send(client, kGet);
  ASSERT_TRUE(run_until_answers(client, 2));
  const std::vector<Answer> answers = answers_in(client.received());
  // Comparing with == inside EXPECT_TRUE keeps a failure from printing the whole 8 MiB body.
  EXPECT_TRUE(answers[0].body == big_body);
  EXPECT_EQ(answers[1].body, "GET /state ");
}

TEST_F(Server, EventStreamsReceiveWhatIsBroadcast) {
  Client first(server->port());
  Client second(server->port());
  Client plain(server->port());
  send(first, "GET /events HTTP/1.1\r\nHost: h\r\n\r\n");
  send(second, "GET /events HTTP/1.1\r\nHost: h\r\n\r\n");
  send(plain, kGet);
  for (Client* client : {&first, &second}) {
    ASSERT_TRUE(run_until(*client, [](const std::string& text) {
      return text.find("data: 1\n\n") != std::string::npos;
    }));
  }
  ASSERT_TRUE(run_until_answers(plain, 1));
  // Only the two /events connections count as streams; the plain request was answered normally.
  EXPECT_EQ(server->open_streams(), 2u);
  const Answer opened = answers_in(first.received())[0];
  EXPECT_EQ(opened.status, 200);
  EXPECT_NE(opened.head.find("Content-Type: text/event-stream"),
            std::string::npos);
  // With no Content-Length, answers_in treats everything after the head as one body that grows
  // with each event.
  EXPECT_EQ(opened.head.find("Content-Length"), std::string::npos);

  server->broadcast("frame", "{\"frame\":1,\"windows\":[0]}");
  // Multi-line data becomes one "data:" line per line, as the expected text shows.
  server->broadcast("transcript", "a\nb");
  const std::string expected =
      "event: hello\ndata: 1\n\n"
      "event: frame\ndata: {\"frame\":1,\"windows\":[0]}\n\n"
      "event: transcript\ndata: a\ndata: b\n\n";
  for (Client* client : {&first, &second}) {
    ASSERT_TRUE(run_until(*client, [&](const std::string&) {
      return answers_in(client->received())[0].body == expected;
    })) << client->received();
  }
  // The plain connection is still open but received nothing from the broadcasts.
  ASSERT_TRUE(plain.receive());
  EXPECT_EQ(answers_in(plain.received()).size(), 1u);

  // The server notices the closed stream only in a later poll, so the loop polls until the count
  // drops or five seconds pass.
  first.close();
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (server->open_streams() != 1 &&
         std::chrono::steady_clock::now() < deadline)
    poll();
  EXPECT_EQ(server->open_streams(), 1u);
}

// A byte stream is sent only what is sent to it, with the mark its sender
// keeps there; events are not broadcast to it.
TEST_F(Server, ByteStreamsReceiveWhatIsSentToThemAlone) {
  // Two byte streams and one event stream are opened; open_streams counts both kinds.
  Client a(server->port());
  Client b(server->port());
  Client events(server->port());
  send(a, "GET /bytes/a HTTP/1.1\r\nHost: h\r\n\r\n");
  send(b, "GET /bytes/b HTTP/1.1\r\nHost: h\r\n\r\n");
  send(events, "GET /events HTTP/1.1\r\nHost: h\r\n\r\n");
  // The body here is everything after the first header block, since byte streams have no length.
  const auto body = [](const Client& client) {
    const std::string& text = client.received();
    const size_t end = text.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : text.substr(end + 4);
  };
  for (Client* client : {&a, &b})
    ASSERT_TRUE(run_until(*client, [&](const std::string&) {
      return body(*client) == std::string("first\0", 6);
    })) << client->received();
  EXPECT_NE(a.received().find("Content-Type: application/octet-stream"),
            std::string::npos);
  EXPECT_EQ(a.received().find("Content-Length"), std::string::npos);
  EXPECT_EQ(server->open_streams(), 3u);

  std::vector<HttpServer::ByteStream> streams = server->byte_streams();
  ASSERT_EQ(streams.size(), 2u);
  // Sorted by path so the checks do not depend on the order byte_streams() returns.
  std::sort(streams.begin(), streams.end(),
            [](const auto& x, const auto& y) { return x.path < y.path; });
  EXPECT_EQ(streams[0].path, "/bytes/a");
  EXPECT_EQ(streams[0].mark, 7);
  // Sends "second" to /bytes/a alone and sets its mark from 7 to 8; the broadcast after it reaches
  // only the event stream.
  EXPECT_TRUE(server->send_to_stream(streams[0].id, "second", 8));
  server->broadcast("frame", "1");
  ASSERT_TRUE(run_until(a, [&](const std::string&) {
    return body(a) == std::string("first\0second", 12);
  })) << a.received();
  ASSERT_TRUE(run_until(events, [](const std::string& text) {
    return text.find("event: frame") != std::string::npos;
  }));
  // /bytes/b got neither the bytes sent to a nor the broadcast.
  ASSERT_TRUE(b.receive());
  EXPECT_EQ(body(b), std::string("first\0", 6));
  for (const HttpServer::ByteStream& stream : server->byte_streams())
    EXPECT_EQ(stream.mark, stream.path == "/bytes/a" ? 8 : 7);

  b.close();
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (server->byte_streams().size() != 1 &&
         std::chrono::steady_clock::now() < deadline)
    poll();
  // Once b's connection is gone, sending to its id fails rather than queueing.
  EXPECT_FALSE(server->send_to_stream(streams[1].id, "gone", 9));
}

TEST_F(Server, ClosesAStreamThatFallsTooFarBehind) {
  HttpLimits limits;
  // A 1 MiB backlog per stream; each event is 256 KiB, so the sleeper passes the limit a few
  // events after the system's buffers fill.
  limits.max_stream_backlog_bytes = 1 << 20;
  start(limits);
  Client reader(server->port());
  Client sleeper(server->port());
  send(reader, "GET /events HTTP/1.1\r\nHost: h\r\n\r\n");
  send(sleeper, "GET /events HTTP/1.1\r\nHost: h\r\n\r\n");
  while (server->open_streams() < 2) poll();
  // The sleeper never reads: once the system's buffers are full its backlog
  // grows by each event. The reader keeps up and stays.
  const std::string data(256 << 10, 'x');
  // At most 400 events (100 MiB) are tried; the loop stops as soon as a stream is closed.
  for (int i = 0; i < 400 && server->open_streams() == 2; ++i) {
    server->broadcast("frame", data);
    poll(0);
    // Reading each round keeps the reader's backlog near zero so only the sleeper passes the
    // limit.
    reader.receive();
  }
  EXPECT_EQ(server->open_streams(), 1u);
  EXPECT_TRUE(reader.receive());
  EXPECT_FALSE(reader.closed());
  // The close is reported once, naming the stream's path.
  const std::vector<std::string> notes = server->take_notes();
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_NE(notes[0].find("/events"), std::string::npos) << notes[0];
}

// All streams together hold at most their limit: the one whose reader has
// been behind longest goes first, and readers that keep up stay.
TEST_F(Server, ClosesTheStreamBehindLongestWhenAllTogetherPassTheirLimit) {
  // A 3 MiB limit across all streams, with no per-stream limit set here.
  HttpLimits limits;
  limits.max_total_stream_backlog_bytes = 3 << 20;
  start(limits);
  Client reader(server->port());
  Client first(server->port());
  Client second(server->port());
  send(reader, "GET /events HTTP/1.1\r\nHost: h\r\n\r\n");
  send(first, "GET /bytes/first HTTP/1.1\r\nHost: h\r\n\r\n");
  while (server->open_streams() < 2) poll();
  const auto id_of = [&](std::string_view path) {
    for (const HttpServer::ByteStream& stream : server->byte_streams())
      if (stream.path == path) return stream.id;
    // 0 means no byte stream has that path; backlog_of likewise gives 0 for an unknown id.
    return uint64_t{0};
  };
  const auto backlog_of = [&](uint64_t id) {
    for (const HttpServer::ByteStream& stream : server->byte_streams())
      if (stream.id == id) return stream.backlog;
    return size_t{0};
  };
  const std::string chunk(64 << 10, 'x');
  // The first sleeper falls 1 MiB behind once the system's buffers are
  // full, then the second one follows it.
  const uint64_t first_id = id_of("/bytes/first");
  // Mark 0 is passed since only the bytes matter here; first's backlog reaches 1 MiB before second
  // even connects, so first has been behind longest.
  while (backlog_of(first_id) < (1 << 20)) {
    ASSERT_TRUE(server->send_to_stream(first_id, chunk, 0));
    poll(0);
  }
  send(second, "GET /bytes/second HTTP/1.1\r\nHost: h\r\n\r\n");
  while (server->open_streams() < 3) poll();
  const uint64_t second_id = id_of("/bytes/second");
  // Runs until one of the two byte streams is closed; the total backlog must stay within 3 MiB on
  // every round.
  while (server->byte_streams().size() == 2) {
    ASSERT_TRUE(server->send_to_stream(second_id, chunk, 0));
    server->broadcast("frame", chunk);
    EXPECT_LE(server->stream_backlog(), size_t(3) << 20);
    poll(0);
    reader.receive();
  }
  ASSERT_EQ(server->byte_streams().size(), 1u);
  EXPECT_EQ(server->byte_streams()[0].id, second_id);
  EXPECT_FALSE(reader.closed());
  const std::vector<std::string> notes = server->take_notes();
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_NE(notes[0].find("/bytes/first"), std::string::npos) << notes[0];
  // The note names the closed stream and the total limit it passed.
  EXPECT_NE(notes[0].find("3 MiB"), std::string::npos) << notes[0];
}

// The declared body is larger than the default body limit, as the 413 shows; the server answers
// without reading it into the handler and closes.
TEST_F(Server, RefusesAnOversizedBodyWithoutRunningTheHandler) {
  Client client(server->port());
  send(client,
       "POST /command HTTP/1.1\r\nHost: h\r\nContent-Length: 100000"
       "\r\n\r\n" +
           std::string(100000, 'a'));
  ASSERT_TRUE(run_until_closed(client));
  const std::vector<Answer> answers = answers_in(client.received());
  ASSERT_EQ(answers.size(), 1u) << client.received();
  EXPECT_EQ(answers[0].status, 413);
  EXPECT_NE(answers[0].head.find("Connection: close"), std::string::npos);
  EXPECT_TRUE(handled.empty());
}

// The path with ".." is refused with 400 and the connection closed, so the third request, already
// sent, is never run.
TEST_F(Server, AnswersABadRequestAfterGoodOnesAndCloses) {
  Client client(server->port());
  send(client, std::string(kGet) + "GET /../x HTTP/1.1\r\nHost: h\r\n\r\n" +
                   std::string(kGet));
  ASSERT_TRUE(run_until_closed(client));
  const std::vector<Answer> answers = answers_in(client.received());
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0].status, 200);
  EXPECT_EQ(answers[1].status, 400);
  EXPECT_EQ(handled.size(), 1u);
}

TEST_F(Server, DropsAClientThatLeavesMidRequest) {
  {
    // The body declares 9 bytes but only 5 are sent, so the request stays incomplete; the client
    // closes its socket at the end of the block.
    Client client(server->port());
    send(client,
         "POST /command HTTP/1.1\r\nHost: h\r\nContent-Length: 9"
         "\r\n\r\nclick");
    poll();
    EXPECT_EQ(server->open_connections(), 1u);
  }
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (server->open_connections() != 0 &&
         std::chrono::steady_clock::now() < deadline)
    poll();
  EXPECT_EQ(server->open_connections(), 0u);
  EXPECT_TRUE(handled.empty());
}

TEST_F(Server, RefusesConnectionsPastTheLimitWith503) {
  // None of those kept gives way here.
  HttpLimits limits;
  // A minute is longer than the test, so no idle client can be evicted and the 33rd connection
  // must be refused.
  limits.evictable_after = std::chrono::minutes(1);
  start(limits);
  std::vector<std::unique_ptr<Client>> clients;
  for (int i = 0; i < 32; ++i)
    clients.push_back(std::make_unique<Client>(server->port()));
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (server->open_connections() < 32 &&
         std::chrono::steady_clock::now() < deadline)
    poll();
  ASSERT_EQ(server->open_connections(), 32u);

  // Refused with 503 and closed; the count of 32 shows the default connection limit the test
  // relies on.
  Client extra(server->port());
  ASSERT_TRUE(run_until_closed(extra));
  const std::vector<Answer> answers = answers_in(extra.received());
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].status, 503);
  EXPECT_EQ(server->open_connections(), 32u);

  // Those it kept are served; once one leaves a newcomer is too.
  send(*clients.back(), kGet);
  ASSERT_TRUE(run_until_answers(*clients.back(), 1));
  clients.front()->close();
  while (server->open_connections() == 32) poll();
  Client newcomer(server->port());
  send(newcomer, kGet);
  ASSERT_TRUE(run_until_answers(newcomer, 1));
  EXPECT_EQ(answers_in(newcomer.received())[0].status, 200);
}

// A request must be whole within its deadline, however steadily its bytes
// trickle in; a connection that sends nothing is closed at it too.
TEST_F(Server, CutsOffARequestThatTricklesInPastItsDeadline) {
  // 300 ms for a whole request, though each byte arrives well inside it.
  HttpLimits limits;
  limits.request_timeout = 300ms;
  start(limits);
  Client silent(server->port());
  Client trickler(server->port());
  const std::string request(kGet);
  const auto start_time = std::chrono::steady_clock::now();
  // Each byte is followed by eight 5 ms polls, about 40 ms, so the whole request would take far
  // longer than the 1200 ms bound checked below.
  for (size_t sent = 0; !trickler.closed() && sent < request.size(); ++sent) {
    // A byte each 40 ms: the whole request would take 1.5 s.
    net::send_bytes(trickler.socket(), request.substr(sent, 1));
    for (int i = 0; i < 8; ++i) poll(5);
    trickler.receive();
  }
  ASSERT_TRUE(run_until_closed(trickler));
  EXPECT_LT(std::chrono::steady_clock::now() - start_time, 1200ms);
  const std::vector<Answer> answers = answers_in(trickler.received());
  ASSERT_EQ(answers.size(), 1u) << trickler.received();
  EXPECT_EQ(answers[0].status, 408);
  EXPECT_NE(answers[0].head.find("Connection: close"), std::string::npos);
  EXPECT_TRUE(handled.empty());
  // The silent connection is closed at the same deadline with no answer written.
  ASSERT_TRUE(run_until_closed(silent));
  EXPECT_EQ(silent.received(), "");
}

// Between requests a kept-alive connection waits under the idle deadline,
// not the request's.
TEST_F(Server, KeepsAnIdleConnectionPastTheRequestDeadline) {
  // 200 ms for a request, while the idle wait below lasts 500 ms.
  HttpLimits limits;
  limits.request_timeout = 200ms;
  start(limits);
  Client client(server->port());
  send(client, kGet);
  ASSERT_TRUE(run_until_answers(client, 1));
  const auto until = std::chrono::steady_clock::now() + 500ms;
  while (std::chrono::steady_clock::now() < until) poll();
  // Still open after the wait, and the next request on it is answered.
  ASSERT_TRUE(client.receive());
  send(client, kGet);
  ASSERT_TRUE(run_until_answers(client, 2));
  EXPECT_EQ(answers_in(client.received())[1].status, 200);
}

// When every connection is taken, a newcomer takes the place of the one
// that has made no progress longest; streams and connections that made
// progress lately are kept, and past them the newcomer is refused.
TEST_F(Server, ANewcomerTakesTheSlotOfAClientThatMakesNoProgress) {
  // Four slots, and a connection becomes evictable after 300 ms without progress.
  HttpLimits limits;
  limits.max_connections = 4;
  limits.evictable_after = 300ms;
  start(limits);
  Client page(server->port());
  send(page, "GET /events HTTP/1.1\r\nHost: h\r\n\r\n");
  std::vector<std::unique_ptr<Client>> dribblers;
  for (int i = 0; i < 3; ++i) {
    dribblers.push_back(std::make_unique<Client>(server->port()));
    // Each dribbler sends a partial head and then stalls, so after 400 ms all three are evictable
    // while the event stream is kept.
    send(*dribblers.back(), "GET /state HTTP/1.1\r\nHo");
  }
  const auto until = std::chrono::steady_clock::now() + 400ms;
  while (std::chrono::steady_clock::now() < until) poll();
  ASSERT_EQ(server->open_connections(), 4u);

  std::vector<std::unique_ptr<Client>> newcomers;
  // Each newcomer takes one dribbler's slot and is answered; the newcomers made progress lately,
  // so the fourth extra client has no slot to take.
  for (int i = 0; i < 3; ++i) {
    newcomers.push_back(std::make_unique<Client>(server->port()));
    send(*newcomers.back(), kGet);
    ASSERT_TRUE(run_until_answers(*newcomers.back(), 1)) << i;
    EXPECT_EQ(answers_in(newcomers.back()->received())[0].status, 200) << i;
  }
  for (const auto& dribbler : dribblers) {
    dribbler->receive();
    EXPECT_TRUE(dribbler->closed());
  }
  Client refused(server->port());
  ASSERT_TRUE(run_until_closed(refused));
  ASSERT_EQ(answers_in(refused.received()).size(), 1u);
  EXPECT_EQ(answers_in(refused.received())[0].status, 503);

  server->broadcast("frame", "2");
  ASSERT_TRUE(run_until(page, [](const std::string& text) {
    return text.find("event: frame") != std::string::npos;
  }));
  EXPECT_EQ(server->open_streams(), 1u);
}

// One half-close case; the name labels the test through PrintTo and the name generator below.
struct HalfCloseCase {
  std::string name;
  std::string sent;                 // then the client closes its sending side
  std::vector<std::string> bodies;  // of the answers, in order
  friend void PrintTo(const HalfCloseCase& c, std::ostream* out) {
    *out << c.name;
  }
};

class HalfClosedClient : public Server,
                         public testing::WithParamInterface<HalfCloseCase> {};

// A client may close its sending side right after its requests: those that
// arrived whole are run and answered, then the connection is closed.
TEST_P(HalfClosedClient, IsAnsweredWhatItSentThenClosed) {
  // The whole request is written in one call before the half-close, so the assertion checks that
  // one send took every byte.
  const HalfCloseCase& param = GetParam();
  Client client(server->port());
  // Request and end arrive together, before the server reads either.
  ASSERT_EQ(net::send_bytes(client.socket(), param.sent).bytes,
            param.sent.size());
  net::shutdown_sending(client.socket());
  ASSERT_TRUE(run_until_closed(client));
  const std::vector<Answer> answers = answers_in(client.received());
  ASSERT_EQ(answers.size(), param.bodies.size()) << client.received();
  for (size_t i = 0; i < answers.size(); ++i) {
    EXPECT_EQ(answers[i].status, 200);
    EXPECT_EQ(answers[i].body, param.bodies[i]);
  }
  // Only complete requests reach the handler, and the connection is gone once they are answered.
  EXPECT_EQ(handled.size(), param.bodies.size());
  EXPECT_EQ(server->open_connections(), 0u);
}

// "ThenARequestCutShort" declares 9 body bytes but sends 5, so only the GET before it is run;
// "OnlyARequestCutShort" gets no answer at all.
INSTANTIATE_TEST_SUITE_P(
    Server, HalfClosedClient,
    testing::ValuesIn(std::vector<HalfCloseCase>{
        {.name = "Get", .sent = std::string(kGet), .bodies = {"GET /state "}},
        {.name = "PostWithBody",
         .sent = "POST /command HTTP/1.1\r\nHost: h\r\nContent-Length: 5"
                 "\r\n\r\nclick",
         .bodies = {"POST /command click"}},
        {.name = "Pipelined",
         .sent = std::string(kGet) + "GET /b HTTP/1.0\r\n\r\n",
         .bodies = {"GET /state ", "GET /b "}},
        {.name = "ThenARequestCutShort",
         .sent = std::string(kGet) +
                 "POST /command HTTP/1.1\r\nHost: h\r\nContent-Length: 9"
                 "\r\n\r\nclick",
         .bodies = {"GET /state "}},
        {.name = "OnlyARequestCutShort",
         .sent = "GET /state HTTP/1.1\r\nHos",
         .bodies = {}},
    }),
    [](const testing::TestParamInfo<HalfCloseCase>& info) {
      return info.param.name;
    });

// A deferred answer holds back the connection's next requests, not other
// connections; once given, they are answered in order.
TEST_F(Server, AnswersADeferredRequestWhenToldThenTheNextOnes) {
  // The waiting connection pipelines a GET behind its deferred request, while the other connection
  // must still be served.
  Client waiting(server->port());
  Client other(server->port());
  send(waiting,
       "POST /later HTTP/1.1\r\nHost: h\r\nContent-Length: 1"
       "\r\n\r\nx" +
           std::string(kGet));
  send(other, kGet);
  ASSERT_TRUE(run_until_answers(other, 1));
  for (int i = 0; i < 20; ++i) poll(1);
  ASSERT_TRUE(waiting.receive());
  EXPECT_EQ(waiting.received(), "");
  // Two requests ran: /later and the other connection's GET; the GET queued behind /later has not
  // reached the handler yet.
  ASSERT_EQ(handled.size(), 2u);
  // The order in which the two connections were handled is not fixed, so the id is chosen by path.
  const uint64_t id = handled[0].path == "/later" ? handled[0].connection
                                                  : handled[1].connection;
  ASSERT_NE(id, 0u);

  HttpResponse later;
  later.body = "done";
  // The first answer is taken; the second finds nothing waiting on that connection and returns
  // false.
  EXPECT_TRUE(server->answer(id, later));
  EXPECT_FALSE(server->answer(id, later));
  ASSERT_TRUE(run_until_answers(waiting, 2)) << waiting.received();
  const std::vector<Answer> answers = answers_in(waiting.received());
  EXPECT_EQ(answers[0].body, "done");
  EXPECT_EQ(answers[1].body, "GET /state ");
  EXPECT_FALSE(waiting.closed());

  waiting.close();
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (server->open_connections() != 1 &&
         std::chrono::steady_clock::now() < deadline)
    poll();
  // After the connection is gone, answering its id fails.
  EXPECT_FALSE(server->answer(id, later));
}

TEST(ServerListen, NamesTheAddressAndTheReasonWhenItCannot) {
  // std::get<0> is the server and std::get<1> the error text of the returned variant.
  auto first = HttpServer::listen("127.0.0.1", 0);
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<HttpServer>>(first));
  const uint16_t port = std::get<0>(first)->port();
  auto second = HttpServer::listen("127.0.0.1", port);
  ASSERT_TRUE(std::holds_alternative<std::string>(second));
  const std::string prefix =
      "cannot listen on 127.0.0.1:" + std::to_string(port) + ": ";
  // The message names the address and port, then at least one more character of reason.
  EXPECT_EQ(std::get<1>(second).substr(0, prefix.size()), prefix);
  EXPECT_GT(std::get<1>(second).size(), prefix.size());
}

// Sets a process-wide stop flag that no later test in this process can clear.
TEST(StopRequest, ASignalDuringPollEndsItSoonAndSetsTheFlag) {
  auto result = HttpServer::listen("127.0.0.1", 0);
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<HttpServer>>(result));
  HttpServer& server = *std::get<0>(result);
  // The flag lasts for the process: this test sets it for good.
  watch_for_stop_request();
  // A one-shot 100 ms timer: it_interval stays zero so the alarm fires once.
  itimerval timer{};
  timer.it_value.tv_usec = 100000;
  // The alarm is SIGALRM; it is turned into SIGINT by its handler.
  std::signal(SIGALRM, [](int) { std::raise(SIGINT); });
  setitimer(ITIMER_REAL, &timer, nullptr);
  const auto start = std::chrono::steady_clock::now();
  // A 10 s poll must return soon after the signal rather than wait out its timeout.
  server.poll(10000, [](const HttpRequest&) { return HttpResponse{}; });
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  EXPECT_TRUE(stop_requested());
  // Disarms the timer and restores SIGALRM's default handling so nothing fires after the test.
  timer = {};
  setitimer(ITIMER_REAL, &timer, nullptr);
  std::signal(SIGALRM, SIG_DFL);
  // Once set, a poll waits no more.
  const auto again = std::chrono::steady_clock::now();
  // With the flag set, a poll returns at once instead of waiting its 10 s.
  server.poll(10000, [](const HttpRequest&) { return HttpResponse{}; });
  EXPECT_LT(std::chrono::steady_clock::now() - again, 1s);
}

}  // namespace
