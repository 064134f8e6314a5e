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
};

// False when the request could not be made: no libcurl, a refused or timed
// out connection, a header holding CR, LF or NUL, a redirect to another
// scheme than http or https, or a body past `max_body` (then too_large).
bool request(const Request& req, Response& res);

// The response header lines as (name, value) pairs, in order.
std::vector<std::pair<std::string, std::string>> parse_headers(const std::string& text);

}  // namespace zel::http
