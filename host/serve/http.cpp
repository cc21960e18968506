/*
 * Parses one HTTP request from the front of a byte buffer in stages: the request line, each header
 * line, checks across all headers, then Content-Length and the body. Any failure becomes a status
 * and a reason. Only the first max_header_bytes are searched for the header section, so partial
 * input gives kIncomplete until the section ends or reaches that limit. The writing half builds
 * response heads and event-stream records, dropping line breaks from header text.
 * request_from_this_server compares Host and every Origin header with the listed authorities.
 */
#include "host/serve/http.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <iterator>

#include "host/files/text.h"

namespace {

struct ReasonPhrase {
  int status;
  std::string_view phrase;
};

// http_reason_phrase searches this in order; a status absent from it is sent as "Unknown".
constexpr ReasonPhrase kReasonPhrases[] = {
    {.status = 200, .phrase = "OK"},
    {.status = 204, .phrase = "No Content"},
    {.status = 308, .phrase = "Permanent Redirect"},
    {.status = 400, .phrase = "Bad Request"},
    {.status = 403, .phrase = "Forbidden"},
    {.status = 404, .phrase = "Not Found"},
    {.status = 405, .phrase = "Method Not Allowed"},
    {.status = 408, .phrase = "Request Timeout"},
    {.status = 409, .phrase = "Conflict"},
    {.status = 411, .phrase = "Length Required"},
    {.status = 413, .phrase = "Content Too Large"},
    {.status = 431, .phrase = "Request Header Fields Too Large"},
    {.status = 500, .phrase = "Internal Server Error"},
    {.status = 501, .phrase = "Not Implemented"},
    {.status = 503, .phrase = "Service Unavailable"},
    {.status = 505, .phrase = "HTTP Version Not Supported"},
};
static_assert(std::size(kReasonPhrases) == 16);

// The characters of a token (method, header name).
bool is_token_char(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
      (c >= '0' && c <= '9'))
    return true;
  // Besides letters and digits, only these punctuation characters may appear in a token; a space
  // or colon makes the text no token.
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool is_token(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), is_token_char);
}

std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
    text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
    text.remove_suffix(1);
  return text;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes %XY escapes; false at an escape that is not one.
bool percent_decode(std::string_view text, std::string& out) {
  out.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // An escape needs two characters after '%': in "a%4" the '%' is at 1, 1 + 2 equals the size 3,
    // and decoding fails.
    if (i + 2 >= text.size()) return false;
    const int high = hex_value(text[i + 1]);
    const int low = hex_value(text[i + 2]);
    if (high < 0 || low < 0) return false;
    // "%41" gives 4 * 16 + 1 = 65, 'A'. "%00" gives NUL, which read_request_line refuses after
    // decoding.
    out += char(high * 16 + low);
    i += 2;
  }
  return true;
}

// The next line of `text` from `pos`, without its LF or CRLF; false when no
// LF ends it within `text`.
bool next_line(std::string_view text, size_t& pos, std::string_view& line) {
  const size_t end = text.find('\n', pos);
  if (end == std::string_view::npos) return false;
  line = text.substr(pos, end - pos);
  // A CR just before the LF is dropped, so CRLF and bare LF endings read alike.
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  pos = end + 1;
  return true;
}

struct ParseError {
  int status;
  std::string reason;
};

std::optional<ParseError> read_request_line(std::string_view line,
                                            HttpRequest& request) {
  const size_t first_space = line.find(' ');
  // The version follows the last space and the target lies between the first and last. A line with
  // only one space has no target and is refused.
  const size_t last_space = line.rfind(' ');
  if (first_space == std::string_view::npos || first_space == last_space)
    return ParseError{400, "malformed request line"};
  const std::string_view method = line.substr(0, first_space);
  const std::string_view target =
      line.substr(first_space + 1, last_space - first_space - 1);
  const std::string_view version = line.substr(last_space + 1);
  if (!is_token(method)) return ParseError{400, "malformed method"};

  // "HTTP/2.0" passes this shape check and gets 505 below; "HTTP/11" or any other shape gets 400.
  if (version.size() != 8 || version.substr(0, 5) != "HTTP/" ||
      version[5] < '0' || version[5] > '9' || version[6] != '.' ||
      version[7] < '0' || version[7] > '9')
    return ParseError{400, "malformed HTTP version"};
  if (version != "HTTP/1.1" && version != "HTTP/1.0")
    return ParseError{505, "only HTTP/1.1 and HTTP/1.0 are served"};

  if (target.empty() || target.front() != '/')
    return ParseError{400, "the request target must be a path"};
  for (const char c : target) {
    const auto byte = static_cast<unsigned char>(c);
    // Only raw bytes are checked here; percent escapes are decoded after this loop.
    if (byte <= 0x20 || byte >= 0x7f || c == '#')
      return ParseError{400, "bad character in the request target"};
  }
  const size_t question = target.find('?');
  const std::string_view raw_path = target.substr(0, question);
  // Without '?' the query stays empty. A trailing '?' also leaves it empty.
  if (question != std::string_view::npos)
    request.query = std::string(target.substr(question + 1));
  if (!percent_decode(raw_path, request.path))
    return ParseError{400, "bad percent-encoding in the path"};
  if (request.path.find('\0') != std::string::npos)
    return ParseError{400, "NUL in the path"};
  // Either slash separates segments: a name with a backslash never names a
  // file on one system and a folder on another.
  size_t start = 0;
  // Running while start <= size visits the last segment even when it is empty. "/a/.." splits into
  // "", "a" and "..", and is refused. So is "/a\..\b". When end reaches the size, start passes it
  // and the loop ends.
  while (start <= request.path.size()) {
    size_t end = request.path.find_first_of("/\\", start);
    if (end == std::string::npos) end = request.path.size();
    if (std::string_view(request.path).substr(start, end - start) == "..")
      return ParseError{400, "'..' in the path"};
    start = end + 1;
  }
  request.method = std::string(method);
  request.version = std::string(version);
  return std::nullopt;
}

std::optional<ParseError> read_header_line(std::string_view line,
                                           HttpRequest& request) {
  // The caller stops at the first empty line, so `line` has a first character. A leading blank
  // would continue the previous header, which is refused.
  if (line.front() == ' ' || line.front() == '\t')
    return ParseError{400, "folded header line"};
  const size_t colon = line.find(':');
  if (colon == std::string_view::npos)
    return ParseError{400, "header line without a colon"};
  const std::string_view name = line.substr(0, colon);
  if (!is_token(name)) return ParseError{400, "malformed header name"};
  // Blanks around the value are trimmed; blanks inside it are kept.
  const std::string_view value = trim_blanks(line.substr(colon + 1));
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && c != '\t') || byte == 0x7f)
      return ParseError{400, "control character in a header value"};
  }
  // Names are lower-cased so header() and the checks compare with lower-case names. Repeated
  // headers are all kept, in arrival order.
  request.headers.emplace_back(lower_ascii(name), std::string(value));
  return std::nullopt;
}

// The body's length from every Content-Length field, each possibly a list:
// all must be the same number.
std::optional<ParseError> read_content_length(const HttpRequest& request,
                                              std::optional<uint64_t>& length) {
  length.reset();
  for (const auto& [name, value] : request.headers) {
    if (name != "content-length") continue;
    std::string_view rest = value;
    while (true) {
      const size_t comma = rest.find(',');
      // Each comma-separated item is trimmed and must be digits alone. "10, 10" gives 10, while
      // "10, 12", "10," and "+10" are refused.
      const std::string_view item = trim_blanks(rest.substr(0, comma));
      uint64_t number = 0;
      const auto [end, error] =
          std::from_chars(item.data(), item.data() + item.size(), number);
      if (item.empty() || error != std::errc() ||
          end != item.data() + item.size())
        return ParseError{400, "malformed Content-Length"};
      // Agreement is also required across separate Content-Length fields, since `length` carries
      // over from one to the next.
      if (length && *length != number)
        return ParseError{400, "Content-Length values disagree"};
      length = number;
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
  return std::nullopt;
}

std::optional<ParseError> check_headers(const HttpRequest& request) {
  size_t hosts = 0;
  for (const auto& [name, value] : request.headers) {
    if (name == "host") ++hosts;
    if (name != "transfer-encoding") continue;
    // The last coding of the list is the one that frames the body.
    std::string_view codings = value;
    const size_t comma = codings.rfind(',');
    if (comma != std::string_view::npos) codings.remove_prefix(comma + 1);
    if (equal_ignoring_case(trim_blanks(codings), "chunked"))
      return ParseError{411, "chunked bodies are refused: send Content-Length"};
    return ParseError{501, "transfer codings are not supported"};
  }
  if (hosts > 1) return ParseError{400, "more than one Host header"};
  // HTTP/1.0 may leave out Host; HTTP/1.1 must send exactly one.
  if (hosts == 0 && request.version == "HTTP/1.1")
    return ParseError{400, "missing Host header"};
  return std::nullopt;
}

}  // namespace

// This returns the first matching header's value. The view points into `headers`, so it is valid
// only while the request is alive and unchanged.
std::string_view HttpRequest::header(std::string_view lower_name) const {
  for (const auto& [name, value] : headers)
    if (name == lower_name) return value;
  return {};
}

// This walks the '&'-separated pairs in order and returns the first whose decoded name matches. A
// pair without '=' gives an empty value, so "?debug" yields "" for debug, while an absent key
// yields nullopt. '+' becomes a space before decoding, so "a+b%2Bc" reads as "a b+c".
std::optional<std::string> HttpRequest::query_value(
    std::string_view key) const {
  std::string_view rest = query;
  while (true) {
    const size_t amp = rest.find('&');
    const std::string_view pair = rest.substr(0, amp);
    const size_t equals = pair.find('=');
    std::string name = std::string(pair.substr(0, equals));
    std::replace(name.begin(), name.end(), '+', ' ');
    std::string decoded;
    // A bad escape leaves the name as written instead of failing the lookup.
    if (percent_decode(name, decoded)) name = decoded;
    if (name == key) {
      std::string value = equals == std::string_view::npos
                              ? std::string()
                              : std::string(pair.substr(equals + 1));
      std::replace(value.begin(), value.end(), '+', ' ');
      if (percent_decode(value, decoded)) value = decoded;
      return value;
    }
    if (amp == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(amp + 1);
  }
}

HttpParse parse_http_request(std::string_view bytes, const HttpLimits& limits,
                             HttpRequest& request, size_t& consumed,
                             int& status, std::string& reason) {
  // The reset means fields from an earlier request never survive into a failed or incomplete
  // parse.
  request = HttpRequest{};
  consumed = 0;
  const auto fail = [&](const ParseError& error) {
    status = error.status;
    reason = error.reason;
    return HttpParse::kError;
  };
  // A header section that ends beyond the limit is refused whatever follows,
  // so only the bytes within it are looked at.
  const std::string_view head =
      bytes.substr(0, std::min(bytes.size(), limits.max_header_bytes));
  // Running out of lines within the head is a 431 only once the buffer has reached the limit; a
  // shorter buffer may still grow.
  const auto incomplete_or_too_large = [&] {
    if (bytes.size() >= limits.max_header_bytes)
      return fail({431, "request line and headers too large"});
    return HttpParse::kIncomplete;
  };

  size_t pos = 0;
  std::string_view line;
  // Empty lines before a request are allowed (some clients end a body with
  // one more CRLF).
  do {
    if (!next_line(head, pos, line)) return incomplete_or_too_large();
  } while (line.empty());
  if (auto error = read_request_line(line, request)) return fail(*error);
  while (true) {
    if (!next_line(head, pos, line)) return incomplete_or_too_large();
    if (line.empty()) break;
    if (auto error = read_header_line(line, request)) return fail(*error);
  }
  if (auto error = check_headers(request)) return fail(*error);
  std::optional<uint64_t> length;
  if (auto error = read_content_length(request, length)) return fail(*error);
  // A request without Content-Length has no body.
  const uint64_t body_bytes = length.value_or(0);
  if (body_bytes > limits.max_body_bytes)
    return fail({413, "request body too large"});
  // The body is taken from `bytes`, not `head`, so it may extend past the header limit. For
  // example, 8000 header bytes with a 4096-byte body parse fully.
  if (bytes.size() - pos < body_bytes) return HttpParse::kIncomplete;
  request.body = std::string(bytes.substr(pos, size_t(body_bytes)));
  // `consumed` lets the caller drop exactly this request and keep any pipelined bytes after it.
  consumed = pos + size_t(body_bytes);
  return HttpParse::kComplete;
}

std::string_view http_reason_phrase(int status) {
  for (const ReasonPhrase& row : kReasonPhrases)
    if (row.status == status) return row.phrase;
  return "Unknown";
}

namespace {

// Header text without the line breaks that would start another header.
void append_header_text(std::string& out, std::string_view text) {
  for (const char c : text)
    if (c != '\r' && c != '\n') out += c;
}

void append_header(std::string& out, std::string_view name,
                   std::string_view value) {
  append_header_text(out, name);
  out += ": ";
  append_header_text(out, value);
  out += "\r\n";
}

}  // namespace

std::string format_response(const HttpResponse& response) {
  // A status outside three digits is sent as 500.
  const int status =
      response.status >= 100 && response.status <= 999 ? response.status : 500;
  // A 1xx, 204 or 304 response carries no Content-Length and no body.
  const bool no_body = status == 204 || status == 304 || status < 200;
  std::string out = "HTTP/1.1 " + std::to_string(status) + " ";
  out += http_reason_phrase(status);
  out += "\r\n";
  // Streams get no Content-Length, because their body is only the first part of what the
  // connection sends.
  if (response.event_stream) {
    append_header(out, "Content-Type", "text/event-stream; charset=utf-8");
  } else if (response.byte_stream) {
    append_header(out, "Content-Type", response.content_type);
  } else {
    if (!no_body)
      append_header(out, "Content-Length",
                    std::to_string(response.body.size()));
    append_header(out, "Content-Type", response.content_type);
  }
  append_header(out, "Cache-Control", "no-store");
  for (const auto& [name, value] : response.headers)
    append_header(out, name, value);
  out += "\r\n";
  // A stream sends its body even under a no-body status.
  if (!no_body || response.event_stream || response.byte_stream)
    out += response.body;
  return out;
}

std::string format_event(std::string_view event, std::string_view data) {
  std::string out = "event: ";
  append_header_text(out, event);
  out += '\n';
  // A reader of the stream ends a line at CRLF, CR or LF alike.
  while (true) {
    // Data "a\r\nb" gives "data: a" and "data: b". A trailing line break gives a final empty
    // "data: " line.
    const size_t end = data.find_first_of("\r\n");
    out += "data: ";
    out += data.substr(0, end);
    out += '\n';
    if (end == std::string_view::npos) break;
    const size_t next =
        data[end] == '\r' && end + 1 < data.size() && data[end + 1] == '\n'
            ? end + 2
            : end + 1;
    data.remove_prefix(next);
  }
  // The empty line ends the record for the reader.
  out += '\n';
  return out;
}

namespace {

bool is_authority(std::string_view text,
                  const std::vector<std::string>& authorities) {
  return std::any_of(authorities.begin(), authorities.end(),
                     [&](const std::string& authority) {
                       // Authorities compare without regard to case, so "LOCALHOST:8018" matches
                       // "localhost:8018".
                       return equal_ignoring_case(text, authority);
                     });
}

}  // namespace

bool request_from_this_server(const HttpRequest& request,
                              const std::vector<std::string>& authorities,
                              std::string& reason) {
  const std::string_view host = request.header("host");
  if (host.empty()) {
    reason = "missing Host header";
    return false;
  }
  if (!is_authority(host, authorities)) {
    reason = "Host '" + std::string(host) + "' is not this server";
    return false;
  }
  // Every Origin header is checked, so one foreign value among several refuses the request.
  for (const auto& [name, value] : request.headers) {
    if (name != "origin") continue;
    const std::string_view origin = value;
    constexpr std::string_view kScheme = "http://";
    if (!equal_ignoring_case(origin.substr(0, kScheme.size()), kScheme) ||
        !is_authority(origin.substr(kScheme.size()), authorities)) {
      reason = "Origin '" + std::string(origin) + "' is not this server";
      return false;
    }
  }
  return true;
}
