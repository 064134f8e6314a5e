#include "runtime/io/simple_io.h"
#include <ctime>
#include <new>
#include <string>
#include <vector>
#include "platform/files.h"
#include "runtime/actions.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/date.h"
#include "runtime/datatypes/series.h"
#include "runtime/datatypes/string.h"
#include "runtime/errors.h"
#include "runtime/memory/memory.h"
#include "runtime/stack.h"
#include "runtime/text/unicode.h"
#include "runtime/datatypes/url.h"

namespace zel::simple_io {

namespace files = platform::files;

namespace {

uint32_t last_char(const Cell* file, int32_t back) {
    int32_t len = string::rs_length_q(file);
    if (len < back) return 0;
    return string::get_char_at(file, string::head_index(file) + static_cast<uint32_t>(len - back));
}

// A part or seek argument (integer or float, truncated), -1 when absent.
int64_t position_of(const Cell* c) {
    if (!c) return -1;
    if (cell::type(c) == TYPE_FLOAT) {
        double d = cell::get_float(c);
        return d < 0 ? -1 : d > 9e18 ? INT64_MAX : static_cast<int64_t>(d);
    }
    return cell::get_int(c);
}

// A file's text: CR LF read as LF; a CR alone stays.
Node file_text(std::vector<uint8_t>& bytes) {
    size_t to = 0;
    for (size_t from = 0; from < bytes.size(); ++from) {
        if (bytes[from] == '\r' && from + 1 < bytes.size() && bytes[from + 1] == '\n') continue;
        bytes[to++] = bytes[from];
    }
    bytes.resize(to);
    return text_node(bytes.data(), bytes.size());
}

// A file! value of a UTF-8 name. (Collections wait for a safe point, so the
// new node stays alive until it is stored.)
Cell file_name(const std::string& name) {
    Cell f;
    set_series(&f, TYPE_FILE, text_node(reinterpret_cast<const uint8_t*>(name.data()), name.size()));
    return f;
}

// The bytes a value is written as: a string's UTF-8 (its first `part`
// characters), a binary's bytes (its first `part`), anything else molded.
std::string to_bytes(Cell* value, int64_t part) {
    uint32_t type = cell::type(value);
    if (type == TYPE_BINARY) {
        int64_t len = string::rs_length_q(value);
        if (part >= 0 && part < len) len = part;  // /part 0 writes nothing, as for a string
        const uint8_t* p = series::unit_at(value, value->w1);
        return std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(len));
    }
    Cell text;
    if (string::is_family(type)) {
        text = *value;
    } else {
        string::rs_make_at(&text, 64);
        actions::mold(value, &text, false, false, false, nullptr, 0, 0);
        part = -1;
    }
    int32_t len = part >= 0 && part < 0x7FFFFFFF ? static_cast<int32_t>(part) : -1;
    const uint8_t* p = unicode::to_utf8(&text, &len);
    return std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(len));
}

[[noreturn]] void cannot_write(const Cell* file) { fire(ERR_ACCESS, "cannot-write", file); }

// A count of bytes read from outside as a series' size: no-memory beyond
// what a series can hold, rather than a size cut to 32 bits.
uint32_t series_size(size_t n) {
    if (n > memory::MAX_ELEMENTS) fire(ERR_INTERNAL, "no-memory");
    return static_cast<uint32_t>(n);
}

}  // namespace

Node text_node(const uint8_t* p, size_t n) { return unicode::load_utf8(p, series_size(n), 0, nullptr, false); }

Cell* push_lines(const std::vector<uint8_t>& bytes) {
    Cell* blk = block::push_only(16);
    size_t start = 0;
    for (size_t i = 0; i <= bytes.size(); ++i) {
        bool end = i == bytes.size();
        if (!end && bytes[i] != '\n') continue;
        if (end && start == i) break;
        size_t stop = i;
        if (!end && stop > start && bytes[stop - 1] == '\r') --stop;
        Cell line;
        set_series(&line, TYPE_STRING, text_node(bytes.data() + start, stop - start));
        block::append_copy(blk, &line);
        start = i + 1;
    }
    return blk;
}

Cell* push_bytes(const std::vector<uint8_t>& bytes) {
    uint32_t size = series_size(bytes.size());
    Node node = series::alloc_bytes(size);
    SeriesBuffer* buf = series::buffer_of(node);
    if (size) std::memcpy(buf->head_ptr(), bytes.data(), size);
    buf->tail = buf->head + size;
    Cell bin;
    set_series(&bin, TYPE_BINARY, node);
    return stack::push(&bin);
}

bool dir_q(const Cell* file) {
    uint32_t c = last_char(file, 1);
    if (c == '/' || c == '\\') return true;
    if (c != '.') return false;
    // "." or "..", alone or after a separator.
    int32_t len = string::rs_length_q(file);
    uint32_t before = last_char(file, 2);
    if (len == 1 || before == '/' || before == '\\') return true;
    if (before != '.') return false;
    uint32_t third = last_char(file, 3);
    return len == 2 || third == '/' || third == '\\';
}

Cell* read_dir(const Cell* file) {
    std::vector<files::DirEntry> entries;
    if (!files::list_dir(file::to_os_path(file), entries)) fire(ERR_ACCESS, "cannot-open", file);
    Cell* blk = block::push_only(static_cast<int32_t>(entries.size()));
    for (auto& e : entries) {
        if (e.dir) e.name += '/';
        Cell name = file_name(e.name);
        block::append_copy(blk, &name);
    }
    return blk;
}

Cell* read(const Cell* file, const Cell* part, const Cell* seek, bool binary, bool lines) {
    if (dir_q(file)) return read_dir(file);
    std::vector<uint8_t> bytes;
    // No more than a series can hold is read: one byte past it tells the
    // file is too big.
    int64_t limit = position_of(part);
    constexpr int64_t most = static_cast<int64_t>(memory::MAX_ELEMENTS);
    if (limit < 0 || limit > most) limit = most + 1;
    bool read;
    try {
        read = files::read_file(file::to_os_path(file), position_of(seek), limit, bytes);
    } catch (const std::bad_alloc&) {
        // (The bytes read so far are given back before the error is made.)
        std::vector<uint8_t>().swap(bytes);
        fire(ERR_INTERNAL, "no-memory");
    }
    if (!read) fire(ERR_ACCESS, "cannot-open", file);
    series_size(bytes.size());
    if (binary) return push_bytes(bytes);
    if (lines) return push_lines(bytes);
    Cell text;
    set_series(&text, TYPE_STRING, file_text(bytes));
    return stack::push(&text);
}

void write(const Cell* file, Cell* data, const Cell* part, const Cell* seek, bool /*binary*/, bool append,
           bool lines) {
    if (part && cell::type(part) != TYPE_INTEGER) series::bad_refine("part", part);
    int64_t limit = position_of(part);
    if (part && limit < 0) return;
    // Text is written as it is held: lines end with LF on this platform, so
    // text and binary modes write the same bytes.
    std::vector<std::string> pieces;
    if (lines && cell::type(data) == TYPE_BLOCK) {
        int32_t n = block::rs_length_q(data);
        for (int32_t i = 0; i < n; ++i) {
            Cell item = *block::rs_abs_at(data, data->w1 + static_cast<uint32_t>(i));
            pieces.push_back(to_bytes(&item, -1) + "\n");
        }
    } else {
        pieces.push_back(to_bytes(data, limit));
        if (lines) pieces.back() += '\n';
    }
    if (!file) {
        for (const auto& p : pieces)
            if (!files::write_fd(1, p.data(), p.size())) cannot_write(data);
        return;
    }
    files::Writer out(file::to_os_path(file), append, position_of(seek));
    if (!out.opened()) fire(ERR_ACCESS, "cannot-open", file);
    for (const auto& p : pieces) out.write(p.data(), p.size());
    if (!out.close()) cannot_write(file);
}

void stdout_failed() {
    static const char name[] = "/dev/stdout";
    Cell file = file_name(name);
    cannot_write(&file);
}

bool delete_file(const Cell* file) { return files::remove(file::to_os_path(file), dir_q(file)); }

bool rename_file(const Cell* from, const Cell* to) {
    return files::rename(file::to_os_path(from), file::to_os_path(to));
}

bool query_file(const Cell* file, Cell* out) {
    timespec t{};
    uint32_t last = last_char(file, 1);
    if (!files::last_write(file::to_os_path(file), last == '/' || last == '\\', t)) return false;
    tm parts{};
    time_t secs = t.tv_sec;
    gmtime_r(&secs, &parts);
    double seconds = parts.tm_hour * 3600.0 + parts.tm_min * 60.0 + parts.tm_sec + t.tv_nsec / 1e9;
    date::make_in(out, parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, seconds, 0, 0, true);
    return true;
}

bool exists(const Cell* file) { return files::exists(file::to_os_path(file)); }

bool make_dir(const Cell* file) { return files::make_dir(file::to_os_path(file)); }

}  // namespace zel::simple_io
