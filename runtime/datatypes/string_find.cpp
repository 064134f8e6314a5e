// find and select on text: a code point, a bitset's members, or a text
// (any other value is formed first), forward, backward from the head or from
// the limit, stepping by a record size, with or without case.
#include <emmintrin.h>
#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>
#include "runtime/datatypes/binary.h"
#include "runtime/datatypes/bitset.h"
#include "runtime/datatypes/char.h"
#include "runtime/actions.h"
#include "runtime/datatypes/string.h"
#include "runtime/datatypes/string_actions.h"
#include "runtime/datatypes/string_support.h"
#include "runtime/errors.h"
#include "runtime/stack.h"
#include "runtime/text/unicode.h"

namespace zel::string {

namespace {

// For long searches in unit-1 text: each byte folded (itself where case
// counts), and how many bytes fold to the first code point (two of
// them in first_bytes). Made at the first such search.
struct PatternBytes {
    const uint32_t* folded = nullptr;
    int firsts = 0;
    uint8_t first_bytes[2] = {0, 0};
    // Where each of the pattern's first (up to) eight code points is
    // what one byte folds to, or two that differ in the bit 0x20 alone
    // (a letter's two cases): those bytes masked by `mask` equal
    // `want` (read as one little-endian word), and `word` is set.
    bool word = false;
    uint64_t mask = 0, want = 0;
};

// What is searched for: the code points of a text (folded when the search
// ignores case), or the members of a bitset.
struct Pattern {
    std::vector<uint32_t> cps;
    const Cell* bitset = nullptr;
    bool fold_case = false;
    using Bytes = PatternBytes;
    mutable std::optional<Bytes> bytes;
    uint32_t length() const { return bitset ? 1 : static_cast<uint32_t>(cps.size()); }
};

// In a binary, bytes are matched exactly: a binary's bytes, a text's UTF-8
// bytes, a char's code point; any other value matches nothing.
Pattern byte_pattern(Cell* value) {
    Pattern p;
    uint32_t type = cell::type(value);
    if (type == TYPE_CHAR) {
        p.cps.push_back(char_::code_point(value));
    } else if (type == TYPE_BINARY || is_family(type)) {
        std::vector<uint8_t> bytes;
        binary::bytes_of(value, -1, false, false, bytes);
        p.cps.assign(bytes.begin(), bytes.end());
    }
    return p;
}

Pattern pattern_of(const Cell* series, Cell* value, bool fold_case) {
    Pattern p;
    p.fold_case = fold_case;
    uint32_t type = cell::type(value);
    if (type == TYPE_BITSET) {
        p.bitset = value;
        p.fold_case = false;  // membership is exact
        return p;
    }
    if (cell::type(series) == TYPE_BINARY) return byte_pattern(value);
    if (type == TYPE_BINARY) fire(ERR_SCRIPT, "invalid-arg", value);
    if (type == TYPE_CHAR) {
        p.cps.push_back(char_::code_point(value));
    } else {
        Cell text;
        const Cell* src = value;
        if (!is_family(type) || type == TYPE_TAG) {
            // Any other value is searched as the text it forms.
            rs_make_at(&text, 16);
            form_into(&text, value);
            src = &text;
        }
        uint32_t n = static_cast<uint32_t>(rs_length_q(src));
        uint32_t head = head_index(src);
        p.cps.resize(n);
        for (uint32_t i = 0; i < n; ++i) p.cps[i] = get_char_at(src, head + i);
    }
    if (p.fold_case)
        for (uint32_t& c : p.cps) c = fold(c);
    return p;
}

// Whether the pattern stands at position pos of the text.
bool matches_at(const uint8_t* base, uint32_t unit, uint64_t pos, const Pattern& p) {
    if (p.bitset) return bitset::test_bit(p.bitset, get_char(base + pos * unit, unit));
    for (size_t i = 0; i < p.cps.size(); ++i) {
        uint32_t c = get_char(base + (pos + i) * unit, unit);
        if ((p.fold_case ? fold(c) : c) != p.cps[i]) return false;
    }
    return true;
}

// A forward search of an exact byte pattern in a unit-1 text.
int64_t search_bytes(const uint8_t* base, uint64_t from, uint64_t limit, const Pattern& p) {
    std::vector<uint8_t> needle(p.cps.begin(), p.cps.end());
    const uint8_t* end = base + limit;
    const uint8_t* hit = std::search(base + from, end, needle.begin(), needle.end());
    return hit == end ? -1 : hit - base;
}

// A forward search in a text of unit U: the first code point is tested
// inline, the rest only where it matched.
template <uint32_t U>
int64_t scan_forward(const uint8_t* base, uint64_t from, uint64_t limit, uint64_t step, const Pattern& p) {
    uint64_t plen = p.cps.size();
    uint32_t first = p.cps[0];
    for (uint64_t pos = from; pos + plen <= limit; pos += step) {
        uint32_t c = unicode::get_char(base + pos * U, U);
        if ((p.fold_case ? fold(c) : c) == first && matches_at(base, U, pos, p)) return static_cast<int64_t>(pos);
    }
    return -1;
}

// A forward search in a unit-1 text, step 1: the bytes are folded
// through a table (each byte itself where case counts), and a first code
// point that at most two bytes fold to (a letter's two cases) is found
// many bytes at a time. Each
// match found (from pos) is handed to `found`, which answers where the
// search goes on, or -1 to stop there.
// scan_folded's search where the first code point is one of two bytes
// (the same byte twice for one): each block of sixty-four or sixteen
// positions up to the last compared at once, and only the positions that
// hold either tried (their first eight bytes in one word where it can).
template <typename Found>
void scan_two_firsts(const uint8_t* base, uint64_t from, uint64_t last, const Pattern& p, Found found) {
    const uint32_t* folded = p.bytes->folded;
    uint8_t b0 = p.bytes->first_bytes[0], b1 = p.bytes->first_bytes[1];
    const __m128i v0 = _mm_set1_epi8(static_cast<char>(b0)), v1 = _mm_set1_epi8(static_cast<char>(b1));
    uint64_t plen = p.cps.size();
    uint64_t limit = last + plen;
    const bool word = p.bytes->word;
    const uint64_t wmask = p.bytes->mask, want = p.bytes->want;
    auto hits = [&](uint64_t at) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + at));
        return static_cast<uint64_t>(
            static_cast<uint32_t>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, v0), _mm_cmpeq_epi8(v, v1)))));
    };
    uint64_t pos = from;
    while (pos <= last) {
        // Sixty-four positions at a time while they last (the loop's own
        // cost then falls on four loads), sixteen, then one by one.
        uint64_t block = pos, span = 16;
        uint64_t mask = 0;
        if (last - block >= 63) {
            span = 64;
            mask = hits(block) | hits(block + 16) << 16 | hits(block + 32) << 32 | hits(block + 48) << 48;
        } else if (last - block >= 15) {
            mask = hits(block);
        } else {
            for (uint64_t k = 0; block + k <= last; ++k)
                if (base[block + k] == b0 || base[block + k] == b1) mask |= uint64_t{1} << k;
        }
        pos = block + span;
        while (mask) {
            uint64_t at = block + static_cast<uint64_t>(__builtin_ctzll(mask));
            uint64_t i = 1;
            if (word && at + 8 <= limit) {
                // The first eight code points at once, the rest as below.
                uint64_t w;
                std::memcpy(&w, base + at, 8);
                i = (w & wmask) == want ? std::min<uint64_t>(plen, 8) : 0;
                if (i == 8)
                    while (i < plen && folded[base[at + i]] == p.cps[i]) ++i;
            } else {
                while (i < plen && folded[base[at + i]] == p.cps[i]) ++i;
            }
            if (i < plen) {
                mask &= mask - 1;
                continue;
            }
            int64_t next = found(at);
            if (next < 0) return;
            if (static_cast<uint64_t>(next) >= block + span) {
                pos = static_cast<uint64_t>(next);
                break;
            }
            mask &= ~uint64_t{0} << (static_cast<uint64_t>(next) - block);
        }
    }
}

// Each byte folded one way, with how many bytes share its folded value
// (its class) and another of them (itself when it is alone); made once.
struct ByteClasses {
    uint32_t folded[256];
    uint8_t size[256];
    uint8_t other[256];

    explicit ByteClasses(bool fold_case) {
        uint8_t order[256];
        for (uint32_t c = 0; c < 256; ++c) {
            folded[c] = fold_case ? fold(c) : c;
            order[c] = static_cast<uint8_t>(c);
        }
        // The bytes in order of their folded values: each class a run.
        std::sort(order, order + 256,
                  [&](uint8_t x, uint8_t y) { return folded[x] != folded[y] ? folded[x] < folded[y] : x < y; });
        for (size_t at = 0, end; at < 256; at = end) {
            for (end = at + 1; end < 256 && folded[order[end]] == folded[order[at]];) ++end;
            for (size_t k = at; k < end; ++k) {
                size[order[k]] = static_cast<uint8_t>(std::min<size_t>(end - at, 255));
                other[order[k]] = order[k == at ? (end - at > 1 ? at + 1 : at) : at];
            }
        }
    }
};

const ByteClasses& byte_classes(bool fold_case) {
    if (fold_case) {
        static const ByteClasses folding(true);
        return folding;
    }
    static const ByteClasses exact(false);
    return exact;
}

// A byte that folds to cp, or -1 where none does.
int byte_folding_to(const ByteClasses& b, uint32_t cp, bool fold_case) {
    if (cp < 256 && b.folded[cp] == cp) return static_cast<int>(cp);
    if (!fold_case) return -1;
    for (uint32_t c = 0; c < 256; ++c)
        if (b.folded[c] == cp) return static_cast<int>(c);
    return -1;
}

// The pattern's byte tables, made at its first use.
void fold_bytes(const Pattern& p) {
    if (p.bytes) return;
    const ByteClasses& classes = byte_classes(p.fold_case);
    Pattern::Bytes& b = p.bytes.emplace();
    b.folded = classes.folded;
    int first = byte_folding_to(classes, p.cps[0], p.fold_case);
    if (first >= 0) {
        b.firsts = classes.size[first];
        b.first_bytes[0] = static_cast<uint8_t>(first);
        b.first_bytes[1] = classes.other[first];
    }
    // The word test of the first eight code points, where each is one
    // byte's or a letter pair's.
    size_t n = std::min<size_t>(p.cps.size(), 8);
    b.word = n > 0;
    for (size_t i = 0; i < n && b.word; ++i) {
        int c = byte_folding_to(classes, p.cps[i], p.fold_case);
        uint8_t m = 0xFF;
        if (c < 0) b.word = false;
        else if (classes.size[c] == 2 && (c ^ classes.other[c]) == 0x20) m = 0xDF;
        else if (classes.size[c] != 1) b.word = false;
        b.mask |= uint64_t{m} << (8 * i);
        b.want |= uint64_t{static_cast<uint8_t>(c & m)} << (8 * i);
    }
}

template <typename Found>
void scan_folded(const uint8_t* base, uint64_t from, uint64_t limit, const Pattern& p, Found found) {
    uint64_t plen = p.cps.size();
    if (from + plen > limit) return;
    fold_bytes(p);
    const uint32_t* folded = p.bytes->folded;
    int firsts = p.bytes->firsts;
    uint32_t first = p.cps[0];
    if (firsts == 0) return;
    uint64_t last = limit - plen;
    if (firsts <= 2) {
        scan_two_firsts(base, from, last, p, found);
        return;
    }
    for (uint64_t pos = from; pos <= last;) {
        if (folded[base[pos]] != first) {
            ++pos;
            continue;
        }
        uint64_t i = 1;
        while (i < plen && folded[base[pos + i]] == p.cps[i]) ++i;
        if (i < plen) {
            ++pos;
            continue;
        }
        int64_t next = found(pos);
        if (next < 0) return;
        pos = static_cast<uint64_t>(next);
    }
}

int64_t scan_folded_first(const uint8_t* base, uint64_t from, uint64_t limit, const Pattern& p) {
    int64_t at = -1;
    scan_folded(base, from, limit, p, [&](uint64_t pos) {
        at = static_cast<int64_t>(pos);
        return int64_t{-1};
    });
    return at;
}

bool all_bytes(const Pattern& p) {
    return !p.bitset && !p.fold_case && std::all_of(p.cps.begin(), p.cps.end(), [](uint32_t c) { return c <= 0xFF; });
}

// The first match at from, from + step, ... before the limit, or -1.
int64_t search_forward(const uint8_t* base, uint32_t unit, uint64_t from, uint64_t limit, uint64_t step,
                       const Pattern& p) {
    // (Setting up the pattern's byte tests pays only over a long text.)
    if (unit == 1 && step == 1 && !p.bitset && (p.bytes || limit - from >= 1024))
        return scan_folded_first(base, from, limit, p);
    if (unit == 1 && step == 1 && all_bytes(p)) return search_bytes(base, from, limit, p);
    if (p.bitset) {
        for (uint64_t pos = from; pos < limit; pos += step)
            if (matches_at(base, unit, pos, p)) return static_cast<int64_t>(pos);
        return -1;
    }
    switch (unit) {
        case 1: return scan_forward<1>(base, from, limit, step, p);
        case 2: return scan_forward<2>(base, from, limit, step, p);
        default: return scan_forward<4>(base, from, limit, step, p);
    }
}

struct Where {
    bool last, reverse, match;
};

// The position of the first match, or -1.
int64_t locate(Cell* series, Cell* value, Cell* part, bool case_, Cell* skip, Where w, uint32_t* key_length) {
    uint64_t len = static_cast<uint64_t>(rs_abs_length_q(series));
    uint64_t h = head_index(series);
    if (len == 0 || (h >= len && !w.reverse)) return -1;
    int64_t step = 1;
    if (skip) {
        step = cell::get_int(skip);
        if (step < 1) fire(ERR_SCRIPT, "out-of-range", skip);
    }
    uint64_t limit = len, lower = 0;
    if (part) {
        int32_t count = support::part_count(series, part);
        if (count < 1) return -1;
        limit = std::min<uint64_t>(len, h + static_cast<uint64_t>(count));
        lower = h > static_cast<uint64_t>(count) ? h - static_cast<uint64_t>(count) : 0;
    }
    Pattern p = pattern_of(series, value, !case_);
    uint64_t plen = p.length();
    *key_length = static_cast<uint32_t>(plen);
    if (plen == 0) return -1;
    SeriesBuffer* buf = series::buffer_of(series);  // no allocation below this point
    uint32_t unit = unit_of(buf);
    const uint8_t* base = buf->head_ptr();
    if (w.match) {
        if (w.reverse || h + plen > limit) return -1;
        return matches_at(base, unit, h, p) ? static_cast<int64_t>(h) : -1;
    }
    if (w.reverse || w.last) {
        // Positions h - step, h - 2 step ... (or, for /last, the last
        // record-aligned position before the limit down to the head).
        uint64_t floor = w.reverse ? lower : h;
        uint64_t top = w.reverse ? len : limit;
        int64_t pos;
        if (w.reverse) {
            pos = static_cast<int64_t>(h) - step;
        } else {
            if (h + plen > limit) return -1;
            pos = static_cast<int64_t>(h + (limit - plen - h) / static_cast<uint64_t>(step) * static_cast<uint64_t>(step));
        }
        for (; pos >= static_cast<int64_t>(floor); pos -= step) {
            if (static_cast<uint64_t>(pos) + plen > top) continue;
            if (matches_at(base, unit, static_cast<uint64_t>(pos), p)) return pos;
        }
        return -1;
    }
    if (h + plen > limit) return -1;
    return search_forward(base, unit, h, limit, static_cast<uint64_t>(step), p);
}

}  // namespace

Cell* find(Cell* series, Cell* value, Cell* part, bool /*only*/, bool case_, bool same, bool any, Cell* with,
           Cell* skip, bool last, bool reverse, bool tail, bool match) {
    if (any || with) fire(ERR_INTERNAL, "not-done");
    uint32_t key_length = 0;
    int64_t pos = locate(series, value, part, case_ || same, skip, Where{last, reverse, match}, &key_length);
    if (pos < 0) return support::none_result();
    series->w1 = static_cast<uint32_t>(pos) + (tail ? key_length : 0);
    return series;
}

Cell* select(Cell* series, Cell* value, Cell* part, bool /*only*/, bool case_, bool same, bool any, Cell* with,
             Cell* skip, bool last, bool reverse) {
    if (any || with) fire(ERR_INTERNAL, "not-done");
    uint32_t key_length = 0;
    Cell s = *series;
    int64_t pos = locate(&s, value, part, case_ || same, skip, Where{last, reverse, false}, &key_length);
    // The value just past the whole key, the same place find/tail gives.
    uint64_t at = static_cast<uint64_t>(pos) + key_length;
    if (pos < 0 || at >= static_cast<uint64_t>(rs_abs_length_q(&s))) return support::none_result();
    Cell c;
    uint32_t found = get_char_at(&s, static_cast<uint32_t>(at));
    if (cell::type(&s) == TYPE_BINARY) return stack::push(set_integer(&c, static_cast<int32_t>(found)));
    return stack::push(cell::set(&c, TYPE_CHAR, 0, found));
}

// A one-character pattern in a unit-1 text matches where a byte is one of
// at most two (a letter's two cases, or one byte twice): found sixteen
// bytes at a time with no call or test per match, and counted without
// listing them. The thousands of matches of a delimiter in a long text
// (a comma, a newline) are most of replace/all's work.
struct ByteMatch {
    uint8_t b0, b1;

    __m128i hits(const uint8_t* at) const {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        return _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(b0))),
                            _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(b1))));
    }
    bool is(uint8_t c) const { return c == b0 || c == b1; }

    // Up to `room` positions from *from on; *from ends past the last one
    // handed (or at len once all are found).
    size_t next(const uint8_t* base, uint64_t* from, uint64_t len, uint32_t* out, size_t room) const {
        uint64_t pos = *from;
        size_t n = 0;
        for (; pos + 16 <= len && n + 16 <= room; pos += 16)
            for (auto mask = static_cast<uint32_t>(_mm_movemask_epi8(hits(base + pos))); mask; mask &= mask - 1)
                out[n++] = static_cast<uint32_t>(pos + static_cast<uint64_t>(__builtin_ctz(mask)));
        for (; pos < len && n < room; ++pos)
            if (is(base[pos])) out[n++] = static_cast<uint32_t>(pos);
        *from = pos;
        return n;
    }

    // The matches from `from` to len: each block's hits summed bytewise
    // (at most 255 blocks at a time), the sums added up at the end.
    uint64_t count(const uint8_t* base, uint64_t from, uint64_t len) const {
        uint64_t total = 0, pos = from;
        while (pos + 16 <= len) {
            __m128i sums = _mm_setzero_si128();
            for (int k = 0; k < 255 && pos + 16 <= len; ++k, pos += 16) sums = _mm_sub_epi8(sums, hits(base + pos));
            __m128i wide = _mm_sad_epu8(sums, _mm_setzero_si128());
            total += static_cast<uint64_t>(_mm_cvtsi128_si64(wide)) +
                     static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(wide, wide)));
        }
        for (; pos < len; ++pos) total += is(base[pos]);
        return total;
    }
};

struct MatchScan::Impl {
    Pattern p;
    bool by_byte = false;  // a one-character pattern: `byte` finds it
    bool none = false;     // a pattern no unit-1 text can hold
    ByteMatch byte{0, 0};
};

MatchScan::MatchScan(Cell* series, Cell* value, bool case_)
    : impl_(std::make_unique<Impl>(Impl{pattern_of(series, value, !case_)})),
      unit_(unit_of(series::buffer_of(series))),
      from_(head_index(series)) {
    plen_ = impl_->p.length();
    const Pattern& p = impl_->p;
    if (unit_ != 1 || plen_ != 1 || p.bitset) return;
    impl_->by_byte = true;
    if (p.fold_case) {
        fold_bytes(p);
        if (p.bytes->firsts > 2) impl_->by_byte = false;
        impl_->none = p.bytes->firsts == 0;
        impl_->byte = {p.bytes->first_bytes[0], p.bytes->first_bytes[1]};
    } else {
        impl_->none = p.cps[0] > 0xFF;
        impl_->byte = {static_cast<uint8_t>(p.cps[0]), static_cast<uint8_t>(p.cps[0])};
    }
}

MatchScan::~MatchScan() = default;

size_t MatchScan::next(const uint8_t* base, uint64_t len, uint32_t* out, size_t room) {
    if (plen_ == 0 || room == 0) return 0;
    const Pattern& p = impl_->p;
    if (impl_->by_byte) {
        if (impl_->none) from_ = len;
        return impl_->none ? 0 : impl_->byte.next(base, &from_, len, out, room);
    }
    size_t n = 0;
    if (unit_ == 1 && !p.bitset) {
        scan_folded(base, from_, len, p, [&](uint64_t pos) {
            out[n++] = static_cast<uint32_t>(pos);
            from_ = pos + plen_;
            return n < room ? static_cast<int64_t>(from_) : int64_t{-1};
        });
        if (n < room) from_ = len;  // the scan ended: no more
        return n;
    }
    while (n < room && from_ + plen_ <= len) {
        int64_t at = search_forward(base, unit_, from_, len, 1, p);
        if (at < 0) {
            from_ = len;
            break;
        }
        out[n++] = static_cast<uint32_t>(at);
        from_ = static_cast<uint64_t>(at) + plen_;
    }
    return n;
}

uint64_t MatchScan::count(const uint8_t* base, uint64_t len) {
    if (impl_->by_byte) {
        uint64_t n = impl_->none || from_ >= len ? 0 : impl_->byte.count(base, from_, len);
        from_ = len;
        return n;
    }
    uint64_t n = 0;
    uint32_t batch[1024];
    for (size_t got; (got = next(base, len, batch, 1024)) > 0;) n += got;
    return n;
}

void find_every(Cell* series, Cell* value, bool case_, uint32_t* key_length, std::vector<uint32_t>* found) {
    found->clear();
    MatchScan scan(series, value, case_);
    *key_length = scan.key_length();
    SeriesBuffer* buf = series::buffer_of(series);  // no allocation but the list's below
    const uint8_t* base = buf->head_ptr();
    uint64_t len = static_cast<uint64_t>(rs_abs_length_q(series));
    uint32_t batch[256];
    for (size_t n; (n = scan.next(base, len, batch, 256)) > 0;) found->insert(found->end(), batch, batch + n);
}

}  // namespace zel::string
