// One synchronous HTTP request through libcurl, for the read and write
// actions of url! values. libcurl is loaded on the first request, so a
// program that makes none does not pay for loading it and its libraries.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zel::http {

struct Request {
    std::string method;  // "GET", "HEAD", "POST", or any other word upper-cased
    std::string url;
    // Sent in order; when `own_headers` is false the default headers are sent instead.
    bool own_headers = false;
    std::vector<std::pair<std::string, std::string>> headers;
    bool has_body = false;
    std::vector<uint8_t> body;
    // A body longer than this stops the transfer (the caller raises no-memory).
    size_t max_body = SIZE_MAX;
};

struct Response {
    long status = 0;
    std::string headers;  // the final response's header lines, CR LF ended
    std::vector<uint8_t> body;
    bool too_large = false;
    // Why a request that could not be made failed, in a few words: "timed
    // out", "connection refused", "malformed reply", "redirect refused"...
    std::string failure;
};

// The header text one response may send; more is refused ("too many
// headers"). (Under libcurl's own limit, which it reports as a failure to
// receive.)
constexpr size_t MAX_HEADER_BYTES = 256u << 10;

// False when the request could not be made (the failure says why): no
// libcurl, a refused or timed out connection, a reply that is no HTTP, a
// header holding CR, LF or NUL, a redirect to another scheme than http or
// https, headers past MAX_HEADER_BYTES, or a body past `max_body` (then
// too_large). Two settings bound the time: ZEL_HTTP_TIMEOUT, the seconds
// without a byte (30 by default), and ZEL_HTTP_DEADLINE, the seconds the
// whole request may take (300 by default), so that a server sending a byte
// now and then cannot hold a read for ever.
bool request(const Request& req, Response& res);

// The response header lines as (name, value) pairs, in order.
std::vector<std::pair<std::string, std::string>> parse_headers(const std::string& text);

}  // namespace zel::http
