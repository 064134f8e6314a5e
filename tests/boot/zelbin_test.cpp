// Zelbin: the exact bytes of headers and records in both layouts, decoding
// of hand-made inputs, round trips of every datatype that has a record,
// shared series and cycles, and damaged inputs (which raise, never crash).
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>
#include "boot/zelbin/zelbin.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/series.h"
#include "runtime/datatypes/word.h"
#include "runtime/memory/collector.h"
#include "tests/runtime/lexer/lexer_test_support.h"

namespace zel {
namespace {

using Bytes = std::vector<uint8_t>;
using test::blocks::mold;

Bytes bytes(std::initializer_list<int> b) {
    Bytes out;
    for (int x : b) out.push_back(static_cast<uint8_t>(x));
    return out;
}

// The molded block of what the input decodes to.
std::string decoded(const Bytes& in) {
    Cell out;
    block::make_at(&out, 4);
    collector::Root keep(&out);
    std::string error = test::raised_id([&] { zelbin::decode(in.data(), in.size(), &out); });
    if (!error.empty()) return "raised " + error;
    return mold(out, true, true);
}

std::string raised(const Bytes& in) {
    Cell out;
    block::make_at(&out, 4);
    collector::Root keep(&out);
    return test::raised_id([&] { zelbin::decode(in.data(), in.size(), &out); });
}

// Whether two values hold the same: series compared by their contents
// (from the buffer's start, with the head index), words by type and
// symbol, everything else by its cell. (Several datatypes cannot be molded
// yet, so values are compared cell by cell.)
bool same_value(const Cell& a, const Cell& b, int depth = 0) {
    uint32_t t = cell::type(&a);
    if (a.header != b.header || depth > 50) return false;
    if (t >= TYPE_WORD && t <= TYPE_ISSUE) return word::symbol(&a) == word::symbol(&b);
    if (!any_series(t)) return a.w1 == b.w1 && a.w2 == b.w2 && a.w3 == b.w3;
    if (series::index(&a) != series::index(&b)) return false;
    const SeriesBuffer* x = series::buffer_of(series::node(&a));
    const SeriesBuffer* y = series::buffer_of(series::node(&b));
    if (x->unit() != y->unit() || x->tail - x->head != y->tail - y->head) return false;
    if (!any_block(t)) return std::memcmp(x->data() + x->head, y->data() + y->head, x->tail - x->head) == 0;
    uint32_t n = (x->tail - x->head) / sizeof(Cell);
    for (uint32_t i = 0; i < n; ++i) {
        const Cell* cx = reinterpret_cast<const Cell*>(series::buffer_of(series::node(&a))->data() + x->head) + i;
        const Cell* cy = reinterpret_cast<const Cell*>(series::buffer_of(series::node(&b))->data() + y->head) + i;
        if (!same_value(*cx, *cy, depth + 1)) return false;
    }
    return true;
}

// Whether the value reads back the same through the encoding.
bool round_trips(const Cell& v, bool compact, bool compress) {
    Bytes b = zelbin::encode(&v, compact, compress);
    Cell out;
    block::make_at(&out, 1);
    collector::Root keep(&out);
    if (!test::raised_id([&] { zelbin::decode(b.data(), b.size(), &out); }).empty()) return false;
    return block::rs_length_q(&out) == 1 && same_value(*block::rs_head(&out), v);
}

class Zelbin : public test::RuntimeTest {};

TEST_F(Zelbin, CompactHeaderAndRecordsAreExact) {
    Cell v = test::lex::one("[1 -2 foo \"ab\" 100]");
    Bytes expected = bytes({'Z', 'E', 'L', 'B', 'I', 'N', 2, 5,  // version 2, compact + symbols
                            1, 14,                                // root count, records size
                            1, 4, 0, 0, 0, 0, 'f', 'o', 'o', 0,   // one symbol
                            0x05, 5,                              // block!, five values
                            0x81,                                 // 1 in the lead byte
                            0x0B, 3,                              // integer! -2 zigzagged
                            0x0F, 0,                              // word! foo, bound globally
                            0x07, 2 << 2 | 0, 'a', 'b',           // string! of 2 one-byte units
                            0x0B, 0xC8, 0x01});                   // 100 as a varint
    EXPECT_EQ(zelbin::encode(&v, true), expected);
}

TEST_F(Zelbin, StandardHeaderAndFixedRecordsAreExact) {
    Cell v = test::lex::one("[7 #\"A\" 1.5]");
    Bytes expected = bytes({'Z', 'E', 'L', 'B', 'I', 'N', 2, 0, 1, 0, 0, 0, 44, 0, 0, 0,
                            5, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0,  // block!, head 0, three values
                            11, 0, 0, 0, 7, 0, 0, 0,              // integer!: header, word 2
                            10, 0, 0, 0, 65, 0, 0, 0,             // char!: header, word 2
                            0, 0, 0, 0,                           // zeros up to a multiple of 8
                            12, 0, 0, 0, 0, 0, 0xF8, 0x3F, 0, 0, 0, 0});  // float!: high half, low half
    EXPECT_EQ(zelbin::encode(&v, false), expected);
}

TEST_F(Zelbin, NewLineMarkersAreKept) {
    Cell v = test::lex::one("[1\n2]");
    Bytes c = zelbin::encode(&v, true), s = zelbin::encode(&v, false);
    EXPECT_EQ(c[c.size() - 2], 0xC0);  // the prefix before the second value
    EXPECT_EQ(s[s.size() - 5], 0x80);  // bit 31 of its header word
    EXPECT_EQ(decoded(c), "[1\n2]");
    EXPECT_EQ(decoded(s), "[1\n2]");
}

TEST_F(Zelbin, HandMadeCompactInputsDecodeToTheirValues) {
    struct Case {
        Bytes records;
        const char* molded;
    };
    const Case cases[] = {
        {{0x80}, "0"},
        {{0xBF, 0xC2, 0xC3}, "63 #(true) #(false)"},
        {{0x0B, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, "-2147483648"},
        {{0x4C, 6}, "3.0"},                                      // a whole float as a varint
        {{0x4C + 26, 100}, "50%"},                              // percent!: hundredths
        {{0x4B - 11 + 43, 120}, "0:01:00"},                        // time!: 60 seconds
        {{0x0A, 0xE9, 0x01}, "#\"^(E9)\""},                     // char! U+00E9
        {{0x07, 2 << 2 | 1, 0x41, 0, 0x3A, 0x26}, "\"A^(263A)\""},  // two UCS-2 units
        {{0x47, 1, 2 << 2, 'a', 'b'}, "\"b\""},                   // head index 1
        {{0x01, 11}, "#(integer!)"},
        {{0x03, 0x02}, "#(none) #(unset)"},
        {{0x06, 1, 0x81}, "(1)"},
    };
    for (const Case& c : cases) {
        Bytes in = bytes({'Z', 'E', 'L', 'B', 'I', 'N', 1, 1, 1});
        in.push_back(static_cast<uint8_t>(c.records.size()));
        in.insert(in.end(), c.records.begin(), c.records.end());
        EXPECT_EQ(decoded(in), c.molded) << c.molded;
    }
}

// Values of types that cannot be molded yet, compared by their cells.
TEST_F(Zelbin, HandMadeScalarRecordsMakeTheirValues) {
    struct Case {
        Bytes record;
        const char* text;
    };
    const Case cases[] = {
        {{0x25, 3, 8}, "-2x4"},                     // pair!: zigzag x and y
        {{0x27, 1, 2, 3}, "1.2.3"},                 // tuple! of three
        {{0x40 | 39, 4, 10, 0, 0, 1}, "10.0.0.1"},  // tuple! with its length
        {{0x29, 2, 0xDE, 0xAD}, "#{DEAD}"},         // binary!
        {{0x6F, 0x80, 0x2E, 0xA1, 0x0F, 0, 0, 0, 0, 0x00, 0xF9, 0xE5, 0x40}, "29-Feb-2000/12:30"},  // date! and time
    };
    for (const Case& c : cases) {
        Bytes in = bytes({'Z', 'E', 'L', 'B', 'I', 'N', 1, 1, 1});
        in.push_back(static_cast<uint8_t>(c.record.size()));
        in.insert(in.end(), c.record.begin(), c.record.end());
        Cell out;
        block::make_at(&out, 1);
        collector::Root keep(&out);
        zelbin::decode(in.data(), in.size(), &out);
        EXPECT_TRUE(same_value(*block::rs_head(&out), test::lex::one(c.text))) << c.text;
    }
}

TEST_F(Zelbin, SetWordDefinitionsTakeNoCell) {
    // C4h: foo-zelbin set to 5, then the integer 1 is the only root cell.
    Bytes in = bytes({'Z', 'E', 'L', 'B', 'I', 'N', 1, 5, 1, 4, 1, 11, 0, 0, 0, 0,
                      'f', 'o', 'o', '-', 'z', 'e', 'l', 'b', 'i', 'n', 0,
                      0xC4, 0x10, 0, 0x85, 0x81});
    in[9] = 5;
    EXPECT_EQ(decoded(in), "1");
    EXPECT_EQ(decoded(bytes({'Z', 'E', 'L', 'B', 'I', 'N', 1, 5, 1, 2, 1, 11, 0, 0, 0, 0,
                             'f', 'o', 'o', '-', 'z', 'e', 'l', 'b', 'i', 'n', 0, 0x0F, 0})),
              "foo-zelbin");
}

// Every datatype with a record, in both layouts, compressed and not, reads
// back as it was molded.
TEST_F(Zelbin, RoundTripsOfEveryDatatype) {
    const char* texts[] = {
        "[]",
        "[1 -1 63 64 2147483647 -2147483648]",
        "[0.0 -0.0 1.5 -1e300 3.0 0.1 5e-324 1.#INF -1.#INF]",
        "[50% 12.5% 0.1% -3%]",
        "[0:00 1:02:03 -0:00:01.5 100:00]",
        "[#\"a\" #\"^(00)\" #\"^(10FFFF)\" #\"é\"]",
        "[\"\" \"abc\" \"é\" \"☺ wide\" \"𝄞 wider\" %file.txt http://example.com/ <tag> user@host.org @ref]",
        "[#{} #{00FF10}]",
        "[a b/c :d 'e f: /g #issue Case-Kept]",
        "[(1 + 2) a/b/c :a/b 'a/b a/b:]",
        "[1x2 -3x-4 1.2.3 1.2.3.4.5.6.7.8.9.10.11.12]",
        "[(1.5, 2) (1, 2, 3)]",
        "[1-Jan-2000 29-Feb-2024/10:11:12 1-Mar-1999/0:00+5:30 31-Dec-1969/23:59:59-8:00]",
        "[$1.50 -$0.00001 USD$100 -EUR$3]",
        "[integer! block! none! true false none]",
        "[[[[deep]]] [] [[]] \"x\" [\"y\" [z]]]",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        Cell v = test::lex::one(text);
        collector::Root keep(&v);
        for (bool compact : {true, false})
            for (bool compress : {false, true})
                EXPECT_TRUE(round_trips(v, compact, compress)) << " compact " << compact << " compress " << compress;
    }
}

TEST_F(Zelbin, ALongInputIsCompressedAndDecodes) {
    std::string text = "[";
    for (int i = 0; i < 200; ++i) text += "\"same text again\" ";
    Cell v = test::lex::one(text + "]");
    collector::Root keep(&v);
    Bytes plain = zelbin::encode(&v, true), packed = zelbin::encode(&v, true, true);
    EXPECT_EQ(packed[7], 1 | 2 | 0);
    EXPECT_LT(packed.size(), plain.size() / 4);
    EXPECT_EQ(decoded(packed), decoded(plain));
}

// The same block twice is written once; the second record is a reference,
// and after decoding both cells name one series.
TEST_F(Zelbin, SharedSeriesAreWrittenOnceAndStayShared) {
    Cell outer = test::lex::one("[[a b] x]");
    collector::Root keep(&outer);
    Cell inner = *block::rs_head(&outer);
    // [[a b] x [a b]], the last at its second value.
    Cell again = inner;
    series::set_index(&again, 1);
    *series::alloc_tail_cell(series::node(&outer)) = again;
    for (bool compact : {true, false}) {
        Bytes b = zelbin::encode(&outer, compact);
        if (compact) {
            Bytes tail = bytes({0xC1, 0x45, 1, 2, 0, 0});  // reference prefix, block! at 1, path 0/0
            EXPECT_TRUE(std::equal(tail.begin(), tail.end(), b.end() - tail.size()));
        }
        Cell out;
        block::make_at(&out, 1);
        collector::Root keep_out(&out);
        zelbin::decode(b.data(), b.size(), &out);
        Cell top = *block::rs_head(&out);
        Cell* items = block::rs_head(&top);
        EXPECT_EQ(series::node(&items[0]), series::node(&items[2]));
        EXPECT_EQ(series::index(&items[2]), 1u);
        EXPECT_EQ(mold(top), "[[a b] x [b]]");
        EXPECT_TRUE(same_value(top, outer));
    }
}

TEST_F(Zelbin, ABlockThatContainsItselfSurvives) {
    Cell v = test::lex::one("[1 2]");
    collector::Root keep(&v);
    *series::alloc_tail_cell(series::node(&v)) = v;
    for (bool compact : {true, false}) {
        Bytes b = zelbin::encode(&v, compact);
        Cell out;
        block::make_at(&out, 1);
        collector::Root keep_out(&out);
        zelbin::decode(b.data(), b.size(), &out);
        Cell top = *block::rs_head(&out);
        EXPECT_EQ(series::node(&block::rs_head(&top)[2]), series::node(&top));
    }
}

TEST_F(Zelbin, ValuesWithoutARecordAreRefused) {
    Cell v;
    cell::set(&v, TYPE_HANDLE);
    EXPECT_EQ(test::raised_id([&] { zelbin::encode(&v, true); }), "invalid-arg");
    cell::set(&v, TYPE_PORT);
    EXPECT_EQ(test::raised_id([&] { zelbin::encode(&v, false); }), "invalid-arg");
}

TEST_F(Zelbin, DamagedInputsRaiseInvalidData) {
    auto compact = [](Bytes records) {
        Bytes in = bytes({'Z', 'E', 'L', 'B', 'I', 'N', 1, 1, 1});
        in.push_back(static_cast<uint8_t>(records.size()));
        in.insert(in.end(), records.begin(), records.end());
        return in;
    };
    const Bytes cases[] = {
        bytes({'Z', 'E', 'L', 'B', 'I', 'X', 2, 1, 1, 0}),  // not the magic
        bytes({'Z', 'E', 'L', 'B', 'I', 'N', 2}),             // a truncated header
        bytes({'Z', 'E', 'L', 'B', 'I', 'N', 2, 0, 1, 0}),    // standard: fewer than 8 bytes left
        bytes({'Z', 'E', 'L', 'B', 'I', 'N', 2, 1, 1, 9, 0x80}),  // records size beyond the input
        compact({0x07, 3 << 2 | 3, 1, 2, 3}),                 // a string unit code of 3
        compact({0x0B, 0x80, 0x80, 0x80, 0x80, 0x10}),        // a varint's fifth byte above 4 bits
        compact({0xC4, 0x81}),                                // a definition before an integer
        compact({0xC4, 0x0B, 2}),                             // a definition before a non-word
        compact({0xC1, 0x81}),                                // a reference prefix before an integer
        compact({0xC5}),                                      // an unknown lead byte
        compact({0x00}),                                      // type id 0
        compact({0x3F, 99}),                                  // an unknown long type id
        compact({0x05, 5, 0x81}),                             // a block claiming more than is left
        compact({0xFF, 1, 0}),                                // a reference to nothing read yet
        compact({0x05, 2, 0x81, 0xFF, 2, 0, 0}),              // a reference to an integer, not a series
        compact({0x0F, 0}),                                   // a symbol with no table
        compact({0x0A, 0x80, 0x80, 0xC4, 0x00}),              // a code point above 10FFFFh
        compact({0x15, 0}),                                   // native number 0
        compact({0x15, 108, 0x05, 0}),                        // native number beyond the list
        compact({0x16, 63, 0x05, 0}),                         // action number beyond 62
        compact({0x21, 13}),                                  // a typeset of 13 bytes
        compact({0x40 | 39, 13}),                             // a tuple of 13 bytes
        compact({0x2F, 0, 0, 0, 0}),                          // a date with month 0
        compact({0x31, 171, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),  // an unknown currency
        compact({0x31, 0, 0xA0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),  // a money digit above 9
        compact({0x07 | 0x40, 5, 1 << 2, 'a'}),               // a head index past the tail
    };
    int i = 0;
    for (const Bytes& in : cases) {
        EXPECT_EQ(raised(in), "invalid-data") << "case " << i;
        ++i;
    }
    // Types that have no record name themselves.
    for (int type : {29, 31, 46, 48, 54}) EXPECT_EQ(raised(compact({static_cast<uint8_t>(type)})), "invalid-data") << type;
}

// Every truncation of valid encodings raises; none reads past its end.
TEST_F(Zelbin, EveryTruncationRaises) {
    Cell v = test::lex::one("[a \"bé\" [1 2.5 $3] 1-Jan-2000/1:00 #{FF} 1.2.3.4 foo/bar]");
    collector::Root keep(&v);
    for (bool compact : {true, false}) {
        Bytes whole = zelbin::encode(&v, compact);
        for (size_t n = 0; n < whole.size(); ++n) {
            Bytes cut(whole.begin(), whole.begin() + n);
            EXPECT_EQ(raised(cut), "invalid-data") << n;
        }
    }
}

// Random values of mixed scalars, strings and nested blocks read back as
// they were written, in both layouts.
TEST_F(Zelbin, RandomValuesRoundTrip) {
    unsigned seed = std::random_device{}();
    std::mt19937 rng(seed);
    const char* atoms[] = {"0", "-7", "123456789", "1.25", "-0.0", "1e-300", "5%", "1:02", "#\"x\"", "\"text\"",
                           "\"wïde ☺\"", "%f", "word", "set:", ":get", "'lit", "/ref", "#iss", "1x2", "1.2.3",
                           "$4.25", "2-Mar-2001", "#{0102}", "true", "none", "(1, 2)", "a/b", "<t>"};
    std::function<std::string(int)> gen = [&](int depth) {
        std::string s = "[";
        int n = static_cast<int>(rng() % 8);
        for (int i = 0; i < n; ++i) {
            if (depth < 4 && rng() % 5 == 0) s += gen(depth + 1);
            else s += atoms[rng() % (sizeof atoms / sizeof *atoms)];
            s += rng() % 6 == 0 ? "\n" : " ";
        }
        return s + "]";
    };
    for (int round = 0; round < 200; ++round) {
        std::string text = gen(0);
        Cell v = test::lex::one(text);
        collector::Root keep(&v);
        for (bool compact : {true, false})
            EXPECT_TRUE(round_trips(v, compact, round % 2 == 0)) << "seed " << seed << " text " << text;
    }
}

}  // namespace
}  // namespace zel
