/*
 * Carries out one HTTP exchange for a script and turns the reply into runtime values. request_http
 * fills a plain request from cells (method text, encoded url, headers, body), hands it to the
 * platform client, then pushes the body in the form asked for. With info set it also has
 * response_headers parse the raw header lines into a map and wraps status, map and body in a
 * block. Text from the server passes through text_cell, which makes it valid UTF-8 first, except
 * the body, whose bytes are loaded directly.
 */
#include "runtime/io/http_request.h"
#include <strings.h>
#include <string>
#include <utility>
#include <vector>
#include "platform/http.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/error.h"
#include "runtime/datatypes/map.h"
#include "runtime/datatypes/string.h"
#include "runtime/datatypes/string_actions.h"
#include "runtime/datatypes/symbol.h"
#include "runtime/datatypes/url.h"
#include "runtime/datatypes/word.h"
#include "runtime/errors.h"
#include "runtime/io/simple_io.h"
#include "runtime/memory/memory.h"
#include "runtime/names.h"
#include "runtime/stack.h"
#include "runtime/text/unicode.h"

namespace zel::simple_io {

namespace {

std::string method_text(uint32_t method) {
    uint32_t m = symbol::resolve(method);
    // Compared through resolved symbols rather than by text, so an alias of get, head or post
    // gives the same fixed spelling, which the body check in request_http relies on.
    if (m == names::alias(names::symbol("get"))) return "GET";
    if (m == names::alias(names::symbol("head"))) return "HEAD";
    if (m == names::alias(names::symbol("post"))) return "POST";
    std::string text = error::symbol_text(method);
    // Only ASCII letters change: delete becomes DELETE, while digits, hyphens and non-ASCII bytes
    // stay as they are.
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// A header name or value as sent: a word's name, a string's text, any
// other value formed.
std::string header_text(const Cell* value, bool name) {
    uint32_t t = cell::type(value);
    // Words give their bare name only in the name position, so a set-word such as Accept: is sent
    // without its colon. A word used as a value is formed instead.
    if (name && t >= TYPE_WORD && t <= TYPE_GET_WORD) return error::symbol_text(word::symbol(value));
    if (t == TYPE_STRING) return string::to_utf8(value);
    Cell text, v = *value;
    string::rs_make_at(&text, 16);
    string::form_into(&text, &v);
    return string::to_utf8(&text);
}

std::vector<uint8_t> body_bytes(const Cell* body) {
    if (cell::type(body) == TYPE_BINARY) {
        // Starts at the cell's own position (w1), so a binary that has been advanced sends only
        // what follows.
        const uint8_t* p = series::unit_at(body, body->w1);
        return std::vector<uint8_t>(p, p + string::rs_length_q(body));
    }
    std::string text = header_text(body, false);
    return std::vector<uint8_t>(text.begin(), text.end());
}

bool valid_utf8(const std::string& s) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(s.data());
    const uint8_t* end = p + s.size();
    uint32_t cp;
    while (p < end) {
        p = unicode::decode_utf8_sequence(p, end, &cp);
        if (cp == unicode::UTF8_INVALID) return false;
    }
    return true;
}

// Header text is UTF-8 when it is valid as such, else read as Latin-1 (as
// older servers send it), so that no server's header fails the request.
std::string header_utf8(const std::string& s) {
    if (valid_utf8(s)) return s;
    std::string out;
    uint8_t bytes[4];
    // Each Latin-1 byte is its own code point, so E9 becomes the two bytes C3 A9 and ASCII bytes
    // stay single.
    for (unsigned char c : s) out.append(reinterpret_cast<char*>(bytes), unicode::encode_utf8(c, bytes));
    return out;
}

Cell text_cell(const std::string& s) {
    std::string text = header_utf8(s);
    Cell c;
    set_series(&c, TYPE_STRING, text_node(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    return c;
}

}  // namespace

Cell response_headers(const std::string& raw) {
    // A list rather than a keyed container, to keep names in order of arrival. Each header is
    // matched against the groups so far, and the first spelling wins: Set-Cookie: a followed by
    // set-cookie: b makes one group named Set-Cookie with the values a and b.
    std::vector<std::pair<std::string, std::vector<std::string>>> groups;
    for (auto& [name, value] : http::parse_headers(raw)) {
        auto g = groups.begin();
        while (g != groups.end() && strcasecmp(g->first.c_str(), name.c_str()) != 0) ++g;
        if (g == groups.end()) groups.push_back({name, {value}});
        else g->second.push_back(value);
    }
    Cell pairs;
    // Keys and values alternate, so three distinct names need six cells.
    block::make_at(&pairs, static_cast<int32_t>(groups.size() * 2));
    for (auto& [raw_name, values] : groups) {
        std::string name = header_utf8(raw_name);
        Cell key;
        word::make_at(symbol::make_from_bytes(reinterpret_cast<const uint8_t*>(name.data()),
                                              static_cast<uint32_t>(name.size())),
                      &key);
        cell::set_type(&key, TYPE_SET_WORD);
        block::append_copy(&pairs, &key);
        Cell value;
        if (values.size() == 1) {
            value = text_cell(values[0]);
        } else {
            block::make_at(&value, static_cast<int32_t>(values.size()));
            for (const auto& v : values) {
                Cell s = text_cell(v);
                block::append_copy(&value, &s);
            }
        }
        block::append_copy(&pairs, &value);
    }
    Cell m;
    map::make_at(&m, &pairs, static_cast<uint32_t>(groups.size()));
    return m;
}

Cell* request_http(uint32_t method, const Cell* url, const Cell* headers, const Cell* body, bool binary, bool lines,
                   bool info) {
    http::Request req;
    req.method = method_text(method);
    Cell wire;
    string::rs_make_at(&wire, static_cast<uint32_t>(string::rs_length_q(url)) + 16);
    url::encode(url, &wire, 0);
    req.url = string::to_utf8(&wire);
    if (headers) {
        // Set for an empty block too: passing headers at all, even none, turns the defaults off.
        req.own_headers = true;
        int32_t n = block::rs_length_q(headers);
        // Steps over whole pairs only: with five cells the pairs start at 0 and 2, and the fifth,
        // a name without a value, is not sent.
        for (int32_t i = 0; i + 1 < n; i += 2) {
            Cell name = *block::rs_abs_at(headers, headers->w1 + static_cast<uint32_t>(i));
            Cell value = *block::rs_abs_at(headers, headers->w1 + static_cast<uint32_t>(i + 1));
            std::string name_text = header_text(&name, true);
            req.headers.emplace_back(std::move(name_text), header_text(&value, false));
        }
    }
    // A body passed with GET or HEAD is dropped without an error.
    if (body && req.method != "GET" && req.method != "HEAD") {
        req.has_body = true;
        req.body = body_bytes(body);
    }
    // One byte past what a series holds tells the body is too big.
    req.max_body = memory::MAX_ELEMENTS + 1;
    http::Response res;
    if (!http::request(req, res)) {
        // Size is checked first, because an oversized body also makes the request fail and would
        // otherwise be reported as a connection error.
        if (res.too_large) fire(ERR_INTERNAL, "no-memory");
        Cell reason = text_cell(res.failure);
        fire(ERR_ACCESS, "no-connect", url, &reason);
    }
    // binary takes precedence when both flags are set; with neither, the result stays null and the
    // body is decoded as text below.
    Cell* result = binary ? push_bytes(res.body) : lines ? push_lines(res.body) : nullptr;
    if (!result) {
        Cell text;
        set_series(&text, TYPE_STRING, text_node(res.body.data(), res.body.size()));
        result = stack::push(&text);
    }
    if (!info) return result;
    // The body is copied out of its stack cell before the block is pushed, then appended last to
    // give the order status, headers, body.
    Cell body_value = *result;
    Cell* blk = block::push_only(3);
    Cell status;
    set_integer(&status, static_cast<int32_t>(res.status));
    block::append_copy(blk, &status);
    Cell m = response_headers(res.headers);
    block::append_copy(blk, &m);
    block::append_copy(blk, &body_value);
    return blk;
}

}  // namespace zel::simple_io
