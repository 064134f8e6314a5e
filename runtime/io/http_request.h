// Between url! values and the platform's HTTP client: a method word, a url,
// headers and a body become one request, and the response a string, a
// binary, a block of lines, or the block [status headers body].
#pragma once
#include <cstdint>
#include <string>
#include "runtime/cell.h"

namespace zel::simple_io {

// Pushes the response of one request; one that could not be made raises
// no-connect with the url and the reason ("timed out"). `method` is a
// symbol id: get, head and post are sent as GET, HEAD and POST, any other
// word upper-cased.
// `headers` is a block of names and values or null; only without one are
// the default headers sent. `body` (null for none) is sent for the methods
// other than GET and HEAD: a binary as its bytes, anything else as the
// UTF-8 of its form. The body comes back as a binary (`binary`), a block of
// lines (`lines`) or a UTF-8 decoded string; `info` wraps it in a block of
// the status integer, a map! of the response headers (a name that comes
// again gathers its values in a block) and the body. A body longer than a
// series can hold raises no-memory.
// The response header lines as a map! of set-words: a string for a name
// seen once, a block of the strings in order of arrival for one that comes
// again (names compared without regard to case, as words are). Text that is
// not UTF-8 is read as Latin-1.
Cell response_headers(const std::string& raw);

Cell* request_http(uint32_t method, const Cell* url, const Cell* headers, const Cell* body, bool binary, bool lines,
                   bool info);

}  // namespace zel::simple_io
