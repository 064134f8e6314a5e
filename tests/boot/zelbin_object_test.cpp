// Zelbin records of object!, error!, the context and vector!: exact bytes,
// hand-made inputs, round trips in both layouts (compressed or not), and
// damaged inputs, which raise and never crash. The behaviour of decoded
// objects (methods, handlers, cycles) is tested from the language in
// tests/scripts/boot/zelbin_objects.zel.
#include <string>
#include <vector>
#include "boot/zelbin/bytes.h"
#include "boot/zelbin/zelbin.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/object.h"
#include "runtime/datatypes/series.h"
#include "runtime/datatypes/string.h"
#include "runtime/datatypes/word.h"
#include "runtime/memory/collector.h"
#include "tests/runtime/test_support.h"

namespace zel {
namespace {

using Bytes = std::vector<uint8_t>;

// A compact input with the symbols a, b and self, and these records.
Bytes compact_input(const Bytes& records) {
    Bytes in = {'Z', 'E', 'L', 'B', 'I', 'N', 2, 5, 1, static_cast<uint8_t>(records.size()), 3, 9};
    for (uint8_t off : {0, 2, 4})
        for (int k = 0; k < 4; ++k) in.push_back(k == 0 ? off : 0);
    for (char c : std::string("a\0b\0self\0", 9)) in.push_back(static_cast<uint8_t>(c));
    in.insert(in.end(), records.begin(), records.end());
    return in;
}

class ZelbinObjects : public test::RuntimeTest {
protected:
    // The flat mold (with /all) of a value, made by the language.
    static std::string molded(const Cell& v) {
        Cell w;
        word::load("zelbin-test-value", &w);
        word::set(&w, &v);
        Cell s = test::eval_text("mold/all/flat :zelbin-test-value");
        std::string out;
        for (int32_t i = 0; i < string::rs_length_q(&s); ++i)
            out += static_cast<char>(string::get_char_at(&s, string::head_index(&s) + static_cast<uint32_t>(i)));
        return out;
    }
    // The one value the input decodes to, or the id of the error raised.
    static std::string decoded(const Bytes& in) {
        collector::RootedCell out;
        block::make_at(out.get(), 1);
        std::string error = test::raised_id([&] { zelbin::decode(in.data(), in.size(), out.get()); });
        if (!error.empty()) return "raised " + error;
        if (block::rs_length_q(out.get()) != 1) return "count";
        return molded(*block::rs_head(out.get()));
    }
    static Cell read_back(const Cell& v, bool compact, bool compress) {
        Bytes b = zelbin::encode(&v, compact, compress);
        collector::RootedCell out;
        block::make_at(out.get(), 1);
        zelbin::decode(b.data(), b.size(), out.get());
        return *block::rs_head(out.get());
    }
};

TEST_F(ZelbinObjects, CompactObjectRecordIsExact) {
    collector::RootedCell v(test::eval_text("make object! [a: 1]"));
    Bytes got = zelbin::encode(v.get(), true);
    zelbin::Writer expect;
    expect.u8(0x20);  // object!, no handlers
    expect.zigzag(static_cast<int32_t>(object::class_id(v.get())));
    expect.u8(0x0E);        // the context record
    expect.u8(2 | 8 | 16);  // object kind, self, values follow
    expect.u8(1);           // one word
    expect.u8(0);           // symbol a
    expect.u8(0x81);        // its value, 1
    ASSERT_GE(got.size(), expect.bytes.size());
    EXPECT_EQ(Bytes(got.end() - static_cast<long>(expect.bytes.size()), got.end()), expect.bytes);
}

TEST_F(ZelbinObjects, HandMadeRecordsMakeTheirValues) {
    struct Case {
        Bytes records;
        const char* molded;
    };
    const Case cases[] = {
        // A context record alone: an object of its words and values.
        {{0x0E, 2 | 16, 2, 0, 1, 0x81, 0x82}, "make object! [a: 1 b: 2]"},
        // Written from a function's context: words only, none for values.
        {{0x0E, 1 | 4, 1, 0}, "make object! [a: #(none)]"},
        // An object whose value is a word bound to it (path 0, index 0).
        {{0x20, 0, 0x0E, 2 | 8 | 16, 2, 0, 1, 0x82, 0x40 | 0x0F, 0, 1, 0, 0}, "make object! [a: 2 b: 'a]"},
        // vector! of 32-bit integers, and of 8-byte floats from the second.
        {{0x23, 11 << 2 | 2, 2, 1, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF}, "make vector! [1 -2]"},
        {{0x23 | 0x40, 1, 12 << 2 | 3, 2, 0, 0, 0, 0, 0, 0, 0xF8, 0x3F, 0, 0, 0, 0, 0, 0, 0, 0x40},
         "make vector! [2.0]"},
    };
    for (const Case& c : cases) EXPECT_EQ(decoded(compact_input(c.records)), c.molded);
    // A word bound to the object that follows it in its block.
    Bytes forward = compact_input({0x05, 2, 0x40 | 0x0F, 0, 2, 0, 1, 0, 0x0E, 2 | 16, 1, 0, 0x81});
    collector::RootedCell blk;
    block::make_at(blk.get(), 1);
    zelbin::decode(forward.data(), forward.size(), blk.get());
    Cell name;
    word::load("zelbin-test-value", &name);
    word::set(&name, block::rs_head(blk.get()));
    Cell got = test::eval_text("get pick zelbin-test-value 1");
    EXPECT_EQ(cell::get_int(&got), 1);
    // An error record: its code, then its eight other fields.
    Bytes err = {0x22, 0x90, 0x03, 0x0F, 2, 0x0F, 0, 0x83, 0x03, 0x03, 0x03, 0x03, 0x03};
    collector::RootedCell out;
    block::make_at(out.get(), 1);
    Bytes in = compact_input(err);
    zelbin::decode(in.data(), in.size(), out.get());
    Cell w;
    word::load("zelbin-test-value", &w);
    word::set(&w, block::rs_head(out.get()));
    Cell fields = test::eval_text("mold reduce [zelbin-test-value/code zelbin-test-value/type zelbin-test-value/arg1]");
    std::string text;
    for (int32_t i = 0; i < string::rs_length_q(&fields); ++i)
        text += static_cast<char>(string::get_char_at(&fields, string::head_index(&fields) + static_cast<uint32_t>(i)));
    EXPECT_EQ(text, "[400 self 3]");
}

TEST_F(ZelbinObjects, RoundTripsInBothLayouts) {
    const char* texts[] = {
        "make object! [a: 1 b: \"two\" c: [3 [4]] d: 'e f: make object! [g: 5.5 h: none] i: #{01}]",
        "make object! []",
        "make object! [x: make vector! [integer! 16 [1 -2 300]] y: make vector! [percent! [50%]]]",
        "try [1 / 0]",
        "make error! [type: 'user id: 'message arg1: \"text\"]",
        "reduce [make object! [p: 1] make object! [q: [2]]]",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        collector::RootedCell v(test::eval_text(text));
        std::string want = molded(*v.get());
        for (bool compact : {true, false})
            for (bool compress : {false, true}) EXPECT_EQ(molded(read_back(*v.get(), compact, compress)), want);
    }
}

TEST_F(ZelbinObjects, DamagedRecordsRaiseInvalidData) {
    const Bytes cases[] = {
        {0x0E, 3 | 16, 0},                          // context kind 3
        {0x0E, 64 | 16, 0},                         // an unknown option bit
        {0x0E, 2 | 16, 2, 0, 0, 0x81, 0x81},        // a word twice
        {0x0E, 2 | 16, 9, 0},                       // more words than the input holds
        {0x0E, 2 | 16, 2, 0, 1, 0x81},              // fewer values than words
        {0x20 | 0x40, 0, 4, 0, 0x0E, 2 | 16, 1, 0, 0x81},  // a handler index past the words
        {0x20, 0, 0x05, 0},                         // an object whose context record is a block
        {0x22, 0x80, 0x80, 0x80, 0x80, 0x08},       // an error code above 2^31 - 1
        {0x22, 0x90, 0x03, 0x81},                   // an error with one field of eight
        {0x23, 7 << 2 | 0, 0},                      // a vector of string! elements
        {0x23, 12 << 2 | 1, 0},                     // float! elements of two bytes
        {0x23, 11 << 2 | 2, 3, 1, 0, 0, 0},         // more elements than the input holds
        {0x23 | 0x40, 3, 11 << 2 | 2, 1, 1, 0, 0, 0},  // a head index past the tail
        {0x05, 2, 0x81, 0x40 | 0x0F, 0, 2, 0, 0, 0},   // a word bound to an integer's path
        {0x0E, 2 | 16, 1, 0, 0x40 | 0x0F, 0, 1, 0, 4},  // a word's index past its context
        {0x0E, 2 | 16, 1, 0, 0x40 | 0x0F, 1, 1, 0, 1},  // a word looked up in a context without it
        {0x40 | 0x14, 0},                           // an issue! with a binding
        {0x05, 1, 0x40 | 0x0F, 0, 2, 0, 5, 0},      // a word bound to a path that never resolves
        {0x05, 2, 0x81, 0xC1, 0x20, 2, 0, 0},       // an object reference to an integer
        {0x05, 2, 0x05, 0, 0xC1, 0x20, 2, 0, 0},    // an object reference to a block
    };
    int i = 0;
    for (const Bytes& records : cases) {
        EXPECT_EQ(decoded(compact_input(records)), "raised invalid-data") << "case " << i;
        ++i;
    }
}

// Every truncation of valid encodings of an object that holds an error, a
// vector and itself raises; none reads past its end.
TEST_F(ZelbinObjects, EveryTruncationRaises) {
    collector::RootedCell v(test::eval_text(
        "o: make object! [e: try [1 / 0] v: make vector! [1 2] f: func [] [v] me: none] o/me: o o"));
    for (bool compact : {true, false}) {
        Bytes whole = zelbin::encode(v.get(), compact);
        for (size_t n = 0; n < whole.size(); ++n) {
            Bytes cut(whole.begin(), whole.begin() + static_cast<long>(n));
            EXPECT_NE(decoded(cut).rfind("raised ", 0), std::string::npos) << n;
        }
    }
}

}  // namespace
}  // namespace zel
