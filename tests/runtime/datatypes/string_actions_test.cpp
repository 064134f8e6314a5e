// string! actions through the action table: make, to, compare, append,
// insert, change, find, select, sort, swap, take, trim, the set operations
// and paths.
#include <gtest/gtest.h>
#include <cstring>
#include "runtime/datatypes/char.h"
#include "runtime/datatypes/string_actions.h"
#include "runtime/memory/ownership.h"
#include "tests/runtime/datatypes/string_test_support.h"

namespace zel::test {
namespace {

using text::make;
using text::unit;
using text::utf8;
using text::integer;
using text::block_of;

// Drives the text actions directly with cells and checks the resulting text, head index, bytes per
// code point (the unit) and error ids. Edits change the buffer and often the head of the cell
// passed in, so many tests reuse that cell and each step builds on the one before. utf8 reads from
// the head, while whole reads from the start of the buffer. Adding text to text is also checked
// against a model: text_of builds both sides, and TextAdd repeats the edit on plain code point
// lists. The set operations take their arguments from the shared stack instead.
Cell chr(uint32_t cp) { return Cell{TYPE_CHAR, 0, cp, 0}; }
// The text of the whole buffer, whatever the head.
std::string whole(Cell s) {
    // The cell came in by value, so moving its head here leaves the caller's index alone, though
    // both name the same buffer.
    series::set_index(&s, 0);
    return utf8(s);
}

class StringActions : public RuntimeTest {};

TEST_F(StringActions, AppendAddsAtTheTailAndAnswersTheHead) {
    Cell s = make("xy");
    series::set_index(&s, 1);
    Cell ab = make("ab");
    // The -1 means no /part limit, false means no /only, and 3 is the number of copies, so "xy"
    // gains "ab" three times. The head stood at 1, yet the text goes to the tail and the answer is
    // at 0.
    Cell* r = actions::append(&s, &ab, -1, false, 3);
    EXPECT_EQ(series::index(r), 0u);
    EXPECT_EQ(utf8(*r), "xyababab");
    Cell e9 = chr(0xE9);
    actions::append(&s, &e9, -1, false, 1);
    // 0xE9 would fit in one byte, yet adding it widens the buffer to two bytes per code point, so
    // a one-byte buffer cannot be assumed to hold everything up to 0xFF.
    EXPECT_EQ(unit(s), 2u);
    EXPECT_EQ(utf8(s), "xyababab\xC3\xA9");
    Cell part_of = make("12345");
    actions::append(&s, &part_of, 2, false, 1);
    // The literal is split because a hex escape swallows every hex digit after it; unsplit, the 1
    // and 2 would join \xA9.
    EXPECT_EQ(utf8(s), "xyababab\xC3\xA9" "12");
    // Source and target share one buffer, so the length to copy has to be settled before the tail
    // moves, and the source must survive a growth of the buffer.
    actions::append(&s, &s, -1, false, 1);  // a string appended to itself
    EXPECT_EQ(utf8(s), "xyababab\xC3\xA9" "12xyababab\xC3\xA9" "12");
}

TEST_F(StringActions, AppendFormsOtherValues) {
    Cell s = make("");
    Cell blk = block_of({make("ab"), chr('c'), make("de")});
    actions::append(&s, &blk, -1, false, 1);
    EXPECT_EQ(utf8(s), "abcde");
    Cell t = make("");
    // Two elements are taken whole, "ab" and the char c, giving three code points; the limit does
    // not cut inside an element.
    actions::append(&t, &blk, 2, false, 1);  // /part counts elements
    EXPECT_EQ(utf8(t), "abc");
    Cell u = make("");
    // Here 4 limits the formed text as a whole: "ab" uses two, c one, and the last one goes to the
    // d of "de".
    actions::append(&u, &blk, 4, true, 1);  // /only: one budget of code points
    EXPECT_EQ(utf8(u), "abcd");
    Cell tag = make("b", TYPE_TAG);
    Cell v = make("");
    actions::append(&v, &tag, -1, false, 2);
    EXPECT_EQ(utf8(v), "<b><b>");
    // The tag holds just "b"; its brackets are added when it is formed, and the limit is applied
    // after that.
    Cell w = make("");
    actions::append(&w, &tag, 2, false, 1);  // "<" and ">" count against the part
    EXPECT_EQ(utf8(w), "<b");
}

TEST_F(StringActions, InsertAnswersJustPastTheInsertedText) {
    Cell s = make("abc");
    Cell xy = make("xy");
    Cell* r = actions::insert(&s, &xy, -1, false, 1);
    EXPECT_EQ(series::index(r), 2u);
    EXPECT_EQ(whole(s), "xyabc");
    series::set_index(&s, 3);
    // Two copies of "xy" go in at 3, so the head ends at 3 + 2 * 2 = 7, on the old "bc".
    actions::insert(&s, &xy, -1, false, 2);
    EXPECT_EQ(series::index(&s), 7u);
    EXPECT_EQ(whole(s), "xyaxyxybc");
    Cell wide = chr(0x1F600);
    series::set_index(&s, 1);
    // A code point above 0xFFFF needs four bytes, so the whole buffer is widened. The head counts
    // code points, not bytes, and therefore stays meaningful across the change.
    actions::insert(&s, &wide, -1, false, 1);
    EXPECT_EQ(unit(s), 4u);
    EXPECT_EQ(whole(s), "x\xF0\x9F\x98\x80yaxyxybc");
    // At the tail insert appends and answers the tail.
    series::set_index(&s, static_cast<uint32_t>(string::rs_abs_length_q(&s)));
    actions::insert(&s, &xy, -1, false, 1);
    EXPECT_EQ(series::index(&s), static_cast<uint32_t>(string::rs_abs_length_q(&s)));
    EXPECT_EQ(whole(s), "x\xF0\x9F\x98\x80yaxyxybcxy");
}

// Every code point of the buffer, whatever the head.
std::vector<uint32_t> code_points(const Cell& s) {
    std::vector<uint32_t> out;
    for (int32_t i = 0; i < string::rs_abs_length_q(&s); ++i)
        out.push_back(string::get_char_at(&s, static_cast<uint32_t>(i)));
    return out;
}

// A text of a unit holding the code points, its buffer either filled to the
// last byte (so that anything added must grow it) or with room to spare.
Cell text_of(std::vector<uint32_t> cps, uint32_t unit, bool full) {
    Cell c = text::of_units(cps, unit);
    if (!full) {
        // The largest text the model test builds from this is 3 + 19 code points of four bytes, 88
        // bytes, so 256 leaves ample room.
        series::expand_copy(series::buffer_of(&c), 256);
        return c;
    }
    SeriesBuffer* buf = series::buffer_of(&c);
    // Tail and size count bytes, so the loop stops once less than one unit is free. The filler
    // becomes part of the text: a full target reads "abc" followed by a run of k.
    while (buf->tail + unit <= buf->size) {
        unicode::put_char(buf->tail_ptr(), unit, 'k');
        buf->tail += unit;
    }
    return c;
}

// One text added to another: the target's unit, head and room, the value's
// code points, unit and head, the /part count, and append or insert.
struct TextAdd {
    uint32_t tu;
    int32_t th;
    bool full;
    std::vector<uint32_t> cps;
    uint32_t su;
    int32_t sh, part;
    bool at_tail;

    // Thousands of combinations go through the same few checks, so a failure has to say which one
    // it was.
    std::string name() const {
        return "units " + std::to_string(tu) + "/" + std::to_string(su) + " heads " + std::to_string(th) + "/" +
               std::to_string(sh) + " part " + std::to_string(part) + " length " + std::to_string(cps.size()) +
               (at_tail ? " append" : " insert") + (full ? " full" : "");
    }

    // Runs the action and checks it against the same edit on code point lists.
    void check() const {
        Cell t = text_of({'a', 'b', 'c'}, tu, full);
        Cell v = text_of(cps, su, false);
        // The runs with a part of 3 use a file! value instead of a string!, which covers a second
        // text type without another loop. The expected result is the same, as a file is added as
        // its bare text.
        cell::set_type(&v, part == 3 ? TYPE_FILE : TYPE_STRING);
        // A negative head is stored as a huge unsigned index, -2 as 0xFFFFFFFE. The model below
        // expects it to count as 0, and a head past the tail to count as the tail.
        series::set_index(&t, static_cast<uint32_t>(th));
        series::set_index(&v, static_cast<uint32_t>(sh));
        // The target is read back instead of assumed to be "abc", because a full one also holds
        // its filler.
        std::vector<uint32_t> expect = code_points(t);
        size_t from = std::min<size_t>(static_cast<size_t>(std::max(sh, 0)), cps.size());
        // A limit larger than what is left past the value's head takes just the rest: four code
        // points, head 2 and part 3 give 2. With head 30, from becomes 4 and the run is empty.
        size_t n = part < 0 ? cps.size() - from : std::min<size_t>(cps.size() - from, static_cast<size_t>(part));
        size_t pos = at_tail ? expect.size() : std::min<size_t>(static_cast<size_t>(std::max(th, 0)), expect.size());
        auto first = cps.begin() + static_cast<std::ptrdiff_t>(from);
        expect.insert(expect.begin() + static_cast<std::ptrdiff_t>(pos), first, first + static_cast<std::ptrdiff_t>(n));
        Cell* r = at_tail ? actions::append(&t, &v, part, false, 1) : actions::insert(&t, &v, part, false, 1);
        EXPECT_EQ(code_points(t), expect) << name();
        // Append answers the head of the target; insert answers the place just past the new text,
        // so 2 code points inserted at 1 give 3.
        EXPECT_EQ(series::index(r), at_tail ? 0u : static_cast<uint32_t>(pos + n)) << name();
        // The target takes the value's unit when that is wider, even for an empty run.
        EXPECT_EQ(unit(t), std::max(tu, su)) << name();
        // The value must come out unchanged, even when the units differ and its code points had to
        // be converted.
        EXPECT_EQ(code_points(v), cps) << name();
    }
};

// Text added to text against a model on code point lists: every unit of
// target and value, heads before, inside and past the tail on both sides,
// /part counts, insert as well as append, and a target with and without room.
TEST_F(StringActions, TextAddedToTextFollowsTheModel) {
    // This run needs four-byte units and, with its 19 code points, is much longer than the other
    // values.
    std::vector<uint32_t> long_run = {'x', 'y', 0x1F600};
    for (uint32_t cp = 'a'; cp <= 'p'; ++cp) long_run.push_back(cp);
    const std::vector<uint32_t> values[] = {{}, {'x', 'y', 'z', 'w'}, {'x', 0x3B1, 'z', 'w'}, long_run};
    for (const auto& cps : values) {
        // The narrowest unit that can hold the whole value. Narrower value units are skipped
        // below, since 0x3B1, for example, cannot be stored in one byte.
        uint32_t needs = 1;
        for (uint32_t cp : cps) needs = std::max(needs, string::write_unit(cp));
        // Bit 0 of k picks a full target and k < 2 picks append, so 0 to 3 cover append with room,
        // append full, insert with room and insert full. In all, 10800 combinations run.
        for (uint32_t tu : {1u, 2u, 4u})
            for (uint32_t su : {1u, 2u, 4u})
                for (int32_t sh : {-1, 0, 2, 30})
                    for (int32_t part : {-1, 0, 1, 3, 50})
                        for (int32_t th : {-2, 0, 1, 3, 1000})
                            for (int k = 0; k < 4 && su >= needs; ++k)
                                TextAdd{tu, th, (k & 1) != 0, cps, su, sh, part, k < 2}.check();
    }
}

TEST_F(StringActions, TextAddedFromItsOwnBuffer) {
    // The value is another position in the same buffer.
    Cell s = make("abcd");
    Cell tail_part = s;
    series::set_index(&tail_part, 2);
    // The copied cell has its own head but the same buffer, so "cd" is read from the very text
    // being extended.
    actions::append(&s, &tail_part, -1, false, 1);
    EXPECT_EQ(whole(s), "abcdcd");
    series::set_index(&s, 1);
    // Three code points from index 2 of "abcdcd", "cdc", go in at 1. Opening the gap moves that
    // source along, so reading it from its old place afterwards would give the wrong text.
    actions::insert(&s, &tail_part, 3, false, 1);
    EXPECT_EQ(whole(s), "acdcbcdcd");
    EXPECT_EQ(series::index(&s), 4u);
}

TEST_F(StringActions, ManyShortAppendsGrowTheBufferByDoubling) {
    Cell s = make("");
    Cell ab = make("ab");
    Cell c = chr('c');
    uint32_t growths = 0;
    SeriesBuffer* last = series::buffer_of(&s);
    for (int i = 0; i < 3000; ++i) {
        actions::append(&s, &ab, -1, false, 1);
        actions::append(&s, &c, -1, false, 1);
        // A growth shows as a new buffer behind the same node. Looking once per round is enough,
        // as a round adds just three code points.
        if (series::buffer_of(&s) != last) {
            ++growths;
            last = series::buffer_of(&s);
        }
    }
    std::string expect;
    for (int i = 0; i < 3000; ++i) expect += "abc";
    EXPECT_EQ(whole(s), expect);
    // The text ends at 9000 bytes. Twelve doublings multiply the room by 4096, which is plenty,
    // while growing by a small fixed step would need far more moves.
    EXPECT_LE(growths, 12u);
}

// An owned text is told of every addition, before and after, whatever the
// value and however little room the change takes.
TEST_F(StringActions, OwnedTextsHearOfEveryAddition) {
    // The listener captures nothing, so it can reach this list only because the list is static.
    // That also makes it outlive one run of the test, hence the clear.
    static std::vector<std::string> heard;
    heard.clear();
    struct Listening {
        Listening() {
            ownership::install({[](Cell*, ownership::Event e, const Cell*, int32_t index, int32_t part) {
                                    heard.push_back(std::string(ownership::event_name(e)) + " " +
                                                    std::to_string(index) + " " + std::to_string(part));
                                    return true;
                                },
                                nullptr, nullptr, nullptr});
        }
        // Removing the listener in a destructor takes it away however the test ends, so later
        // tests do not report into this list.
        ~Listening() { ownership::install({nullptr, nullptr, nullptr, nullptr}); }
    } listening;
    Cell s = make("abc");
    // With the room made in advance, none of the additions has to grow the buffer; the events must
    // come from the plain in-place path as well.
    series::expand_copy(series::buffer_of(&s), 256);
    series::set_flag(series::node(&s), SERIES_OWNED);
    Cell xy = make("xy");
    Cell d = chr('d');
    actions::append(&s, &xy, -1, false, 1);
    actions::append(&s, &d, -1, false, 1);
    series::set_index(&s, 1);
    actions::insert(&s, &xy, -1, false, 1);
    // The event before a change carries the position and 0, the one after it the same position and
    // the count added. Appending "xy" to "abc" thus gives 3 and 0, then 3 and 2.
    EXPECT_EQ(heard, (std::vector<std::string>{"append 3 0", "appended 3 2", "append 5 0", "appended 5 1",
                                               "insert 1 0", "inserted 1 2"}));
    EXPECT_EQ(whole(s), "axybcxyd");
}

TEST_F(StringActions, ChangeOverwritesAndMovesTheRest) {
    struct Case {
        const char* text;
        uint32_t head;
        const char* value;
        int32_t part, dup;
        const char* expected;
        uint32_t result_head;
    };
    // Without /part the value replaces as many code points as it writes, copies included: "XY"
    // twice at 1 overwrites "bcde" and leaves "f". With /part the count removed is separate from
    // the count written, so 0 only inserts and 100 stops at the tail.
    const Case cases[] = {
        {"abcdef", 1, "XY", -1, 1, "aXYdef", 3},
        {"abcdef", 1, "X", 3, 1, "aXef", 2},
        {"abcdef", 1, "X", 0, 1, "aXbcdef", 2},
        {"abcdef", 4, "XYZ", -1, 1, "abcdXYZ", 7},   // replaces only what follows
        {"abcdef", 1, "XY", -1, 2, "aXYXYf", 5},
        {"abcdef", 1, "XY", 100, 1, "aXY", 3},
        {"abc", 3, "XY", -1, 1, "abcXY", 5},         // at the tail: appended
    };
    for (const Case& c : cases) {
        Cell s = make(c.text);
        series::set_index(&s, c.head);
        Cell v = make(c.value);
        Cell* r = actions::change(&s, &v, c.part, false, c.dup);
        EXPECT_EQ(whole(*r), c.expected) << c.text << " " << c.value;
        EXPECT_EQ(series::index(r), c.result_head) << c.text << " " << c.value;
    }
}

// One find: `flags` holds c (case), l (last), r (reverse), t (tail), m (match);
// `found` is the result's index, -1 for none.
struct FindCase {
    const char* text;
    uint32_t head;
    Cell value;
    const char* flags;
    // A part of -1 or a skip of 0 means that the refinement is absent.
    int32_t part, skip, found;
};

TEST_F(StringActions, FindTable) {
    // With t the answer lies past the match, so "bc" at 1 gives 3. Going backward, a match has to
    // end by the head: from 4 the "BC" at 4 is passed over and 1 is found. With a skip of 2 only
    // indexes 0, 2 and 4 are tried, so "b" is found at 4 and not at 1.
    const std::vector<FindCase> cases = {
        {"abcABC", 0, make("bc"), "", -1, 0, 1},
        {"abcABC", 0, make("BC"), "c", -1, 0, 4},
        {"abcABC", 2, make("bc"), "", -1, 0, 4},
        {"abcABC", 0, chr('C'), "", -1, 0, 2},
        {"abcABC", 0, chr('C'), "c", -1, 0, 5},
        {"abcABC", 0, make("bc"), "l", -1, 0, 4},
        {"abcABC", 0, make("bc"), "t", -1, 0, 3},
        {"abcABC", 6, make("bc"), "r", -1, 0, 4},  // from the tail backward
        {"abcABC", 4, make("bc"), "r", -1, 0, 1},
        {"abcABC", 0, make("ab"), "m", -1, 0, 0},
        {"abcABC", 0, make("bc"), "m", -1, 0, -1},
        {"abcABC", 0, make("bc"), "rm", -1, 0, -1},
        {"abcABC", 0, make("C"), "", 3, 0, 2},
        {"abcABC", 0, make("C"), "c", 3, 0, -1},
        {"abcABC", 0, make("bc"), "", 2, 0, -1},  // the pattern would run past the limit
        {"abcABC", 0, make("A"), "c", -1, 2, -1}, // records start at a, c, B
        {"abcABC", 0, make("b"), "", -1, 2, 4},
        {"", 0, make("a"), "", -1, 0, -1},
        {"abc", 3, make("a"), "", -1, 0, -1},
        {"abc", 0, make(""), "", -1, 0, -1},
        {"h\xC3\xA9llo", 0, make("\xC3\x89L"), "", -1, 0, 1},  // folding beyond ASCII
        {"\xF0\x9F\x98\x80x", 0, chr('x'), "", -1, 0, 1},
        {"a12b", 0, integer(12), "t", -1, 0, 3},  // other values: their form
    };
    for (size_t k = 0; k < cases.size(); ++k) {
        const FindCase& c = cases[k];
        auto has = [&c](char f) { return std::strchr(c.flags, f) != nullptr; };
        Cell s = make(c.text);
        series::set_index(&s, c.head);
        Cell value = c.value, part = integer(c.part), skip = integer(c.skip);
        // Absent refinements are passed as null pointers, not as cells holding -1 or 0; a skip
        // cell of 0 would raise an error.
        Cell* r = actions::find(&s, &value, c.part >= 0 ? &part : nullptr, false, has('c'), false, false, nullptr,
                                c.skip ? &skip : nullptr, has('l'), has('r'), has('t'), has('m'));
        if (c.found < 0) {
            EXPECT_EQ(cell::type(r), uint32_t{TYPE_NONE}) << k;
            continue;
        }
        // An assertion that stops the test, since reading an index out of a cell that is not a
        // series would mean nothing.
        ASSERT_EQ(cell::type(r), uint32_t{TYPE_STRING}) << k;
        EXPECT_EQ(series::index(r), static_cast<uint32_t>(c.found)) << k;
    }
}

TEST_F(StringActions, FindErrors) {
    Cell s = make("abc"), v = make("b"), zero = integer(0), other = make("abc");
    EXPECT_EQ(text::raised([&] { actions::find(&s, &v, nullptr, false, false, false, false, nullptr, &zero, false,
                                               false, false, false); }).id, "out-of-range");
    // The /part value has equal text but its own buffer, so its position says nothing about where
    // to stop in s.
    EXPECT_EQ(text::raised([&] { actions::find(&s, &v, &other, false, false, false, false, nullptr, nullptr, false,
                                               false, false, false); }).id, "invalid-refine-arg");
    EXPECT_EQ(text::raised([&] { actions::find(&s, &v, nullptr, false, false, false, true, nullptr, nullptr, false,
                                               false, false, false); }).id, "not-done");
    // Other values are searched for by their form, as the integer 12 is in the table above, but a
    // binary is refused.
    Cell bin{TYPE_BINARY, 0, series::alloc_bytes(4), 0};
    EXPECT_EQ(text::raised([&] { actions::find(&s, &bin, nullptr, false, false, false, false, nullptr, nullptr,
                                               false, false, false, false); }).id, "invalid-arg");
}

TEST_F(StringActions, SelectAnswersTheCodePointPastTheWholeKey) {
    Cell s = make("a=1;bb=2");
    Cell key = make("BB="), ch = chr('a'), last_key = make("2");
    // The key matches "bb=" at 4 to 6 regardless of case, so the answer is the code point at 7.
    EXPECT_EQ(char_::code_point(
                  actions::select(&s, &key, nullptr, false, false, false, false, nullptr, nullptr, false, false)),
              uint32_t{'2'});
    EXPECT_EQ(char_::code_point(
                  actions::select(&s, &ch, nullptr, false, false, false, false, nullptr, nullptr, false, false)),
              uint32_t{'='});
    // With case respected "BB=" is not there, and the next check finds its key at the very end
    // with nothing behind it; both answer none.
    EXPECT_EQ(cell::type(actions::select(&s, &key, nullptr, false, true, false, false, nullptr, nullptr, false,
                                         false)), uint32_t{TYPE_NONE});
    EXPECT_EQ(cell::type(actions::select(&s, &last_key, nullptr, false, false, false, false, nullptr, nullptr, false,
                                         false)), uint32_t{TYPE_NONE});
    EXPECT_EQ(series::index(&s), 0u);  // select leaves the series where it was
}

TEST_F(StringActions, SortTable) {
    struct Case {
        const char* text;
        bool case_, reverse, all;
        int32_t skip, compare;
        const char* expected;
    };
    // A skip of 2 sorts records of two code points by their first, or by the column given in
    // compare: "b2a1c0" on column 2 becomes "c0a1b2". With all set the whole record is the key, so
    // "a2a1" is reordered, while on the first column alone it is a tie.
    const Case cases[] = {
        {"dCbA", false, false, false, 0, 0, "AbCd"},
        {"dCbA", true, false, false, 0, 0, "ACbd"},
        {"dCbA", false, true, false, 0, 0, "dCbA"},
        {"\xC3\xA9\xC3\x89" "a", false, false, false, 0, 0, "a\xC3\xA9\xC3\x89"},  // unit 2 folds É and é
        {"b2a1c0", false, false, false, 2, 0, "a1b2c0"},
        {"b2a1c0", false, false, false, 2, 2, "c0a1b2"},
        {"a2a1", false, false, true, 2, 0, "a1a2"},
        {"a2a1", false, false, false, 2, 0, "a2a1"},  // stable: equal keys keep their order
    };
    for (const Case& c : cases) {
        Cell s = make(c.text);
        Cell skip = integer(c.skip), cmp = integer(c.compare);
        // The last argument asks for a stable sort; without it the rows with equal keys, such as é
        // and É, would have no fixed order to expect.
        actions::sort(&s, c.case_, c.skip ? &skip : nullptr, c.compare ? &cmp : nullptr, nullptr, c.all, c.reverse,
                      true);
        EXPECT_EQ(utf8(s), c.expected) << c.text;
    }
}

TEST_F(StringActions, SortPartAndErrors) {
    Cell s = make("zyxcba");
    Cell three = integer(3);
    actions::sort(&s, false, nullptr, nullptr, &three, false, false, false);
    EXPECT_EQ(utf8(s), "xyzcba");
    series::set_index(&s, 5);
    Cell back = integer(-2);
    // A negative part sorts the code points before the head and moves the head back to their
    // start: from 5, -2 covers "cb" at 3 and 4.
    actions::sort(&s, false, nullptr, nullptr, &back, false, false, false);
    EXPECT_EQ(series::index(&s), 3u);
    EXPECT_EQ(whole(s), "xyzbca");
    Cell t = make("abcde"), two = integer(2), zero = integer(0), nine = integer(9);
    // Five code points do not divide into records of two.
    auto r = text::raised([&] { actions::sort(&t, false, &two, nullptr, nullptr, false, false, false); });
    EXPECT_EQ(r.id, "invalid-refine-arg");
    EXPECT_EQ(text::raised([&] { actions::sort(&t, false, nullptr, nullptr, nullptr, true, false, false); }).id,
              "bad-refines");
    // Four code points make two full records, so the length passes and the column itself is
    // tested: with records of two, neither 9 nor 0 names a column.
    Cell u = make("abcd");
    EXPECT_EQ(text::raised([&] { actions::sort(&u, false, &two, &nine, nullptr, false, false, false); }).id,
              "out-of-range");
    EXPECT_EQ(text::raised([&] { actions::sort(&u, false, &two, &zero, nullptr, false, false, false); }).id,
              "out-of-range");
    EXPECT_EQ(text::raised([&] { actions::sort(&u, false, nullptr, &two, nullptr, false, false, false); }).id,
              "bad-refines");
}

TEST_F(StringActions, TrimTable) {
    struct Case {
        const char* text;
        bool head, tail, lines, all;
        const char* expected;
    };
    // With no flag set, spaces go from both ends of each line and a run of newlines at the end
    // shrinks to one, while "a  b" keeps its inner spaces. The lines flag folds every run of white
    // space, newlines included, into one space, and the all flag removes white space altogether.
    const Case cases[] = {
        {"  a  b  ", false, false, false, false, "a  b"},
        {"  a \n  b  \n\n", false, false, false, false, "a\nb\n"},
        {"text  \n", false, false, false, false, "text\n"},
        {"\n\n a\n", true, false, false, false, "a\n"},
        {" a \n", false, true, false, false, " a"},
        {"  one   two \t\n three  ", false, false, true, false, "one two three"},
        {" a\tb\nc\rd ", false, false, false, true, "abcd"},
        {"\xE3\x80\x80 a\xC2\xA0", false, false, true, false, "a"},  // wide white space counts
    };
    for (const Case& c : cases) {
        Cell s = make(c.text);
        actions::trim(&s, c.head, c.tail, false, c.lines, c.all, nullptr);
        EXPECT_EQ(utf8(s), c.expected) << c.text;
    }
    Cell s = make("a-b_c-"), with = make("-_"), ch = chr('a'), empty = make("");
    // The string given is a set of code points to drop, not a phrase to match. The calls build on
    // each other: "abc" is left here, then "bc", and an empty set removes nothing.
    actions::trim(&s, false, false, false, false, false, &with);
    EXPECT_EQ(utf8(s), "abc");
    actions::trim(&s, false, false, false, false, false, &ch);
    EXPECT_EQ(utf8(s), "bc");
    actions::trim(&s, false, false, false, false, false, &empty);
    EXPECT_EQ(utf8(s), "bc");
    EXPECT_EQ(text::raised([&] { actions::trim(&s, false, false, true, false, false, nullptr); }).id, "not-done");
}

TEST_F(StringActions, SwapExchangesTheHeadCodePoints) {
    Cell a = make("abc"), b = make("\xE2\x82\xAC!");
    series::set_index(&a, 1);
    // The heads differ, 1 in a and 0 in b, so the b of "abc" changes places with the euro sign.
    // That sign does not fit in one byte, so the buffer of a is widened.
    EXPECT_EQ(actions::swap(&a, &b), &a);
    EXPECT_EQ(whole(a), "a\xE2\x82\xAC" "c");
    EXPECT_EQ(unit(a), 2u);
    EXPECT_EQ(utf8(b), "b!");
    Cell i = integer(1);
    EXPECT_EQ(text::raised([&] { actions::swap(&a, &i); }).id, "invalid-arg");
}

TEST_F(StringActions, TakeWithoutPartAnswersAChar) {
    // The take runs on a copy of the cell, so s still names the string whatever becomes of arg;
    // both share the buffer, and the removal shows through s.
    Cell s = make("abc"), arg = s;
    Cell* r = actions::take(&arg, nullptr, false, false);
    EXPECT_EQ(cell::type(r), uint32_t{TYPE_CHAR});
    EXPECT_EQ(char_::code_point(r), uint32_t{'a'});
    EXPECT_EQ(utf8(s), "bc");
    Cell one = integer(1);
    arg = s;
    // Giving /part changes the type of the answer: even a count of 1 yields a string instead of a
    // char.
    r = actions::take(&arg, &one, false, false);
    EXPECT_EQ(cell::type(r), uint32_t{TYPE_STRING});
    EXPECT_EQ(utf8(*r), "b");
}

TEST_F(StringActions, SetOperations) {
    struct Case {
        int op;
        const char* a;
        const char* b;
        bool case_;
        const char* expected;
    };
    // As the expected texts show, 8 keeps the first of each code point, 9 joins both texts, 10
    // keeps what both have, 11 what only the first has, and 12 what just one of them has. Unless
    // case is respected, B counts as b.
    const Case cases[] = {
        {8, "abcabA", "", false, "abc"},
        {8, "abcabA", "", true, "abcA"},
        {9, "abc", "cdB", false, "abcd"},
        {10, "abcd", "dBx", false, "bd"},
        {11, "abcd", "dBx", false, "ac"},
        {12, "abcd", "dBx", false, "acx"},
    };
    for (const Case& c : cases) {
        Cell* saved = stack::arguments;
        // The operation finds its two texts from the arguments pointer, so a fresh frame is opened
        // at the top of the stack and the old base is kept in saved.
        stack::arguments = stack::top;
        Cell a = make(c.a), b = make(c.b);
        stack::push(&a);
        stack::push(&b);
        string::do_set_op(c.case_, nullptr, c.op);
        EXPECT_EQ(utf8(*stack::arguments), c.expected) << c.op << " " << c.a;
        // The top has to drop to this frame's base before the old base comes back; the other way
        // round it would fall to the old base and cut off the outer frame.
        stack::top = stack::arguments;
        stack::arguments = saved;
    }
}

TEST_F(StringActions, MakeToAndCompare) {
    Cell type_cell{TYPE_DATATYPE, TYPE_STRING, 0, 0};
    Cell forty = integer(40), minus = integer(-1), none{TYPE_NONE, 0, 0, 0};
    Cell* made = actions::make(&type_cell, &forty);
    EXPECT_EQ(string::rs_length_q(made), 0);
    // A number asks for room, not for text: the string is empty but its buffer holds at least 40
    // bytes.
    EXPECT_GE(series::buffer_of(made)->size, 40u);
    EXPECT_EQ(text::raised([&] { actions::make(&type_cell, &minus); }).id, "out-of-range");
    EXPECT_EQ(text::raised([&] { actions::to(&type_cell, &none); }).id, "bad-to-arg");
    Cell blk = block_of({make("ab"), chr('c')});
    EXPECT_EQ(utf8(*actions::to(&type_cell, &blk)), "abc");
    Cell file = make("dir/f", TYPE_FILE);
    Cell* copied = actions::to(&type_cell, &file);
    EXPECT_EQ(cell::type(copied), uint32_t{TYPE_STRING});
    EXPECT_EQ(utf8(*copied), "dir/f");
    // The conversion must copy, or a later edit of the string would also change the file.
    EXPECT_NE(series::node(copied), series::node(&file));
    Cell bad{TYPE_BINARY, 0, series::alloc_bytes(4), 0};
    uint8_t* p = series::grow_tail(series::node(&bad), 2);
    p[0] = 'a';
    // The byte 0xFF never occurs in valid UTF-8, so the conversion has to fail after a good first
    // byte.
    p[1] = 0xFF;
    auto r = text::raised([&] { actions::to(&type_cell, &bad); });
    EXPECT_EQ(r.id, "invalid-utf8");
    Cell s = make("Dir/F");
    // Plain equality ignores both letter case and the difference between string! and file!. The
    // strict and ordering operators refuse two different types, and say so instead of answering
    // unequal.
    EXPECT_EQ(string::compare(&s, &file, COMP_EQUAL), 0);
    EXPECT_EQ(string::compare(&s, &file, COMP_STRICT_EQUAL), NOT_COMPARABLE);
    EXPECT_EQ(string::compare(&s, &file, COMP_LESSER), NOT_COMPARABLE);
    Cell t = make("dir/g");
    EXPECT_TRUE(actions::compare(&s, &t, COMP_LESSER));
}

TEST_F(StringActions, PathsReadAndWriteAtTheSamePlace) {
    Cell s = make("name=bob;age=7");
    Cell key = make("name="), two = integer(2), ch = chr('X');
    // A null third argument reads, a cell there writes. The text key leads to the code point just
    // past it, index 5 here, and the write below lands on the same place.
    Cell* got = actions::eval_path(&s, &key, nullptr, nullptr, nullptr, nullptr, -1, false, true, false, false);
    EXPECT_EQ(char_::code_point(got), uint32_t{'b'});
    actions::eval_path(&s, &key, &ch, nullptr, nullptr, nullptr, -1, false, false, false, false);
    EXPECT_EQ(utf8(s), "name=Xob;age=7");
    // An integer counts from 1, so 2 is the "a" of "name".
    EXPECT_EQ(char_::code_point(
                  actions::eval_path(&s, &two, nullptr, nullptr, nullptr, nullptr, -1, false, true, false, false)),
              uint32_t{'a'});
    actions::eval_path(&s, &two, &ch, nullptr, nullptr, nullptr, -1, false, false, false, false);
    EXPECT_EQ(utf8(s), "nXme=Xob;age=7");
    Cell missing = make("zz"), word{TYPE_WORD, 0, 0, 0xFFFFFFFFu};
    // Writing past a key that is not in the text has no place to go and raises an error.
    EXPECT_EQ(text::raised([&] { actions::eval_path(&s, &missing, &ch, &s, nullptr, nullptr, -1, false, false, false,
                                                    false); }).id, "bad-path-set");
    EXPECT_EQ(text::raised([&] { actions::eval_path(&s, &word, nullptr, &s, nullptr, nullptr, -1, false, true, false,
                                                    false); }).id, "invalid-path");
}

}  // namespace
}  // namespace zel::test
