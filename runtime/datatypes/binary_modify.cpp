// append, insert, change and trim on a binary!. The value's bytes are
// gathered first (forming a value may allocate and collect), then written
// into the buffer in one step.
#include <algorithm>
#include <cstring>
#include <vector>
#include "runtime/datatypes/binary.h"
#include "runtime/datatypes/binary_actions.h"
#include "runtime/datatypes/series.h"
#include "runtime/errors.h"
#include "runtime/cells.h"
#include "runtime/memory/memory.h"
#include "runtime/memory/ownership.h"

namespace zel::binary {

namespace {

int32_t i32(uint64_t v) { return static_cast<int32_t>(v); }

uint32_t abs_len(const Cell* bin) {
    const SeriesBuffer* buf = series::buffer_of(bin);
    return buf->tail - buf->head;
}

// The bytes a value adds, `dup` times over; a total beyond what a series
// can hold raises no-memory.
std::vector<uint8_t> repeated(const Cell* value, int32_t part, bool only, bool change, int32_t dup) {
    std::vector<uint8_t> bytes;
    bytes_of(value, part, only, change, bytes);
    uint64_t times = dup > 1 ? static_cast<uint64_t>(dup) : 1;
    uint64_t total = bytes.size() * times;
    if (total > memory::max_bytes(1)) fire(ERR_INTERNAL, "no-memory");
    if (times > 1 && !bytes.empty()) {
        size_t one = bytes.size();
        bytes.resize(total);
        buffer::repeat(bytes.data(), static_cast<size_t>(times), one);
    }
    return bytes;
}

// Writes the bytes into a gap opened at byte position pos.
void put_at(const Cell* bin, uint32_t pos, const std::vector<uint8_t>& bytes) {
    if (uint64_t{abs_len(bin)} + bytes.size() > memory::max_bytes(1)) fire(ERR_INTERNAL, "no-memory");
    if (bytes.empty()) return;
    uint8_t* gap = series::open_gap(series::node(bin), pos, static_cast<int64_t>(bytes.size()), true);
    std::memcpy(gap, bytes.data(), bytes.size());
}

bool is_zero(uint8_t b) { return b == 0; }

}  // namespace

Cell* append(Cell* series, Cell* value, int32_t part, bool only, int32_t dup, bool append_) {
    uint32_t len = abs_len(series);
    uint32_t h = std::min(series->w1, len);
    series->w1 = h;
    uint32_t pos = append_ || h >= len ? len : h;
    std::vector<uint8_t> bytes = repeated(value, part, only, false, dup);
    bool told = ownership::before(series, ownership::EV_APPEND, value, i32(pos), 0);
    put_at(series, pos, bytes);
    ownership::after_if(told, series, ownership::EV_APPEND, value, i32(pos), i32(bytes.size()));
    if (!append_) series->w1 = pos + static_cast<uint32_t>(bytes.size());
    return series;
}

Cell* change(Cell* series, Cell* value, int32_t part, bool only, int32_t dup) {
    uint32_t len = abs_len(series);
    uint32_t h = std::min(series->w1, len);
    // (A value that is this very binary is read before anything moves.)
    std::vector<uint8_t> bytes = repeated(value, -1, only, true, dup);
    uint32_t avail = len - h;
    uint32_t replaced = part >= 0 ? std::min(static_cast<uint32_t>(part), avail)
                                  : static_cast<uint32_t>(std::min<uint64_t>(bytes.size(), avail));
    if (uint64_t{len} - replaced + bytes.size() > memory::max_bytes(1)) fire(ERR_INTERNAL, "no-memory");
    bool told = ownership::before(series, ownership::EV_CHANGE, value, i32(h), i32(replaced));
    if (bytes.size() > replaced) {
        series::open_gap(series::node(series), h + replaced, static_cast<int64_t>(bytes.size() - replaced), true);
    } else if (bytes.size() < replaced) {
        series::remove_units(series::node(series), h + bytes.size(), replaced - bytes.size());
    }
    if (!bytes.empty()) std::memcpy(series::buffer_of(series)->head_ptr() + h, bytes.data(), bytes.size());
    ownership::after_if(told, series, ownership::EV_CHANGE, value, i32(h), i32(bytes.size()));
    series->w1 = std::min<uint32_t>(h + static_cast<uint32_t>(bytes.size()), abs_len(series));
    return series;
}

// Removes 00h bytes from the head, the tail or both (plain trim), every 00h
// byte (/all), or every byte of /with (an integer, a char or the bytes of a
// binary or text).
Cell* trim(Cell* series, bool head, bool tail, bool auto_, bool lines, bool all, Cell* with) {
    if (auto_ || lines) fire(ERR_INTERNAL, "not-done");
    uint32_t len = abs_len(series);
    uint32_t h = std::min(series->w1, len);
    const uint8_t* p = series::buffer_of(series)->head_ptr();
    std::vector<uint8_t> bytes(p + h, p + len);
    if (all || with) {
        std::vector<uint8_t> set{0};
        if (with) {
            set.clear();
            uint32_t wt = cell::type(with);
            if (wt == TYPE_INTEGER || wt == TYPE_CHAR) set.push_back(static_cast<uint8_t>(cell::get_int(with)));
            else if (wt == TYPE_BINARY || wt == TYPE_STRING) bytes_of(with, -1, false, false, set);
            else fire(ERR_SCRIPT, "invalid-arg", with);
        }
        std::erase_if(bytes, [&](uint8_t b) { return std::find(set.begin(), set.end(), b) != set.end(); });
    } else {
        if (!head && !tail) head = tail = true;
        auto first = head ? std::find_if_not(bytes.begin(), bytes.end(), is_zero) : bytes.begin();
        auto last = tail ? std::find_if_not(bytes.rbegin(), std::make_reverse_iterator(first), is_zero).base()
                         : bytes.end();
        bytes = std::vector<uint8_t>(first, last);
    }
    SeriesBuffer* buf = series::buffer_of(series);
    if (!bytes.empty()) std::memcpy(buf->head_ptr() + h, bytes.data(), bytes.size());
    buf->tail = buf->head + h + static_cast<uint32_t>(bytes.size());
    ownership::after_if(ownership::owned(series), series, ownership::EV_TRIM, nullptr, i32(h),
                        i32(bytes.size()));
    return series;
}

}  // namespace zel::binary
