// The input parser: every key sequence, mouse reports, cursor reports and
// the strings skipped, from a table; sequences cut anywhere between frames;
// what a broken or endless input leaves behind.
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>
#include "view/terminal/input.h"

using namespace zel::view::terminal;

namespace {

// Feeds byte strings to an InputParser and compares the events it hands to its sink. parse_frames
// parses after each string and once more with no new bytes, and that empty frame is what turns a
// waiting ESC into a key. Recorder stores the events and takes a cursor report only while queries
// is above zero; a refused report leaves no event behind. Most tests compare events through
// describe, which turns them into text.
struct Recorder : InputSink {
    std::vector<InputEvent> events;
    std::vector<std::pair<int32_t, int32_t>> reports;
    int queries = 0;
    void event(const InputEvent& e) override { events.push_back(e); }
    bool cursor_report(int32_t row, int32_t column) override {
        // The return value tells the parser whether the report was wanted. Each accepted one uses
        // up a query, so a second answer to a single query is refused.
        if (queries <= 0) return false;
        --queries;
        reports.emplace_back(row, column);
        return true;
    }
};

InputEvent key(int32_t k, uint32_t flags = 0) {
    InputEvent e;
    e.type = event_type::KEY;
    e.key = k;
    // Negative codes get SPECIAL_KEY here, so the expected events need not spell it out; key('a')
    // stays without it.
    e.flags = flags | (k < 0 ? event_flag::SPECIAL_KEY : 0);
    return e;
}

// x and y count from 0 while mouse reports count from 1, so a report of 10;5 is written as 9, 4.
// picked holds the wheel step: 1 for button code 64, -1 for 65.
InputEvent pointer(uint8_t type, float x, float y, uint32_t flags = 0, bool drag = false, double picked = 0) {
    InputEvent e;
    e.type = type;
    e.x = x;
    e.y = y;
    e.flags = flags;
    e.drag = drag;
    e.picked = picked;
    return e;
}

// Parses the frames one after another, then one frame with nothing new.
std::vector<InputEvent> parse_frames(const std::vector<std::string>& frames, int32_t origin = 0,
                                     Recorder* rec = nullptr) {
    Recorder local;
    // A caller passes its own recorder to preset queries or to read the reports afterwards.
    Recorder& r = rec ? *rec : local;
    // One parser serves all the frames, because bytes of an unfinished sequence have to wait in it
    // for the next frame.
    InputParser p;
    for (const std::string& f : frames) {
        p.append(reinterpret_cast<const uint8_t*>(f.data()), f.size());
        p.parse(r, origin);
    }
    p.parse(r, origin);
    return r.events;
}

// A field left out of this text goes unchecked in every test that compares through it.
std::string describe(const std::vector<InputEvent>& events) {
    std::string out;
    for (const InputEvent& e : events)
        out += "[" + std::to_string(e.type) + " k" + std::to_string(e.key) + " f" + std::to_string(e.flags) + " " +
               std::to_string(e.x) + "," + std::to_string(e.y) + (e.drag ? " drag" : "") + " p" +
               std::to_string(e.picked) + "]";
    return out;
}

// Complete sequences that stand for no key, such as ESC[1;5A, are swallowed whole and do not leak
// as characters. Bytes 8 and 127 both give key 127, and line feed gives 13 like carriage return. A
// broken UTF-8 lead byte gives U+FFFD without eating the key after it.
TEST(InputParser, KeysFromTheTable) {
    // In the mouse cases the button code is a sum: 28 is 4 + 8 + 16, for shift, alt and control,
    // and 32 marks motion. Motion carries the DOWN flag only in the case where button 0 was
    // pressed before it.
    struct Case {
        // A std::string and not a char pointer, so the case with a zero byte in the middle keeps
        // all three bytes.
        std::string bytes;
        std::vector<InputEvent> events;
    } cases[] = {
        {"\033[A", {key(key_code::UP)}},
        {"\033[B", {key(key_code::DOWN)}},
        {"\033[C", {key(key_code::RIGHT)}},
        {"\033[D", {key(key_code::LEFT)}},
        {"\033[F", {key(key_code::END)}},
        {"\033[H", {key(key_code::HOME)}},
        {"\033[2~", {}},  // insert: no sequence gives it
        {"\033[3~", {key(key_code::DELETE)}},
        {"\033[5~", {key(key_code::PAGE_UP)}},
        {"\033[6~", {key(key_code::PAGE_DOWN)}},
        {"\033OP", {key(-31)}},
        {"\033OQ", {key(-32)}},
        {"\033OR", {key(-33)}},
        {"\033OS", {key(-34)}},
        {"\033[15~", {key(-35)}},
        {"\033[17~", {key(-36)}},
        {"\033[18~", {key(-37)}},
        {"\033[19~", {key(-38)}},
        {"\033[20~", {key(-39)}},
        {"\033[21~", {key(-40)}},
        {"\033[23~", {key(-41)}},
        {"\033[24~", {key(-42)}},
        {"\033[Z", {key('\t', event_flag::SHIFT)}},
        {"\033[3;5~", {key(key_code::DELETE)}},
        {"\033[1;5A", {}},
        {"\033x", {}},
        {"\033", {key(27)}},
        {"\033\033[A", {key(27), key(key_code::UP)}},
        {"\x08\x7f\n\r", {key(127), key(127), key(13), key(13)}},
        {std::string("a\0b", 3), {key('a'), key('b')}},
        {"\xF0\x9F\x98\x80", {key(0x1F600)}},
        {"\xE9" "a", {key(0xFFFD), key('a')}},
        {"\xC3\xA9", {key(0xE9)}},
        {"\033P1$r0m\033\\x", {key('x')}},
        {"\033]0;title\007y", {key('y')}},
        {"\033]0;title\033\\z", {key('z')}},
        {"\033[12;1R", {}},  // no query made: not a cursor answer
        {"\033[1;2R", {}},
        {"\033[99999999999999;5~", {}},
        {"\033[<0;10;5M\033[<0;10;5m",
         {pointer(event_type::DOWN, 9, 4), pointer(event_type::UP, 9, 4)}},
        {"\033[<0;10;5M\033[<32;11;5M",
         {pointer(event_type::DOWN, 9, 4), pointer(event_type::OVER, 10, 4, event_flag::DOWN, true)}},
        {"\033[<35;3;4M", {pointer(event_type::OVER, 2, 3, 0, true)}},
        {"\033[<64;1;1M", {pointer(event_type::WHEEL, 0, 0, 0, false, 1)}},
        {"\033[<65;1;1M", {pointer(event_type::WHEEL, 0, 0, 0, false, -1)}},
        {"\033[<66;1;1M", {}},
        {"\033[<28;2;2M",
         {pointer(event_type::DOWN, 1, 1, event_flag::SHIFT | event_flag::ALT | event_flag::CONTROL)}},
        // Escape pressed while the mouse moves.
        {"\033\033[<35;12;5M", {key(27), pointer(event_type::OVER, 11, 4, 0, true)}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(describe(parse_frames({c.bytes})), describe(c.events)) << testing::PrintToString(c.bytes);
}

// The two presses overlap and button 2 is released first. With one shared state, that release
// would also end the press of button 0, and the last UP would be lost.
TEST(InputParser, EachButtonKeepsItsOwnState) {
    auto events = parse_frames({"\033[<0;5;5M\033[<2;5;5M\033[<2;5;5m\033[<0;5;5m"});
    std::vector<InputEvent> want = {pointer(event_type::DOWN, 4, 4), pointer(event_type::ALT_DOWN, 4, 4),
                                    pointer(event_type::ALT_UP, 4, 4), pointer(event_type::UP, 4, 4)};
    EXPECT_EQ(describe(events), describe(want));
}

TEST(InputParser, MouseRowsAreRelativeToTheInterface) {
    auto events = parse_frames({"\033[<0;10;5M"}, 2);
    ASSERT_EQ(events.size(), 1u);
    // Row 5 is 4 when counted from 0, and taking away the origin of 2 leaves 2.
    EXPECT_EQ(events[0].y, 2.0f);
}

TEST(InputParser, CursorAnswerOnlyWhileAQueryIsOutstanding) {
    Recorder r;
    r.queries = 1;
    parse_frames({"\033[12;1R", "\033[1;2R"}, 0, &r);
    ASSERT_EQ(r.reports.size(), 1u);
    // The position is handed over counted from 0, so 12;1 arrives as 11, 0. The second answer
    // finds queries back at 0.
    EXPECT_EQ(r.reports[0], std::make_pair(11, 0));
    EXPECT_TRUE(r.events.empty());
}

// Whatever is unfinished at the end of a frame waits for the next one, be it a lone ESC, part of a
// UTF-8 character or a string without its end. Input before it, like the 'a' in the third case, is
// still delivered.
TEST(InputParser, CutSequencesCompleteInTheNextFrame) {
    EXPECT_EQ(describe(parse_frames({"\033[", "A"})), describe({key(key_code::UP)}));
    EXPECT_EQ(describe(parse_frames({"\033", "[A"})), describe({key(key_code::UP)}));
    EXPECT_EQ(describe(parse_frames({"a\033", "[A"})), describe({key('a'), key(key_code::UP)}));
    EXPECT_EQ(describe(parse_frames({"\xF0\x9F", "\x98\x80"})), describe({key(0x1F600)}));
    EXPECT_EQ(describe(parse_frames({"\033]0;ti", "tle\007k"})), describe({key('k')}));
}

TEST(InputParser, EscapeAfterOtherInputIsDeliveredWhenNothingFollows) {
    InputParser p;
    Recorder r;
    p.append(reinterpret_cast<const uint8_t*>("ab\033"), 3);
    p.parse(r, 0);
    // The ESC is held back here, as it may be the start of a sequence whose other bytes come in
    // the next frame.
    EXPECT_EQ(describe(r.events), describe({key('a'), key('b')}));
    p.parse(r, 0);  // the next frame brings nothing
    EXPECT_EQ(describe(r.events), describe({key('a'), key('b'), key(27)}));
    p.append(reinterpret_cast<const uint8_t*>("q"), 1);
    p.parse(r, 0);  // the next key is a key of its own
    // Were the ESC still waiting, it would join the q, and the pair would give no key, as ESC x
    // does in the table.
    EXPECT_EQ(r.events.back().key, 'q');
}

TEST(InputParser, UnendedStringsAndEndlessSequencesAreDropped) {
    // Alt-] (ESC "]") then keys: the next frame does not end the command,
    // which is dropped; later keys arrive.
    EXPECT_EQ(describe(parse_frames({"\033]", "abc", "d"})), describe({key('d')}));
    EXPECT_EQ(describe(parse_frames({"\033Pq", "", "e"})), describe({key('e')}));
    InputParser p;
    Recorder r;
    // Digits alone never end the sequence. Ten rounds add 100002 bytes each, and after every parse
    // no more than MAX_SEQUENCE of them may be kept.
    std::string digits = "\033[" + std::string(100000, '1');
    for (int i = 0; i < 10; ++i) {
        p.append(reinterpret_cast<const uint8_t*>(digits.data()), digits.size());
        p.parse(r, 0);
        EXPECT_LE(p.unread(), InputParser::MAX_SEQUENCE);
    }
}

// Any split of a valid stream into frames gives the events of one frame.
// (Device and command strings are left out: one still unended after the
// frame that follows its start is dropped, by design.)
TEST(InputParser, AnySplitGivesTheSameEvents) {
    const std::vector<std::string> tokens = {
        "a", "Z", " ", "\r", "\x7f", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\033[A", "\033[D",
        "\033[3;5~", "\033[24~", "\033OP", "\033[Z", "\033[1;5A", "\033[<0;3;4M", "\033[<0;3;4m",
        "\033[<35;80;24M", "\033[<64;1;1M", "\033[<2;9;9M", "\033[<2;9;9m"};
    // The fixed seed, with plain remainders in place of library distributions, gives the same
    // streams on each run, so a failure can be repeated.
    std::mt19937 rng(55);
    for (int round = 0; round < 500; ++round) {
        std::string stream;
        int n = 1 + static_cast<int>(rng() % 30);
        for (int i = 0; i < n; ++i) {
            stream += tokens[rng() % tokens.size()];
            // Escape pressed: only before another sequence, as a terminal
            // would never send ESC and a printable key in one read.
            if (rng() % 8 == 0) stream += "\033";
            // An ESC added after the last token gets a Down sequence behind it, so no stream ends
            // in a lone ESC.
            if (stream.back() == '\033' && i + 1 == n) stream += "\033[B";
        }
        auto whole = parse_frames({stream});
        std::vector<std::string> frames;
        size_t at = 0;
        while (at < stream.size()) {
            // Pieces of 1 to 6 bytes cut through sequences and UTF-8 characters alike. None is
            // empty, which matters: an empty frame in the middle would release a waiting ESC as a
            // key and change the events.
            size_t len = 1 + rng() % 6;
            frames.push_back(stream.substr(at, len));
            at += len;
        }
        ASSERT_EQ(describe(parse_frames(frames)), describe(whole)) << testing::PrintToString(stream);
    }
}

// Function keys count down from -31, so key n has code -30 - n and F12 is -42. The codes just
// outside that range, and plain characters, have no name and give nullptr, which a caller must
// check before using the result.
TEST(InputParser, KeyNames) {
    EXPECT_STREQ(key_name(key_code::UP), "up");
    EXPECT_STREQ(key_name(key_code::INSERT), "insert");
    EXPECT_STREQ(key_name(key_code::PAGE_DOWN), "page-down");
    EXPECT_STREQ(key_name(-42), "F12");
    EXPECT_EQ(key_name(-30), nullptr);
    EXPECT_EQ(key_name(-43), nullptr);
    EXPECT_EQ(key_name(5), nullptr);
}

}  // namespace
