// HTTP through libcurl, opened with dlopen at the first request.
#include "platform/http.h"
#include <curl/curl.h>
#include <dlfcn.h>
#include <strings.h>
#include <cstdlib>
#include "platform/os.h"

namespace zel::http {

namespace {

// The few libcurl entry points used, found once.
struct Curl {
    bool loaded = false;
    decltype(&curl_global_init) global_init;
    decltype(&curl_easy_init) easy_init;
    decltype(&curl_easy_setopt) easy_setopt;
    decltype(&curl_easy_perform) easy_perform;
    decltype(&curl_easy_getinfo) easy_getinfo;
    decltype(&curl_easy_cleanup) easy_cleanup;
    decltype(&curl_easy_strerror) easy_strerror;
    decltype(&curl_slist_append) slist_append;
    decltype(&curl_slist_free_all) slist_free_all;
};

using platform::find_entry;

const Curl& curl() {
    // Set up once, on the first call; a failed load is remembered too, so later requests fail at
    // once without another dlopen. The library is not closed, as the pointers lead into it.
    static const Curl c = [] {
        Curl c;
        void* lib = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        if (!lib) return c;
        // The chain stops at the first entry not found, so global_init runs only when all are
        // there, and loaded is true only if it succeeded too.
        c.loaded = find_entry(lib, "curl_global_init", c.global_init) &&
                   find_entry(lib, "curl_easy_init", c.easy_init) &&
                   find_entry(lib, "curl_easy_setopt", c.easy_setopt) &&
                   find_entry(lib, "curl_easy_perform", c.easy_perform) &&
                   find_entry(lib, "curl_easy_getinfo", c.easy_getinfo) &&
                   find_entry(lib, "curl_easy_cleanup", c.easy_cleanup) &&
                   find_entry(lib, "curl_easy_strerror", c.easy_strerror) &&
                   find_entry(lib, "curl_slist_append", c.slist_append) &&
                   find_entry(lib, "curl_slist_free_all", c.slist_free_all) && c.global_init(CURL_GLOBAL_DEFAULT) == 0;
        return c;
    }();
    return c;
}

// A number of seconds from the environment, or the default; the tests
// shorten them.
long seconds(const char* name, long otherwise) {
    const char* t = std::getenv(name);
    long v = t ? std::strtol(t, nullptr, 10) : 0;
    // Unset, non-numeric, zero and negative values all give the default; "5s" counts as 5.
    return v > 0 ? v : otherwise;
}

bool same_name(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

// The explicit length 3 puts the NUL into the set; as a plain C string it would end after CR LF.
bool clean(const std::string& s) { return s.find_first_of(std::string("\r\n\0", 3)) == std::string::npos; }

// What the callbacks of one transfer write to.
struct Sink {
    Response* res;
    size_t max_body;
};

size_t on_body(char* data, size_t, size_t n, void* user) {
    Sink* sink = static_cast<Sink*>(user);
    Response* res = sink->res;
    if (res->body.size() + n > sink->max_body) {
        res->too_large = true;
        // Set before stopping, since libcurl itself reports only a write error; request keeps a
        // reason already given.
        res->failure = "reply too large";
        return 0;  // stops the transfer
    }
    res->body.insert(res->body.end(), data, data + n);
    return n;
}

// Keeps the header lines of the last response only: a redirect or a
// "100 Continue" starts a new status line.
size_t on_header(char* data, size_t, size_t n, void* user) {
    Response* res = static_cast<Sink*>(user)->res;
    std::string line(data, n);
    if (line.rfind("HTTP/", 0) == 0) {
        // The size count restarts with the headers, so MAX_HEADER_BYTES bounds each response and
        // not the whole redirect chain. Status lines themselves are not kept.
        res->headers.clear();
    } else if (res->headers.size() + n > MAX_HEADER_BYTES) {
        res->failure = "too many headers";
        return 0;  // stops the transfer
    } else {
        res->headers.append(line);
    }
    return n;
}

// The failure of a transfer in a few words; libcurl's own text for the rare
// ones.
std::string failure_of(const Curl& c, CURLcode code, CURL* h, const std::string& url) {
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT: return "timed out";
        case CURLE_COULDNT_RESOLVE_HOST: return "host not found";
        case CURLE_COULDNT_CONNECT: return "connection refused";
        case CURLE_GOT_NOTHING: return "empty reply";
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_BAD_CONTENT_ENCODING: return "malformed reply";
        case CURLE_PARTIAL_FILE: return "reply cut short";
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR: return "connection reset";
        case CURLE_TOO_MANY_REDIRECTS: return "too many redirects";
        case CURLE_PEER_FAILED_VERIFICATION: return "certificate refused";
        case CURLE_UNSUPPORTED_PROTOCOL: {
            // A redirect to a scheme other than http and https, a url of
            // such a scheme, or a reply that is no HTTP (HTTP/0.9: no
            // status line, no headers).
            char* at = nullptr;
            c.easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &at);
            if (at && url != at) return "redirect refused";
            bool http = strncasecmp(url.c_str(), "http://", 7) == 0 || strncasecmp(url.c_str(), "https://", 8) == 0;
            return http ? "malformed reply" : "scheme refused";
        }
        default: return c.easy_strerror(code);
    }
}

}  // namespace

bool request(const Request& req, Response& res) {
    const Curl& c = curl();
    if (!c.loaded) {
        res.failure = "no HTTP client (libcurl)";
        return false;
    }
    curl_slist* headers = nullptr;
    if (req.own_headers) {
        bool typed = false;
        for (const auto& [name, value] : req.headers) {
            if (!clean(name) || !clean(value)) {
                c.slist_free_all(headers);
                res.failure = "line break in a header";
                return false;
            }
            headers = c.slist_append(headers, (name + ": " + value).c_str());
            // Remembered because "Content-Type:" with nothing after the colon, appended below when
            // the caller gave no such header, tells libcurl to leave its own out.
            if (same_name(name, "Content-Type")) typed = true;
        }
        // libcurl would add a Content-Type of its own to a body: a header
        // block says all that is sent.
        if (!typed) headers = c.slist_append(headers, "Content-Type:");
    } else {
        for (const char* h : {"Content-Type: application/x-www-form-urlencoded", "Accept-Charset: UTF-8",
                              "User-Agent: Mozilla/5.0 (Windows NT 6.1; Win64; x64)"})
            headers = c.slist_append(headers, h);
    }
    // libcurl adds an Expect header to posts of some size; the request says what it sends.
    headers = c.slist_append(headers, "Expect:");
    CURL* h = c.easy_init();
    if (!h) {
        c.slist_free_all(headers);
        res.failure = "no HTTP client (libcurl)";
        return false;
    }
    Sink sink{&res, req.max_body};
    long timeout = seconds("ZEL_HTTP_TIMEOUT", 30);
    c.easy_setopt(h, CURLOPT_URL, req.url.c_str());
    c.easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    c.easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    c.easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    c.easy_setopt(h, CURLOPT_MAXREDIRS, 20L);
    c.easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    c.easy_setopt(h, CURLOPT_CONNECTTIMEOUT, timeout);
    // Less than 1 byte a second for timeout seconds on end stops the transfer, which failure_of
    // calls "timed out".
    c.easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    c.easy_setopt(h, CURLOPT_LOW_SPEED_TIME, timeout);
    c.easy_setopt(h, CURLOPT_TIMEOUT, seconds("ZEL_HTTP_DEADLINE", 300));
    // libcurl keeps the pointer and does not copy the list, so it is freed only after
    // easy_cleanup.
    c.easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    c.easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
    c.easy_setopt(h, CURLOPT_WRITEDATA, &sink);
    c.easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
    c.easy_setopt(h, CURLOPT_HEADERDATA, &sink);
    if (req.method == "HEAD") {
        // NOBODY makes libcurl send HEAD and not wait for a body; changing only the method word
        // would leave it waiting.
        c.easy_setopt(h, CURLOPT_NOBODY, 1L);
    } else if (req.method != "GET") {
        // Replaces only the word sent: a PUT with a body travels as libcurl's POST under another
        // name, a DELETE without one as its GET.
        if (req.method != "POST") c.easy_setopt(h, CURLOPT_CUSTOMREQUEST, req.method.c_str());
        if (req.has_body) {
            // The size is given because the body may hold zero bytes; without it libcurl would
            // measure with strlen.
            c.easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.body.size()));
            // data() of an empty vector may be null, and null here would make libcurl ask a read
            // callback for the body. The bytes are not copied, so req.body must stay put until
            // easy_perform returns.
            c.easy_setopt(h, CURLOPT_POSTFIELDS, req.body.empty() ? "" : reinterpret_cast<const char*>(req.body.data()));
        } else if (req.method == "POST") {
            // Without these two options the handle would stay a GET: setting POSTFIELDS is what
            // makes it a POST.
            c.easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t{0});
            c.easy_setopt(h, CURLOPT_POSTFIELDS, "");
        }
    }
    CURLcode code = c.easy_perform(h);
    bool ok = code == CURLE_OK;
    // A complete HTTP reply counts as success, 404 and 500 included; only status tells them apart.
    if (ok) c.easy_getinfo(h, CURLINFO_RESPONSE_CODE, &res.status);
    else if (res.failure.empty()) res.failure = failure_of(c, code, h, req.url);
    c.easy_cleanup(h);
    c.slist_free_all(headers);
    return ok;
}

std::vector<std::pair<std::string, std::string>> parse_headers(const std::string& text) {
    std::vector<std::pair<std::string, std::string>> out;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        // A last line without a newline runs to the end of the text; at then passes the size and
        // the loop ends.
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t colon = line.find(':');
        // Skips the blank line that ends the headers, and lines with no name before the colon.
        if (colon == std::string::npos || colon == 0) continue;
        size_t v = line.find_first_not_of(" \t", colon + 1);
        // "Content-Length:  12" gives ("Content-Length", "12"), and "X-Empty:" an empty value.
        // Repeated names stay separate pairs.
        out.emplace_back(line.substr(0, colon), v == std::string::npos ? "" : line.substr(v));
    }
    return out;
}

}  // namespace zel::http
